// The about box.
#include "CAboutDlg.h"
#include "CShadedButton.h"

#include "SiteHosts.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// Builds the whole dialog in its constructor: a title, a two-column grid of labels and values, a
// contact line and the OK button, stacked in a vertical sizer. The controls belong to the dialog
// as their parent. Fitting comes before centring, because the position depends on the final size.
CAboutDlg::CAboutDlg(wxWindow* parent)
    : wxDialog(parent, 100, wxString::FromUTF8("关于 绘绘 "))
{
    SetBackgroundColour(wxColour(231, 231, 231));
    auto* grid = new wxFlexGridSizer(2, 6, 12);
    auto text = [this](const char* utf8) { return new wxStaticText(this, wxID_ANY, wxString::FromUTF8(utf8)); };
    wxString release = wxString::Format("%d", kRelease);
    grid->Add(text("版本:"));
    grid->Add(new wxStaticText(this, 1034, release));
    grid->Add(text("发行时间: "));
    // The year is the first four digits of the release number: 20100425 gives "2010".
    grid->Add(new wxStaticText(this, 1036, release.Left(4)));
    grid->Add(text("网站:"));
    wxString root = wxString::FromUTF8(SiteHosts::GetWebRoot());
    grid->Add(new wxHyperlinkCtrl(this, 1035, root, root));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* title = text("绘绘 网店设计专家 ");
    title->SetFont(title->GetFont().Bold().Scaled(1.3f));
    sizer->Add(title, 0, wxALL, 12);
    sizer->Add(grid, 0, wxLEFT | wxRIGHT, 12);
    sizer->Add(text("联系我们: 请在网站上留言"), 0, wxALL, 12);
    sizer->Add(new CShadedButton(this, wxID_OK, wxString::FromUTF8("确定")), 0, wxALIGN_RIGHT | wxALL, 12);
    SetSizerAndFit(sizer);
    CentreOnParent();
}
