// Arithmetic on RECT and POINT shared by the view, the compositor and the trackers.
#pragma once

#include "WinTypes.h"

#include <utility>

// Puts swapped edges in order, as when a rectangle is dragged up or to the left. PtInRectangle
// finds no point in a rectangle with swapped edges, and IsRectEmptyArea calls it empty.
inline RECT NormalizedRect(const RECT& r)
{
    RECT n = r;
    if (n.left > n.right)
        std::swap(n.left, n.right);
    if (n.top > n.bottom)
        std::swap(n.top, n.bottom);
    return n;
}

// Right and bottom are exclusive: from 0 to 10, x = 9 is inside and x = 10 is not.
inline bool PtInRectangle(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

inline bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline bool IsRectEmptyArea(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Negative amounts shrink and may cross the edges: 0 to 10 by -6 becomes 6 to 4, which counts as
// empty.
inline void InflateRectBy(RECT& r, long dx, long dy)
{
    r.left -= dx;
    r.top -= dy;
    r.right += dx;
    r.bottom += dy;
}

inline void OffsetRectBy(RECT& r, long dx, long dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

inline long RectWidth(const RECT& r) { return r.right - r.left; }
inline long RectHeight(const RECT& r) { return r.bottom - r.top; }
