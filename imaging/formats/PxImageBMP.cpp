// PxImageBMP: Windows bitmap reader and writer, and the bit-field conversion of 16- and 32-bit
// pixels that the clipboard reader shares.
#include "PxImageBMP.h"

#include "PxCodecHelpers.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr WORD kBmSignature = 0x4D42;   // "BM"
constexpr DWORD kMaxHeaderSize = 4096;  // larger bitmap headers are not bitmaps
constexpr char kTruncated[] = "truncated BMP file";

// Shifts right by `right` bits, or left when it is negative. Distances of 32 or more either way
// give 0, because C++ leaves such shifts of a 32-bit value undefined, and the counts here come
// from masks in the file.
inline DWORD Shifted(DWORD v, int right)
{
    if (right >= 32 || right <= -32)
        return 0;
    return right >= 0 ? v >> right : v << -right;
}

// Byte index, 0 to 3, of the highest set bit of a mask in a little-endian 32-bit pixel. 0x00FF0000
// is non-zero after shifts of 8 and 16 but not 24, which gives 2; a zero mask gives 0.
inline int BytePosition(DWORD mask)
{
    int pos = 0;
    for (int k = 1; k <= 3; ++k) {
        if ((mask >> (8 * k)) != 0)
            ++pos;
    }
    return pos;
}

// Bytes in one file row, rounded up to a multiple of four. A 24-bit row of 5 pixels has 120 bits:
// (120 + 31) / 32 = 4 words, so 16 bytes.
uint64_t RowBytes(uint64_t bits, uint64_t width)
{
    return ((bits * width + 31) / 32) * 4;
}

// Buffered byte source for the run-length decoders.
class ByteReader {
public:
    explicit ByteReader(PxFile* file) : m_file(file) {}
    // Returns the next byte as 0 to 255, or -1 when a refill brings nothing. The source reads
    // ahead, so afterwards the file position lies past the last byte handed out.
    int Get()
    {
        if (m_pos == m_len) {
            m_len = m_file->Read(m_buf, 1, sizeof(m_buf));
            m_pos = 0;
            if (m_len == 0)
                return -1;
        }
        return m_buf[m_pos++];
    }

private:
    PxFile* m_file;
    BYTE m_buf[65536];
    size_t m_pos = 0;
    size_t m_len = 0;
};

} // namespace

// ---- Bit fields ----

void PxImage::ConvertBitfields(const BYTE* src, DWORD redmask, DWORD greenmask, DWORD bluemask, BYTE bpp)
{
    if (!src || !m_pBits || GetBpp() != 24)
        return;
    const long w = long(GetWidth()), h = long(GetHeight());
    if (bpp == 16) {
        // The shifts follow from the bit counts and take the fields to lie blue lowest, then
        // green, then red, with blue as wide as red. For 5-6-5 masks blue moves left by 8 - 5 = 3,
        // green right by 5 + 6 - 8 = 3 and red right by 16 - 8 = 8, which puts the top bit of each
        // field at bit 7.
        const int r = std::popcount(redmask & 0xFFFF);
        const int g = std::popcount(greenmask & 0xFFFF);
        const int b = std::popcount(bluemask & 0xFFFF);
        const size_t srcRow = size_t((w + 1) / 2) * 4;
        // Backwards from the last pixel, so the source may be this image's own rows.
        for (long y = h - 1; y >= 0; --y) {
            const BYTE* s = src + size_t(y) * srcRow;
            BYTE* d = m_pBits + size_t(y) * m_dwRowSize;
            for (long x = w - 1; x >= 0; --x) {
                const DWORD word = DWORD(s[2 * x]) | (DWORD(s[2 * x + 1]) << 8);
                const BYTE blue = BYTE(Shifted(word & bluemask, -(8 - r)));
                const BYTE green = BYTE(Shifted(word & greenmask, r + g - 8));
                const BYTE red = BYTE(Shifted(word & redmask, r + g + b - 8));
                d[3 * x] = blue;
                d[3 * x + 1] = green;
                d[3 * x + 2] = red;
            }
        }
    } else if (bpp == 32) {
        const int rp = BytePosition(redmask), gp = BytePosition(greenmask), bp = BytePosition(bluemask);
        for (long y = h - 1; y >= 0; --y) {
            const BYTE* s = src + size_t(y) * w * 4;
            BYTE* d = m_pBits + size_t(y) * m_dwRowSize;
            for (long x = w - 1; x >= 0; --x) {
                const BYTE* p = s + 4 * x;
                const BYTE blue = p[bp], green = p[gp], red = p[rp];
                d[3 * x] = blue;
                d[3 * x + 1] = green;
                d[3 * x + 2] = red;
            }
        }
    }
}

// ---- Reading ----

bool PxImageBMP::ReadBitmapInfo(PxFile* file, BITMAPINFOHEADER* header)
{
    if (!file || !header)
        return false;
    const long start = file->Tell();
    BITMAPINFOHEADER h{};
    const size_t got = file->Read(&h, 1, sizeof(h));
    if (got < 4)
        return false;
    h.biSize = LittleEndian32(h.biSize);

    if (h.biSize == sizeof(BITMAPCOREHEADER)) {
        if (got < sizeof(BITMAPCOREHEADER))
            return false;
        BITMAPCOREHEADER core;
        memcpy(&core, &h, sizeof(core));
        // Clearing the other fields leaves biCompression at 0 (BI_RGB) and biClrUsed at 0, so
        // Decode handles a core bitmap like an uncompressed one with a full palette.
        h = BITMAPINFOHEADER{};
        h.biSize = sizeof(BITMAPCOREHEADER);
        h.biWidth = LittleEndian16(core.bcWidth);
        h.biHeight = LittleEndian16(core.bcHeight);
        h.biPlanes = LittleEndian16(core.bcPlanes);
        h.biBitCount = LittleEndian16(core.bcBitCount);
        file->Seek(start + long(sizeof(BITMAPCOREHEADER)), SEEK_SET);
    } else {
        if (got < sizeof(h))
            return false;
        const DWORD size = h.biSize;
        h.biSize = size;
        LittleEndianHeader(&h);
        h.biSize = size;
        const uint64_t minImage = RowBytes(h.biBitCount, DWORD(h.biWidth)) * uint64_t(std::abs(int64_t(h.biHeight)));
        if (size == 40) {
            // the common header
        } else if (size == 64) {
            file->Seek(24, SEEK_CUR);
        } else if (size == 52 || size == 56 || size == 108 || size == 124) {
            // Later Windows headers: the first 40 bytes are the common header, the bit-field
            // masks follow it inside the header.
            if (h.biPlanes != 1)
                return false;
            // With bit fields the file stays at byte 40 of the header, where Read16 and Read32
            // read the masks; for an uncompressed bitmap the rest of the header is skipped.
            if (h.biCompression == BI_RGB)
                file->Seek(long(size) - 40, SEEK_CUR);
        } else {
            // Another header size is accepted only when the other fields fit a bitmap: at most
            // 4096 bytes, one plane, no palette count, and a stated image size that covers the
            // rows computed from width, height and depth.
            if (size < 41 || size > kMaxHeaderSize || h.biSizeImage < minImage || h.biPlanes != 1 ||
                h.biClrUsed != 0)
                return false;
            if (h.biCompression == BI_RGB)
                file->Seek(long(size) - 40, SEEK_CUR);
        }
    }
    if (h.biSizeImage == 0) {
        const uint64_t size = RowBytes(h.biBitCount, DWORD(h.biWidth)) * uint64_t(std::abs(int64_t(h.biHeight)));
        h.biSizeImage = DWORD(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size);
    }
    // INT32_MIN is refused because Decode negates a negative height, and that value has no
    // positive counterpart in 32 bits.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN)
        return false;
    if (h.biClrUsed == 0 && h.biBitCount <= 8)
        h.biClrUsed = DWORD(1) << h.biBitCount;
    *header = h;
    return true;
}

// Fills the palette of the picture that Create made and leaves the file just behind the stored
// palette. That position matters when the file gives no pixel offset, because the pixels are then
// read from there. True-colour pictures return at once with the position unchanged, so that Read16
// and Read32 find the bit-field masks.
bool PxImageBMP::ReadPalette(PxFile* file, const BITMAPINFOHEADER& bi, long paletteStart, bool coreHeader)
{
    if (!IsIndexed())
        return true;
    const DWORD entrySize = coreHeader ? 3 : 4;
    const DWORD fileEntries = bi.biClrUsed ? bi.biClrUsed : (DWORD(1) << bi.biBitCount);
    // At most the entries of the bit depth mean anything; the rest are skipped.
    const DWORD n = fileEntries < GetNumColors() ? fileEntries : GetNumColors();
    file->Seek(paletteStart, SEEK_SET);
    std::vector<BYTE> raw(size_t(n) * entrySize);
    const size_t got = raw.empty() ? 0 : file->Read(raw.data(), entrySize, n);
    if (got != n)
        return false;
    RGBQUAD* pal = GetPalette();
    for (size_t i = 0; i < got; ++i)
        pal[i] = RGBQUAD{raw[i * entrySize], raw[i * entrySize + 1], raw[i * entrySize + 2], 0};
    m_info.bLastColorValid = false;
    if (fileEntries > n) {
        const uint64_t rest = uint64_t(fileEntries - n) * entrySize;
        file->Seek(long(rest > 0x7FFFFFFF ? 0x7FFFFFFF : rest), SEEK_CUR);
    }
    return true;
}

// Reads `rows` rows of `rowBytes` each into `dst` (stride `stride`), the first file row going
// to the top when the file runs top-down, so no flip is needed afterwards.
bool PxImageBMP::ReadRowsInto(PxFile* file, BYTE* dst, size_t stride, size_t rowBytes, DWORD rows, uint64_t limit)
{
    // Bottom-up files have the row order of the pixel block, so one read fills it. This takes
    // stride and rowBytes to be equal, as ReadRows, Read16 and Read32 pass them. When limit is
    // below the block size, the remaining bytes keep their content.
    if (!m_bTopDown) {
        const uint64_t n = uint64_t(stride) * rows;
        const size_t want = size_t(n < limit ? n : limit);
        return file->Read(dst, 1, want) == want;
    }
    uint64_t left = limit;
    for (DWORD r = 0; r < rows && left > 0; ++r) {
        const size_t n = size_t(rowBytes < left ? rowBytes : left);
        // Of 10 rows, the first in the file goes to index 9 and the last to index 0. The final row
        // read may be partial when limit runs out.
        if (file->Read(dst + size_t(rows - 1 - r) * stride, 1, n) != n)
            return false;
        left -= n;
    }
    return true;
}

bool PxImageBMP::ReadRows(PxFile* file, DWORD fileImageSize)
{
    const DWORD n = fileImageSize < m_head.biSizeImage ? fileImageSize : m_head.biSizeImage;
    return ReadRowsInto(file, m_pBits, m_dwRowSize, m_dwRowSize, GetHeight(), n);
}

// Run-length data: rows from the bottom; nothing lands outside the pixel block. A stream that
// ends before the end-of-bitmap code and before the last row is complete is a cut file, not a
// picture with black rows.
bool PxImageBMP::ReadRuns(PxFile* file, DWORD compression)
{
    ByteReader in(file);
    const bool rle4 = compression == BI_RLE4;
    const long w = long(GetWidth()), h = long(GetHeight());
    long x = 0, y = 0;
    // Called when the stream runs dry: an error while the last row is unfinished, success once x
    // has reached the end of row h - 1, since then just the end code is missing.
    auto cut = [&] { return (y < h - 1 || (y == h - 1 && x < w)) ? Fail(kTruncated) : true; };
    auto put = [&](BYTE v) {
        if (x < w && y < h)
            SetPixelIndexUnchecked(x, m_bTopDown ? h - 1 - y : y, v);
        ++x;
    };
    while (y < h) {
        if (GetEscape())
            return Fail("Cancelled");
        const int count = in.Get();
        const int value = in.Get();
        if (count < 0 || value < 0)
            return cut();
        // A non-zero count repeats value. For RLE4 the value holds two colours that alternate,
        // high nibble first: count 5 with 0x12 paints 1, 2, 1, 2, 1. Pixels past the row end are
        // dropped, and y changes only through the escape codes below.
        if (count > 0) {
            for (int i = 0; i < count && x < w; ++i)
                put(rle4 ? BYTE((i & 1) ? (value & 0x0F) : (value >> 4)) : BYTE(value));
            continue;
        }
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            const int dx = in.Get(), dy = in.Get();
            if (dx < 0 || dy < 0)
                return cut();
            x += dx;
            y += dy;
        } else {
            // Literal pixels, padded to an even number of bytes. Five RLE4 pixels take 3 bytes;
            // the sixth nibble is dropped by the comparison with value, and one pad byte is read
            // after the loop.
            const int bytes = rle4 ? (value + 1) / 2 : value;
            int pixels = 0;
            for (int i = 0; i < bytes; ++i) {
                const int b = in.Get();
                if (b < 0)
                    return cut();
                if (rle4) {
                    if (pixels++ < value)
                        put(BYTE(b >> 4));
                    if (pixels++ < value)
                        put(BYTE(b & 0x0F));
                } else {
                    put(BYTE(b));
                }
            }
            if (bytes & 1)
                in.Get();
        }
    }
    return true;
}

// Reads 16-bit rows into the front of the 24-bit pixel block and widens them in place. That works
// because a 16-bit row, padded to four bytes, is not longer than a 24-bit row, and
// ConvertBitfields runs from the last pixel back.
bool PxImageBMP::Read16(PxFile* file, const BITMAPINFOHEADER& bi, long pixelStart)
{
    // The default fields are 5-5-5. Masks are read from where ReadBitmapInfo left the file, 40
    // bytes from the header start, so no seek may come before that read.
    DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bi.biCompression == BI_BITFIELDS) {
        if (file->Read(masks, 4, 3) != 3)
            return Fail("Error reading BMP info");
        for (DWORD& m : masks)
            m = LittleEndian32(m);
    }
    if (pixelStart >= 0)
        file->Seek(pixelStart, SEEK_SET);
    const size_t srcRow = size_t((GetWidth() + 1) / 2) * 4;
    if (!ReadRowsInto(file, m_pBits, srcRow, srcRow, GetHeight(), uint64_t(srcRow) * GetHeight()))
        return Fail(kTruncated);
    ConvertBitfields(m_pBits, masks[0], masks[1], masks[2], 16);
    return true;
}

// Unlike Read16 this needs a separate buffer: 32-bit rows can be larger than the picture's 24-bit
// rows, and the alpha bytes must be taken out before the conversion. The buffer has to be freed on
// both ways out.
bool PxImageBMP::Read32(PxFile* file, const BITMAPINFOHEADER& bi, long pixelStart)
{
    DWORD masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    if (bi.biCompression == BI_BITFIELDS) {
        // Headers of 56 bytes and more hold an alpha mask after the three colour masks.
        const size_t count = bi.biSize >= 56 ? 4 : 3;
        if (file->Read(masks, 4, count) != count)
            return Fail("Error reading BMP info");
        for (DWORD& m : masks)
            m = LittleEndian32(m);
    }
    if (pixelStart >= 0)
        file->Seek(pixelStart, SEEK_SET);
    if (bi.biCompression != BI_RGB && bi.biCompression != BI_BITFIELDS)
        return Fail("unknown compression");
    const size_t n = size_t(GetWidth()) * GetHeight() * 4;
    BYTE* work = static_cast<BYTE*>(calloc(1, n));
    if (!work)
        return Fail("can't allocate memory");
    if (!ReadRowsInto(file, work, size_t(GetWidth()) * 4, size_t(GetWidth()) * 4, GetHeight(), n)) {
        free(work);
        return Fail(kTruncated);
    }
    // Uncompressed files keep alpha in byte 3. With bit fields it is where the fourth mask points;
    // a header under 56 bytes leaves that mask 0, and then no alpha is read.
    const int alphaByte = bi.biCompression == BI_RGB ? 3 : masks[3] ? BytePosition(masks[3]) : -1;
    if (alphaByte >= 0 && AlphaCreate(255)) {
        // The alpha byte counts unless it is 0 everywhere (then the file is opaque).
        bool anyAlpha = false;
        const size_t pixels = n / 4;
        for (size_t i = 0; i < pixels; ++i) {
            m_pAlpha[i] = work[4 * i + size_t(alphaByte)];
            anyAlpha |= m_pAlpha[i] != 0;
        }
        if (!anyAlpha)
            AlphaInvert();
    }
    ConvertBitfields(work, masks[0], masks[1], masks[2], 32);
    free(work);
    return true;
}

// The order matters: the header tells where the palette is, Create must come before the palette
// and pixel readers because they write into the picture's own blocks, and masks are read before
// the seek to the pixels. An escape value of -1 returns after the header with just the dimensions
// and type set.
bool PxImageBMP::Decode(PxFile* file)
{
    if (!file)
        return Fail(PXERR_NULL_FILE);
    const long start = file->Tell();
    BITMAPFILEHEADER bf;
    if (file->Read(&bf, sizeof(bf), 1) != 1)
        return Fail("Not a BMP");
    long headerStart = start + long(sizeof(bf));
    long offBits = long(LittleEndian32(bf.bfOffBits) & 0x7FFFFFFF);
    if (LittleEndian16(bf.bfType) != kBmSignature) {
        // A bare bitmap without the file header.
        offBits = 0;
        headerStart = start;
        file->Seek(start, SEEK_SET);
    }

    BITMAPINFOHEADER bi;
    if (!ReadBitmapInfo(file, &bi))
        return Fail("Error reading BMP info");
    const bool coreHeader = bi.biSize == sizeof(BITMAPCOREHEADER);
    // Rows run bottom-up when the height is positive; top-down files are read row by row
    // into their place.
    m_bTopDown = bi.biHeight < 0;
    const DWORD width = DWORD(bi.biWidth);
    const DWORD height = DWORD(m_bTopDown ? -bi.biHeight : bi.biHeight);

    if (m_info.nEscape == -1) {
        m_head.biWidth = LONG(width);
        m_head.biHeight = LONG(height);
        m_info.dwType = PXIMAGE_FORMAT_BMP;
        SetLastError(PXERR_DIMENSIONS_ONLY);
        return true;
    }
    if (!Create(width, height, bi.biBitCount, PXIMAGE_FORMAT_BMP))
        return Fail("");
    // Pixels per metre to dots per inch, rounded: 2835 * 0.0254 is about 72.01, so 72.
    SetXDPI(long(floor(bi.biXPelsPerMeter * 0.025400000000000002 + 0.5)));
    SetYDPI(long(floor(bi.biYPelsPerMeter * 0.025400000000000002 + 0.5)));

    if (GetEscape())
        return Fail("Cancelled");
    long paletteStart = headerStart + long(bi.biSize);
    if (bi.biSize == 40 && bi.biCompression == BI_BITFIELDS)
        paletteStart += 12;
    if (!ReadPalette(file, bi, paletteStart, coreHeader))
        return Fail(kTruncated);
    if (GetEscape())
        return Fail("Cancelled");

    // Without an offset, as in a bare bitmap or with bfOffBits 0, -1 tells the readers to go on
    // from the current position instead of seeking.
    const long pixelStart = offBits ? start + offBits : -1;
    switch (bi.biBitCount) {
    case 1:
    case 4:
    case 8:
        if (pixelStart >= 0)
            file->Seek(pixelStart, SEEK_SET);
        if (bi.biCompression == BI_RGB) {
            if (!ReadRows(file, bi.biSizeImage))
                return Fail(kTruncated);
        } else if (bi.biCompression == BI_RLE8 || bi.biCompression == BI_RLE4) {
            if (!ReadRuns(file, bi.biCompression))
                return false;
        } else
            return Fail("compression type not supported");
        break;
    case 16:
        if (!Read16(file, bi, pixelStart))
            return false;
        break;
    case 24:
        if (pixelStart >= 0)
            file->Seek(pixelStart, SEEK_SET);
        if (bi.biCompression != BI_RGB)
            return Fail("unknown compression");
        if (!ReadRows(file, bi.biSizeImage))
            return Fail(kTruncated);
        break;
    case 32:
        if (!Read32(file, bi, pixelStart))
            return false;
        break;
    default:
        break;
    }
    return true;
}

// ---- Writing ----

bool PxImageBMP::Encode(PxFile* file)
{
    if (EncodeSafeCheck(file))
        return false;
    if (!IsIndexed() && AlphaIsValid())
        return EncodeWithAlpha(file);

    BITMAPFILEHEADER bf{};
    bf.bfType = LittleEndian16(kBmSignature);
    bf.bfSize = LittleEndian32(GetSize() + sizeof(bf));
    bf.bfOffBits = LittleEndian32(sizeof(bf) + sizeof(BITMAPINFOHEADER) + GetPaletteSize());
    BITMAPINFOHEADER bi = m_head;
    LittleEndianHeader(&bi);
    // Palette and pixels lie one after the other behind the header in m_pDib, so one write covers
    // both. The header goes out as a converted copy, which leaves m_head as it was.
    const DWORD body = GetPaletteSize() + m_head.biSizeImage;
    if (file->Write(&bf, sizeof(bf), 1) != 1 || file->Write(&bi, sizeof(bi), 1) != 1 ||
        file->Write(m_pDib + sizeof(BITMAPINFOHEADER), 1, body) != body)
        return Fail("can't write BMP file");
    return true;
}

// A true-colour picture with alpha goes out as a 32-bit bitmap: blue, green, red, alpha.
bool PxImageBMP::EncodeWithAlpha(PxFile* file)
{
    const DWORD w = GetWidth(), h = GetHeight();
    const DWORD imageSize = w * 4 * h;
    BITMAPFILEHEADER bf{};
    bf.bfType = LittleEndian16(kBmSignature);
    bf.bfSize = LittleEndian32(imageSize + sizeof(BITMAPINFOHEADER) + sizeof(bf));
    bf.bfOffBits = LittleEndian32(sizeof(bf) + sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER bi = m_head;
    bi.biBitCount = 32;
    bi.biCompression = BI_RGB;
    bi.biSizeImage = imageSize;
    LittleEndianHeader(&bi);
    if (file->Write(&bf, sizeof(bf), 1) != 1 || file->Write(&bi, sizeof(bi), 1) != 1 || !WriteBgraRows(file, *this))
        return Fail("can't write BMP file");
    return true;
}
