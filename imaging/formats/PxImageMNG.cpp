// PxImageMNG: MNG and JNG reader over libmng's display callbacks, single-image MNG writer.
#include "PxImageMNG.h"

#include "PxImagePNG.h"
#include "PxLazyLibrary.h"

// libmng's header declares only what these switches ask for.
#define MNG_SUPPORT_READ
#define MNG_SUPPORT_WRITE
#define MNG_SUPPORT_DISPLAY
#define MNG_ACCESS_CHUNKS
#define MNG_STORE_CHUNKS
#include <libmng.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// libmng, opened at the first MNG or JNG read or write rather than at every program start.
#define PX_MNG_FUNCTIONS(X) \
    X(mng_cleanup) \
    X(mng_create) \
    X(mng_display_resume) \
    X(mng_get_imageheight) \
    X(mng_get_imagewidth) \
    X(mng_get_userdata) \
    X(mng_initialize) \
    X(mng_putchunk_defi) \
    X(mng_putchunk_idat) \
    X(mng_putchunk_iend) \
    X(mng_putchunk_ihdr) \
    X(mng_putchunk_mend) \
    X(mng_putchunk_mhdr) \
    X(mng_readdisplay) \
    X(mng_set_bgcolor) \
    X(mng_set_cacheplayback) \
    X(mng_set_canvasstyle) \
    X(mng_set_doprogressive) \
    X(mng_set_srgb) \
    X(mng_set_storechunks) \
    X(mng_set_suspensionmode) \
    X(mng_set_usebkgd) \
    X(mng_setcb_closestream) \
    X(mng_setcb_errorproc) \
    X(mng_setcb_getalphaline) \
    X(mng_setcb_getcanvasline) \
    X(mng_setcb_gettickcount) \
    X(mng_setcb_openstream) \
    X(mng_setcb_processheader) \
    X(mng_setcb_readdata) \
    X(mng_setcb_refresh) \
    X(mng_setcb_settimer) \
    X(mng_setcb_writedata) \
    X(mng_status_reading) \
    X(mng_write)

struct MngLibrary {
#define PX_POINTER(f) decltype(&::f) f = nullptr;
    PX_MNG_FUNCTIONS(PX_POINTER)
#undef PX_POINTER
    bool loaded = false;
};

const MngLibrary& Mng()
{
    static const MngLibrary library = [] {
        static const PxLazyLibrary so(TESVAN_MNG_SONAME);
        MngLibrary lib;
        lib.loaded = so.IsOpen();
#define PX_RESOLVE(f) lib.loaded = so.Resolve(#f, lib.f) && lib.loaded;
        PX_MNG_FUNCTIONS(PX_RESOLVE)
#undef PX_RESOLVE
        return lib;
    }();
    return library;
}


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
constexpr uint64_t kMaxLoopRounds = 2;
constexpr mng_size_t kMaxAlloc = mng_size_t(512) << 20;
constexpr uint64_t kMaxCanvas = uint64_t(256) << 20;

PxMngPlayState* State(mng_handle h)
{
    return static_cast<PxMngPlayState*>(Mng().mng_get_userdata(h));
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

// libmng draws straight into the picture's own pixel block and alpha: the frame is never held
// a second time. Both start at zero, as libmng expects of a fresh canvas.
mng_bool MNG_DECL ProcessHeader(mng_handle h, mng_uint32 width, mng_uint32 height)
{
    PxMngPlayState* s = State(h);
    const uint64_t rowSize = (uint64_t(width) * 24 + 31) / 32 * 4;
    if (width == 0 || height == 0 || rowSize * height > kMaxCanvas)
        return MNG_FALSE;
    s->image = nullptr;
    s->alpha = nullptr;
    if (!s->target->Create(width, height, 24, PXIMAGE_FORMAT_MNG) || !s->target->AlphaCreate(0))
        return MNG_FALSE;
    s->width = long(width);
    s->height = long(height);
    s->bpp = 24;
    s->rowSize = s->target->GetRowSize();
    s->image = s->target->GetBits();
    s->alpha = s->target->AlphaGetPointer();
    Mng().mng_set_canvasstyle(h, MNG_CANVAS_RGB8_A8);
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
mng_bool MNG_DECL ErrorProc(mng_handle h, mng_int32, mng_int8, mng_chunkid chunk, mng_uint32, mng_int32, mng_int32,
                            mng_pchar text)
{
    PxMngPlayState* s = State(h);
    if (s && (chunk == MNG_UINT_LOOP || chunk == MNG_UINT_ENDL))
        s->loopRefused = true;
    if (s && text) {
        strncpy(s->error, text, sizeof(s->error) - 1);
        s->error[sizeof(s->error) - 1] = 0;
    }
    return MNG_FALSE;
}

uint32_t BigEndian32(const BYTE* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The first bKGD chunk of the stream, found by walking the chunk headers: libmng need not keep
// every chunk it read (the image data among them) for this one lookup. Grey (2 bytes) and RGB
// (6 bytes) give a colour from the samples' high bytes; a palette index or an empty chunk none.
bool FindBackground(PxFile* file, long start, RGBQUAD& colour)
{
    if (!file->Seek(start + 8, SEEK_SET))
        return false;
    BYTE head[8];
    while (file->Read(head, 1, 8) == 8) {
        const uint32_t length = BigEndian32(head);
        if (length > 0x7FFFFFFFu)
            return false;
        if (memcmp(head + 4, "bKGD", 4) == 0) {
            BYTE data[6];
            if ((length != 2 && length != 6) || file->Read(data, 1, length) != length)
                return false;
            if (length == 2)
                colour = RGBQUAD{data[0], data[0], data[0], 0};
            else
                colour = RGBQUAD{data[4], data[2], data[0], 0};
            return true;
        }
        if (memcmp(head + 4, "MEND", 4) == 0 || !file->Seek(long(length) + 4, SEEK_CUR))
            return false;
    }
    return false;
}

// The PNG datastream inside a still MNG, read as a PNG file: its signature, then the MNG's
// bytes from the IHDR chunk to the end of the IEND chunk.
class PxPngInMng : public PxFile {
public:
    PxPngInMng(PxFile* mng, long begin, long end) : m_mng(mng), m_begin(begin), m_end(end) {}

    bool Close() override { return true; }
    size_t Read(void* buffer, size_t size, size_t count) override
    {
        if (size == 0)
            return 0;
        auto* out = static_cast<BYTE*>(buffer);
        size_t want = size * count, got = 0;
        while (want > 0 && m_pos < kSignatureBytes) {
            *out++ = kPngSignature[m_pos++];
            --want;
            ++got;
        }
        const long left = Size() - m_pos;
        if (want > size_t(left))
            want = size_t(left);
        const long at = m_begin + m_pos - kSignatureBytes;
        if (want > 0 && (m_mng->Tell() == at || m_mng->Seek(at, SEEK_SET))) {
            const size_t n = m_mng->Read(out, 1, want);
            m_pos += long(n);
            got += n;
        }
        return got / size;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    bool Seek(long offset, int origin) override
    {
        const long to = origin == SEEK_SET ? offset : origin == SEEK_CUR ? m_pos + offset : Size() + offset;
        if (to < 0 || to > Size())
            return false;
        m_pos = to;
        return true;
    }
    long Tell() override { return m_pos; }
    long Size() override { return kSignatureBytes + (m_end - m_begin); }
    bool Flush() override { return true; }
    bool Eof() override { return m_pos >= Size(); }
    long Error() override { return 0; }
    long GetC() override
    {
        BYTE c;
        return Read(&c, 1, 1) == 1 ? c : -1;
    }
    char* GetS(char*, int) override { return nullptr; }
    long Scanf(const char*, void*) override { return 0; }

private:
    static constexpr long kSignatureBytes = 8;
    static constexpr BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PxFile* m_mng;
    long m_begin, m_end;
    long m_pos = 0;
};

bool IsChunk(const BYTE* head, const char* type)
{
    return memcmp(head + 4, type, 4) == 0;
}

// Chunks that change nothing of a still picture's pixels.
bool IsTextOrTime(const BYTE* head)
{
    return IsChunk(head, "tEXt") || IsChunk(head, "zTXt") || IsChunk(head, "iTXt") || IsChunk(head, "tIME");
}

// How the pictures make frames. Without FRAM chunks, and in framing modes 1 and 3, each picture
// is a frame of its own; in modes 2 and 4 the pictures between two FRAM chunks make one. Modes 3
// and 4 bring the background back before each frame. Streams whose frames libmng counts
// otherwise are left to it: a group without a picture (which libmng shows as an empty frame), a
// switch between the two kinds of framing, and grouped frames with more than one FRAM chunk
// before their first picture.
class PlainFraming {
public:
    // A FRAM chunk's framing mode (0: unchanged); false when the stream is not for plain reading.
    bool Fram(int mode)
    {
        if (!m_pictures) {
            if (m_framed && (Grouped(m_mode) || Grouped(mode)))
                return false;
            m_framed = true;
            m_mode = mode ? mode : m_mode;
            return true;
        }
        if (mode && Grouped(mode) != m_grouped)
            return false;
        if (m_grouped) {
            if (!m_pictureInGroup)
                return false;
            ++m_frames;
            m_pictureInGroup = false;
        }
        m_mode = mode ? mode : m_mode;
        return true;
    }
    // A picture starts: whether the background comes back under it.
    bool Picture()
    {
        bool background;
        if (m_pictures++ == 0) {
            m_grouped = Grouped(m_mode);
            background = true;
        } else {
            background = m_grouped ? !m_pictureInGroup && m_mode == 4 : m_mode == 3;
        }
        m_current = m_frames;
        m_pictureInGroup = true;
        return background;
    }
    void PictureEnd()
    {
        if (!m_grouped)
            ++m_frames;
    }
    // MEND: false when a group without a picture would end the stream.
    bool End()
    {
        if (m_grouped) {
            if (!m_pictureInGroup)
                return false;
            ++m_frames;
        }
        return true;
    }
    long Frames() const { return m_frames; }
    long Current() const { return m_current; }   // the frame of the picture being read
    long Pictures() const { return m_pictures; }

private:
    static bool Grouped(int mode) { return mode == 2 || mode == 4; }

    int m_mode = 1;
    bool m_framed = false;
    bool m_grouped = false;
    bool m_pictureInGroup = false;
    long m_pictures = 0;
    long m_frames = 0;
    long m_current = 0;
};

// Reads a FRAM chunk's data, with its check sum, at the stream's place; mode gets its framing
// mode. False for what changes the pixels beyond the framing (clipping), sync points, and a
// delay of nothing, which libmng runs into the frame that follows.
bool ReadFram(PxFile* file, const BYTE* head, uint32_t length, int& mode)
{
    BYTE data[128], crc[4];
    if (length > sizeof(data) || file->Read(data, 1, length) != length || file->Read(crc, 1, 4) != 4 ||
        crc32(crc32(0, head + 4, 4), data, uInt(length)) != BigEndian32(crc))
        return false;
    mode = length ? data[0] : 0;
    if (mode > 4)
        return false;
    if (length <= 1)
        return true;
    const BYTE* nameEnd = static_cast<const BYTE*>(memchr(data + 1, 0, length - 1));
    if (!nameEnd)
        return false;
    const BYTE* p = nameEnd + 1;
    const BYTE* end = data + length;
    if (p == end)
        return true;
    if (end - p < 4 || p[0] > 2 || p[1] > 2 || p[2] != 0 || p[3] != 0)
        return false;
    const bool delay = p[0] != 0, timeout = p[1] != 0;
    p += 4;
    if (end - p != 4 * (int(delay) + int(timeout)))
        return false;
    return !delay || BigEndian32(p) != 0;
}

// Reads a DEFI chunk's data, with its check sum, at the stream's place: true when it only names
// the object of the pictures that follow, shown at the frame's corner and not clipped inside it.
bool PlainDefi(PxFile* file, const BYTE* head, uint32_t length, uint32_t width, uint32_t height)
{
    BYTE data[28], crc[4];
    if ((length != 2 && length != 3 && length != 4 && length != 12 && length != 28) ||
        file->Read(data, 1, length) != length || file->Read(crc, 1, 4) != 4 ||
        crc32(crc32(0, head + 4, 4), data, uInt(length)) != BigEndian32(crc))
        return false;
    if (length >= 3 && data[2] != 0)   // not shown
        return false;
    if (length >= 12 && (BigEndian32(data + 4) != 0 || BigEndian32(data + 8) != 0))
        return false;
    if (length == 28) {
        const int32_t left = int32_t(BigEndian32(data + 12)), right = int32_t(BigEndian32(data + 16));
        const int32_t top = int32_t(BigEndian32(data + 20)), bottom = int32_t(BigEndian32(data + 24));
        if (left > 0 || top > 0 || int64_t(right) < int64_t(width) || int64_t(bottom) < int64_t(height))
            return false;
    }
    return true;
}

// Where the PNG datastreams of the frame asked for lie, when the MNG is nothing more than
// pictures the size of the frame shown one after another (as ImageMagick writes a still picture
// or an animation): no position, clipping, palette, transparency or colour space that libmng
// would apply, only the header, a repeat, an advisory background, a white bKGD, the sRGB note,
// the framing (see PlainFraming), objects defined in place (see PlainDefi), physical pixel
// sizes, text and time around IHDR ... IEND datastreams with 8 or 16
// bits per sample. The pictures of an animation with alpha must not be interlaced: each is laid
// row by row over the ones before. spans gets the pictures up to the last of the frame, each
// marked when the background comes back under it; frames gives how many frames there are,
// alpha whether any picture has alpha.
bool FindPlainPng(PxFile* file, long start, long frame, std::vector<PxMngSpan>& spans, long& frames, bool& alpha)
{
    static const BYTE kMngSignature[8] = {0x8A, 'M', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    BYTE head[8], data[28], crc[4];
    spans.clear();
    if (!file->Seek(start, SEEK_SET) || file->Read(head, 1, 8) != 8 || memcmp(head, kMngSignature, 8) != 0)
        return false;
    // MHDR, with its check sum: libmng would refuse a damaged one.
    if (file->Read(head, 1, 8) != 8 || BigEndian32(head) != 28 || !IsChunk(head, "MHDR") ||
        file->Read(data, 1, 28) != 28 || file->Read(crc, 1, 4) != 4 ||
        crc32(crc32(0, head + 4, 4), data, 28) != BigEndian32(crc))
        return false;
    const uint32_t width = BigEndian32(data), height = BigEndian32(data + 4);
    enum { kBefore, kInside, kAfter, kEnded } at = kBefore;
    PlainFraming framing;
    bool interlaced = false;
    alpha = false;
    frames = 0;
    for (;;) {
        const long chunk = file->Tell();
        if (file->Read(head, 1, 8) != 8) {
            frames = framing.Frames();
            return at == kEnded && frame >= 0 && frame < frames &&
                   !(alpha && framing.Pictures() > 1 && interlaced);
        }
        if (at == kEnded)
            return false;   // bytes after MEND
        const uint32_t length = BigEndian32(head);
        if (length > 0x7FFFFFFFu)
            return false;
        if (at == kBefore && (IsChunk(head, "TERM") || (IsChunk(head, "sRGB") && length == 1))) {
        } else if (at == kBefore && IsChunk(head, "BACK")) {
            // An advisory background colour, which a picture with a canvas of its own ignores;
            // a mandatory one, or a background picture, libmng draws under the image.
            if ((length != 6 && length != 7) || file->Read(data, 1, length) != length || (length == 7 && data[6] != 0))
                return false;
        } else if (at == kBefore && IsChunk(head, "bKGD")) {
            // White, the colour libmng's canvas starts with anyway.
            static const BYTE kWhite[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
            if (length != 6 || file->Read(data, 1, 6) != 6 || memcmp(data, kWhite, 6) != 0)
                return false;
        } else if ((at == kBefore || at == kAfter) && IsChunk(head, "FRAM")) {
            int mode = 0;
            if (!ReadFram(file, head, length, mode) || !framing.Fram(mode))
                return false;
        } else if ((at == kBefore || at == kAfter) && IsChunk(head, "IHDR")) {
            if (length != 13 || file->Read(data, 1, 13) != 13 || BigEndian32(data) != width ||
                BigEndian32(data + 4) != height || (data[8] != 8 && data[8] != 16) || (data[9] != 2 && data[9] != 6) ||
                data[10] != 0 || data[11] != 0 || data[12] > 1 || !file->Seek(chunk + 8, SEEK_SET))
                return false;
            alpha = alpha || data[9] == 6;
            interlaced = interlaced || data[12] == 1;
            const bool background = framing.Picture();
            if (framing.Current() <= frame)
                spans.push_back(PxMngSpan{chunk, 0, background});
            at = kInside;
        } else if ((at == kBefore || at == kAfter) && IsChunk(head, "DEFI")) {
            if (!PlainDefi(file, head, length, width, height))
                return false;
        } else if (IsChunk(head, "pHYs") || (at != kInside && IsChunk(head, "pHYg"))) {
            // The size of a pixel on paper: no pixel changes.
        } else if (at == kInside && IsChunk(head, "IDAT")) {
        } else if (at == kInside && IsChunk(head, "IEND")) {
            if (framing.Current() <= frame)
                spans.back().end = chunk + 12 + long(length);
            framing.PictureEnd();
            at = kAfter;
        } else if (at == kAfter && IsChunk(head, "MEND")) {
            if (!framing.End())
                return false;
            at = kEnded;
        } else if (!IsTextOrTime(head)) {
            return false;
        }
        if (!file->Seek(chunk + 12 + long(length), SEEK_SET))
            return false;
    }
}

// One sample of a partly transparent pixel laid over an opaque one, rounded as libmng does.
BYTE Over(BYTE fg, BYTE alpha, BYTE bg)
{
    const unsigned sum = unsigned(fg) * alpha + unsigned(bg) * (255u - alpha) + 128u;
    return BYTE((sum + (sum >> 8)) >> 8);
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
        Mng().mng_cleanup(&h);
        m_handle = nullptr;
    }
    m_state.image = nullptr;
    m_state.alpha = nullptr;
}

bool PxImageMNG::Initialize()
{
    Release();
    if (!Mng().loaded)
        return false;
    m_handle = Mng().mng_initialize(&m_state, Alloc, Free, MNG_NULL);
    if (!m_handle)
        return false;
    mng_handle h = static_cast<mng_handle>(m_handle);
    Mng().mng_setcb_errorproc(h, ErrorProc);
    Mng().mng_setcb_openstream(h, OpenStream);
    Mng().mng_setcb_closestream(h, CloseStream);
    return true;
}

void PxImageMNG::InstallCallbacks()
{
    mng_handle h = static_cast<mng_handle>(m_handle);
    Mng().mng_setcb_readdata(h, ReadData);
    Mng().mng_setcb_processheader(h, ProcessHeader);
    Mng().mng_setcb_getcanvasline(h, GetCanvasLine);
    Mng().mng_setcb_getalphaline(h, GetAlphaLine);
    Mng().mng_setcb_refresh(h, Refresh);
    Mng().mng_setcb_gettickcount(h, GetTickCount);
    Mng().mng_setcb_settimer(h, SetTimer);
}

// Displays the frames that remain while libmng is still reading, counting them: every call
// that ends waiting for a timer has shown a frame, and so has a final call that ends the stream.
bool PxImageMNG::CountFrames(int result)
{
    mng_handle h = static_cast<mng_handle>(m_handle);
    long frames = result == kTimerWait ? 1 : 0;
    while (Mng().mng_status_reading(h) && result == kTimerWait) {
        if (frames > kMaxFrames)
            return Fail(kBadFile);
        result = Mng().mng_display_resume(h);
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
// a stream that repeats them endlessly would keep it busy inside one call for ever, and a few
// bytes asking for a hundred thousand rounds of a large frame cost minutes of drawing. A repeat
// shows no picture that the first round did not, so the whole-stream repeat (TERM) is cut to two
// rounds and every LOOP so that all nested rounds together come to two at most: the work stays
// that of the pictures the file holds. The patched chunks, with their checksums, are handed to
// libmng in place of the file's bytes.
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
                    outer = std::min<uint64_t>(outer * std::max<uint64_t>(l.second, 1), kMaxLoopRounds);
                const uint64_t allowed = std::max<uint64_t>(1, kMaxLoopRounds / outer);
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
// Without the playback cache libmng keeps no copy of each frame for replaying the animation
// (which a reader never does); only a stream with LOOP chunks needs it.
bool PxImageMNG::StartDisplay(PxFile* file, int& result, bool cachePlayback)
{
    if (!Initialize())
        return Fail(kInitFailed);
    m_state.file = file;
    m_state.target = this;
    mng_handle h = static_cast<mng_handle>(m_handle);
    Mng().mng_set_srgb(h, MNG_TRUE);
    Mng().mng_set_bgcolor(h, 0xFFFF, 0xFFFF, 0xFFFF);
    Mng().mng_set_usebkgd(h, MNG_TRUE);
    Mng().mng_set_storechunks(h, MNG_FALSE);
    Mng().mng_set_cacheplayback(h, cachePlayback ? MNG_TRUE : MNG_FALSE);
    // A large picture is drawn whole, not refreshed part-way with a pause that would count as a
    // frame of its own.
    Mng().mng_set_doprogressive(h, MNG_FALSE);
    Mng().mng_set_suspensionmode(h, MNG_FALSE);
    InstallCallbacks();
    result = Mng().mng_readdisplay(h);
    if (result != MNG_NOERROR && result != kTimerWait)
        return Fail(*m_state.error ? m_state.error : kBadFile);
    return true;
}

void PxImageMNG::ReadBackground(PxFile* file, long start)
{
    RGBQUAD colour{};
    if (FindBackground(file, start, colour)) {
        m_info.nBkgndIndex = 0;
        m_info.nBkgndColor = colour;
    }
}

bool PxImageMNG::Decode(PxFile* file)
{
    if (!file)
        return Fail(PXERR_NULL_FILE);
    const long start = file->Tell();
    if (GetEscape() != -1 && DecodePlainPng(file, start))
        return true;
    if (!file->Seek(start, SEEK_SET))
        return Fail(kBadFile);
    // A stream that loops needs libmng's playback cache; it is read again with it.
    for (bool cachePlayback : {false, true}) {
        if (cachePlayback && (!file->Seek(start, SEEK_SET) || !m_state.loopRefused))
            break;
        m_state.loopRefused = false;
        if (DecodeFrame(file, start, cachePlayback))
            return true;
    }
    return false;
}

// An MNG whose frames are plain PNG datastreams has the one asked for read by the PNG reader,
// straight into the picture's rows: libmng would hold the whole picture once more in an object
// of its own. The pixels are those libmng gives: its canvas shows the background colour (white) where
// the picture is wholly transparent, and a picture without alpha is opaque.
bool PxImageMNG::DecodePlainPng(PxFile* file, long start)
{
    std::vector<PxMngSpan> spans;
    long frames = 0;
    bool alpha = false;
    if (!FindPlainPng(file, start, GetFrame(), spans, frames, alpha))
        return false;
    // The frame shows the pictures from the last one laid on the background.
    const auto laidOnBackground = std::find_if(spans.rbegin(), spans.rend(), [](const PxMngSpan& s) {
        return s.background;
    });
    spans.erase(spans.begin(), laidOnBackground.base() - 1);
    if (alpha && spans.size() > 1)
        return ComposePlainFrames(file, start, spans, frames);
    PxPngInMng stream(file, spans.back().begin, spans.back().end);
    PxImagePNG png;
    png.CopyInfo(*this);
    png.SetFrame(0);
    png.SetEscape(GetEscape());
    if (!png.Decode(&stream) || png.GetBpp() != 24)
        return false;
    const DWORD pngOption = GetCodecOption(PXIMAGE_FORMAT_PNG);
    const long frame = GetFrame(), xDpi = GetXDPI(), yDpi = GetYDPI();
    if (!Transfer(png, false))
        return false;
    SetCodecOption(pngOption, PXIMAGE_FORMAT_PNG);
    SetFrame(frame);
    SetXDPI(xDpi);   // a picture's pHYs is not the animation's, as libmng has it
    SetYDPI(yDpi);
    m_info.dwType = PXIMAGE_FORMAT_MNG;
    m_nNumFrames = frames;
    if (AlphaIsValid()) {
        const BYTE* alpha = AlphaGetPointer();
        for (DWORD y = 0; y < GetHeight(); ++y) {
            BYTE* row = GetBits(y);
            for (DWORD x = 0; x < GetWidth(); ++x, ++alpha)
                if (*alpha == 0)
                    memset(row + 3 * x, 0xFF, 3);
        }
    } else if (!AlphaCreate(255)) {
        return Fail(kCantCreate);
    }
    ReadBackground(file, start);
    return true;
}

// The pictures of an animation with alpha each lie over the ones before, as on libmng's canvas
// (white and wholly transparent at first). Each picture of the frame asked for is read row by
// row straight onto the picture: no picture is held whole beside it.
bool PxImageMNG::ComposePlainFrames(PxFile* file, long start, const std::vector<PxMngSpan>& spans, long frames)
{
    PxImagePNG header;
    header.SetEscape(-1);
    PxPngInMng first(file, spans.front().begin, spans.front().end);
    if (!header.Decode(&first))
        return false;
    const long frame = GetFrame();
    if (!Create(header.GetWidth(), header.GetHeight(), 24, PXIMAGE_FORMAT_MNG) || !AlphaCreate(0))
        return Fail(kCantCreate);
    for (DWORD y = 0; y < GetHeight(); ++y)
        memset(GetBits(y), 0xFF, size_t(GetWidth()) * 3);
    for (const PxMngSpan& span : spans) {
        PxPngInMng stream(file, span.begin, span.end);
        PxImagePNG png;
        png.SetEscape(GetEscape());
        png.SetRowSink([this](const BYTE* row, int channels, DWORD y) { ComposeRow(row, channels, y); });
        if (!png.Decode(&stream))
            return false;
    }
    SetFrame(frame);
    m_info.dwType = PXIMAGE_FORMAT_MNG;
    m_nNumFrames = frames;
    ReadBackground(file, start);
    return true;
}

// Lays one row of a frame (BGR or BGRA, top row first) over the picture as libmng composes
// its canvas.
void PxImageMNG::ComposeRow(const BYTE* src, int channels, DWORD y)
{
    const DWORD dibRow = GetHeight() - 1 - y;
    BYTE* dst = GetBits(dibRow);
    BYTE* alpha = AlphaGetPointer() + size_t(dibRow) * GetWidth();
    for (DWORD x = 0; x < GetWidth(); ++x, src += channels, dst += 3) {
        const BYTE fa = channels == 4 ? src[3] : 255;
        const BYTE ba = alpha[x];
        if (fa == 0)
            continue;
        if (fa == 255 || ba == 0) {
            memcpy(dst, src, 3);
            alpha[x] = fa;
        } else if (ba == 255) {
            for (int c = 0; c < 3; ++c)
                dst[c] = Over(src[c], fa, dst[c]);
        } else {
            const BYTE ca = BYTE(255 - (((255 - fa) * (255 - ba)) >> 8));
            const unsigned fw = (unsigned(fa) << 8) / ca, bw = unsigned((255 - fa) * ba) / ca;
            for (int c = 0; c < 3; ++c)
                dst[c] = BYTE((src[c] * fw + dst[c] * bw + 127) >> 8);
            alpha[x] = ca;
        }
    }
}

bool PxImageMNG::DecodeFrame(PxFile* file, long start, bool cachePlayback)
{
    int result = 0;
    m_nNumFrames = 0;
    PlanLoopBounds(file, m_state.patches);
    if (!StartDisplay(file, result, cachePlayback))
        return false;
    mng_handle h = static_cast<mng_handle>(m_handle);
    if (GetEscape() == -1) {
        Destroy();
        m_head.biWidth = LONG(Mng().mng_get_imagewidth(h));
        m_head.biHeight = LONG(Mng().mng_get_imageheight(h));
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
        if (!file->Seek(start, SEEK_SET) || !StartDisplay(file, result, cachePlayback))
            return Fail(kBadFile);
        for (long i = 0; i < GetFrame() && result == kTimerWait; ++i)
            result = Mng().mng_display_resume(static_cast<mng_handle>(m_handle));
        m_nNumFrames = frames;
    }
    if (!m_state.image)
        return Fail(kBadFile);
    // libmng is done with the canvas: its own buffers go before the colours are turned round.
    Release();
    ReadBackground(file, start);
    SwapRedBlue();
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
    Mng().mng_setcb_writedata(h, WriteData);
    if (Mng().mng_create(h) != MNG_NOERROR)
        return Fail(kInitFailed);
    if (!WriteImageChunks())
        return false;
    if (Mng().mng_write(h) != MNG_NOERROR)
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

    bool ok = Mng().mng_putchunk_mhdr(h, width, height, 1000, 1, 1, 0, 0) == MNG_NOERROR;
    ok = ok && Mng().mng_putchunk_defi(h, 0, 0, 0, MNG_TRUE, 0, 0, MNG_FALSE, 0, 0, 0, 0) == MNG_NOERROR;
    ok = ok && Mng().mng_putchunk_ihdr(h, width, height, 8, 2, 0, 0, 0) == MNG_NOERROR;
    ok = ok && Mng().mng_putchunk_idat(h, mng_uint32(packedSize), packed.data()) == MNG_NOERROR;
    ok = ok && Mng().mng_putchunk_iend(h) == MNG_NOERROR;
    ok = ok && Mng().mng_putchunk_mend(h) == MNG_NOERROR;
    return ok ? true : Fail(*m_state.error ? m_state.error : kWriteFailed);
}
