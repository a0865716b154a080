// PxImageWBMP: WBMP type 0 reader and writer.
#include "PxImageWBMP.h"

#include "PxByteSource.h"
#include "PxCodecHelpers.h"
#include "PxImageSKA.h"

#include <vector>

namespace {

constexpr char kNotWbmp[] = "Not a WBMP";
constexpr char kUnsupportedType[] = "Unsupported WBMP type";
constexpr char kCorrupted[] = "Corrupted WBMP";
constexpr char kTruncated[] = "truncated WBMP file";
constexpr char kCreateFailed[] = "WBMP Create failed";
constexpr char kCantSave[] = "Can't save this image as WBMP";
constexpr char kCantWrite[] = "can't write WBMP file";

// A multi-byte integer: 7-bit groups, most significant first, the top bit set on every byte
// but the last. False at the end of the stream or when the value outgrows 31 bits.
bool ReadMultiByte(PxByteSource& in, DWORD& value)
{
    value = 0;
    for (;;) {
        const int c = in.Get();
        if (c < 0 || value > (0x7FFFFFFFu >> 7))
            return false;
        value = (value << 7) | DWORD(c & 0x7F);
        if (!(c & 0x80))
            return true;
    }
}

void PutMultiByte(std::vector<BYTE>& out, DWORD value)
{
    BYTE groups[5];
    int n = 0;
    do {
        groups[n++] = BYTE(value & 0x7F);
        value >>= 7;
    } while (value);
    while (n > 1)
        out.push_back(BYTE(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

} // namespace

bool PxImageWBMP::Decode(PxFile* file)
{
    if (!file)
        return Fail(PXERR_NULL_FILE);
    const long start = file->Tell();
    const long size = file->Size();
    // An SKA header parses as a tiny WBMP when the width is 128 or a multiple of 256; the SKA
    // reader comes later in the automatic order, so such a stream is left to it.
    BYTE head[9];
    const bool skaHead = file->Read(head, 1, sizeof(head)) == sizeof(head) && PxImageSKA::IsHeader(head);
    file->Seek(start, SEEK_SET);
    if (skaHead)
        return Fail(kNotWbmp);
    PxByteSource in(file);
    DWORD type = 0, fixed = 0, width = 0, height = 0;
    if (!ReadMultiByte(in, type) || !ReadMultiByte(in, fixed) || !ReadMultiByte(in, width) ||
        !ReadMultiByte(in, height))
        return Fail(kNotWbmp);
    if (type != 0)
        return Fail(kUnsupportedType);
    // Type 0 has no extension headers: its fixed header is 0. Anything else is another format
    // whose first bytes happen to parse (an SKA picture 256, 512 ... pixels wide does).
    if (fixed != 0)
        return Fail(kNotWbmp);
    if (width < 1 || height < 1)
        return Fail(kCorrupted);
    if (GetEscape() == -1) {
        m_head.biWidth = LONG(width);
        m_head.biHeight = LONG(height);
        m_info.dwType = PXIMAGE_FORMAT_WBMP;
        return true;
    }
    // The rows must all be in the file before anything is allocated for them.
    const uint64_t rowBytes = (uint64_t(width) + 7) / 8;
    if (size >= 0 && rowBytes * height > uint64_t(size - start))
        return Fail(kTruncated);

    if (!Create(width, height, 1, PXIMAGE_FORMAT_WBMP))
        return Fail(kCreateFailed);
    SetGrayRamp();
    for (DWORD y = 0; y < height; ++y) {
        if (in.Read(GetBits(height - 1 - y), size_t(rowBytes)) != rowBytes)
            return Fail(kTruncated);
    }
    return true;
}

bool PxImageWBMP::Encode(PxFile* file)
{
    if (EncodeSafeCheck(file))
        return false;
    if (GetBpp() != 1)
        return Fail(kCantSave);
    std::vector<BYTE> out;
    PutMultiByte(out, 0);
    out.push_back(0);
    PutMultiByte(out, GetWidth());
    PutMultiByte(out, GetHeight());
    // WBMP bits are 1 for white; a palette whose first entry is the brighter one is written
    // inverted so the picture keeps its look.
    const bool invert = CompareLuminance(GetPaletteColor(0), GetPaletteColor(1)) > 0;
    const size_t rowBytes = (size_t(GetWidth()) + 7) / 8;
    const BYTE lastMask = BYTE(0xFF << ((8 - GetWidth() % 8) % 8));
    for (DWORD y = GetHeight(); y-- > 0;) {
        const BYTE* row = GetBits(y);
        for (size_t i = 0; i < rowBytes; ++i) {
            BYTE b = invert ? BYTE(~row[i]) : row[i];
            if (i + 1 == rowBytes)
                b &= lastMask;
            out.push_back(b);
        }
    }
    if (file->Write(out.data(), 1, out.size()) != out.size())
        return Fail(kCantWrite);
    return true;
}
