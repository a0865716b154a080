// Vector paths of a layer: the path as a clip region, its hit test, the outline of a
// placeholder, and drawing a layer blended through its alpha mask and clipped by its path.
#include "PxImage.h"

#include "BlendSpan.h"
#include "DrawSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr COLORREF kOutlinePen = 0x0347AC;
constexpr COLORREF kLightGreyBrush = 0xC0C0C0;

// Path points on the canvas: origin + zoom x point, truncated toward zero.
std::vector<POINT> PlacePoints(const POINT* points, int count, double x0, double y0, double zoom)
{
    std::vector<POINT> placed(size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i)
        placed[size_t(i)] = POINT{LONG(std::trunc(x0 + zoom * points[i].x)), LONG(std::trunc(y0 + zoom * points[i].y))};
    return placed;
}

// The region of a shape through placed points; false for a type that has none.
bool RegionOfShape(const std::vector<POINT>& p, int type, long corner, GdiRegion& out)
{
    switch (type) {
    case PXPATH_POLYGON:
        out = GdiRegion::Polygon(p.data(), int(p.size()));
        return true;
    case PXPATH_RECTANGLE:
        out = GdiRegion::Rect(p[0].x, p[0].y, p[1].x, p[1].y);
        return true;
    case PXPATH_ELLIPSE:
        out = GdiRegion::Ellipse(p[0].x, p[0].y, p[1].x, p[1].y);
        return true;
    case PXPATH_ROUNDRECT:
        out = GdiRegion::RoundRect(p[0].x, p[0].y, p[1].x, p[1].y, corner, corner);
        return true;
    default:
        return false;
    }
}

// The blended drawing, pixel for pixel, of a picture w pixels wide kept as canvas pixels (see
// PxImage::GetCanvasPixels): the top bytes less sub give the coverage. Without a mask they are
// 255 and sub is 0, the full cover of the picture's scale.
void DrawPackedBlended(const uint32_t* packed, long w, GdiCanvas& dc, const pxdraw::PaintBox& box,
                       const pxdraw::SourceMap& map, int sub, unsigned scale)
{
    pxdraw::PaintRows(dc, box, [&](long k, long j0, long j1, BYTE* out) {
        pxblend::BlendSpanPackedWide(out, packed + size_t(map.Sy(k)) * size_t(w) + map.Sx(j0), j1 - j0, sub, scale);
    });
}

// The blended drawing: alpha mask less the layer's transparency, palette alpha and the
// transparent colour decide how much of each pixel covers what the canvas shows.
void DrawBlended(PxImage& img, GdiCanvas& dc, long x, long y, long cx, long cy, bool smooth)
{
    pxdraw::PaintBox box = pxdraw::MakePaintBox(dc, x, y, cx, cy);
    if (box.IsEmpty())
        return;
    const long w = long(img.GetWidth()), h = long(img.GetHeight());
    const PxImageInfo& info = img.GetInfo();
    const BYTE* alpha = img.AlphaGetPointer();
    pxdraw::SourceMap map(box, x, y, cx, cy, w, h);
    const bool indexed = img.IsIndexed();
    const bool paletteAlpha = indexed && info.bAlphaPaletteEnabled;
    const bool interpolate = smooth && !map.Same();
    const bool area = map.Fx() > 1 && map.Fy() > 1;
    const long transIndex = info.nBkgndIndex;
    const RGBQUAD transColour = info.nBkgndColor;
    const unsigned scale = unsigned(info.nAlphaMax) + 1;
    const long layerAlpha = info.nImageAlpha;
    if (!interpolate && !indexed && transIndex < 0 && layerAlpha >= 0 && layerAlpha <= 255) {
        const uint32_t* packed = map.Same() ? img.GetCanvasPixels() : nullptr;
        if (packed) {
            DrawPackedBlended(packed, w, dc, box, map, alpha ? int(layerAlpha) : 0, scale);
            return;
        }
        // The common case of a true-colour layer drawn pixel for pixel through its alpha: the
        // source columns worked out once, each run's coverage and colours gathered and then
        // laid over the canvas.
        std::vector<long> columns(static_cast<size_t>(box.Width()));
        for (long j = 0; j < box.Width(); ++j)
            columns[size_t(j)] = map.Sx(j);
        const bool consecutive = pxblend::Consecutive(columns.data(), box.Width());
        const uint8_t fullCover = pxblend::Coverage(255, 0, scale);
        pxdraw::PaintRows(dc, box, [&](long k, long j0, long j1, BYTE* out) {
            const long sy = map.Sy(k);
            const BYTE* row = img.GetBits(DWORD(sy));
            const BYTE* alphaRow = alpha ? alpha + size_t(sy) * size_t(w) : nullptr;
            if (!map.Same() && k + 1 < box.Height()) {
                const long ny = map.Sy(k + 1), first = columns[size_t(j0)], last = columns[size_t(j1 - 1)];
                const BYTE* next = img.GetBits(DWORD(ny));
                pxblend::Prefetch(next + 3 * first, next + 3 * last + 3);
                if (alpha)
                    pxblend::Prefetch(alpha + size_t(ny) * size_t(w) + first, alpha + size_t(ny) * size_t(w) + last + 1);
            }
            constexpr long kChunk = 256;
            uint8_t cover[kChunk];
            uint32_t colours[kChunk];
            for (long j = j0; j < j1; j += kChunk, out += 4 * kChunk) {
                const long n = std::min(kChunk, j1 - j);
                const long* cols = columns.data() + j;
                if (!alphaRow)
                    std::fill(cover, cover + n, fullCover);
                else if (consecutive)
                    pxblend::CoverageSpan(alphaRow + cols[0], cover, n, int(layerAlpha), scale);
                else {
                    for (long i = 0; i < n; ++i)
                        cover[i] = alphaRow[cols[i]];
                    pxblend::CoverageSpan(cover, cover, n, int(layerAlpha), scale);
                }
                pxblend::GatherColours(row, w, cols, colours, n);
                pxblend::BlendSpan(out, colours, cover, n);
            }
        });
        return;
    }
    pxdraw::Dib24 dib(box);
    if (!dib.IsValid())
        return;
    dib.ReadFrom(dc);
    for (long k = 0; k < box.Height(); ++k) {
        const long sy = map.Sy(k);
        const BYTE* row = img.GetBits(DWORD(sy));
        BYTE* out = dib.Row(k);
        for (long j = 0; j < box.Width(); ++j, out += 3) {
            const long sx = map.Sx(j);
            long a = alpha ? std::max(0L, long(alpha[size_t(sy) * size_t(w) + size_t(sx)]) - layerAlpha) : 255;
            a = long((unsigned(a) * scale) >> 8);
            BYTE index = indexed ? img.GetPixelIndexUnchecked(sx, sy) : 0;
            RGBQUAD c;
            if (interpolate)
                c = pxdraw::SampleSmooth(img, map.Dx(j) - 0.5f, map.Dy(k) - 0.5f, map.Fx(), map.Fy(), area);
            else if (indexed)
                c = img.GetPaletteColor(index);
            else
                c = RGBQUAD{row[3 * sx], row[3 * sx + 1], row[3 * sx + 2], 0};
            if (paletteAlpha)
                a = long((unsigned(a) * (unsigned(c.rgbReserved) + 1)) >> 8);
            if (transIndex >= 0) {
                bool transparent = indexed ? long(index) == transIndex
                                           : row[3 * sx] == transColour.rgbBlue && row[3 * sx + 1] == transColour.rgbGreen &&
                                                 row[3 * sx + 2] == transColour.rgbRed;
                if (transparent)
                    continue;
            }
            if (a == 0)
                continue;
            if (a == 255) {
                out[0] = c.rgbBlue;
                out[1] = c.rgbGreen;
                out[2] = c.rgbRed;
            } else {
                out[0] = BYTE((c.rgbBlue * a + out[0] * (255 - a)) >> 8);
                out[1] = BYTE((c.rgbGreen * a + out[1] * (255 - a)) >> 8);
                out[2] = BYTE((c.rgbRed * a + out[2] * (255 - a)) >> 8);
            }
        }
    }
    dib.WriteTo(dc);
}

// One row of a 24-bit picture and its alpha mask (null: none) as canvas pixels: blue, green,
// red and the mask's value, 255 without one.
void PackCanvasRow(const BYTE* row, const BYTE* alpha, long n, uint32_t* out)
{
    for (long j = 0; j < n; ++j)
        out[j] = pxblend::Colour24(row + 3 * j, j < n - 1) | uint32_t(alpha ? alpha[j] : 255) << 24;
}

}  // namespace

int PxImage::GetPathType() const
{
    return m_nPathType;
}

void PxImage::SetPathType(int type)
{
    m_nPathType = type;
}

int PxImage::GetPathPointCount() const
{
    return std::clamp(m_nPathPoints, 0, PXPATH_MAX_POINTS);
}

const POINT* PxImage::GetPathPoints() const
{
    return m_ptPath;
}

bool PxImage::SetPathPoints(const POINT* points, int count)
{
    if (count < 0 || count > PXPATH_MAX_POINTS || (count > 0 && !points))
        return false;
    std::copy(points, points + count, m_ptPath);
    m_nPathPoints = count;
    return true;
}

bool PxImage::SetPathPoint(int index, POINT point)
{
    if (index < 0 || index >= PXPATH_MAX_POINTS)
        return false;
    m_ptPath[index] = point;
    return true;
}

int PxImage::GetCornerRadius() const
{
    return m_nCornerRadius;
}

void PxImage::SetCornerRadius(int radius)
{
    m_nCornerRadius = radius;
}

COLORREF PxImage::GetLineColor() const
{
    return m_info.crLine;
}

void PxImage::SetLineColor(COLORREF colour)
{
    m_info.crLine = colour;
}

COLORREF PxImage::GetFillColor() const
{
    return m_info.crFill;
}

void PxImage::SetFillColor(COLORREF colour)
{
    m_info.crFill = colour;
}

bool PxImage::IsPathLayer() const
{
    return !IsValid() && m_nPathType >= 0 && m_nPathPoints >= 2;
}

bool PxImage::PathToRegion(GdiRegion& out, long x, long y, bool atZoom1) const
{
    if (GetPathPointCount() < 2)
        return false;
    const double z = atZoom1 ? 1.0 : m_info.fShowZoom;
    std::vector<POINT> placed = PlacePoints(m_ptPath, GetPathPointCount(), double(x), double(y), z);
    if (!RegionOfShape(placed, m_nPathType, long(std::trunc(z * m_nCornerRadius)), out)) {
        out = GdiRegion();
        return false;
    }
    return true;
}

bool PxImage::PathHitTest(long px, long py, long left, long top) const
{
    if (GetPathPointCount() < 2)
        return false;
    // The layer's own top-left corner at the display zoom is taken off: path points are
    // canvas coordinates, not relative to the layer.
    RECT layer;
    GetLayerRect(layer, false, true);
    GdiRegion region;
    if (!PathToRegion(region, left - layer.left, top - layer.top, false))
        return false;
    return region.Contains(px, py);
}

int PxImage::DrawPathOutline(HDC hdc, bool noOrigin, long originX, long originY, long offsetX, long offsetY,
                             PxImage* icon, double zoom, bool thin)
{
    const int count = GetPathPointCount();
    if (!hdc || !hdc->IsValid() || IsValid() || m_nPathType < 0 || count < 2)
        return 0;
    hdc->SaveDC();
    const double z = zoom < 0 ? m_info.fShowZoom : zoom;
    if (noOrigin)
        originX = originY = 0;
    std::vector<POINT> p = PlacePoints(m_ptPath, count, double(offsetX + originX), double(offsetY + originY), z);
    const GdiPen pen{kOutlinePen, thin ? 1 : 2};
    const GdiBrush brush{kLightGreyBrush, false};
    const long corner = long(std::trunc(z * m_nCornerRadius));
    // Corners may come in drag order; the icon's box takes them in order, so a shape dragged
    // up or leftwards still gets its icon.
    RECT box{std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x), std::max(p[0].y, p[1].y)};
    bool shape = true;
    switch (m_nPathType) {
    case PXPATH_RECTANGLE: hdc->Rectangle(p[0].x, p[0].y, p[1].x, p[1].y, pen, brush); break;
    case PXPATH_POLYGON:
        hdc->Polygon(p.data(), count, pen, brush);
        box = GdiRegion::Polygon(p.data(), count).GetBox();
        break;
    case PXPATH_ROUNDRECT: hdc->RoundRect(p[0].x, p[0].y, p[1].x, p[1].y, corner, corner, pen, brush); break;
    case PXPATH_ELLIPSE: hdc->Ellipse(p[0].x, p[0].y, p[1].x, p[1].y, pen, brush); break;
    default: shape = false; break;
    }
    if (shape && icon && icon->IsValid() && icon->GetWidth() > 0 && icon->GetHeight() > 0) {
        // The icon goes in the middle, and only when the shape's box is larger than it.
        const long cx = long(std::trunc((box.left + box.right) / 2.0 - icon->GetWidth() / 2.0));
        const long cy = long(std::trunc((box.top + box.bottom) / 2.0 - icon->GetHeight() / 2.0));
        if (box.left < cx && box.top < cy)
            icon->DrawInPath(hdc, cx, cy, -1, -1, nullptr, false, true);
    }
    hdc->RestoreDC(-1);
    return 1;
}

long PxImage::DrawInPath(HDC hdc, long x, long y, long cx, long cy, RECT* clip, bool smooth, bool noScroll,
                         long scrollX, long scrollY, long originX, long originY, double zoom, long offsetX,
                         long offsetY)
{
    if (!IsValid() || !hdc || !hdc->IsValid() || cx == 0 || cy == 0 || !m_info.bEnabled)
        return 0;
    const long w = long(GetWidth()), h = long(GetHeight());
    if (cx < 0)
        cx = w;
    if (cy < 0)
        cy = h;
    // The canvas's clip is saved only when it is cut here: a layer is drawn once for every band
    // of a frame, and a saved clip is a copy of every row of it.
    const int count = GetPathPointCount();
    const bool cut = clip || count >= 2;
    if (cut)
        hdc->SaveDC();
    if (clip)
        hdc->IntersectClipRect(clip->left, clip->top, clip->right, clip->bottom);
    if (count >= 2) {
        if (noScroll)
            scrollX = scrollY = offsetX = offsetY = 0;
        const double z = zoom < 0 ? m_info.fShowZoom : zoom;
        std::vector<POINT> p = PlacePoints(m_ptPath, count, double(originX - scrollX + offsetX),
                                           double(originY - scrollY + offsetY), z);
        GdiRegion region;
        if (RegionOfShape(p, m_nPathType, long(std::trunc(z * m_nCornerRadius)), region))
            hdc->SelectClipRegion(&region, RGN_AND);
    }
    const bool opaque = !IsTransparent() && !m_pAlpha && !m_info.bAlphaPaletteEnabled;
    if (opaque)
        pxdraw::DrawOpaque(*this, *hdc, x, y, cx, cy, smooth, true);
    else
        DrawBlended(*this, *hdc, x, y, cx, cy, smooth);
    if (cut)
        hdc->RestoreDC(-1);
    return 1;
}

bool PxImage::MakeDrawnCopy(PxImage& out, long cx, long cy) const
{
    const long w = long(GetWidth()), h = long(GetHeight());
    if (!IsValid() || m_pGhost || GetBpp() != 24 || IsIndexed() || &out == this || cx <= 0 || cy <= 0 ||
        (cx == w && cy == h))
        return false;
    PxImage copy(DWORD(cx), DWORD(cy), 24);
    if (!copy.IsValid() || (m_pAlpha && !copy.AlphaCreate(0)))
        return false;
    // The source pixel of every drawn pixel, worked out as the drawing works it out for a
    // paint box at the origin; rows count from the bottom in both pictures.
    const pxdraw::PaintBox box{0, 0, cx, cy};
    const pxdraw::SourceMap map(box, 0, 0, cx, cy, w, h);
    std::vector<long> columns(static_cast<size_t>(cx));
    for (long j = 0; j < cx; ++j)
        columns[size_t(j)] = map.Sx(j);
    BYTE* alphaOut = copy.m_pAlpha;
    std::vector<uint32_t> canvasPixels;
    try {
        canvasPixels.resize(size_t(cx) * size_t(cy));
    } catch (const std::bad_alloc&) {
        canvasPixels.clear();   // the copy still draws, only through the slower road
    }
    uint32_t* packed = canvasPixels.empty() ? nullptr : canvasPixels.data();
    rowsplit::ForBlocks(cy, cx * 8, rowsplit::Fields{}, [&](long k0, long k1) {
        for (long k = k0; k < k1; ++k) {
            const long sy = map.Sy(k);
            const BYTE* row = GetBits(DWORD(sy));
            BYTE* out = copy.GetBits(DWORD(k));
            for (long j = 0; j < cx; ++j)
                std::memcpy(out + 3 * j, row + 3 * columns[size_t(j)], 3);
            const BYTE* alphaRow = m_pAlpha ? m_pAlpha + size_t(sy) * size_t(w) : nullptr;
            BYTE* a = alphaRow ? alphaOut + size_t(k) * size_t(cx) : nullptr;
            if (a)
                for (long j = 0; j < cx; ++j)
                    a[j] = alphaRow[columns[size_t(j)]];
            if (packed)
                PackCanvasRow(out, a, cx, packed + size_t(k) * size_t(cx));
        }
    });
    copy.CopyInfo(*this);
    if (out.Transfer(copy) && packed)
        out.KeepCanvasPixels(std::move(canvasPixels));
    return true;
}

long PxImage::DrawInPath(HDC hdc, const RECT& rect, RECT* clip, bool smooth, bool noScroll, long scrollX,
                         long scrollY, long originX, long originY, double zoom, long offsetX, long offsetY)
{
    return DrawInPath(hdc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, clip, smooth,
                      noScroll, scrollX, scrollY, originX, originY, zoom, offsetX, offsetY);
}

