// PxImage geometric transforms that move pixels without changing their colours (flip, mirror,
// right-angle and nearest-pixel rotations, crops) and the colour negative.
#include "PxImage.h"
#include "ArgumentLimits.h"
#include "RebuiltImage.h"
#include "PackedIndex.h"
#include "RowSplit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

using packedindex::ReadIndex;
using packedindex::WriteIndex;

constexpr long kTile = 64;

// Copies pixel `sx` of a source row to pixel `dx` of a destination row of the same depth.
template <int Bpp>
inline void CopyPixel(const BYTE* src, long sx, BYTE* dst, long dx)
{
    if constexpr (Bpp == 24) {
        dst[3 * dx] = src[3 * sx];
        dst[3 * dx + 1] = src[3 * sx + 1];
        dst[3 * dx + 2] = src[3 * sx + 2];
    } else if constexpr (Bpp == 8) {
        dst[dx] = src[sx];
    } else {
        WriteIndex(dst, dx, Bpp, ReadIndex(src, sx, Bpp));
    }
}

// One 64 x 64 tile of a quarter turn: destination (x, y) takes source (y, w' - 1 - x) turning
// left, (h' - 1 - y, x) turning right, for x in [x0, x1) and y in [y0, y1) of the destination.
template <int Bpp, bool Left>
void TurnTile(const BYTE* sBits, DWORD sRow, BYTE* dBits, DWORD dRow, long nw, long nh, long x0, long x1,
              long y0, long y1)
{
    for (long y = y0; y < y1; ++y) {
        BYTE* d = dBits + size_t(y) * dRow;
        for (long x = x0; x < x1; ++x) {
            const long sx = Left ? y : nh - 1 - y;
            const long sy = Left ? nw - 1 - x : x;
            CopyPixel<Bpp>(sBits + size_t(sy) * sRow, sx, d, x);
        }
    }
}

template <bool Left>
void TurnMaskTile(const BYTE* s, long sw, BYTE* d, long nw, long nh, long x0, long x1, long y0, long y1)
{
    for (long y = y0; y < y1; ++y)
        for (long x = x0; x < x1; ++x) {
            const long sx = Left ? y : nh - 1 - y;
            const long sy = Left ? nw - 1 - x : x;
            d[size_t(y) * nw + x] = s[size_t(sy) * sw + sx];
        }
}

template <bool Left>
void TurnTiles(int bpp, const BYTE* sBits, DWORD sRow, BYTE* dBits, DWORD dRow, long nw, long nh, long x0, long x1,
               long y0, long y1)
{
    switch (bpp) {
    case 24: TurnTile<24, Left>(sBits, sRow, dBits, dRow, nw, nh, x0, x1, y0, y1); break;
    case 8: TurnTile<8, Left>(sBits, sRow, dBits, dRow, nw, nh, x0, x1, y0, y1); break;
    default: TurnTile<4, Left>(sBits, sRow, dBits, dRow, nw, nh, x0, x1, y0, y1); break;
    }
}

} // namespace

// ---- Flip and mirror ----

bool PxImage::Flip(bool bFlipSelection, bool bFlipAlpha)
{
    if (!m_pDib)
        return false;
    BYTE* buffer = static_cast<BYTE*>(malloc(m_dwRowSize));
    if (!buffer)
        return false;
    const long h = long(GetHeight());
    for (long i = 0; i < h / 2; ++i) {
        BYTE* a = m_pBits + size_t(i) * m_dwRowSize;
        BYTE* b = m_pBits + size_t(h - 1 - i) * m_dwRowSize;
        memcpy(buffer, a, m_dwRowSize);
        memcpy(a, b, m_dwRowSize);
        memcpy(b, buffer, m_dwRowSize);
    }
    free(buffer);
    if (bFlipSelection)
        SelectionFlip();
    if (bFlipAlpha)
        AlphaFlip();
    return true;
}

bool PxImage::Mirror(bool bMirrorSelection, bool bMirrorAlpha)
{
    if (!m_pDib)
        return false;
    std::unique_ptr<PxImage> copy(new (std::nothrow) PxImage(*this, false, true, true, true, true));
    if (!copy || !copy->IsValid())
        return false;

    const long w = long(GetWidth()), h = long(GetHeight());
    const int bpp = GetBpp();
    rowsplit::ForBlocks(h, size_t(w), rowsplit::Fields{}, [&](long first, long last) {
        for (long y = first; y < last; ++y) {
            const BYTE* s = m_pBits + size_t(y) * m_dwRowSize;
            BYTE* d = copy->m_pBits + size_t(y) * m_dwRowSize;
            if (bpp == 24) {
                for (long x = 0; x < w; ++x)
                    CopyPixel<24>(s, w - 1 - x, d, x);
            } else if (bpp == 8) {
                for (long x = 0; x < w; ++x)
                    d[x] = s[w - 1 - x];
            } else {
                for (long x = 0; x < w; ++x)
                    WriteIndex(d, x, bpp, ReadIndex(s, w - 1 - x, bpp));
            }
        }
    });
    if (bMirrorSelection)
        copy->SelectionMirror();
    if (bMirrorAlpha)
        copy->AlphaMirror();
    return Transfer(*copy);
}

// ---- Right-angle rotations ----

namespace {

// The rebuilt image of a transform: this image's information block, path and text, pixel
// storage of the new size with the same depth, format and palette, and the frame sub-image.
bool BuildLike(PxImage& out, const PxImage& src, long w, long h)
{
    if (!rebuilt::BuildSized(out, src, w, h))
        return false;
    out.CopySubImage(src);
    return true;
}

} // namespace

bool PxImage::RotateLeft(PxImage* iDst)
{
    return RotateQuarter(true, iDst);
}

bool PxImage::RotateRight(PxImage* iDst)
{
    return RotateQuarter(false, iDst);
}

bool PxImage::RotateQuarter(bool left, PxImage* iDst)
{
    if (!m_pDib)
        return false;
    const long w = long(GetWidth()), h = long(GetHeight());
    const long nw = h, nh = w;
    PxImage result;
    if (!BuildLike(result, *this, nw, nh))
        return Fail(result.GetLastError());
    if (m_pAlpha && !result.AlphaCreate(255))
        return false;
    if (m_pSelection && !result.SelectionCreate())
        return false;

    const int bpp = GetBpp();
    if (bpp == 1) {
        // Bit-wise: the buffer starts clear and every set source bit is set where it lands.
        memset(result.m_pBits, 0, result.m_head.biSizeImage);
        for (long sy = 0; sy < h; ++sy) {
            const BYTE* s = m_pBits + size_t(sy) * m_dwRowSize;
            for (long sx = 0; sx < w; ++sx) {
                if (!((s[sx >> 3] >> (7 - (sx & 7))) & 1))
                    continue;
                const long dx = left ? nw - 1 - sy : sy;
                const long dy = left ? sx : nh - 1 - sx;
                result.m_pBits[size_t(dy) * result.m_dwRowSize + (dx >> 3)] |= BYTE(0x80 >> (dx & 7));
            }
        }
    }

    // Tiles of 64 x 64 destination pixels, one band of tile rows per block.
    const long bands = (nh + kTile - 1) / kTile;
    rowsplit::ForBlocks(bands, size_t(nw) * kTile, rowsplit::Fields{&m_info.nProgress, nullptr},
                            [&](long first, long last) {
        for (long band = first; band < last; ++band) {
            const long y0 = band * kTile, y1 = std::min(nh, y0 + kTile);
            for (long x0 = 0; x0 < nw; x0 += kTile) {
                const long x1 = std::min(nw, x0 + kTile);
                if (bpp != 1) {
                    if (left)
                        TurnTiles<true>(bpp, m_pBits, m_dwRowSize, result.m_pBits, result.m_dwRowSize, nw, nh, x0, x1,
                                        y0, y1);
                    else
                        TurnTiles<false>(bpp, m_pBits, m_dwRowSize, result.m_pBits, result.m_dwRowSize, nw, nh, x0,
                                         x1, y0, y1);
                }
                for (BYTE* mask : {m_pAlpha, m_pSelection}) {
                    if (!mask)
                        continue;
                    BYTE* out = mask == m_pAlpha ? result.m_pAlpha : result.m_pSelection;
                    if (left)
                        TurnMaskTile<true>(mask, w, out, nw, nh, x0, x1, y0, y1);
                    else
                        TurnMaskTile<false>(mask, w, out, nw, nh, x0, x1, y0, y1);
                }
            }
        }
    });

    if (m_pSelection) {
        const RECT& o = m_info.rSelectionBox;
        RECT& n = result.m_info.rSelectionBox;
        const LONG nw = LONG(h), nh = LONG(w);
        if (left)
            n = RECT{nw - o.top, o.right, nw - o.bottom, o.left};
        else
            n = RECT{o.bottom, nh - o.left, o.top, nh - o.right};
    }
    m_info.nProgress = 100;
    return (iDst ? iDst : this)->Transfer(result);
}

bool PxImage::Rotate180(PxImage* iDst)
{
    if (!m_pDib)
        return false;
    const long w = long(GetWidth()), h = long(GetHeight());
    PxImage result;
    if (!BuildLike(result, *this, w, h))
        return Fail(result.GetLastError());
    if (m_pAlpha && !result.AlphaCreate(255))
        return false;

    const int bpp = GetBpp();
    rowsplit::ForBlocks(h, size_t(w), rowsplit::Fields{&m_info.nProgress, nullptr}, [&](long first, long last) {
        for (long y = first; y < last; ++y) {
            const BYTE* s = m_pBits + size_t(y) * m_dwRowSize;
            BYTE* d = result.m_pBits + size_t(h - 1 - y) * result.m_dwRowSize;
            switch (bpp) {
            case 24:
                for (long x = 0; x < w; ++x)
                    CopyPixel<24>(s, x, d, w - 1 - x);
                break;
            case 8:
                for (long x = 0; x < w; ++x)
                    d[w - 1 - x] = s[x];
                break;
            default:
                for (long x = 0; x < w; ++x)
                    WriteIndex(d, w - 1 - x, bpp, ReadIndex(s, x, bpp));
                break;
            }
            if (m_pAlpha) {
                const BYTE* sa = m_pAlpha + size_t(y) * w;
                BYTE* da = result.m_pAlpha + size_t(h - 1 - y) * w;
                for (long x = 0; x < w; ++x)
                    da[w - 1 - x] = sa[x];
            }
        }
    });
    return (iDst ? iDst : this)->Transfer(result);
}

// ---- Rotation by any angle, nearest pixel ----

bool PxImage::Rotate(float angle, PxImage* iDst)
{
    if (!m_pDib)
        return false;
    const double a = -angle * acos(0.0) / 90.0;
    const double c = cos(a), s = sin(a);

    const float px[4] = {0.0f, float(GetWidth()), 0.0f, float(GetWidth())};
    const float py[4] = {0.0f, 0.0f, float(GetHeight()), float(GetHeight())};
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const float tx = float(px[i] * c - py[i] * s), ty = float(px[i] * s + py[i] * c);
        minX = std::min(minX, tx);
        maxX = std::max(maxX, tx);
        minY = std::min(minY, ty);
        maxY = std::max(maxY, ty);
    }
    const long nw = long(floor(0.5 + maxX - minX)), nh = long(floor(0.5 + maxY - minY));

    PxImage result;
    if (!BuildLike(result, *this, nw, nh))
        return Fail(result.GetLastError());
    if (m_pAlpha && !result.AlphaCreate(0))
        return false;

    const long w = long(GetWidth()), h = long(GetHeight());
    const int bpp = GetBpp();
    const long xStart = long(minX), xEnd = long(maxX), yStart = long(minY);
    const long cols = std::min(xEnd - xStart + 1, nw);
    // Points outside the source all read the same colour or index (transparent or pixel (0, 0)).
    const RGBQUAD outside = GetPixelColor(-1, -1, false);
    const BYTE outsideIndex = GetPixelIndex(-1, -1);

    const bool stopped = !rowsplit::ForBlocks(
        std::min(long(maxY) - yStart + 1, nh), size_t(cols), rowsplit::Fields{&m_info.nProgress, &m_info.nEscape},
        [&](long first, long last) {
            for (long row = first; row < last; ++row) {
                const double y = double(yStart + row);
                const double ys = y * s, yc = y * c;
                BYTE* d = result.m_pBits + size_t(row) * result.m_dwRowSize;
                BYTE* da = result.m_pAlpha ? result.m_pAlpha + size_t(row) * nw : nullptr;
                for (long col = 0; col < cols; ++col) {
                    const double x = double(xStart + col);
                    const long sx = long(x * c + ys + 0.5), sy = long(yc - x * s + 0.5);
                    const bool in = sx >= 0 && sy >= 0 && sx < w && sy < h;
                    const BYTE* sr = in ? m_pBits + size_t(sy) * m_dwRowSize : nullptr;
                    if (bpp == 24) {
                        if (in) {
                            CopyPixel<24>(sr, sx, d, col);
                        } else {
                            d[3 * col] = outside.rgbBlue;
                            d[3 * col + 1] = outside.rgbGreen;
                            d[3 * col + 2] = outside.rgbRed;
                        }
                    } else {
                        WriteIndex(d, col, bpp, in ? ReadIndex(sr, sx, bpp) : outsideIndex);
                    }
                    if (da)
                        da[col] = in ? m_pAlpha[size_t(sy) * w + sx] : 0;
                }
            }
        });
    (void)stopped;   // a stopped rotation still replaces the image with what was computed
    return (iDst ? iDst : this)->Transfer(result);
}

// ---- Negative ----

bool PxImage::Negative()
{
    if (!m_pDib)
        return false;
    const long w = long(GetWidth());
    const RECT box = m_info.rSelectionBox;
    auto invertAll = [&] {
        for (DWORD i = 0; i < m_head.biSizeImage; ++i)
            m_pBits[i] = BYTE(~m_pBits[i]);
    };

    if (GetBpp() > 8) {
        if (m_pSelection) {
            for (long y = std::max(0L, long(box.bottom)); y < std::min(long(box.top), long(GetHeight())); ++y) {
                BYTE* p = m_pBits + size_t(y) * m_dwRowSize;
                const BYTE* sel = m_pSelection + size_t(y) * w;
                for (long x = std::max(0L, long(box.left)); x < std::min(long(box.right), w); ++x) {
                    if (sel[x]) {
                        p[3 * x] = BYTE(255 - p[3 * x]);
                        p[3 * x + 1] = BYTE(255 - p[3 * x + 1]);
                        p[3 * x + 2] = BYTE(255 - p[3 * x + 2]);
                    }
                }
            }
        } else {
            invertAll();
        }
        RGBQUAD& t = m_info.nBkgndColor;
        t.rgbBlue = BYTE(255 - t.rgbBlue);
        t.rgbGreen = BYTE(255 - t.rgbGreen);
        t.rgbRed = BYTE(255 - t.rgbRed);
        return true;
    }

    if (!IsGrayScale()) {
        RGBQUAD* pal = GetPalette();
        for (DWORD i = 0; i < m_head.biClrUsed; ++i) {
            pal[i].rgbBlue = BYTE(255 - pal[i].rgbBlue);
            pal[i].rgbGreen = BYTE(255 - pal[i].rgbGreen);
            pal[i].rgbRed = BYTE(255 - pal[i].rgbRed);
        }
        m_info.bLastColorValid = false;
        return true;
    }

    if (!m_pSelection) {
        invertAll();
        return true;
    }
    const int bpp = GetBpp();
    const BYTE mask = BYTE((1 << bpp) - 1);
    for (long y = std::max(0L, long(box.bottom)); y < std::min(long(box.top), long(GetHeight())); ++y) {
        BYTE* p = m_pBits + size_t(y) * m_dwRowSize;
        const BYTE* sel = m_pSelection + size_t(y) * w;
        for (long x = std::max(0L, long(box.left)); x < std::min(long(box.right), w); ++x)
            if (sel[x])
                WriteIndex(p, x, bpp, BYTE(~ReadIndex(p, x, bpp) & mask));
    }
    return true;
}

// ---- Crops ----

bool PxImage::Crop(const RECT& rect, PxImage* iDst)
{
    return Crop(rect.left, rect.top, rect.right, rect.bottom, iDst);
}

bool PxImage::Crop(long left, long top, long right, long bottom, PxImage* iDst)
{
    const long w = long(GetWidth()), h = long(GetHeight());
    long startx = std::clamp(left, 0L, w), endx = std::clamp(right, 0L, w);
    long starty = h - std::clamp(top, 0L, h), endy = h - std::clamp(bottom, 0L, h);
    if (startx == endx || starty == endy)
        return false;
    if (startx > endx)
        std::swap(startx, endx);
    if (starty > endy)
        std::swap(starty, endy);

    const long nw = endx - startx, nh = endy - starty;
    PxImage result(DWORD(nw), DWORD(nh), GetBpp(), GetType(), m_pDib != nullptr, 96);
    if (m_pDib) {
        if (!result.IsValid())
            return Fail(result.GetLastError());
        result.SetPalette(GetPalette(), GetNumColors());
    }

    result.LayerDeleteAll();
    if (!m_pGhost) {
        for (long i = 0; i < GetNumLayers(); ++i) {
            if (!result.LayerCreate(i))
                return false;
            PxImage* copy = result.GetLayer(i);
            copy->Copy(*m_layers[size_t(i)]);
            copy->m_pParent = &result;
            copy->m_info.nLeft -= int(left);
            copy->m_info.nTop -= int(top);
        }
    }

    PxImageInfo& r = result.m_info;
    r.nBkgndIndex = m_info.nBkgndIndex;
    r.nBkgndColor = m_info.nBkgndColor;
    r.fShowZoom = m_info.fShowZoom;
    r.crLine = m_info.crLine;
    r.crFill = m_info.crFill;
    r.nFrameLayer = m_info.nFrameLayer;
    r.nLeft = m_info.nLeft;
    r.nTop = m_info.nTop;
    r.nShowWidth = 0;
    r.nShowHeight = 0;
    r.nImageAlpha = m_info.nImageAlpha;
    r.bYYEnabled = m_info.bYYEnabled;
    r.nYYType = m_info.nYYType;
    r.nYYAlpha = m_info.nYYAlpha;
    r.nYYSize = m_info.nYYSize;
    r.nYYPos = m_info.nYYPos;
    r.crYY = m_info.crYY;
    result.CopyPath(*this);
    result.m_textInfo = m_textInfo;

    if (m_pDib) {
        const int bpp = GetBpp();
        for (long y = starty; y < endy; ++y) {
            m_info.nProgress = 100 * (y - starty) / nh;
            const BYTE* s = m_pBits + size_t(y) * m_dwRowSize;
            BYTE* d = result.m_pBits + size_t(y - starty) * result.m_dwRowSize;
            if (bpp >= 8)
                memcpy(d, s + size_t(startx) * (bpp / 8), size_t(nw) * (bpp / 8));
            else
                for (long x = 0; x < nw; ++x)
                    WriteIndex(d, x, bpp, ReadIndex(s, startx + x, bpp));
        }
        if (m_pAlpha) {
            if (!result.AlphaCreate(255))
                return false;
            for (long y = starty; y < endy; ++y)
                memcpy(result.m_pAlpha + size_t(y - starty) * nw, m_pAlpha + size_t(y) * w + startx, size_t(nw));
        }
    }
    return (iDst ? iDst : this)->Transfer(result);
}

bool PxImage::CropRotatedRectangle(long topx, long topy, long width, long height, float angle, PxImage* iDst)
{
    if (!m_pDib)
        return false;
    const long far = arglimits::kPosition;
    if (!arglimits::Finite(angle) || arglimits::Beyond(topx, far) || arglimits::Beyond(topy, far) ||
        arglimits::Beyond(width, far) || arglimits::Beyond(height, far))
        return Fail(arglimits::kBadArgument);
    if (fabs(angle) < 0.0002)
        return Crop(topx, topy, topx + width, topy + height, iDst);

    const double s = sin(angle), c = cos(angle);
    const long startx = std::min(topx, topx - long(s * height));
    const long endx = topx + long(c * width);
    const long endy = topy + long(s * width + c * height);
    if (!IsInside(startx, topy) || !IsInside(endx, endy))
        return false;

    PxImage copy(*this, true, false, true, true, true);
    if (!copy.IsValid())
        return Fail(copy.GetLastError());
    if (!copy.Crop(startx, topy, endx, endy))
        return Fail(copy.GetLastError());
    if (!copy.Rotate(float(-angle * 57.29577951308232)))
        return false;
    const long tw = long(copy.GetWidth()), th = long(copy.GetHeight());
    if (!copy.Crop((tw - width) / 2, (height + th) / 2, (width + tw) / 2, (th - height) / 2))
        return false;
    return (iDst ? iDst : this)->Transfer(copy);
}
