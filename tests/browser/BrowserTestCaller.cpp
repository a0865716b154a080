// A minimal caller of the browser for tests: a frame with a 29-pixel strip and a socket below
// it, an endpoint under the socket's id that logs every message it receives, and (optionally)
// the browser started into the socket with the browser's command line.
//
//   browser_test_caller --log FILE --title TITLE [--size WxH] [--browser PATH --url URL]
//
// Log lines: "ready TOPLEVEL SOCKET", "started PID", "plug-added", "plug-removed",
// "copydata TEXT", "close".
#include "ChannelEndpoint.h"
#include "EmbedSocket.h"
#include "GLibEndpointWatch.h"

#include <cstdio>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <memory>
#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/utils.h>

namespace {

constexpr int kStripHeight = 29;

class CallerApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

private:
    void Log(const std::string& line);
    void Start();
    int64_t OnMessage(const ChannelMessage& message);

    wxString m_log, m_title, m_browser, m_url;
    // Stands when --size is absent, and for a part that sscanf cannot read: "1000" changes the
    // width and leaves the height at 700.
    wxSize m_size { 900, 700 };
    wxFrame* m_frame = nullptr;
    EmbedSocket* m_socket = nullptr;
    ChannelEndpoint m_endpoint;
    // Built on m_endpoint and declared after it, so that it is destroyed first; OnExit keeps the
    // same order.
    std::unique_ptr<GLibEndpointWatch> m_watch;
};

void CallerApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    parser.AddOption("", "log", "log file", wxCMD_LINE_VAL_STRING, wxCMD_LINE_OPTION_MANDATORY);
    parser.AddOption("", "title", "window title", wxCMD_LINE_VAL_STRING, wxCMD_LINE_OPTION_MANDATORY);
    parser.AddOption("", "size", "WxH");
    parser.AddOption("", "browser", "browser program");
    parser.AddOption("", "url", "first address");
}

bool CallerApp::OnCmdLineParsed(wxCmdLineParser& parser)
{
    // Found leaves its variable alone when the option is absent, so m_browser stays empty, which
    // Start takes to mean that no browser is wanted.
    parser.Found("log", &m_log);
    parser.Found("title", &m_title);
    parser.Found("browser", &m_browser);
    parser.Found("url", &m_url);
    wxString size;
    if (parser.Found("size", &size))
        sscanf(size.utf8_str(), "%dx%d", &m_size.x, &m_size.y);
    return true;
}

void CallerApp::Log(const std::string& line)
{
    // Opened and closed for each line, so a test polling the file sees the line at once. If the
    // file cannot be opened, the line is dropped.
    if (FILE* f = fopen(m_log.utf8_str(), "a")) {
        fprintf(f, "%s\n", line.c_str());
        fclose(f);
    }
}

bool CallerApp::OnInit()
{
    // The base class parses the command line here, so the log path, title and size are known
    // before the frame is built from them.
    if (!wxApp::OnInit())
        return false;
    m_frame = new wxFrame(nullptr, wxID_ANY, m_title, wxPoint(0, 0), m_size);
    auto* strip = new wxPanel(m_frame, wxID_ANY, wxDefaultPosition, wxSize(-1, kStripHeight));
    strip->SetBackgroundColour(wxColour(40, 40, 40));
    m_socket = new EmbedSocket(m_frame);
    m_socket->OnPlugAdded = [this] { Log("plug-added"); };
    m_socket->OnPlugRemoved = [this] { Log("plug-removed"); };
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(strip, 0, wxEXPAND);
    sizer->Add(m_socket->GetWindow(), 1, wxEXPAND);
    m_frame->SetSizer(sizer);
    m_frame->Show();
    // Queued until the event loop runs, by which time the frame has been shown and its window ids
    // can be read.
    CallAfter([this] { Start(); });
    return true;
}

void CallerApp::Start()
{
    unsigned long socket = m_socket->GetId();
    GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(m_frame->GetHandle()));
    WindowRecord record;
    record.id = socket;
    record.windowClass = "TestCaller";
    record.title = std::string(m_title.utf8_str());
    if (!m_endpoint.Open(record, [this](const ChannelMessage& m) { return OnMessage(m); })) {
        Log("error " + m_endpoint.GetLastError());
        return;
    }
    m_watch = std::make_unique<GLibEndpointWatch>(m_endpoint);
    Log("ready " + std::to_string(GDK_WINDOW_XID(top)) + " " + std::to_string(socket));
    if (m_browser.empty())
        return;
    wxSize client = m_frame->GetClientSize();
    // The browser's area in the frame's client coordinates, below the strip: socket 1234 and a
    // client area of 900 x 700 give "1234:0,29,900,671|URL".
    std::string argument = std::to_string(socket) + ":0," + std::to_string(kStripHeight) + ","
                           + std::to_string(client.x) + "," + std::to_string(client.y - kStripHeight)
                           + "|" + std::string(m_url.utf8_str());
    const char* argv[] = { m_browser.utf8_str(), argument.c_str(), nullptr };
    // The buffer from utf8_str() may end with the statement that made it, so the path is copied
    // into a string that lives through wxExecute, and argv[0] is pointed at that.
    std::string program(m_browser.utf8_str());
    argv[0] = program.c_str();
    // Returns without waiting for the browser to end. A failed start gives 0, which is logged like
    // a pid and turned down by the fixture's ASSERT_GT.
    long pid = wxExecute(const_cast<char**>(argv), wxEXEC_ASYNC);
    Log("started " + std::to_string(pid));
}

int64_t CallerApp::OnMessage(const ChannelMessage& message)
{
    if (message.command == ChannelCommand::CopyData)
        Log("copydata " + message.Text());
    else if (message.command == ChannelCommand::Close)
        Log("close");
    return 0;
}

int CallerApp::OnExit()
{
    m_watch.reset();
    m_endpoint.Close();
    return wxApp::OnExit();
}

} // namespace

wxIMPLEMENT_APP(CallerApp);
