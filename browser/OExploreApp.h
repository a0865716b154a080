// The browser's application object: the command line, the hand-over of a second start to the
// running frame, and the start-up of the frame inside the caller's window.
#pragma once

#include "ChannelEndpoint.h"
#include "EmbedPlug.h"
#include "GLibEndpointWatch.h"
#include "WinTypes.h"

#include <memory>
#include <string>
#include <wx/app.h>
#include <wx/intl.h>

class CMainFrame;
class wxLocale;

// The caller's window (the socket the frame lives in): parent of the frame and target of the
// reports. 0 until the command line has been read.
extern unsigned long g_hCallerWnd;

// What the command line "%ld:%d,%d,%d,%d|%s" holds.
struct BrowserStart {
    unsigned long caller = 0;
    std::string rectText;      // the four numbers, not yet parsed
    std::string address;       // everything after the first '|'
    RECT rect {};
};

class COExploreApp : public wxApp {
public:
    ~COExploreApp() override;

    // Splits the first argument that does not begin with '/' or '-'; false (with the reason)
    // when there is none, or it has no '|' or no ':' before the '|'.
    static bool ParseCommandLine(int argc, char** argv, BrowserStart& start, std::string* error);
    // The four comma-separated numbers x, y, w, h as left x, top y, right x+w, bottom y+h;
    // runs of commas count as one; true only for exactly four numbers.
    static bool ParseWindowRect(const std::string& text, RECT& rect);
    // Reads a decimal number as atol does: blanks skipped, a sign, digits up to the first
    // other character; no digits give 0. Values beyond the range are clamped.
    static long ReadDecimal(const std::string& text);

    // When a frame already lives in the caller's window, sends it the address (a new page
    // there) and returns true: this process then ends.
    static bool HandOver(const BrowserStart& start);

    // Where the frame keeps "ActiveNewWnd" and "ShowTitle".
    static std::string GetProfilePath();

    static void SetStart(const BrowserStart& start) { s_start = start; }

    bool OnInit() override;
    int OnExit() override;

private:
    void OnCallerGone();
    void ExitWhenNoDialog();

    static BrowserStart s_start;
    EmbedPlug m_plug;
    CMainFrame* m_pFrame = nullptr;
    std::unique_ptr<wxLocale> m_pLocale;
    ChannelEndpoint m_endpoint;
    std::unique_ptr<GLibEndpointWatch> m_watch;
};

wxDECLARE_APP(COExploreApp);
