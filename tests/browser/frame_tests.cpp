// The browser frame inside a window of the test: pages and tabs kept in step, ActiveNewWnd,
// closing pages, the keys of the frame and of the page, the rule that only the shown page
// reports, new windows and the upload dialog driven over the channel.
#include "BrowserIds.h"
#include "BrowserTestSupport.h"
#include "ChannelEndpoint.h"
#include "Clipboard.h"
#include "ContainerView.h"
#include "CopyDataChannel.h"
#include "FlatTabCtrl.h"
#include "IEView.h"
#include "MainFrame.h"
#include "OExploreApp.h"
#include "UploadDialog.h"
#include "ViewManView.h"
#include "WindowRegistry.h"
#include "support/TestPaths.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <webkit2/webkit2.h>

// Last: Xlib defines macros (None, Bool) that clash with the headers above.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

using namespace BrowserTest;

namespace {

constexpr uint64_t kCallerId = 4242;
constexpr uint64_t kFrameId = 5151;
constexpr int kScreenWidth = 1024, kScreenHeight = 768;

// Whether the window lies whole inside the screen where the X server has it, once it is shown.
bool InsideTheScreen(wxWindow* window)
{
    GdkWindow* shown = window ? gtk_widget_get_window(window->GetHandle()) : nullptr;
    if (!shown || !gdk_window_is_viewable(shown))
        return false;
    int x = 0, y = 0;
    gdk_window_get_origin(shown, &x, &y);
    return x >= 0 && y >= 0 && x + gdk_window_get_width(shown) <= kScreenWidth &&
           y + gdk_window_get_height(shown) <= kScreenHeight;
}

// Watches from outside this process, through the X server as the screen shows it, for a
// window of the process `pid` titled $1: once shown, its place and size go to the file $3 as
// "x y w h" when it lies inside the screen or after 5 s, then Esc closes it ("none" when no
// such window came). A modal loop of that window holds the process's own events until it ends.
const char* const kWatchScript = R"sh(
title=$1; pid=$2; out=$3; width=$4; height=$5
geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
        /^  Width:/ {w = $2} /^  Height:/ {h = $2} END {print x, y, w, h}'
}
for i in $(seq 200); do
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        case "$(LC_ALL=C.UTF-8 xprop -id "$w" _NET_WM_NAME 2>/dev/null)" in
            *"= \"$title\""*) ;;
            *) continue ;;
        esac
        for j in $(seq 50); do
            set -- $(geometry "$w")
            [ "$1" -ge 0 ] && [ "$2" -ge 0 ] && [ $(($1 + $3)) -le "$width" ] && [ $(($2 + $4)) -le "$height" ] && break
            sleep 0.1
        done
        echo "$(geometry "$w")" > "$out.part" && mv "$out.part" "$out"
        for k in $(seq 20); do
            xwininfo -id "$w" 2>/dev/null | grep -q IsViewable || exit 0
            xdotool windowfocus --sync "$w" key Escape
            sleep 0.5
        done
        exit 1
    done
    sleep 0.1
done
echo none > "$out"
)sh";

// Types a path into the chooser titled $1 of process $2 once it shows, and confirms it; writes
// "typed" to $4 then ("none" when no such window came).
const char* const kTypeScript = R"sh(
title=$1; pid=$2; path=$3; out=$4
for i in $(seq 200); do
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        case "$(LC_ALL=C.UTF-8 xprop -id "$w" _NET_WM_NAME 2>/dev/null)" in
            *"= \"$title\""*) ;;
            *) continue ;;
        esac
        sleep 0.5
        xdotool windowfocus --sync "$w" key ctrl+a type --delay 30 "$path"
        sleep 0.3
        xdotool key --window "$w" Return
        echo typed > "$out"
        exit 0
    done
    sleep 0.1
done
echo none > "$out"
)sh";

// The upload dialog on show, if one is.
wxWindow* UploadDialog()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<CUploadDialog*>(window))
            return window;
    return nullptr;
}

class BrowserFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_site.Start(m_folder / "site.log"));
        UseFolders(m_folder, m_site.Host());
    }

    void TearDown() override
    {
        m_frameEndpoint.Close();
        m_caller.Close();
        if (m_top)
            m_top->Destroy();
        Pump(300);
        g_hCallerWnd = 0;
    }

    // The frame as the program builds it, in a 900 x 700 window of ours, with a caller
    // endpoint that records the reports.
    void Build(const std::string& profile = {})
    {
        if (!profile.empty())
            WriteFile(COExploreApp::GetProfilePath(), profile);
        m_top = new wxFrame(nullptr, wxID_ANY, "caller", wxPoint(0, 0), wxSize(900, 700));
        m_frame = new CMainFrame(m_top, COExploreApp::GetProfilePath());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_frame, 1, wxEXPAND);
        m_top->SetSizer(sizer);
        m_frame->m_onClosed = [this] { m_closed = true; };
        m_top->Show();
        m_top->Layout();
        m_frame->OnInitialUpdate();

        WindowRecord caller;
        caller.id = kCallerId;
        caller.title = "caller";
        ASSERT_TRUE(m_caller.Open(caller, [this](const ChannelMessage& m) {
            m_reports.push_back(m.Text());
            return 0;
        }));
        g_hCallerWnd = kCallerId;
        WindowRecord frame;
        frame.id = kFrameId;
        frame.parent = kCallerId;
        frame.windowClass = kFrameClassName;
        ASSERT_TRUE(m_frameEndpoint.Open(frame, [this](const ChannelMessage& m) {
            return m_frame->OnChannelMessage(m);
        }));
        ASSERT_TRUE(PumpUntil([this] { return m_top->IsShownOnScreen(); }));
        Pump(300);
    }

    // COPYDATA_NAVIGATE as the callers send it.
    void SendAddress(const std::string& page)
    {
        std::string error;
        ASSERT_TRUE(CopyDataChannel::SendCopyData(kFrameId, m_site.Url(page), 256, &error)) << error;
    }

    CFlatTabCtrl* Tabs() const { return m_frame->GetTabCtrl(); }
    CViewManView* Pages() const { return m_frame->GetContainerView()->GetPageManager(); }
    CIEView* Shown() const { return m_frame->GetActivePage(); }
    CIEView* PageOfTab(int tab) const { return static_cast<CIEView*>(Tabs()->GetItemData(tab)); }

    bool WaitLabel(int tab, const std::string& label)
    {
        return PumpUntil([&] { return Tabs()->GetItemText(tab) == wxString::FromUTF8(label); });
    }

    // The result of a script run in the page, as text ("" when it failed or took too long).
    std::string RunPageScript(CIEView* page, const wxString& script)
    {
        std::string result;
        bool done = false;
        wxWebView* view = page->GetBrowser();
        auto handler = [&](wxWebViewEvent& event) {
            if (event.GetClientData() != &done) {
                event.Skip();
                return;
            }
            result = std::string(event.GetString().utf8_str());
            done = true;
        };
        view->Bind(wxEVT_WEBVIEW_SCRIPT_RESULT, handler);
        view->RunScriptAsync(script, &done);
        PumpUntil([&] { return done; });
        view->Unbind(wxEVT_WEBVIEW_SCRIPT_RESULT, handler);
        return result;
    }

    // A script run in the page without waiting for it: it may end the page.
    void StartPageScript(CIEView* page, const char* script)
    {
        webkit_web_view_evaluate_javascript(static_cast<WebKitWebView*>(page->GetBrowser()->GetNativeBackend()), script,
                                            -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    bool WaitUrl(CIEView* page, const std::string& url)
    {
        return PumpUntil([&] { return std::string(page->GetLocationURL().utf8_str()) == url; });
    }

    int Requests(const std::string& start) const
    {
        int n = 0;
        for (const std::string& line : m_site.Requests())
            n += line.rfind(start, 0) == 0;
        return n;
    }

    unsigned long TopWindow() const
    {
        return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(m_top->GetHandle())));
    }

    // A real key press through the X server, then time for it to arrive.
    void Key(const std::string& keys)
    {
        ASSERT_EQ(XDoTool("key " + keys), 0);
        Pump(150);
    }

    // Without a window manager the keyboard focus stays where the last dialog left it.
    void ClickPage(int x = 450, int y = 400)
    {
        ASSERT_EQ(XDoTool("windowfocus " + std::to_string(TopWindow())), 0);
        ASSERT_EQ(XDoTool("mousemove --window " + std::to_string(TopWindow()) + " " + std::to_string(x) + " "
                          + std::to_string(y) + " click 1"),
                  0);
        Pump(300);
    }

    // Where the window titled `title`, shown modal by `open`, lay on the screen ("x y w h",
    // "none" when it never came), read from outside while its loop runs, and closed with Esc.
    std::string ModalWindowPlace(const std::string& title, const std::function<void()>& open)
    {
        const std::string out = m_folder / "watched.txt";
        ChildProcess watcher;
        if (!watcher.Start({"/bin/sh", "-c", kWatchScript, "watch", title, std::to_string(getpid()), out,
                            std::to_string(kScreenWidth), std::to_string(kScreenHeight)}))
            return "no watcher";
        open();
        std::string place;
        PumpUntil([&] { return !(place = ReadFile(out)).empty(); });
        watcher.WaitExit(15000);
        return place.substr(0, place.find('\n'));
    }

    // Answers the modal chooser titled `title` that `open` shows with `path`.
    std::string TypeIntoChooser(const std::string& title, const std::string& path, const std::function<void()>& open)
    {
        const std::string out = m_folder / "typed.txt";
        std::remove(out.c_str());
        ChildProcess typist;
        if (!typist.Start({"/bin/sh", "-c", kTypeScript, "type", title, std::to_string(getpid()), path, out}))
            return "no typist";
        open();
        std::string said;
        PumpUntil([&] { return !(said = ReadFile(out)).empty(); });
        typist.WaitExit(15000);
        return said.substr(0, said.find('\n'));
    }

    // The shown page goes to a page of the site and waits for its title.
    void ShowSitePage(const std::string& page, const std::string& title)
    {
        Shown()->Navigate(m_site.Url(page));
        int tab = Tabs()->GetCurSel();
        ASSERT_TRUE(WaitLabel(tab, title)) << page;
        Pump(200);
    }

    std::string Url(CIEView* page) const { return std::string(page->GetLocationURL().utf8_str()); }

    // The text the note the frame shows reads, "" when none is up.
    std::string MessageText() const
    {
        wxDialog* note = m_frame->GetMessageDialog();
        if (!note || !note->IsShown())
            return {};
        for (wxWindow* child : note->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child))
                return std::string(text->GetLabelText().utf8_str());
        return {};
    }

    TempFolder m_folder;
    SiteServer m_site;
    wxFrame* m_top = nullptr;
    CMainFrame* m_frame = nullptr;
    ChannelEndpoint m_caller, m_frameEndpoint;
    std::vector<std::string> m_reports;
    bool m_closed = false;
};

} // namespace

TEST_F(BrowserFrame, EachAddressSentOpensAPageWithItsTitle)
{
    Build();
    ASSERT_EQ(Tabs()->GetItemCount(), 1);
    // The first page shows the wait label until about:blank has loaded, then its address.
    const wxString first = Tabs()->GetItemText(0);
    EXPECT_TRUE(first == wxString::FromUTF8(kWaitLabel) || first == "about:blank") << first;
    SendAddress("green.html");
    SendAddress("blue.html");
    SendAddress("down.html");
    ASSERT_EQ(Tabs()->GetItemCount(), 4);
    EXPECT_TRUE(WaitLabel(1, "绿色页面"));
    EXPECT_TRUE(WaitLabel(2, "Blue page"));
    EXPECT_TRUE(WaitLabel(3, "Downloads"));
    EXPECT_EQ(Tabs()->GetTooltipText(1), wxString::FromUTF8("绿色页面"));
    // With ActiveNewWnd (the default) every new page is shown and its tab selected.
    EXPECT_EQ(Tabs()->GetCurSel(), 3);
    EXPECT_EQ(Shown(), PageOfTab(3));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(PageOfTab(i), Pages()->GetPage(i)) << "tabs and pages in the same order";
    EXPECT_EQ(Pages()->GetPage(1)->IsShown(), false);
}

// Pages that declare no charset read as UTF-8 when their bytes are valid UTF-8, else as GBK
// (GB18030's four-byte characters included), one after the other in the same page and in
// either order; the title shows on the tab.
TEST_F(BrowserFrame, PagesNamingNoCharsetReadAsUtf8ElseGbk)
{
    Build();
    SendAddress("utf8.htm");
    ASSERT_EQ(Tabs()->GetItemCount(), 2);
    EXPECT_TRUE(WaitLabel(1, "中文页面 ✓")) << Tabs()->GetItemText(1);
    const char* next[] = {"gb18030.htm", "utf8.htm", "gbk.htm"};
    const char* titles[] = {"中文页面 ✓", "中文页面 ✓", "中文页面"};
    auto text = [&] { return RunPageScript(PageOfTab(1), "document.body ? document.body.textContent : ''"); };
    EXPECT_TRUE(PumpUntil([&] { return text() == "模板"; }, 10000)) << text();
    for (int i = 0; i < 3; i++) {
        // A blank page between two pages of the same title tells when the next one is there.
        PageOfTab(1)->Navigate("about:blank");
        EXPECT_TRUE(PumpUntil([&] { return text().empty(); }, 10000));
        PageOfTab(1)->Navigate(wxString::FromUTF8(m_site.Url(next[i])));
        EXPECT_TRUE(WaitLabel(1, titles[i])) << next[i] << ": " << Tabs()->GetItemText(1);
        EXPECT_EQ(RunPageScript(PageOfTab(1), "document.title"), titles[i]) << next[i];
    }
}

// Every page is fetched, read and run once in its charset: an undeclared UTF-8 page, a GBK page
// whose script names "utf-8" before its own meta names GBK, a form's answer whose header names
// no charset (posted once), and a declared page after them. The site logs each page's script
// run as a fetch of ran.txt.
TEST_F(BrowserFrame, EveryPageIsFetchedAndRunOnceInItsCharset)
{
    Build();
    auto runs = [&](const std::string& name) { return Requests("GET /ran.txt?" + name + " "); };
    auto green = [&] { return PixelAt(TopWindow(), 450, 400) == 0x00FF00u; };
    SendAddress("once-utf8.htm");
    ASSERT_EQ(Tabs()->GetItemCount(), 2);
    EXPECT_TRUE(WaitLabel(1, "一次 ✓")) << Tabs()->GetItemText(1);
    EXPECT_TRUE(PumpUntil([&] { return runs("utf8") == 1; }));
    CIEView* page = PageOfTab(1);
    page->Navigate(wxString::FromUTF8(m_site.Url("once-gbk.htm")));
    EXPECT_TRUE(WaitLabel(1, "中文页面")) << Tabs()->GetItemText(1);
    EXPECT_TRUE(PumpUntil([&] { return runs("gbk") == 1; }));
    EXPECT_TRUE(PumpUntil(green)) << "the page's script read its title in GBK";
    EXPECT_EQ(RunPageScript(page, "document.characterSet"), "GBK");

    page->Navigate(wxString::FromUTF8(m_site.Url("once-form.htm")));
    EXPECT_TRUE(WaitLabel(1, "留言 ✓")) << Tabs()->GetItemText(1);
    EXPECT_TRUE(PumpUntil([&] { return runs("form") == 1; }));
    ClickPage();   // the form's full-page send button
    EXPECT_TRUE(WaitLabel(1, "已发送 ✓")) << Tabs()->GetItemText(1);
    EXPECT_TRUE(PumpUntil([&] { return runs("posted") == 1; }));
    EXPECT_TRUE(PumpUntil(green));
    EXPECT_NE(RunPageScript(page, "document.body.textContent").find("word=tesvan"), std::string::npos);

    page->Navigate(wxString::FromUTF8(m_site.Url("once-declared.html")));
    EXPECT_TRUE(WaitLabel(1, "声明页")) << Tabs()->GetItemText(1);
    EXPECT_TRUE(PumpUntil([&] { return runs("declared") == 1; }));
    EXPECT_EQ(Url(page), m_site.Url("once-declared.html"));
    // A page read again would be fetched or run again right after its load.
    Pump(1500);
    for (const char* fetch : {"GET /once-utf8.htm ", "GET /once-gbk.htm ", "GET /once-form.htm ", "POST /plain-post ",
                              "GET /once-declared.html "})
        EXPECT_EQ(Requests(fetch), 1) << fetch;
    for (const char* name : {"utf8", "gbk", "form", "posted", "declared"})
        EXPECT_EQ(runs(name), 1) << name;
}

// A page the site breaks off half way says so in Chinese, whether its header named its charset
// or not; the page before it does not stay up as if nothing happened.
TEST_F(BrowserFrame, APageBrokenOffHalfWaySaysItCameOnlyInPart)
{
    Build();
    SendAddress("blue.html");
    ASSERT_TRUE(WaitLabel(1, "Blue page"));
    for (const char* cut : { "cut/plain.htm", "cut/declared.htm" }) {
        Shown()->Navigate(m_site.Url(cut));
        EXPECT_TRUE(WaitLabel(1, "网页不完整")) << cut << ": " << Tabs()->GetItemText(1);
        std::string text = RunPageScript(Shown(), "document.body.innerText");
        EXPECT_NE(text.find("网页只收到一部分"), std::string::npos) << cut << ": " << text;
        for (const char* english : { "terminated", "Error", "reset" })
            EXPECT_EQ(text.find(english), std::string::npos) << cut << ": " << text;
        ShowSitePage("blue.html", "Blue page");
    }
}

// 另存为 writes the page as the site sent it, a GBK page in its GBK bytes; a file that cannot be
// written is told in Chinese.
TEST_F(BrowserFrame, SaveAsWritesThePageInItsOwnCharset)
{
    namespace fs = std::filesystem;
    Build();
    SendAddress("once-gbk.htm");
    ASSERT_TRUE(WaitLabel(1, "中文页面")) << Tabs()->GetItemText(1);
    ClickPage();
    const std::string saved = m_folder / "saved-page.htm";
    EXPECT_EQ(TypeIntoChooser("另存为", saved, [&] { Key("ctrl+s"); }), "typed");
    EXPECT_TRUE(PumpUntil([&] { return fs::exists(saved) && fs::file_size(saved) > 0; })) << MessageText();
    EXPECT_EQ(ReadFile(saved), ReadFile(std::string(TESVAN_SITE_DIR) + "/once-gbk.htm"));
    EXPECT_EQ(MessageText(), "");

    ClickPage();
    EXPECT_EQ(TypeIntoChooser("另存为", "/proc/page.htm", [&] { Key("ctrl+s"); }), "typed");
    EXPECT_TRUE(PumpUntil([&] { return MessageText().find("网页未能保存到 /proc/page.htm") != std::string::npos; }))
        << MessageText();
}

TEST_F(BrowserFrame, WithoutActiveNewWndNewPagesOpenBehind)
{
    Build("[OExplore]\nActiveNewWnd=0\n");
    CIEView* first = Shown();
    SendAddress("green.html");
    SendAddress("blue.html");
    ASSERT_EQ(Tabs()->GetItemCount(), 3);
    EXPECT_TRUE(WaitLabel(2, "Blue page"));
    EXPECT_EQ(Tabs()->GetCurSel(), 0);
    EXPECT_EQ(Shown(), first);
    EXPECT_FALSE(PageOfTab(2)->IsShown());
}

TEST_F(BrowserFrame, ClosingPagesShowsTheTabThatTakesTheirPlace)
{
    Build();
    SendAddress("green.html");
    SendAddress("blue.html");
    SendAddress("down.html");
    ASSERT_TRUE(WaitLabel(2, "Blue page"));
    CIEView* down = PageOfTab(3);

    Tabs()->SetCurSel(2);
    m_frame->SyncWithSelectedTab();
    EXPECT_TRUE(m_frame->ClosePage());   // the middle one: its right neighbour takes its place
    ASSERT_EQ(Tabs()->GetItemCount(), 3);
    EXPECT_EQ(Tabs()->GetCurSel(), 2);
    EXPECT_EQ(Shown(), down);
    EXPECT_TRUE(down->IsShown());

    EXPECT_TRUE(m_frame->ClosePage());   // the last one: the new last one is shown
    EXPECT_EQ(Tabs()->GetCurSel(), 1);
    EXPECT_EQ(Shown(), PageOfTab(1));
    EXPECT_TRUE(WaitLabel(1, "绿色页面"));

    // Closing all leaves one fresh page at about:blank.
    wxCommandEvent closeAll(wxEVT_MENU, ID_CLOSE_ALL_PAGES);
    m_frame->ProcessWindowEvent(closeAll);
    ASSERT_EQ(Tabs()->GetItemCount(), 1);
    EXPECT_EQ(Tabs()->GetItemText(0), wxString::FromUTF8(kWaitLabel));
    EXPECT_EQ(Shown(), PageOfTab(0));
    EXPECT_TRUE(WaitUrl(Shown(), "about:blank"));
    EXPECT_EQ(Pages()->GetPageCount(), 1);
}

TEST_F(BrowserFrame, TheOnlyPageIsReplacedAndShownEvenWithoutActiveNewWnd)
{
    Build("[OExplore]\nActiveNewWnd=0\n");
    CIEView* old = Shown();
    EXPECT_FALSE(m_frame->ClosePage());
    ASSERT_EQ(Tabs()->GetItemCount(), 1);
    EXPECT_NE(Shown(), old);
    EXPECT_EQ(Shown(), PageOfTab(0));
    EXPECT_EQ(Tabs()->GetCurSel(), 0);
    EXPECT_TRUE(Shown()->IsShown());
}

TEST_F(BrowserFrame, ScriptClosingABackgroundPageClosesOnlyThatPage)
{
    // Pages on both sides of the selected one close themselves by script; the selected tab and
    // the page shown under it stay the same page.
    Build("[OExplore]\nActiveNewWnd=0\n");
    SendAddress("blue.html");
    SendAddress("green.html");
    SendAddress("closer.html");
    ASSERT_TRUE(WaitLabel(1, "Blue page"));
    ASSERT_TRUE(WaitLabel(2, "绿色页面"));
    ASSERT_TRUE(WaitLabel(3, "Closer"));
    CIEView* blue = PageOfTab(1);
    CIEView* green = PageOfTab(2);
    CIEView* closer = PageOfTab(3);
    Tabs()->SetCurSel(2);
    m_frame->SyncWithSelectedTab();

    StartPageScript(blue, "window.close()");
    ASSERT_TRUE(PumpUntil([&] { return Tabs()->GetItemCount() == 3; })) << "the page left of the selection";
    EXPECT_EQ(PageOfTab(1), green);
    EXPECT_EQ(Tabs()->GetCurSel(), 1);
    EXPECT_EQ(Shown(), green);
    EXPECT_TRUE(green->IsShown());
    EXPECT_EQ(Pages()->IndexOf(green), 1);

    StartPageScript(closer, "window.close()");
    ASSERT_TRUE(PumpUntil([&] { return Tabs()->GetItemCount() == 2; })) << "the page right of the selection";
    EXPECT_EQ(Tabs()->GetCurSel(), 1);
    EXPECT_EQ(Shown(), green);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(PageOfTab(i), Pages()->GetPage(i)) << "tabs and pages in the same order";

    // Switching tabs afterwards hides the page shown before.
    Tabs()->SetCurSel(0);
    m_frame->SyncWithSelectedTab();
    EXPECT_FALSE(green->IsShown());
    EXPECT_TRUE(PageOfTab(0)->IsShown());
}

TEST_F(BrowserFrame, APageClosingItselfClosesItsTab)
{
    Build();
    SendAddress("green.html");
    SendAddress("closer.html");
    ASSERT_TRUE(WaitLabel(2, "Closer"));
    CIEView* closer = Shown();
    ClickPage();
    ASSERT_TRUE(PumpUntil([&] { return Tabs()->GetItemCount() == 2; }));
    EXPECT_EQ(Pages()->IndexOf(closer), -1);
    EXPECT_EQ(Shown(), PageOfTab(1));
    EXPECT_TRUE(WaitLabel(1, "绿色页面"));
}

TEST_F(BrowserFrame, KeysRunTheFrameAndPageCommands)
{
    Build();
    SendAddress("green.html");
    ASSERT_TRUE(WaitLabel(1, "绿色页面"));
    CIEView* page = Shown();
    ClickPage();

    Key("ctrl+n");
    EXPECT_TRUE(PumpUntil([&] { return Tabs()->GetItemCount() == 3; }));
    Key("ctrl+F4");
    ASSERT_TRUE(PumpUntil([&] { return Tabs()->GetItemCount() == 2; }));
    EXPECT_EQ(Shown(), page);

    int loads = Requests("GET /green.html");
    Key("F5");
    EXPECT_TRUE(PumpUntil([&] { return Requests("GET /green.html") > loads; })) << "F5 reloads";

    Key("ctrl+a");
    Key("ctrl+c");
    std::string copied;
    EXPECT_TRUE(PumpUntil([&] { return CClipboard().GetText(copied, 4096) && copied.find("tesvan") != std::string::npos; }))
        << copied;
    CClipboard().SetText("unchanged");
    Key("ctrl+Insert");   // taken by the frame, and nobody handles it
    EXPECT_TRUE(CClipboard().GetText(copied, 4096));
    EXPECT_EQ(copied, "unchanged");

    Key("ctrl+equal");
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_nZoomLevel == 31; }));
    EXPECT_EQ(page->GetZoomLevel(), 3);
    Key("ctrl+minus");
    Key("ctrl+minus");
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_nZoomLevel == 11; }));
    Key("ctrl+0");
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_nZoomLevel == 21; }));

    page->Navigate(m_site.Url("blue.html"));
    ASSERT_TRUE(WaitLabel(1, "Blue page"));
    EXPECT_EQ(m_frame->m_nCanGoBack, 1);
    ClickPage();
    Key("alt+Left");
    EXPECT_TRUE(WaitUrl(page, m_site.Url("green.html"))) << "Alt+Left goes back";
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_nCanGoForward == 1; }));
    Key("alt+Right");
    EXPECT_TRUE(WaitUrl(page, m_site.Url("blue.html"))) << "Alt+Right goes forward";

    // Ctrl+S: the 另存为 chooser, whole inside the screen.
    const std::string place = ModalWindowPlace("另存为", [&] { Key("ctrl+s"); });
    int x = -1, y = -1, w = 0, h = 0;
    EXPECT_EQ(std::sscanf(place.c_str(), "%d %d %d %d", &x, &y, &w, &h), 4) << place;
    EXPECT_TRUE(x >= 0 && y >= 0 && w > 1 && x + w <= kScreenWidth && y + h <= kScreenHeight) << place;
    ClickPage();   // the chooser took the keyboard focus with it

    Key("ctrl+F8");
    ASSERT_TRUE(PumpUntil([&] { return Tabs()->GetItemCount() == 1; }));
    EXPECT_TRUE(WaitUrl(Shown(), "about:blank"));

    // Last, as the find dialog takes the keyboard focus with it when it closes.
    page = Shown();
    page->Navigate(m_site.Url("green.html"));
    ASSERT_TRUE(WaitLabel(0, "绿色页面"));
    ClickPage();
    Key("ctrl+f");
    ASSERT_TRUE(PumpUntil([&] { return m_frame->GetFindDialog() != nullptr; }));
    EXPECT_TRUE(m_frame->GetFindDialog()->IsShown());
    EXPECT_TRUE(PumpUntil([&] { return InsideTheScreen(m_frame->GetFindDialog()); })) << "the find dialog lies inside the screen";
    EXPECT_GT(page->Find("tesvan", wxFR_DOWN), 0);
    EXPECT_LE(page->Find("nowhere-in-the-page", wxFR_DOWN), 0);
    m_frame->GetFindDialog()->Close();
    Pump(200);

}

TEST_F(BrowserFrame, OnlyTheShownPageCancelsADownloadLinkAndReports)
{
    Build("[OExplore]\nActiveNewWnd=0\n");
    SendAddress("qsqs/home/down.php?ac=down&id=7");   // opens behind: an ordinary navigation
    ASSERT_TRUE(PumpUntil([&] { return Requests("GET /qsqs/home/down.php?ac=down&id=7 Mozilla") == 1; }));
    Pump(300);
    EXPECT_TRUE(m_reports.empty());
    EXPECT_FALSE(m_closed);

    m_frame->m_nActiveNewWnd = 1;
    SendAddress("qsqs/home/down.php?ac=down&id=7");
    ASSERT_TRUE(PumpUntil([&] { return !m_reports.empty() && m_closed; }));
    EXPECT_EQ(m_reports[0], m_site.Url("qsqs/home/upload/pack.zip"));
    EXPECT_EQ(Requests("GET /qsqs/home/down.php?ac=down&id=7 Mozilla"), 1) << "the link was cancelled";
    EXPECT_EQ(Requests("GET /qsqs/home/down.php?ac=down&id=7&downtype=1 OExplore"), 1);
}

// The site answers the link late, after the person went on to another page: the archive still
// goes to the caller, and the browser stays on the page they read.
TEST_F(BrowserFrame, ADownloadLinkAnsweredAfterThePersonMovedOnKeepsTheBrowser)
{
    Build("[OExplore]\nActiveNewWnd=1\n");
    SendAddress("qsqs/home/down.php?ac=down&id=held");
    ASSERT_TRUE(PumpUntil([&] { return Requests("HELD /qsqs/home/down.php?ac=down&id=held&downtype=1") == 1; }));
    CIEView* page = Shown();
    page->Navigate(m_site.Url("green.html"));
    ASSERT_TRUE(WaitUrl(page, m_site.Url("green.html")));
    WriteFile(m_folder / "site.log" + ".go", "");
    ASSERT_TRUE(PumpUntil([&] { return !m_reports.empty(); })) << "the late answer still reaches the caller";
    EXPECT_EQ(m_reports[0], m_site.Url("qsqs/home/upload/pack.zip"));
    // A close asked for with the report would run before this.
    bool after = false;
    m_frame->CallAfter([&after] { after = true; });
    ASSERT_TRUE(PumpUntil([&] { return after; }));
    EXPECT_FALSE(m_closed) << "the browser closed under the page the person went on to";
    EXPECT_EQ(Url(Shown()), m_site.Url("green.html"));
}

TEST_F(BrowserFrame, ALinkToANewWindowOpensANewPage)
{
    Build();
    SendAddress("newwin.html");
    ASSERT_TRUE(WaitLabel(1, "New window"));
    ClickPage();
    ASSERT_TRUE(PumpUntil([&] { return Tabs()->GetItemCount() == 3; }));
    EXPECT_TRUE(WaitLabel(2, "Blue page"));
    EXPECT_EQ(Shown(), PageOfTab(2));
    EXPECT_TRUE(PageOfTab(2)->IsOpenedByPage());
}

// The new window's page closes itself by script a moment after it shows: its own tab goes,
// and the opener's page, still there, shows again.
TEST_F(BrowserFrame, ANewWindowClosingItselfClosesItsOwnTabNotItsOpener)
{
    Build();
    SendAddress("openclose.html");
    ASSERT_TRUE(WaitLabel(1, "Opens a closer"));
    CIEView* opener = Shown();
    ClickPage();
    ASSERT_TRUE(PumpUntil([&] { return Tabs()->GetItemCount() == 3; })) << "the link made no page";
    CIEView* popup = PageOfTab(2);
    EXPECT_TRUE(WaitLabel(2, "Closes itself"));
    ASSERT_TRUE(PumpUntil([&] { return Tabs()->GetItemCount() == 2; })) << "the page that closed itself stayed";
    EXPECT_EQ(Pages()->IndexOf(popup), -1);
    EXPECT_EQ(PageOfTab(1), opener) << "the opener's tab stays";
    EXPECT_EQ(Shown(), opener);
    EXPECT_TRUE(opener->IsShown());
    EXPECT_EQ(Url(opener), m_site.Url("openclose.html"));

    // Its opener closed first, a new window still closes itself.
    ClickPage();
    ASSERT_TRUE(PumpUntil([&] { return Tabs()->GetItemCount() == 3; }));
    popup = PageOfTab(2);
    m_frame->ClosePageOf(opener);
    ASSERT_EQ(Tabs()->GetItemCount(), 2);
    EXPECT_TRUE(PumpUntil([&] { return Tabs()->GetItemCount() == 1; })) << "the orphaned window could not close";
    EXPECT_EQ(Pages()->IndexOf(popup), -1);
}

TEST_F(BrowserFrame, AScriptOpeningAWindowGetsANewPageThatKnowsItsOpener)
{
    // The new windows open behind, so the opener stays under the pointer.
    Build("[OExplore]\nActiveNewWnd=0\n");
    ShowSitePage("opener.html", "Opener");
    CIEView* opener = Shown();
    ClickPage();
    ASSERT_TRUE(PumpUntil([&] { return Tabs()->GetItemCount() == 2; })) << "window.open made no page";
    CIEView* popup = PageOfTab(1);
    EXPECT_TRUE(WaitLabel(1, "Popup"));
    EXPECT_EQ(Url(popup), m_site.Url("popup.html?1"));
    EXPECT_TRUE(WaitLabel(0, "opener got hello from ?1")) << "the new page reached its opener";
    EXPECT_EQ(Shown(), opener);

    // A second window of the same name goes to the same page.
    ClickPage();
    EXPECT_TRUE(PumpUntil([&] { return Url(popup) == m_site.Url("popup.html?2"); }));
    EXPECT_TRUE(WaitLabel(0, "opener got hello from ?2"));
    EXPECT_EQ(Tabs()->GetItemCount(), 2);
    EXPECT_TRUE(MessageText().empty());
}

TEST_F(BrowserFrame, AFormPostedIntoANewWindowKeepsItsData)
{
    Build();
    SendAddress("post.html");
    ASSERT_TRUE(WaitLabel(1, "Post form"));
    ClickPage();
    ASSERT_TRUE(PumpUntil([&] { return Tabs()->GetItemCount() == 3; }));
    EXPECT_TRUE(WaitLabel(2, "posted: word=tesvan"));
    EXPECT_EQ(Requests("POST /posted "), 1);
}

TEST_F(BrowserFrame, PagesWithoutATitleShowTheirAddress)
{
    namespace fs = std::filesystem;
    Build();
    const std::string file = "file://" + fs::canonical(fs::path(TESVAN_SITE_DIR) / "untitled.html").string();
    const std::vector<std::string> addresses = { m_site.Url("untitled.html"), file, "about:blank" };
    for (const std::string& address : addresses) {
        std::string error;
        ASSERT_TRUE(CopyDataChannel::SendCopyData(kFrameId, address, 256, &error)) << error;
        int tab = Tabs()->GetItemCount() - 1;
        EXPECT_TRUE(WaitLabel(tab, address)) << std::string(Tabs()->GetItemText(tab).utf8_str());
    }
    // A titled page after an untitled one shows its title again.
    Shown()->Navigate(m_site.Url("blue.html"));
    EXPECT_TRUE(WaitLabel(Tabs()->GetItemCount() - 1, "Blue page"));
}

TEST_F(BrowserFrame, FilesThePageCannotShowAreRefusedWithANote)
{
    Build();
    SendAddress("files.html");
    ASSERT_TRUE(WaitLabel(1, "Files"));
    CIEView* files = Shown();

    // A link to a file, into a new window: the window's page goes again.
    ClickPage(200, 400);
    ASSERT_TRUE(PumpUntil([&] { return !MessageText().empty(); })) << "no note for the file";
    EXPECT_NE(MessageText().find(m_site.Url("file.zip")), std::string::npos) << MessageText();
    EXPECT_TRUE(PumpUntil([&] { return InsideTheScreen(m_frame->GetMessageDialog()); })) << "the note lies inside the screen";
    EXPECT_TRUE(PumpUntil([&] { return Tabs()->GetItemCount() == 2; })) << "the file's page stayed";
    EXPECT_EQ(Shown(), files);
    m_frame->GetMessageDialog()->Close();
    EXPECT_TRUE(PumpUntil([&] { return m_frame->GetMessageDialog() == nullptr; }));

    // An answer sent as an attachment, in the same page: the page stays where it was.
    ClickPage(700, 400);
    ASSERT_TRUE(PumpUntil([&] { return !MessageText().empty(); })) << "no note for the attachment";
    // The address is shown whole, its "&" included.
    EXPECT_NE(MessageText().find(m_site.Url("attach/notes?a=1&b=2")), std::string::npos) << MessageText();
    EXPECT_EQ(Url(files), m_site.Url("files.html"));
    EXPECT_EQ(Tabs()->GetItemCount(), 2);

    // An address far wider than the screen, without a space: broken over lines, shown whole.
    const std::string longAddress = m_site.Url("attach/" + std::string(600, 'x'));
    auto unbroken = [&] {
        std::string text = MessageText();
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        return text;
    };
    files->Navigate(longAddress);
    ASSERT_TRUE(PumpUntil([&] { return unbroken().find(longAddress) != std::string::npos; })) << MessageText();
    EXPECT_TRUE(PumpUntil([&] { return InsideTheScreen(m_frame->GetMessageDialog()); }))
        << "the note is " << m_frame->GetMessageDialog()->GetSize().x << " wide";
    // Narrower than the screen, with room for a window manager's frame: the toolkit on its own
    // would only cut the window to the screen's width.
    EXPECT_LT(m_frame->GetMessageDialog()->GetSize().x, kScreenWidth);
    EXPECT_EQ(Url(files), m_site.Url("files.html"));

    // A Chinese name reads as it is called, not as the escapes of its address.
    files->Navigate(m_site.Url("attach/%E8%AF%B4%E6%98%8E%20%E4%B9%A6.txt"));
    ASSERT_TRUE(PumpUntil([&] { return unbroken().find("attach/说明 书.txt") != std::string::npos; })) << MessageText();

    // WebKit is still whole: the page goes on to another one.
    files->Navigate(m_site.Url("green.html"));
    EXPECT_TRUE(WaitLabel(1, "绿色页面"));
    EXPECT_EQ(Requests("GET /file.zip "), 1);
}

TEST_F(BrowserFrame, UploadDialogTakesAFolderAndQuotedNamesOverTheChannel)
{
    namespace fs = std::filesystem;
    std::string images = m_folder / "template/images";
    fs::create_directories(images);
    WriteFile(images + "/a.jpg", "jpeg");
    WriteFile(images + "/b.png", "png");
    Build();
    SendAddress("upload.html");
    ASSERT_TRUE(WaitLabel(1, "上传图片"));
    ClickPage();
    std::string title = std::string(CUploadDialog::kTitlePrefix) + m_site.Host();
    std::optional<WindowRecord> dialog;
    ASSERT_TRUE(PumpUntil([&] { return (dialog = WindowRegistry::FindWindow("", title)).has_value(); }))
        << "no upload dialog titled " << title;
    EXPECT_TRUE(PumpUntil([&] { return InsideTheScreen(UploadDialog()); })) << "the dialog lies inside the screen";

    auto send = [&](const ChannelMessage& m) {
        int64_t result = 0;
        std::string error;
        EXPECT_TRUE(CopyDataChannel::Send(dialog->id, m, &result, 30000, &error)) << error;
        return result;
    };
    EXPECT_EQ(send(ChannelMessage::SetText("Edit", images)), 1);
    EXPECT_EQ(send(ChannelMessage::Click(CUploadDialog::kOpenButton)), 1);
    EXPECT_TRUE(WindowRegistry::IsWindow(dialog->id)) << "a folder only changes the dialog's folder";
    send(ChannelMessage::SetText("Edit", "\"a.jpg\" \"missing.png\""));
    send(ChannelMessage::Click(CUploadDialog::kOpenButton));
    EXPECT_TRUE(WindowRegistry::IsWindow(dialog->id)) << "a missing file keeps the dialog open";
    send(ChannelMessage::SetText("Edit", "\"a.jpg\" \"b.png\""));
    send(ChannelMessage::Click(CUploadDialog::kOpenButton));
    EXPECT_FALSE(WindowRegistry::IsWindow(dialog->id));

    const wxString files = "var f = document.getElementById('f').files;"
                           "f.length ? f.length + ':' + f[0].name + ',' + f[f.length - 1].name : '0'";
    std::string chosen;
    EXPECT_TRUE(PumpUntil([&] { return (chosen = RunPageScript(Shown(), files)) != "0"; }, 20000));
    EXPECT_EQ(chosen, "2:a.jpg,b.png");
}

// On a small laptop's screen, where the frame's own windows must fit.
int main(int argc, char** argv)
{
    return RunTests(argc, argv, true, true, kScreenWidth, kScreenHeight);
}
