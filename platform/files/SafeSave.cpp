// Temporary file beside the target, renamed over it once written and on the disk.
#include "SafeSave.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "./";
    return path.substr(0, slash + 1);
}

// The file a chain of symbolic links ends at (which need not exist yet); empty after too many
// links, as the system itself would refuse them.
std::string FollowLinks(std::string path)
{
    for (int hop = 0; hop < 40; hop++) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char buf[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
        if (n <= 0)
            return path;
        std::string link(buf, size_t(n));
        path = link[0] == '/' ? link : FolderOf(path) + link;
    }
    return std::string();
}

}  // namespace

// The stream writes through here, so that the reason of the first failed write is kept for the
// message even when an encoder reports only that writing failed.
ssize_t CSafeSave::CookieWrite(void* cookie, const char* data, size_t size)
{
    auto* self = static_cast<CSafeSave*>(cookie);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(self->m_nFd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (!self->m_nWriteErrno)
                self->m_nWriteErrno = n < 0 ? errno : ENOSPC;
            return done ? ssize_t(done) : -1;
        }
        done += size_t(n);
    }
    return ssize_t(done);
}

int CSafeSave::CookieClose(void* cookie)
{
    auto* self = static_cast<CSafeSave*>(cookie);
    int rc = ::close(self->m_nFd);
    if (rc != 0 && !self->m_nWriteErrno)
        self->m_nWriteErrno = errno;
    self->m_nFd = -1;
    return rc;
}

bool CSafeSave::Fail(const std::string& what, int err)
{
    m_strError = what + " " + m_strShownTarget;
    if (err)
        m_strError += std::string(": ") + std::strerror(err);
    return false;
}

CSafeSave::CSafeSave(const std::string& target) : m_strShownTarget(target)
{
    m_strTarget = FollowLinks(target);
    if (m_strTarget.empty()) {
        Fail("cannot write", ELOOP);
        return;
    }
    // Refused where writing the file in place would be refused: the rename needs only the
    // folder, so the file's own permission is checked here.
    struct stat st;
    if (::stat(m_strTarget.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            Fail("cannot write", EISDIR);
            return;
        }
        if (::access(m_strTarget.c_str(), W_OK) != 0) {
            Fail("cannot write", errno);
            return;
        }
        if (!(st.st_mode & S_IWUSR)) {
            m_strError = m_strShownTarget + " is read-only";
            return;
        }
    }
    std::random_device rd;
    std::string folder = FolderOf(m_strTarget);
    for (int attempt = 0; attempt < 16; attempt++) {
        char name[64];
        std::snprintf(name, sizeof name, ".tesvan-save-%08x.tmp", unsigned(rd()));
        std::string temp = folder + name;
        // Created with the usual mode so that umask applies as for any new file.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_nFd = fd;
            cookie_io_functions_t io = {nullptr, &CSafeSave::CookieWrite, nullptr, &CSafeSave::CookieClose};
            m_pFile = ::fopencookie(this, "wb", io);
            if (!m_pFile) {
                m_nFd = -1;
                int err = errno;
                ::close(fd);
                ::unlink(temp.c_str());
                Fail("cannot write", err);
                return;
            }
            m_strTemp = temp;
            return;
        }
        if (errno != EEXIST) {
            m_strError = "cannot write in " + folder + ": " + std::strerror(errno);
            return;
        }
    }
    m_strError = "cannot create a temporary file in " + folder;
}

CSafeSave::~CSafeSave()
{
    if (m_pFile)
        std::fclose(m_pFile);
    if (!m_strTemp.empty() && !m_bCommitted)
        ::unlink(m_strTemp.c_str());
}

bool CSafeSave::Write(const void* data, size_t size)
{
    if (!m_pFile)
        return false;
    if (size && std::fwrite(data, 1, size, m_pFile) != size) {
        if (!m_nWriteErrno)
            m_nWriteErrno = errno ? errno : EIO;
        return Fail("cannot write", m_nWriteErrno);
    }
    return true;
}

bool CSafeSave::CheckStream()
{
    if (!m_pFile)
        return false;
    errno = 0;
    if (std::fflush(m_pFile) != 0 && !m_nWriteErrno)
        m_nWriteErrno = errno ? errno : EIO;
    if (std::ferror(m_pFile))
        return Fail("cannot write", m_nWriteErrno ? m_nWriteErrno : EIO);
    return true;
}

bool CSafeSave::Commit()
{
    // Every step is checked: a buffered write may only fail at the flush, and a late error of
    // the disk only shows at the sync. The data reaches the disk before the name moves, so a
    // crash leaves one whole file.
    if (!CheckStream())
        return false;
    FILE* fp = m_pFile;
    m_pFile = nullptr;
    bool ok = true;
    int err = 0;
    if (::fsync(m_nFd) != 0) {
        ok = false;
        err = errno;
    }
    if (std::fclose(fp) != 0 && ok) {
        ok = false;
        err = m_nWriteErrno ? m_nWriteErrno : errno;
    }
    if (!ok)
        return Fail("cannot write", err ? err : EIO);
    struct stat st;
    if (::stat(m_strTarget.c_str(), &st) == 0)
        ::chmod(m_strTemp.c_str(), st.st_mode & 07777);
    if (::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0)
        return Fail("cannot replace", errno);
    m_bCommitted = true;
    // The new name reaches the disk too; the file is already in place whatever this answers.
    int dir = ::open(FolderOf(m_strTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
