// Sunken or raised frames and small triangles of the colour widgets, drawn on a wx DC.
#pragma once

#include <wx/colour.h>
#include <wx/gdicmn.h>

class wxDC;

class CColorDrawHelper {
public:
    enum { FRAME_SUNKEN = 2, FRAME_BLACK_INSIDE = 4 };

    virtual ~CColorDrawHelper() = default;
    // Shadow on the left and top and highlight on the bottom and right when sunken, the other
    // way round otherwise; with FRAME_BLACK_INSIDE a black rectangle one pixel inside.
    virtual void DrawFrame(wxDC& dc, int x, int y, int right, int bottom, int style);
    virtual void DrawFrame(wxDC& dc, const wxRect& rect, int style);
    // A filled triangle whose tip is (x, y): direction 1 points left, 2 up, 3 right, 4 down,
    // 5 to 8 are the right-angled corners; another direction draws nothing.
    virtual void DrawTriangle(wxDC& dc, int x, int y, int direction, int size, const wxColour& outline,
                              const wxColour& fill);
};
