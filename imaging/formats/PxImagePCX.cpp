// PxImagePCX: ZSoft PCX reader and writer.
#include "PxImagePCX.h"

#include "PxByteSource.h"
#include "PxCodecHelpers.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr char kCantRead[] = "Can't read PCX image";
constexpr char kNotPcx[] = "Error: Not a PCX file";
constexpr char kUnknownEncoding[] = "PCX file has unknown encoding scheme";
constexpr char kTooManyPlanes[] = "Can't handle image with more than 4 planes";
constexpr char kCancelled[] = "Cancelled";
constexpr char kCorrupted[] = "corrupted PCX";
constexpr char kTruncated[] = "truncated PCX file";
constexpr char kRunPastEnd[] = "repeat count spans end of image";
constexpr char kBadColorMap[] = "bad color map signature";
constexpr char kPlanesToPixels[] = "PCX_PlanesToPixels: more than 4 planes or more than 1 bit per pixel";
constexpr char kCantWriteHeader[] = "cannot write PCX header";
constexpr char kCantWrite[] = "cannot write PCX file";

// Encode writes this byte between the picture data and the 768-byte palette, and ReadPalette
// refuses an 8-bit indexed picture without it.
constexpr BYTE kPaletteSignature = 12;

// Builds the value from single bytes, low byte first, so the result does not depend on the
// machine's byte order: 0x80, 0x02 gives 640.
inline WORD Le16(const BYTE* p)
{
    return WORD(p[0] | (p[1] << 8));
}

inline void PutLe16(BYTE* p, unsigned v)
{
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}

// Packed pixels of one plane, most significant bits first.
void UnpackPixels(BYTE* dst, const BYTE* src, long width, int bits)
{
    // Needs bits to be 1, 2, 4 or 8, which Decode checks. With 2 bits, the byte 0x1B holds four
    // pixels, taken with shifts 6, 4, 2 and 0, giving 0, 1, 2, 3.
    const int perByte = 8 / bits;
    const BYTE mask = BYTE((1 << bits) - 1);
    for (long x = 0; x < width; ++x) {
        const int shift = 8 - bits * (1 + int(x % perByte));
        dst[x] = BYTE((src[x / perByte] >> shift) & mask);
    }
}

// Bit i of each pixel index comes from plane i.
void PlanesToPixels(BYTE* dst, const BYTE* src, long width, int planes, long bytesPerLine)
{
    // The plane lines lie one after another, bytesPerLine apart. Pixel 9 is bit 0x40 of byte 1 in
    // each plane; set in planes 0 and 2 only, it gives index 5.
    for (long x = 0; x < width; ++x) {
        BYTE index = 0;
        for (int p = 0; p < planes; ++p) {
            if (src[p * bytesPerLine + x / 8] & (0x80 >> (x % 8)))
                index |= BYTE(1 << p);
        }
        dst[x] = index;
    }
}

// Runs of equal bytes, at most 63 long; a run of one byte below 192 is written as the byte.
void PackLine(std::vector<BYTE>& out, const BYTE* line, size_t length)
{
    size_t i = 0;
    while (i < length) {
        const BYTE v = line[i];
        size_t n = 1;
        while (i + n < length && line[i + n] == v && n < 63)
            ++n;
        // A single byte of 192 or more also needs a count in front, since Decoder takes such a
        // byte for a count: 200 alone becomes 0xC1, 0xC8. A hundred equal bytes become a run of 63
        // and one of 37.
        if (n > 1 || v >= 0xC0)
            out.push_back(BYTE(0xC0 | n));
        out.push_back(v);
        i += n;
    }
}

} // namespace

// Keeps the header as the raw 128 bytes of the file, so Decode and Encode move it in one call and
// no struct padding can shift a field.
struct PxImagePCX::Header {
    BYTE raw[128];
    int bits() const { return raw[3]; }
    int planes() const { return raw[65]; }
    long bytesPerLine() const { return Le16(raw + 66); }
    // Both corners belong to the picture, so 0 and 639 give 640. A right edge left of the left
    // edge gives zero or less, which Decode refuses.
    long width() const { return long(Le16(raw + 8)) - long(Le16(raw + 4)) + 1; }
    long height() const { return long(Le16(raw + 10)) - long(Le16(raw + 6)) + 1; }
};

// Run-length decoding of the whole picture, one row of planes at a time; a run may carry on
// from one row into the next but not past the end of the picture.
struct PxImagePCX::Decoder {
    PxByteSource& in;
    size_t left;          // bytes of picture data still to come
    // Bytes of runValue not yet handed out. They outlive a call of Next, which is how a run
    // carries on into the following row.
    int runLength = 0;
    BYTE runValue = 0;

    // 1 on success, 0 at the end of the stream, -1 for a run past the end of the picture.
    int Next(BYTE* dst, size_t n)
    {
        size_t pos = 0;
        while (pos < n) {
            if (runLength == 0) {
                const int c = in.Get();
                if (c < 0)
                    return 0;
                // A byte of 192 or more is a count in its low six bits, followed by the value; a
                // smaller byte stands for itself.
                if (c > 0xC0 - 1) {
                    const int v = in.Get();
                    if (v < 0)
                        return 0;
                    runLength = c & 63;
                    runValue = BYTE(v);
                    // left drops only when a row is complete, so pos must be taken off here. With
                    // left at 100 and pos at 90, a run of 10 fits and one of 11 is refused.
                    if (size_t(runLength) > left - pos)
                        return -1;
                    // Going round the loop again also copes with a count of zero, which stores
                    // nothing and moves on to the next code.
                    continue;
                }
                runLength = 1;
                runValue = BYTE(c);
            }
            // A run of 20 with 5 bytes of room in the row gives 5 now and keeps 15 for the next
            // call.
            const size_t take = size_t(runLength) < n - pos ? size_t(runLength) : n - pos;
            memset(dst + pos, runValue, take);
            pos += take;
            runLength -= int(take);
        }
        left -= n;
        return 1;
    }
};

// Must run after the last row is decoded, because the 256-colour palette follows the picture data
// in the same byte source. Smaller palettes come from the header, already in memory.
bool PxImagePCX::ReadPalette(PxByteSource& in, const Header& h)
{
    if (!IsIndexed())
        return true;
    RGBQUAD pal[256] = {};
    for (int i = 0; i < 16; ++i) {
        pal[i].rgbRed = h.raw[16 + i * 3];
        pal[i].rgbGreen = h.raw[16 + i * 3 + 1];
        pal[i].rgbBlue = h.raw[16 + i * 3 + 2];
    }
    if (h.bits() == 8 && h.planes() == 1) {
        // No run may pass the end of the picture, so the decoder has stopped exactly in front of
        // the signature. A stream that ends here fails this test too.
        if (in.Get() != kPaletteSignature)
            return Fail(kBadColorMap);
        BYTE rgb[768];
        if (in.Read(rgb, sizeof(rgb)) != sizeof(rgb))
            return Fail(kTruncated);
        for (int i = 0; i < 256; ++i) {
            pal[i].rgbRed = rgb[i * 3];
            pal[i].rgbGreen = rgb[i * 3 + 1];
            pal[i].rgbBlue = rgb[i * 3 + 2];
        }
    } else if (h.bits() == 1 && h.planes() == 1) {
        pal[0] = RGBQUAD{0, 0, 0, 0};
        pal[1] = RGBQUAD{255, 255, 255, 0};
    }
    SetPalette(pal, GetNumColors());
    return true;
}

void PxImagePCX::StoreRow(const Header& h, const BYTE* planes, long y)
{
    const long width = long(GetWidth());
    const long bpl = h.bytesPerLine();
    // The file stores the top row first while the picture's rows run bottom-up, so file row 0 goes
    // to row height - 1.
    const DWORD row = GetHeight() - 1 - DWORD(y);
    if (h.bits() == 8 && h.planes() >= 3) {
        BYTE* dst = GetBits(row);
        for (long x = 0; x < width; ++x) {
            // The planes come as red, green, blue, and the pixel is stored blue first, hence the
            // reversed plane order.
            dst[x * 3] = planes[2 * bpl + x];
            dst[x * 3 + 1] = planes[bpl + x];
            dst[x * 3 + 2] = planes[x];
            if (h.planes() == 4)
                AlphaSet(x, long(row), planes[3 * bpl + x]);
        }
        return;
    }
    std::vector<BYTE> indices(static_cast<size_t>(width));
    if (h.planes() == 1)
        UnpackPixels(indices.data(), planes, width, h.bits());
    else
        PlanesToPixels(indices.data(), planes, width, h.planes(), bpl);
    for (long x = 0; x < width; ++x)
        SetPixelIndex(x, long(row), indices[size_t(x)]);
}

bool PxImagePCX::Decode(PxFile* file)
{
    if (!file)
        return Fail(PXERR_NULL_FILE);
    Header h;
    if (file->Read(h.raw, 1, sizeof(h.raw)) != sizeof(h.raw))
        return Fail(kCantRead);
    if (h.raw[0] != 10)
        return Fail(kNotPcx);
    if (h.raw[2] != 1)
        return Fail(kUnknownEncoding);
    const long width = h.width(), height = h.height();
    if (width < 1 || height < 1)
        return Fail(kCorrupted);
    SetXDPI(Le16(h.raw + 12));
    SetYDPI(Le16(h.raw + 14));
    // An escape value of -1 asks for the header only: size, resolution and format are set, and the
    // call succeeds without creating pixels or checking depth and planes.
    if (GetEscape() == -1) {
        m_head.biWidth = width;
        m_head.biHeight = height;
        m_info.dwType = PXIMAGE_FORMAT_PCX;
        return true;
    }

    const int bits = h.bits(), planes = h.planes();
    if (planes > 4)
        return Fail(kTooManyPlanes);
    if (planes < 1 || (bits != 1 && bits != 2 && bits != 4 && bits != 8))
        return Fail(kCorrupted);
    // After this test and the next, what remains is one plane of 1, 2, 4 or 8 bits, two to four
    // planes of 1 bit, or three or four planes of 8 bits.
    if (planes > 1 && bits == 8 && planes < 3)
        return Fail(kPlanesToPixels);
    if (planes > 1 && bits != 1 && bits != 8)
        return Fail(kPlanesToPixels);
    // Every plane line must hold the whole width of the picture.
    if (h.bytesPerLine() < (width * bits + 7) / 8)
        return Fail(kCorrupted);

    // Every two bytes of run-length data give at most 63 bytes of picture.
    const long size = file->Size(), here = file->Tell();
    // Checked before Create allocates the picture. 640 x 480 in one 8-bit plane is 307200 bytes,
    // at least 4877 runs or 9754 bytes of file; the test allows a shortfall of two.
    const uint64_t dataBytes = uint64_t(h.bytesPerLine()) * planes * uint64_t(height);
    if (size >= 0 && here >= 0 && (dataBytes + 62) / 63 * 2 > uint64_t(size - here) + 2)
        return Fail(kTruncated);
    DWORD bpp;
    if (bits == 8 && planes >= 3)
        bpp = 24;
    else if (bits == 1 && planes > 1)
        bpp = 4;   // two to four bit planes make an index of up to four bits
    else
        bpp = DWORD(bits);
    if (!Create(DWORD(width), DWORD(height), bpp, PXIMAGE_FORMAT_PCX))
        return Fail("");
    // The alpha plane must exist before StoreRow fills it from the fourth plane.
    if (planes == 4 && bits == 8)
        AlphaCreate(255);
    if (GetEscape())
        return Fail(kCancelled);

    // The row decoder and ReadPalette share this one source, so the palette is read from where the
    // rows ended.
    PxByteSource in(file);
    const size_t lineBytes = size_t(h.bytesPerLine()) * planes;
    Decoder rle{in, lineBytes * size_t(height)};
    std::vector<BYTE> line(lineBytes);
    for (long y = 0; y < height; ++y) {
        if (GetEscape())
            return Fail(kCancelled);
        // One call fetches the lines of all planes of a row, padding included, which is the layout
        // StoreRow expects.
        const int got = rle.Next(line.data(), lineBytes);
        if (got == 0)
            return Fail(kTruncated);
        if (got < 0)
            return Fail(kRunPastEnd);
        StoreRow(h, line.data(), y);
    }
    return ReadPalette(in, h);
}

bool PxImagePCX::Encode(PxFile* file)
{
    if (EncodeSafeCheck(file))
        return false;
    const long width = long(GetWidth()), height = long(GetHeight());
    const WORD bpp = GetBpp();
    Header h;
    memset(h.raw, 0, sizeof(h.raw));
    h.raw[0] = 10;
    h.raw[1] = 5;
    h.raw[2] = 1;
    PutLe16(h.raw + 8, unsigned(width - 1));
    PutLe16(h.raw + 10, unsigned(height - 1));
    PutLe16(h.raw + 12, unsigned(GetXDPI()));
    PutLe16(h.raw + 14, unsigned(GetYDPI()));
    PutLe16(h.raw + 68, IsIndexed() ? 0 : 1);

    // Only a 24-bit picture gets a fourth 8-bit plane; alpha on an indexed picture is not written.
    const bool alpha = bpp == 24 && AlphaIsValid();
    int planes;
    long bpl;
    if (bpp >= 8) {
        h.raw[3] = 8;
        planes = IsIndexed() ? 1 : (alpha ? 4 : 3);
        bpl = width;
    } else {
        h.raw[3] = 1;
        // A 16-colour picture is split into four one-bit planes, which Decode joins again into a
        // 4-bit picture.
        planes = GetNumColors() == 16 ? 4 : 1;
        bpl = (width + 7) / 8;
        if (planes == 1) {
            memset(h.raw + 19, 255, 3);   // colour 0 black, colour 1 white
        } else {
            for (int i = 0; i < 16; ++i) {
                const RGBQUAD c = GetPaletteColor(BYTE(i));
                h.raw[16 + i * 3] = c.rgbRed;
                h.raw[16 + i * 3 + 1] = c.rgbGreen;
                h.raw[16 + i * 3 + 2] = c.rgbBlue;
            }
        }
    }
    // Rounds the line length up to an even number: a width of 5 at 8 bits takes 6 bytes. The
    // header must carry the rounded value, since readers step from plane to plane by it.
    bpl += bpl & 1;
    h.raw[65] = BYTE(planes);
    PutLe16(h.raw + 66, unsigned(bpl));
    if (file->Write(h.raw, 1, sizeof(h.raw)) != sizeof(h.raw))
        return Fail(kCantWriteHeader);

    // A white-on-black 1-bit palette is written with its indices inverted, as PCX readers
    // take index 1 as white; the picture itself is left as it is.
    const bool invert = bpp == 1 && CompareLuminance(GetPaletteColor(0), GetPaletteColor(1)) > 0;

    std::vector<BYTE> out;
    std::vector<BYTE> line(size_t(bpl) * planes, 0);
    for (long y = height - 1; y >= 0; --y) {
        // The bit planes are built by OR-ing, so bits of the previous row must go first. This also
        // keeps the padding byte zero.
        std::fill(line.begin(), line.end(), 0);
        const BYTE* src = GetBits(DWORD(y));
        if (bpp == 24) {
            for (long x = 0; x < width; ++x) {
                line[x] = src[x * 3 + 2];
                line[bpl + x] = src[x * 3 + 1];
                line[2 * bpl + x] = src[x * 3];
                if (alpha)
                    line[3 * bpl + x] = AlphaGetUnchecked(x, y);
            }
        } else if (bpp == 8) {
            memcpy(line.data(), src, size_t(width));
        } else {
            for (long x = 0; x < width; ++x) {
                BYTE index = GetPixelIndexUnchecked(x, y);
                if (invert)
                    index = BYTE(1 - index);
                for (int p = 0; p < planes; ++p) {
                    if (index & (1 << p))
                        line[size_t(p * bpl + x / 8)] |= BYTE(0x80 >> (x % 8));
                }
            }
        }
        // Packing each plane line separately ends every run at the line's end, though Decode would
        // accept runs that cross it.
        for (int p = 0; p < planes; ++p)
            PackLine(out, line.data() + size_t(p) * bpl, size_t(bpl));
    }
    // The palette follows the packed rows directly, uncompressed: the signature and 256 red,
    // green, blue triples, 769 bytes in all.
    if (bpp == 8) {
        out.push_back(kPaletteSignature);
        for (int i = 0; i < 256; ++i) {
            const RGBQUAD c = GetPaletteColor(BYTE(i));
            out.push_back(c.rgbRed);
            out.push_back(c.rgbGreen);
            out.push_back(c.rgbBlue);
        }
    }
    if (file->Write(out.data(), 1, out.size()) != out.size())
        return Fail(kCantWrite);
    return true;
}
