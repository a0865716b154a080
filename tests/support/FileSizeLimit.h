// A save run as on a disk that fills part-way: a child process whose files may not grow past a
// limit, so the write fails in the middle of the file rather than before its first byte.
#pragma once

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs save(message) in a child whose files may not grow past `limit` bytes; answers
// "failed: " + message when the save said no, or "saved" when it claimed success.
template <typename Save>
std::string SaveWithFileLimit(rlim_t limit, Save save)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);   // a write past the limit fails with EFBIG instead
        struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        std::string said;
        if (!save(said))
            said = "failed: " + said;
        else
            said = "saved";
        (void)!write(fds[1], said.data(), said.size());
        _exit(0);
    }
    close(fds[1]);
    std::string said;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        said.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return said;
}
