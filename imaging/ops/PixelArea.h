// The area a pixel operation loops over: the selection box when there is a selection, else the image.
#pragma once

#include "PxImage.h"
#include "RowSplit.h"

#include <algorithm>
#include <cstring>

namespace pixelarea {

// Rows bottom..top-1 and columns left..right-1, rows counted from the bottom of the picture.
struct Area {
    long left = 0, bottom = 0, right = 0, top = 0;
    long Width() const { return right - left; }
    long Height() const { return top - bottom; }
    bool Empty() const { return Width() <= 0 || Height() <= 0; }
};

inline Area Of(const PxImage& img)
{
    const long w = long(img.GetWidth()), h = long(img.GetHeight());
    if (!img.SelectionIsValid())
        return Area{0, 0, w, h};
    RECT box;
    img.SelectionGetBox(box);
    Area a;
    a.left = std::clamp<long>(box.left, 0, w);
    a.right = std::clamp<long>(box.right, 0, w);
    a.bottom = std::clamp<long>(box.bottom, 0, h);
    a.top = std::clamp<long>(box.top, 0, h);
    return a;
}

// The selection bytes of row y, or null when everything is selected.
inline const BYTE* SelectionRow(const PxImage& img, long y)
{
    const BYTE* mask = img.SelectionGetPointer();
    return mask ? mask + size_t(y) * img.GetWidth() : nullptr;
}

// A full copy of src (pixels, selection, alpha, path, sub-image, layers) whose pixel rows are
// copied on several cores; false, with the copy's reason in src, when it cannot be made.
inline bool WorkingCopy(PxImage& src, PxImage& copy)
{
    copy.Copy(src, false, true, true, true, true);
    if (!copy.IsValid()) {
        src.SetLastError(copy.GetLastError());
        return false;
    }
    const size_t rowSize = src.GetRowSize();
    rowsplit::ForLines(0, long(src.GetHeight()), long(rowSize), [&](long y) {
        std::memcpy(copy.GetBits(DWORD(y)), src.GetBits(DWORD(y)), rowSize);
    }, [](long) {}, [] { return false; });
    return true;
}

}  // namespace pixelarea
