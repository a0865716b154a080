// The drawing target that stands in for a GDI memory device context: a 32-bit BGRA surface
// with a viewport origin, a clip region, save/restore of both, read-back and Cairo drawing.
#pragma once

#include "GdiRegion.h"
#include "WinTypes.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

class GdiCanvas;
using HDC = GdiCanvas*;

// Region kinds that the clip calls answer, with GDI's values.
constexpr int GDI_ERROR_REGION = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

struct GdiPen {
    COLORREF colour = 0;
    int width = 1;        // 0 or less: no outline
};

struct GdiBrush {
    COLORREF colour = 0xFFFFFF;
    bool hollow = false;  // no fill
};

class GdiCanvas {
public:
    // Cairo's limit on image surfaces; larger canvases are refused (IsValid false).
    static constexpr int kMaxSide = 32767;

    // A fresh canvas holds all-zero bytes (black, alpha 0), as a new memory bitmap does.
    GdiCanvas(int width, int height);
    // A view of the logical rows [top, bottom) of another canvas: the same pixels, origin and
    // clip, cut to those rows. Views of disjoint rows may be drawn on from several threads at
    // once; the canvas must outlive its views and be marked dirty after them.
    GdiCanvas(GdiCanvas& whole, long top, long bottom);
    ~GdiCanvas();
    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;

    bool IsValid() const { return surface_ != nullptr; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetStride() const { return stride_; }
    // Top-down BGRA rows of the surface (premultiplied alpha, as Cairo keeps them).
    uint8_t* GetBits();
    const uint8_t* GetBits() const;
    cairo_surface_t* GetSurface() { return surface_; }

    // Viewport origin: logical point (0, 0) lands on the device pixel (x, y).
    void SetOrigin(long x, long y);
    POINT GetOrigin() const { return origin_; }

    // Clipping, in logical coordinates. Every write below honours the clip region.
    int GetClipBox(RECT* box) const;
    int IntersectClipRect(long left, long top, long right, long bottom);
    int SelectClipRegion(const GdiRegion* region, int mode);   // null with RGN_COPY: no clip
    GdiRegion GetClipRegion() const;
    bool PtVisible(long x, long y) const;

    // Save/restore of origin and clip; a negative level counts back from the latest save.
    int SaveDC();
    bool RestoreDC(int level);

    // Pixels in logical coordinates.
    void Clear(COLORREF colour);                 // whole surface, opaque, ignores the clip
    COLORREF GetPixel(long x, long y) const;     // CLR_INVALID outside the surface
    BYTE GetAlpha(long x, long y) const;
    void SetPixel(long x, long y, COLORREF colour);
    // Copies a rectangle into 24-bit DIB rows (bottom-up, padded to 4 bytes); outside the
    // surface reads black.
    void ReadDib24(long x, long y, long width, long height, uint8_t* bits) const;
    // Sets a packed DIB's pixels (1, 4, 8, 24 or 32 bits, uncompressed) at (x, y), opaque.
    // Palette indices at or beyond paletteCount show black.
    bool SetDIBitsToDevice(long x, long y, const BITMAPINFOHEADER& header, const RGBQUAD* palette,
                           int paletteCount, const uint8_t* bits);

    // Writing pixels directly: calls run(x0, x1, pixels) for each run [x0, x1) of the clip on
    // logical row y inside [left, right), pixels pointing at x0's device pixel. Rows may be
    // written from several threads at once; take GetBits() before and MarkDirty() after.
    template <class Run>
    void ForClipRuns(long y, long left, long right, Run&& run)
    {
        const long dy = y + origin_.y;
        const GdiRegion::Span* s = clip_.RowBegin(dy);
        const GdiRegion::Span* e = clip_.RowEnd(dy);
        if (!s || !data_)
            return;
        uint8_t* row = data_ + size_t(dy) * size_t(stride_);
        for (; s != e; ++s) {
            const long first = std::max<long>(s->left - origin_.x, left);
            const long last = std::min<long>(s->right - origin_.x, right);
            if (first < last)
                run(first, last, row + 4 * (first + origin_.x));
        }
    }
    void MarkDirty()
    {
        if (surface_)
            cairo_surface_mark_dirty(surface_);
    }

    // Cairo drawing: the context is translated by the origin and clipped to the clip region.
    void Paint(const std::function<void(cairo_t*)>& draw);

    // GDI's shape calls: outline with the pen, inside with the brush, no anti-aliasing.
    void Rectangle(long left, long top, long right, long bottom, const GdiPen& pen, const GdiBrush& brush);
    void Ellipse(long left, long top, long right, long bottom, const GdiPen& pen, const GdiBrush& brush);
    void RoundRect(long left, long top, long right, long bottom, long cornerWidth, long cornerHeight,
                   const GdiPen& pen, const GdiBrush& brush);
    void Polygon(const POINT* points, int count, const GdiPen& pen, const GdiBrush& brush);

private:
    struct State {
        POINT origin;
        GdiRegion clip;
    };
    void FillAndStroke(cairo_t* cr, const GdiPen& pen, const GdiBrush& brush);
    uint8_t* DevicePixel(long x, long y) { return surface_ ? data_ + y * stride_ + x * 4 : nullptr; }

    int width_ = 0, height_ = 0, stride_ = 0;
    cairo_surface_t* surface_ = nullptr;
    uint8_t* data_ = nullptr;
    POINT origin_{0, 0};
    GdiRegion clip_;   // device coordinates, always inside the surface
    std::vector<State> saved_;
};
