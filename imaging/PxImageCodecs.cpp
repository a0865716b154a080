// PxImage reading and writing by format id: Decode and Encode over streams, Load and Save on
// paths, and detection of the format by content.
#include "PxFormats.h"
#include "PxImageRAW.h"
#include "PxIsolatedDecoder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first bytes of a TIFF structure, which camera RAW files of most makers share.
bool StartsLikeTiff(PxFile* file)
{
    const long at = file->Tell();
    unsigned char head[4] = {};
    const bool got = file->Read(head, 1, 4) == 4;
    file->Seek(at, SEEK_SET);
    return got && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                   (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42));
}

// Runs one reader on a fresh format object that starts from the caller's settings; a reader
// that would hand the stream to an outside library reads it in the decoder process. Extra
// codec option bits may be given for the reader (content detection's).
std::unique_ptr<PxImage> TryReader(const PxFormatCodec& codec, const PxImage& settings, PxFile* file, DWORD id,
                                   bool& ok, DWORD extraOption = 0)
{
    std::unique_ptr<PxImage> format(codec.make());
    format->CopyInfo(settings);
    const DWORD option = format->GetCodecOption(codec.firstId);
    if (extraOption)
        format->SetCodecOption(option | extraOption, codec.firstId);
    if (PxIsolatedDecoder::Wants(codec, file))
        ok = PxIsolatedDecoder::Decode(codec, *format, file, id);
    else
        ok = codec.decode(*format, file, id);
    if (extraOption)
        format->SetCodecOption(option, codec.firstId);
    return format;
}

} // namespace

bool PxImage::EncodeSafeCheck(PxFile* file)
{
    if (!file) {
        SetLastError(PXERR_NULL_FILE);
        return true;
    }
    if (!m_pDib) {
        SetLastError(PXERR_NULL_IMAGE);
        return true;
    }
    return false;
}

bool PxImage::Encode(PxFile* file, DWORD imagetype)
{
    const PxFormatCodec* codec = PxFindFormatCodec(imagetype);
    if (!codec)
        return Fail(PXERR_ENCODE_UNKNOWN);
    std::unique_ptr<PxImage> format(codec->make());
    format->Ghost(this);
    const bool ok = codec->encode(*format, file, imagetype);
    if (!ok)
        SetLastError(format->GetLastError());
    return ok;
}

bool PxImage::Decode(PxFile* file, DWORD imagetype)
{
    if (!file)
        return Fail(PXERR_NULL_FILE);

    if (imagetype != PXIMAGE_FORMAT_UNKNOWN) {
        const PxFormatCodec* codec = PxFindFormatCodec(imagetype);
        if (!codec)
            return Fail(PXERR_DECODE_UNKNOWN);
        bool ok = false;
        std::unique_ptr<PxImage> format = TryReader(*codec, *this, file, imagetype, ok);
        if (ok)
            return Transfer(*format, true);
        SetLastError(format->GetLastError());
        if (codec->reportsFramesOnFailure)
            m_nNumFrames = format->m_nNumFrames;
        return false;
    }

    const long start = file->Tell();
    for (const PxFormatCodec& codec : PxFormatCodecs()) {
        // Camera RAW files (DNG, NEF, ARW, PEF ...) are TIFF files whose first directory is
        // usually a small preview: when LibRaw unpacks such a file as sound camera data, it
        // reads it before the TIFF reader would take the preview. Every other file keeps the
        // readers' order.
        if (codec.firstId == PXIMAGE_FORMAT_TIF && StartsLikeTiff(file)) {
            const PxFormatCodec* raw = PxFindFormatCodec(PXIMAGE_FORMAT_RAW);
            bool ok = false;
            std::unique_ptr<PxImage> format =
                TryReader(*raw, *this, file, raw->detectId, ok, PxImageRAW::kCameraDataOnly);
            if (ok)
                return Transfer(*format, true);
            file->Seek(start, SEEK_SET);
        }
        bool ok = false;
        std::unique_ptr<PxImage> format = TryReader(codec, *this, file, codec.detectId, ok);
        if (ok)
            return Transfer(*format, true);
        file->Seek(start, SEEK_SET);
    }
    return Fail(PXERR_DECODE_UNKNOWN);
}

bool PxImage::Decode(FILE* fp, DWORD imagetype)
{
    PxIOFile file(fp);
    return Decode(fp ? &file : nullptr, imagetype);
}

bool PxImage::Encode(FILE* fp, DWORD imagetype)
{
    PxIOFile file(fp);
    return Encode(fp ? &file : nullptr, imagetype);
}

bool PxImage::Load(const char* filename, DWORD imagetype)
{
    if (!filename)
        return false;
    if (GetTypeIndexFromId(imagetype) != 0) {
        FILE* fp = fopen(filename, "rb");
        if (!fp)
            return false;
        const bool ok = Decode(fp, imagetype);
        fclose(fp);
        if (ok)
            return true;
    }
    char typedError[sizeof(m_info.szLastError)];
    memcpy(typedError, m_info.szLastError, sizeof(typedError));

    FILE* fp = fopen(filename, "rb");
    if (!fp)
        return false;
    const bool ok = Decode(fp, PXIMAGE_FORMAT_UNKNOWN);
    fclose(fp);
    if (!ok && imagetype != PXIMAGE_FORMAT_UNKNOWN)
        memcpy(m_info.szLastError, typedError, sizeof(typedError));
    return ok;
}

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a chain of symbolic links ends at (it need not exist yet), as a plain write would
// reach it; empty after as many links as the system itself would refuse.
std::string FollowLinks(std::string path)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char buf[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), buf, sizeof(buf) - 1);
        if (n <= 0)
            return path;
        const std::string link(buf, size_t(n));
        path = link[0] == '/' ? link : FolderOf(path) + link;
    }
    return std::string();
}

// Whether an existing file may be replaced: the rename needs only the folder's permission, so
// the file's own is checked here as opening it for writing would. A file whose owner may not
// write it stays even for a user the system would let write it.
bool MayReplace(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return true;
    return !S_ISDIR(st.st_mode) && access(path.c_str(), W_OK) == 0 && (st.st_mode & S_IWUSR);
}

// Permissions for the new file: those of the file it replaces, else what the umask allows.
mode_t NewFileMode(const char* target)
{
    struct stat st;
    if (stat(target, &st) == 0)
        return st.st_mode & 07777;
    mode_t mask = 022;
    if (FILE* status = fopen("/proc/self/status", "r")) {
        char line[128];
        while (fgets(line, sizeof(line), status)) {
            if (strncmp(line, "Umask:", 6) == 0) {
                mask = mode_t(strtol(line + 6, nullptr, 8));
                break;
            }
        }
        fclose(status);
    }
    return 0666 & ~mask;
}

} // namespace

bool PxImage::Save(const char* filename, DWORD imagetype)
{
    if (!filename || !*filename)
        return false;
    // The picture is written beside the target and renamed over it only when writing
    // succeeded, so a failed save never destroys the file that was there. A link is written
    // through to its file and stays a link; what may not be written is refused.
    const std::string path = FollowLinks(filename);
    if (path.empty() || !MayReplace(path))
        return false;
    const std::string dir = FolderOf(path);
    const std::string base = path.substr(dir.size());
    std::string temp = dir + "." + base + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    fchmod(fd, NewFileMode(path.c_str()));
    FILE* fp = fdopen(fd, "wb");
    if (!fp) {
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    bool ok = Encode(fp, imagetype);
    ok = (fflush(fp) == 0) && ok;
    ok = (fsync(fileno(fp)) == 0) && ok;
    ok = (fclose(fp) == 0) && ok;
    if (ok && rename(temp.c_str(), path.c_str()) == 0)
        return true;
    unlink(temp.c_str());
    return false;
}
