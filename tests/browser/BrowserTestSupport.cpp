// Test helpers: processes, the private display, the site server, pixels and event pumping.
#include "BrowserTestSupport.h"
#include "support/Slowdown.h"
#include "support/TestPaths.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

// Last: Xlib defines macros (None, Bool) that clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace BrowserTest {

namespace {

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void PumpOnce()
{
    // The limit of 50 keeps a source that is ready again and again from holding up the caller's
    // condition and deadline.
    for (int i = 0; i < 50 && g_main_context_pending(nullptr); ++i)
        g_main_context_iteration(nullptr, FALSE);
    // No wx loop is run here, so wx's queued events and idle work are served by hand. Programs
    // without wx have no wxTheApp and serve GLib alone.
    if (wxTheApp) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

bool PumpUntilMs(const std::function<bool()>& condition, int64_t ms)
{
    int64_t end = NowMs() + ms;
    for (;;) {
        PumpOnce();
        if (condition())
            return true;
        if (NowMs() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

// The condition is tested before the deadline, so even 0 ms gives it one try; IsRunning relies on
// that. This thread serves no events while it sleeps.
bool WaitUntil(const std::function<bool()>& condition, int ms)
{
    int64_t end = NowMs() + Scaled(ms).count();
    while (!condition()) {
        if (NowMs() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool PumpUntil(const std::function<bool()>& condition, int ms)
{
    return PumpUntilMs(condition, Scaled(ms).count());
}

// A pause of the events' own: not stretched, it waits for nothing.
void Pump(int ms)
{
    PumpUntilMs([] { return false; }, ms);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    // The parent folders are made first, so a test can write config/tesvan/TesvanIE.ini before any
    // program has created the folder. Existing contents are replaced.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool HasLine(const std::string& path, const std::string& line)
{
    for (const std::string& l : ReadLines(path))
        if (l == line)
            return true;
    return false;
}

// With the prefix "ready ", the line "ready 12 34" gives "12 34". A line that is just the prefix
// gives "", the same as no match.
std::string LineAfter(const std::string& path, const std::string& prefix)
{
    for (const std::string& l : ReadLines(path))
        if (l.compare(0, prefix.size(), prefix) == 0)
            return l.substr(prefix.size());
    return {};
}

ChildProcess::~ChildProcess()
{
    Kill();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, bool stdoutPipe)
{
    int pipeFds[2] = { -1, -1 };
    // Close-on-exec keeps both ends out of the programs started later. The copy that dup2 makes in
    // the child lacks the flag, so its standard output stays open.
    if (stdoutPipe && pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // Goes with the test, whatever way the test ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal does not come for a parent that ended before prctl ran. A changed
        // parent pid reveals that case.
        if (getppid() != parent)
            _exit(127);
        if (stdoutPipe)
            dup2(pipeFds[1], STDOUT_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached when execv fails, for example on a wrong path. Start has then returned true all
        // the same, and WaitExit reports 127. _exit skips the exit handlers and buffers copied
        // from the test.
        _exit(127);
    }
    if (stdoutPipe) {
        // While the parent held the write end too, ReadLine would see no end of file when the
        // child ends, and would wait out its time.
        close(pipeFds[1]);
        m_stdout = pipeFds[0];
    }
    return m_pid > 0;
}

// Reads byte by byte, so nothing after the newline is taken from the pipe. On timeout, end of file
// or error it returns what has come so far. `ms` is not stretched here; SiteServer::Start passes a
// scaled value.
std::string ChildProcess::ReadLine(int ms)
{
    std::string line;
    int64_t end = NowMs() + ms;
    char c;
    while (m_stdout >= 0) {
        pollfd p { m_stdout, POLLIN, 0 };
        int left = int(end - NowMs());
        if (left <= 0 || poll(&p, 1, left) <= 0 || read(m_stdout, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line.push_back(c);
    }
    return line;
}

bool ChildProcess::WaitExit(int ms, int* code)
{
    // Nothing left to wait for: the code stored when the child was reaped is given again, or -1 if
    // none was recorded.
    if (m_pid <= 0) {
        if (code)
            *code = m_exitCode;
        return true;
    }
    bool ended = WaitUntil([this] {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid)
            return false;
        // Exit code 3 gives 3; an end by SIGKILL (9) gives 137. Once reaped, the pid may be reused
        // by the system, so m_pid is cleared to keep Kill away from it.
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        m_pid = -1;
        return true;
    }, ms);
    if (ended && code)
        *code = m_exitCode;
    return ended;
}

bool ChildProcess::IsRunning()
{
    // A child found to have ended is reaped by this call, after which Pid() gives -1.
    return !WaitExit(0);
}

void ChildProcess::Kill()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        // Blocks until the killed child is reaped, so no zombie remains. Its status is not stored
        // in m_exitCode.
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    if (m_stdout >= 0) {
        close(m_stdout);
        m_stdout = -1;
    }
}

bool TestDisplay::Start(int width, int height)
{
    m_server = std::make_unique<VirtualDisplay>(width, height);
    if (!m_server->Ok())
        return false;
    // Set in this process's environment, so children started later inherit it and
    // XOpenDisplay(nullptr) in PixelAt reaches the same server. The x11 backend gives GTK windows
    // the X ids the tests work with.
    setenv("DISPLAY", m_server->Name().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    return true;
}

std::string SiteServer::Host() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

std::string SiteServer::Url(const std::string& path) const
{
    return "http://" + Host() + "/" + path;
}

bool SiteServer::Start(const std::string& logPath)
{
    m_log = logPath;
    if (!m_server.Start({ "/usr/bin/python3", TESVAN_SITE_SERVER, TESVAN_SITE_DIR, logPath }, true))
        return false;
    // The port line is the event waited for; a loaded machine may take long to start Python.
    m_port = atoi(m_server.ReadLine(static_cast<int>(Scaled(60000).count())).c_str());
    // atoi gives 0 for the empty string of a timeout or an early end, so both count as a failed
    // start.
    return m_port > 0;
}

void UseFolders(const TempFolder& folder, const std::string& webHost)
{
    fs::create_directories(folder / "runtime");
    fs::permissions(folder / "runtime", fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("HOME", folder.Path().c_str(), 1);
    if (!webHost.empty())
        WriteFile(folder / "config/tesvan/site.ini", "WebHost=" + webHost + "\n");
}

uint32_t PixelAt(unsigned long window, int x, int y)
{
    Display* display = XOpenDisplay(nullptr);
    // Real pixels are masked to 24 bits, so this failure value equals no colour, not even white
    // (0xFFFFFF).
    if (!display)
        return 0xFFFFFFFF;
    uint32_t pixel = 0xFFFFFFFF;
    if (XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap)) {
        pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixel;
}

int XDoTool(const std::string& arguments)
{
    std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    int status = system(command.c_str());
    // The shell's own codes come through as well: 127 when xdotool is not found. -1 stands for a
    // command that did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// A display of the test's own, so window sizes and colours do not depend on the server the
// tests were started under; and, for in-process windows, wx running on it.
class DisplayEnvironment : public ::testing::Environment {
public:
    DisplayEnvironment(bool wx, int width, int height) : m_wx(wx), m_width(width), m_height(height) {}

    void SetUp() override
    {
        // Comes before wx is started, because wx connects to the server that DISPLAY names.
        ASSERT_TRUE(m_display.Start(m_width, m_height)) << "Xvfb did not start";
        if (!m_wx)
            return;
        static int argc = 1;
        static char name[] = "browser-tests";
        static char* argv[] = { name, nullptr };
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        ASSERT_TRUE(wxTheApp->CallOnInit());
        m_loop = new wxGUIEventLoop;
        // The loop is made active but not run; the Pump functions turn the events instead.
        wxEventLoopBase::SetActive(m_loop);
    }

    void TearDown() override
    {
        if (!m_wx)
            return;
        Pump(100);
        // Cleared before the delete, so wx is not left with a pointer to a loop that is gone.
        wxEventLoopBase::SetActive(nullptr);
        delete m_loop;
        // A file chooser joins this process to the session bus that was started for the
        // display; the bus ends with the display, which by default ends the process too.
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            // The connection is shared by the whole process, so the setting outlasts the reference
            // dropped on the next line.
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            g_object_unref(bus);
        }
        // wx is left to the process's end: WebKit's helpers go with the display.
    }

private:
    bool m_wx;
    int m_width, m_height;
    TestDisplay m_display;
    wxGUIEventLoop* m_loop = nullptr;
};

} // namespace

int RunTests(int argc, char** argv, bool display, bool wx, int width, int height)
{
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest takes ownership of the environment and runs its SetUp before the first test.
    // Without `display`, `wx` has no effect.
    if (display)
        ::testing::AddGlobalTestEnvironment(new DisplayEnvironment(wx, width, height));
    return RUN_ALL_TESTS();
}

} // namespace BrowserTest
