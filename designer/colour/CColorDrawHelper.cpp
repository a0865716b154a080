// Frames and triangles of the colour widgets.
#include "CColorDrawHelper.h"

#include <wx/dc.h>
#include <wx/settings.h>

// Draws the colour widgets' two-tone frames and small filled triangles straight onto the caller's
// wxDC. The rectangle overload turns its rectangle into edge coordinates and calls the other,
// where right and bottom are the coordinates the lines run on. Each edge pair is one polyline, the
// bottom and right one drawn second. The functions leave their own pens and brushes selected in
// the DC.
void CColorDrawHelper::DrawFrame(wxDC& dc, int x, int y, int right, int bottom, int style)
{
    wxPen shadow(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
    wxPen highlight(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
    bool sunken = style & FRAME_SUNKEN;
    const wxPoint topLeft[] = {{x, bottom}, {x, y}, {right + 1, y}};
    const wxPoint bottomRight[] = {{x + 1, bottom}, {right, bottom}, {right, y}};
    dc.SetPen(sunken ? shadow : highlight);
    dc.DrawLines(3, topLeft);
    dc.SetPen(sunken ? highlight : shadow);
    dc.DrawLines(3, bottomRight);
    if (style & FRAME_BLACK_INSIDE) {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(x + 1, y + 1, right - x - 1, bottom - y - 1);
    }
}

void CColorDrawHelper::DrawFrame(wxDC& dc, const wxRect& rect, int style)
{
    // GetRight() is the last column inside the rectangle, so x 10 and width 20 give right 30: the
    // right and bottom edges run just outside it.
    DrawFrame(dc, rect.GetLeft(), rect.GetTop(), rect.GetRight() + 1, rect.GetBottom() + 1, style);
}

void CColorDrawHelper::DrawTriangle(wxDC& dc, int x, int y, int direction, int size, const wxColour& outline,
                                    const wxColour& fill)
{
    // The tip counts towards the size: size 5 gives c = 4, so direction 1 at (10, 10) has its
    // other corners at (14, 14) and (14, 6).
    const int c = size - 1;
    wxPoint corners[2];
    switch (direction) {
    case 1: corners[0] = {x + c, y + c}, corners[1] = {x + c, y - c}; break;
    case 2: corners[0] = {x + c, y + c}, corners[1] = {x - c, y + c}; break;
    case 3: corners[0] = {x - c, y - c}, corners[1] = {x - c, y + c}; break;
    case 4: corners[0] = {x - c, y - c}, corners[1] = {x + c, y - c}; break;
    case 5: corners[0] = {x + c, y}, corners[1] = {x, y + c}; break;
    case 6: corners[0] = {x + c, y}, corners[1] = {x, y - c}; break;
    case 7: corners[0] = {x - c, y}, corners[1] = {x, y + c}; break;
    case 8: corners[0] = {x - c, y}, corners[1] = {x, y - c}; break;
    default: return;
    }
    const wxPoint points[] = {{x, y}, corners[0], corners[1]};
    dc.SetPen(wxPen(outline));
    dc.SetBrush(wxBrush(fill));
    dc.DrawPolygon(3, points);
}
