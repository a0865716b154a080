// Drawing that inverts the canvas's pixels, so that drawing it again takes it away: the rubber
// lines and bands of the view's tools.
#pragma once

#include "GdiCanvas.h"

#include <cstdlib>

inline void InvertPixel(GdiCanvas& dc, long x, long y)
{
    const COLORREF c = dc.GetPixel(x, y);
    if (c != CLR_INVALID)
        dc.SetPixel(x, y, ~c & 0xFFFFFF);
}

// An inverted line without its end point, which the next line of a polyline or polygon draws.
inline void InvertLine(GdiCanvas& dc, POINT a, POINT b)
{
    long x = a.x, y = a.y;
    const long dx = std::labs(b.x - a.x), dy = -std::labs(b.y - a.y);
    const long sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    long err = dx + dy;
    while (x != b.x || y != b.y) {
        InvertPixel(dc, x, y);
        const long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}
