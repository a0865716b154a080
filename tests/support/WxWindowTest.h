// What the window tests on a display of their own share: the toolkit's events pumped for a
// while, real pointer and key events through xdotool, and the program's main.
#pragma once

#include "support/CodecTools.h"
#include "support/WxOwnDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <wx/window.h>

namespace wxtest {

using namespace std::chrono_literals;

// Whether the toolkit started; the tests that make windows check it first.
inline bool g_ready = false;

// Lets the toolkit handle its events for the span.
inline void Pump(std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    do {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < end);
}

// Runs xdotool with the arguments, then lets the toolkit take what it sent.
// Pumps events until `done` holds or `limit` has passed; whether it held.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        Pump(std::chrono::milliseconds(20));
        if (done())
            return true;
    }
    return done();
}

inline void Xdo(const std::string& args, std::chrono::milliseconds settle = 120ms)
{
    ASSERT_TRUE(codectest::Shell("xdotool " + args)) << args;
    Pump(settle);
}

// Moves the pointer to a point of the window's client area.
inline void MoveTo(wxWindow* w, int x, int y)
{
    const wxPoint p = w->ClientToScreen(wxPoint(x, y));
    Xdo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y));
}

// The colour the screen shows at a point of the window's client area, as RGB(r, g, b) packs it
// (0xFFFFFFFF when the screen could not be read).
inline unsigned long ScreenPixel(wxWindow* w, int x, int y)
{
    Pump(150ms);
    const wxPoint p = w->ClientToScreen(wxPoint(x, y));
    const std::string file = codectest::TempPath("screen-pixel.png");
    char geometry[64];
    std::snprintf(geometry, sizeof geometry, "1x1+%d+%d", p.x, p.y);
    EXPECT_TRUE(codectest::Shell(std::string("import -window root -crop ") + geometry + " +repage " + file));
    const codectest::Rgba px = codectest::MagickPixels(file);
    if (px.px.size() < 4)
        return 0xFFFFFFFF;
    return (unsigned long)px.px[0] | (unsigned long)px.px[1] << 8 | (unsigned long)px.px[2] << 16;
}

enum class Teardown { Normal, IgnoreLateSigterm };

// The main of a window-test program: the toolkit on an Xvfb of its own, every test, and the
// toolkit ended. Listing the tests starts no display. A program whose file chooser ran may get
// a SIGTERM while its display is torn down after every test passed; IgnoreLateSigterm keeps it
// from turning the result into a failure.
inline int RunWindowTests(int argc, char** argv, const char* programName, Teardown teardown = Teardown::Normal)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    std::unique_ptr<VirtualDisplay> display;
    g_ready = StartToolkitOnOwnDisplay(display, 1024, 768, programName);
    if (g_ready)
        wxTheApp->SetExitOnFrameDelete(false);
    const int result = RUN_ALL_TESTS();
    if (teardown == Teardown::IgnoreLateSigterm)
        std::signal(SIGTERM, SIG_IGN);
    if (g_ready)
        wxEntryCleanup();
    return result;
}

}  // namespace wxtest
