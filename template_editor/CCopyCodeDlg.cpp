// Page code dialog.
#include "CCopyCodeDlg.h"

#include "PupuLayout.h"
#include "SiteHosts.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/msgdlg.h>
#include <wx/process.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <functional>

namespace Layout = PupuLayout::CodeDlg;

namespace {

wxPoint At(const PupuLayout::Box& b)
{
    return wxPoint(b.x, b.y);
}

wxSize SizeOf(const PupuLayout::Box& b)
{
    return wxSize(b.w, b.h);
}

} // namespace

CCopyCodeDlg::CCopyCodeDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("生成代码"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "CCopyCodeDlg")
{
    SetClientSize(PupuLayout::kCodeDlgWidth, PupuLayout::kCodeDlgHeight);
    m_pCode = new wxTextCtrl(this, 1034, wxEmptyString, At(Layout::Code()), SizeOf(Layout::Code()),
                             wxTE_MULTILINE | wxTE_READONLY);
    auto* copy = new wxButton(this, 1035, wxString::FromUTF8("复制此代码"), At(Layout::Copy()), SizeOf(Layout::Copy()));
    copy->Bind(wxEVT_BUTTON, &CCopyCodeDlg::OnCopyCode, this);
    auto* tutorial = new wxStaticText(this, 1036, wxString::FromUTF8("将此代码插入到网店的教程"), At(Layout::Tutorial()));
    tutorial->SetForegroundColour(*wxBLUE);
    tutorial->SetCursor(wxCursor(wxCURSOR_HAND));
    tutorial->Bind(wxEVT_LEFT_UP, &CCopyCodeDlg::OnOpenTutorial, this);
    (new wxButton(this, wxID_OK, wxString::FromUTF8("确定"), At(Layout::Ok()), SizeOf(Layout::Ok())))->SetDefault();
    CentreOnParent();
}

int CCopyCodeDlg::ShowModal()
{
    m_pCode->ChangeValue(wxString::FromUTF8(m_strCode));
    return wxDialog::ShowModal();
}

// The code goes to the clipboard as UTF-8 text, and stays selected in the edit.
void CCopyCodeDlg::OnCopyCode(wxCommandEvent&)
{
    if (m_strCode.empty() || !wxTheClipboard->Open())
        return;
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(m_strCode)));
    wxTheClipboard->Flush();
    wxTheClipboard->Close();
    m_pCode->SetFocus();
    m_pCode->SetSelection(-1, -1);
    m_pCode->ShowPosition(m_pCode->GetLastPosition());
}

// The desktop's default web browser stands in for the one the tutorial was written for. An
// opener that cannot start or ends in failure (no browser, say) is told with the address, for
// the user to open it by hand; the dialog may be gone by then.
void CCopyCodeDlg::OnOpenTutorial(wxMouseEvent&)
{
    const std::string url = SiteHosts::GetWebRoot() + (kTutorialPage + 1);
    auto failed = [dialog = wxWeakRef<wxWindow>(this), url](int status) {
        wxString text = status < 0 ? wxString::FromUTF8("无法打开教程: 桌面的打开程序 xdg-open 无法启动。")
                                   : wxString::Format(wxString::FromUTF8("无法打开教程: 桌面的打开程序 xdg-open "
                                                                         "没有打开网页(退出码 %d)。"),
                                                      status);
        text += wxString::FromUTF8("\n请在网页浏览器中打开:\n" + url);
        wxMessageBox(text, wxString::FromUTF8("无法打开教程"), wxOK | wxICON_WARNING, dialog.get());
    };
    // Told of the opener's end by the toolkit; it goes with the opener.
    struct Opener : wxProcess {
        explicit Opener(std::function<void(int)> said) : failed(std::move(said)) {}
        void OnTerminate(int, int status) override
        {
            if (status != 0)
                failed(status);
            delete this;
        }
        std::function<void(int)> failed;
    };
    auto* opener = new Opener(failed);
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    if (wxExecute(argv, wxEXEC_ASYNC, opener) <= 0) {
        delete opener;
        failed(-1);
    }
}
