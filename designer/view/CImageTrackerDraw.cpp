// The tracker's drawing on the canvas: its line, hatching and handles, and the inverted drag
// outline that stands in for an XOR rectangle.
#include "CImageTracker.h"

#include "GdiCanvas.h"

#include <algorithm>

namespace {

// Dots of the dotted pen: three pixels on, three off, along the whole outline.
constexpr int kDotRun = 3;

// There is no bounds check here, so callers go through Inside first. The row step is in bytes, x
// in 32-bit pixels.
uint32_t* Pixel(GdiCanvas& dc, long x, long y)
{
    return reinterpret_cast<uint32_t*>(dc.GetBits() + size_t(y) * size_t(dc.GetStride())) + x;
}

uint32_t Opaque(COLORREF c)
{
    return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

class PixelPainter {
public:
    explicit PixelPainter(GdiCanvas& dc) : m_dc(dc) { dc.GetClipBox(&m_clip); }

    bool Inside(long x, long y) const
    {
        return x >= m_clip.left && x < m_clip.right && y >= m_clip.top && y < m_clip.bottom && m_dc.PtVisible(x, y);
    }
    void Set(long x, long y, uint32_t v)
    {
        if (Inside(x, y))
            *Pixel(m_dc, x, y) = v;
    }
    void Invert(long x, long y)
    {
        if (Inside(x, y)) {
            uint32_t& p = *Pixel(m_dc, x, y);
            // Premultiplied: inverting the colour within its alpha.
            const uint32_t a = p >> 24;
            // Example: alpha 128 and a channel of 32 give 96, which stays within the alpha; a
            // second inversion gives 32 back.
            uint32_t out = a << 24;
            for (int s = 0; s < 24; s += 8)
                out |= (a - ((p >> s) & 0xFF)) << s;
            p = out;
        }
    }
    void Fill(const RECT& r, uint32_t v)
    {
        for (long y = r.top; y < r.bottom; ++y)
            for (long x = r.left; x < r.right; ++x)
                Set(x, y, v);
    }
    // A one-pixel outline at (l, t) .. (r - 1, b - 1), solid or dotted.
    void Outline(long l, long t, long r, long b, uint32_t v, bool dotted)
    {
        // One count runs clockwise round the four sides, so the dots go on across corners instead
        // of starting again. Each side skips the corner already drawn: an outline of 4 by 3 takes
        // 4 + 2 + 3 + 1 = 10 pixels.
        long step = 0;
        auto put = [&](long x, long y) {
            if (!dotted || (step / kDotRun) % 2 == 0)
                Set(x, y, v);
            ++step;
        };
        for (long x = l; x < r; ++x)
            put(x, t);
        for (long y = t + 1; y < b; ++y)
            put(r - 1, y);
        for (long x = r - 2; x >= l; --x)
            put(x, b - 1);
        for (long y = b - 2; y > t; --y)
            put(l, y);
    }

private:
    GdiCanvas& m_dc;
    RECT m_clip;
};

bool HatchBit(const CTrackerResources& res, long x, long y)
{
    // The pattern is fixed to canvas coordinates, not to the rectangle, so hatching drawn for
    // adjoining areas lines up.
    return (res.hatch[y & 7] >> (7 - (x & 7))) & 1;
}

}  // namespace

void CImageTracker::Draw(GdiCanvas* dc) const
{
    if (!dc || !dc->IsValid())
        return;
    dc->SaveDC();
    dc->SetOrigin(0, 0);
    // The painter reads the clip box when it is made, so the origin is reset before this.
    PixelPainter paint(*dc);
    const RECT r = NormalizedRect(m_rect);
    const CTrackerResources& res = *m_resources;
    // The outline sits one pixel outside the rectangle, which leaves the selected pixels
    // uncovered.
    if (m_nStyle & (solidLine | dottedLine))
        paint.Outline(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1, Opaque(res.crPen), (m_nStyle & dottedLine) != 0);
    if (m_nStyle & hatchInside) {
        // Pattern pixels are darkened to black; the others stay.
        for (long y = r.top + 1; y < r.bottom - 1; ++y)
            for (long x = r.left + 1; x < r.right - 1; ++x)
                if (HatchBit(res, x, y))
                    paint.Set(x, y, Opaque(0));
    }
    // Only the ring between the rectangle and its true rectangle is painted, in black and white,
    // so the content inside stays visible.
    if (m_nStyle & hatchedBorder) {
        RECT truth;
        GetTrueRect(&truth);
        for (long y = truth.top; y < truth.bottom; ++y)
            for (long x = truth.left; x < truth.right; ++x)
                if (!PtInRectangle(r, POINT{LONG(x), LONG(y)}))
                    paint.Set(x, y, HatchBit(res, x, y) ? Opaque(0) : Opaque(RGB(255, 255, 255)));
    }
    if (m_nStyle & (resizeInside | resizeOutside)) {
        UINT mask = GetHandleMask();
        for (int i = 0; i < 8; ++i) {
            if (!(mask & (1u << i)))
                continue;
            RECT h;
            GetHandleRect(i, &h);
            paint.Fill(h, Opaque(m_crColor));
        }
    }
    dc->RestoreDC(-1);
}

// Draws nothing unless GetDragOutline has a step to show, so a press without a move leaves the
// frame as it is.
void CImageTracker::DrawDragOutline(GdiCanvas* dc) const
{
    RECT r;
    SIZE border;
    if (!dc || !dc->IsValid() || !GetDragOutline(&r, &border))
        return;
    dc->SaveDC();
    dc->SetOrigin(0, 0);
    PixelPainter paint(*dc);
    // A band of the border's width inside the rectangle, inverted through a half-tone pattern.
    RECT inner = r;
    InflateRectBy(inner, -border.cx, -border.cy);
    for (long y = r.top; y < r.bottom; ++y) {
        const bool band = y < inner.top || y >= inner.bottom;
        for (long x = r.left; x < r.right; ++x) {
            // On rows outside the top and bottom band the scan jumps over the interior. With a
            // rectangle from 0 to 10 and a border of 1 the inner part is 1 to 9, so only x = 0 and
            // x = 9 are reached.
            if (!band && x == inner.left)
                x = std::max(x, long(inner.right));
            if (((x + y) & 1) == 0 && x < r.right)
                paint.Invert(x, y);
        }
    }
    dc->RestoreDC(-1);
}
