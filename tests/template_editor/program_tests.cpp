// The template editor as a program: started on a display of the test's own with fresh user
// folders and a stand-in site, driven through its window (xdotool clicks at the places its
// layout gives) and through the channel the other programs use; read back by screenshots,
// the clipboard and the files it leaves.
#include "CopyDataChannel.h"
#include "PupuLayout.h"
#include "ShellTestSupport.h"
#include "WindowRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string kTitle = "铺铺～ V1.0 Beta 泰斯万之网店装修软件";
constexpr unsigned kGalleryColour = 0x30A050;
constexpr unsigned kTemplateColour = 0x2040C0;

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, p))
            out.append(buffer, n);
        pclose(p);
    }
    return out;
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
            std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
        m_program = std::make_unique<ChildProcess>(std::vector<std::string>{std::string(TESVAN_BINARY_DIR) + "/bin/pupu"},
                                                   env, Root() + "/stderr.txt");
        m_windows = std::make_unique<XWindows>(m_display.Name());
        m_window = m_windows->WaitForTitle(kTitle, 20000);
    }

    std::string Root() const { return m_temp.Path(); }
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
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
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

    // A text command to the editor's window as the other programs send it.
    bool Send(const std::string& text)
    {
        auto record = WindowRegistry::FindWindowByTitlePart("铺铺～");
        return record && CopyDataChannel::SendCopyData(record->id, text, 256);
    }

    void Click(int x, int y)
    {
        std::system(("DISPLAY=" + m_display.Name() + " xdotool mousemove " + std::to_string(x) + " " +
                     std::to_string(y) + " click 1").c_str());
    }

    // Position and size of a top-level window on the screen.
    PupuLayout::Box Geometry(unsigned long window)
    {
        std::string out = RunCommand("DISPLAY=" + m_display.Name() + " xdotool getwindowgeometry --shell " +
                              std::to_string(window));
        auto value = [&](const char* key) {
            size_t at = out.find(key);
            return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + std::strlen(key));
        };
        return {value("X="), value("Y="), value("WIDTH="), value("HEIGHT=")};
    }

private:
    TempFolder m_temp;
    VirtualDisplay m_display;
    std::unique_ptr<SiteServer> m_server;
    std::unique_ptr<ChildProcess> m_program;
    std::unique_ptr<XWindows> m_windows;
    unsigned long m_window = 0;
};

} // namespace

// Start: the caption other programs look for, the workflow strip, and the site's template
// gallery in the embedded browser over the editor.
TEST(PupuProgram, StartsWithTheGalleryInTheEmbeddedBrowser)
{
    Editor editor;
    ASSERT_NE(editor.Window(), 0u) << editor.Stderr();
    EXPECT_EQ(editor.WaitForGallery(), kGalleryColour) << editor.Stderr();
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// A template opened through the channel shows its page; a broken one is refused, the editor
// goes on, and the file stays as it was.
TEST(PupuProgram, OpensTemplatesAndRefusesABrokenOne)
{
    Editor editor;
    ASSERT_NE(editor.Window(), 0u) << editor.Stderr();
    std::string folder = editor.Root() + "/My Shop/";
    std::string page = "<html><body style='margin:0;background:#2040c0'><a href=\"x.htm\" target=\"_blank\">"
                       "<img src=\"images/p1.jpg\"></a><span>公告</span></body></html>";
    WriteTextFile(folder + "index.htm", page);
    std::string broken = folder + "Broken.pqt";
    WriteTextFile(broken, std::string("\x02\x00\x00\x00\xff\xff\xff", 7));
    std::string before = ReadTextFile(broken);

    PupuLayout::Box main = editor.Geometry(editor.Window());
    PupuLayout::Box area = PupuLayout::EditorArea(main.w, main.h);
    ASSERT_EQ(editor.WaitForGallery(), kGalleryColour);
    ASSERT_TRUE(editor.Send("open|" + broken));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(ReadTextFile(broken), before);
    std::system(("DISPLAY=" + editor.Display() + " xdotool key --clearmodifiers Return").c_str());

    ASSERT_TRUE(editor.Send("OPEN|" + folder + "index.htm"));
    EXPECT_EQ(editor.WaitForColour(main.x + area.CenterX(), main.y + area.y + area.h - 20, kTemplateColour),
              kTemplateColour) << editor.Stderr();
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// After the site reports an upload, step 5 shows the page code with the local picture
// addresses turned into the image host's folder, and "复制此代码" puts it on the clipboard.
TEST(PupuProgram, PageCodeGoesToTheClipboardWithUploadedAddresses)
{
    Editor editor;
    ASSERT_NE(editor.Window(), 0u) << editor.Stderr();
    std::string folder = editor.Root() + "/My Shop/";
    std::string local = "file://" + editor.Root() + "/My%20Shop/images/p1.jpg";
    WriteTextFile(folder + "index.htm", "<html><body style='margin:0;background:#2040c0'><a href=\"x.htm\" "
                                        "target=\"_blank\"><img src=\"" + local + "\"></a></body></html>");
    PupuLayout::Box main = editor.Geometry(editor.Window());
    PupuLayout::Box area = PupuLayout::EditorArea(main.w, main.h);
    ASSERT_EQ(editor.WaitForGallery(), kGalleryColour);
    ASSERT_TRUE(editor.Send("open|" + folder + "index.htm"));
    ASSERT_EQ(editor.WaitForColour(main.x + area.CenterX(), main.y + area.y + area.h - 20, kTemplateColour),
              kTemplateColour) << editor.Stderr();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));   // the page scan

    // No upload yet: step 5 does nothing.
    PupuLayout::Box step5 = PupuLayout::WorkflowButton(4, main.w, main.h);
    editor.Click(main.x + step5.CenterX(), main.y + step5.CenterY());
    EXPECT_EQ(editor.Windows().WaitForTitle("生成代码", 1000), 0u);

    std::string webHost = ReadTextFile(editor.Root() + "/config/tesvan/site.ini");
    webHost = webHost.substr(8, webHost.find('\n') - 8);
    ASSERT_TRUE(editor.Send("upload|http://" + webHost + "/photo/2010/x.jpg"));
    editor.Click(main.x + step5.CenterX(), main.y + step5.CenterY());
    unsigned long dialog = editor.Windows().WaitForTitle("生成代码", 10000);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PupuLayout::Box box = editor.Geometry(dialog);
    PupuLayout::Box copy = PupuLayout::CodeDlg::Copy();
    editor.Click(box.x + copy.CenterX(), box.y + copy.CenterY());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string code = RunCommand("DISPLAY=" + editor.Display() + " timeout 5 xclip -o -selection clipboard");
    EXPECT_NE(code.find("<img src=\"http://img." + webHost + "/photo/2010/p1.jpg\">"), std::string::npos) << code;
    EXPECT_EQ(code.find("file://"), std::string::npos) << code;
    EXPECT_NE(code.find("href=\"x.htm\""), std::string::npos) << code;
}
