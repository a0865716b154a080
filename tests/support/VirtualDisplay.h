// An X server of a test's own (Xvfb on a free display), so tests that move the pointer, type
// or take screenshots do not share a display with the tests running beside them.
#pragma once

#include <string>

#include <sys/types.h>

class VirtualDisplay {
public:
    // Starts Xvfb with a true-colour screen of the size; tries again when a server started
    // beside it took the same display number. The server ends with this object or, should the
    // test crash, with the test process. With TESVAN_TEST_WINDOW_MANAGER set (openbox, for the
    // suite's second runs) that window manager runs on the display, up before this returns.
    explicit VirtualDisplay(int width = 1024, int height = 768);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool Ok() const { return !m_name.empty(); }
    // ":N", empty when no server started.
    const std::string& Name() const { return m_name; }

private:
    bool Start(const std::string& screen);
    bool StartWindowManager(const std::string& program);
    void Stop();

    pid_t m_pid = -1;
    pid_t m_windowManager = -1;
    std::string m_name;
};
