// PxImageWMF: placeable Windows metafiles converted to enhanced metafiles, which PxEmfPlayer
// plays; the records are checked before anything plays them.
#include "PxImageWMF.h"

#include "PxEmfPlayer.h"
#include "PxWmfConverter.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kCorrupted[] = "corrupted WMF";
constexpr char kEmpty[] = "empty WMF";
constexpr char kOnlyUnknown[] = "WMF holds only records that cannot be drawn";
constexpr char kCancelled[] = "Cancelled";
constexpr char kNoSave[] = "Save WMF not supported";

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr long kScreenDpi = 96;
// Longest side of a rendered picture in pixels; Decode scales larger ones down to it.
constexpr long kMaxSide = 4000;
constexpr size_t kMaxRecords = 200000;
// 64 MiB, checked against the stated or actual size before a buffer of that size is allocated.
constexpr size_t kMaxMetafileBytes = 64u << 20;

// Little-endian read built from single bytes, so the header and record fields need no alignment.
uint16_t Le16(const BYTE* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t Le32(const BYTE* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The records of a Windows metafile must chain inside it, end with the end record and stay
// within the record count.
bool RecordsChain(const BYTE* data, size_t size)
{
    // Records start after the 18-byte metafile header. Each opens with a 32-bit size in 16-bit
    // words and a 16-bit function number, hence the 6 bytes needed per step.
    size_t pos = 18, records = 0;
    while (pos + 6 <= size) {
        const uint64_t bytes = uint64_t(Le32(data + pos)) * 2;
        const uint16_t function = Le16(data + pos + 4);
        // A size below 6 bytes could not cover the record's own header, and a size of 0 would keep
        // the loop on the same spot.
        if (bytes < 6 || bytes > size - pos || ++records > kMaxRecords)
            return false;
        if (function == 0)
            return true;
        pos += size_t(bytes);
    }
    return false;
}

} // namespace

// On success data holds the 22-byte placeable header followed by the metafile, the layout
// RenderWmf relies on. On failure the stream is left wherever reading stopped.
bool PxImageWMF::ReadPlaceable(PxFile* file, std::vector<BYTE>& data, long& width, long& height)
{
    const long start = file->Tell(), size = file->Size();
    BYTE head[22 + 18];
    if (file->Read(head, 1, sizeof(head)) != sizeof(head) || Le32(head) != kPlaceableKey)
        return false;
    // The checksum is the XOR of the first ten 16-bit words and must equal the eleventh.
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= Le16(head + i * 2);
    const long units = Le16(head + 14);
    if (sum != Le16(head + 20) || units < 1 || units > 2540)
        return false;
    const BYTE* meta = head + 22;
    const uint64_t bytes = uint64_t(Le32(meta + 6)) * 2;
    // The minimum of 18 also guarantees that data has room for the 40 bytes already read, which
    // are copied in before the rest is fetched.
    if ((Le16(meta) != 1 && Le16(meta) != 2) || bytes < 18 || bytes > kMaxMetafileBytes ||
        bytes > uint64_t(size - start - 22))
        return false;
    data.resize(22 + size_t(bytes));
    memcpy(data.data(), head, sizeof(head));
    if (file->Read(data.data() + sizeof(head), 1, data.size() - sizeof(head)) != data.size() - sizeof(head))
        return false;
    if (!RecordsChain(data.data() + 22, size_t(bytes)))
        return false;
    // The frame corners are signed 16-bit values, so a frame may start at negative coordinates.
    const long left = int16_t(Le16(head + 6)), top = int16_t(Le16(head + 8));
    const long right = int16_t(Le16(head + 10)), bottom = int16_t(Le16(head + 12));
    // Metafile units become pixels at 96 per inch, with half a unit count added for rounding: 2880
    // units at 1440 per inch give (276480 + 720) / 1440 = 192.
    width = ((right - left) * kScreenDpi + units / 2) / units;
    height = ((bottom - top) * kScreenDpi + units / 2) / units;
    return true;
}

bool PxImageWMF::ReadEnhanced(PxFile* file, std::vector<BYTE>& data, long& width, long& height)
{
    const long start = file->Tell(), size = file->Size();
    BYTE head[108];
    RECT bounds;
    if (file->Read(head, 1, sizeof(head)) != sizeof(head) || !PxEmfPlayer::ReadBounds(head, sizeof(head), bounds))
        return false;
    // The metafile is the whole stream, so it must start at its beginning.
    if (size < long(sizeof(head)) || size_t(size) > kMaxMetafileBytes || !file->Seek(start, SEEK_SET))
        return false;
    data.resize(size_t(size));
    if (file->Read(data.data(), 1, data.size()) != data.size())
        return false;
    width = long(bounds.right) - bounds.left;
    height = long(bounds.bottom) - bounds.top;
    return true;
}

bool PxImageWMF::Decode(PxFile* file)
{
    return Decode(file, 0, 0);
}

// When both limits are positive they become the picture size outright, even for a smaller metafile
// and without keeping its proportions. Otherwise both are ignored.
bool PxImageWMF::Decode(PxFile* file, int maxWidth, int maxHeight)
{
    if (!file)
        return Fail(PXERR_NULL_FILE);
    const long start = file->Tell();
    std::vector<BYTE> data;
    long width = 0, height = 0;
    bool enhanced = false;
    if (!ReadPlaceable(file, data, width, height)) {
        // The first attempt has consumed bytes, and ReadEnhanced expects the header at the current
        // position.
        file->Seek(start, SEEK_SET);
        if (!ReadEnhanced(file, data, width, height))
            return Fail(kCorrupted);
        enhanced = true;
    }
    // Size-only request: it is answered before the empty check, so a zero or negative size is
    // reported as it stands, and the call returns true with the last error set.
    if (GetEscape() == -1) {
        m_head.biWidth = width;
        m_head.biHeight = height;
        m_info.dwType = PXIMAGE_FORMAT_WMF;
        SetLastError(PXERR_DIMENSIONS_ONLY);
        return true;
    }
    if (width <= 0 || height <= 0)
        return Fail(kEmpty);
    if (maxWidth > 0 && maxHeight > 0) {
        width = maxWidth;
        height = maxHeight;
    }
    // Each clamp scales the other side along. 6000 x 9000 becomes 4000 x 6000 here, then 2666 x
    // 4000 below; the minimum of 1 keeps a very thin side from rounding to 0.
    if (width > kMaxSide) {
        height = std::max(1L, height * kMaxSide / width);
        width = kMaxSide;
    }
    if (height > kMaxSide) {
        width = std::max(1L, width * kMaxSide / height);
        height = kMaxSide;
    }
    const bool ok = enhanced ? RenderEmf(data, width, height) : RenderWmf(data, width, height);
    if (!ok)
        return false;
    if (GetEscape())
        return Fail(kCancelled);
    return true;
}

// The Windows metafile becomes an enhanced one whose window fills the picture, the placeable
// frame standing for the window until the metafile sets its own.
bool PxImageWMF::RenderWmf(const std::vector<BYTE>& data, long width, long height)
{
    const BYTE* head = data.data();
    const RECT frame{int16_t(Le16(head + 6)), int16_t(Le16(head + 8)), int16_t(Le16(head + 10)),
                     int16_t(Le16(head + 12))};
    std::vector<BYTE> emf;
    if (!PxWmfConverter::Convert(data.data() + 22, data.size() - 22, frame, width, height, emf))
        return Fail(kCorrupted);
    return RenderEmf(emf, width, height);
}

// Both kinds of metafile end here. The player draws on a white background, and the picture is
// created only after playing succeeded.
bool PxImageWMF::RenderEmf(const std::vector<BYTE>& data, long width, long height)
{
    PxEmfPlayer player(width, height, RGBQUAD{255, 255, 255, 0});
    if (!player.Play(data.data(), data.size()))
        return Fail(kCorrupted);
    if (player.OnlyUnknownRecords())
        return Fail(kOnlyUnknown);
    if (!Create(DWORD(player.Width()), DWORD(player.Height()), 24, PXIMAGE_FORMAT_WMF))
        return Fail("");
    for (long y = 0; y < player.Height(); ++y) {
        const BYTE* src = player.Row(y);
        // Rows are flipped, source row 0 going to the last picture row, and the fourth byte of
        // each source pixel is dropped for 24-bit storage.
        BYTE* dst = GetBits(DWORD(player.Height() - 1 - y));
        for (long x = 0; x < player.Width(); ++x)
            memcpy(dst + x * 3, src + x * 4, 3);
    }
    return true;
}

// Writing is refused for every picture, and the file is not touched.
bool PxImageWMF::Encode(PxFile* file)
{
    return Fail(kNoSave);
}
