// A title bar drawn inside a window's client area. Under X the real title bar belongs to the
// window manager, which keeps its clicks for itself; this one shows the caption, moves the
// window when dragged and lets the window hear double clicks on it (wxEVT_LEFT_DCLICK).
#pragma once

#include <wx/panel.h>

class CaptionBar : public wxPanel {
public:
    CaptionBar(wxWindow* parent, const wxString& caption, const wxPoint& pos, const wxSize& size);

    // Rolls the window up to this bar (plus 3 pixels) or, when `rolledUp`, back to the client
    // size `full`; the width becomes that of `full`, the position stays, and `rolledUp` flips.
    void ToggleRollUp(const wxSize& full, bool& rolledUp);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);

    wxString m_strCaption;
    wxPoint m_ptGrab;   // the pointer's offset from the window's corner while dragging
    bool m_bDragging = false;
};
