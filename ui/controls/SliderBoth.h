// A horizontal slider with two thumbs that bound a range (low <= high). Dragging a thumb tells
// the parent with a wxEVT_SLIDER command event carrying the slider's id; setting the position
// from code tells nobody.
#pragma once

#include <wx/control.h>

class SliderBoth : public wxControl {
public:
    SliderBoth() = default;
    bool Create(wxWindow* parent, const wxRect& rect, int id);

    void SetRange(int min, int max, bool redraw = true);
    void GetPosition(int& low, int& high) const;
    void SetPosition(int low, int high);

    // The value at a client x, and the x of a value (tests drive the thumbs through these).
    int ValueAt(int x) const;
    int XOf(int value) const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void MoveThumb(int x);
    wxSize DoGetBestSize() const override { return wxSize(240, 27); }

    int m_nMin = 0, m_nMax = 100;
    int m_nLow = 0, m_nHigh = 100;
    int m_nDragging = -1;   // 0 low thumb, 1 high thumb

    wxDECLARE_EVENT_TABLE();
};
