// The MDI child frame of a document: always maximised (a page of the client area), erasing no
// background of its own.
#pragma once

#include <wx/docmdi.h>

class CChildFrame : public wxDocMDIChildFrame {
public:
    CChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent);

    // The frame a new view lives in, made in the program's main frame.
    static CChildFrame* CreateFor(wxDocument* doc, wxView* view);
    // Makes the picture views live in frames of this kind.
    static void InstallForViews();

private:
    void OnEraseBackground(wxEraseEvent& event);
    void OnActivate(wxActivateEvent& event);

    wxDECLARE_EVENT_TABLE();
};
