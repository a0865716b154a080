// What the drawing operations share: the paint box cut from the canvas's clip box, and a
// 24-bit bottom-up DIB buffer of that box which is read from and written back to the canvas.
#pragma once

#include "GdiCanvas.h"
#include "RowSplit.h"
#include "WinTypes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

class PxImage;

namespace pxdraw {

// The part of the destination (x, y, cx, cy) that the clip box lets through.
struct PaintBox {
    long left = 0, top = 0, right = 0, bottom = 0;
    long Width() const { return right - left; }
    long Height() const { return bottom - top; }
    bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
};

inline PaintBox MakePaintBox(const GdiCanvas& dc, long x, long y, long cx, long cy)
{
    RECT clip;
    dc.GetClipBox(&clip);
    PaintBox b;
    b.top = std::min<long>(clip.bottom, std::max<long>(clip.top, y));
    b.left = std::min<long>(clip.right, std::max<long>(clip.left, x));
    b.right = std::max<long>(clip.left, std::min<long>(clip.right, x + cx));
    b.bottom = std::max<long>(clip.top, std::min<long>(clip.bottom, y + cy));
    return b;
}

// A 24-bit DIB of the paint box; row 0 is the box's bottom row. Empty when it cannot be had.
class Dib24 {
public:
    explicit Dib24(const PaintBox& box)
        : box_(box), rowSize_(((size_t(std::max(0L, box.Width())) * 24 + 31) / 32) * 4)
    {
        if (!box.IsEmpty())
            bits_.reset(new (std::nothrow) BYTE[rowSize_ * size_t(box.Height())]);
    }
    bool IsValid() const { return bits_ != nullptr; }
    BYTE* Row(long k) { return bits_.get() + size_t(k) * rowSize_; }
    // Fills the buffer with what the canvas shows under the box.
    void ReadFrom(const GdiCanvas& dc) { dc.ReadDib24(box_.left, box_.top, box_.Width(), box_.Height(), bits_.get()); }
    // Puts the buffer on the canvas through its clip region.
    void WriteTo(GdiCanvas& dc)
    {
        BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), LONG(box_.Width()), LONG(box_.Height()), 1, 24, BI_RGB,
                           DWORD(rowSize_ * size_t(box_.Height())), 0, 0, 0, 0};
        dc.SetDIBitsToDevice(box_.left, box_.top, h, nullptr, 0, bits_.get());
    }

private:
    PaintBox box_;
    size_t rowSize_;
    std::unique_ptr<BYTE[]> bits_;
};

// Draws onto the canvas itself what a Dib24 of the box read, changed and written back would
// leave there, with the rows split over the cores: row(k, j0, j1, pixels) is called for each
// run [j0, j1) of the clip on box row k (0 is the bottom row, as in the DIB) and must set every
// pixel's blue, green and red and make it opaque, as the write-back does.
template <class Row>
void PaintRows(GdiCanvas& dc, const PaintBox& box, Row&& row)
{
    if (box.IsEmpty() || !dc.GetBits())
        return;
    rowsplit::ForBlocks(box.Height(), box.Width() * 4, rowsplit::Fields{}, [&](long k0, long k1) {
        for (long k = k0; k < k1; ++k)
            dc.ForClipRuns(box.bottom - 1 - k, box.left, box.right, [&](long x0, long x1, uint8_t* pixels) {
                row(k, x0 - box.left, x1 - box.left, pixels);
            });
    });
    dc.MarkDirty();
}

// Which source pixel a DIB pixel (j, k) of the paint box shows, for a picture of w x h drawn
// at (x, y) with size (cx, cy): a direct mapping at natural size, else single-precision
// stretch factors. Source rows count from the bottom.
class SourceMap {
public:
    SourceMap(const PaintBox& box, long x, long y, long cx, long cy, long width, long height);
    bool Same() const { return same_; }
    float Fx() const { return fx_; }
    float Fy() const { return fy_; }
    float Dx(long j) const { return float(box_.left - x_ + j) * fx_; }
    float Dy(long k) const { return float(h_) - float(box_.bottom - y_ - k) * fy_; }
    long StretchSx(long j) const { return std::clamp(long(std::floor(Dx(j))), 0L, w_ - 1); }
    long StretchSy(long k) const { return std::clamp(long(std::floor(Dy(k))), 0L, h_ - 1); }
    long Sx(long j) const { return same_ ? std::clamp(box_.left - x_ + j, 0L, w_ - 1) : StretchSx(j); }
    long Sy(long k) const { return same_ ? std::clamp(h_ + y_ - box_.bottom + k, 0L, h_ - 1) : StretchSy(k); }

private:
    PaintBox box_;
    long x_, y_, w_, h_;
    bool same_;
    float fx_, fy_;
};

// The opaque drawing of a picture (alpha and transparency ignored): the whole bitmap at
// natural size, else a stretched copy of the paint box; smooth samples bilinearly, or by area
// when areaAverage is set and the picture shrinks both ways.
void DrawOpaque(PxImage& img, GdiCanvas& dc, long x, long y, long cx, long cy, bool smooth, bool areaAverage);
// The smoothed colour at (x, y): bilinear, or averaged over fx x fy when area is set.
RGBQUAD SampleSmooth(const PxImage& img, float x, float y, float fx, float fy, bool area);

}  // namespace pxdraw
