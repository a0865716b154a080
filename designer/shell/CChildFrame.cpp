// The document frames.
#include "CChildFrame.h"

#include "CMainFrame.h"
#include "CTesvanView.h"
#include "TabCloseBox.h"

#include <wx/app.h>

// Supplies the frames that picture views live in. InstallForViews sets a hook on the view class,
// which leads to CreateFor and a maximised frame under the main window, so it must run before
// views need frames. Activating a frame passes the focus to its canvas.
wxBEGIN_EVENT_TABLE(CChildFrame, wxDocMDIChildFrame)
    EVT_ERASE_BACKGROUND(CChildFrame::OnEraseBackground)
wxEND_EVENT_TABLE()

CChildFrame::CChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent)
    : wxDocMDIChildFrame(doc, view, parent, wxID_ANY, doc ? doc->GetUserReadableName() : wxString(),
                         wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE | wxMAXIMIZE)
{
    Bind(wxEVT_ACTIVATE, &CChildFrame::OnActivate, this);
    TabCloseBox::Add(this, [this] {
        if (auto* main = dynamic_cast<CMainFrame*>(GetMDIParent()))
            main->ClosePictureFrame(this);
    });
}

// The active document's view takes the keys: its own (Delete, Enter, the arrows) and, through
// it, the menus' accelerators.
void CChildFrame::OnActivate(wxActivateEvent& event)
{
    event.Skip();
    if (!event.GetActive())
        return;
    // Deferred until the current event is done. The view, its canvas and the frame's state are
    // checked then, since they may have changed meanwhile.
    CallAfter([this] {
        auto* view = dynamic_cast<CTesvanView*>(GetView());
        if (view && view->GetCanvas() && !IsBeingDeleted())
            view->GetCanvas()->SetFocus();
    });
}

CChildFrame* CChildFrame::CreateFor(wxDocument* doc, wxView* view)
{
    auto* parent = dynamic_cast<wxMDIParentFrame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    // Without an MDI parent as top window no frame is made, and the caller gets null.
    if (!parent)
        return nullptr;
    auto* frame = new CChildFrame(doc, view, parent);
    frame->Maximize(true);
    if (auto* main = dynamic_cast<CMainFrame*>(parent); main && main->IsBrowserStaying())
        main->KeepBrowserOnTop();
    return frame;
}

void CChildFrame::InstallForViews()
{
    CTesvanView::s_createFrame = [](wxDocument* doc, wxView* view) -> wxFrame* { return CreateFor(doc, view); };
}

// Empty and without Skip, so the default erasing does not run.
void CChildFrame::OnEraseBackground(wxEraseEvent&)
{
}
