// Helpers of the designer's shell tests: temporary folders, a stand-in site, child programs
// on a display of their own, X11 window lookups and screenshots.
#pragma once

#include "support/Slowdown.h"
#include "support/TempFolder.h"
#include "support/VirtualDisplay.h"

#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

bool WriteTextFile(const std::string& path, const std::string& text, bool executable = false);
std::string ReadTextFile(const std::string& path);
bool FileExists(const std::string& path);

// "Section/key" -> value of an INI file.
std::map<std::string, std::string> ReadIni(const std::string& path);

// The stand-in for the maker's site: serves a folder on 127.0.0.1.
class SiteServer {
public:
    explicit SiteServer(const std::string& root);
    ~SiteServer();
    int Port() const { return m_port; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::string Log() const;

private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_log;
};

// A program started with its own environment, its standard error kept in a file.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& stderrPath);
    ~ChildProcess();
    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // The exit status, or -1 when it did not end in time (it is then killed). Timeouts here
    // and below stretch by the test slowdown.
    int Wait(int timeoutMs);

private:
    pid_t m_pid = -1;
};


// Top-level windows of a display, looked up as a test reads the window tree.
class XWindows {
public:
    explicit XWindows(const std::string& display);
    ~XWindows();
    bool Ok() const { return m_display != nullptr; }
    // The top-level window whose _NET_WM_NAME is the title; 0 when none appears in time.
    // `except` is passed over (a second window of the same title).
    unsigned long WaitForTitle(const std::string& title, int timeoutMs, unsigned long except = 0);
    std::string Property(unsigned long window, const char* name);   // text or atom names
    std::vector<std::string> AtomList(unsigned long window, const char* name);
    // Asks the window to close as a window manager would (WM_DELETE_WINDOW).
    bool RequestClose(unsigned long window);

private:
    unsigned long FindTitle(unsigned long window, const std::string& title, unsigned long except, int depth);

    void* m_display = nullptr;
};

// The screen's pixels through ImageMagick's import.
class Screenshot {
public:
    explicit Screenshot(const std::string& display, const std::string& pngPath);
    bool Ok() const { return m_width > 0; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    unsigned Pixel(int x, int y) const;   // 0xRRGGBB

private:
    int m_width = 0, m_height = 0;
    std::vector<unsigned char> m_rgb;
};
