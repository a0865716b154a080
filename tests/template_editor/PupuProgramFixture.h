// The template editor started as a program for a test: a display, user folders and a stand-in
// site of the test's own, the editor's windows driven with xdotool at the places its layout
// gives and through the channel the other programs use, and what it shows read back.
#pragma once

#include "CopyDataChannel.h"
#include "PupuLayout.h"
#include "ShellTestSupport.h"
#include "support/CodecTools.h"
#include "WindowRegistry.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {

const std::string kTitle = "铺铺～ V1.0 Beta 泰斯万之网店装修软件";
constexpr unsigned kGalleryColour = 0x30A050;
constexpr unsigned kTemplateColour = 0x2040C0;

const std::string kPictureDialog =
    "修改图片         双击此标题栏可以伸缩此窗口,从而预览更换图片(单击更换图片按钮)后的效果";
const std::string kTextDialog = "修改文字 【双击此标题栏可以伸缩窗口,从而预览更新后的效果】";
const std::string kDesignerTitle = "绘绘～ V 2.0 Beta 网店设计专家  泰斯万 网店助理,就是“岚”";
const std::string kPictureMessage = "修改图片";
// What the editor notes on its error output as it goes: each scan of the page it shows, and
// whether the first template it opened was loaded again.
const std::string kScannedNote = "pupu: page scanned:";
const std::string kReloadedNote = "pupu: the first template is loaded again";
const std::string kKeptNote = "pupu: the first template is not loaded again";
// ...and each of its own shortcuts it has carried out in the page in the design view.
const std::string kShortcutNote = "pupu: carried out in the page: Ctrl+";
// Where the picture dialog's band starts in its full layout, below the crop view.
const int kBandTop = PupuLayout::PicBandTop(true);

// A box of the picture dialog's band where the compact layout shows it, below the title bar.
inline PupuLayout::Box InCompactBand(PupuLayout::Box box)
{
    box.y += PupuLayout::PicBandTop(false);
    return box;
}

using codectest::Capture;

inline bool IsRed(unsigned c)
{
    return (c >> 16) > 0xE0 && ((c >> 8) & 0xFF) < 0x20 && (c & 0xFF) < 0x20;
}

inline bool IsBlue(unsigned c)
{
    return (c >> 16) < 0x20 && ((c >> 8) & 0xFF) < 0x20 && (c & 0xFF) > 0xE0;
}

inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + Scaled(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

// How often `part` occurs in `text`.
inline size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// A user with empty folders, a site whose gallery page is green, and the editor started with
// the programs beside it in the build.
class Editor {
public:
    Editor()
    {
        fs::create_directories(Root() + "/runtime");
        fs::permissions(Root() + "/runtime", fs::perms::owner_all);
        WriteTextFile(Root() + "/site/qsqs/home/pilo.php",
                      "<html><body style='margin:0;background:#30a050'>gallery</body></html>");
        WriteTextFile(Root() + "/site/tvcupdate.htm", "<p>RELEASEDATE:20000101;</p>");
        m_server = std::make_unique<SiteServer>(Root() + "/site");
        WriteTextFile(Root() + "/config/tesvan/site.ini",
                      "WebHost=" + m_server->Host() + "\nImageHost=img." + m_server->Host() + "\n");
        setenv("XDG_RUNTIME_DIR", (Root() + "/runtime").c_str(), 1);
        setenv("DISPLAY", m_display.Name().c_str(), 1);
        std::vector<std::string> env = {
            "DISPLAY=" + m_display.Name(), "GDK_BACKEND=x11", "HOME=" + Root() + "/user",
            "XDG_CONFIG_HOME=" + Root() + "/config", "TESVAN_HOME=" + Root() + "/home",
            "XDG_RUNTIME_DIR=" + Root() + "/runtime", "NO_AT_BRIDGE=1", "NO_PROXY=*", "LANG=C.UTF-8",
            // A test's own stand-ins for desktop programs go into bin/.
            "PATH=" + Root() + "/bin:" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
        m_env = env;
        m_windows = std::make_unique<XWindows>(m_display.Name());
        Start();
    }

    // The program ended and started again on the same display, site and folders: the new
    // process knows nothing of the templates the one before opened. False when the program did
    // not end cleanly (its report stays in Stderr()) or did not come back.
    bool Restart(const std::vector<std::string>& extraEnv = {})
    {
        if (Close() != 0)
            return false;
        for (const std::string& setting : extraEnv) {
            // A setting given again replaces the one before.
            const std::string name = setting.substr(0, setting.find('=') + 1);
            m_env.erase(std::remove_if(m_env.begin(), m_env.end(),
                                       [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; }),
                        m_env.end());
            m_env.push_back(setting);
        }
        Start();
        return m_window != 0;
    }

    std::string Root() const { return m_temp.Path(); }
    std::string ServerLog() const { return m_server->Log(); }
    unsigned long Window() const { return m_window; }
    std::string Stderr() const { return ReadTextFile(Root() + "/stderr.txt"); }
    const std::string& Display() const { return m_display.Name(); }
    XWindows& Windows() { return *m_windows; }
    // Ends the program (by closing its window) and gives its exit status.
    int Close()
    {
        m_windows->RequestClose(m_window);
        return m_program->Wait(15000);
    }

    // The colour at a point of the editor's client area, once it is there (0xFFFFFFFF: never).
    unsigned WaitForColour(int x, int y, unsigned colour, int timeoutMs = 15000)
    {
        unsigned seen = 0xFFFFFFFF;
        auto end = std::chrono::steady_clock::now() + Scaled(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            Screenshot shot(m_display.Name(), Root() + "/screen.png");
            seen = shot.Pixel(x, y);
            if (seen == colour)
                return seen;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return seen;
    }

    // The site's gallery in the browser over the editor.
    unsigned WaitForGallery()
    {
        PupuLayout::Box main = Geometry(m_window);
        PupuLayout::Box browser = PupuLayout::BrowserArea(main.w, main.h);
        return WaitForColour(main.x + browser.CenterX(), main.y + browser.CenterY(), kGalleryColour);
    }

    unsigned PixelAt(int x, int y)
    {
        Screenshot shot(m_display.Name(), Root() + "/screen.png");
        return shot.Pixel(x, y);
    }

    // A text command to the editor's window as the other programs send it.
    bool Send(const std::string& text)
    {
        auto record = WindowRegistry::FindWindowByTitlePart("铺铺～");
        return record && CopyDataChannel::SendCopyData(record->id, text, 256);
    }

    void Keys(unsigned long window, const std::string& keys)
    {
        std::system(("DISPLAY=" + m_display.Name() + " xdotool windowfocus --sync " + std::to_string(window) + " " +
                     keys).c_str());
    }

    void Click(int x, int y)
    {
        std::system(("DISPLAY=" + m_display.Name() + " xdotool mousemove " + std::to_string(x) + " " +
                     std::to_string(y) + " click 1").c_str());
    }

    void DoubleClick(int x, int y)
    {
        std::system(("DISPLAY=" + m_display.Name() + " xdotool mousemove " + std::to_string(x) + " " +
                     std::to_string(y) + " click --repeat 2 --delay 80 1").c_str());
    }

    // The left button pressed at one place and let go at another, moved at a hand's pace (the
    // toolkit passes on no move that arrives with the press and the release at once).
    void Drag(int x, int y, int toX, int toY)
    {
        std::system(("DISPLAY=" + m_display.Name() + " xdotool mousemove " + std::to_string(x) + " " +
                     std::to_string(y) + " mousedown 1 sleep 0.2 mousemove " + std::to_string((x + toX) / 2) + " " +
                     std::to_string((y + toY) / 2) + " sleep 0.1 mousemove " + std::to_string(toX) + " " +
                     std::to_string(toY) + " sleep 0.2 mouseup 1").c_str());
    }

    // A click on the middle of a box of a window at the given place on the screen.
    void ClickCentre(const PupuLayout::Box& window, const PupuLayout::Box& box)
    {
        Click(window.x + box.CenterX(), window.y + box.CenterY());
    }

    // Two clicks sent together: the second is queued before the editor handles the first.
    void ClickCentresAtOnce(const PupuLayout::Box& window, const PupuLayout::Box& first, const PupuLayout::Box& second)
    {
        std::system(("DISPLAY=" + m_display.Name() + " xdotool mousemove " + std::to_string(window.x + first.CenterX()) +
                     " " + std::to_string(window.y + first.CenterY()) + " click 1 mousemove " +
                     std::to_string(window.x + second.CenterX()) + " " + std::to_string(window.y + second.CenterY()) +
                     " click 1").c_str());
    }

    // The site's host as the editor's settings give it.
    std::string WebHost() const
    {
        std::string host = ReadTextFile(Root() + "/config/tesvan/site.ini");
        return host.substr(8, host.find('\n') - 8);
    }

    std::string Clipboard() { return Capture("DISPLAY=" + m_display.Name() + " timeout 5 xclip -o -selection clipboard"); }

    // Position and size of a top-level window on the screen (its client area: inside a window
    // manager's frame, when there is one).
    PupuLayout::Box Geometry(unsigned long window)
    {
        std::string out = Capture("DISPLAY=" + m_display.Name() + " xwininfo -id " + std::to_string(window));
        auto value = [&](const char* key) {
            size_t at = out.find(key);
            return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + std::strlen(key));
        };
        return {value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("\n  Width:"),
                value("\n  Height:")};
    }

private:
    void Start()
    {
        m_program = std::make_unique<ChildProcess>(std::vector<std::string>{std::string(TESVAN_BINARY_DIR) + "/bin/pupu"},
                                                   m_env, Root() + "/stderr.txt");
        m_window = m_windows->WaitForTitle(kTitle, 20000);
    }

    TempFolder m_temp;
    VirtualDisplay m_display;
    std::vector<std::string> m_env;
    std::unique_ptr<SiteServer> m_server;
    std::unique_ptr<ChildProcess> m_program;
    std::unique_ptr<XWindows> m_windows;
    unsigned long m_window = 0;
};

// Every test starts the editor and knows where its main window and page area are.
class PupuProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(editor.Window(), 0u) << editor.Stderr();
        main = editor.Geometry(editor.Window());
        area = PupuLayout::EditorArea(main.w, main.h);
    }

    // The site's gallery shown, then a template opened through the channel (in designer mode
    // when asked).
    void OpenTemplate(const std::string& path, bool designerMode = false)
    {
        ASSERT_EQ(editor.WaitForGallery(), kGalleryColour);
        if (designerMode) {
            ASSERT_TRUE(editor.Send("designerpower"));
        }
        openedAt = editor.Stderr().size();
        ASSERT_TRUE(editor.Send("open|" + path));
    }

    // Once the editor has scanned a page opened after `since` (a length of its error output,
    // where it notes each scan) and has decided on the second load of its first template, the
    // page that load brings scanned too.
    bool WaitForSettledPage(size_t since, int timeoutMs = 20000)
    {
        return WaitFor([&] {
            const std::string notes = editor.Stderr();
            const size_t reloaded = notes.rfind(kReloadedNote), kept = notes.rfind(kKeptNote);
            if (reloaded == std::string::npos && kept == std::string::npos)
                return false;
            size_t from = since;
            if (reloaded != std::string::npos && (kept == std::string::npos || reloaded > kept))
                from = std::max(from, reloaded);
            return notes.find(kScannedNote, from) != std::string::npos;
        }, timeoutMs);
    }

    // A click on a view button that loads the page anew (设计 from 浏览 or 源码), once the
    // editor has scanned the page it loaded. The click is given again while none comes: a
    // button that designer mode has just shown may not take the first.
    bool SwitchView(int view)
    {
        return WaitFor([&] {
            const size_t at = editor.Stderr().size();
            ClickInMain(PupuLayout::ViewButton(view));
            return WaitFor([&] { return editor.Stderr().find(kScannedNote, at) != std::string::npos; }, 5000);
        }, 20000);
    }

    // A template opened and shown, past the page scan and the second load of the first
    // template.
    void OpenTemplateAndSettle(const std::string& path, bool designerMode = false)
    {
        ASSERT_NO_FATAL_FAILURE(OpenTemplate(path, designerMode));
        ASSERT_EQ(WaitForTemplate(), kTemplateColour) << editor.Stderr();
        ASSERT_TRUE(WaitForSettledPage(openedAt)) << editor.Stderr();
    }

    // The same for a page whose first picture is red.
    void OpenPictureTemplateAndSettle(const std::string& path)
    {
        ASSERT_NO_FATAL_FAILURE(OpenTemplate(path));
        ASSERT_TRUE(WaitFor([&] { return IsRed(PagePicture()); }, 15000)) << "the page's picture";
        ASSERT_TRUE(WaitForSettledPage(openedAt)) << editor.Stderr();
    }

    // "Shop/index.htm" beside the test: `body` on the template's blue under a HEAD that declares
    // UTF-8, with the page's red 200x100 picture images/p1.jpg. Gives the folder, with its '/'.
    std::string WriteShopWithPicture(const std::string& body)
    {
        std::string folder = editor.Root() + "/Shop/";
        fs::create_directories(folder + "images");
        EXPECT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'#ff0000' '" + folder + "images/p1.jpg'").c_str()), 0);
        WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;"
                                            "background:#2040c0'>" + body + "</body></html>");
        return folder;
    }

    // The picture and the text dialog over a shop page with a linked picture and a text, opened
    // and settled.
    void OpenShopForTheDialogs()
    {
        std::string folder = WriteShopWithPicture("<a href=\"x.htm\" target=\"_blank\"><img src=\"images/p1.jpg\"></a>"
                                                  "<span>Old words</span>");
        ASSERT_NO_FATAL_FAILURE(OpenPictureTemplateAndSettle(folder + "index.htm"));
    }

    // The template's background at the foot of the page area, once it is there.
    unsigned WaitForTemplate() { return editor.WaitForColour(PageFootX(), PageFootY(), kTemplateColour); }
    int PageFootX() const { return main.x + area.CenterX(); }
    int PageFootY() const { return main.y + area.y + area.h - 20; }

    // The colour where the page shows its first picture.
    unsigned PagePicture() { return editor.PixelAt(main.x + 100, main.y + area.y + 50); }

    void ClickInMain(const PupuLayout::Box& box) { editor.ClickCentre(main, box); }
    void ClickStep(int index) { ClickInMain(PupuLayout::WorkflowButton(index, main.w, main.h)); }

    // A workflow step's dialog once it stands at its place (0: it never came): the picture
    // dialog centred on the main window's foot, the text dialog in its lower right corner with
    // its editor ready to type into (a click at the start of its text brings the face and size
    // at the caret into the font fields, which they show in the design view only), any other
    // dialog once it stops moving.
    unsigned long OpenFromStep(int index, const std::string& title)
    {
        ClickStep(index);
        unsigned long dialog = editor.Windows().WaitForTitle(title, 10000);
        if (!dialog)
            return 0;
        PupuLayout::Box last{};
        int polls = 0;
        auto ready = [&](const PupuLayout::Box& box) {
            if (TextFieldsFilled(box))
                return true;
            if (polls++ % 10 == 0)
                editor.Click(box.x + PupuLayout::TextDlg::Editor().x + 4, box.y + PupuLayout::TextDlg::Editor().y + 10);
            return false;
        };
        auto placed = [&] {
            const PupuLayout::Box box = editor.Geometry(dialog), was = last;
            last = box;
            // Inside a window manager's frame the main window's bottom edge lies a border lower.
            const bool onFoot = std::abs(box.y + box.h - (main.y + main.h)) <= 8;
            // One wider than the main window is moved to the screen's left edge.
            if (title == kPictureDialog)
                return onFoot && (std::abs(box.x + box.w / 2 - (main.x + main.w / 2)) <= 8 || box.x == 0);
            if (title == kTextDialog)
                return onFoot && std::abs(box.x + box.w - (main.x + main.w)) <= 8 && ready(box);
            return box.w > 1 && box.x == was.x && box.y == was.y && box.w == was.w && box.h == was.h;
        };
        EXPECT_TRUE(WaitFor(placed, 15000)) << title << " at " << last.x << "," << last.y << " " << last.w << "x"
                                            << last.h << " over the main window's " << main.x << "," << main.y << " "
                                            << main.w << "x" << main.h;
        return dialog;
    }

    // The text dialog's font fields show a face and a size: text in the part of each field
    // left of its drop-down button.
    bool TextFieldsFilled(const PupuLayout::Box& dialog)
    {
        namespace Text = PupuLayout::TextDlg;
        Screenshot shot(editor.Display(), editor.Root() + "/fields.png");
        auto inked = [&](const PupuLayout::Box& field) {
            int dark = 0;
            for (int y = dialog.y + field.y + 3; y < dialog.y + field.y + field.h - 3; y++)
                for (int x = dialog.x + field.x + 3; x < dialog.x + field.x + field.w / 2; x++) {
                    const unsigned c = shot.Pixel(x, y);
                    dark += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 110;
                }
            return dark >= 6;
        };
        return inked(Text::FontName()) && inked(Text::FontSize());
    }

    // What a copy puts on the clipboard, once it is there ("" when nothing comes): the clipboard
    // holds a marker first, so an unchanged text copied twice is still seen arriving.
    std::string CopiedBy(const std::function<void()>& copy, int timeoutMs = 10000)
    {
        const std::string marker = "(nothing copied yet)";
        std::system(("printf '%s' '" + marker + "' | DISPLAY=" + editor.Display() +
                     " xclip -selection clipboard -i >/dev/null 2>&1").c_str());
        copy();
        std::string text;
        return WaitFor([&] {
            text = editor.Clipboard();
            return !text.empty() && text != marker && text.find("Error:") != 0;
        }, timeoutMs) ? text : "";
    }

    // Once the editor has carried out its shortcut Ctrl+`key` in the page after `since` (a
    // length of its error output).
    bool WaitForShortcut(char key, size_t since)
    {
        return WaitFor([&] { return editor.Stderr().find(kShortcutNote + key, since) != std::string::npos; }, 15000);
    }

    // A click on the page in the design view, given again until the caret stands in the line
    // `line` there: the line, selected from its start by the keyboard and copied, reads it. The
    // page takes the mouse and the keys in the web engine's own process, where a key may overtake
    // a click but never another key: keys sent next act at the line's start, where the caret is
    // left.
    bool CaretIntoLine(int x, int y, const std::string& line)
    {
        return WaitFor([&] {
            editor.Click(x, y);
            return CaretLine() == line;
        }, 30000);
    }

    // The line the caret stands in on the page in the design view, selected from its start by
    // the keyboard and copied ("" when nothing came: no caret); the caret is left at its start.
    std::string CaretLine()
    {
        std::string copied = CopiedBy([&] { editor.Keys(editor.Window(), "key Home shift+End ctrl+c"); }, 3000);
        editor.Keys(editor.Window(), "key Home");
        while (!copied.empty() && std::isspace(static_cast<unsigned char>(copied.back())))
            copied.pop_back();
        return copied;
    }

    // A name typed into a chooser's field, given again until the field, selected and copied,
    // reads it: keys that come before the chooser takes them are lost.
    bool TypeIntoChooser(unsigned long chooser, const std::string& name)
    {
        return WaitFor([&] {
            editor.Keys(chooser, "key ctrl+a");
            editor.Keys(chooser, "type --delay 20 '" + name + "'");
            return CopiedBy([&] { editor.Keys(chooser, "key ctrl+a key ctrl+c"); }, 3000) == name;
        }, 30000);
    }

    // Return in an open chooser whose entry holds the name, until the chooser goes: a busy
    // chooser may take the first press to close its entry's completion list, and a person then
    // presses it again while the chooser still shows.
    bool ConfirmOpenChooser(unsigned long chooser)
    {
        int polls = 0;
        editor.Keys(chooser, "key Return");
        return WaitFor([&] {
            if (editor.Windows().WaitForTitle("打开", 50) == 0)
                return true;
            if (++polls % 30 == 0)
                editor.Keys(chooser, "key Return");
            return false;
        }, 15000);
    }

    // A message box closed as its title bar's close button closes it, which, unlike a key, needs
    // no focus: asked again until the box has gone.
    bool CloseMessageBox(unsigned long box, const std::string& title)
    {
        return WaitFor([&] {
            editor.Windows().RequestClose(box);
            return WaitFor([&] { return editor.Windows().WaitForTitle(title, 50) == 0; }, 3000);
        }, 10000);
    }

    // "复制此代码" in the open code dialog, and what it put on the clipboard.
    std::string CopyCode(const PupuLayout::Box& dialog)
    {
        return CopiedBy([&] { editor.ClickCentre(dialog, PupuLayout::CodeDlg::Copy()); });
    }

    // Waits until the text dialog's editor holds `words`: its whole text, selected and copied,
    // comes after every key sent before in the page's own process.
    bool TextEditorHolds(unsigned long dialog, const PupuLayout::Box& box, const std::string& words)
    {
        namespace Text = PupuLayout::TextDlg;
        editor.Click(box.x + Text::Editor().CenterX(), box.y + Text::Editor().y + 10);
        return WaitFor([&] {
            return CopiedBy([&] { editor.Keys(dialog, "key ctrl+a key ctrl+c"); }).find(words) != std::string::npos;
        }, 10000);
    }

    // The text dialog's editor, once it shows `shown`, typed over with `words` and holding them.
    bool TypeIntoTextEditor(unsigned long dialog, const PupuLayout::Box& box, const std::string& shown,
                            const std::string& words)
    {
        if (!TextEditorHolds(dialog, box, shown))
            return false;
        editor.Keys(dialog, "key ctrl+a");
        editor.Keys(dialog, "type --delay 30 '" + words + "'");
        return TextEditorHolds(dialog, box, words);
    }

    // "My Shop/Shop.pqt" as the independent script writes it, beside its red picture.
    void WriteIndependentTemplate(std::string& fixture)
    {
        std::string folder = editor.Root() + "/My Shop/";
        fs::create_directories(folder + "images");
        ASSERT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'#ff0000' '" + folder + "images/p1.jpg'").c_str()), 0);
        fixture = folder + "Shop.pqt";
        ASSERT_EQ(std::system(("python3 " + std::string(TESVAN_PQT_MAKER) + " page '" + fixture + "'").c_str()), 0);
    }

    // The page code as step 5 gives it after a reported upload, read back from the clipboard.
    std::string PageCodeOnClipboard()
    {
        if (!editor.Send("upload|http://" + editor.WebHost() + "/photo/x.jpg")) {
            ADD_FAILURE() << "the upload report did not reach the editor";
            return {};
        }
        unsigned long code = OpenFromStep(4, "生成代码");
        if (!code) {
            ADD_FAILURE() << "no code dialog: " << editor.Stderr();
            return {};
        }
        return CopyCode(editor.Geometry(code));
    }

    // The text of the message box the editor shows under the title given (its label, selected
    // by the keyboard and copied), after which the box is closed; "" when none came.
    std::string TakeMessage(const std::string& title = "")
    {
        unsigned long box = 0;
        auto find = [&] {
            std::istringstream ids(
                Capture("DISPLAY=" + editor.Display() + " xdotool search --onlyvisible --class pupu 2>/dev/null"));
            for (std::string id; ids >> id;)
                if (unsigned long w = std::stoul(id); w != editor.Window() &&
                                                      editor.Windows().Property(w, "_NET_WM_NAME") == title &&
                                                      editor.Windows().Property(w, "WM_CLASS").find("pupu") == 0)
                    box = w;
            return box != 0;
        };
        if (!WaitFor(find, 10000))
            return "";
        // The keys are given again until the box takes them: a key that comes before it has the
        // focus is lost, and a second Shift+Tab may pass the label for a button.
        std::string text;
        WaitFor([&] {
            return !(text = CopiedBy([&] { editor.Keys(box, "key shift+Tab key ctrl+c"); }, 3000)).empty();
        }, 20000);
        editor.Windows().RequestClose(box);
        EXPECT_TRUE(WaitFor([&] { box = 0; return !find(); }, 10000)) << "the message box closes";
        return text;
    }

    // The program's windows on show that have a title.
    std::set<unsigned long> TitledWindows()
    {
        std::set<unsigned long> found;
        std::istringstream ids(
            Capture("DISPLAY=" + editor.Display() + " xdotool search --onlyvisible --class pupu 2>/dev/null"));
        for (std::string id; ids >> id;)
            if (unsigned long w = std::stoul(id); !editor.Windows().Property(w, "_NET_WM_NAME").empty())
                found.insert(w);
        return found;
    }

    // Step 5's page code, copied, with its dialog closed again ("" when it does not open).
    std::string CodeOfStep5()
    {
        unsigned long dialog = OpenFromStep(4, "生成代码");
        if (!dialog)
            return "";
        std::string code = CopyCode(editor.Geometry(dialog));
        editor.Windows().RequestClose(dialog);
        WaitFor([&] { return editor.Windows().WaitForTitle("生成代码", 100) == 0; }, 10000);
        return code;
    }

    // A picture chosen in the picture dialog's "打开" chooser, shown in the full layout.
    bool ImportIntoPictureDialog(unsigned long dialog, const std::string& source)
    {
        editor.ClickCentre(editor.Geometry(dialog), InCompactBand(PupuLayout::PicBand::Import()));
        unsigned long chooser = editor.Windows().WaitForTitle("打开", 10000);
        if (!chooser || !TypeIntoChooser(chooser, source) || !ConfirmOpenChooser(chooser))
            return false;
        // The dialog grows and moves to its new place: it is clicked at once it stands still.
        PupuLayout::Box last{};
        return WaitFor([&] {
            const PupuLayout::Box box = editor.Geometry(dialog), was = std::exchange(last, box);
            return box.h > kBandTop && box.x == was.x && box.y == was.y && box.h == was.h;
        }, 10000);
    }

    // Ctrl+S on the page in the design view: the "另存为" chooser it shows (0: none). The page
    // takes the click and the keys in the web engine's own process: on a busy machine they may
    // come before it has the focus, and are given once more.
    unsigned long AskToSavePage()
    {
        unsigned long save = 0;
        for (int attempt = 0; attempt < 2 && !save; ++attempt) {
            editor.Click(PageFootX(), PageFootY());
            editor.Keys(editor.Window(), "key ctrl+s");
            save = editor.Windows().WaitForTitle("另存为", 8000);
        }
        return save;
    }

    // Words typed at the end of the page's first line, which reads `line`, in the design view,
    // once the line reads them back. The page takes the clicks and keys in the web engine's own
    // process, where a view still on its way to the design mode drops them and a key may
    // overtake a click (End, sent after the click that puts the caret in the line, would act
    // first and the words land where the click was): 设计 and the click are given again until
    // the caret stands in the line, and only keys, which never overtake each other, then take it
    // to the line's end and type the words.
    bool TypeAtEndOfFirstLine(const std::string& line, const std::string& words)
    {
        const int x = main.x + area.x + 18, y = main.y + area.y + 9;
        const bool inLine = WaitFor([&] {
            ClickInMain(PupuLayout::ViewButton(1));   // 设计
            editor.Click(x, y);
            return CaretLine() == line;
        }, 30000);
        if (!inLine)
            return false;
        editor.Keys(editor.Window(), "key End type '" + words + "'");
        return CaretLine() == line + words;
    }

    // The page saved under the name given through the "另存为" chooser shown.
    void SaveThrough(unsigned long save, const std::string& saved)
    {
        ASSERT_TRUE(TypeIntoChooser(save, saved)) << editor.Stderr();
        editor.Keys(save, "key Return");
        ASSERT_TRUE(WaitFor([&] { return fs::exists(saved); }, 10000)) << editor.Stderr();
    }

    // The page in the editor saved with Ctrl+S through the "另存为" chooser.
    void SavePageAs(const std::string& saved)
    {
        unsigned long save = AskToSavePage();
        ASSERT_NE(save, 0u) << editor.Stderr();
        SaveThrough(save, saved);
    }

    // The template saved with "保存模板" (designer mode) under the name given.
    void SaveTemplateAs(const std::string& saved)
    {
        ClickInMain(PupuLayout::SaveButton(main.w));
        unsigned long save = editor.Windows().WaitForTitle("保存", 10000);
        ASSERT_NE(save, 0u) << editor.Stderr();
        ASSERT_TRUE(TypeIntoChooser(save, saved)) << editor.Stderr();
        editor.Keys(save, "key Return");
        // A completion list the chooser may show takes the first Return.
        if (!WaitFor([&] { return fs::exists(saved); }, 3000) && editor.Windows().WaitForTitle("保存", 100))
            editor.Keys(save, "key Return");
        ASSERT_TRUE(WaitFor([&] { return fs::exists(saved); }, 10000)) << editor.Stderr();
    }

    Editor editor;
    PupuLayout::Box main{};
    PupuLayout::Box area{};
    size_t openedAt = 0;   // the length of the editor's error output when the last template was sent
};

} // namespace
