// PxImageMNG: MNG and JNG reader over libmng's display callbacks, single-image MNG writer.
#include "PxImageMNG.h"

// libmng's header declares only what these switches ask for.
#define MNG_SUPPORT_READ
#define MNG_SUPPORT_WRITE
#define MNG_SUPPORT_DISPLAY
#define MNG_ACCESS_CHUNKS
#define MNG_STORE_CHUNKS
#include <libmng.h>

#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char kInitFailed[] = "could not initialize libmng";
constexpr char kBadFile[] = "Error in MNG file";
constexpr char kNoFrame[] = "Error: frame not present in MNG file";
constexpr char kCantCreate[] = "PxImageMNG::Decode cannot create image";
constexpr char kOnlyRgb[] = "MNG encoder can save only RGB images";
constexpr char kNoMemory[] = "could not allocate memory for MNG";
constexpr char kCompressFailed[] = "could not compress MNG image data";
constexpr char kWriteFailed[] = "could not write MNG file";

constexpr mng_retcode kTimerWait = MNG_NEEDTIMERWAIT;
// Hostile streams may ask for endless frames or huge objects; both are bounded.
constexpr long kMaxFrames = 100000;
constexpr mng_size_t kMaxAlloc = mng_size_t(512) << 20;
constexpr uint64_t kMaxCanvas = uint64_t(256) << 20;

PxMngPlayState* State(mng_handle h)
{
    return static_cast<PxMngPlayState*>(mng_get_userdata(h));
}

mng_ptr MNG_DECL Alloc(mng_size_t size)
{
    return size > kMaxAlloc ? nullptr : calloc(1, size);
}

void MNG_DECL Free(mng_ptr p, mng_size_t)
{
    free(p);
}

mng_bool MNG_DECL OpenStream(mng_handle)
{
    return MNG_TRUE;
}

mng_bool MNG_DECL CloseStream(mng_handle)
{
    return MNG_TRUE;
}

mng_bool MNG_DECL ReadData(mng_handle h, mng_ptr buf, mng_uint32 size, mng_uint32p read)
{
    PxMngPlayState* s = State(h);
    const long at = s->file->Tell();
    *read = mng_uint32(s->file->Read(buf, 1, size));
    for (const PxMngPatch& patch : s->patches) {
        const long from = std::max(at, patch.offset);
        const long to = std::min(at + long(*read), patch.offset + long(patch.bytes.size()));
        if (from < to)
            memcpy(static_cast<BYTE*>(buf) + (from - at), patch.bytes.data() + (from - patch.offset), size_t(to - from));
    }
    return MNG_TRUE;
}

uint32_t Big32(const BYTE* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void PutBig32(BYTE* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = BYTE(v >> (24 - 8 * i));
}

mng_bool MNG_DECL WriteData(mng_handle h, mng_ptr buf, mng_uint32 size, mng_uint32p written)
{
    *written = mng_uint32(State(h)->file->Write(buf, 1, size));
    return MNG_TRUE;
}

mng_bool MNG_DECL ProcessHeader(mng_handle h, mng_uint32 width, mng_uint32 height)
{
    PxMngPlayState* s = State(h);
    const uint64_t rowSize = (uint64_t(width) * 24 + 31) / 32 * 4;
    if (width == 0 || height == 0 || rowSize * height > kMaxCanvas)
        return MNG_FALSE;
    free(s->image);
    free(s->alpha);
    s->width = long(width);
    s->height = long(height);
    s->bpp = 24;
    s->rowSize = DWORD(rowSize);
    s->image = static_cast<BYTE*>(calloc(size_t(rowSize) * height, 1));
    s->alpha = static_cast<BYTE*>(calloc(size_t(width) * height, 1));
    if (!s->image || !s->alpha)
        return MNG_FALSE;
    mng_set_canvasstyle(h, MNG_CANVAS_RGB8_A8);
    return MNG_TRUE;
}

// libmng counts lines from the top; the canvases are bottom-up like our pixel rows.
mng_ptr MNG_DECL GetCanvasLine(mng_handle h, mng_uint32 line)
{
    PxMngPlayState* s = State(h);
    if (!s->image || long(line) >= s->height)
        return nullptr;
    return s->image + size_t(s->height - 1 - long(line)) * s->rowSize;
}

mng_ptr MNG_DECL GetAlphaLine(mng_handle h, mng_uint32 line)
{
    PxMngPlayState* s = State(h);
    if (!s->alpha || long(line) >= s->height)
        return nullptr;
    return s->alpha + size_t(s->height - 1 - long(line)) * size_t(s->width);
}

mng_bool MNG_DECL Refresh(mng_handle, mng_uint32, mng_uint32, mng_uint32, mng_uint32)
{
    return MNG_TRUE;
}

mng_uint32 MNG_DECL GetTickCount(mng_handle)
{
    using namespace std::chrono;
    return mng_uint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

mng_bool MNG_DECL SetTimer(mng_handle h, mng_uint32 msecs)
{
    State(h)->delay = msecs;
    return MNG_TRUE;
}

// Keeps libmng's text for the reader and writer to raise after libmng's call returns.
mng_bool MNG_DECL ErrorProc(mng_handle h, mng_int32, mng_int8, mng_chunkid, mng_uint32, mng_int32, mng_int32,
                            mng_pchar text)
{
    PxMngPlayState* s = State(h);
    if (s && text) {
        strncpy(s->error, text, sizeof(s->error) - 1);
        s->error[sizeof(s->error) - 1] = 0;
    }
    return MNG_FALSE;
}

// Remembers the first bKGD chunk of the stream.
mng_bool MNG_DECL FindBackground(mng_handle h, mng_handle chunk, mng_chunkid id, mng_uint32)
{
    if (id != MNG_UINT_bKGD)
        return MNG_TRUE;
    mng_bool empty = MNG_TRUE;
    mng_uint8 type = 0, index = 0;
    mng_uint16 grey = 0, red = 0, green = 0, blue = 0;
    if (mng_getchunk_bkgd(h, chunk, &empty, &type, &index, &grey, &red, &green, &blue) != MNG_NOERROR || empty)
        return MNG_FALSE;
    if (type == 0)
        red = green = blue = grey;
    else if (type == 3)
        return MNG_FALSE;   // an index into a palette the canvas no longer has
    PxMngPlayState* s = State(h);
    s->backgroundIndex = 0;
    s->backgroundColor = RGBQUAD{BYTE(blue >> 8), BYTE(green >> 8), BYTE(red >> 8), 0};
    return MNG_FALSE;
}

} // namespace

PxImageMNG::~PxImageMNG()
{
    Release();
}

void PxImageMNG::Release()
{
    if (m_handle) {
        mng_handle h = static_cast<mng_handle>(m_handle);
        mng_cleanup(&h);
        m_handle = nullptr;
    }
    free(m_state.image);
    free(m_state.alpha);
    m_state.image = nullptr;
    m_state.alpha = nullptr;
}

bool PxImageMNG::Initialize()
{
    Release();
    m_handle = mng_initialize(&m_state, Alloc, Free, MNG_NULL);
    if (!m_handle)
        return false;
    mng_handle h = static_cast<mng_handle>(m_handle);
    mng_setcb_errorproc(h, ErrorProc);
    mng_setcb_openstream(h, OpenStream);
    mng_setcb_closestream(h, CloseStream);
    return true;
}

void PxImageMNG::InstallCallbacks()
{
    mng_handle h = static_cast<mng_handle>(m_handle);
    mng_setcb_readdata(h, ReadData);
    mng_setcb_processheader(h, ProcessHeader);
    mng_setcb_getcanvasline(h, GetCanvasLine);
    mng_setcb_getalphaline(h, GetAlphaLine);
    mng_setcb_refresh(h, Refresh);
    mng_setcb_gettickcount(h, GetTickCount);
    mng_setcb_settimer(h, SetTimer);
}

// Displays the frames that remain while libmng is still reading, counting them: every call
// that ends waiting for a timer has shown a frame, and so has a final call that ends the stream.
bool PxImageMNG::CountFrames(int result)
{
    mng_handle h = static_cast<mng_handle>(m_handle);
    long frames = result == kTimerWait ? 1 : 0;
    while (mng_status_reading(h) && result == kTimerWait) {
        if (frames > kMaxFrames)
            return Fail(kBadFile);
        result = mng_display_resume(h);
        if (result != MNG_NOERROR && result != kTimerWait)
            return Fail(*m_state.error ? m_state.error : kBadFile);
        if (result == kTimerWait)
            ++frames;
    }
    if (result == kTimerWait)
        m_state.animation = true;
    else
        ++frames;
    m_nNumFrames = frames;
    return true;
}

// libmng replays looped frames from memory, and frames without a delay never hand control back:
// a stream that repeats them endlessly would keep it busy inside one call for ever. Loops only
// matter while the stream is read (counting stops there), so the whole-stream repeat (TERM) is cut
// to two rounds and every LOOP to what keeps all nested rounds within the frame limit; the
// patched chunks, with their checksums, are handed to libmng in place of the file's bytes.
void PxImageMNG::PlanLoopBounds(PxFile* file, std::vector<PxMngPatch>& patches)
{
    patches.clear();
    const long start = file->Tell();
    BYTE head[8];
    if (file->Read(head, 1, 8) != 8 || memcmp(head, "\x8AMNG", 4) != 0) {
        file->Seek(start, SEEK_SET);
        return;
    }
    std::vector<std::pair<int, uint64_t>> loops;   // nest level, rounds
    for (int chunks = 0; chunks < 1000000 && file->Read(head, 1, 8) == 8; ++chunks) {
        const uint32_t length = Big32(head);
        const long data = file->Tell();
        if (length > 0x7FFFFFFFu || memcmp(head + 4, "MEND", 4) == 0)
            break;
        const bool term = memcmp(head + 4, "TERM", 4) == 0 && length >= 10;
        const bool loop = memcmp(head + 4, "LOOP", 4) == 0 && length >= 5;
        const bool endl = memcmp(head + 4, "ENDL", 4) == 0 && length >= 1;
        if ((term || loop || endl) && length <= 256) {
            std::vector<BYTE> bytes(4 + length);
            memcpy(bytes.data(), head + 4, 4);
            if (file->Read(bytes.data() + 4, 1, length) != length)
                break;
            BYTE* body = bytes.data() + 4;
            bool patched = false;
            if (endl || loop)
                while (!loops.empty() && loops.back().first >= body[0])
                    loops.pop_back();
            if (term && Big32(body + 6) > 2) {
                PutBig32(body + 6, 2);
                patched = true;
            }
            if (loop) {
                uint64_t outer = 1;
                for (const auto& l : loops)
                    outer = std::min<uint64_t>(outer * std::max<uint64_t>(l.second, 1), kMaxFrames + 1);
                const uint64_t allowed = std::max<uint64_t>(1, (kMaxFrames + 1) / outer);
                uint64_t rounds = Big32(body + 1);
                if (rounds > allowed) {
                    rounds = allowed;
                    PutBig32(body + 1, uint32_t(rounds));
                    patched = true;
                }
                loops.emplace_back(body[0], rounds);
            }
            if (patched) {
                const uLong crc = crc32(crc32(0, nullptr, 0), bytes.data(), uInt(bytes.size()));
                bytes.resize(bytes.size() + 4);
                PutBig32(bytes.data() + bytes.size() - 4, uint32_t(crc));
                patches.push_back(PxMngPatch{data - 4, std::vector<BYTE>(bytes.begin(), bytes.end())});
            }
        }
        if (!file->Seek(data + long(length) + 4, SEEK_SET))
            break;
    }
    file->Seek(start, SEEK_SET);
}

// Starts displaying the stream; false (with the reason set) when libmng refuses it.
bool PxImageMNG::StartDisplay(PxFile* file, int& result)
{
    if (!Initialize())
        return Fail(kInitFailed);
    m_state.file = file;
    mng_handle h = static_cast<mng_handle>(m_handle);
    mng_set_srgb(h, MNG_TRUE);
    mng_set_bgcolor(h, 0xFFFF, 0xFFFF, 0xFFFF);
    mng_set_usebkgd(h, MNG_TRUE);
    mng_set_storechunks(h, MNG_TRUE);   // kept for the bKGD lookup
    mng_set_suspensionmode(h, MNG_FALSE);
    InstallCallbacks();
    result = mng_readdisplay(h);
    if (result != MNG_NOERROR && result != kTimerWait)
        return Fail(*m_state.error ? m_state.error : kBadFile);
    return true;
}

void PxImageMNG::ReadBackground()
{
    mng_iterate_chunks(static_cast<mng_handle>(m_handle), 0, FindBackground);
    if (m_state.backgroundIndex >= 0) {
        m_info.nBkgndIndex = m_state.backgroundIndex;
        m_info.nBkgndColor = m_state.backgroundColor;
    }
}

bool PxImageMNG::Decode(PxFile* file)
{
    if (!file)
        return Fail(PXERR_NULL_FILE);
    const long start = file->Tell();
    int result = 0;
    m_nNumFrames = 0;
    PlanLoopBounds(file, m_state.patches);
    if (!StartDisplay(file, result))
        return false;
    mng_handle h = static_cast<mng_handle>(m_handle);
    if (GetEscape() == -1) {
        m_head.biWidth = LONG(mng_get_imagewidth(h));
        m_head.biHeight = LONG(mng_get_imageheight(h));
        m_info.dwType = PXIMAGE_FORMAT_MNG;
        return true;
    }
    if (!CountFrames(result))
        return false;
    if (GetFrame() < 0 || GetFrame() >= m_nNumFrames)
        return Fail(kNoFrame);
    // Counting showed every frame; an earlier one is shown again from the start.
    if (GetFrame() < m_nNumFrames - 1) {
        const long frames = m_nNumFrames;
        if (!file->Seek(start, SEEK_SET) || !StartDisplay(file, result))
            return Fail(kBadFile);
        for (long i = 0; i < GetFrame() && result == kTimerWait; ++i)
            result = mng_display_resume(static_cast<mng_handle>(m_handle));
        m_nNumFrames = frames;
    }
    if (!m_state.image)
        return Fail(kBadFile);
    ReadBackground();

    if (!Create(DWORD(m_state.width), DWORD(m_state.height), m_state.bpp, PXIMAGE_FORMAT_MNG))
        return Fail(kCantCreate);
    memcpy(GetBits(), m_state.image, size_t(m_state.rowSize) * m_state.height);
    SwapRedBlue();
    if (!AlphaCreate(255))
        return Fail(kCantCreate);
    memcpy(AlphaGetPointer(), m_state.alpha, size_t(m_state.width) * m_state.height);
    return true;
}

bool PxImageMNG::Encode(PxFile* file)
{
    if (EncodeSafeCheck(file))
        return false;
    if (IsIndexed())
        return Fail(kOnlyRgb);
    if (!Initialize())
        return Fail(kInitFailed);
    m_state.file = file;
    m_state.width = long(GetWidth());
    m_state.height = long(GetHeight());
    m_state.rowSize = GetRowSize();
    m_state.bpp = GetBpp();
    mng_handle h = static_cast<mng_handle>(m_handle);
    mng_setcb_writedata(h, WriteData);
    if (mng_create(h) != MNG_NOERROR)
        return Fail(kInitFailed);
    if (!WriteImageChunks())
        return false;
    if (mng_write(h) != MNG_NOERROR)
        return Fail(*m_state.error ? m_state.error : kWriteFailed);
    return true;
}

// One still picture: MHDR, DEFI, the PNG chunks of a filtered RGB image, MEND.
bool PxImageMNG::WriteImageChunks()
{
    mng_handle h = static_cast<mng_handle>(m_handle);
    const DWORD width = GetWidth(), height = GetHeight();
    const size_t line = 1 + size_t(width) * 3;
    std::vector<BYTE> raw, packed;
    uLongf packedSize = compressBound(uLong(line * height));
    try {
        raw.resize(line * height);
        packed.resize(packedSize);
    } catch (const std::bad_alloc&) {
        return Fail(kNoMemory);
    }
    for (DWORD y = 0; y < height; ++y) {
        BYTE* dst = &raw[y * line];
        dst[0] = 0;   // filter: none
        memcpy(dst + 1, GetBits(height - 1 - y), size_t(width) * 3);
        SwapRedBlueInRow(dst + 1, long(width) * 3);
    }
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK)
        return Fail(kCompressFailed);

    bool ok = mng_putchunk_mhdr(h, width, height, 1000, 1, 1, 0, 0) == MNG_NOERROR;
    ok = ok && mng_putchunk_defi(h, 0, 0, 0, MNG_TRUE, 0, 0, MNG_FALSE, 0, 0, 0, 0) == MNG_NOERROR;
    ok = ok && mng_putchunk_ihdr(h, width, height, 8, 2, 0, 0, 0) == MNG_NOERROR;
    ok = ok && mng_putchunk_idat(h, mng_uint32(packedSize), packed.data()) == MNG_NOERROR;
    ok = ok && mng_putchunk_iend(h) == MNG_NOERROR;
    ok = ok && mng_putchunk_mend(h) == MNG_NOERROR;
    return ok ? true : Fail(*m_state.error ? m_state.error : kWriteFailed);
}
