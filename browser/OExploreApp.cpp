// Start-up of the browser: reading the command line, handing an address to a running frame,
// and building the frame inside the caller's socket.
#include "OExploreApp.h"

#include "AssertLog.h"
#include "BrowserIds.h"
#include "ChineseLocale.h"
#include "MessageBoxLabels.h"
#include "CopyDataChannel.h"
#include "IEView.h"
#include "MainFrame.h"
#include "ModalDialogs.h"
#include "WindowRegistry.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <gtk/gtk.h>
#include <wx/intl.h>
#include <wx/log.h>

unsigned long g_hCallerWnd = 0;
BrowserStart COExploreApp::s_start;

namespace {

// How long the caller's socket may take to show the frame.
constexpr int kEmbedWaitMs = 8000;

} // namespace

wxIMPLEMENT_APP_NO_MAIN(COExploreApp);

namespace {

bool Fail(std::string* error, const char* text)
{
    if (error)
        *error = text;
    return false;
}

// Pieces of `text` between commas, empty ones skipped.
std::vector<std::string> SplitAtCommas(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        if (comma > start)
            pieces.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return pieces;
}

LONG ClampToLong(long long value)
{
    return LONG(std::min<long long>(std::max<long long>(value, INT32_MIN), INT32_MAX));
}

} // namespace

long COExploreApp::ReadDecimal(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), LONG_MAX);
    return long(negative ? -value : value);
}

bool COExploreApp::ParseCommandLine(int argc, char** argv, BrowserStart& start, std::string* error)
{
    const char* argument = nullptr;
    for (int i = 1; i < argc && !argument; ++i)
        if (argv[i][0] != '/' && argv[i][0] != '-')
            argument = argv[i];
    if (!argument)
        return Fail(error, "usage: TesvanIE WINDOW:LEFT,TOP,WIDTH,HEIGHT|ADDRESS");
    std::string text = argument;
    size_t bar = text.find('|');
    if (bar == std::string::npos)
        return Fail(error, "the argument has no '|' before the address");
    std::string windowPart = text.substr(0, bar);
    size_t colon = windowPart.find(':');
    if (colon == std::string::npos)
        return Fail(error, "the argument has no ':' after the window handle");
    long handle = ReadDecimal(windowPart.substr(0, colon));
    start.caller = handle > 0 ? (unsigned long)handle : 0;
    start.rectText = windowPart.substr(colon + 1);
    start.address = text.substr(bar + 1);
    return true;
}

bool COExploreApp::ParseWindowRect(const std::string& text, RECT& rect)
{
    std::vector<std::string> pieces = SplitAtCommas(text);
    if (pieces.size() != 4)
        return false;
    long long x = ReadDecimal(pieces[0]), y = ReadDecimal(pieces[1]);
    rect.left = ClampToLong(x);
    rect.top = ClampToLong(y);
    rect.right = ClampToLong(x + ReadDecimal(pieces[2]));
    rect.bottom = ClampToLong(y + ReadDecimal(pieces[3]));
    return true;
}

bool COExploreApp::HandOver(const BrowserStart& start)
{
    auto frame = WindowRegistry::FindChild(start.caller, kFrameClassName);
    if (!frame)
        return false;
    std::string error;
    if (!CopyDataChannel::SendCopyData(frame->id, start.address, kNavigateBufferSize, &error))
        fprintf(stderr, "TesvanIE: address not handed over: %s\n", error.c_str());
    return true;
}

std::string COExploreApp::GetProfilePath()
{
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && *config == '/')
        return std::string(config) + "/tesvan/TesvanIE.ini";
    const char* home = getenv("HOME");
    return std::string(home ? home : "") + "/.config/tesvan/TesvanIE.ini";
}

COExploreApp::~COExploreApp() = default;

bool COExploreApp::OnInit()
{
    // The command line was read before wx started; wx's own parser would refuse it.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    m_pLocale = InstallChineseLocale();
    DropEmptyMessageLabels();
    // A message box would block the caller's window that the frame lives in.
    LogToolkitAssertions("TesvanIE");
    ModalDialogs::Install();
    const RECT& r = s_start.rect;
    wxSize size(std::max<LONG>(r.right - r.left, 1), std::max<LONG>(r.bottom - r.top, 1));
    std::string error;
    if (!m_plug.Create(s_start.caller, size, &error)) {
        fprintf(stderr, "TesvanIE: %s\n", error.c_str());
        return false;
    }
    m_plug.OnDestroyed = [this] { OnCallerGone(); };
    // Only a socket shows the frame; in any other window the browser would run unseen and take
    // every later start for its caller.
    if (!m_plug.WaitEmbedded(kEmbedWaitMs, &error)) {
        fprintf(stderr, "TesvanIE: %s\n", error.c_str());
        return false;
    }

    m_pFrame = new CMainFrame(m_plug.GetContainer(), GetProfilePath());
    m_pFrame->m_onClosed = [this] { ExitWhenNoDialog(); };
    m_pFrame->m_onPageClicked = [this] { m_plug.RequestFocus(); };
    m_pFrame->SetSize(m_plug.GetContainer()->GetClientSize());
    m_pFrame->OnInitialUpdate();

    WindowRecord record;
    record.id = m_plug.GetPlugId();
    record.parent = s_start.caller;
    record.windowClass = kFrameClassName;
    record.title = kFrameClassName;
    CMainFrame* frame = m_pFrame;
    if (!m_endpoint.Open(record, [frame](const ChannelMessage& m) { return frame->OnChannelMessage(m); })) {
        fprintf(stderr, "TesvanIE: %s\n", m_endpoint.GetLastError().c_str());
        return false;
    }
    m_watch = std::make_unique<GLibEndpointWatch>(m_endpoint);
    m_pFrame->m_onWithdraw = [this] {
        m_watch.reset();
        m_endpoint.Close();
    };

    // The callers write the address in UTF-8 whatever the locale this program runs in.
    if (CIEView* page = m_pFrame->GetActivePage())
        page->Navigate(wxString::FromUTF8(s_start.address));
    CallAfter([this] { m_plug.StopDirectKeys(); });
    return true;
}

void COExploreApp::OnCallerGone()
{
    // The caller's window is gone and the frame with it: end without writing settings.
    m_pFrame = nullptr;
    m_watch.reset();
    m_endpoint.Close();
    ExitWhenNoDialog();
}

// Asked to end from a chooser's modal loop, the main loop would not hear it: the program ends
// once the chooser is answered.
void COExploreApp::ExitWhenNoDialog()
{
    ModalDialogs::WhenNoneOpen(nullptr, [this] { ExitMainLoop(); });
}

int COExploreApp::OnExit()
{
    m_watch.reset();
    m_endpoint.Close();
    return wxApp::OnExit();
}
