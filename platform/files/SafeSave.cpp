// Temporary file beside the target, renamed over it once written.
#include "SafeSave.h"

#include <cerrno>
#include <cstdio>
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

}  // namespace

CSafeSave::CSafeSave(const std::string& target) : m_strTarget(target)
{
    std::random_device rd;
    std::string folder = FolderOf(target);
    for (int attempt = 0; attempt < 16; attempt++) {
        char name[64];
        std::snprintf(name, sizeof name, ".tesvan-save-%08x.tmp", unsigned(rd()));
        std::string temp = folder + name;
        // Created with the usual mode so that umask applies as for any new file.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_strTemp = temp;
            return;
        }
        if (errno != EEXIST) {
            m_strError = std::string("cannot write in ") + folder + ": " + std::strerror(errno);
            return;
        }
    }
    m_strError = "cannot create a temporary file in " + folder;
}

CSafeSave::~CSafeSave()
{
    if (!m_strTemp.empty() && !m_bCommitted)
        ::unlink(m_strTemp.c_str());
}

bool CSafeSave::Commit()
{
    if (m_strTemp.empty())
        return false;
    // The data reaches the disk before the name moves, so a crash leaves one whole file.
    int fd = ::open(m_strTemp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    struct stat st;
    if (::stat(m_strTarget.c_str(), &st) == 0)
        ::chmod(m_strTemp.c_str(), st.st_mode & 07777);
    if (::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) {
        m_strError = "cannot replace " + m_strTarget + ": " + std::strerror(errno);
        return false;
    }
    m_bCommitted = true;
    return true;
}
