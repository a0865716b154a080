// PxImageICO: icon and cursor reader, icon writer.
#include "PxImageICO.h"

#include "PxCodecHelpers.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

#pragma pack(push, 1)
// Reads one picture out of an icon or cursor file and writes pictures back as icons. Decode goes
// from the file header to the directory, picks the entry named by the frame field, and either
// hands a PNG entry to the PNG reader or reads a bitmap header, palette, pixels and AND mask
// itself. ApplyAndMask then turns the mask into the simplest transparency the picture can carry.
// Encode works in steps chosen by append and pageCount: for several icons the header comes first,
// then the directory entries, then the data, with m_dwImageOffset carrying the running data
// position from one entry to the next.
struct IconHeader {
    WORD idReserved;
    WORD idType;    // 1 icon, 2 cursor
    WORD idCount;
};
struct IconDirEntry {
    BYTE bWidth;
    BYTE bHeight;
    BYTE bColorCount;
    BYTE bReserved;
    WORD wPlanes;
    WORD wBitCount;
    DWORD dwBytesInRes;
    DWORD dwImageOffset;
};
#pragma pack(pop)
// Both structs are read and written as raw bytes, so padding added by the compiler would shift
// each field after it; the build stops if that happens.
static_assert(sizeof(IconHeader) == 6 && sizeof(IconDirEntry) == 16);

// Inverts the colours of an image: the palette of an indexed one, the bytes of a true-colour one.
void InvertColours(PxImage& img)
{
    // An indexed picture is inverted through its palette alone and its pixel indices stay as they
    // are. The reserved byte is passed through unchanged because it can hold palette alpha.
    if (RGBQUAD* pal = img.GetPalette()) {
        for (DWORD i = 0; i < img.GetNumColors(); ++i) {
            RGBQUAD c = pal[i];
            img.SetPaletteColor(BYTE(i), BYTE(255 - c.rgbRed), BYTE(255 - c.rgbGreen), BYTE(255 - c.rgbBlue),
                                c.rgbReserved);
        }
        return;
    }
    // Just the colour bytes of a row are inverted, not the padding that may follow them: a
    // 10-pixel row has 30.
    const DWORD bytes = img.GetWidth() * 3;
    for (DWORD y = 0; y < img.GetHeight(); ++y) {
        BYTE* row = img.GetBits(y);
        for (DWORD i = 0; i < bytes; ++i)
            row[i] = BYTE(255 - row[i]);
    }
}

constexpr char kTruncated[] = "truncated icon file";

// Icon entries hold either a whole PNG file or a bitmap header; only the data can tell which
// (a 256-pixel entry says 0 by 0 either way).
bool StartsWithPng(PxFile* file, long at)
{
    static const BYTE kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    BYTE head[8] = {};
    // A file with fewer than 8 bytes left at this place counts as not PNG instead of as an error.
    const bool png = file->Seek(at, SEEK_SET) && file->Read(head, 1, 8) == 8 &&
                     std::memcmp(head, kSignature, 8) == 0;
    // The position goes back to the start of the entry whatever the test gave, so the signature is
    // not lost to a reader that follows.
    file->Seek(at, SEEK_SET);
    return png;
}

inline bool MaskBit(const BYTE* row, DWORD x)
{
    // The leftmost pixel is the highest bit of a byte. For x = 10 this takes byte 1 and shifts it
    // right by 5.
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

inline bool SameColour(RGBQUAD a, RGBQUAD b)
{
    return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed;
}

} // namespace

// ---- Reading ----

// An entry holding a whole PNG file, read through the PNG reader of the dispatch.
bool PxImageICO::DecodePngEntry(PxFile* file, long count)
{
    PxImage png;
    png.CopyInfo(*this);
    // The frame number selects an icon in the directory and means nothing inside the embedded PNG,
    // which is a single picture.
    png.SetFrame(0);
    if (!png.PxImage::Decode(file, PXIMAGE_FORMAT_PNG))
        return Fail(png.GetLastError());
    Transfer(png, true);
    // The count and type are set after the transfer, so the object describes the icon file and not
    // the PNG it came from.
    m_nNumFrames = count;
    m_info.dwType = PXIMAGE_FORMAT_ICO;
    return true;
}

bool PxImageICO::Decode(PxFile* file)
{
    if (!file)
        return Fail(PXERR_NULL_FILE);
    const long start = file->Tell();
    IconHeader header;
    if (file->Read(&header, sizeof(header), 1) != 1)
        return Fail(kTruncated);
    if (LittleEndian16(header.idReserved) != 0 || (LittleEndian16(header.idType) != 1 && LittleEndian16(header.idType) != 2))
        return Fail("");
    const long count = LittleEndian16(header.idCount);
    // Stored before the frame number is checked, so a caller that asked for a frame out of range
    // can still learn how many icons there are.
    m_nNumFrames = count;
    std::vector<IconDirEntry> entries(static_cast<size_t>(count));
    if (count == 0)
        return Fail("");
    if (file->Read(entries.data(), sizeof(IconDirEntry), size_t(count)) != size_t(count))
        return Fail(kTruncated);
    const long frame = m_info.nFrame;
    if (frame < 0 || frame >= count)
        return Fail("");
    IconDirEntry entry = entries[size_t(frame)];
    entry.dwImageOffset = LittleEndian32(entry.dwImageOffset);
    // Offsets in the directory count from the icon header, which need not be at the start of the
    // stream: with the header at 100 and an offset of 22 the data is at 122. Masking the top bit
    // keeps the offset from turning negative where long has 32 bits.
    const long dataStart = start + long(entry.dwImageOffset & 0x7FFFFFFF);
    const bool pngEntry = StartsWithPng(file, dataStart);

    if (m_info.nEscape == -1) {
        if (pngEntry) {
            file->Seek(dataStart, SEEK_SET);
            return DecodePngEntry(file, count);
        }
        // With escape -1 only the dimensions are wanted, and for a bitmap entry the directory has
        // them. A size byte cannot hold 256, so 0 stands for it.
        m_head.biWidth = entry.bWidth ? entry.bWidth : 256;
        m_head.biHeight = entry.bHeight ? entry.bHeight : 256;
        m_info.dwType = PXIMAGE_FORMAT_ICO;
        return true;
    }

    if (!file->Seek(dataStart, SEEK_SET))
        return Fail(kTruncated);
    if (pngEntry)
        return DecodePngEntry(file, count);

    BITMAPINFOHEADER bi;
    if (file->Read(&bi, sizeof(bi), 1) != 1)
        return Fail(kTruncated);
    LittleEndianHeader(&bi);
    const DWORD w = entry.bWidth ? entry.bWidth : 256;
    const DWORD h = entry.bHeight ? entry.bHeight : 256;
    // The size comes from the directory and not from the bitmap header, whose height covers the
    // colour rows and the mask rows together.
    if (!Create(w, h, bi.biBitCount, PXIMAGE_FORMAT_ICO))
        return Fail("");
    m_nNumFrames = count;

    if (IsIndexed()) {
        // A used-colour count of 0 means a full palette. When the file has fewer entries than the
        // picture, the rest stay black.
        const DWORD fileEntries = bi.biClrUsed ? bi.biClrUsed : GetNumColors();
        const DWORD n = fileEntries < GetNumColors() ? fileEntries : GetNumColors();
        std::vector<RGBQUAD> pal(GetNumColors(), RGBQUAD{0, 0, 0, 0});
        if (file->Read(pal.data(), sizeof(RGBQUAD), n) != n)
            return Fail(kTruncated);
        // Surplus entries have to be stepped over or the pixels would be read from the middle of
        // the palette. A 16-colour picture with 256 stored entries reads 16 and skips 240 * 4 =
        // 960 bytes.
        if (fileEntries > n)
            file->Seek(long(uint64_t(fileEntries - n) * 4 > 0x7FFFFFFF ? 0x7FFFFFFF : (fileEntries - n) * 4), SEEK_CUR);
        SetPalette(pal.data(), GetNumColors());
    }

    if (bi.biBitCount > 24) {
        // Four bytes per pixel need no row padding, so the block is exactly w * h * 4 bytes. It is
        // split below into three colour bytes and a separate alpha plane, both in the file's row
        // order.
        const size_t n = size_t(w) * h * 4;
        std::vector<BYTE> work(n);
        if (file->Read(work.data(), 1, n) != n)
            return Fail(kTruncated);
        if (AlphaCreate(255)) {
            for (DWORD y = 0; y < h; ++y) {
                BYTE* row = GetBits(y);
                const BYTE* src = work.data() + size_t(y) * w * 4;
                BYTE* alpha = m_pAlpha + size_t(y) * w;
                for (DWORD x = 0; x < w; ++x) {
                    row[3 * x] = src[4 * x];
                    row[3 * x + 1] = src[4 * x + 1];
                    row[3 * x + 2] = src[4 * x + 2];
                    alpha[x] = src[4 * x + 3];
                }
            }
        }
    } else if (file->Read(m_pBits, 1, m_head.biSizeImage) != m_head.biSizeImage) {
        return Fail(kTruncated);
    }

    // Mask rows hold one bit per pixel, rounded up to 4 bytes: a width of 32 gives 4 bytes, a
    // width of 48 gives 8.
    const DWORD maskRow = ((w + 31) / 32) * 4;
    std::vector<BYTE> mask(size_t(maskRow) * h);
    // Some writers leave the mask out; a mask that stops part way is a file cut short, whose
    // transparency is lost.
    const size_t maskRead = file->Read(mask.data(), 1, mask.size());
    // No mask at all leaves the picture as it is, without a warning. A partial one is not applied,
    // but the pixels are kept and the call still succeeds, marked as incomplete.
    if (maskRead != mask.size()) {
        if (maskRead > 0) {
            SetIncomplete(true);
            SetLastError(PXWARN_INCOMPLETE);
        }
        return true;
    }
    ApplyAndMask(mask.data(), maskRow);
    return true;
}

// The AND mask: a set bit makes the pixel transparent.
void PxImageICO::ApplyAndMask(const BYTE* mask, DWORD maskRow)
{
    const DWORD w = GetWidth(), h = GetHeight();
    const size_t size = size_t(maskRow) * h;
    bool allSet = true;
    for (size_t i = 0; i < size && allSet; ++i)
        allSet = mask[i] == 255;
    // A mask with each bit set would hide the whole picture, so it is not applied as such: the
    // colours are inverted and index 0 is made the transparent one.
    if (allSet) {
        SetTransIndex(0);
        InvertColours(*this);
        return;
    }

    // Must be asked before AlphaCreate, after which a channel exists in either case and the icon's
    // own alpha could not be told from the one made here.
    const bool hadAlpha = AlphaIsValid();
    if (!AlphaCreate(255))
        return;
    long masked = 0, firstX = -1, firstY = -1;
    for (DWORD y = 0; y < h; ++y) {
        const BYTE* row = mask + size_t(y) * maskRow;
        for (DWORD x = 0; x < w; ++x) {
            if (!MaskBit(row, x))
                continue;
            m_pAlpha[size_t(y) * w + x] = 0;
            if (masked++ == 0) {
                firstX = long(x);
                firstY = long(y);
            }
        }
    }
    // A 32-bit icon keeps its own alpha channel; the simplifications below would flatten it.
    if (hadAlpha)
        return;
    if (masked == 0) {
        AlphaDelete();
        return;
    }

    // One transparent colour shared by every masked pixel.
    const RGBQUAD first = GetPixelColor(firstX, firstY, false);
    bool allSame = true;
    for (DWORD y = 0; y < h && allSame; ++y) {
        const BYTE* row = mask + size_t(y) * maskRow;
        for (DWORD x = 0; x < w && allSame; ++x)
            if (MaskBit(row, x))
                allSame = SameColour(GetPixelColorUnchecked(long(x), long(y), false), first);
    }
    // A single colour can stand for the whole mask, so the alpha channel is no longer needed. The
    // colour and the index are both set, from the first masked pixel.
    if (allSame) {
        SetTransColor(first);
        SetTransIndex(GetPixelIndex(firstX, firstY));
        AlphaDelete();
        return;
    }

    // Indexed icons: the highest unused palette entry becomes the transparent one.
    if (GetBpp() > 8)
        return;
    // Masked pixels count as users too, so the entry found below is free of both visible and
    // hidden pixels. If there is none, the alpha channel stays and carries the mask.
    std::vector<bool> used(GetNumColors(), false);
    for (DWORD y = 0; y < h; ++y)
        for (DWORD x = 0; x < w; ++x)
            used[GetPixelIndexUnchecked(long(x), long(y))] = true;
    long unused = -1;
    for (long i = long(GetNumColors()) - 1; i >= 0 && unused < 0; --i)
        if (!used[size_t(i)])
            unused = i;
    if (unused < 0)
        return;
    for (DWORD y = 0; y < h; ++y) {
        const BYTE* row = mask + size_t(y) * maskRow;
        for (DWORD x = 0; x < w; ++x)
            if (MaskBit(row, x))
                SetPixelIndexUnchecked(long(x), long(y), BYTE(unused));
    }
    SetTransIndex(unused);
    AlphaDelete();
}

// ---- Writing ----

bool PxImageICO::Encode(PxFile* file, bool append, int pageCount)
{
    if (EncodeSafeCheck(file))
        return false;
    if (GetBpp() <= 8 && !GetPalette())
        return false;
    const DWORD w = GetWidth(), h = GetHeight();
    const DWORD maskRow = ((w + 31) / 32) * 4;
    const DWORD maskSize = h * maskRow;
    // Indexed pictures are not widened to 32 bits; of their alpha only the fully transparent
    // pixels survive, through the AND mask.
    const bool withAlpha = !IsIndexed() && AlphaIsValid();
    const WORD bitCount = withAlpha ? 32 : GetBpp();
    const DWORD imageSize = withAlpha ? w * h * 4 : m_head.biSizeImage;
    const int pages = pageCount < 1 ? 1 : pageCount;
    // Data starts behind the header and the whole directory: at 6 + 16 = 22 for one icon, at 54
    // for three. Appending calls go on from the stored value, so they have to use the same object.
    if (!append)
        m_dwImageOffset = 6 + 16 * DWORD(pages);

    IconDirEntry entry{};
    entry.bWidth = BYTE(w);
    entry.bHeight = BYTE(h);
    // 256 colours wrap to 0 in this byte, which is how the format writes them.
    entry.bColorCount = BYTE(GetNumColors());
    entry.wBitCount = bitCount;
    // Header, palette, pixels and mask together. A 32 by 32 icon with 256 colours takes 40 + 1024
    // + 1024 + 128 = 2216 bytes.
    entry.dwBytesInRes = 40 + 4 * GetNumColors() + imageSize + maskSize;
    entry.dwImageOffset = m_dwImageOffset;

    // Icons larger than 255 pixels are stored as PNG.
    PxMemFile png;
    // The PNG is built in memory first because the directory entry, written ahead of the data,
    // needs its size.
    const bool asPng = w > 255 || h > 255;
    if (asPng) {
        png.Open();
        if (!PxImage::Encode(&png, PXIMAGE_FORMAT_PNG))
            return false;
        entry.bWidth = entry.bHeight = 0;
        entry.dwBytesInRes = DWORD(png.Size());
    }

    if (!append) {
        IconHeader header{0, LittleEndian16(1), LittleEndian16(WORD(pages))};
        if (file->Write(&header, sizeof(header), 1) != 1)
            return Fail("can't write icon");
    }
    // The entry is written for a lone icon, or in the appending pass where pageCount equals this
    // object's frame count. The offset then moves past this icon's data, so entries must be
    // written in the same order as the data later.
    if ((append && pageCount == m_nNumFrames) || (!append && pageCount == 0)) {
        const DWORD size = entry.dwBytesInRes;
        entry.wBitCount = LittleEndian16(entry.wBitCount);
        entry.dwBytesInRes = LittleEndian32(entry.dwBytesInRes);
        entry.dwImageOffset = LittleEndian32(entry.dwImageOffset);
        if (file->Write(&entry, sizeof(entry), 1) != 1)
            return Fail("can't write icon");
        m_dwImageOffset += size;
    }
    // Ends the calls that write only the header or only an entry. Data follows for a lone icon, or
    // when appending with a pageCount below the frame count.
    if ((append && pageCount >= m_nNumFrames) || (!append && pageCount != 0))
        return true;

    if (asPng) {
        const DWORD size = DWORD(png.Size());
        return file->Write(png.GetBuffer(false), 1, size) == size || Fail("can't write icon");
    }

    BITMAPINFOHEADER bi{};
    bi.biSize = sizeof(bi);
    bi.biWidth = LONG(w);
    // The format counts the colour rows and the mask rows together, so a 32-pixel icon says 64.
    bi.biHeight = LONG(2 * h);
    bi.biPlanes = 1;
    bi.biBitCount = bitCount;
    bi.biCompression = BI_RGB;
    bi.biSizeImage = imageSize;
    LittleEndianHeader(&bi);
    if (file->Write(&bi, sizeof(bi), 1) != 1)
        return Fail("can't write icon");

    if (IsIndexed()) {
        // Worked on a copy, so the picture keeps its own palette. The transparent entry goes out
        // as black because icons are drawn by XOR over the masked background, where black changes
        // nothing.
        std::vector<RGBQUAD> pal(GetPalette(), GetPalette() + GetNumColors());
        if (IsTransparent())
            pal[size_t(GetTransIndex())] = RGBQUAD{0, 0, 0, 0};
        if (file->Write(pal.data(), sizeof(RGBQUAD), pal.size()) != pal.size())
            return Fail("can't write icon");
    }

    if (withAlpha) {
        if (!WriteBgraRows(file, *this))
            return Fail("can't write icon");
    } else if (file->Write(m_pBits, 1, m_head.biSizeImage) != m_head.biSizeImage) {
        return Fail("can't write icon");
    }
    return WriteAndMask(file, maskRow);
}

bool PxImageICO::WriteAndMask(PxFile* file, DWORD maskRow)
{
    const DWORD w = GetWidth(), h = GetHeight();
    // Zeroed memory makes each pixel opaque and the row padding 0 until a bit is set below.
    BYTE* mask = static_cast<BYTE*>(calloc(h, maskRow));
    if (!mask)
        return false;
    const bool paletteAlpha = IsIndexed() && AlphaPaletteIsValid();
    const RGBQUAD trans = GetTransColor();
    for (DWORD y = 0; y < h; ++y) {
        BYTE* row = mask + size_t(y) * maskRow;
        for (DWORD x = 0; x < w; ++x) {
            // A pixel is masked out if its alpha is 0, if its palette entry's alpha is 0, or if it
            // has the transparent colour. Partly transparent pixels stay opaque in the mask.
            bool clear = m_pAlpha && m_pAlpha[size_t(y) * w + x] == 0;
            if (!clear && paletteAlpha)
                clear = GetPaletteColor(GetPixelIndexUnchecked(long(x), long(y))).rgbReserved == 0;
            if (!clear && IsTransparent())
                clear = SameColour(GetPixelColorUnchecked(long(x), long(y), false), trans);
            // The same bit order as MaskBit reads: x = 10 sets 0x20 in byte 1.
            if (clear)
                row[x >> 3] |= BYTE(0x80 >> (x & 7));
        }
    }
    const bool ok = file->Write(mask, 1, size_t(maskRow) * h) == size_t(maskRow) * h;
    free(mask);
    return ok || Fail("can't write icon");
}
