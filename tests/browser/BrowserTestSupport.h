// Helpers of the browser tests: a private X server, the test site, child processes that die
// with the test, a wx environment for in-process windows, and reading screen pixels.
#pragma once

#include "support/TempFolder.h"
#include "support/VirtualDisplay.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace BrowserTest {

// Runs `condition` until it holds or `ms` pass, stretched as the programs under test are slowed
// (support/Slowdown.h): the waits are those of the plain build on a quiet machine.
bool WaitUntil(const std::function<bool()>& condition, int ms = 30000);
// Like WaitUntil, serving the GLib and wx events of this process meanwhile.
bool PumpUntil(const std::function<bool()>& condition, int ms = 30000);
void Pump(int ms);

std::vector<std::string> ReadLines(const std::string& path);
bool HasLine(const std::string& path, const std::string& line);
// The rest of the first line that starts with `prefix`, or "" when there is none.
std::string LineAfter(const std::string& path, const std::string& prefix);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

// A folder of its own for one test, removed at the end.
using ::TempFolder;

// A process that is killed when this object or the test process ends.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // stdoutPipe: the child's standard output can be read with ReadLine.
    bool Start(const std::vector<std::string>& argv, bool stdoutPipe = false);
    std::string ReadLine(int ms);
    // True when it ended within `ms`; its exit code (or 128 + signal) in `code`.
    bool WaitExit(int ms, int* code = nullptr);
    bool IsRunning();
    void Kill();
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_exitCode = -1;
};

// Xvfb on a free display with a true-colour screen; DISPLAY points at it while it runs.
class TestDisplay {
public:
    bool Start(int width = 1280, int height = 1024);
    std::string Name() const { return m_server ? m_server->Name() : std::string(); }

private:
    std::unique_ptr<VirtualDisplay> m_server;
};

// The test site on 127.0.0.1, logging its requests.
class SiteServer {
public:
    bool Start(const std::string& logPath);
    int Port() const { return m_port; }
    std::string Host() const;
    std::string Url(const std::string& path) const;
    std::vector<std::string> Requests() const { return ReadLines(m_log); }

private:
    ChildProcess m_server;
    std::string m_log;
    int m_port = 0;
};

// Per-test settings: runtime and configuration folders in `folder`, the site's host written
// to site.ini.
void UseFolders(const TempFolder& folder, const std::string& webHost = {});

// 0xRRGGBB of a point of a window of the display named by $DISPLAY.
uint32_t PixelAt(unsigned long window, int x, int y);
// xdotool with the arguments; its exit code.
int XDoTool(const std::string& arguments);

// main() of a test program: with `display` the tests get a private X server (a screen of the
// size given), with `wx` also wx initialised on it for windows inside the test process.
int RunTests(int argc, char** argv, bool display, bool wx, int width = 1280, int height = 1024);

} // namespace BrowserTest
