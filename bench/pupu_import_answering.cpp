// How long the template editor leaves its window without an answer while 导入图片 brings a big
// photo into the picture dialog. The real pupu is started on a display of its own, a template
// with one picture is opened and the picture dialog shown; then each photo of the folder given
// is imported through the dialog's chooser as a person does. From the Return in the chooser
// until the photo shows in the crop view and the editor is quiet, a thread of this process asks
// the editor's main window again and again over X (_NET_WM_PING, which the toolkit answers on the
// window's own thread) and the longest stretch between two answers is printed. No checks:
// figures.
//
//   PUPU_BENCH_PHOTOS=FOLDER [BENCH_CPUS=0,1] pupu_import_answering
//
// With BENCH_CPUS set, the editor and the programs it started run on those processors alone.
// pupu_import_answering.sh makes the photos and runs it quiet and beside busy loops.
#include "PupuProgramFixture.h"

#include <atomic>
#include <fstream>
#include <iomanip>
#include <iostream>

#include <poll.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using BenchClock = std::chrono::steady_clock;

double SecondsBetween(BenchClock::time_point a, BenchClock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Asks a window again and again whether its program answers (the window manager's ping) and
// keeps the longest stretch from the start or one answer to the next.
class WindowPinger {
public:
    WindowPinger(const std::string& display, unsigned long window) : m_window(window)
    {
        m_display = XOpenDisplay(display.c_str());
        if (!m_display)
            return;
        // The toolkit sends its answer to the root window, to those who listen to its children.
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        m_protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
        m_ping = XInternAtom(m_display, "_NET_WM_PING", False);
        XSync(m_display, False);
        m_thread = std::thread([this] { Run(); });
    }

    ~WindowPinger()
    {
        Stop();
        if (m_display)
            XCloseDisplay(m_display);
    }

    // The longest stretch without an answer, the one still open at the end included.
    double Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_longest;
    }

    long Answers() const { return m_answers; }

private:
    void Run()
    {
        auto last = BenchClock::now();
        long serial = 0;
        while (!m_stop) {
            Send(++serial);
            if (!AwaitAnswer(serial))
                break;
            const auto now = BenchClock::now();
            m_longest = std::max(m_longest, SecondsBetween(last, now));
            last = now;
            m_answers++;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_longest = std::max(m_longest, SecondsBetween(last, BenchClock::now()));
    }

    void Send(long serial)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = m_window;
        e.xclient.message_type = m_protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(m_ping);
        e.xclient.data.l[1] = serial;
        e.xclient.data.l[2] = long(m_window);
        XSendEvent(m_display, m_window, False, NoEventMask, &e);
        XFlush(m_display);
    }

    // True once the answer to `serial` came; false when stopped first.
    bool AwaitAnswer(long serial)
    {
        while (!m_stop) {
            while (XPending(m_display)) {
                XEvent e;
                XNextEvent(m_display, &e);
                if (e.type == ClientMessage && e.xclient.message_type == m_protocols &&
                    Atom(e.xclient.data.l[0]) == m_ping && e.xclient.data.l[1] == serial)
                    return true;
            }
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            poll(&fd, 1, 20);
        }
        return false;
    }

    ::Display* m_display = nullptr;
    unsigned long m_window;
    Atom m_protocols = 0, m_ping = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    double m_longest = 0;
    long m_answers = 0;
};

// The processor time a process has used so far, in seconds.
double CpuSeconds(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 0; i < 13 && fields >> field; i++)
        if (i == 11 || i == 12)
            ticks += std::atof(field.c_str());
    return ticks / double(sysconf(_SC_CLK_TCK));
}

class PupuImportBench : public PupuProgram {
protected:
    // The editor's process, as its window names it.
    long EditorPid() { return std::atol(Capture("DISPLAY=" + editor.Display() + " xprop -id " +
                                                std::to_string(editor.Window()) + " _NET_WM_PID | sed 's/.*= //'")
                                            .c_str()); }

    // Every thread of the editor and of the programs it started on the processors given.
    void Pin(long pid, const std::string& cpus)
    {
        std::system(("taskset -a -c -p " + cpus + " " + std::to_string(pid) + " >/dev/null").c_str());
        std::istringstream children(Capture("pgrep -P " + std::to_string(pid)));
        for (long child; children >> child;)
            Pin(child, cpus);
    }

    // Until the editor has used under a twentieth of a processor for a second.
    void AwaitQuiet(long pid)
    {
        double used = CpuSeconds(pid);
        for (int i = 0; i < 120; i++) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const double now = CpuSeconds(pid);
            if (now - used < 0.05)
                return;
            used = now;
        }
    }

    // 导入图片 of `photo` in the dialog; prints the longest wait for an answer from the Return in
    // the chooser until the photo shows and the editor is quiet.
    void Import(unsigned long dialog, long pid, const std::string& photo)
    {
        PupuLayout::Box box = editor.Geometry(dialog);
        const bool full = box.h > kBandTop;
        PupuLayout::Box import = PupuLayout::PicBand::Import();
        import.y += full ? kBandTop : PupuLayout::PicBandTop(false);
        editor.ClickCentre(box, import);
        unsigned long chooser = editor.Windows().WaitForTitle("打开", 10000);
        ASSERT_NE(chooser, 0u) << editor.Stderr();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        editor.Keys(chooser, "type --delay 30 '" + photo + "'");
        AwaitQuiet(pid);
        const int x = box.x + PupuLayout::kPicDlgWidth / 2;
        const int y = box.y + PupuLayout::kCaptionHeight + PupuLayout::kCropViewHeight / 2;
        const unsigned before = full ? editor.PixelAt(x, y) : 0x707070;

        const auto began = BenchClock::now();
        WindowPinger pinger(editor.Display(), editor.Window());
        editor.Keys(chooser, "key Return");
        // The crop view's grey, or the photo before, gives way to the photo.
        bool shown = WaitFor([&] {
            if (editor.Geometry(dialog).h <= kBandTop)
                return false;
            const unsigned now = editor.PixelAt(x, y);
            return now != 0x707070 && now != before;
        }, 120000);
        const double shownAfter = SecondsBetween(began, BenchClock::now());
        AwaitQuiet(pid);
        const double longest = pinger.Stop();
        const std::string name = fs::path(photo).filename().string();
        std::cout << name << " imported: longest wait for an answer " << std::fixed << std::setprecision(2) << longest
                  << " s (" << (shown ? "shown" : "NOT shown") << " after " << std::setprecision(1) << shownAfter
                  << " s, " << pinger.Answers() << " answers)" << std::endl;
    }
};

TEST_F(PupuImportBench, ImportsBigPhotos)
{
    const char* folder = std::getenv("PUPU_BENCH_PHOTOS");
    ASSERT_TRUE(folder) << "PUPU_BENCH_PHOTOS names the folder of the photos";
    std::vector<std::string> photos;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".jpg")
            photos.push_back(entry.path().string());
    std::sort(photos.begin(), photos.end());
    ASSERT_FALSE(photos.empty());

    ASSERT_NO_FATAL_FAILURE(OpenShopForTheDialogs());
    unsigned long dialog = OpenFromStep(1, kPictureDialog);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    const long pid = EditorPid();
    ASSERT_GT(pid, 0);
    if (const char* cpus = std::getenv("BENCH_CPUS"))
        Pin(pid, cpus);
    for (const std::string& photo : photos)
        ASSERT_NO_FATAL_FAILURE(Import(dialog, pid, photo));
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

} // namespace
