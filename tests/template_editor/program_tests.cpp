// The template editor as a program: started on a display of the test's own with fresh user
// folders and a stand-in site, driven through its window (xdotool clicks at the places its
// layout gives) and through the channel the other programs use; read back by screenshots,
// the clipboard and the files it leaves.
#include "CopyDataChannel.h"
#include "CropGeometry.h"
#include "PupuLayout.h"
#include "ShellTestSupport.h"
#include "WindowRegistry.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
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

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + Scaled(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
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
        m_program = std::make_unique<ChildProcess>(std::vector<std::string>{std::string(TESVAN_BINARY_DIR) + "/bin/pupu"},
                                                   env, Root() + "/stderr.txt");
        m_windows = std::make_unique<XWindows>(m_display.Name());
        m_window = m_windows->WaitForTitle(kTitle, 20000);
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
    std::this_thread::sleep_for(Scaled(1500));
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
    // The page scan, and the second load of the first template two seconds on.
    std::this_thread::sleep_for(Scaled(2600));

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
    std::this_thread::sleep_for(Scaled(300));
    PupuLayout::Box box = editor.Geometry(dialog);
    PupuLayout::Box copy = PupuLayout::CodeDlg::Copy();
    editor.Click(box.x + copy.CenterX(), box.y + copy.CenterY());
    std::this_thread::sleep_for(Scaled(500));
    std::string code = RunCommand("DISPLAY=" + editor.Display() + " timeout 5 xclip -o -selection clipboard");
    EXPECT_NE(code.find("<img src=\"http://img." + webHost + "/photo/2010/p1.jpg\">"), std::string::npos) << code;
    EXPECT_EQ(code.find("file://"), std::string::npos) << code;
    EXPECT_NE(code.find("href=\"x.htm\""), std::string::npos) << code;

    // The tutorial opens in the desktop's web browser (xdg-open, here a stand-in that notes
    // what it was given).
    std::string opened = editor.Root() + "/opened.txt";
    WriteTextFile(editor.Root() + "/bin/xdg-open", "#!/bin/sh\necho \"$@\" > '" + opened + "'\n");
    fs::permissions(editor.Root() + "/bin/xdg-open", fs::perms::owner_all);
    PupuLayout::Box tutorial = PupuLayout::CodeDlg::Tutorial();
    editor.Click(box.x + tutorial.x + 20, box.y + tutorial.CenterY());
    ASSERT_TRUE(WaitFor([&] { return fs::exists(opened); }, 10000));
    EXPECT_EQ(ReadTextFile(opened), "http://" + webHost + "/qsqs/thread-1629-1-1.html\n");
}

namespace {

// The replacement pictures the crop view wrote into the template's images folder.
std::vector<std::string> Replacements(const std::string& images)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(images))
        if (entry.path().filename() != "p1.jpg")
            found.push_back(entry.path().string());
    return found;
}

} // namespace

// Step 2: a picture imported into the crop view is cut to the centred frame, scaled to the
// page picture's size and saved as a new JPEG of quality 85 that the page then shows; handed
// to the real designer, it comes back saved after the designer's save.
TEST(PupuProgram, ReplacesAPictureThroughTheCropViewAndTheDesigner)
{
    Editor editor;
    ASSERT_NE(editor.Window(), 0u) << editor.Stderr();
    std::string folder = editor.Root() + "/Shop A/";
    std::string images = folder + "images/";
    fs::create_directories(images);
    ASSERT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'#ff0000' -quality 95 '" + images + "p1.jpg'").c_str()), 0);
    std::string source = editor.Root() + "/source.png";
    ASSERT_EQ(std::system(("/usr/bin/convert -size 800x600 gradient:'#20e040-#4020c0' '" + source + "'").c_str()), 0);
    WriteTextFile(folder + "index.htm", "<html><body style='margin:0;background:#2040c0'><a href=\"x.htm\" "
                                        "target=\"_blank\"><img src=\"images/p1.jpg\"></a></body></html>");
    PupuLayout::Box main = editor.Geometry(editor.Window());
    PupuLayout::Box area = PupuLayout::EditorArea(main.w, main.h);
    ASSERT_EQ(editor.WaitForGallery(), kGalleryColour);
    ASSERT_TRUE(editor.Send("open|" + folder + "index.htm"));
    auto red = [&] {
        unsigned c = editor.PixelAt(main.x + 100, main.y + area.y + 50);
        return (c >> 16) > 0xE0 && ((c >> 8) & 0xFF) < 0x20 && (c & 0xFF) < 0x20;
    };
    ASSERT_TRUE(WaitFor(red, 15000)) << "the page's picture";
    // The page scan, and the second load of the first template two seconds on.
    std::this_thread::sleep_for(Scaled(2600));

    PupuLayout::Box step2 = PupuLayout::WorkflowButton(1, main.w, main.h);
    editor.Click(main.x + step2.CenterX(), main.y + step2.CenterY());
    unsigned long dialog = editor.Windows().WaitForTitle(
        "修改图片         双击此标题栏可以伸缩此窗口,从而预览更换图片(单击更换图片按钮)后的效果", 10000);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    std::this_thread::sleep_for(Scaled(300));
    PupuLayout::Box box = editor.Geometry(dialog);
    namespace Band = PupuLayout::PicBand;
    editor.Click(box.x + Band::Import().CenterX(), box.y + Band::Import().CenterY());
    unsigned long chooser = editor.Windows().WaitForTitle("打开", 10000);
    ASSERT_NE(chooser, 0u);
    std::this_thread::sleep_for(Scaled(500));
    editor.Keys(chooser, "type --delay 30 '" + source + "'");
    editor.Keys(chooser, "key Return");

    // The full layout: the crop view above the band.
    const int bandTop = PupuLayout::kCropViewHeight + 22;
    ASSERT_TRUE(WaitFor([&] { return editor.Geometry(dialog).h > bandTop; }, 10000));
    std::this_thread::sleep_for(Scaled(500));
    box = editor.Geometry(dialog);
    editor.Click(box.x + Band::Replace().CenterX(), box.y + bandTop + Band::Replace().CenterY());
    ASSERT_TRUE(WaitFor([&] { return Replacements(images).size() == 1; }, 10000)) << editor.Stderr();
    std::string replacement = Replacements(images)[0];
    EXPECT_TRUE(fs::path(replacement).filename().string().size() == 10) << replacement;   // HHMMSS.jpg

    // The frame: the target size centred in the view, over the picture fitted into it.
    auto fit = CropGeometry::FitPicture(PupuLayout::kPicDlgWidth, PupuLayout::kCropViewHeight, 800, 600);
    RECT frame = CropGeometry::CenteredFrame(PupuLayout::kPicDlgWidth, PupuLayout::kCropViewHeight, 200, 100);
    RECT crop;
    ASSERT_TRUE(CropGeometry::FrameToPictureBox(frame, fit.rect, 0, 0, 800, 600, crop));
    std::string geometry = std::to_string(crop.right - crop.left) + "x" + std::to_string(crop.bottom - crop.top) +
                           "+" + std::to_string(crop.left) + "+" + std::to_string(crop.top);
    std::string reference = editor.Root() + "/reference.png";
    ASSERT_EQ(std::system(("/usr/bin/convert '" + source + "' -crop " + geometry + " +repage -resize '200x100!' '" +
                           reference + "'").c_str()), 0);
    std::string psnr = RunCommand("/usr/bin/compare -metric PSNR '" + replacement + "' '" + reference +
                                  "' null: 2>&1");
    EXPECT_GE(std::atof(psnr.c_str()), 40.0) << psnr << " crop " << geometry;
    EXPECT_EQ(RunCommand("/usr/bin/identify -format '%Q %wx%h' '" + replacement + "'"), "85 200x100");

    // The page shows the new picture (of the source's green) in place of the red one.
    EXPECT_TRUE(WaitFor([&] {
        unsigned c = editor.PixelAt(main.x + 100, main.y + area.y + 50);
        return ((c >> 8) & 0xFF) > (c >> 16) + 0x30;
    }, 5000));

    // The replacement goes to the designer, which saves it back and reports "saveok:".
    box = editor.Geometry(dialog);
    auto before = fs::last_write_time(replacement);
    editor.Click(box.x + Band::EditInDesigner().CenterX(), box.y + Band::EditInDesigner().CenterY());
    unsigned long designer = editor.Windows().WaitForTitle("绘绘～ V 2.0 Beta 网店设计专家  泰斯万 网店助理,就是“岚”", 30000);
    ASSERT_NE(designer, 0u) << editor.Stderr();
    std::this_thread::sleep_for(Scaled(1500));
    editor.Keys(designer, "key ctrl+s");
    EXPECT_TRUE(WaitFor([&] { return fs::last_write_time(replacement) != before; }, 15000)) << editor.Stderr();
    // A JPEG then asks for its options; Esc leaves the file as written.
    unsigned long options = editor.Windows().WaitForTitle("保存设置", 10000);
    EXPECT_NE(options, 0u);
    if (options)
        editor.Keys(options, "key Escape");
    EXPECT_TRUE(WaitFor([&] { return editor.Windows().WaitForTitle(
        "绘绘～ V 2.0 Beta 网店设计专家  泰斯万 网店助理,就是“岚”", 100) == 0; }, 15000))
        << "the designer closes after reporting";
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// Step 3: the text typed into the dialog's editor replaces the SPAN of the page on "更新当前",
// as the page code then shows.
TEST(PupuProgram, ReplacesATextThroughTheTextDialog)
{
    Editor editor;
    ASSERT_NE(editor.Window(), 0u) << editor.Stderr();
    std::string folder = editor.Root() + "/Shop/";
    WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;background:#2040c0'><span>Old words</span>"
                                        "<p><span>公告</span></p></body></html>");
    PupuLayout::Box main = editor.Geometry(editor.Window());
    PupuLayout::Box area = PupuLayout::EditorArea(main.w, main.h);
    ASSERT_EQ(editor.WaitForGallery(), kGalleryColour);
    ASSERT_TRUE(editor.Send("open|" + folder + "index.htm"));
    ASSERT_EQ(editor.WaitForColour(main.x + area.CenterX(), main.y + area.y + area.h - 20, kTemplateColour),
              kTemplateColour) << editor.Stderr();
    std::this_thread::sleep_for(Scaled(2600));

    PupuLayout::Box step3 = PupuLayout::WorkflowButton(2, main.w, main.h);
    editor.Click(main.x + step3.CenterX(), main.y + step3.CenterY());
    unsigned long dialog = editor.Windows().WaitForTitle("修改文字 【双击此标题栏可以伸缩窗口,从而预览更新后的效果】", 10000);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    std::this_thread::sleep_for(Scaled(1500));   // the record reaches the editor
    PupuLayout::Box box = editor.Geometry(dialog);
    namespace Text = PupuLayout::TextDlg;
    editor.Click(box.x + Text::Editor().CenterX(), box.y + Text::Editor().y + 10);
    editor.Keys(dialog, "key ctrl+a");
    editor.Keys(dialog, "type --delay 30 'Sale 50'");
    std::this_thread::sleep_for(Scaled(300));   // the page's own process takes the keys
    editor.Click(box.x + Text::UpdateCurrent().CenterX(), box.y + Text::UpdateCurrent().CenterY());
    std::this_thread::sleep_for(Scaled(500));
    editor.Click(box.x + Text::Close().CenterX(), box.y + Text::Close().CenterY());

    std::string webHost = ReadTextFile(editor.Root() + "/config/tesvan/site.ini");
    webHost = webHost.substr(8, webHost.find('\n') - 8);
    ASSERT_TRUE(editor.Send("upload|http://" + webHost + "/photo/x.jpg"));
    PupuLayout::Box step5 = PupuLayout::WorkflowButton(4, main.w, main.h);
    editor.Click(main.x + step5.CenterX(), main.y + step5.CenterY());
    unsigned long code = editor.Windows().WaitForTitle("生成代码", 10000);
    ASSERT_NE(code, 0u) << editor.Stderr();
    std::this_thread::sleep_for(Scaled(300));
    PupuLayout::Box codeBox = editor.Geometry(code);
    editor.Click(codeBox.x + PupuLayout::CodeDlg::Copy().CenterX(), codeBox.y + PupuLayout::CodeDlg::Copy().CenterY());
    std::this_thread::sleep_for(Scaled(500));
    std::string page = RunCommand("DISPLAY=" + editor.Display() + " timeout 5 xclip -o -selection clipboard");
    EXPECT_NE(page.find("<span>Sale 50"), std::string::npos) << page;
    EXPECT_NE(page.find("<span>公告</span>"), std::string::npos) << page;
    EXPECT_EQ(page.find("Old words"), std::string::npos) << page;
}

// The page editor in designer mode: a word made bold with Ctrl+B and a table inserted with
// Ctrl+T in design view; the source view shows the cleaned page (the template's script goes,
// with the report box) and its edits load back; Ctrl+S saves the page. The template's own
// script never ran.
TEST(PupuProgram, EditsAPageInDesignAndSourceViews)
{
    Editor editor;
    ASSERT_NE(editor.Window(), 0u) << editor.Stderr();
    std::string folder = editor.Root() + "/Shop/";
    WriteTextFile(folder + "index.htm",
                  "<html><head><meta charset='utf-8'><script>document.title='x'</script></head>"
                  "<body style='margin:0;background:#2040c0;font:16px sans-serif'><div>Hello world</div>"
                  "<form>Form text</form><h1>Head</h1><p>Para</p><span>公告</span></body></html>");
    PupuLayout::Box main = editor.Geometry(editor.Window());
    PupuLayout::Box area = PupuLayout::EditorArea(main.w, main.h);
    ASSERT_EQ(editor.WaitForGallery(), kGalleryColour);
    ASSERT_TRUE(editor.Send("designerpower"));
    ASSERT_TRUE(editor.Send("open|" + folder + "index.htm"));
    ASSERT_EQ(editor.WaitForColour(main.x + area.CenterX(), main.y + area.y + area.h - 20, kTemplateColour),
              kTemplateColour) << editor.Stderr();
    std::this_thread::sleep_for(Scaled(2600));   // the scan and the second load

    auto clickView = [&](int i) {
        PupuLayout::Box b = PupuLayout::ViewButton(i);
        editor.Click(main.x + b.CenterX(), main.y + b.CenterY());
        std::this_thread::sleep_for(Scaled(1200));
    };
    clickView(1);   // 设计
    std::string focus = "DISPLAY=" + editor.Display() + " xdotool windowfocus --sync " + std::to_string(editor.Window());
    std::system(focus.c_str());
    std::string at = std::to_string(main.x + 18) + " " + std::to_string(main.y + area.y + 9);
    // The page takes the mouse and the keys in the web engine's own process: the caret is set
    // before the keys come.
    std::system(("DISPLAY=" + editor.Display() + " xdotool mousemove " + at + " click --repeat 2 1").c_str());
    std::this_thread::sleep_for(Scaled(300));
    std::system(("DISPLAY=" + editor.Display() + " xdotool key ctrl+b End ctrl+t").c_str());
    std::this_thread::sleep_for(Scaled(500));

    clickView(0);   // 源码: the cleaning pass reports the script it removed
    unsigned long report = editor.Windows().WaitForTitle("Unsupported Tags", 5000);
    EXPECT_NE(report, 0u) << editor.Stderr();
    if (report)
        editor.Keys(report, "key Return");
    std::this_thread::sleep_for(Scaled(300));
    PupuLayout::Box b = PupuLayout::EditorArea(main.w, main.h);
    editor.Click(main.x + b.CenterX(), main.y + b.CenterY());
    editor.Keys(editor.Window(), "key ctrl+End");
    editor.Keys(editor.Window(), "type --delay 20 '<div>Added</div>'");
    clickView(1);   // back to design: the edited text is the page

    editor.Click(main.x + area.CenterX(), main.y + area.y + area.h - 20);
    editor.Keys(editor.Window(), "key ctrl+s");
    unsigned long save = editor.Windows().WaitForTitle("另存为", 10000);
    ASSERT_NE(save, 0u) << editor.Stderr();
    std::this_thread::sleep_for(Scaled(500));
    std::string saved = editor.Root() + "/saved.htm";
    editor.Keys(save, "key ctrl+a");
    editor.Keys(save, "type --delay 20 '" + saved + "'");
    editor.Keys(save, "key Return");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(saved); }, 10000)) << editor.Stderr();
    std::string page = ReadTextFile(saved);
    EXPECT_NE(page.find("<b>Hello</b> world"), std::string::npos) << page;
    EXPECT_NE(page.find("<table border=\"1\" cellpadding=\"3\"><tbody><tr><td><div>&nbsp;</div></td><td>"),
              std::string::npos) << page;
    EXPECT_NE(page.find("<div>Added</div>"), std::string::npos) << page;
    // The cleaning pass: the form's tags go, its text stays; headings and paragraphs become DIVs.
    EXPECT_NE(page.find("</table></div>Form text<div><font size=\"6\"><b>Head</b></font></div>"
                        "<div>&nbsp;</div><div>Para</div><div>&nbsp;</div><span>公告</span>"),
              std::string::npos) << page;
    EXPECT_EQ(page.find("<script"), std::string::npos) << page;
    EXPECT_EQ(page.find("<title>x"), std::string::npos) << page;
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// A template archive the site reports is downloaded under the data folder's temp folder,
// unpacked into a folder of its own (an entry climbing out with "../" is left out) and its
// template opened in the editor.
TEST(PupuProgram, OpensTheTemplateOfAReportedArchive)
{
    Editor editor;
    ASSERT_NE(editor.Window(), 0u) << editor.Stderr();
    std::string zip = editor.Root() + "/site/qsqs/upload/a1.zip";
    fs::create_directories(editor.Root() + "/site/qsqs/upload");
    std::string make = "import zipfile,sys\n"
                       "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                       "z.writestr('shop/index.htm',\"<html><body style='margin:0;background:#2040c0'>"
                       "<span>t</span></body></html>\")\n"
                       "z.writestr('../../evil.txt','x')\n"
                       "z.close()\n";
    WriteTextFile(editor.Root() + "/make_zip.py", make);
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + editor.Root() + "/make_zip.py' '" + zip + "'").c_str()), 0);
    PupuLayout::Box main = editor.Geometry(editor.Window());
    PupuLayout::Box area = PupuLayout::EditorArea(main.w, main.h);
    ASSERT_EQ(editor.WaitForGallery(), kGalleryColour);
    ASSERT_TRUE(editor.Send("/qsqs/upload/a1.zip"));
    std::string folder = editor.Root() + "/home/temp/qsqs/upload/a1/";
    EXPECT_TRUE(WaitFor([&] { return fs::exists(folder + "shop/index.htm"); }, 10000)) << editor.Stderr();
    EXPECT_TRUE(fs::exists(folder + "a1.zip"));
    for (const auto& entry : fs::recursive_directory_iterator(editor.Root()))
        EXPECT_NE(entry.path().filename(), "evil.txt") << entry.path();
    // The browser closes itself after such a report; here the make tab closes it.
    PupuLayout::Box tab = PupuLayout::MakeTab();
    editor.Click(main.x + tab.CenterX(), main.y + tab.CenterY());
    EXPECT_EQ(editor.WaitForColour(main.x + area.CenterX(), main.y + area.y + area.h - 20, kTemplateColour),
              kTemplateColour) << editor.Stderr();
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// Step 4: the site's upload page opens in the browser; when the page asks for files, the
// editor fills the browser's upload dialog with the template's pictures and the page sends
// them to the site.
TEST(PupuProgram, UploadsTheTemplatePicturesThroughTheBrowser)
{
    Editor editor;
    ASSERT_NE(editor.Window(), 0u) << editor.Stderr();
    std::string folder = editor.Root() + "/Shop/";
    fs::create_directories(folder + "images");
    ASSERT_EQ(std::system(("/usr/bin/convert -size 8x8 xc:red '" + folder + "images/a.jpg' && /usr/bin/convert "
                           "-size 8x8 xc:blue '" + folder + "images/b.png'").c_str()), 0);
    WriteTextFile(folder + "index.htm", "<html><body style='margin:0;background:#2040c0'><span>t</span></body></html>");
    WriteTextFile(editor.Root() + "/site/qsqs/home/cp.php",
                  "<html><body style='margin:0;background:#30a050'><form method='post' enctype='multipart/form-data' "
                  "action='/posted'><input type='file' name='f' multiple onchange='this.form.submit()' "
                  "style='position:absolute;left:0;top:0;width:300px;height:120px'></form></body></html>");
    PupuLayout::Box main = editor.Geometry(editor.Window());
    PupuLayout::Box area = PupuLayout::EditorArea(main.w, main.h);
    ASSERT_EQ(editor.WaitForGallery(), kGalleryColour);
    ASSERT_TRUE(editor.Send("open|" + folder + "index.htm"));
    ASSERT_EQ(editor.WaitForColour(main.x + area.CenterX(), main.y + area.y + area.h - 20, kTemplateColour),
              kTemplateColour) << editor.Stderr();

    PupuLayout::Box step4 = PupuLayout::WorkflowButton(3, main.w, main.h);
    editor.Click(main.x + step4.CenterX(), main.y + step4.CenterY());
    ASSERT_EQ(editor.WaitForGallery(), kGalleryColour) << editor.Stderr();
    std::this_thread::sleep_for(Scaled(500));
    PupuLayout::Box browser = PupuLayout::BrowserArea(main.w, main.h);
    editor.Click(main.x + 150, main.y + browser.y + 60);
    auto files = [&] {
        std::string log = editor.ServerLog();
        return log.find("FILE a.jpg") != std::string::npos && log.find("FILE b.png") != std::string::npos;
    };
    EXPECT_TRUE(WaitFor(files, 12000)) << editor.ServerLog() << editor.Stderr();
    std::string log = editor.ServerLog();
    size_t count = 0;
    for (size_t at = log.find("FILE "); at != std::string::npos; at = log.find("FILE ", at + 1))
        count++;
    EXPECT_EQ(count, 2u) << log;
}

namespace {

const std::string kPictureDialog =
    "修改图片         双击此标题栏可以伸缩此窗口,从而预览更换图片(单击更换图片按钮)后的效果";
const std::string kDesignerTitle = "绘绘～ V 2.0 Beta 网店设计专家  泰斯万 网店助理,就是“岚”";
const std::string kPictureMessage = "修改图片";

bool IsRed(unsigned c)
{
    return (c >> 16) > 0xE0 && ((c >> 8) & 0xFF) < 0x20 && (c & 0xFF) < 0x20;
}

bool IsBlue(unsigned c)
{
    return (c >> 16) < 0x20 && ((c >> 8) & 0xFF) < 0x20 && (c & 0xFF) > 0xE0;
}

// The page code as step 5 gives it after a reported upload, read back from the clipboard.
std::string PageCodeOnClipboard(Editor& editor, const PupuLayout::Box& main)
{
    std::string webHost = ReadTextFile(editor.Root() + "/config/tesvan/site.ini");
    webHost = webHost.substr(8, webHost.find('\n') - 8);
    if (!editor.Send("upload|http://" + webHost + "/photo/x.jpg"))
        return {};
    PupuLayout::Box step5 = PupuLayout::WorkflowButton(4, main.w, main.h);
    editor.Click(main.x + step5.CenterX(), main.y + step5.CenterY());
    unsigned long code = editor.Windows().WaitForTitle("生成代码", 10000);
    if (!code)
        return {};
    std::this_thread::sleep_for(Scaled(300));
    PupuLayout::Box box = editor.Geometry(code);
    editor.Click(box.x + PupuLayout::CodeDlg::Copy().CenterX(), box.y + PupuLayout::CodeDlg::Copy().CenterY());
    std::this_thread::sleep_for(Scaled(500));
    return RunCommand("DISPLAY=" + editor.Display() + " timeout 5 xclip -o -selection clipboard");
}

} // namespace

// Step 3 after a text took SPANs out of the page: the next texts still go into the SPANs they
// were found in; a text whose SPAN has gone is written nowhere.
TEST(PupuProgram, TextsGoIntoTheSpansTheyWereFoundIn)
{
    Editor editor;
    ASSERT_NE(editor.Window(), 0u) << editor.Stderr();
    std::string folder = editor.Root() + "/Shop/";
    WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;"
                                        "background:#2040c0'><p><span>One <span>inner</span></span></p>"
                                        "<p><span>Two</span></p></body></html>");
    PupuLayout::Box main = editor.Geometry(editor.Window());
    PupuLayout::Box area = PupuLayout::EditorArea(main.w, main.h);
    ASSERT_EQ(editor.WaitForGallery(), kGalleryColour);
    ASSERT_TRUE(editor.Send("open|" + folder + "index.htm"));
    ASSERT_EQ(editor.WaitForColour(main.x + area.CenterX(), main.y + area.y + area.h - 20, kTemplateColour),
              kTemplateColour) << editor.Stderr();
    std::this_thread::sleep_for(Scaled(2600));

    PupuLayout::Box step3 = PupuLayout::WorkflowButton(2, main.w, main.h);
    editor.Click(main.x + step3.CenterX(), main.y + step3.CenterY());
    unsigned long dialog = editor.Windows().WaitForTitle("修改文字 【双击此标题栏可以伸缩窗口,从而预览更新后的效果】", 10000);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    std::this_thread::sleep_for(Scaled(1500));
    PupuLayout::Box box = editor.Geometry(dialog);
    namespace Text = PupuLayout::TextDlg;
    // The three records in turn: the outer SPAN, the inner one (gone once the first is
    // written), the last SPAN.
    for (const char* words : {"First", "Wrong", "Third"}) {
        editor.Click(box.x + Text::Editor().CenterX(), box.y + Text::Editor().y + 10);
        editor.Keys(dialog, "key ctrl+a");
        editor.Keys(dialog, std::string("type --delay 30 '") + words + "'");
        // The page takes its keys in the web engine's own process, after the typing ends.
        std::this_thread::sleep_for(Scaled(300));
        editor.Click(box.x + Text::UpdateCurrent().CenterX(), box.y + Text::UpdateCurrent().CenterY());
        std::this_thread::sleep_for(Scaled(800));
    }
    editor.Click(box.x + Text::Close().CenterX(), box.y + Text::Close().CenterY());

    std::string page = PageCodeOnClipboard(editor, main);
    size_t first = page.find("<span>First");
    EXPECT_NE(first, std::string::npos) << page;
    EXPECT_NE(page.find("<span>Third", first), std::string::npos) << page;
    for (const char* gone : {"Wrong", "Two", "inner"})
        EXPECT_EQ(page.find(gone), std::string::npos) << gone << " in " << page;
}

// Two picture dialogs open: the designer's "saveok:" reloads the picture of the dialog that
// handed it over, not of the dialog opened last.
TEST(PupuProgram, SaveOkReachesTheDialogThatHandedThePictureOver)
{
    Editor editor;
    ASSERT_NE(editor.Window(), 0u) << editor.Stderr();
    std::string folder = editor.Root() + "/Shop/";
    std::string picture = folder + "images/p1.jpg";
    fs::create_directories(folder + "images");
    ASSERT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'#ff0000' '" + picture + "'").c_str()), 0);
    WriteTextFile(folder + "index.htm", "<html><body style='margin:0;background:#2040c0'><a href=\"x.htm\" "
                                        "target=\"_blank\"><img src=\"images/p1.jpg\"></a></body></html>");
    PupuLayout::Box main = editor.Geometry(editor.Window());
    PupuLayout::Box area = PupuLayout::EditorArea(main.w, main.h);
    ASSERT_EQ(editor.WaitForGallery(), kGalleryColour);
    ASSERT_TRUE(editor.Send("open|" + folder + "index.htm"));
    ASSERT_TRUE(WaitFor([&] { return IsRed(editor.PixelAt(main.x + 100, main.y + area.y + 50)); }, 15000));
    std::this_thread::sleep_for(Scaled(2600));

    namespace Band = PupuLayout::PicBand;
    PupuLayout::Box step2 = PupuLayout::WorkflowButton(1, main.w, main.h);
    editor.Click(main.x + step2.CenterX(), main.y + step2.CenterY());
    unsigned long first = editor.Windows().WaitForTitle(kPictureDialog, 10000);
    ASSERT_NE(first, 0u) << editor.Stderr();
    std::this_thread::sleep_for(Scaled(300));
    PupuLayout::Box box = editor.Geometry(first);
    editor.Click(box.x + Band::EditInDesigner().CenterX(), box.y + Band::EditInDesigner().CenterY());
    unsigned long designer = editor.Windows().WaitForTitle(kDesignerTitle, 30000);
    ASSERT_NE(designer, 0u) << editor.Stderr();
    // The designer's window goes aside, the first dialog above the place of the second, clear
    // of the page's picture.
    std::system(("DISPLAY=" + editor.Display() + " xdotool windowmove " + std::to_string(designer) + " 1700 0").c_str());
    std::system(("DISPLAY=" + editor.Display() + " xdotool windowmove " + std::to_string(first) + " 0 " +
                 std::to_string(main.y + area.y + 120)).c_str());

    editor.Click(main.x + step2.CenterX(), main.y + step2.CenterY());
    unsigned long second = editor.Windows().WaitForTitle(kPictureDialog, 10000, first);
    ASSERT_NE(second, 0u) << editor.Stderr();
    std::this_thread::sleep_for(Scaled(500));
    auto oldBox = [&](unsigned long dialog) {
        PupuLayout::Box b = editor.Geometry(dialog);
        return editor.PixelAt(b.x + Band::OldBox().CenterX(), b.y + Band::OldBox().CenterY());
    };
    ASSERT_TRUE(IsRed(oldBox(first)));
    ASSERT_TRUE(IsRed(oldBox(second)));

    // What the designer does on its save: the picture changes on disk and "saveok:" follows.
    ASSERT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'#0000ff' '" + picture + "'").c_str()), 0);
    ASSERT_TRUE(editor.Send("saveok:" + picture));
    EXPECT_TRUE(WaitFor([&] { return IsBlue(oldBox(first)); }, 5000));
    EXPECT_TRUE(IsRed(oldBox(second)));
    // The page shows the picture as saved.
    EXPECT_TRUE(WaitFor([&] { return IsBlue(editor.PixelAt(main.x + 100, main.y + area.y + 50)); }, 5000));
    editor.Windows().RequestClose(designer);
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// A page picture that cannot be read is reported and nothing replaces it (the size of the
// picture shown before it does not carry over); a replacement that cannot be saved is reported
// and the page keeps its picture.
TEST(PupuProgram, UnreadableAndUnsavedPicturesAreReported)
{
    Editor editor;
    ASSERT_NE(editor.Window(), 0u) << editor.Stderr();
    std::string folder = editor.Root() + "/Shop/";
    fs::create_directories(folder + "pics");
    fs::create_directories(folder + "images");
    ASSERT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'#ff0000' '" + folder + "pics/p1.jpg'").c_str()), 0);
    WriteTextFile(folder + "pics/bad.jpg", "not a picture");
    std::string source = editor.Root() + "/source.png";
    ASSERT_EQ(std::system(("/usr/bin/convert -size 800x600 xc:'#20e040' '" + source + "'").c_str()), 0);
    WriteTextFile(folder + "index.htm", "<html><body style='margin:0;background:#2040c0'><a href=\"x.htm\" "
                                        "target=\"_blank\"><img src=\"pics/p1.jpg\"></a><a href=\"y.htm\" "
                                        "target=\"_blank\"><img src=\"pics/bad.jpg\"></a></body></html>");
    PupuLayout::Box main = editor.Geometry(editor.Window());
    PupuLayout::Box area = PupuLayout::EditorArea(main.w, main.h);
    auto red = [&] { return IsRed(editor.PixelAt(main.x + 100, main.y + area.y + 50)); };
    ASSERT_EQ(editor.WaitForGallery(), kGalleryColour);
    ASSERT_TRUE(editor.Send("open|" + folder + "index.htm"));
    ASSERT_TRUE(WaitFor(red, 15000));
    std::this_thread::sleep_for(Scaled(2600));

    namespace Band = PupuLayout::PicBand;
    PupuLayout::Box step2 = PupuLayout::WorkflowButton(1, main.w, main.h);
    editor.Click(main.x + step2.CenterX(), main.y + step2.CenterY());
    unsigned long dialog = editor.Windows().WaitForTitle(kPictureDialog, 10000);
    ASSERT_NE(dialog, 0u) << editor.Stderr();
    std::this_thread::sleep_for(Scaled(300));
    const int bandTop = PupuLayout::kCropViewHeight + 22;
    auto importSource = [&] {
        PupuLayout::Box box = editor.Geometry(dialog);
        editor.Click(box.x + Band::Import().CenterX(), box.y + Band::Import().CenterY());
        unsigned long chooser = editor.Windows().WaitForTitle("打开", 10000);
        if (!chooser)
            return false;
        std::this_thread::sleep_for(Scaled(500));
        editor.Keys(chooser, "type --delay 30 '" + source + "'");
        editor.Keys(chooser, "key Return");
        bool full = WaitFor([&] { return editor.Geometry(dialog).h > bandTop; }, 10000);
        std::this_thread::sleep_for(Scaled(500));
        return full;
    };
    auto replace = [&] {
        PupuLayout::Box box = editor.Geometry(dialog);
        editor.Click(box.x + Band::Replace().CenterX(), box.y + bandTop + Band::Replace().CenterY());
    };
    auto closeMessage = [&](unsigned long message) {
        editor.Keys(message, "key Return");
        WaitFor([&] { return editor.Windows().WaitForTitle(kPictureMessage, 50) == 0; }, 5000);
    };

    // The second picture cannot be read: said so, and replacing it does nothing.
    PupuLayout::Box box = editor.Geometry(dialog);
    editor.Click(box.x + Band::Next().CenterX(), box.y + Band::Next().CenterY());
    unsigned long message = editor.Windows().WaitForTitle(kPictureMessage, 10000);
    ASSERT_NE(message, 0u) << editor.Stderr();
    closeMessage(message);
    ASSERT_TRUE(importSource());
    replace();
    std::this_thread::sleep_for(Scaled(1000));
    EXPECT_TRUE(fs::is_empty(folder + "images"));
    EXPECT_EQ(editor.Windows().WaitForTitle(kPictureMessage, 200), 0u);

    // The first picture, with no folder to save its replacement in.
    box = editor.Geometry(dialog);
    editor.Click(box.x + Band::Previous().CenterX(), box.y + bandTop + Band::Previous().CenterY());
    ASSERT_TRUE(WaitFor([&] { return editor.Geometry(dialog).h < bandTop; }, 10000));
    fs::remove_all(folder + "images");
    WriteTextFile(folder + "images", "in the way");
    ASSERT_TRUE(importSource());
    replace();
    message = editor.Windows().WaitForTitle(kPictureMessage, 10000);
    EXPECT_NE(message, 0u) << editor.Stderr();
    if (message)
        closeMessage(message);
    EXPECT_EQ(ReadTextFile(folder + "images"), "in the way");
    // The page still shows its own picture.
    box = editor.Geometry(dialog);
    editor.Click(box.x + Band::Close().CenterX(), box.y + Band::Close().CenterY());
    std::string code = PageCodeOnClipboard(editor, main);
    EXPECT_NE(code.find("src=\"pics/p1.jpg\""), std::string::npos) << code;
    EXPECT_EQ(code.find("/photo/"), std::string::npos) << code;
}

// The first template is loaded a second time two seconds on, but never over edits: a word
// typed into the page in the design view right after it opened stays.
TEST(PupuProgram, TheSecondLoadOfTheFirstTemplateKeepsEdits)
{
    Editor editor;
    ASSERT_NE(editor.Window(), 0u) << editor.Stderr();
    std::string folder = editor.Root() + "/Shop/";
    WriteTextFile(folder + "index.htm", "<html><head><meta charset='utf-8'></head><body style='margin:0;"
                                        "background:#2040c0;font:16px sans-serif'><div>Hello</div></body></html>");
    PupuLayout::Box main = editor.Geometry(editor.Window());
    PupuLayout::Box area = PupuLayout::EditorArea(main.w, main.h);
    ASSERT_EQ(editor.WaitForGallery(), kGalleryColour);
    ASSERT_TRUE(editor.Send("designerpower"));
    auto opened = std::chrono::steady_clock::now();
    ASSERT_TRUE(editor.Send("open|" + folder + "index.htm"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    PupuLayout::Box design = PupuLayout::ViewButton(1);
    std::string at = std::to_string(main.x + 18) + " " + std::to_string(main.y + area.y + 9);
    // The page takes the mouse and the keys in the web engine's own process: the caret is set
    // before the keys come.
    std::system(("DISPLAY=" + editor.Display() + " xdotool mousemove " + std::to_string(main.x + design.CenterX()) +
                 " " + std::to_string(main.y + design.CenterY()) + " click 1 sleep 0.6 mousemove " + at +
                 " click 1 sleep 0.2 key End sleep 0.1 type ' kept'").c_str());
    auto typed = std::chrono::steady_clock::now() - opened;
    long typedMs = long(std::chrono::duration_cast<std::chrono::milliseconds>(typed).count());
    std::fprintf(stderr, "typed %ld ms after opening\n", typedMs);
    // Typing that ends after the second load's moment proves nothing about it.
    if (typedMs > 1900)
        GTEST_SKIP() << "the page took too long to be typed into: " << typedMs << " ms";
    std::this_thread::sleep_until(opened + std::chrono::milliseconds(3500));

    editor.Click(main.x + area.CenterX(), main.y + area.y + area.h - 20);
    editor.Keys(editor.Window(), "key ctrl+s");
    unsigned long save = editor.Windows().WaitForTitle("另存为", 10000);
    ASSERT_NE(save, 0u) << editor.Stderr();
    std::this_thread::sleep_for(Scaled(500));
    std::string saved = editor.Root() + "/saved.htm";
    editor.Keys(save, "key ctrl+a");
    editor.Keys(save, "type --delay 20 '" + saved + "'");
    editor.Keys(save, "key Return");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(saved); }, 10000)) << editor.Stderr();
    EXPECT_NE(ReadTextFile(saved).find("Hello kept"), std::string::npos) << ReadTextFile(saved);
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}

// A template file written by an independent script opens with its picture shown from the
// file's own folder; saved again unchanged ("保存模板" in designer mode) it has the same bytes.
TEST(PupuProgram, OpensAnIndependentTemplateFileAndSavesTheSameBytes)
{
    Editor editor;
    ASSERT_NE(editor.Window(), 0u) << editor.Stderr();
    std::string folder = editor.Root() + "/My Shop/";
    fs::create_directories(folder + "images");
    ASSERT_EQ(std::system(("/usr/bin/convert -size 200x100 xc:'#ff0000' '" + folder + "images/p1.jpg'").c_str()), 0);
    std::string fixture = folder + "Shop.pqt";
    ASSERT_EQ(std::system(("python3 " + std::string(TESVAN_PQT_MAKER) + " page '" + fixture + "'").c_str()), 0);
    EXPECT_EQ(RunCommand("xxd -l 5 -p '" + fixture + "'"), "0100000006\n");   // one record, then "x1.htm"
    PupuLayout::Box main = editor.Geometry(editor.Window());
    PupuLayout::Box area = PupuLayout::EditorArea(main.w, main.h);
    ASSERT_EQ(editor.WaitForGallery(), kGalleryColour);
    ASSERT_TRUE(editor.Send("designerpower"));
    ASSERT_TRUE(editor.Send("open|" + fixture));
    EXPECT_TRUE(WaitFor([&] { return IsRed(editor.PixelAt(main.x + 100, main.y + area.y + 50)); }, 15000))
        << editor.Stderr();
    std::this_thread::sleep_for(Scaled(2600));   // the scan and the second load

    PupuLayout::Box saveButton = PupuLayout::SaveButton(main.w);
    editor.Click(main.x + saveButton.CenterX(), main.y + saveButton.CenterY());
    unsigned long save = editor.Windows().WaitForTitle("保存", 10000);
    ASSERT_NE(save, 0u) << editor.Stderr();
    std::this_thread::sleep_for(Scaled(500));
    std::string saved = editor.Root() + "/saved.pqt";
    editor.Keys(save, "key ctrl+a");
    editor.Keys(save, "type --delay 20 '" + saved + "'");
    std::this_thread::sleep_for(Scaled(500));
    editor.Keys(save, "key Return");
    // A completion list the chooser may show takes the first Return.
    if (!WaitFor([&] { return fs::exists(saved); }, 3000) && editor.Windows().WaitForTitle("保存", 100))
        editor.Keys(save, "key Return");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(saved); }, 10000)) << editor.Stderr();
    EXPECT_EQ(RunCommand("cmp '" + fixture + "' '" + saved + "' 2>&1"), "")
        << RunCommand("xxd '" + saved + "' | head -40");
    EXPECT_EQ(editor.Close(), 0) << editor.Stderr();
}
