// The dock art of the frame's panes. The framework's own art draws a pane's gripper dot by dot,
// a pen made for every dot, on every repaint of the frame: thousands of drawing calls for one
// tall pane. This art draws the same dots once into a picture of the gripper's size and copies
// that picture while the size and colours hold.
#pragma once

#include <wx/aui/framemanager.h>
#include <wx/aui/dockart.h>
#include <wx/bitmap.h>

class PaneGripperArt : public wxAuiDefaultDockArt {
public:
    void DrawGripper(wxDC& dc, wxWindow* window, const wxRect& rect, wxAuiPaneInfo& pane) override;

private:
    wxBitmap Gripper(wxWindow* window, const wxSize& size, bool alongTheTop) const;

    wxBitmap m_gripper;     // the last gripper drawn
    bool m_alongTheTop = false;
    wxColour m_colours[4];  // the ground and the three pens it was drawn with
};
