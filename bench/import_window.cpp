// The picture import window over a folder of many pictures: does the window keep answering
// while its worker makes the thumbnails? The real window is opened on the folder; a thread of
// its own clicks into the picture list through the X server (XTest) every 60 ms, as a person
// would, and the time from each press sent to the press handled by the list is measured. A
// 10 ms timer measures the longest stall of the event loop besides. Printed: when the first and
// the last thumbnail arrived, and the click latencies (median, 95th percentile, largest).
//
//   import_window FOLDER      (on a display; import_window.sh makes the pictures and one)
#include "CBrowseImportDlg.h"
#include "CThumbnailGrid.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "EventLoopPump.h"

#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/timer.h>

namespace {

using benchpump::Clock;
using namespace std::chrono_literals;

using benchpump::Ms;
using benchpump::Pump;

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// Presses and releases the first button every `period`, alternating between two points far
// enough apart that no two presses make a double click (which would import).
class Clicker {
public:
    Clicker(wxPoint a, wxPoint b, Clock::duration period) : m_a(a), m_b(b), m_period(period) {}
    ~Clicker() { Stop(); }

    bool Start()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return false;
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_display)
            XCloseDisplay(m_display);
        m_display = nullptr;
    }
    // The time press n was sent; false when it has not been sent yet.
    bool SentAt(size_t n, Clock::time_point& at)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (n >= m_sent.size())
            return false;
        at = m_sent[n];
        return true;
    }

private:
    void Run()
    {
        for (int i = 0; !m_stop; ++i) {
            const wxPoint p = i % 2 ? m_b : m_a;
            XTestFakeMotionEvent(m_display, -1, p.x, p.y, 0);
            XFlush(m_display);
            std::this_thread::sleep_for(5ms);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_sent.push_back(Clock::now());
            }
            XTestFakeButtonEvent(m_display, 1, True, 0);
            XFlush(m_display);
            std::this_thread::sleep_for(10ms);
            XTestFakeButtonEvent(m_display, 1, False, 0);
            XFlush(m_display);
            std::this_thread::sleep_for(m_period);
        }
    }

    wxPoint m_a, m_b;
    Clock::duration m_period;
    Display* m_display = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_sent;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || !std::filesystem::is_directory(argv[1])) {
        std::fprintf(stderr, "usage: import_window FOLDER (a folder of pictures; run on a display)\n");
        return 2;
    }
    const std::string folder = argv[1];
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "the toolkit did not start (is DISPLAY set?)\n");
        return 2;
    }
    wxTheApp->SetExitOnFrameDelete(false);

    // The photo list that imports would land in, on a frame of its own.
    auto* owner = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(300, 500));
    auto* photos = new CThumbnailGrid;
    photos->Create(owner, 1001, wxPoint(0, 0), wxSize(260, 480), wxSize(76, 76), 81);
    owner->Show();
    auto* dialog = new CBrowseImportDlg(owner, photos, owner);
    if (!dialog->CreateWnd(owner)) {
        std::fprintf(stderr, "the import window did not open\n");
        return 1;
    }
    dialog->Move(320, 20);
    dialog->Show();
    Pump(700ms);
    CThumbnailGrid* list = dialog->GetList();
    const wxRect area(list->GetScreenPosition(), list->GetClientSize());
    const wxPoint a(area.x + area.width / 4, area.y + area.height / 3);
    const wxPoint b(area.x + area.width * 3 / 4, area.y + area.height * 2 / 3);

    // Each press that reaches the list, in order, seen before any handler runs.
    struct PressFilter : wxEventFilter {
        wxWindow* list = nullptr;
        std::vector<Clock::time_point> handled;
        std::vector<int> rows;
        int FilterEvent(wxEvent& e) override
        {
            if ((e.GetEventType() == wxEVT_LEFT_DOWN || e.GetEventType() == wxEVT_LEFT_DCLICK)
                && e.GetEventObject() == list) {
                handled.push_back(Clock::now());
                rows.push_back(static_cast<CThumbnailGrid*>(list)->GetItemCount());
            }
            return Event_Skip;
        }
    } presses;
    presses.list = list;
    wxEvtHandler::AddFilter(&presses);
    std::vector<Clock::time_point>& handled = presses.handled;
    std::vector<int>& rowsAtClick = presses.rows;
    // The event loop's longest stall, seen by a 10 ms timer.
    wxTimer ticker;
    Clock::time_point lastTick = Clock::now();
    double longestStall = 0;
    ticker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const auto now = Clock::now();
        longestStall = std::max(longestStall, Ms(now - lastTick) - 10);
        lastTick = now;
    });

    Clicker clicker(a, b, 60ms);
    if (!clicker.Start()) {
        std::fprintf(stderr, "no connection to the display for the clicks\n");
        return 1;
    }
    const auto start = Clock::now();
    lastTick = start;
    ticker.Start(10);
    dialog->LoadFolder(folder);
    Clock::time_point firstRow{}, lastRow{};
    int rows = 0;
    const auto limit = start + 300s;
    while (Clock::now() < limit) {
        Pump(5ms);
        if (list->GetItemCount() != rows) {
            rows = list->GetItemCount();
            lastRow = Clock::now();
            if (firstRow == Clock::time_point{})
                firstRow = lastRow;
        }
        if (!dialog->IsThumbnailing() && Clock::now() - lastRow > 300ms)
            break;
    }
    const bool finished = !dialog->IsThumbnailing();
    ticker.Stop();
    clicker.Stop();
    Pump(200ms);
    wxEvtHandler::RemoveFilter(&presses);

    // Latencies of the presses handled while thumbnails were still arriving.
    std::vector<double> latencies;
    for (size_t n = 0; n < handled.size(); ++n) {
        Clock::time_point sent;
        if (!clicker.SentAt(n, sent) || sent < start || handled[n] > lastRow)
            continue;
        latencies.push_back(Ms(handled[n] - sent));
    }
    const size_t pictures = CBrowseImportDlg::ListPictures(folder).size();
    std::printf("pictures in the folder:      %zu (rows shown: %d%s)\n", pictures, rows,
                finished ? "" : ", not finished within 300 s");
    std::printf("first thumbnail after:       %.0f ms\n", Ms(firstRow - start));
    std::printf("last thumbnail after:        %.0f ms\n", Ms(lastRow - start));
    std::printf("clicks answered meanwhile:   %zu\n", latencies.size());
    std::printf("click latency median:        %.1f ms\n", Percentile(latencies, 0.5));
    std::printf("click latency 95th pct:      %.1f ms\n", Percentile(latencies, 0.95));
    std::printf("click latency largest:       %.1f ms (goal: under 100 ms)\n", Percentile(latencies, 1.0));
    std::printf("longest event-loop stall:    %.1f ms\n", longestStall);
    if (!rowsAtClick.empty() && !latencies.empty())
        std::printf("rows shown at the first and the middle click: %d, %d\n", rowsAtClick.front(),
                    rowsAtClick[rowsAtClick.size() / 2]);

    dialog->Destroy();
    owner->Destroy();
    Pump(100ms);
    wxEntryCleanup();
    return 0;
}
