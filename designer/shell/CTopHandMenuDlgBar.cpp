// The top tab bar.
#include "CTopHandMenuDlgBar.h"

#include "CTopAdsHtmlView.h"
#include "ToolBarArt.h"

#include <wx/dcbuffer.h>
#include <wx/tglbtn.h>

// Lays out a row of toggle buttons over a tiled background and makes them act as one radio group.
// Create builds the buttons from this table, checks the design tab and adds the ads view, which
// PlaceAds moves on each resize. A click passes through OnButton, which settles the checks before
// the base class handles the command.
const CTopHandMenuDlgBar::TabDef CTopHandMenuDlgBar::kTabs[kTabCount] = {
    {1030, "在线留言", 9},   {1140, "做图设计", 258}, {1141, "上传图片", 358},
    {1142, "设计模板", 458}, {1207, "网店统计", 558}, {1144, "在线教程", 658},
};

bool CTopHandMenuDlgBar::Create(wxWindow* parent, int id)
{
    if (!CDialogBar::Create(parent, id, kHeight))
        return false;
    m_tile = ToolBarArt::TopBarTile();
    SetBackgroundColour(ToolBarArt::kTopBarColour);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CTopHandMenuDlgBar::OnPaint, this);
    for (int i = 0; i < kTabCount; i++) {
        wxString tip = wxString::FromUTF8(kTabs[i].tip);
        m_tabs[i] = AddButton(kTabs[i].id, wxPoint(kTabs[i].x, 1), ToolBarArt::Tab(tip, false),
                              ToolBarArt::Tab(tip, true), tip, true);
    }
    CheckDesignTab();
    m_pAds = new CTopAdsHtmlView;
    if (!m_pAds->Create(this))
        return false;
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        PlaceAds();
    });
    PlaceAds();
    return true;
}

void CTopHandMenuDlgBar::PlaceAds()
{
    if (m_pAds)
        m_pAds->SetSize(CTopAdsHtmlView::PlaceX(GetClientSize().x), 1, CTopAdsHtmlView::kWidth, CTopAdsHtmlView::kHeight);
}

bool CTopHandMenuDlgBar::IsTabChecked(int id) const
{
    for (int i = 0; i < kTabCount; i++)
        if (kTabs[i].id == id)
            return static_cast<wxBitmapToggleButton*>(m_tabs[i])->GetValue();
    return false;
}

// An id that is not in the table unchecks all tabs. SetValue sends no toggle event, so this does
// not lead back into OnButton.
void CTopHandMenuDlgBar::CheckTab(int id)
{
    for (int i = 0; i < kTabCount; i++) {
        auto* tab = static_cast<wxBitmapToggleButton*>(m_tabs[i]);
        tab->SetValue(kTabs[i].id == id);
        tab->Refresh();
    }
}

// The tabs are radio buttons: the clicked one stays checked, the others go out.
void CTopHandMenuDlgBar::OnButton(int id)
{
    // Clicking the checked tab has just toggled it off; this checks it again.
    CheckTab(id);
    CDialogBar::OnButton(id);
}

void CTopHandMenuDlgBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    // The last tile may run past the right edge and is clipped. The loop needs a tile at least one
    // pixel wide to advance.
    for (int x = 0; x < size.x; x += m_tile.GetWidth())
        dc.DrawBitmap(m_tile, x, 0, false);
}
