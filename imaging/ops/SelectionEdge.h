// The walk along the edge of the selection that feathering and edge smoothing share.
#pragma once

#include "PxImage.h"

#include <algorithm>

namespace pxselect {

// Edge points of the selection, row by row from the box's bottom: where a run of fully
// selected points starts and ends, every selected point of the box's bottom row, and selected
// points with an unselected one above or below. fn(x, y) per point, and rowStart(y) before each
// row, which returns false to stop.
template <class RowStart, class Fn>
void ForSelectionEdge(const PxImage& img, RowStart&& rowStart, Fn&& fn)
{
    RECT box;
    img.SelectionGetBox(box);
    const long w = img.GetWidth(), h = img.GetHeight();
    const BYTE* mask = img.SelectionGetPointer();
    auto at = [&](long x, long y) { return mask[size_t(y) * w + x]; };
    const long y0 = std::max(0L, long(box.bottom)), y1 = std::min(h, long(box.top));
    const long x0 = std::max(0L, long(box.left)), x1 = std::min(w, long(box.right));
    for (long y = y0; y < y1; ++y) {
        if (!rowStart(y))
            return;
        long run = -1;
        for (long x = x0; x < x1; ++x) {
            if (at(x, y) == 255) {
                if (run < 0 || y == box.bottom) {
                    fn(x, y);
                    run = x;
                } else if (y - 1 >= 0 && y + 1 < h && (at(x, y - 1) != 255 || at(x, y + 1) != 255)) {
                    fn(x, y);
                    run = x;
                }
            } else if (run >= 0) {
                fn(x - 1, y);
                run = -1;
            }
        }
    }
}

}  // namespace pxselect
