// Ending a process the test started.
#include "EndChild.h"

#include <chrono>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

// Polls the child after SIGTERM without blocking, 100 times 20 ms apart; the blocking wait follows
// SIGKILL, which a process can't ignore.
void EndChild(pid_t pid)
{
    // kill with 0 would signal the caller's own process group.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; i++) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
