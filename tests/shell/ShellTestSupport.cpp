// Helpers of the designer's shell tests.
#include "ShellTestSupport.h"
#include "support/EndChild.h"
#include "support/TestPaths.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::vector<char*> CStrings(std::vector<std::string>& words)
{
    std::vector<char*> out;
    for (auto& w : words)
        out.push_back(w.data());
    out.push_back(nullptr);
    return out;
}

// Reads one line from a descriptor, waiting at most timeoutMs.
std::string ReadLine(int fd, int timeoutMs)
{
    std::string line;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    while (std::chrono::steady_clock::now() < end) {
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n == 1) {
            if (c == '\n')
                return line;
            line += c;
        }
        else if (n == 0) {
            break;
        }
        else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return line;
}

} // namespace

bool WriteTextFile(const std::string& path, const std::string& text, bool executable)
{
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            return false;
    }
    if (executable)
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    return true;
}

std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

std::map<std::string, std::string> ReadIni(const std::string& path)
{
    std::map<std::string, std::string> values;
    std::istringstream in(ReadTextFile(path));
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            // The config file writes blanks in group names escaped by a backslash.
            section.clear();
            for (size_t i = 1; i + 1 < line.size(); i++)
                if (line[i] != '\\' || i + 2 >= line.size())
                    section += line[i];
            continue;
        }
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[section + "/" + line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

SiteServer::SiteServer(const std::string& root)
{
    // Beside the served folder and its own: a log shared by every server on the machine holds
    // other servers' requests, and a wait for a request found it before it came.
    m_log = root + "-requests.log";
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    std::vector<std::string> argv = {"python3", TESVAN_SHELL_SITE_SERVER, root, m_log};
    auto args = CStrings(argv);
    if (posix_spawnp(&m_pid, "python3", &actions, nullptr, args.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFd[1]);
    // The port line is the event waited for; a loaded machine may take long to start Python.
    std::string line = ReadLine(pipeFd[0], static_cast<int>(Scaled(60000).count()));
    close(pipeFd[0]);
    m_port = std::atoi(line.c_str());
}

SiteServer::~SiteServer()
{
    EndChild(m_pid);
    std::error_code ec;
    std::filesystem::remove(m_log, ec);
}

std::string SiteServer::Log() const
{
    return ReadTextFile(m_log);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           const std::string& stderrPath)
{
    std::vector<std::string> words = argv;
    std::vector<std::string> environment = env;
    // A sanitized program reads its suppressions and report settings from the test's own; a
    // run with the toolkit's animations slowed down slows the program's too.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "GTK_SLOWDOWN"})
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Appending: a program started again writes over the file from its start, while a helper
    // of the one before (a browser still closing) goes on writing at its own place; each write
    // then lands at the end, and none hides another.
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    auto args = CStrings(words);
    auto envp = CStrings(environment);
    if (posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess()
{
    EndChild(m_pid);
}

int ChildProcess::Wait(int timeoutMs)
{
    if (m_pid <= 0)
        return -1;
    auto end = std::chrono::steady_clock::now() + Scaled(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EndChild(m_pid);
    m_pid = -1;
    return -1;
}

// Windows of the program under test come and go while the tree is walked; Xlib's default
// handler would end the test process on the first BadWindow. Errors on our own connection are
// ignored (the failed request returns nothing); others go to the handler that was there (GDK's,
// when the test itself runs a toolkit).
static Display* s_watcherDisplay = nullptr;
static XErrorHandler s_previousHandler = nullptr;

static int IgnoreWatcherErrors(Display* dpy, XErrorEvent* error)
{
    if (dpy == s_watcherDisplay || !s_previousHandler)
        return 0;
    return s_previousHandler(dpy, error);
}

XWindows::XWindows(const std::string& display)
{
    m_display = XOpenDisplay(display.c_str());
    s_watcherDisplay = static_cast<Display*>(m_display);
    s_previousHandler = XSetErrorHandler(IgnoreWatcherErrors);
}

XWindows::~XWindows()
{
    XSetErrorHandler(s_previousHandler);
    s_watcherDisplay = nullptr;
    if (m_display)
        XCloseDisplay(static_cast<Display*>(m_display));
}

std::string XWindows::Property(unsigned long window, const char* name)
{
    auto* dpy = static_cast<Display*>(m_display);
    Atom property = XInternAtom(dpy, name, False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, window, property, 0, 4096, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success || !data)
        return {};
    std::string text;
    if (format == 8)
        text.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    return text;
}

std::vector<std::string> XWindows::AtomList(unsigned long window, const char* name)
{
    auto* dpy = static_cast<Display*>(m_display);
    std::vector<std::string> names;
    Atom property = XInternAtom(dpy, name, False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, window, property, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) != Success || !data)
        return names;
    auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < count; i++) {
        char* atomName = XGetAtomName(dpy, atoms[i]);
        names.push_back(atomName ? atomName : "");
        XFree(atomName);
    }
    XFree(data);
    return names;
}

unsigned long XWindows::FindTitle(unsigned long window, const std::string& title, unsigned long except, int depth)
{
    auto* dpy = static_cast<Display*>(m_display);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, window, &root, &parent, &children, &count))
        return 0;
    unsigned long found = 0;
    for (unsigned i = 0; i < count && !found; i++) {
        XWindowAttributes attributes;
        if (children[i] != except && Property(children[i], "_NET_WM_NAME") == title
            && XGetWindowAttributes(dpy, children[i], &attributes) && attributes.map_state == IsViewable)
            found = children[i];
        else if (depth > 0)
            found = FindTitle(children[i], title, except, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

unsigned long XWindows::WaitForTitle(const std::string& title, int timeoutMs, unsigned long except)
{
    auto* dpy = static_cast<Display*>(m_display);
    auto end = std::chrono::steady_clock::now() + Scaled(timeoutMs);
    while (dpy && std::chrono::steady_clock::now() < end) {
        // A window manager puts each top-level window inside a frame of its own.
        if (unsigned long found = FindTitle(DefaultRootWindow(dpy), title, except, 2))
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

bool XWindows::RequestClose(unsigned long window)
{
    auto* dpy = static_cast<Display*>(m_display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    bool ok = XSendEvent(dpy, window, False, NoEventMask, &event) != 0;
    XFlush(dpy);
    return ok;
}

Screenshot::Screenshot(const std::string& display, const std::string& pngPath)
{
    std::string ppm = pngPath + ".ppm";
    std::string command = "import -display " + display + " -window root " + pngPath
                          + " && /usr/bin/convert " + pngPath + " -depth 8 " + ppm;
    if (std::system(command.c_str()) != 0)
        return;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> m_width >> m_height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255 || m_width <= 0 || m_height <= 0) {
        m_width = 0;
        return;
    }
    m_rgb.resize(size_t(m_width) * m_height * 3);
    in.read(reinterpret_cast<char*>(m_rgb.data()), std::streamsize(m_rgb.size()));
    if (!in)
        m_width = 0;
}

unsigned Screenshot::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0xFFFFFFFF;
    const unsigned char* p = &m_rgb[(size_t(y) * m_width + x) * 3];
    return unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2];
}
