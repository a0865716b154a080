// The half-transparent black strip (or a dimmed copy of what it covers) laid over the top of the main window (its caption, menu
// and bars) while the adjustment page is open or a photo frame is being made.
#pragma once

#include <wx/bitmap.h>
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

    bool m_bBlends = false;
    wxBitmap m_under;   // what the strip covers, dimmed, where the display cannot blend

    wxDECLARE_EVENT_TABLE();
};
