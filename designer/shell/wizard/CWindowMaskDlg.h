// The half-transparent black strip laid over the top of the main window (its caption, menu
// and bars) while the adjustment page is open or a photo frame is being made.
#pragma once

#include <wx/frame.h>

class CWindowMaskDlg : public wxFrame {
public:
    explicit CWindowMaskDlg(wxWindow* pParent = nullptr);

    static constexpr int kHeight = 140;
    static constexpr int kAlpha = 125;

    // Creates the window as a tool window over `owner` (not shown yet).
    bool Create(wxWindow* owner);
    // Places the strip over the top of the owner's window rectangle and shows it.
    void CoverTopOf(wxWindow* owner);
    // Ends the mask (the dialog's OK ending); the object deletes itself with its window.
    void OnOK();

private:
    void OnEraseBackground(wxEraseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);

    wxDECLARE_EVENT_TABLE();
};
