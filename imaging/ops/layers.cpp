// PxImage as the container of a design: creating, finding, reordering and deleting layers,
// layer geometry, and blending or copying pictures between layers.
#include "PxImage.h"
#include "CopyBlock.h"
#include "PixelBlock.h"
#include "RowSplit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using pxmem::CopyBlock;

} // namespace

// ---- The layer list ----

bool PxImage::LayerCreate(long position)
{
    // Changes only the list: nSelLayer and nFrameLayer stay as they are, so a caller that inserts
    // below an existing layer must shift the indices itself, as MoveToBottomLayer and
    // LayerCreateRectPath do. A position outside 0..count appends; with three layers, both -1 and
    // 7 become 3.
    const long count = GetNumLayers();
    if (position < 0 || position > count)
        position = count;
    PxImage* layer = new (std::nothrow) PxImage(PXIMAGE_FORMAT_UNKNOWN);
    if (!layer)
        return false;
    // insert may have to grow the vector and can throw; the layer is not in the list yet at that
    // point, so it has to be deleted here or it would leak.
    try {
        m_layers.insert(m_layers.begin() + position, layer);
    } catch (...) {
        delete layer;
        return false;
    }
    layer->m_pParent = this;
    return true;
}

// Deletes the layer object as well as its slot, because the container owns its layers; pointers
// obtained through GetLayer are dead afterwards. A negative position means the topmost layer, one
// past the end fails. The selected and frame indices are not adjusted.
bool PxImage::LayerDelete(long position)
{
    const long count = GetNumLayers();
    if (count == 0 || position >= count)
        return false;
    if (position < 0)
        position = count - 1;
    delete m_layers[size_t(position)];
    m_layers.erase(m_layers.begin() + position);
    if (m_layers.empty())
        m_layers.shrink_to_fit();
    return true;
}

void PxImage::LayerDeleteAll()
{
    for (PxImage* layer : m_layers)
        delete layer;
    m_layers.clear();
    m_layers.shrink_to_fit();
}

// Moves one layer so that it ends up at index to, the layers in between closing the gap by one
// place. The moved layer becomes the selected one, whatever was selected before.
bool PxImage::LayerMove(long to, long from)
{
    const long count = GetNumLayers();
    if (to == from || to < 0 || from < 0 || to >= count || from >= count)
        return false;
    // Each rotate touches only the span between the two indices. With A B C D, from 3 to 1 gives A
    // D B C, and from 1 to 3 gives A C D B.
    if (to < from)
        std::rotate(m_layers.begin() + to, m_layers.begin() + from, m_layers.begin() + from + 1);
    else
        std::rotate(m_layers.begin() + from, m_layers.begin() + from + 1, m_layers.begin() + to + 1);
    m_info.nSelLayer = to;

    // The frame-layer index follows its layer.
    long& frame = m_info.nFrameLayer;
    // An index outside the list means there is no frame layer and is left alone. Otherwise it
    // shifts by one only when it lies in the rotated span: moving 3 to 1 turns a frame index of 1
    // into 2, while 0 stays 0.
    if (frame >= 0 && frame < count) {
        if (frame == from)
            frame = to;
        else if (to < from && frame >= to && frame < from)
            ++frame;
        else if (to > from && frame > from && frame <= to)
            --frame;
    }
    return true;
}

// Turns the container's own picture into a new layer at index 0 and leaves the container without
// pixels. The copy is completed before the container's buffers are released, so a failing Create
// can still be undone.
bool PxImage::MoveToBottomLayer()
{
    if (!m_pDib)
        return false;
    const long oldCount = GetNumLayers();
    if (!LayerCreate(0))
        return false;
    const PxImageInfo before = m_info;
    // The insertion at 0 pushes the old layers up by one, so a valid frame index follows. The test
    // uses the count from before the insertion, since the index still refers to the old list.
    if (m_info.nFrameLayer >= 0 && m_info.nFrameLayer < oldCount)
        ++m_info.nFrameLayer;
    m_info.nSelLayer = 0;

    PxImage* layer = m_layers.front();
    // The layer takes over the info with the indices already updated, but not the cached last
    // colour, which has to be looked up afresh in the new image.
    layer->m_info = m_info;
    layer->m_info.bLastColorValid = false;
    if (!layer->Create(GetWidth(), GetHeight(), GetBpp(), GetType())) {
        // The error text must be fetched before LayerDelete destroys the layer that holds it. The
        // two indices then go back to their values from before the insertion.
        SetLastError(layer->GetLastError());
        LayerDelete(0);
        m_info.nFrameLayer = before.nFrameLayer;
        m_info.nSelLayer = before.nSelLayer;
        return false;
    }
    memcpy(layer->m_pDib, m_pDib, GetSize());
    layer->m_head = m_head;
    if (m_pAlpha)
        layer->m_pAlpha = CopyBlock(m_pAlpha, size_t(GetWidth()) * GetHeight());

    // The container keeps only its canvas size.
    SelectionDelete();
    AlphaDelete();
    FreeYYMask();
    pxmem::Release(m_pDib);
    m_pDib = nullptr;
    m_pBits = nullptr;
    delete m_pSubImage;
    m_pSubImage = nullptr;
    return true;
}

// Adds a layer without pixels that carries a rectangle path as large as the canvas, and selects
// it. It goes in at the selected index, or on top when nothing valid is selected.
void PxImage::LayerCreateRectPath()
{
    const long count = GetNumLayers();
    long pos = m_info.nSelLayer;
    if (pos < 0 || pos >= count)
        pos = count;
    // A bottom layer with an alpha mask overrides the selection: the path then goes beneath it, at
    // index 0.
    if (count > 0 && m_layers.front()->AlphaIsValid())
        pos = 0;
    if (!LayerCreate(pos))
        return;
    // count is still the number of layers before the insertion, so this tests the old index. A
    // frame layer at or above pos has moved up one place; one below pos has not.
    if (m_info.nFrameLayer >= 0 && m_info.nFrameLayer < count && m_info.nFrameLayer >= pos)
        ++m_info.nFrameLayer;

    PxImage* layer = GetLayer(pos);
    if (!layer)
        return;
    m_info.nSelLayer = pos;
    layer->m_nCornerRadius = 0;
    layer->m_nPathType = PXPATH_RECTANGLE;
    layer->m_info.fShowZoom = m_info.fShowZoom;
    layer->m_nPathPoints = 2;
    // Two points are enough for a rectangle: they are opposite corners, here the origin and the
    // full canvas size.
    layer->m_ptPath[0] = POINT{0, 0};
    layer->m_ptPath[1] = POINT{LONG(GetWidth()), LONG(GetHeight())};
}

// ---- Geometry ----

void PxImage::GetLayerRect(RECT& rect, bool zoomOne, bool scaleSize) const
{
    // The position is scaled by the zoom, the size only with scaleSize. At zoom 2, nLeft 10 and a
    // width of 100 give 20..120 without scaleSize and 20..220 with it. With zoomOne the factor is
    // 1, so scaleSize makes no difference.
    const double z = zoomOne ? 1.0 : m_info.fShowZoom;
    rect.left = LONG(m_info.nLeft * z);
    rect.top = LONG(m_info.nTop * z);
    long w = long(GetWidth()), h = long(GetHeight());
    // The display size replaces the pixel size only if both of its sides are positive; one side
    // alone is ignored.
    if (m_info.nShowWidth > 0 && m_info.nShowHeight > 0) {
        w = m_info.nShowWidth;
        h = m_info.nShowHeight;
    }
    if (scaleSize) {
        w = long(w * z);
        h = long(h * z);
    }
    rect.right = LONG(rect.left + w);
    rect.bottom = LONG(rect.top + h);
}

void PxImage::SetShowZoom(double zoom)
{
    m_info.fShowZoom = zoom;
    for (PxImage* layer : m_layers)
        layer->SetShowZoom(zoom);
}

// Sets the canvas size of a container. An image that has pixels is refused, because its header
// must keep describing the buffer it owns.
void PxImage::ResizeHeader(long width, long height)
{
    if (m_pDib)
        return;
    m_head.biWidth = LONG(width);
    m_head.biHeight = LONG(height);
    // Rows are padded to a multiple of four bytes: 10 pixels at 24 bits are 240 bits, which round
    // up to 8 words or 32 bytes. The 64-bit product keeps a large width from overflowing before
    // the division, and negative sizes count as 0.
    const uint64_t row = ((uint64_t(width > 0 ? width : 0) * m_head.biBitCount + 31) / 32) * 4;
    m_dwRowSize = DWORD(row);
    m_head.biSizeImage = DWORD(row * uint64_t(height > 0 ? height : 0));
}

bool PxImage::FillColor(COLORREF color)
{
    if (!m_pDib)
        return true;
    const long w = long(GetWidth()), h = long(GetHeight());
    // An indexed image stores palette indices, so the colour has to go through
    // SetPixelColorUnchecked; the direct loop below writes three bytes a pixel in blue, green, red
    // order.
    if (IsIndexed()) {
        const RGBQUAD c = RGBQUADFromCOLORREF(color);
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x)
                SetPixelColorUnchecked(x, y, c, false);
        return true;
    }
    const BYTE b = GetBValue(color), g = GetGValue(color), r = GetRValue(color);
    for (long y = 0; y < h; ++y) {
        BYTE* p = m_pBits + size_t(y) * m_dwRowSize;
        for (long x = 0; x < w; ++x, p += 3) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
    return true;
}

// ---- Combining pictures ----

bool PxImage::MixFrom(long left, long top, long right, long bottom, PxImage* src)
{
    if (!src)
        return false;
    // Nothing to blend counts as success, as does a source lying wholly outside this image; only a
    // null source is an error.
    if (!m_pDib || !src->m_pDib)
        return true;
    const long dw = long(GetWidth()), dh = long(GetHeight());
    const long sw = long(src->GetWidth()), sh = long(src->GetHeight());

    // Overlap in top-down source rows and columns.
    const long sx0 = std::max(0L, -left), sx1 = std::min(sw, dw - left);
    // left and top place the source's upper left corner and may be negative. For a source 50 wide
    // on a target 100 wide, left -20 gives columns 20..49 and left 80 gives columns 0..19.
    const long sy0 = std::max(0L, -top), sy1 = std::min(sh, dh - top);
    if (sx0 >= sx1 || sy0 >= sy1)
        return true;
    // bottom - top only scales the progress; a rectangle without height must not divide by zero.
    const long span = bottom - top > 0 ? bottom - top : sh;

    const int srcFade = src->m_info.nImageAlpha, dstFade = m_info.nImageAlpha;
    const bool fast = !IsIndexed() && !src->IsIndexed();
    auto mixRow = [&](long sy) {
        // The rectangle counts rows from the top, the buffers from the bottom. With a target 100
        // high and top 10, source row 0 lands in buffer row 89. Each source row has its own target
        // row, which lets blocks of rows be mixed independently.
        const long ssy = sh - 1 - sy, dsy = dh - 1 - (top + sy);   // bottom-up rows
        const BYTE* salpha = src->m_pAlpha ? src->m_pAlpha + size_t(ssy) * sw : nullptr;
        BYTE* dalpha = m_pAlpha ? m_pAlpha + size_t(dsy) * dw : nullptr;
        const BYTE* sp = src->m_pBits + size_t(ssy) * src->m_dwRowSize;
        BYTE* dp = m_pBits + size_t(dsy) * m_dwRowSize;
        for (long sx = sx0; sx < sx1; ++sx) {
            const long dx = left + sx;
            // The layer's fade is subtracted from the mask value and stops at 0: a mask of 200
            // with a fade of 55 leaves 145. Without a mask the pixel starts at 255.
            const int sa = std::max(0, (salpha ? salpha[sx] : 255) - srcFade);
            RGBQUAD s, d;
            if (fast) {
                s = RGBQUAD{sp[3 * sx], sp[3 * sx + 1], sp[3 * sx + 2], 0};
                d = RGBQUAD{dp[3 * dx], dp[3 * dx + 1], dp[3 * dx + 2], 0};
            } else {
                s = src->GetPixelColorUnchecked(sx, ssy, false);
                d = GetPixelColorUnchecked(dx, dsy, false);
            }
            RGBQUAD out;
            BYTE a = 255;
            // Where the target is fully transparent after its own fade, its colour must not shine
            // through, so source colour and opacity are taken over unmixed.
            if (dalpha && std::max(0, dalpha[dx] - dstFade) == 0) {
                out = s;
                a = BYTE(sa);
            } else {
                // Weighted mean with truncation: source 200, target 100 and sa 51 give (200 * 51 +
                // 100 * 204) / 255 = 120.
                out.rgbBlue = BYTE((s.rgbBlue * sa + d.rgbBlue * (255 - sa)) / 255);
                out.rgbGreen = BYTE((s.rgbGreen * sa + d.rgbGreen * (255 - sa)) / 255);
                out.rgbRed = BYTE((s.rgbRed * sa + d.rgbRed * (255 - sa)) / 255);
                out.rgbReserved = 0;
            }
            if (fast) {
                dp[3 * dx] = out.rgbBlue;
                dp[3 * dx + 1] = out.rgbGreen;
                dp[3 * dx + 2] = out.rgbRed;
            } else {
                SetPixelColorUnchecked(dx, dsy, out, false);
            }
            if (dalpha)
                dalpha[dx] = a;
        }
    };

    // Progress counts source rows from the source's top against bottom - top.
    const long rows = sy1 - sy0;
    rowsplit::Fields report{&m_info.nProgress, nullptr, 100 * sy0 / span, 100 * sy1 / span};
    rowsplit::ForBlocks(rows, size_t(sx1 - sx0), report,
                            [&](long first, long last) {
                                for (long r = first; r < last; ++r)
                                    mixRow(sy0 + r);
                            },
                            fast);   // indexed targets share the nearest-colour cache: one thread
    return true;
}

// Takes over the source's pixels, palette and masks but keeps this layer's placement, zoom, fade,
// YY settings, path and text. The selection is dropped and is not copied from the source.
bool PxImage::ReplacePixelsFrom(PxImage* src)
{
    if (!src)
        return false;
    if (src == this)
        return true;
    if (src->GetWidth() > 0 && src->GetHeight() > 0 && !src->m_pDib)
        return Fail("ReplacePixelsFrom: the source has no pixels");

    // What stays of this layer.
    const PxImageInfo kept = m_info;
    POINT path[PXPATH_MAX_POINTS];
    memcpy(path, m_ptPath, sizeof(path));
    const int pathPoints = m_nPathPoints, pathType = m_nPathType, radius = m_nCornerRadius;
    const BYTE frameOutside = m_bFrameOutside;
    const PxTextInfo text = m_textInfo;

    SelectionDelete();
    AlphaDelete();
    FreeYYMask();
    pxmem::Release(m_pDib);
    m_pDib = nullptr;
    m_pBits = nullptr;
    // The whole info is overwritten first and the layer's own fields are put back from kept at the
    // end; a new field that belongs to the layer must be added to that list, or it will come from
    // the source.
    m_info = src->m_info;
    m_info.bLastColorValid = false;

    // A scratch image builds the block, so this image's layers survive.
    PxImage block;
    block.m_info.xDPI = m_info.xDPI;
    block.m_info.yDPI = m_info.yDPI;
    if (!block.Create(src->GetWidth(), src->GetHeight(), src->GetBpp(), src->GetType()))
        return Fail(block.GetLastError());
    memcpy(block.m_pDib, src->m_pDib, src->GetSize());
    m_pDib = block.m_pDib;
    m_pBits = block.m_pBits;
    m_dwRowSize = block.m_dwRowSize;
    m_head = src->m_head;
    // The buffer now belongs to this image. Clearing the scratch image's pointers keeps its
    // destructor from releasing memory that is in use here.
    block.m_pDib = block.m_pBits = nullptr;

    if (src->m_pAlpha) {
        m_pAlpha = CopyBlock(src->m_pAlpha, size_t(GetWidth()) * GetHeight());
        if (m_pAlpha && src->m_pYYMask) {
            // The YY mask has a margin on all four sides, so each dimension grows by twice the
            // margin: 100 x 50 with margin 4 takes 108 * 58 = 6264 bytes. It is copied only
            // together with an alpha mask.
            const size_t m = size_t(src->m_nYYMaskMargin) * 2;
            m_pYYMask = CopyBlock(src->m_pYYMask, (GetWidth() + m) * (GetHeight() + m));
            m_nYYMaskMargin = m_pYYMask ? src->m_nYYMaskMargin : 0;
        }
    }

    m_info.nLeft = kept.nLeft;
    m_info.nTop = kept.nTop;
    m_info.nShowWidth = kept.nShowWidth;
    m_info.nShowHeight = kept.nShowHeight;
    m_info.nFrameLayer = kept.nFrameLayer;
    m_info.fShowZoom = kept.fShowZoom;
    m_info.nImageAlpha = kept.nImageAlpha;
    m_info.bYYEnabled = kept.bYYEnabled;
    m_info.nYYType = kept.nYYType;
    m_info.nYYAlpha = kept.nYYAlpha;
    m_info.nYYSize = kept.nYYSize;
    m_info.nYYPos = kept.nYYPos;
    m_info.crYY = kept.crYY;
    m_info.crLine = kept.crLine;
    m_info.crFill = kept.crFill;
    memcpy(m_ptPath, path, sizeof(path));
    m_nPathPoints = pathPoints;
    m_nPathType = pathType;
    m_bFrameOutside = frameOutside;
    m_nCornerRadius = radius;
    m_textInfo = text;
    return true;
}

// Makes this image a copy of a rectangle of the source, given in top-down coordinates with right
// and bottom exclusive. Parts beyond the source keep what Create left there.
void PxImage::CopyRectFrom(PxImage* src, long left, long top, long right, long bottom)
{
    if (!src || src == this)
        return;
    const long w = std::labs(right - left), h = std::labs(bottom - top);
    if (!Create(DWORD(w), DWORD(h), src->GetBpp(), src->GetType()))
        return;
    if (src->IsIndexed())
        SetPalette(src->GetPalette(), src->GetNumColors());
    // Opaque is the starting value, so the parts of the rectangle outside the source end up with
    // alpha 255.
    if (src->m_pAlpha)
        AlphaCreate(255);
    // A reversed rectangle still yields an image of the absolute size, but without copied pixels.
    if (left > right || top > bottom || !src->m_pDib)
        return;

    const long sw = long(src->GetWidth()), sh = long(src->GetHeight());
    for (long y = std::max(top, 0L); y < std::min(bottom, sh); ++y) {
        // Both buffers run bottom-up while y runs top-down. With h 20 and top 5, y 5 goes to
        // target row 19 and y 24 to row 0.
        const long sy = sh - 1 - y, dy = h - 1 - (y - top);
        for (long x = std::max(left, 0L); x < std::min(right, sw); ++x) {
            const long dx = x - left;
            if (IsIndexed())
                SetPixelIndexUnchecked(dx, dy, src->GetPixelIndexUnchecked(x, sy));
            else
                SetPixelColorUnchecked(dx, dy, src->GetPixelColorUnchecked(x, sy, false), false);
            if (m_pAlpha)
                m_pAlpha[size_t(dy) * w + dx] = src->m_pAlpha[size_t(sy) * sw + x];
        }
    }
}
