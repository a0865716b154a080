// PxImageSKA: SKA reader and writer.
#include "PxImageSKA.h"

#include <cstring>
#include <vector>

namespace {

constexpr char kTooDeep[] = "SKA Images must be 8 bit or less";
constexpr char kCantWrite[] = "can't write SKA file";
constexpr char kNotSka[] = "Not an SKA file";
constexpr char kTruncated[] = "truncated SKA file";
constexpr DWORD kSignature = 0x01000000;
constexpr size_t kHeaderBytes = 9;
constexpr size_t kPaletteBytes = 768;

DWORD Word16(const BYTE* p)
{
    return DWORD(p[0] | (p[1] << 8));
}

// Bytes 5 to 8 are joined lowest first, so the signature is met by 0, 0, 0, 1, the same bytes
// Encode writes. Sizes of zero pass here; IsHeader adds that test for itself.
bool ValidHeader(const BYTE* h)
{
    const DWORD signature = DWORD(h[5]) | (DWORD(h[6]) << 8) | (DWORD(h[7]) << 16) | (DWORD(h[8]) << 24);
    return signature == kSignature && Word16(h) < 32768 && Word16(h + 2) < 32768 && h[4] == 3;
}

} // namespace

bool PxImageSKA::IsHeader(const BYTE* head)
{
    return ValidHeader(head) && Word16(head) > 0 && Word16(head + 2) > 0;
}

bool PxImageSKA::Decode(PxFile* file)
{
    if (!file)
        return Fail(PXERR_NULL_FILE);
    // Taken before the header is read, because the length check below counts the header too and
    // the picture need not begin at offset 0.
    const long start = file->Tell();
    const long size = file->Size();
    BYTE h[kHeaderBytes];
    if (file->Read(h, 1, sizeof(h)) != sizeof(h))
        return Fail(kTruncated);
    const DWORD width = Word16(h);
    const DWORD height = Word16(h + 2);
    if (!ValidHeader(h))
        return Fail(kNotSka);
    // An escape value of -1 asks for the dimensions only, so neither palette nor pixels are read.
    if (GetEscape() == -1) {
        m_head.biWidth = LONG(width);
        m_head.biHeight = LONG(height);
        m_info.dwType = PXIMAGE_FORMAT_SKA;
        return true;
    }
    // A 2 x 2 picture needs 9 + 768 + 4 = 781 bytes from the start; less is refused before Create
    // is called. A negative size skips the test, and the short reads below then catch the
    // truncation.
    const uint64_t pixels = uint64_t(width) * height;
    if (size >= 0 && kHeaderBytes + kPaletteBytes + pixels > uint64_t(size - start))
        return Fail(kTruncated);
    if (!Create(width, height, 8, PXIMAGE_FORMAT_SKA))
        return false;
    BYTE rgb[kPaletteBytes];
    if (file->Read(rgb, 1, sizeof(rgb)) != sizeof(rgb))
        return Fail(kTruncated);
    SetPaletteTriples(rgb, 256);
    // Rows are stored top-down without padding.
    for (DWORD y = 0; y < height; ++y) {
        if (file->Read(GetBits(height - 1 - y), 1, width) != width)
            return Fail(kTruncated);
    }
    return true;
}

bool PxImageSKA::Encode(PxFile* file)
{
    if (EncodeSafeCheck(file))
        return false;
    if (GetBpp() > 8)
        return Fail(kTooDeep);
    const DWORD width = GetWidth(), height = GetHeight();
    BYTE h[kHeaderBytes] = {BYTE(width), BYTE(width >> 8), BYTE(height), BYTE(height >> 8), 3, 0, 0, 0, 1};
    // Pictures of fewer bits are written as 8 bits: a full palette and one byte per index.
    BYTE rgb[kPaletteBytes] = {};
    // Entries past the picture's own colours stay black, since the reader expects all 768 bytes.
    for (DWORD i = 0; i < GetNumColors() && i < 256; ++i) {
        const RGBQUAD c = GetPaletteColor(BYTE(i));
        rgb[i * 3] = c.rgbRed;
        rgb[i * 3 + 1] = c.rgbGreen;
        rgb[i * 3 + 2] = c.rgbBlue;
    }
    if (file->Write(h, 1, sizeof(h)) != sizeof(h) || file->Write(rgb, 1, sizeof(rgb)) != sizeof(rgb))
        return Fail(kCantWrite);
    std::vector<BYTE> row(width);
    // Row 0 is the bottom one, so counting down writes the top row first; testing before the
    // decrement lets the unsigned y end after row 0.
    for (DWORD y = height; y-- > 0;) {
        for (DWORD x = 0; x < width; ++x)
            row[x] = GetPixelIndexUnchecked(long(x), long(y));
        if (file->Write(row.data(), 1, width) != width)
            return Fail(kCantWrite);
    }
    return true;
}
