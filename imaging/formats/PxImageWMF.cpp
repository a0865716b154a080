// PxImageWMF: placeable Windows metafiles rendered by libwmf's raster device, enhanced
// metafiles played by PxEmfPlayer; the records are checked before anything plays them.
#include "PxImageWMF.h"

#include "PxEmfPlayer.h"
#include "PxLazyLibrary.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <png.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr char kCorrupted[] = "corrupted WMF";
constexpr char kEmpty[] = "empty WMF";
constexpr char kCancelled[] = "Cancelled";
constexpr char kNoSave[] = "Save WMF not supported";
constexpr char kNoLibrary[] = "无法载入WMF解码库 (libwmf)";

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr long kScreenDpi = 96;
constexpr long kMaxSide = 4000;
constexpr size_t kMaxRecords = 200000;
constexpr size_t kMaxMetafileBytes = 64u << 20;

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
    size_t pos = 18, records = 0;
    while (pos + 6 <= size) {
        const uint64_t bytes = uint64_t(Le32(data + pos)) * 2;
        const uint16_t function = Le16(data + pos + 4);
        if (bytes < 6 || bytes > size - pos || ++records > kMaxRecords)
            return false;
        if (function == 0)
            return true;
        pos += size_t(bytes);
    }
    return false;
}

} // namespace

bool PxImageWMF::ReadPlaceable(PxFile* file, std::vector<BYTE>& data, long& width, long& height)
{
    const long start = file->Tell(), size = file->Size();
    BYTE head[22 + 18];
    if (file->Read(head, 1, sizeof(head)) != sizeof(head) || Le32(head) != kPlaceableKey)
        return false;
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= Le16(head + i * 2);
    const long units = Le16(head + 14);
    if (sum != Le16(head + 20) || units < 1 || units > 2540)
        return false;
    const BYTE* meta = head + 22;
    const uint64_t bytes = uint64_t(Le32(meta + 6)) * 2;
    if ((Le16(meta) != 1 && Le16(meta) != 2) || bytes < 18 || bytes > kMaxMetafileBytes ||
        bytes > uint64_t(size - start - 22))
        return false;
    data.resize(22 + size_t(bytes));
    memcpy(data.data(), head, sizeof(head));
    if (file->Read(data.data() + sizeof(head), 1, data.size() - sizeof(head)) != data.size() - sizeof(head))
        return false;
    if (!RecordsChain(data.data() + 22, size_t(bytes)))
        return false;
    // libwmf allocates the header's largest-record size (in words) before it reads a record; no
    // record is longer than the metafile itself, so a larger claim is cut to that.
    BYTE* maxRecord = data.data() + 22 + 12;
    if (Le32(maxRecord) > bytes / 2) {
        const uint32_t words = uint32_t(bytes / 2);
        for (int i = 0; i < 4; ++i)
            maxRecord[i] = BYTE(words >> (8 * i));
    }
    const long left = int16_t(Le16(head + 6)), top = int16_t(Le16(head + 8));
    const long right = int16_t(Le16(head + 10)), bottom = int16_t(Le16(head + 12));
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

bool PxImageWMF::Decode(PxFile* file, int maxWidth, int maxHeight)
{
    if (!file)
        return Fail(PXERR_NULL_FILE);
    const long start = file->Tell();
    std::vector<BYTE> data;
    long width = 0, height = 0;
    bool enhanced = false;
    if (!ReadPlaceable(file, data, width, height)) {
        file->Seek(start, SEEK_SET);
        if (!ReadEnhanced(file, data, width, height))
            return Fail(kCorrupted);
        enhanced = true;
    }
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

namespace {

// libwmf's raster device hands its picture over as PNG bytes in a block of its own (its
// in-memory raster could not be released by us) without saying how long they are; the chunks
// of that PNG, which libwmf itself wrote, tell.
size_t PngLength(const BYTE* png)
{
    static const BYTE signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (memcmp(png, signature, 8) != 0)
        return 0;
    size_t pos = 8;
    for (int chunks = 0; chunks < 1000000; ++chunks) {
        const uint32_t length = uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 |
                                uint32_t(png[pos + 2]) << 8 | png[pos + 3];
        const bool end = memcmp(png + pos + 4, "IEND", 4) == 0;
        pos += 12 + size_t(length);
        if (end)
            return pos;
    }
    return 0;
}

// libwmf, loaded at the first metafile it plays: it brings a font engine and the X client
// libraries, which a program that never reads a metafile should not map at every start.
struct WmfLibrary {
    decltype(&wmf_api_create) apiCreate = nullptr;
    decltype(&wmf_api_destroy) apiDestroy = nullptr;
    decltype(&wmf_mem_open) memOpen = nullptr;
    decltype(&wmf_mem_close) memClose = nullptr;
    decltype(&wmf_scan) scan = nullptr;
    decltype(&wmf_play) play = nullptr;
    void (*gdFunction)(wmfAPI*) = nullptr;

    bool IsLoaded() const { return apiCreate && apiDestroy && memOpen && memClose && scan && play && gdFunction; }
};

const WmfLibrary& Wmf()
{
    static const WmfLibrary library = [] {
        static const PxLazyLibrary so(TESVAN_WMF_SONAME);
        WmfLibrary lib;
        so.Resolve("wmf_api_create", lib.apiCreate);
        so.Resolve("wmf_api_destroy", lib.apiDestroy);
        so.Resolve("wmf_mem_open", lib.memOpen);
        so.Resolve("wmf_mem_close", lib.memClose);
        so.Resolve("wmf_scan", lib.scan);
        so.Resolve("wmf_play", lib.play);
        so.Resolve("wmf_gd_function", lib.gdFunction);
        return lib;
    }();
    return library;
}

} // namespace

bool PxImageWMF::RenderWmf(const std::vector<BYTE>& data, long width, long height)
{
    const WmfLibrary& wmf = Wmf();
    if (!wmf.IsLoaded())
        return Fail(kNoLibrary);
    wmfAPI* api = nullptr;
    wmfAPI_Options options;
    memset(&options, 0, sizeof(options));
    options.function = wmf.gdFunction;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf.apiCreate(&api, flags, &options) != wmf_E_None) {
        if (api)
            wmf.apiDestroy(api);
        return Fail(kCorrupted);
    }
    std::vector<BYTE> copy(data);   // libwmf reads the bytes in place
    std::vector<BYTE> png;
    wmfD_Rect bbox;
    wmf_gd_t* ddata = WMF_GD_GetData(api);
    bool ok = (ddata->flags & WMF_GD_SUPPORTS_PNG) && wmf.memOpen(api, copy.data(), long(copy.size())) == wmf_E_None &&
              wmf.scan(api, 0, &bbox) == wmf_E_None;
    if (ok) {
        ddata->type = wmf_gd_png;
        ddata->flags = (ddata->flags & ~WMF_GD_OUTPUT_FILE) | WMF_GD_OUTPUT_MEMORY;
        ddata->bbox = bbox;
        ddata->width = unsigned(width);
        ddata->height = unsigned(height);
        ok = wmf.play(api, 0, &bbox) == wmf_E_None;
        wmf.memClose(api);
        if (ok && ddata->memory)
            png.assign(ddata->memory, ddata->memory + PngLength(reinterpret_cast<const BYTE*>(ddata->memory)));
    }
    wmf.apiDestroy(api);
    if (!ok || png.empty())
        return Fail(kCorrupted);

    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return Fail(kCorrupted);
    image.format = PNG_FORMAT_BGR;
    if (long(image.width) != width || long(image.height) != height ||
        !Create(DWORD(width), DWORD(height), 24, PXIMAGE_FORMAT_WMF)) {
        png_image_free(&image);
        return Fail(IsValid() ? kCorrupted : "");
    }
    // A negative stride writes the rows bottom-up, as ours are.
    const png_int_32 stride = -png_int_32(GetRowSize());
    if (!png_image_finish_read(&image, nullptr, GetBits(0), stride, nullptr))
        return Fail(kCorrupted);
    return true;
}

bool PxImageWMF::RenderEmf(const std::vector<BYTE>& data, long width, long height)
{
    PxEmfPlayer player(width, height, RGBQUAD{255, 255, 255, 0});
    if (!player.Play(data.data(), data.size()))
        return Fail(kCorrupted);
    if (!Create(DWORD(player.Width()), DWORD(player.Height()), 24, PXIMAGE_FORMAT_WMF))
        return Fail("");
    for (long y = 0; y < player.Height(); ++y) {
        const BYTE* src = player.Row(y);
        BYTE* dst = GetBits(DWORD(player.Height() - 1 - y));
        for (long x = 0; x < player.Width(); ++x)
            memcpy(dst + x * 3, src + x * 4, 3);
    }
    return true;
}

bool PxImageWMF::Encode(PxFile* file)
{
    return Fail(kNoSave);
}
