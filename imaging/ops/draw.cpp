// Drawing a picture and its alpha mask onto the canvas, and exchanging packed DIBs with the
// clipboard and with canvases. Clipboard bytes come from other programs: every size and
// offset in them is checked before it is used.
#include "PxImage.h"

#include "BlendSpan.h"
#include "DrawSupport.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr char kErrEmptyBlock[] = "CreateFromHANDLE: empty block";
constexpr char kErrShortBlock[] = "CreateFromHANDLE: the block is shorter than its header says";
constexpr char kErrHeader[] = "CreateFromHANDLE: unsupported bitmap header";
constexpr char kErrCompression[] = "CreateFromHANDLE: unsupported compression";
constexpr char kErrNullBitmap[] = "CreateFromHBITMAP: null bitmap";
constexpr char kErrGetDIBits[] = "GetDIBits failed";

constexpr DWORD kCoreHeaderSize = 12;

// The bytes are joined one at a time, so p needs no alignment. Each byte is widened to DWORD
// before its shift, which keeps a high top byte out of the sign bit of an int. The caller must
// already know that four bytes are there.
DWORD Le32(const BYTE* p)
{
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

WORD Le16(const BYTE* p)
{
    return WORD(p[0] | p[1] << 8);
}

// The fields of either header kind that the reader needs.
struct DibHeader {
    DWORD size = 0;
    long width = 0, height = 0;   // height negative: top-down rows
    WORD bpp = 0;
    // The defaults from here down stand for a core header, which carries no compression,
    // resolution or colour count: uncompressed, resolution 0, and a colour count of 0, which the
    // reader takes as a full palette.
    DWORD compression = BI_RGB;
    long xPels = 0, yPels = 0;
    DWORD colours = 0;
};

// Accepts a 12-byte core header or any header of at least 40 bytes that fits in the block, and
// returns false for the rest. Longer headers begin with the same 40-byte layout, so one set of
// offsets serves them all. Width, height and pixel depth are passed on unchecked; CreateFromHANDLE
// judges them.
bool ReadDibHeader(const BYTE* data, size_t size, DibHeader& h)
{
    if (size < 4)
        return false;
    h.size = Le32(data);
    if (h.size == kCoreHeaderSize && size >= kCoreHeaderSize) {
        // Core dimensions are unsigned 16-bit values, so a core bitmap never has a negative height
        // and is never top-down.
        h.width = Le16(data + 4);
        h.height = Le16(data + 6);
        h.bpp = Le16(data + 10);
        return true;
    }
    if (h.size < sizeof(BITMAPINFOHEADER) || h.size > size)
        return false;
    h.width = LONG(Le32(data + 4));
    h.height = LONG(Le32(data + 8));
    h.bpp = Le16(data + 14);
    h.compression = Le32(data + 16);
    h.xPels = LONG(Le32(data + 24));
    h.yPels = LONG(Le32(data + 28));
    h.colours = Le32(data + 32);
    return true;
}

long DpiOfPelsPerMetre(long ppm)
{
    // A metre has 0.0254 of an inch's count, and adding 0.5 before floor rounds to nearest: 3780
    // per metre gives 96.012, so 96, and 2835 gives 72.009, so 72.
    return long(std::floor(double(ppm) * 0.025400000000000002 + 0.5));
}

// Decodes BI_RLE8 (bpp 8) or BI_RLE4 (bpp 4) runs into an image whose rows are all 0. Reads stop
// at the end of the data; writes stay inside the rows (a run is cut at the row's end).
void DecodeRle(PxImage& img, const BYTE* src, const BYTE* end, int bpp)
{
    const long w = long(img.GetWidth()), h = long(img.GetHeight());
    long x = 0, y = 0;
    // x moves on even when the pixel falls outside the picture, so the surplus of an overlong
    // literal run is dropped and not wrapped onto the next row.
    auto put = [&](BYTE v) {
        if (x < w && y < h)
            img.SetPixelIndexUnchecked(x, y, v);
        ++x;
    };
    while (y < h && end - src >= 2) {
        BYTE count = src[0], value = src[1];
        src += 2;
        if (count > 0) {
            // A 4-bit run alternates the two halves of its byte, high half first: count 5 with
            // value 0x7A writes 7, A, 7, A, 7.
            for (int i = 0; i < count && x < w; ++i)
                put(bpp == 8 ? value : BYTE((i & 1) ? (value & 0x0F) : (value >> 4)));
            continue;
        }
        if (value == 0) {   // end of line
            x = 0;
            ++y;
        } else if (value == 1) {   // end of bitmap
            break;
        } else if (value == 2) {   // delta right and up
            // A delta only moves the position. The pixels it skips keep the index 0 they started
            // with, and a jump outside the picture is harmless because put checks both
            // coordinates.
            if (end - src < 2)
                break;
            x += src[0];
            y += src[1];
            src += 2;
        } else {   // a literal run, padded to an even number of bytes
            // Here value is a pixel count of 3 or more, since 0 to 2 are the codes above. Five
            // 4-bit pixels take 3 bytes and are padded to 4; three 8-bit pixels also take 3,
            // padded to 4.
            size_t bytes = bpp == 8 ? value : (size_t(value) + 1) / 2;
            size_t padded = (bytes + 1) & ~size_t(1);
            if (size_t(end - src) < bytes)
                break;
            for (int i = 0; i < value; ++i)
                put(bpp == 8 ? src[i] : BYTE((i & 1) ? (src[i / 2] & 0x0F) : (src[i / 2] >> 4)));
            // The last run may lack its padding byte, so the step is held to what is left and src
            // never passes end.
            src += std::min(padded, size_t(end - src));
        }
    }
}

}  // namespace

namespace pxdraw {

// fx_ and fy_ are source pixels per canvas pixel: a picture 200 wide drawn 100 wide gives 2. Both
// divide by the drawn size, so cx and cy must not be 0; Draw and DrawAlpha return early in that
// case.
SourceMap::SourceMap(const PaintBox& box, long x, long y, long cx, long cy, long width, long height)
    : box_(box), x_(x), y_(y), w_(width), h_(height), same_(cx == width && cy == height),
      fx_(float(width) / float(cx)), fy_(float(height) / float(cy))
{
}

// Picks the cheapest route that fits: a direct DIB transfer for unscaled pictures that are not
// 24-bit, a row copy of kept canvas pixels, a nearest-pixel loop for 24-bit pictures, and last an
// intermediate 24-bit DIB for stretched palette pictures and smooth scaling.
void DrawOpaque(PxImage& img, GdiCanvas& dc, long x, long y, long cx, long cy, bool smooth, bool areaAverage)
{
    const long w = long(img.GetWidth()), h = long(img.GetHeight());
    const bool indexed = img.IsIndexed();
    const bool trueColour = !indexed && img.GetBpp() == 24;
    if (cx == w && cy == h && !trueColour) {
        RGBQUAD* pal = img.GetPalette();
        dc.SetDIBitsToDevice(x, y, img.GetHeader(), pal, int(img.GetNumColors()), img.GetBits());
        return;
    }
    PaintBox box = MakePaintBox(dc, x, y, cx, cy);
    SourceMap map(box, x, y, cx, cy, w, h);
    // Kept canvas pixels of an opaque picture are the bytes the loop below writes.
    const uint32_t* packed = trueColour && map.Same() && !img.AlphaGetPointer() ? img.GetCanvasPixels() : nullptr;
    if (packed) {
        PaintRows(dc, box, [&](long k, long j0, long j1, BYTE* out) {
            // One copy per span works only because the sizes match: source columns then advance by
            // one per canvas pixel. out points at column j0, not at the start of the row.
            std::memcpy(out, packed + size_t(map.Sy(k)) * size_t(w) + map.Sx(j0), size_t(j1 - j0) * 4);
        });
        return;
    }
    // At equal size smooth makes no difference to the route, as each canvas pixel has exactly one
    // source pixel.
    if (trueColour && (map.Same() || !smooth)) {
        // Pixel for pixel or nearest source pixel: straight onto the canvas.
        std::vector<long> columns(static_cast<size_t>(std::max(0L, box.Width())));
        for (long j = 0; j < box.Width(); ++j)
            columns[size_t(j)] = map.Sx(j);
        const bool consecutive = pxblend::Consecutive(columns.data(), box.Width());
        PaintRows(dc, box, [&](long k, long j0, long j1, BYTE* out) {
            const BYTE* row = img.GetBits(DWORD(map.Sy(k)));
            const long* cols = columns.data() + j0;
            const long n = j1 - j0;
            if (!map.Same() && k + 1 < box.Height()) {
                const BYTE* next = img.GetBits(DWORD(map.Sy(k + 1)));
                pxblend::Prefetch(next + 3 * cols[0], next + 3 * cols[n - 1] + 3);
            }
            // Whole 4-byte reads run up to the row's last pixel, which is read byte by byte.
            const long whole = consecutive ? std::min(n, w - 1 - cols[0]) : 0;
            const BYTE* c = row + 3 * (n > 0 ? cols[0] : 0);
            long j = 0;
            for (; j < whole; ++j, c += 3) {
                const uint32_t v = pxblend::Colour24(c, true) | 0xFF000000u;
                std::memcpy(out + 4 * j, &v, 4);
            }
            for (; j < n; ++j) {
                const uint32_t v = pxblend::Colour24(row + 3 * cols[j], cols[j] < w - 1) | 0xFF000000u;
                std::memcpy(out + 4 * j, &v, 4);
            }
        });
        return;
    }
    Dib24 dib(box);
    if (!dib.IsValid())
        return;
    // Averaging applies only when the picture shrinks in both directions. Draw passes areaAverage
    // as false, so through it smooth drawing is plain bilinear.
    const bool area = areaAverage && map.Fx() > 1 && map.Fy() > 1;
    for (long k = 0; k < box.Height(); ++k) {
        BYTE* out = dib.Row(k);
        const long sy = map.StretchSy(k);
        const BYTE* row = img.GetBits(DWORD(sy));
        for (long j = 0; j < box.Width(); ++j, out += 3) {
            RGBQUAD c;
            if (smooth)
                c = SampleSmooth(img, map.Dx(j) - 0.5f, map.Dy(k) - 0.5f, map.Fx(), map.Fy(), area);
            else if (indexed)
                c = img.GetPaletteColor(img.GetPixelIndexUnchecked(map.StretchSx(j), sy));
            else
                c = RGBQUAD{row[3 * map.StretchSx(j)], row[3 * map.StretchSx(j) + 1], row[3 * map.StretchSx(j) + 2], 0};
            out[0] = c.rgbBlue;
            out[1] = c.rgbGreen;
            out[2] = c.rgbRed;
        }
    }
    dib.WriteTo(dc);
}

// fx and fy matter only when area is true; DrawAlpha passes 1 and 1 for that reason.
RGBQUAD SampleSmooth(const PxImage& img, float x, float y, float fx, float fy, bool area)
{
    // Points beyond the picture repeat its edge pixels.
    if (area)
        return img.GetAreaColorInterpolated(x, y, fx, fy, PXI_BILINEAR, PXOF_EDGE);
    return img.GetPixelColorInterpolated(x, y, PXI_BILINEAR, PXOF_EDGE);
}

}  // namespace pxdraw

long PxImage::Draw(HDC hdc, long x, long y, long cx, long cy, RECT* clip, bool smooth)
{
    if (!IsValid() || !hdc || cx == 0 || cy == 0 || !m_info.bEnabled)
        return 0;
    // A negative size asks for the picture's own size; it does not mirror. Through the RECT
    // overload, left 50 and right 20 give -30, which becomes GetWidth().
    if (cx < 0)
        cx = long(GetWidth());
    if (cy < 0)
        cy = long(GetHeight());
    // The clip is put back exactly as it was (GDI's way, OR-ing the old clip box back in,
    // would widen a shaped clip region to its bounding box).
    GdiRegion saved;
    if (clip) {
        // The region must be saved before the intersection narrows it. DrawOpaque has several
        // early returns, but all of them come back here, so the restore below is reached on each
        // path.
        saved = hdc->GetClipRegion();
        hdc->IntersectClipRect(clip->left, clip->top, clip->right, clip->bottom);
    }
    pxdraw::DrawOpaque(*this, *hdc, x, y, cx, cy, smooth, false);
    if (clip)
        hdc->SelectClipRegion(&saved, RGN_COPY);
    return 1;
}

long PxImage::Draw(HDC hdc, const RECT& rect, RECT* clip, bool smooth)
{
    return Draw(hdc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, clip, smooth);
}

// Paints the alpha mask as a grey picture, with equal blue, green and red. Without an alpha
// channel it draws nothing and returns 0.
long PxImage::DrawAlpha(HDC hdc, long x, long y, long cx, long cy, RECT* clip, bool smooth)
{
    if (!IsValid() || !hdc || cx == 0 || cy == 0 || !m_info.bEnabled || !m_pAlpha)
        return 0;
    if (cx < 0)
        cx = long(GetWidth());
    if (cy < 0)
        cy = long(GetHeight());
    hdc->SaveDC();
    if (clip)
        hdc->IntersectClipRect(clip->left, clip->top, clip->right, clip->bottom);
    pxdraw::PaintBox box = pxdraw::MakePaintBox(*hdc, x, y, cx, cy);
    pxdraw::Dib24 dib(box);
    if (dib.IsValid()) {
        pxdraw::SourceMap map(box, x, y, cx, cy, long(GetWidth()), long(GetHeight()));
        const bool paletteAlpha = IsIndexed() && m_info.bAlphaPaletteEnabled;
        // Adding 1 lets the shift by 8 stand in for a division. With nAlphaMax 255 the scale is
        // 256 and alpha is unchanged; with 127, an alpha of 128 becomes 128 * 128 >> 8 = 64.
        const unsigned scale = unsigned(m_info.nAlphaMax) + 1;
        for (long k = 0; k < box.Height(); ++k) {
            BYTE* out = dib.Row(k);
            const long sy = map.Sy(k);
            for (long j = 0; j < box.Width(); ++j, out += 3) {
                const long sx = map.Sx(j);
                unsigned g = (unsigned(AlphaGetUnchecked(sx, sy)) * scale) >> 8;
                // The palette entry's own alpha, held in rgbReserved, multiplies the mask: 200
                // with an entry of 127 gives 200 * 128 >> 8 = 100, while 255 leaves it as it was.
                // Only this palette value is smoothed; the mask itself is taken from the nearest
                // pixel.
                if (paletteAlpha) {
                    RGBQUAD c = (smooth && !map.Same())
                                    ? pxdraw::SampleSmooth(*this, map.Dx(j) - 0.5f, map.Dy(k) - 0.5f, 1, 1, false)
                                    : GetPaletteColor(GetPixelIndexUnchecked(sx, sy));
                    g = (g * (unsigned(c.rgbReserved) + 1)) >> 8;
                }
                out[0] = out[1] = out[2] = BYTE(g);
            }
        }
        dib.WriteTo(*hdc);
    }
    // This pairs with SaveDC and also undoes the clip, so it has to run even when the DIB could
    // not be used.
    hdc->RestoreDC(-1);
    return 1;
}

long PxImage::DrawAlpha(HDC hdc, const RECT& rect, RECT* clip, bool smooth)
{
    return DrawAlpha(hdc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, clip, smooth);
}

std::vector<BYTE> PxImage::CopyToHandle() const
{
    if (!IsValid())
        return {};
    std::vector<BYTE> block(GetSize());
    std::memcpy(block.data(), m_pDib, block.size());
    // This has to follow the full copy, which would otherwise overwrite it with the header bytes
    // stored in m_pDib.
    std::memcpy(block.data(), &m_head, sizeof m_head);   // the authoritative header
    return block;
}

bool PxImage::CreateFromHANDLE(const std::vector<BYTE>& block)
{
    return CreateFromHANDLE(block.data(), block.size());
}

bool PxImage::CreateFromHANDLE(const BYTE* data, size_t size)
{
    // The old picture goes before the block is examined, so a refused block does not leave it in
    // place.
    if (!Destroy())
        return false;
    if (!data || size == 0)
        return Fail(kErrEmptyBlock);
    DibHeader hd;
    if (!ReadDibHeader(data, size, hd))
        return Fail(size < sizeof(BITMAPINFOHEADER) ? kErrShortBlock : kErrHeader);
    const WORD bpp = hd.bpp;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return Fail(kErrHeader);
    // The lowest 32-bit height is refused because its magnitude does not fit a 32-bit LONG, so it
    // could not be negated into a row count.
    if (hd.width <= 0 || hd.height == 0 || hd.height == LONG(0x80000000))
        return Fail(PXERR_CREATE_SIZE);
    const bool topDown = hd.height < 0;
    const long height = std::labs(hd.height);
    if (!Create(DWORD(hd.width), DWORD(height), bpp, 0))
        return false;
    SetXDPI(DpiOfPelsPerMetre(hd.xPels));
    SetYDPI(DpiOfPelsPerMetre(hd.yPels));

    // Where palette, masks and pixels sit in the block.
    const bool core = hd.size == kCoreHeaderSize;
    const bool bitfields = hd.compression == BI_BITFIELDS && (bpp == 16 || bpp == 32);
    // With a 40-byte header the three colour masks follow it and push the pixels back by 12 bytes.
    // Longer headers hold the masks inside themselves, so nothing is added.
    uint64_t offset = hd.size + ((bitfields && hd.size == sizeof(BITMAPINFOHEADER)) ? 12 : 0);
    // A count of 0 means a full palette at 8 bits or fewer: 16 entries for 4-bit pixels. Deeper
    // pictures may still carry a colour table, which is not read but has to be stepped over to
    // reach the pixels.
    uint64_t colours = hd.colours ? hd.colours : (bpp <= 8 ? (1u << bpp) : 0);
    if (colours > 256 || (bpp <= 8 && colours > (1u << bpp)))
        return Fail(kErrHeader);
    const uint64_t entry = core ? 3 : 4;
    // This bounds the palette loop below, which reads from the end of the header. The sums are
    // 64-bit, so a large header size cannot wrap them.
    if (hd.size + colours * entry > size)
        return Fail(kErrShortBlock);
    if (IsIndexed()) {
        const BYTE* p = data + hd.size;
        for (uint64_t i = 0; i < colours; ++i, p += entry)
            SetPaletteColor(BYTE(i), p[2], p[1], p[0], 0);
    }
    offset += colours * entry;
    // Clamping keeps the pointer within the block even when the offset lies beyond it; available
    // is then 0.
    const BYTE* bits = data + std::min<uint64_t>(offset, size);
    const uint64_t available = offset <= size ? size - offset : 0;
    const long w = long(GetWidth());

    if (hd.compression == BI_RGB && bpp != 16 && bpp != 32) {
        const uint64_t rowSize = GetRowSize();
        if (available < rowSize * uint64_t(height))
            return Fail(kErrShortBlock);
        // The picture stores its rows bottom-up, so a top-down block is copied in reverse: with 3
        // rows, row 0 comes from block row 2. This branch returns by itself and must not reach the
        // Flip at the end.
        for (long y = 0; y < height; ++y)
            std::memcpy(GetBits(DWORD(y)), bits + rowSize * uint64_t(topDown ? height - 1 - y : y), rowSize);
        return true;
    }
    if ((bpp == 8 && hd.compression == BI_RLE8) || (bpp == 4 && hd.compression == BI_RLE4)) {
        // Unlike the uncompressed forms, run data has no expected length to test. If it ends
        // early, the pixels not reached stay 0 and the picture is still accepted.
        DecodeRle(*this, bits, bits + available, bpp);
    } else if (bpp == 16 || bpp == 32) {
        if (bpp == 32 && hd.compression != BI_RGB && hd.compression != BI_BITFIELDS)
            return Fail(kErrCompression);
        // These are the layouts used when the block gives no masks: 5 bits per channel for 16-bit
        // pixels, and 8 per channel with the top byte ignored for 32-bit ones.
        DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
        if (bpp == 32) {
            masks[0] = 0x00FF0000;
            masks[1] = 0x0000FF00;
            masks[2] = 0x000000FF;
        }
        if (bitfields) {
            if (size < sizeof(BITMAPINFOHEADER) + 12)
                return Fail(kErrShortBlock);
            // The masks are at byte 40 both when they follow a 40-byte header and when they belong
            // to a longer one, so one position serves both.
            for (int i = 0; i < 3; ++i)
                masks[i] = Le32(data + sizeof(BITMAPINFOHEADER) + 4 * i);
        }
        // Rows are padded to 4 bytes: three 16-bit pixels take 6 bytes but occupy 8. 32-bit rows
        // need no padding.
        const uint64_t rowSize = bpp == 16 ? uint64_t((w + 1) / 2) * 4 : uint64_t(w) * 4;
        if (available < rowSize * uint64_t(height))
            return Fail(kErrShortBlock);
        ConvertBitfields(bits, masks[0], masks[1], masks[2], BYTE(bpp));
    } else {
        return Fail(kErrCompression);
    }
    // Run-length and mask-converted pixels were written in block order, so a top-down block is
    // upside down until this flip.
    if (topDown)
        Flip(false, false);
    return true;
}

bool PxImage::CreateFromHBITMAP(const GdiCanvas* bitmap)
{
    if (!Destroy())
        return false;
    if (!bitmap)
        return Fail(kErrNullBitmap);
    if (!Create(DWORD(bitmap->GetWidth()), DWORD(bitmap->GetHeight()), 32, 0))
        return false;
    if (!bitmap->IsValid())
        return Fail(kErrGetDIBits);
    const POINT origin = bitmap->GetOrigin();
    // The origin is negated to cancel the canvas's own offset: with an origin of (10, 5) the read
    // starts at (-10, -5).
    bitmap->ReadDib24(-origin.x, -origin.y, long(GetWidth()), long(GetHeight()), GetBits());
    return true;
}
