// PxImageTGA: Truevision TGA reader and writer.
#include "PxImageTGA.h"

#include "PxByteSource.h"

#include <cstring>
#include <vector>

namespace {

constexpr char kNotTga[] = "Not a TGA";
constexpr char kUnknownType[] = "Unknown TGA image type";
constexpr char kBadHeader[] = "bad TGA header";
constexpr char kCreateFailed[] = "TGA Create failed";
constexpr char kCancelled[] = "Cancelled";
constexpr char kTruncated[] = "truncated TGA file";
constexpr char kBadDepth[] = "Bit depth must be 8 or 24";

constexpr BYTE kRightToLeft = 0x10;
constexpr BYTE kTopDown = 0x20;

inline WORD Le16(const BYTE* p)
{
    return WORD(p[0] | (p[1] << 8));
}

inline void PutLe16(BYTE* p, unsigned v)
{
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}

// 16-bit pixels hold five bits per channel: xRRRRRGG GGGBBBBB.
inline void Expand555(WORD w, BYTE* bgr)
{
    // Each channel's five bits land in the top of its byte with the low three zero, so 31 becomes
    // 248. For 0x7C00 the last shift gives 0xF8 in red, and the other two channels are 0.
    bgr[0] = BYTE((w & 31) << 3);
    bgr[1] = BYTE((w >> 2) & 0xF8);
    bgr[2] = BYTE((w >> 7) & 0xF8);
}

} // namespace

struct PxImageTGA::Header {
    BYTE idLength;
    BYTE colorMapType;
    BYTE imageType;
    WORD mapFirst;
    WORD mapLength;
    BYTE mapEntrySize;
    WORD width;
    WORD height;
    BYTE depth;
    BYTE descriptor;
    // Rounds up to whole bytes, so 15 bits take 2 bytes just as 16 do.
    int bytesPerPixel() const { return (depth + 7) / 8; }
    bool compressed() const { return imageType >= 9; }
};

// A run-length packet may run past the end of a line; what is left of it carries on into the
// next line.
struct PxImageTGA::RunState {
    // Pixels of the current packet not yet delivered; 0 makes ReadLine fetch a new packet.
    int remaining = 0;
    bool isRun = false;
    BYTE value[4] = {};
};

// Reads the 18 fixed bytes and refuses combinations the later steps can't handle; ReadColorMap,
// ReadLine and StoreLine rely on these checks instead of repeating them. Two-byte fields are
// assembled from single bytes, so the host's byte order doesn't matter.
bool PxImageTGA::ReadHeader(PxFile* file, Header& h)
{
    BYTE raw[18];
    if (file->Read(raw, 1, sizeof(raw)) != sizeof(raw))
        return Fail(kNotTga);
    h.idLength = raw[0];
    h.colorMapType = raw[1];
    h.imageType = raw[2];
    h.mapFirst = Le16(raw + 3);
    h.mapLength = Le16(raw + 5);
    h.mapEntrySize = raw[7];
    h.width = Le16(raw + 12);
    h.height = Le16(raw + 14);
    h.depth = raw[16];
    h.descriptor = raw[17];

    switch (h.imageType) {
    case 1: case 2: case 3: case 9: case 10: case 11:
        break;
    default:
        return Fail(kUnknownType);
    }
    if (h.width == 0 || h.height == 0 || h.depth == 0 || h.mapLength > 256)
        return Fail(kBadHeader);
    if (h.depth != 8 && h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32)
        return Fail(kBadHeader);
    if (h.colorMapType > 1)
        return Fail(kBadHeader);
    // A colour map must fit the 256 palette entries and use an entry size we can read.
    if (h.colorMapType == 1) {
        if (h.mapEntrySize != 15 && h.mapEntrySize != 16 && h.mapEntrySize != 24 && h.mapEntrySize != 32)
            return Fail(kBadHeader);
        // Keeps mapFirst + i within a byte in ReadColorMap: a first index of 250 with 6 entries
        // ends at 255, with 7 it is refused.
        if (unsigned(h.mapFirst) + h.mapLength > 256)
            return Fail(kBadHeader);
    }
    const bool mapped = h.imageType == 1 || h.imageType == 9;
    const bool grey = h.imageType == 3 || h.imageType == 11;
    // Mapped and grey pixels must be 8 bits and true colour more than 8, which lets Decode and
    // StoreLine choose the pixel layout from the depth alone.
    if ((mapped && (h.colorMapType != 1 || h.depth != 8)) || (grey && h.depth != 8) || (!mapped && !grey && h.depth == 8))
        return Fail(kBadHeader);
    return true;
}

// Must run after Create, as the number of palette colours tells whether the entries are kept, and
// before the first ReadLine, as the map lies between the image ID and the pixels.
bool PxImageTGA::ReadColorMap(PxByteSource& in, const Header& h)
{
    if (h.colorMapType != 1)
        return true;
    const int entryBytes = (h.mapEntrySize + 7) / 8;
    const bool usePalette = GetNumColors() != 0;
    for (int i = 0; i < h.mapLength; ++i) {
        BYTE e[4] = {};
        if (in.Read(e, entryBytes) != size_t(entryBytes))
            return Fail(kTruncated);
        if (!usePalette)
            continue;   // a true-colour file may still carry a map; it is skipped
        BYTE bgr[3];
        // Two-byte entries are 5-5-5 colours; longer ones start with blue, green, red, and a
        // fourth byte is dropped.
        if (entryBytes == 2)
            Expand555(Le16(e), bgr);
        else
            memcpy(bgr, e, 3);
        SetPaletteColor(BYTE(h.mapFirst + i), bgr[2], bgr[1], bgr[0], 0);
    }
    return true;
}

// Fills one line with pixels as stored; false means the data ran out. The caller passes the same
// run for all lines, because a packet can outlast one: with 100 pixels a line, a run of 128 fills
// the first and leaves 28 for the second.
bool PxImageTGA::ReadLine(PxByteSource& in, const Header& h, RunState& run, BYTE* line)
{
    const int bpp = h.bytesPerPixel();
    const size_t lineBytes = size_t(h.width) * bpp;
    if (!h.compressed())
        return in.Read(line, lineBytes) == lineBytes;

    size_t pos = 0;
    while (pos < lineBytes) {
        if (run.remaining == 0) {
            const int packet = in.Get();
            if (packet < 0)
                return false;
            // The top bit marks a run and the low seven hold the count less one: 131 is a run of 4
            // pixels, 3 is a packet of 4 literal pixels.
            run.isRun = packet >= 128;
            run.remaining = (packet & 127) + 1;
            if (run.isRun && in.Read(run.value, bpp) != size_t(bpp))
                return false;
        }
        const size_t left = (lineBytes - pos) / bpp;
        const size_t n = size_t(run.remaining) < left ? size_t(run.remaining) : left;
        if (run.isRun) {
            for (size_t k = 0; k < n; ++k)
                memcpy(line + pos + k * bpp, run.value, bpp);
        } else if (in.Read(line + pos, n * bpp) != n * bpp) {
            return false;
        }
        pos += n * bpp;
        run.remaining -= int(n);
    }
    return true;
}

// Puts one file line into its picture row, turning 16-bit pixels into 24 bits and taking the
// fourth byte of 32-bit pixels as alpha.
void PxImageTGA::StoreLine(const Header& h, const BYTE* line, long fileLine)
{
    const long height = h.height;
    const long row = (h.descriptor & kTopDown) ? height - 1 - fileLine : fileLine;
    BYTE* dst = GetBits(DWORD(row));
    const bool mirror = (h.descriptor & kRightToLeft) != 0;
    const int bpp = h.bytesPerPixel();
    for (long x = 0; x < long(h.width); ++x) {
        const long tx = mirror ? long(h.width) - 1 - x : x;
        const BYTE* src = line + size_t(x) * bpp;
        switch (h.depth) {
        case 8:
            dst[tx] = src[0];
            break;
        case 15:
        case 16:
            Expand555(Le16(src), dst + tx * 3);
            break;
        default:
            memcpy(dst + tx * 3, src, 3);
            if (h.depth == 32)
                AlphaSet(tx, row, src[3]);
            break;
        }
    }
}

bool PxImageTGA::Decode(PxFile* file)
{
    if (!file)
        return Fail(PXERR_NULL_FILE);
    Header h;
    if (!ReadHeader(file, h))
        return false;
    if (GetEscape() == -1) {
        m_head.biWidth = h.width;
        m_head.biHeight = h.height;
        m_info.dwType = PXIMAGE_FORMAT_TGA;
        return true;
    }

    // The pixels must be able to come from what is left of the file (a run packet holds at
    // most 128 pixels) before anything is allocated for them.
    const long size = file->Size(), here = file->Tell();
    const uint64_t pixels = uint64_t(h.width) * h.height;
    // A lower bound that leaves out the image ID and colour map: 300 run-length pixels of 24 bits
    // need at least 3 packets of 1 + 3 bytes, 12 in all; uncompressed they need 900.
    const uint64_t least = h.compressed() ? (pixels + 127) / 128 * (1 + h.bytesPerPixel()) : pixels * h.bytesPerPixel();
    if (size >= 0 && here >= 0 && least > uint64_t(size - here))
        return Fail(kTruncated);
    PxByteSource in(file);
    if (!in.Skip(h.idLength))
        return Fail(kTruncated);
    // Pixels of 15 and 16 bits widen to 24, and the fourth byte of 32-bit ones goes to separate
    // alpha, so the picture has one of just two depths.
    const DWORD bpp = h.depth == 8 ? 8 : 24;
    if (!Create(h.width, h.height, bpp, PXIMAGE_FORMAT_TGA))
        return Fail(kCreateFailed);
    if (h.depth == 32)
        AlphaCreate(255);
    if (GetEscape())
        return Fail(kCancelled);
    if (h.imageType == 3 || h.imageType == 11)
        SetGrayRamp();
    if (!ReadColorMap(in, h))
        return false;

    std::vector<BYTE> line(size_t(h.width) * h.bytesPerPixel());
    RunState run;
    for (long y = 0; y < long(h.height); ++y) {
        if (GetEscape())
            return Fail(kCancelled);
        if (!ReadLine(in, h, run, line.data()))
            return Fail(kTruncated);
        StoreLine(h, line.data(), y);
    }
    return true;
}

// Writes uncompressed files: 8-bit pictures with a palette, deeper ones as 24 bits, or 32 when
// there is alpha. The zeros left in head mean no image ID and no top-down bit, which matches
// writing the rows from 0 upwards.
bool PxImageTGA::Encode(PxFile* file)
{
    if (EncodeSafeCheck(file))
        return false;
    if (GetBpp() < 8)
        return Fail(kBadDepth);

    const bool indexed = GetBpp() == 8;
    const bool alpha = !indexed && AlphaIsValid();
    BYTE head[18] = {};
    head[1] = IsIndexed() ? 1 : 0;
    head[2] = indexed ? 1 : 2;
    if (indexed) {
        PutLe16(head + 5, 256);
        head[7] = 24;
    }
    PutLe16(head + 12, GetWidth());
    PutLe16(head + 14, GetHeight());
    head[16] = indexed ? 8 : (alpha ? 32 : 24);
    if (file->Write(head, 1, sizeof(head)) != sizeof(head))
        return Fail("can't write TGA file");

    // The header promises 256 entries, so the full table is written and unused ones stay black.
    if (indexed) {
        BYTE map[256 * 3] = {};
        const RGBQUAD* pal = GetPalette();
        for (DWORD i = 0; i < GetNumColors() && i < 256; ++i) {
            map[i * 3] = pal[i].rgbBlue;
            map[i * 3 + 1] = pal[i].rgbGreen;
            map[i * 3 + 2] = pal[i].rgbRed;
        }
        if (file->Write(map, 1, sizeof(map)) != sizeof(map))
            return Fail("can't write TGA file");
    }

    const DWORD width = GetWidth();
    const size_t pixelBytes = indexed ? 1 : (alpha ? 4 : 3);
    std::vector<BYTE> line(width * pixelBytes);
    for (DWORD y = 0; y < GetHeight(); ++y) {
        const BYTE* src = GetBits(y);
        if (alpha) {
            const BYTE* a = AlphaGetPointer(0, long(y));
            for (DWORD x = 0; x < width; ++x) {
                memcpy(&line[x * 4], src + x * 3, 3);
                line[x * 4 + 3] = a[x];
            }
        } else {
            // The length counts pixels only, so padding at the end of a picture row stays out of
            // the file.
            memcpy(line.data(), src, line.size());
        }
        if (file->Write(line.data(), 1, line.size()) != line.size())
            return Fail("can't write TGA file");
    }
    return true;
}
