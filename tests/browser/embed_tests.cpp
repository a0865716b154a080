// TesvanIE as its callers run it: started with its command line into a test caller's socket,
// showing the served site inside the caller, handing a second start over, reporting download
// links, the designer page and uploaded pictures, and ending with its caller.
#include "BrowserTestSupport.h"
#include "ChannelMessage.h"
#include "CopyDataChannel.h"
#include "WindowRegistry.h"
#include "support/TestPaths.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace BrowserTest;

namespace {

constexpr uint32_t kGreen = 0x00FF00, kBlue = 0x0000FF, kRed = 0xFF0000, kCyan = 0x00FFFF,
                   kWhite = 0xFFFFFF, kOrange = 0xFF8000, kSpring = 0x00FF80, kViolet = 0x8000FF,
                   kOlive = 0x408000;
constexpr const char* kTemplateEditorTitle = "铺铺～ V1.0 Beta 泰斯万之网店装修软件";

// A point well inside the page area of a 900 x 700 caller.
constexpr int kPageX = 450, kPageY = 400;

// The standard output of a shell command.
std::string ShellOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

std::string Trim(std::string text)
{
    while (!text.empty() && isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// A port of this machine that nobody listens on (one the engine does not bar as well known).
int ClosedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

// The shown window of the process titled `title`, or 0.
unsigned long WindowTitled(pid_t pid, const std::string& title)
{
    std::istringstream ids(ShellOutput("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
    unsigned long id = 0;
    while (ids >> id)
        if (ShellOutput("LC_ALL=C.UTF-8 xprop -id " + std::to_string(id) + " _NET_WM_NAME 2>/dev/null")
                .find("= \"" + title + "\"") != std::string::npos)
            return id;
    return 0;
}

bool ProcessGone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    return !(stat >> pidText >> name >> state) || state == "Z";
}

class EmbeddedBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_site.Start(m_folder / "site.log"));
        UseFolders(m_folder, m_site.Host());
    }

    // Starts a caller that starts the browser at `page` of the site (or at a whole address);
    // waits until the browser is plugged in.
    void StartCaller(const std::string& page, const std::string& title = "Tesvan")
    {
        const std::string url = page.rfind("http://", 0) == 0 ? page : m_site.Url(page);
        m_log = m_folder / ("caller" + std::to_string(++m_callers) + ".log");
        m_caller = std::make_unique<ChildProcess>();
        ASSERT_TRUE(m_caller->Start({ TESVAN_TEST_CALLER, "--log", m_log, "--title", title, "--browser",
                                      TESVAN_BROWSER_PROGRAM, "--url", url }));
        ASSERT_TRUE(WaitUntil([this] { return HasLine(m_log, "plug-added"); }, 60000))
            << "the browser never plugged into the caller";
        std::string ids = LineAfter(m_log, "ready ");
        ASSERT_EQ(sscanf(ids.c_str(), "%lu %lu", &m_top, &m_socket), 2);
        m_browserPid = pid_t(atol(LineAfter(m_log, "started ").c_str()));
        ASSERT_GT(m_browserPid, 0);
    }

    bool WaitPixel(int x, int y, uint32_t colour, int ms = 30000)
    {
        return WaitUntil([&] { return PixelAt(m_top, x, y) == colour; }, ms);
    }

    std::string Copydata(const std::string& text) const { return "copydata " + text; }

    TempFolder m_folder;
    SiteServer m_site;
    std::unique_ptr<ChildProcess> m_caller;
    std::string m_log;
    int m_callers = 0;
    unsigned long m_top = 0, m_socket = 0;
    pid_t m_browserPid = 0;
};

} // namespace

TEST_F(EmbeddedBrowser, ShowsThePageInTheCallerFollowsItsSizeAndTakesKeys)
{
    StartCaller("green.html");
    ASSERT_TRUE(WaitPixel(kPageX, kPageY, kGreen)) << "the page does not show inside the caller";
    auto frame = WindowRegistry::FindChild(m_socket, "TesvanIEFrame");
    ASSERT_TRUE(frame) << "the frame is found among the caller's children by its class";

    ASSERT_EQ(XDoTool("windowsize " + std::to_string(m_top) + " 1100 800"), 0);
    EXPECT_TRUE(WaitPixel(1090, 790, kGreen)) << "the page does not follow the caller's size";

    // Keys typed into the caller reach the page: a new blank page, then closing it again.
    ASSERT_EQ(XDoTool("mousemove --window " + std::to_string(m_top) + " 450 400 click 1"), 0);
    ASSERT_EQ(XDoTool("key ctrl+n"), 0);
    EXPECT_TRUE(WaitPixel(kPageX, kPageY, kWhite));
    ASSERT_EQ(XDoTool("key ctrl+F4"), 0);
    EXPECT_TRUE(WaitPixel(kPageX, kPageY, kGreen));
}

// The site's pages are written in its Chinese code page and may not say so; the page turns
// green when its title reads as the Chinese it holds.
TEST_F(EmbeddedBrowser, APageNamingNoCharsetReadsInTheSitesCodePage)
{
    StartCaller("gbk.htm");
    EXPECT_TRUE(WaitPixel(kPageX, kPageY, kGreen)) << "the page's Chinese was not read as GBK";
}

// A site that cannot be reached shows a page of ours (its pale yellow), not the engine's: a
// closed port, and a port the web engine refuses to use (9, discard).
TEST_F(EmbeddedBrowser, AnUnreachableSiteShowsOurOwnPage)
{
    StartCaller("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/qsqs/index.htm");
    EXPECT_TRUE(WaitPixel(kPageX, kPageY, 0xFFF8E0)) << "no page of ours for an unreachable site";
}

TEST_F(EmbeddedBrowser, ARefusedPortShowsOurOwnPage)
{
    StartCaller("http://127.0.0.1:9/qsqs/index.htm");
    EXPECT_TRUE(WaitPixel(kPageX, kPageY, 0xFFF8E0)) << "no page of ours for a refused port";
}

TEST_F(EmbeddedBrowser, SecondStartHandsItsAddressToTheRunningFrame)
{
    StartCaller("green.html");
    ASSERT_TRUE(WaitPixel(kPageX, kPageY, kGreen));
    auto frame = WindowRegistry::FindChild(m_socket, "TesvanIEFrame");
    ASSERT_TRUE(frame);

    ChildProcess second;
    ASSERT_TRUE(second.Start({ TESVAN_BROWSER_PROGRAM,
                               std::to_string(m_socket) + ":0,29,900,671|" + m_site.Url("blue.html") }));
    int code = -1;
    ASSERT_TRUE(second.WaitExit(30000, &code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(WaitPixel(kPageX, kPageY, kBlue)) << "the running frame did not show the new page";
    int frames = 0;
    for (const WindowRecord& r : WindowRegistry::List())
        frames += r.windowClass == "TesvanIEFrame";
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(WindowRegistry::FindChild(m_socket, "TesvanIEFrame")->id, frame->id);
}

TEST_F(EmbeddedBrowser, WrongCommandLinesEndTheProgramAtOnce)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        { "1234" },
        { "1234:0,29,800,600" },                 // no address part
        { "0,29,800,600|http://a/" },             // no window handle
        { "1234:0,29,800|http://a/" },            // three numbers
        { "1234:0,29,800,600,7|http://a/" },      // five numbers
        { "1234:0,29,800,600|" },                 // no address to show
        { "99999999:0,29,800,600|http://a/" },    // no such window
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv { TESVAN_BROWSER_PROGRAM };
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess browser;
        ASSERT_TRUE(browser.Start(argv));
        int code = 0;
        std::string name = args.empty() ? "(none)" : args[0];
        ASSERT_TRUE(browser.WaitExit(30000, &code)) << name << " kept running";
        EXPECT_NE(code, 0) << name;
    }
    EXPECT_TRUE(WindowRegistry::List().empty());
}

TEST_F(EmbeddedBrowser, APageScriptOpensAWindowAsAPageAndClosesIt)
{
    StartCaller("opener.html");
    ASSERT_TRUE(WaitPixel(kPageX, kPageY, kOrange));
    ASSERT_EQ(XDoTool("mousemove --window " + std::to_string(m_top) + " 450 400 click 1"), 0);
    EXPECT_TRUE(WaitPixel(kPageX, kPageY, kSpring)) << "window.open did not show its page";
    EXPECT_FALSE(ProcessGone(m_browserPid));

    // A page closing itself closes its tab: the opener shows again.
    auto frame = WindowRegistry::FindChild(m_socket, "TesvanIEFrame");
    ASSERT_TRUE(frame);
    std::string error;
    ASSERT_TRUE(CopyDataChannel::SendCopyData(frame->id, m_site.Url("closer.html"), 256, &error)) << error;
    ASSERT_TRUE(WaitPixel(kPageX, kPageY, kViolet));
    ASSERT_EQ(XDoTool("mousemove --window " + std::to_string(m_top) + " 450 400 click 1"), 0);
    EXPECT_TRUE(WaitPixel(kPageX, kPageY, kSpring)) << "the closing page stayed";
    EXPECT_FALSE(ProcessGone(m_browserPid));
}

// A link's new window whose page closes itself by script: the opener shows again inside the
// caller, and the browser goes on (a second click opens and closes another one).
TEST_F(EmbeddedBrowser, ANewWindowClosingItselfLeavesItsOpener)
{
    constexpr uint32_t kTeal = 0x008080, kYellow = 0xFFFF00;
    StartCaller("openclose.html");
    ASSERT_TRUE(WaitPixel(kPageX, kPageY, kTeal));
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(XDoTool("mousemove --window " + std::to_string(m_top) + " 450 400 click 1"), 0);
        EXPECT_TRUE(WaitPixel(kPageX, kPageY, kYellow)) << "the new window's page did not show";
        EXPECT_TRUE(WaitPixel(kPageX, kPageY, kTeal)) << "the opener did not show again";
        EXPECT_FALSE(ProcessGone(m_browserPid));
    }
}

TEST_F(EmbeddedBrowser, AnAttachmentIsRefusedWithANoteAndTheBrowserGoesOn)
{
    StartCaller("files.html");
    ASSERT_TRUE(WaitPixel(kPageX + 150, kPageY, kOlive));
    ASSERT_EQ(XDoTool("mousemove --window " + std::to_string(m_top) + " 700 400 click 1"), 0);
    std::string note;
    EXPECT_TRUE(WaitUntil([&] {
        note = Trim(ShellOutput("xdotool search --onlyvisible --name '^TesvanIE$' | head -1"));
        return !note.empty();
    })) << "no note about the refused file";
    auto frame = WindowRegistry::FindChild(m_socket, "TesvanIEFrame");
    ASSERT_TRUE(frame);
    std::string error;
    ASSERT_TRUE(CopyDataChannel::SendCopyData(frame->id, m_site.Url("green.html"), 256, &error)) << error;
    // Looked at beside the note, which may lie over the page's middle.
    EXPECT_TRUE(WaitPixel(860, 660, kGreen)) << "the browser no longer shows pages";
    EXPECT_FALSE(ProcessGone(m_browserPid));
}

TEST_F(EmbeddedBrowser, ACallerWindowThatIsNoSocketEndsTheStart)
{
    // The caller's top-level window exists but embeds nothing: each start ends with an error
    // and leaves no frame behind that a later start would hand its address to.
    StartCaller("green.html");
    for (int i = 0; i < 2; ++i) {
        ChildProcess browser;
        ASSERT_TRUE(browser.Start({ TESVAN_BROWSER_PROGRAM,
                                    std::to_string(m_top) + ":0,29,900,671|" + m_site.Url("blue.html") }));
        int code = 0;
        ASSERT_TRUE(browser.WaitExit(30000, &code)) << "the browser kept running unseen";
        EXPECT_NE(code, 0);
        EXPECT_FALSE(WindowRegistry::FindChild(m_top, "TesvanIEFrame"));
    }
    EXPECT_TRUE(WaitPixel(kPageX, kPageY, kGreen)) << "the embedded browser was disturbed";
}

TEST_F(EmbeddedBrowser, DownloadLinkReportsTheArchiveAndCloses)
{
    StartCaller("down.html");
    ASSERT_TRUE(WaitPixel(kPageX, kPageY, kRed));
    ASSERT_EQ(XDoTool("mousemove --window " + std::to_string(m_top) + " 450 400 click 1"), 0);
    // The answer "upload/./Pack.ZIP" lies in the link's folder and is lower-cased.
    std::string expected = Copydata(m_site.Url("qsqs/home/upload/pack.zip"));
    EXPECT_TRUE(WaitUntil([&] { return HasLine(m_log, expected); }, 30000)) << ReadFile(m_log);
    EXPECT_TRUE(WaitUntil([&] { return HasLine(m_log, "plug-removed"); })) << "the browser stayed";
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(m_browserPid); }));

    bool fetched = false, followed = false;
    for (const std::string& line : m_site.Requests()) {
        fetched |= line == "GET /qsqs/home/down.php?ac=down&id=7&downtype=1 OExplore";
        followed |= line.rfind("GET /qsqs/home/down.php?ac=down&id=7 ", 0) == 0;
    }
    EXPECT_TRUE(fetched);
    EXPECT_FALSE(followed) << "the link itself must be cancelled";
    std::string profile = ReadFile(m_folder / "config/tesvan/TesvanIE.ini");
    EXPECT_NE(profile.find("ActiveNewWnd=1"), std::string::npos) << "settings are written on closing";
    EXPECT_NE(profile.find("ShowTitle=1"), std::string::npos);
}

TEST_F(EmbeddedBrowser, DesignerPageReportsDesignerPowerAndStays)
{
    StartCaller("qsqs/home/pilo.php?ac=top&kid=1");
    EXPECT_TRUE(WaitUntil([&] { return HasLine(m_log, Copydata("designerpower")); }, 30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_FALSE(HasLine(m_log, "plug-removed"));
    EXPECT_FALSE(ProcessGone(m_browserPid));
}

TEST_F(EmbeddedBrowser, AlbumPageReportsTheUploadOnlyToTheTemplateEditor)
{
    const std::string album = "qsqs/home/space.php?do=album&id=5";
    StartCaller(album, "Tesvan 泰斯万");
    ASSERT_TRUE(WaitPixel(kPageX, kPageY, kCyan));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(LineAfter(m_log, "copydata "), "") << "the picture designer gets no upload report";
    EXPECT_FALSE(ProcessGone(m_browserPid));
    m_caller.reset();
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(m_browserPid); })) << "the browser outlived its caller";

    StartCaller(album, kTemplateEditorTitle);
    EXPECT_TRUE(WaitUntil([&] { return HasLine(m_log, Copydata("upload|http://img.example/photo/2010/x.jpg")); },
                          30000)) << ReadFile(m_log);
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(m_browserPid); }));
}

TEST_F(EmbeddedBrowser, CloseFromTheCallerEndsTheBrowserAndWritesItsSettings)
{
    WriteFile(m_folder / "config/tesvan/TesvanIE.ini", "[OExplore]\nActiveNewWnd=0\n");
    StartCaller("green.html");
    ASSERT_TRUE(WaitPixel(kPageX, kPageY, kGreen));
    auto frame = WindowRegistry::FindChild(m_socket, "TesvanIEFrame");
    ASSERT_TRUE(frame);
    std::string error;
    ASSERT_TRUE(CopyDataChannel::Send(frame->id, ChannelMessage::Close(), nullptr, 30000, &error)) << error;
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(m_browserPid); }));
    EXPECT_TRUE(WaitUntil([&] { return HasLine(m_log, "plug-removed"); }));
    std::string profile = ReadFile(m_folder / "config/tesvan/TesvanIE.ini");
    EXPECT_NE(profile.find("ActiveNewWnd=0"), std::string::npos) << profile;
    EXPECT_NE(profile.find("ShowTitle=1"), std::string::npos) << "a missing value is written" << profile;
    EXPECT_FALSE(WindowRegistry::IsWindow(frame->id));
}

// Back and forward pass through every page shown, each in its charset (its colour tells that
// its Chinese title read right; a page read wrongly stays red), whether its header names a
// charset or not: declared, undeclared, declared; three undeclared ones; a form's answer that
// names none, which comes back without the form being sent again.
TEST_F(EmbeddedBrowser, BackAndForwardShowEveryPageInItsCharset)
{
    constexpr uint32_t kYellow = 0xFFFF00;
    struct Step {
        const char* keys;   // "" for a click into the page (each page is a link to the next)
        uint32_t colour;
    };
    struct Walk {
        const char* start;
        uint32_t colour;
        std::vector<Step> steps;
    };
    const Walk walks[] = {
        { "hist-a.html", kBlue,
          { { "", kSpring }, { "", kViolet }, { "alt+Left", kSpring }, { "alt+Left", kBlue },
            { "alt+Right", kSpring }, { "alt+Right", kViolet }, { "alt+Left", kSpring } } },
        { "hist-d.htm", kCyan,
          { { "", kOrange }, { "", kOlive }, { "", kViolet }, { "alt+Left", kOlive }, { "alt+Left", kOrange },
            { "alt+Left", kCyan }, { "alt+Right", kOrange }, { "alt+Right", kOlive }, { "alt+Right", kViolet } } },
        { "hist-form.htm", kYellow,
          { { "", kGreen }, { "", kBlue }, { "", kSpring }, { "", kViolet }, { "alt+Left", kSpring },
            { "alt+Left", kBlue }, { "alt+Left", kGreen }, { "alt+Left", kYellow }, { "alt+Right", kGreen },
            { "alt+Right", kBlue } } },
    };
    for (const Walk& walk : walks) {
        m_caller.reset();
        StartCaller(walk.start);
        ASSERT_TRUE(WaitPixel(kPageX, kPageY, walk.colour)) << walk.start;
        int n = 0;
        for (const Step& step : walk.steps) {
            ++n;
            if (*step.keys)
                ASSERT_EQ(XDoTool(std::string("key ") + step.keys), 0);
            else
                ASSERT_EQ(XDoTool("mousemove --window " + std::to_string(m_top) + " 450 400 click 1"), 0);
            EXPECT_TRUE(WaitPixel(kPageX, kPageY, step.colour, 15000))
                << walk.start << " step " << n << " (" << (*step.keys ? step.keys : "click") << "): "
                << std::hex << PixelAt(m_top, kPageX, kPageY);
        }
    }
    int posts = 0;
    for (const std::string& line : m_site.Requests())
        posts += line.rfind("POST /plain-post", 0) == 0;
    EXPECT_EQ(posts, 1) << "the form's answer came back by sending the form again";
}

// F5 on a form's answer asks before the form goes to the site again, whether the answer names
// its charset (the engine reads it) or not (we do): 取消 keeps the page and sends nothing,
// 确定 sends the form once more. The site counts the posts.
TEST_F(EmbeddedBrowser, ReloadingAFormsAnswerAsksBeforeSendingTheFormAgain)
{
    constexpr uint32_t kYellow = 0xFFFF00;
    const char* const kAsk = "重新发送表单";
    auto count = [&](const std::string& start) {
        int n = 0;
        for (const std::string& line : m_site.Requests())
            n += line.rfind(start, 0) == 0;
        return n;
    };
    // Presses F5 and answers the question with a key; false when no question came.
    auto reloadAnswering = [&](const char* key) {
        if (XDoTool("key F5") != 0)
            return false;
        unsigned long ask = 0;
        if (!WaitUntil([&] { return (ask = WindowTitled(m_browserPid, kAsk)) != 0; }, 15000))
            return false;
        XDoTool("windowfocus --sync " + std::to_string(ask) + " key " + key);
        return WaitUntil([&] { return WindowTitled(m_browserPid, kAsk) == 0; }, 15000);
    };
    const std::pair<const char*, const char*> forms[] = { { "hist-form2.htm", "POST /declared-post" },
                                                          { "hist-form.htm", "POST /plain-post" } };
    for (const auto& [form, post] : forms) {
        m_caller.reset();
        StartCaller(form);
        ASSERT_TRUE(WaitPixel(kPageX, kPageY, kYellow)) << form;
        ASSERT_EQ(XDoTool("mousemove --window " + std::to_string(m_top) + " 450 400 click 1"), 0);
        ASSERT_TRUE(WaitPixel(kPageX, kPageY, kGreen)) << form;
        ASSERT_EQ(count(post), 1) << form;

        EXPECT_TRUE(reloadAnswering("Escape")) << form << ": F5 did not ask";
        EXPECT_TRUE(WaitPixel(kPageX, kPageY, kGreen)) << form;
        EXPECT_TRUE(reloadAnswering("Return")) << form << ": F5 did not ask the second time";
        EXPECT_TRUE(WaitUntil([&] { return count(post) == 2; })) << form << ": not sent again";
        EXPECT_TRUE(WaitPixel(kPageX, kPageY, kGreen)) << form;
        // A third question shows that the browser is done with the second answer.
        EXPECT_TRUE(reloadAnswering("Escape")) << form;
        EXPECT_EQ(count(post), 2) << form << ": 取消 sent the form, or 确定 sent it more than once";
        EXPECT_EQ(count(std::string("GET ") + (post + 5)), 0) << form << ": the answer was fetched without its form";
    }
}

int main(int argc, char** argv)
{
    return RunTests(argc, argv, true, false);
}

namespace {

// The shown window of the display whose title holds the text ("" when none): a Chinese title
// is only in _NET_WM_NAME.
std::string ShownWindowTitled(const std::string& text)
{
    return Trim(ShellOutput("for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do "
                            "xprop -id $w _NET_WM_NAME 2>/dev/null | grep -q '" + text + "' && echo $w && break; done"));
}

} // namespace

// The caller closes the browser while its 另存为 chooser is up: the chooser stays for its answer
// and the page behind it lives on; once it is answered the browser ends.
TEST_F(EmbeddedBrowser, ClosedUnderItsSaveChooserItEndsOnceTheChooserIsAnswered)
{
    StartCaller("green.html");
    ASSERT_TRUE(WaitPixel(kPageX, kPageY, kGreen));
    ASSERT_EQ(XDoTool("mousemove --window " + std::to_string(m_top) + " 450 400 click 1"), 0);
    ASSERT_EQ(XDoTool("key ctrl+s"), 0);
    std::string chooser;
    ASSERT_TRUE(WaitUntil([&] { return !(chooser = ShownWindowTitled("另存为")).empty(); })) << "no 另存为 chooser";
    auto frame = WindowRegistry::FindChild(m_socket, "TesvanIEFrame");
    ASSERT_TRUE(frame);
    int64_t answer = 0;
    ASSERT_TRUE(CopyDataChannel::Send(frame->id, ChannelMessage::Close(), &answer));
    // The caller's next message is answered: the browser has taken the close up.
    ASSERT_TRUE(CopyDataChannel::Send(frame->id, ChannelMessage::Move(0, 29, 900, 671), &answer));
    EXPECT_FALSE(ProcessGone(m_browserPid)) << "the browser ended under its chooser";
    EXPECT_EQ(ShownWindowTitled("另存为"), chooser) << "the chooser went without an answer";
    ASSERT_EQ(XDoTool("windowfocus --sync " + chooser + " key Escape"), 0);
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(m_browserPid); }, 30000)) << "the browser stays after the answer";
}
