// The photo-frame save dialog.
#include "CTvkSaveDlg.h"

#include "CPictureDoc.h"
#include "CTesvanDoc.h"
#include "DocServices.h"
#include "FrameSave.h"
#include "ShellServices.h"
#include "Utf8Text.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/msgdlg.h>

namespace {

CShellServices* MainFrame()
{
    return Shell();
}

} // namespace

CTvkSaveDlg::CTvkSaveDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, U(kCaption), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU)
{
    // Sizes are in dialog units and so follow the font. The button is centred across: 7 + 52 + 7 =
    // 66.
    SetClientSize(ConvertDialogToPixels(wxSize(66, 71)));
    auto* save = new wxButton(this, wxID_OK, U(kSaveText), ConvertDialogToPixels(wxPoint(7, 18)),
                              ConvertDialogToPixels(wxSize(52, 39)));
    save->SetDefault();
    SetEscapeId(wxID_CANCEL);
    // The handlers do not skip the event, so the toolkit's own ending of a dialog does not run;
    // the window goes through EndFrameDialog alone.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveFrame(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    // The dialog has no cancel button for the toolkit to press on Esc: Esc is taken here.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            OnCancel();
        else
            event.Skip();
    });
}

CTvkSaveDlg* CTvkSaveDlg::OpenFrameMaking()
{
    // Without a main frame the dialog still opens, but holds no document.
    CShellServices* frame = MainFrame();
    if (frame) {
        frame->SetResourcePaneShown(false);
        frame->OpenMask();
    }
    auto* dlg = new CTvkSaveDlg(nullptr);
    // The picture now shown: the layer's own frame-making document when a layer was opened.
    dlg->m_doc = DocRef(frame ? frame->GetActiveDoc() : nullptr);
    dlg->Move(3, 180);
    dlg->Show();
    return dlg;
}

void CTvkSaveDlg::OnSaveFrame()
{
    CTesvanDoc* doc = m_doc.As<CTesvanDoc>();
    std::string error;
    // The document may be gone by now; the save is then given a null picture. On Stay the dialog
    // remains open, with a message only if an error text came back.
    const FrameSaveResult result = SaveFrameTemplate(
        doc ? doc->m_pImage : nullptr, [this](std::string& path) { return AskPath(path); }, &error);
    if (result == FrameSaveResult::Stay) {
        if (!error.empty())
            wxMessageBox(wxString::FromUTF8(error), U(kCaption), wxOK | wxICON_ERROR, this);
        return;
    }
    CloseFrameMaking();
    EndFrameDialog();
}

void CTvkSaveDlg::OnCancel()
{
    CloseFrameMaking();
    EndFrameDialog();
}

CTesvanDoc* CTvkSaveDlg::CloseFrameMaking()
{
    CShellServices* frame = MainFrame();
    if (!frame)
        return nullptr;
    // Also reached from m_watch when the picture closes, so the mask is tested before it is
    // closed. Without a main frame nothing is done and null is returned.
    if (frame->IsMaskOpen())
        frame->CloseMask();
    if (m_bShowPaneOnClose)
        frame->SetResourcePaneShown(true);
    CTesvanDoc* doc = m_doc.As<CTesvanDoc>();
    if (doc) {
        doc->SetTool(TOOL_SELECT);
        doc->UpdateViews(0);
    }
    return doc;
}

bool CTvkSaveDlg::AskPath(std::string& path)
{
    return DocShell()->PromptForLayeredFile("", kFilter, "tvk", "", path);
}

// The window goes once the events of this click are done.
void CTvkSaveDlg::EndFrameDialog()
{
    // Dropped first: Destroy may delete the window later, and m_watch compares against m_doc, so a
    // document closing in between does not end the dialog a second time.
    m_doc.Reset();
    Hide();
    Destroy();
}
