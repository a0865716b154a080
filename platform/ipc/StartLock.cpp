// The start lock: an exclusive flock on a file in the private endpoint folder, whose
// descriptor stays open until the process ends (the kernel then lets the lock go, whatever
// way the process ended).
#include "StartLock.h"

#include "EndpointFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>
#include <mutex>

std::string StartLock::PathOf(const std::string& name)
{
    const std::string folder = EndpointFolder::Get();
    if (folder.empty())
        return {};
    return folder + "/" + name + "-" + EndpointFolder::DisplayTag() + ".lock";
}

bool StartLock::TryTake(const std::string& name)
{
    static std::mutex lock;
    static std::map<std::string, int> held;
    std::lock_guard<std::mutex> guard(lock);
    if (held.count(name))
        return true;
    const std::string path = PathOf(name);
    if (path.empty())
        return true;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    held[name] = fd;
    return true;
}
