// PxIsolatedDecoder: the calling side copies the stream into a memory file and starts the
// decoder program on it; the decoder process reads it with the in-process reader under limits
// of address space and processor time and streams the picture back over a pipe, which the
// calling side checks field by field against what it asked for.
#include "PxIsolatedDecoder.h"

#include "PxFormats.h"
#include "PxJasImage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr uint32_t kRequestMagic = 0x54564431;   // "TVD1"
constexpr uint32_t kReplyMagic = 0x54565231;     // "TVR1"
constexpr int kInFd = 3;
constexpr int kOutFd = 4;
constexpr rlim_t kAddressSpace = rlim_t(3) << 30;
constexpr rlim_t kCpuSeconds = 90;
// How often the caller looks at the escape of the picture while it waits for the decoder.
constexpr int kEscapePollMs = 20;
constexpr char kCancelled[] = "Cancelled";
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// What the reader needs of the caller's settings.
struct Request {
    uint32_t magic;
    uint32_t codecId;   // firstId of the codec in the table
    uint32_t callId;    // the id the reader is called with
    int32_t escape;
    int32_t frame;
    uint8_t jpegScale;
    float quality;
    int32_t xDpi, yDpi;
    uint32_t codecOpt[PXIMAGE_FORMAT_INDEX_COUNT];
};

// The read picture; palette, pixel rows and alpha follow in that order.
struct Reply {
    uint32_t magic;
    uint32_t ok;
    char error[256];
    uint32_t type;
    int32_t width, height;
    uint32_t bpp;
    uint32_t importantColors;
    int32_t frames;
    int32_t xDpi, yDpi;
    int32_t transIndex;
    RGBQUAD transColor;
    float quality;
    uint32_t frameDelay;
    uint8_t disposal;
    uint8_t alphaPalette;
    uint8_t hasPixels;
    uint8_t hasAlpha;
    uint8_t incomplete;
    int32_t xOffset, yOffset;
    uint32_t codecOpt[PXIMAGE_FORMAT_INDEX_COUNT];
    uint64_t paletteBytes, pixelBytes, alphaBytes;
};

std::atomic<bool> g_enabled{true};
std::atomic<int> g_timeLimit{120};
std::mutex g_programLock;
std::string g_program;

using Clock = std::chrono::steady_clock;

// What ends the caller's wait for the decoder process: its time limit, or the escape of the
// picture it reads for (a closing document), which ends it within a poll interval.
struct Waiting {
    Clock::time_point deadline;
    const PxImage* picture = nullptr;

    bool Cancelled() const { return picture && picture->GetEscape() > 0; }
    // Milliseconds to wait for the next event: up to the deadline, in slices short enough
    // to see the escape soon; 0 when the wait is over.
    int Slice() const
    {
        if (Cancelled())
            return 0;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return 0;
        return int(std::min<long long>(left, picture ? kEscapePollMs : INT_MAX));
    }
};

// The storage a read fills in, reached through pointers to the members: the reply hands it
// across the processes field by field.
struct Storage : PxImage {
    static constexpr BITMAPINFOHEADER PxImage::*head = &Storage::m_head;
    static constexpr PxImageInfo PxImage::*info = &Storage::m_info;
    static constexpr long PxImage::*frames = &Storage::m_nNumFrames;
};

BITMAPINFOHEADER& HeadOf(PxImage& image)
{
    return image.*Storage::head;
}

PxImageInfo& InfoOf(PxImage& image)
{
    return image.*Storage::info;
}

long& FramesOf(PxImage& image)
{
    return image.*Storage::frames;
}

bool Refuse(PxImage& image, const char* text)
{
    image.SetLastError(text);
    return false;
}

bool StartsWith(const BYTE* head, size_t got, const char* magic, size_t n)
{
    return got >= n && memcmp(head, magic, n) == 0;
}

// The first existing decoder program beside the running program, or in a bin folder next to
// it or one or two folders up (the build tree keeps the test programs apart from bin/).
std::string FindProgram()
{
    {
        std::lock_guard<std::mutex> lock(g_programLock);
        if (!g_program.empty())
            return g_program;
    }
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0)
        return {};
    std::string dir(exe, size_t(n));
    dir.resize(dir.rfind('/'));
    const std::string name = PxIsolatedDecoder::kProgram;
    std::string up = dir;
    for (int level = 0; level < 3; ++level) {
        for (const std::string& candidate : {up + "/" + name, up + "/bin/" + name}) {
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        const size_t slash = up.rfind('/');
        if (slash == std::string::npos || slash == 0)
            break;
        up.resize(slash);
    }
    return {};
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Waits until the descriptor has something to read or is at its end; false when the wait
// ends first or polling fails.
bool Readable(int fd, const Waiting& wait)
{
    for (;;) {
        const int slice = wait.Slice();
        if (slice <= 0)
            return false;
        pollfd pfd{fd, POLLIN, 0};
        const int ready = poll(&pfd, 1, slice);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Reads exactly `size` bytes before the wait ends; false on an early end, an error, time out
// or the escape.
bool ReadAll(int fd, void* data, size_t size, const Waiting& wait)
{
    char* p = static_cast<char*>(data);
    while (size) {
        if (!Readable(fd, wait))
            return false;
        const ssize_t n = read(fd, p, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Whether the stream ends before the wait does, with nothing more to read.
bool AtEnd(int fd, const Waiting& wait)
{
    for (;;) {
        if (!Readable(fd, wait))
            return false;
        char extra;
        const ssize_t n = read(fd, &extra, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return n == 0;
    }
}

// The stream from where it stands to its end, in a memory file; -1 when it fails or the wait
// ends first.
int WriteInput(PxFile* file, const Waiting& wait)
{
    const int fd = memfd_create("tesvan-decode", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    bool ok = true;
    std::vector<BYTE> chunk(1 << 20);
    while (ok && wait.Slice() > 0) {
        const size_t n = file->Read(chunk.data(), 1, chunk.size());
        if (n == 0)
            break;
        ok = WriteAll(fd, chunk.data(), n);
    }
    if (!ok || wait.Slice() <= 0 || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The request in a pipe of its own, which it fits into whole: the decoder reads it as its
// standard input.
int WriteRequest(const Request& request)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const bool ok = WriteAll(fds[1], &request, sizeof(request));
    close(fds[1]);
    if (!ok) {
        close(fds[0]);
        return -1;
    }
    return fds[0];
}

// The caller's environment; for LibRaw with the C library's allocator told to back large
// blocks with huge pages: a fresh process touches every page of a camera file's buffers
// (hundreds of megabytes) for the first time, and with 4 KB pages those faults cost as much as
// the decoding. Smaller pictures keep small pages, whose peak is the tighter.
std::vector<std::string> DecoderEnvironment(bool hugePages)
{
    constexpr char kTunables[] = "GLIBC_TUNABLES=";
    constexpr char kHugePages[] = "glibc.malloc.hugetlb=1";
    std::vector<std::string> env;
    bool tuned = !hugePages;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        if (!tuned && entry.rfind(kTunables, 0) == 0) {
            entry += std::string(entry.size() > sizeof(kTunables) - 1 ? ":" : "") + kHugePages;
            tuned = true;
        }
        env.push_back(std::move(entry));
    }
    if (!tuned)
        env.push_back(std::string(kTunables) + kHugePages);
    return env;
}

pid_t Spawn(const std::string& program, bool hugePages, int request, int in, int out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, request, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, in, kInFd);
    posix_spawn_file_actions_adddup2(&actions, out, kOutFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kOutFd + 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    std::vector<std::string> env = DecoderEnvironment(hugePages);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, &attr, argv, envp.data()) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the process to end before the wait does, stopping it when it does not; true when
// it ended by itself with exit code 0.
bool Reap(pid_t pid, const Waiting& wait)
{
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR)
            return false;
        if (wait.Slice() <= 0) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        usleep(1000);
    }
}

void SelfLimits()
{
    const rlimit cpu{kCpuSeconds, kCpuSeconds + 5};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    // The sanitizers reserve terabytes of address space for their shadow memory.
    if (!kSanitized) {
        const rlimit space{kAddressSpace, kAddressSpace};
        setrlimit(RLIMIT_AS, &space);
    }
}

} // namespace

void PxIsolatedDecoder::SetEnabled(bool enabled)
{
    g_enabled = enabled;
}

bool PxIsolatedDecoder::Enabled()
{
    return g_enabled;
}

void PxIsolatedDecoder::SetTimeLimit(int seconds)
{
    g_timeLimit = std::max(1, seconds);
}

void PxIsolatedDecoder::SetProgram(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_programLock);
    g_program = path;
}

bool PxIsolatedDecoder::Wants(const PxFormatCodec& codec, PxFile* file)
{
    if (!codec.outsideLibrary || !Enabled() || !file)
        return false;
    const long at = file->Tell();
    BYTE head[8] = {};
    const size_t got = file->Read(head, 1, sizeof(head));
    file->Seek(at, SEEK_SET);
    switch (codec.firstId) {
    case PXIMAGE_FORMAT_TIF:
        // Classic and big TIFF in either byte order; libtiff refuses anything else at once.
        return StartsWith(head, got, "II*\0", 4) || StartsWith(head, got, "MM\0*", 4) ||
               StartsWith(head, got, "II+\0", 4) || StartsWith(head, got, "MM\0+", 4);
    case PXIMAGE_FORMAT_MNG:
        // MNG, JNG and PNG datastreams; libmng refuses anything else at its signature.
        return got == 8 && (head[0] == 0x8A || head[0] == 0x8B || head[0] == 0x89) &&
               (memcmp(head + 1, "MNG", 3) == 0 || memcmp(head + 1, "JNG", 3) == 0 ||
                memcmp(head + 1, "PNG", 3) == 0);
    case PXIMAGE_FORMAT_JP2: {
        // JPEG 2000 goes to OpenJPEG; PGX, PNM and Sun raster are our own code.
        const unsigned format = PxJasSniff(file);
        file->Seek(at, SEEK_SET);
        return format == PXIMAGE_FORMAT_JP2 || format == PXIMAGE_FORMAT_JPC;
    }
    default:
        // LibRaw recognises cameras by many marks, some only by the file's size.
        return true;
    }
}

bool PxIsolatedDecoder::Decode(const PxFormatCodec& codec, PxImage& format, PxFile* file, DWORD id)
{
    const PxImageInfo& info = InfoOf(format);
    Request request{};
    request.magic = kRequestMagic;
    request.codecId = codec.firstId;
    request.callId = id;
    request.escape = int32_t(info.nEscape.load());
    request.frame = int32_t(info.nFrame);
    request.jpegScale = info.nJpegScale;
    request.quality = info.fQuality;
    request.xDpi = int32_t(info.xDPI);
    request.yDpi = int32_t(info.yDPI);
    memcpy(request.codecOpt, info.dwCodecOpt, sizeof(request.codecOpt));

    const std::string program = FindProgram();
    if (program.empty())
        return Refuse(format, "找不到解码程序 tesvan-decode");
    // The time limit counts from the start of the process; the escape is seen from here on.
    Waiting wait{Clock::time_point::max(), &format};
    const int in = WriteInput(file, wait);
    const int requestFd = in < 0 ? -1 : WriteRequest(request);
    int pipeFds[2];
    if (requestFd < 0 || pipe2(pipeFds, O_CLOEXEC) != 0) {
        if (in >= 0)
            close(in);
        if (requestFd >= 0)
            close(requestFd);
        return Refuse(format, wait.Cancelled() ? kCancelled : PXERR_UNREADABLE);
    }
    const pid_t pid = Spawn(program, codec.firstId == PXIMAGE_FORMAT_RAW, requestFd, in, pipeFds[1]);
    close(requestFd);
    close(in);
    close(pipeFds[1]);
    const int out = pipeFds[0];
    if (pid < 0) {
        close(out);
        return Refuse(format, PXERR_UNREADABLE);
    }
    wait.deadline = Clock::now() + std::chrono::seconds(g_timeLimit.load());

    // Every field is checked against the request and against the storage it describes: a
    // process a library has wrecked may answer anything.
    Reply reply{};
    bool sound = ReadAll(out, &reply, sizeof(reply), wait) && reply.magic == kReplyMagic && reply.ok <= 1;
    if (sound) {
        reply.error[sizeof(reply.error) - 1] = 0;
        sound = reply.frames >= 0 && reply.hasPixels <= 1 && reply.hasAlpha <= 1 &&
                (!reply.ok || (reply.type >= codec.firstId && reply.type <= codec.lastId)) &&
                (reply.hasPixels || (reply.paletteBytes == 0 && reply.pixelBytes == 0 && reply.alphaBytes == 0));
    }
    PxImage& img = format;
    if (sound && reply.ok && reply.hasPixels) {
        const bool created = reply.width > 0 && reply.height > 0 &&
                             (reply.bpp == 1 || reply.bpp == 4 || reply.bpp == 8 || reply.bpp == 24) &&
                             img.Create(DWORD(reply.width), DWORD(reply.height), reply.bpp, reply.type);
        const uint64_t rows = uint64_t(img.GetRowSize()) * img.GetHeight();
        const uint64_t plane = uint64_t(img.GetWidth()) * img.GetHeight();
        sound = created && reply.paletteBytes == img.GetPaletteSize() && reply.pixelBytes == rows &&
                reply.alphaBytes == (reply.hasAlpha ? plane : 0);
        if (sound && reply.paletteBytes)
            sound = ReadAll(out, img.GetPalette(), size_t(reply.paletteBytes), wait);
        if (sound)
            sound = ReadAll(out, img.GetBits(0), size_t(reply.pixelBytes), wait);
        if (sound && reply.hasAlpha)
            sound = img.AlphaCreate() && ReadAll(out, img.AlphaGetPointer(), size_t(reply.alphaBytes), wait);
    }
    // Nothing may follow the answer.
    sound = sound && AtEnd(out, wait);
    close(out);
    sound = Reap(pid, wait) && sound;
    if (!sound) {
        img.Destroy();
        return Refuse(img, wait.Cancelled() ? kCancelled : PXERR_UNREADABLE);
    }

    FramesOf(img) = reply.frames;
    InfoOf(img).dwType = reply.type;
    if (!reply.ok) {
        img.Destroy();
        img.SetLastError(reply.error);
        return false;
    }
    img.SetLastError(reply.error);
    if (!reply.hasPixels) {
        HeadOf(img).biWidth = reply.width;
        HeadOf(img).biHeight = reply.height;
    }
    img.SetXDPI(reply.xDpi);
    img.SetYDPI(reply.yDpi);
    if (reply.hasPixels)
        img.SetImportantColors(reply.importantColors);
    InfoOf(img).nBkgndIndex = reply.transIndex;
    InfoOf(img).nBkgndColor = reply.transColor;
    InfoOf(img).fQuality = reply.quality;
    InfoOf(img).dwFrameDelay = reply.frameDelay;
    InfoOf(img).dispmeth = reply.disposal;
    InfoOf(img).bAlphaPaletteEnabled = reply.alphaPalette != 0;
    img.SetIncomplete(reply.incomplete != 0);
    InfoOf(img).xOffset = reply.xOffset;
    InfoOf(img).yOffset = reply.yOffset;
    memcpy(InfoOf(img).dwCodecOpt, reply.codecOpt, sizeof(reply.codecOpt));
    return true;
}

int PxIsolatedDecoder::Serve(int request, int in, int out)
{
    SelfLimits();
    SetEnabled(false);
    signal(SIGPIPE, SIG_DFL);
    Request asked{};
    if (!ReadAll(request, &asked, sizeof(asked), Waiting{Clock::now() + std::chrono::seconds(10)}) ||
        asked.magic != kRequestMagic)
        return 2;
    const PxFormatCodec* codec = PxFindFormatCodec(asked.codecId);
    // Read through a stream: the file's pages stay in the kernel's cache instead of adding to
    // this process's peak beside the picture.
    FILE* fp = fdopen(in, "rb");
    if (!codec || !fp)
        return 2;

    std::unique_ptr<PxImage> format(codec->make());
    PxImageInfo& info = InfoOf(*format);
    info.nEscape = asked.escape;
    info.nFrame = asked.frame;
    info.nJpegScale = asked.jpegScale;
    info.fQuality = asked.quality;
    info.xDPI = asked.xDpi;
    info.yDPI = asked.yDpi;
    memcpy(info.dwCodecOpt, asked.codecOpt, sizeof(info.dwCodecOpt));
    PxIOFile file(fp);
    const bool ok = codec->decode(*format, &file, asked.callId);

    Reply reply{};
    reply.magic = kReplyMagic;
    reply.ok = ok;
    snprintf(reply.error, sizeof(reply.error), "%s", format->GetLastError());
    reply.type = info.dwType;
    reply.width = HeadOf(*format).biWidth;
    reply.height = HeadOf(*format).biHeight;
    reply.bpp = format->GetBpp();
    reply.importantColors = format->GetImportantColors();
    reply.frames = int32_t(std::max(0L, FramesOf(*format)));
    reply.xDpi = int32_t(info.xDPI);
    reply.yDpi = int32_t(info.yDPI);
    reply.transIndex = int32_t(info.nBkgndIndex);
    reply.transColor = info.nBkgndColor;
    reply.quality = info.fQuality;
    reply.frameDelay = info.dwFrameDelay;
    reply.disposal = info.dispmeth;
    reply.alphaPalette = info.bAlphaPaletteEnabled;
    reply.incomplete = format->IsIncomplete();
    reply.xOffset = int32_t(info.xOffset);
    reply.yOffset = int32_t(info.yOffset);
    memcpy(reply.codecOpt, info.dwCodecOpt, sizeof(reply.codecOpt));
    reply.hasPixels = ok && format->IsValid();
    if (reply.hasPixels) {
        reply.hasAlpha = format->AlphaIsValid();
        reply.paletteBytes = format->GetPaletteSize();
        reply.pixelBytes = uint64_t(format->GetRowSize()) * format->GetHeight();
        reply.alphaBytes = reply.hasAlpha ? uint64_t(format->GetWidth()) * format->GetHeight() : 0;
    }
    bool sent = WriteAll(out, &reply, sizeof(reply));
    if (sent && reply.paletteBytes)
        sent = WriteAll(out, format->GetPalette(), size_t(reply.paletteBytes));
    if (sent && reply.hasPixels)
        sent = WriteAll(out, format->GetBits(0), size_t(reply.pixelBytes));
    if (sent && reply.hasAlpha)
        sent = WriteAll(out, format->AlphaGetPointer(), size_t(reply.alphaBytes));
    fclose(fp);
    return sent ? 0 : 3;
}
