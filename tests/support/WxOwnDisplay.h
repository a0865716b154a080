// The toolkit of a test program started on an X server of the program's own, for tests that
// move the pointer, type or read the screen.
#pragma once

#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <wx/app.h>
#include <wx/init.h>

// Starts Xvfb of the size, points DISPLAY at it and starts wx there; a failed check of the
// toolkit then fails the running test instead of waiting on a dialog. False, with a line on
// standard error, when either does not start.
inline bool StartToolkitOnOwnDisplay(std::unique_ptr<VirtualDisplay>& display, int width, int height,
                                     const char* programName)
{
    display = std::make_unique<VirtualDisplay>(width, height);
    if (!display->Ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    setenv("DISPLAY", display->Name().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond, const wxString& msg) {
        ADD_FAILURE() << file << ":" << line << ": " << cond << " " << msg;
    });
    wxApp::SetInstance(new wxApp);
    static int argc = 1;
    static char name[64];
    std::snprintf(name, sizeof name, "%s", programName);
    static char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "the toolkit did not start\n");
        return false;
    }
    return true;
}
