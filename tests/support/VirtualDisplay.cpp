// Xvfb on a display of the test's own.
#include "VirtualDisplay.h"

#include "EndChild.h"
#include "Slowdown.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The display number Xvfb writes to the descriptor once it listens; empty when it does not
// within the time or ends first.
std::string ReadDisplayNumber(int fd, int timeoutMs)
{
    std::string number;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (poll(&p, 1, left > 0 ? left : 0) <= 0)
            continue;
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n == 1 && c == '\n')
            return number;
        if (n == 1)
            number += c;
        else if (n == 0)
            return {};
    }
    return {};
}

// Whether a window manager runs on the display: it names its check window on the root.
bool WindowManagerUp(const std::string& display)
{
    std::string command = "DISPLAY=" + display + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return false;
    std::string text;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, out))
        text += buffer;
    pclose(out);
    return text.find("window id") != std::string::npos;
}

// A child that ends with the test process however that ends; -1 when the fork failed.
pid_t ForkTiedToParent()
{
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
    }
    return pid;
}

}   // namespace

VirtualDisplay::VirtualDisplay(int width, int height)
{
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    for (int attempt = 0; attempt < 4 && !Start(screen); attempt++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * (attempt + 1)));
    const char* windowManager = std::getenv("TESVAN_TEST_WINDOW_MANAGER");
    if (Ok() && windowManager && *windowManager && !StartWindowManager(windowManager)) {
        Stop();
        m_name.clear();
    }
}

VirtualDisplay::~VirtualDisplay()
{
    Stop();
}

bool VirtualDisplay::Start(const std::string& screen)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // -noreset: the server stays up between the test's connections.
    std::vector<std::string> words = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // The server goes with the test however the test ends, a crash included.
    m_pid = ForkTiedToParent();
    if (m_pid == 0) {
        // The write end is handed over as descriptor 3, without close-on-exec.
        if (fds[1] == 3)
            fcntl(3, F_SETFD, 0);
        else
            dup2(fds[1], 3);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0)
            dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string number = m_pid > 0 ? ReadDisplayNumber(fds[0], 15000) : std::string();
    close(fds[0]);
    if (number.empty()) {
        Stop();
        return false;
    }
    m_name = ":" + number;
    return true;
}

bool VirtualDisplay::StartWindowManager(const std::string& program)
{
    // Everything the child needs is made before the fork: the test may run threads.
    std::vector<std::string> words;
    for (char** e = environ; *e; e++) {
        if (std::string(*e).rfind("DISPLAY=", 0) != 0)
            words.push_back(*e);
    }
    words.push_back("DISPLAY=" + m_name);
    std::vector<char*> env;
    for (auto& w : words)
        env.push_back(w.data());
    env.push_back(nullptr);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};
    m_windowManager = ForkTiedToParent();
    if (m_windowManager == 0) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvpe(argv[0], argv, env.data());
        _exit(127);
    }
    if (m_windowManager < 0)
        return false;
    auto end = std::chrono::steady_clock::now() + Scaled(15000);
    while (std::chrono::steady_clock::now() < end) {
        if (WindowManagerUp(m_name))
            return true;
        if (waitpid(m_windowManager, nullptr, WNOHANG) == m_windowManager) {
            m_windowManager = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void VirtualDisplay::Stop()
{
    if (m_windowManager > 0)
        EndChild(m_windowManager);
    m_windowManager = -1;
    if (m_pid > 0)
        EndChild(m_pid);
    m_pid = -1;
}
