/*
 * Replaces the decoder program with a shell script and learns its process id through a named pipe.
 * The constructor registers the script only after the pipe exists, WaitStarted reads the id from
 * it, and the destructor sets program and limit again.
 */
#include "StallingDecoder.h"

#include "PxIsolatedDecoder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

StallingDecoder::StallingDecoder(int timeLimit)
{
    const std::string announce = m_folder / "started", script = m_folder / "decoder";
    if (mkfifo(announce.c_str(), 0600) != 0)
        return;
    {
        std::ofstream out(script);
        // exec keeps the shell's process id, so the number echoed stays that of the sleeping
        // process.
        out << "#!/bin/sh\necho $$ > '" << announce << "'\nexec sleep 3600\n";
    }
    chmod(script.c_str(), 0755);
    // Opened without waiting for a writer; the stand-in's echo finds it open.
    m_announce = open(announce.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    PxIsolatedDecoder::SetProgram(script);
    PxIsolatedDecoder::SetTimeLimit(timeLimit);
}

StallingDecoder::~StallingDecoder()
{
    PxIsolatedDecoder::SetProgram("");
    PxIsolatedDecoder::SetTimeLimit(120);
    if (m_announce >= 0)
        close(m_announce);
}

pid_t StallingDecoder::WaitStarted()
{
    if (m_announce < 0)
        return 0;
    pollfd pfd{m_announce, POLLIN, 0};
    if (poll(&pfd, 1, 60000) != 1)
        return 0;
    char line[32] = {};
    if (read(m_announce, line, sizeof(line) - 1) <= 0)
        return 0;
    return pid_t(atoi(line));
}

bool StallingDecoder::Gone(pid_t pid)
{
    // A child that just ended is reaped here and gives false; the next call gives true. errno is
    // the one kill left.
    return pid > 0 && waitpid(pid, nullptr, WNOHANG) == -1 && kill(pid, 0) == -1 && errno == ESRCH;
}

int StallingDecoder::OpenDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}
