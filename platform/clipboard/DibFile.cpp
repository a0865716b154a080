// Conversions between packed DIBs and BMP files, checking every size they take from the bytes.
#include "DibFile.h"

#include "WinTypes.h"

#include <cstring>
#include <limits>

namespace {

// Turns packed DIBs into BMP files and back, and builds a DIB from RGB rows. Both conversions rest
// on DibPixelOffset, which works out from the header where the pixels begin; they compare its
// answer with the real size before using it. Multi-byte fields are read and written byte by byte
// in little-endian order. A refused input gives an empty vector, or 0 for an offset.
constexpr size_t kFileHeaderSize = 14;
constexpr uint64_t kMaxPixelBytes = 1ull << 28;   // the image library's own limit

uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Write32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

// The result is computed from the header alone and may lie past `size` when the palette is cut
// off, so callers must compare the two.
size_t DibPixelOffset(const uint8_t* dib, size_t size)
{
    if (!dib || size < 4)
        return 0;
    uint32_t headerSize = Read32(dib);
    if (headerSize == sizeof(BITMAPCOREHEADER)) {
        if (size < headerSize)
            return 0;
        uint16_t bpp = uint16_t(dib[10] | dib[11] << 8);
        // The old core header has no colour count, so a picture of up to 8 bits has its full
        // palette, with 3 bytes per entry: at 8 bits the pixels start at 12 + 3 * 256 = 780.
        size_t colours = bpp <= 8 ? (size_t(1) << bpp) : 0;
        return headerSize + 3 * colours;
    }
    if (headerSize < sizeof(BITMAPINFOHEADER) || headerSize > size)
        return 0;
    BITMAPINFOHEADER h;
    // Copied out because the bytes need not be aligned for the structure.
    std::memcpy(&h, dib, sizeof h);
    size_t colours = h.biClrUsed;
    // A count of 0 means the full palette: at 8 bits, 40 + 4 * 256 = 1064.
    if (colours == 0 && h.biBitCount <= 8)
        colours = size_t(1) << h.biBitCount;
    if (colours > 256 && h.biBitCount <= 8)
        return 0;
    if (h.biBitCount > 8 && colours > 256)
        colours = 0;   // a nonsense count on a true-colour picture; no palette follows
    // The three colour masks follow a 40-byte header as separate data; longer headers hold them
    // inside and already count them in their size.
    size_t masks = (headerSize == sizeof(BITMAPINFOHEADER) && h.biCompression == BI_BITFIELDS) ? 12 : 0;
    return headerSize + masks + 4 * colours;
}

std::vector<uint8_t> DibToBmpFile(const std::vector<uint8_t>& dib)
{
    size_t offset = DibPixelOffset(dib.data(), dib.size());
    // The file size must fit the 32-bit field of the file header.
    if (offset == 0 || offset > dib.size() || dib.size() > std::numeric_limits<uint32_t>::max() - kFileHeaderSize)
        return {};
    std::vector<uint8_t> file(kFileHeaderSize + dib.size());
    file[0] = 'B';
    file[1] = 'M';
    Write32(&file[2], uint32_t(file.size()));
    Write32(&file[10], uint32_t(kFileHeaderSize + offset));
    std::memcpy(file.data() + kFileHeaderSize, dib.data(), dib.size());
    return file;
}

std::vector<uint8_t> BmpFileToDib(const std::vector<uint8_t>& file)
{
    // The 4 extra bytes are the DIB's own header size, the first thing DibPixelOffset reads.
    if (file.size() < kFileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M')
        return {};
    const uint8_t* dib = file.data() + kFileHeaderSize;
    size_t dibSize = file.size() - kFileHeaderSize;
    size_t offset = DibPixelOffset(dib, dibSize);
    uint64_t bits = Read32(&file[10]);
    if (offset == 0 || offset > dibSize || bits > file.size())
        return {};
    if (bits <= kFileHeaderSize + offset)   // no gap (or a short offset: trust the header)
        return std::vector<uint8_t>(dib, dib + dibSize);
    std::vector<uint8_t> out(dib, dib + offset);
    // With a 40-byte header and no palette the pixels belong at 54; if the file says 70, bytes 54
    // to 69 are dropped, since a packed DIB has no field to tell of a gap.
    out.insert(out.end(), file.begin() + long(bits), file.end());
    return out;
}

std::vector<uint8_t> DibFromRgbRows(const uint8_t* rgb, int width, int height)
{
    if (!rgb || width <= 0 || height <= 0)
        return {};
    // Rows are padded to a multiple of 4 bytes: a width of 3 needs 9 bytes and gets 12. The
    // padding stays zero from the vector's construction.
    uint64_t rowSize = ((uint64_t(width) * 24 + 31) / 32) * 4;
    if (rowSize * uint64_t(height) > kMaxPixelBytes)
        return {};
    std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + size_t(rowSize) * size_t(height));
    BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB,
                       DWORD(rowSize * uint64_t(height)), 3780, 3780, 0, 0};
    std::memcpy(dib.data(), &h, sizeof h);
    uint8_t* bits = dib.data() + sizeof h;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = rgb + size_t(y) * size_t(width) * 3;
        uint8_t* dst = bits + size_t(height - 1 - y) * size_t(rowSize);   // bottom-up
        for (int x = 0; x < width; ++x) {
            // A DIB stores blue first, so red and blue change places.
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return dib;
}
