// Entry point of TesvanIE: the command line is checked before any window system is touched,
// so a wrong one ends the program at once, and a second start hands over without a window.
#include "OExploreApp.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("GDK_BACKEND", "x11", 0);   // embedding works through XEmbed only
    BrowserStart start;
    std::string error;
    if (!COExploreApp::ParseCommandLine(argc, argv, start, &error)) {
        fprintf(stderr, "TesvanIE: %s\n", error.c_str());
        return 2;
    }
    if (!start.address.empty() && COExploreApp::HandOver(start))
        return 0;
    if (!COExploreApp::ParseWindowRect(start.rectText, start.rect)) {
        fprintf(stderr, "TesvanIE: the window rectangle must be four numbers: %s\n", start.rectText.c_str());
        return 2;
    }
    if (start.address.empty()) {
        fprintf(stderr, "TesvanIE: no address to open\n");
        return 2;
    }
    g_hCallerWnd = start.caller;
    COExploreApp::SetStart(start);
    return wxEntry(argc, argv);
}
