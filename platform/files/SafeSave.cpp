// Temporary file beside the target, renamed over it once written and on the disk.
#include "SafeSave.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <dirent.h>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kTempPrefix[] = ".tesvan-save-";
constexpr char kTempSuffix[] = ".tmp";
// Seconds a temporary file must lie untouched before another save counts it as left over.
constexpr time_t kLeftoverAge = 30;

// ".tesvan-save-" eight hex digits ".tmp": the names this class makes, and nothing else.
bool IsLeftoverName(const char* name)
{
    const size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
    if (std::strlen(name) != prefix + 8 + suffix || std::strncmp(name, kTempPrefix, prefix) != 0 ||
        std::strcmp(name + prefix + 8, kTempSuffix) != 0)
        return false;
    for (size_t i = prefix; i < prefix + 8; i++)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

constexpr char kNoteSuffix[] = ".save";

std::mutex& NoteMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& NoteFolder()
{
    static std::string folder;
    return folder;
}

std::string CurrentNoteFolder()
{
    std::lock_guard<std::mutex> lock(NoteMutex());
    return NoteFolder();
}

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
// message even when an encoder reports only that writing failed. An in-place save collects its
// bytes in memory.
ssize_t CSafeSave::CookieWrite(void* cookie, const char* data, size_t size)
{
    auto* self = static_cast<CSafeSave*>(cookie);
    if (self->m_bInPlace) {
        std::vector<char>& mem = self->m_memory;
        if (self->m_nMemoryPos + size > mem.size())
            mem.resize(self->m_nMemoryPos + size);
        std::memcpy(mem.data() + self->m_nMemoryPos, data, size);
        self->m_nMemoryPos += size;
        return ssize_t(size);
    }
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

// Encoders that write a header last (TIFF's directory, JPEG 2000's box lengths) seek back and
// read what they wrote.
ssize_t CSafeSave::CookieRead(void* cookie, char* data, size_t size)
{
    auto* self = static_cast<CSafeSave*>(cookie);
    if (self->m_bInPlace) {
        const std::vector<char>& mem = self->m_memory;
        size_t n = self->m_nMemoryPos < mem.size() ? std::min(size, mem.size() - self->m_nMemoryPos) : 0;
        std::memcpy(data, mem.data() + self->m_nMemoryPos, n);
        self->m_nMemoryPos += n;
        return ssize_t(n);
    }
    for (;;) {
        ssize_t n = ::read(self->m_nFd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

int CSafeSave::CookieSeek(void* cookie, off64_t* offset, int whence)
{
    auto* self = static_cast<CSafeSave*>(cookie);
    if (self->m_bInPlace) {
        off64_t base = whence == SEEK_SET ? 0
                       : whence == SEEK_CUR ? off64_t(self->m_nMemoryPos)
                                            : off64_t(self->m_memory.size());
        off64_t to = base + *offset;
        if (to < 0) {
            errno = EINVAL;
            return -1;
        }
        self->m_nMemoryPos = size_t(to);
        *offset = to;
        return 0;
    }
    off64_t to = ::lseek64(self->m_nFd, *offset, whence);
    if (to < 0)
        return -1;
    *offset = to;
    return 0;
}

int CSafeSave::CookieClose(void* cookie)
{
    auto* self = static_cast<CSafeSave*>(cookie);
    if (self->m_bInPlace)
        return 0;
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

void CSafeSave::RemoveLeftovers(const std::string& folder)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsLeftoverName(entry->d_name))
            continue;
        const std::string path = folder + entry->d_name;
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A running save holds its file locked and keeps writing it; a file just made may not
        // be locked yet, so only one left alone for a while counts.
        struct stat st, again;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            now - st.st_mtime >= kLeftoverAge && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &again) == 0 && again.st_ino == st.st_ino && again.st_dev == st.st_dev)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

namespace {

bool HasSuffix(const std::string& name, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
}

// The temporary file a note names, removed only when it is the very file the save made (same
// device and inode, our name, our owner, a plain file) and no save holds it.
void RemoveNotedFile(const std::string& path, dev_t dev, ino_t ino)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || !IsLeftoverName(path.c_str() + slash + 1))
        return;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st, again;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_dev == dev &&
        st.st_ino == ino && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &again) == 0 &&
        again.st_ino == ino && again.st_dev == dev)
        ::unlink(path.c_str());
    ::close(fd);
}

// A note: "device inode" on the first line, the temporary file's path on the second.
bool ReadNote(int fd, dev_t& dev, ino_t& ino, std::string& path)
{
    char text[PATH_MAX + 64];
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return false;
    text[n] = 0;
    unsigned long long d = 0, i = 0;
    int used = 0;
    if (std::sscanf(text, "%llu %llu\n%n", &d, &i, &used) != 2 || used <= 0 || text[used] != '/')
        return false;
    dev = dev_t(d);
    ino = ino_t(i);
    path.assign(text + used);
    return true;
}

}  // namespace

void CSafeSave::SetRecordFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(NoteMutex());
    NoteFolder() = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

void CSafeSave::RemoveEndedSaves()
{
    const std::string folder = CurrentNoteFolder();
    if (folder.empty())
        return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!HasSuffix(entry->d_name, kNoteSuffix))
            continue;
        const std::string note = folder + entry->d_name;
        int fd = ::open(note.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A running save holds its note locked; a note not yet written belongs to a save that
        // is starting, unless it has lain empty for a while.
        struct stat st;
        dev_t dev = 0;
        ino_t ino = 0;
        std::string path;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            const bool noted = ReadNote(fd, dev, ino, path);
            if (noted)
                RemoveNotedFile(path, dev, ino);
            if (noted || now - st.st_mtime >= kLeftoverAge)
                ::unlink(note.c_str());
        }
        ::close(fd);
    }
    ::closedir(dir);
}

void CSafeSave::NoteTemporary()
{
    const std::string folder = CurrentNoteFolder();
    struct stat st;
    if (folder.empty() || ::fstat(m_nFd, &st) != 0)
        return;
    // Read again from another working folder, maybe by another program: a whole path.
    std::string temp = m_strTemp;
    if (temp[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return;
        temp = std::string(cwd) + "/" + temp;
    }
    ::mkdir(folder.c_str(), 0700);
    std::random_device rd;
    for (int attempt = 0; attempt < 16; attempt++) {
        char name[32];
        std::snprintf(name, sizeof name, "%08x%s", unsigned(rd()), kNoteSuffix);
        const std::string note = folder + name;
        int fd = ::open(note.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return;
        }
        ::flock(fd, LOCK_EX);
        const std::string text = std::to_string(static_cast<unsigned long long>(st.st_dev)) + " " +
                                 std::to_string(static_cast<unsigned long long>(st.st_ino)) + "\n" + temp;
        if (::write(fd, text.data(), text.size()) != ssize_t(text.size())) {
            ::unlink(note.c_str());
            ::close(fd);
            return;
        }
        m_strNote = note;
        m_nNoteFd = fd;
        return;
    }
}

void CSafeSave::DropNote()
{
    if (m_nNoteFd < 0)
        return;
    ::unlink(m_strNote.c_str());
    ::close(m_nNoteFd);
    m_nNoteFd = -1;
}

bool CSafeSave::OpenTemporary(const std::string& folder, int& err)
{
    std::random_device rd;
    for (int attempt = 0; attempt < 16; attempt++) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%08x%s", kTempPrefix, unsigned(rd()), kTempSuffix);
        std::string temp = folder + name;
        // Created with the usual mode so that umask applies as for any new file.
        int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            err = errno;
            return false;
        }
        // Held while the file is ours, so that another save into the folder leaves it be.
        ::flock(fd, LOCK_EX);
        m_nFd = fd;
        cookie_io_functions_t io = {&CSafeSave::CookieRead, &CSafeSave::CookieWrite, &CSafeSave::CookieSeek,
                                    &CSafeSave::CookieClose};
        m_pFile = ::fopencookie(this, "w+b", io);
        if (!m_pFile) {
            m_nFd = -1;
            err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        m_strTemp = temp;
        return true;
    }
    err = EEXIST;
    return false;
}

bool CSafeSave::OpenInMemory()
{
    m_bInPlace = true;
    cookie_io_functions_t io = {&CSafeSave::CookieRead, &CSafeSave::CookieWrite, &CSafeSave::CookieSeek,
                                &CSafeSave::CookieClose};
    m_pFile = ::fopencookie(this, "w+b", io);
    if (!m_pFile)
        return Fail("cannot write", errno);
    return true;
}

CSafeSave::CSafeSave(const std::string& target, Locked locked) : m_strShownTarget(target)
{
    m_strTarget = FollowLinks(target);
    if (m_strTarget.empty()) {
        Fail("cannot write", ELOOP);
        return;
    }
    // Refused where writing the file in place would be refused: the rename needs only the
    // folder, so the file's own permission is checked here.
    struct stat st;
    bool exists = ::stat(m_strTarget.c_str(), &st) == 0;
    if (exists) {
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
    std::string folder = FolderOf(m_strTarget);
    RemoveEndedSaves();
    RemoveLeftovers(folder);
    int err = 0;
    if (OpenTemporary(folder, err)) {
        NoteTemporary();
        return;
    }
    // A folder that takes no new file may still hold a file that can be written: the new bytes
    // are made whole in memory first, so the old file is touched only once they are complete.
    if (locked == Locked::WriteInPlace && exists && S_ISREG(st.st_mode) && (err == EACCES || err == EPERM)) {
        OpenInMemory();
        return;
    }
    m_strError = "cannot write in " + folder + ": " + std::strerror(err);
}

CSafeSave::~CSafeSave()
{
    if (m_pFile)
        std::fclose(m_pFile);
    if (!m_strTemp.empty() && !m_bCommitted)
        ::unlink(m_strTemp.c_str());
    DropNote();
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
    if (m_bInPlace)
        return CommitInPlace();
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

namespace {

bool WriteAllAt(int fd, const char* data, size_t size, int& err)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd, data + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// The file's bytes, so that a write over it that fails part-way can put them back.
bool ReadAll(int fd, std::vector<char>& out)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    out.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::pread(fd, out.data() + done, out.size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

// The new bytes are complete in memory; they go over the old ones, and a write that fails
// part-way puts the old bytes back as well as the disk allows.
bool CSafeSave::CommitInPlace()
{
    std::fclose(m_pFile);
    m_pFile = nullptr;
    int fd = ::open(m_strTarget.c_str(), O_RDWR | O_CLOEXEC);
    std::vector<char> old;
    bool kept = fd >= 0 && ReadAll(fd, old);
    if (fd < 0)
        fd = ::open(m_strTarget.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail("cannot write", errno);
    int err = 0;
    bool ok = WriteAllAt(fd, m_memory.data(), m_memory.size(), err);
    if (ok && ::ftruncate(fd, off_t(m_memory.size())) != 0) {
        ok = false;
        err = errno;
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok && kept) {
        int ignored = 0;
        if (WriteAllAt(fd, old.data(), old.size(), ignored) && ::ftruncate(fd, off_t(old.size())) == 0)
            ::fsync(fd);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok)
        return Fail("cannot write", err ? err : EIO);
    m_bCommitted = true;
    return true;
}
