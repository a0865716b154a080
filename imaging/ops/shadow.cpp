// Layer shadows: the bordered shadow mask made from the alpha mask, its blur around the
// outline of the shape, and drawing it in the shadow colour over what the canvas shows.
#include "PxImage.h"

#include "BlendSpan.h"
#include "DrawSupport.h"
#include "RingSmooth.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The mask may not grow beyond what the pixel block itself may hold.
constexpr uint64_t kMaxMaskBytes = 1ull << 28;

// Whether (ax, ay) of the alpha mask starts a blur, and at which mask column; -1 if not.
// The run start tracks an open run of visible pixels along the row.
long EdgeColumn(const BYTE* alpha, long w, long h, long ax, long ay, long j, long& run)
{
    BYTE a = alpha[ay * w + ax];
    if (ay == 0 || ay == h - 1 || ax == 0 || ax == w - 1)
        return j;
    if (a > 0 && run == -1) {
        run = j;
        return j;
    }
    if (a > 0) {
        if (alpha[(ay - 1) * w + ax] == 0 || alpha[(ay + 1) * w + ax] == 0) {
            run = j;
            return j;
        }
        return -1;
    }
    if (run != -1) {
        run = -1;
        return j - 1;
    }
    return -1;
}

}  // namespace

int PxImage::YYMaskIsValid() const
{
    return m_pYYMask ? 1 : 0;
}

void PxImage::YYMaskDelete()
{
    FreeYYMask();
}

bool PxImage::BuildYYMask()
{
    long n = m_info.nYYSize;
    if (n < 0 || !IsValid() || !AlphaCreate(255))
        return false;
    FreeYYMask();
    const long w = long(GetWidth()), h = long(GetHeight());
    const uint64_t w2 = uint64_t(w) + 2 * uint64_t(n), h2 = uint64_t(h) + 2 * uint64_t(n);
    if (w2 * h2 > kMaxMaskBytes)
        return false;
    m_pYYMask = static_cast<BYTE*>(calloc(size_t(w2 * h2), 1));
    if (!m_pYYMask)
        return false;
    m_nYYMaskMargin = int(n);
    for (long y = 0; y < h; ++y)
        std::memcpy(m_pYYMask + size_t(y + n) * w2 + size_t(n), m_pAlpha + size_t(y) * size_t(w), size_t(w));
    return true;
}

bool PxImage::CreateShadow(short size, long transparency, long offset, long direction, COLORREF colour)
{
    if (!IsValid() || !AlphaIsValid() || size < 0)
        return false;
    m_info.nYYSize = size;
    m_info.nYYAlpha = int(transparency);
    m_info.nYYPos = int(offset);
    m_info.nYYType = int(direction);
    m_info.crYY = colour;
    if (!BuildYYMask())
        return false;
    m_info.bYYEnabled = 1;

    const long w = long(GetWidth()), h = long(GetHeight()), n = size;
    const long w2 = w + 2 * n, h2 = h + 2 * n;
    for (long i = 0; i < h2; ++i) {
        SetProgress(i * 100 / h2);
        if (GetEscape())
            break;
        long ay = i - n;
        if (ay < 0 || ay >= h)
            continue;
        long run = -1;
        for (long ax = 0; ax < w; ++ax) {
            long r = EdgeColumn(m_pAlpha, w, h, ax, ay, ax + n, run);
            if (r < 0)
                continue;
            m_pYYMask[i * w2 + r] = 0;
            pxring::RingSmooth(m_pYYMask, w2, h2, r, i, n);
        }
    }
    return true;
}

long PxImage::DrawShadow(HDC hdc, long x, long y, long cx, long cy)
{
    if (!IsValid() || !hdc || cx == 0 || cy == 0 || !m_info.bEnabled || !m_pYYMask)
        return 0;
    const long n = m_nYYMaskMargin;
    const long w2 = long(GetWidth()) + 2 * n, h2 = long(GetHeight()) + 2 * n;
    if (cx < 0)
        cx = w2;
    if (cy < 0)
        cy = h2;
    return DrawShadowMask(hdc, x, y, cx, cy, m_pYYMask, w2, h2);
}

long PxImage::DrawShadowMask(HDC hdc, long x, long y, long cx, long cy, const BYTE* yyMask, long w2, long h2)
{
    pxdraw::PaintBox box = pxdraw::MakePaintBox(*hdc, x, y, cx, cy);
    const pxdraw::SourceMap map(box, x, y, cx, cy, w2, h2);
    const long transparency = m_info.nYYAlpha;
    const unsigned scale = unsigned(m_info.nAlphaMax) + 1;
    const COLORREF c = m_info.crYY;
    const BYTE colour[3] = {GetBValue(c), GetGValue(c), GetRValue(c)};
    // The mask column of each box column, worked out once for all rows.
    std::vector<long> columns(size_t(std::max(0L, box.Width())));
    for (long j = 0; j < box.Width(); ++j)
        columns[size_t(j)] = map.Sx(j);
    const bool consecutive = pxblend::Consecutive(columns.data(), box.Width());
    const uint32_t bgr = uint32_t(colour[0]) | uint32_t(colour[1]) << 8 | uint32_t(colour[2]) << 16;
    pxdraw::PaintRows(*hdc, box, [&](long k, long j0, long j1, BYTE* out) {
        const BYTE* mask = yyMask + size_t(map.Sy(k)) * size_t(w2);
        if (!map.Same() && k + 1 < box.Height()) {
            const BYTE* m = yyMask + size_t(map.Sy(k + 1)) * size_t(w2);
            pxblend::Prefetch(m + columns[size_t(j0)], m + columns[size_t(j1 - 1)] + 1);
        }
        constexpr long kChunk = 256;
        uint8_t cover[kChunk];
        for (long j = j0; j < j1; j += kChunk, out += 4 * kChunk) {
            const long n = std::min(kChunk, j1 - j);
            const long* cols = columns.data() + j;
            // A transparency below 0 cannot make the shadow more than opaque.
            if (consecutive) {
                pxblend::CoverageSpan(mask + cols[0], cover, n, int(std::clamp(transparency, -255L, 255L)), scale);
            } else {
                for (long i = 0; i < n; ++i)
                    cover[i] = mask[cols[i]];
                pxblend::CoverageSpan(cover, cover, n, int(std::clamp(transparency, -255L, 255L)), scale);
            }
            pxblend::BlendSpanColour(out, bgr, cover, n);
        }
    });
    return 1;
}

bool PxImage::MakeDrawnShadow(std::vector<BYTE>& out, long cx, long cy) const
{
    if (!IsValid() || !m_pYYMask || cx <= 0 || cy <= 0)
        return false;
    const long n = m_nYYMaskMargin;
    const long w2 = long(GetWidth()) + 2 * n, h2 = long(GetHeight()) + 2 * n;
    if (cx > w2 || cy > h2 || (cx == w2 && cy == h2))
        return false;
    // The mask pixel of every drawn pixel, worked out as DrawShadow works it out for a paint
    // box at the origin; rows count from the bottom in both masks.
    const pxdraw::PaintBox box{0, 0, cx, cy};
    const pxdraw::SourceMap map(box, 0, 0, cx, cy, w2, h2);
    std::vector<long> columns(static_cast<size_t>(cx));
    for (long u = 0; u < cx; ++u)
        columns[size_t(u)] = map.Sx(u);
    out.resize(size_t(cx) * size_t(cy));
    for (long r = 0; r < cy; ++r) {
        const BYTE* mask = m_pYYMask + size_t(map.Sy(r)) * size_t(w2);
        BYTE* to = out.data() + size_t(r) * size_t(cx);
        for (long u = 0; u < cx; ++u)
            to[u] = mask[columns[size_t(u)]];
    }
    return true;
}

long PxImage::DrawShadow(HDC hdc, const RECT& rect, const BYTE* drawnMask)
{
    const long cx = rect.right - rect.left, cy = rect.bottom - rect.top;
    if (!drawnMask)
        return DrawShadow(hdc, rect);
    if (!IsValid() || !hdc || cx <= 0 || cy <= 0 || !m_info.bEnabled || !m_pYYMask)
        return 0;
    return DrawShadowMask(hdc, rect.left, rect.top, cx, cy, drawnMask, cx, cy);
}

long PxImage::DrawShadow(HDC hdc, const RECT& rect)
{
    return DrawShadow(hdc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}
