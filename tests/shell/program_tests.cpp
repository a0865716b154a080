// The picture designer as a program: started on a display of the test's own with a fresh
// data folder, read through its window tree, a screenshot and the files it leaves behind.
#include "ShellTestSupport.h"
#include "support/TestPaths.h"

#include "ChannelEndpoint.h"
#include "CopyDataChannel.h"
#include "WindowRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string kTitle = "绘绘～ V 2.0 Beta 网店设计专家  泰斯万 网店助理,就是“岚”";
#ifdef __SANITIZE_ADDRESS__
// The sanitized program runs several times slower than the plain one the bounds are set for.
constexpr int kSlowdown = 4;
// Freed blocks wait in the sanitizer's quarantine (256 MB by default) before they are reused.
constexpr long kQuarantineKb = 256 * 1024;
#else
constexpr int kSlowdown = 1;
constexpr long kQuarantineKb = 0;
#endif
constexpr int kStartTimeoutMs = 20000 * kSlowdown;

// An installation of the program in a temporary folder: the executable with its shipped data
// beside it, a test updater that records its arguments and a stand-in template editor; and a
// user with a data folder, a config folder and a desktop.
class Installation {
public:
    explicit Installation(const std::vector<std::string>& leaveOut = {})
    {
        fs::create_directories(Bin());
        fs::copy_file(std::string(TESVAN_BINARY_DIR) + "/bin/Tesvan", Bin() + "/Tesvan");
        fs::copy(std::string(TESVAN_BINARY_DIR) + "/bin/data", Bin() + "/data", fs::copy_options::recursive);
        for (const std::string& name : leaveOut)
            fs::remove(Bin() + "/data/" + name);
        WriteTextFile(Bin() + "/update", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> \"$0.log\"\n", true);
        WriteTextFile(Bin() + "/pupu", "#!/bin/sh\n", true);
        fs::create_directories(Home());
        fs::create_directories(m_root / "user/Desktop");
        fs::create_directories(m_root / "runtime");
        fs::permissions(m_root / "runtime", fs::perms::owner_all);
        // The start wizard would cover the window these tests look at.
        WriteTextFile(Config() + "/tesvan/registry.ini", "[HKEY_CURRENT_USER/Software/Tesvan]\nRUNAG=0\n");
    }

    std::string Bin() const { return m_root / "bin"; }
    std::string Home() const { return m_root / "home"; }
    std::string Config() const { return m_root / "config"; }
    std::string Desktop() const { return m_root / "user/Desktop"; }
    std::string Runtime() const { return m_root / "runtime"; }
    std::string UpdaterLog() const { return Bin() + "/update.log"; }
    std::string Profile() const { return Config() + "/tesvan/Tesvan.ini"; }
    std::string StderrPath() const { return (m_root / "stderr.txt").string(); }

    std::vector<std::string> Environment(const std::string& display) const
    {
        return {"DISPLAY=" + display, "GDK_BACKEND=x11", "HOME=" + (m_root / "user").string(),
                "XDG_CONFIG_HOME=" + Config(), "TESVAN_HOME=" + Home(),
                "XDG_RUNTIME_DIR=" + (m_root / "runtime").string(), "TESVAN_MESSAGE_TIMEOUT_MS=300",
                "NO_AT_BRIDGE=1", "NO_PROXY=*", "LANG=C.UTF-8",
                std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
    }

    std::unique_ptr<ChildProcess> Start(const std::string& display, const std::string& argument = "") const
    {
        return Start(display, argument.empty() ? std::vector<std::string>() : std::vector<std::string>{argument});
    }

    std::unique_ptr<ChildProcess> Start(const std::string& display, const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv{Bin() + "/Tesvan"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return std::make_unique<ChildProcess>(argv, Environment(display), StderrPath());
    }

private:
    TempFolder m_temp;
    fs::path m_root = m_temp.Path();
};

// Polls until done() holds or the stretched time passes.
template <class Done>
bool WaitUntil(Done done, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + Scaled(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool WaitForFile(const std::string& path, int timeoutMs)
{
    return WaitUntil([&] { return FileExists(path); }, timeoutMs);
}

// Waits until the file holds the text.
bool WaitForText(const std::string& path, const std::string& text, int timeoutMs)
{
    return WaitUntil([&] { return ReadTextFile(path).find(text) != std::string::npos; }, timeoutMs);
}

bool HasAtom(const std::vector<std::string>& atoms, const std::string& name)
{
    return std::find(atoms.begin(), atoms.end(), name) != atoms.end();
}

} // namespace

// A first start: the maximised main window with its bars and panes, the update check against
// the site, the shortcut, and the settings written at close from what was read at start.
TEST(DesignerProgram, FirstStartShowsTheFrameAndClosingKeepsTheSettings)
{
    Installation install;
    TempFolder site;
    WriteTextFile(site / "index.html", "<html>Tesvan</html>");
    WriteTextFile(site / "tvcupdate.htm", "<p>RELEASEDATE:20100426;</p>\n");
    SiteServer server(site.Path());
    ASSERT_GT(server.Port(), 0);
    WriteTextFile(install.Config() + "/tesvan/site.ini",
                  "WebHost=" + server.Host() + "\nImageHost=" + server.Host() + "\n");
    std::string kept = install.Home() + "/../kept.png";
    WriteTextFile(kept, "");
    WriteTextFile(install.Profile(), "[TextTool]\nlfFaceName=黑体\nlfWeight=700\nlfItalic=1\n"
                                     "fcolor=255\nbcolor=65280\nopacity=29\nroundradius=7\n"
                                     "[Recent File List]\nfile1=/no/such/picture.png\nfile2=" + kept + "\n");

    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    auto program = install.Start(display.Name());
    ASSERT_TRUE(program->Started());
    XWindows windows(display.Name());
    ASSERT_TRUE(windows.Ok());
    unsigned long frame = windows.WaitForTitle(kTitle, kStartTimeoutMs);
    ASSERT_NE(frame, 0u) << ReadTextFile(install.StderrPath());

    EXPECT_NE(windows.Property(frame, "WM_CLASS").find("Tesvan"), std::string::npos);
    auto state = windows.AtomList(frame, "_NET_WM_STATE");
    EXPECT_TRUE(HasAtom(state, "_NET_WM_STATE_MAXIMIZED_VERT") && HasAtom(state, "_NET_WM_STATE_MAXIMIZED_HORZ"));

    // The announced release starts the updater, hidden and without an argument, two seconds on.
    // The log is there a moment before its line is: the line is waited for.
    ASSERT_TRUE(WaitForText(install.UpdaterLog(), "\n", 15000)) << server.Log();
    EXPECT_EQ(ReadTextFile(install.UpdaterLog()), "0\n");
    EXPECT_NE(server.Log().find("/ InetURL:/1.0"), std::string::npos) << server.Log();

    Screenshot shot(display.Name(), install.Home() + "/../screen.png");
    ASSERT_TRUE(shot.Ok());
    EXPECT_EQ(shot.Pixel(100, shot.Height() - 8), 0xA9A9A9u) << "status bar";
    EXPECT_EQ(shot.Pixel(shot.Width() * 2 / 3, shot.Height() / 2), 0xE7E7E7u) << "client area";
    bool topBar = false;
    for (int y = 20; y < 90 && !topBar; y++)
        topBar = shot.Pixel(shot.Width() - 40, y) == 0x3A6EA5u;
    EXPECT_TRUE(topBar) << "top tab bar";

    ASSERT_TRUE(windows.RequestClose(frame));
    EXPECT_EQ(program->Wait(15000), 0) << ReadTextFile(install.StderrPath());

    auto profile = ReadIni(install.Profile());
    EXPECT_TRUE(profile.count("Screen/maximized"));
    EXPECT_EQ(profile["TextTool/lfFaceName"], "黑体");
    EXPECT_EQ(profile["TextTool/lfWeight"], "700");
    EXPECT_EQ(profile["TextTool/lfItalic"], "1");
    EXPECT_EQ(profile["TextTool/fcolor"], "255");
    EXPECT_EQ(profile["TextTool/bcolor"], "65280");
    EXPECT_EQ(profile["TextTool/opacity"], "29");
    EXPECT_EQ(profile["TextTool/roundradius"], "7");
    EXPECT_FALSE(profile.count("TextTool/r_radius"));
    EXPECT_EQ(profile["Options/JpegQuality"], "95");
    EXPECT_EQ(profile["TESVAN/URL_BK"], "/qsqs/html/70/70_1.htm");
    EXPECT_EQ(profile["TESVAN/URL_TVK"], "/qsqs/html/156/156_1.htm");
    // Only the recent files that still exist are kept.
    EXPECT_EQ(profile["Recent File List/file1"], kept) << ReadTextFile(install.Profile());
    EXPECT_EQ(profile["Recent File List/file2"], "");

    EXPECT_TRUE(FileExists(install.Home() + "/welcome.bmp"));
    EXPECT_TRUE(FileExists(install.Home() + "/mblogo.png"));
    std::string launcher = ReadTextFile(install.Desktop() + "/铺铺.desktop");
    EXPECT_NE(launcher.find("Exec=\"" + install.Bin() + "/pupu\""), std::string::npos) << launcher;
}

// A picture the template editor hands over opens in a tab and becomes the return path: saving
// writes it back there without asking.
TEST(DesignerProgram, HandedOverPictureOpensAndSavesBackToItsPath)
{
    Installation install;
    TempFolder pictures;
    std::string picture = pictures / "red.jpg";
    ASSERT_EQ(std::system(("/usr/bin/convert -size 200x150 xc:'#d02020' " + picture).c_str()), 0);
    std::string original = ReadTextFile(picture);

    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    auto program = install.Start(display.Name(), {"--return-path", picture});
    XWindows windows(display.Name());
    unsigned long frame = windows.WaitForTitle(kTitle, kStartTimeoutMs);
    ASSERT_NE(frame, 0u) << ReadTextFile(install.StderrPath());

    // The picture sits in the middle of the client area, right of the resource pane.
    const bool shown = WaitUntil([&] {
        Screenshot shot(display.Name(), pictures / "screen.png");
        unsigned c = shot.Pixel(664, 452);
        return (c >> 16) > 180 && ((c >> 8) & 0xFF) < 70 && (c & 0xFF) < 70;
    }, 4000);
    EXPECT_TRUE(shown) << "the picture is not on the screen";

    // Without a window manager the toolkit takes the focus a moment after the window got it, and
    // a key pressed in that moment is lost: pressed once more when nothing was written.
    std::string keys = "DISPLAY=" + display.Name() + " xdotool windowfocus --sync " + std::to_string(frame)
                       + " key ctrl+s";
    auto saved = [&] {
        std::string now = ReadTextFile(picture);
        return !now.empty() && now != original;
    };
    ASSERT_EQ(std::system(keys.c_str()), 0);
    if (!WaitUntil(saved, 5000)) {
        ASSERT_EQ(std::system(keys.c_str()), 0);
        EXPECT_TRUE(WaitUntil(saved, 10000)) << "the picture was not saved back to its path";
    }
    // A JPEG then asks for its options; Esc leaves the file as written.
    unsigned long options = windows.WaitForTitle("保存设置", 10000);
    EXPECT_NE(options, 0u);
    if (options)
        std::system(("DISPLAY=" + display.Name() + " xdotool windowfocus --sync " + std::to_string(options)
                     + " key Escape").c_str());
    // Written back in its own format, whole.
    std::string format;
    WaitUntil([&] {
        FILE* out = popen(("/usr/bin/identify -format '%m %wx%h' " + picture + " 2>/dev/null").c_str(), "r");
        char line[64] = {};
        if (out) {
            if (!std::fgets(line, sizeof line, out))
                line[0] = 0;
            pclose(out);
        }
        format = line;
        return format == "JPEG 200x150";
    }, 2000);
    EXPECT_EQ(format, "JPEG 200x150");

    ASSERT_TRUE(windows.RequestClose(frame));
    EXPECT_EQ(program->Wait(15000), 0) << ReadTextFile(install.StderrPath());
}

// What gifsicle reads in the file: "N images", or what it said.
std::string GifFrames(const std::string& path)
{
    FILE* out = popen(("/usr/bin/gifsicle --info '" + path + "' 2>&1").c_str(), "r");
    std::string text;
    char buffer[256];
    while (out && std::fgets(buffer, sizeof buffer, out))
        text += buffer;
    if (out)
        pclose(out);
    size_t at = text.find(" images");
    if (at == std::string::npos)
        return text;
    size_t from = text.rfind(' ', at - 1);
    return text.substr(from + 1, at + 7 - from - 1);
}

// A picture opened from the desktop ("Tesvan FILE") is saved as one opened with 打开... is:
// Ctrl+S asks for the file, the animated original stays as it was, and a template editor that
// happens to be open hears of no save and the designer stays.
TEST(DesignerProgram, DesktopOpenedPictureIsSavedThroughTheDialog)
{
    Installation install;
    TempFolder pictures;
    std::string gif = pictures / "anim.gif";
    ASSERT_EQ(std::system(("/usr/bin/convert -delay 20 -size 60x40 xc:red xc:green xc:blue -loop 0 '" + gif + "'").c_str()), 0);
    ASSERT_EQ(GifFrames(gif), "3 images");
    std::string original = ReadTextFile(gif);

    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    setenv("DISPLAY", display.Name().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", install.Runtime().c_str(), 1);
    std::vector<std::string> heard;
    ChannelEndpoint editor;
    WindowRecord record;
    record.id = 0x7700001;
    record.windowClass = "#32770";
    record.title = "铺铺～ V1.0 Beta 泰斯万之网店装修软件";
    ASSERT_TRUE(editor.Open(record, [&heard](const ChannelMessage& m) {
        heard.push_back(m.Text());
        return int64_t(1);
    })) << editor.GetLastError();

    auto program = install.Start(display.Name(), gif);
    XWindows windows(display.Name());
    unsigned long frame = windows.WaitForTitle(kTitle, kStartTimeoutMs);
    ASSERT_NE(frame, 0u) << ReadTextFile(install.StderrPath());
    auto keys = [&](unsigned long window, const std::string& what) {
        editor.DispatchPending();
        return std::system(("DISPLAY=" + display.Name() + " xdotool windowfocus --sync " + std::to_string(window) +
                            " " + what).c_str());
    };
    // Once the picture's tabs are open, Ctrl+S shows the save dialog.
    unsigned long chooser = 0;
    for (int attempt = 0; attempt < 20 * kSlowdown && !chooser; attempt++) {
        keys(frame, "key ctrl+s");
        chooser = windows.WaitForTitle("保存图像文件", 1000);
    }
    ASSERT_NE(chooser, 0u) << "Ctrl+S saved without asking: " << ReadTextFile(install.StderrPath());
    EXPECT_EQ(ReadTextFile(gif), original);

    // Saved under another name through the dialog: nothing is reported, the designer stays and
    // asks again at the next Ctrl+S.
    std::string copy = pictures / "copy.gif";
    keys(chooser, "key ctrl+a type --delay 20 '" + copy + "'");
    keys(chooser, "key Return");
    for (int attempt = 0; attempt < 100 && !FileExists(copy); attempt++) {
        editor.DispatchPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(FileExists(copy)) << ReadTextFile(install.StderrPath());
    unsigned long again = 0;
    for (int attempt = 0; attempt < 10 * kSlowdown && !again; attempt++) {
        keys(frame, "key ctrl+s");
        again = windows.WaitForTitle("保存图像文件", 1000);
    }
    EXPECT_NE(again, 0u) << "the designer did not ask again";
    editor.DispatchPending();
    EXPECT_TRUE(heard.empty()) << heard.front();
    int status = 0;
    EXPECT_EQ(waitpid(program->Pid(), &status, WNOHANG), 0) << "the designer ended";
    EXPECT_EQ(ReadTextFile(gif), original);
    EXPECT_EQ(GifFrames(gif), "3 images");
    if (again)
        keys(again, "key Escape");
}

// The most memory the process has held, in kilobytes.
long PeakKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Files of thousands of frames (made here, a few hundred kilobytes each): the designer opens
// the first frames, keeps answering, stays well inside its memory and says what it left out.
TEST(DesignerProgram, FilesOfVeryManyFramesOpenBoundedAndSayWhatWasLeftOut)
{
    struct Case {
        const char* file;
        const char* make;
        const char* said;
    } cases[] = {
        {"many.gif", "gif {} 5000", "many 共有 5000 帧, 只打开了 100 帧; 第 101 至 5000 帧"},
        {"huge.ico", "ico {} 100 8000", "huge 共有 100 帧, 只打开了 1 帧; 第 2 至 100 帧"},
    };
    for (const Case& c : cases) {
        Installation install;
        TempFolder pictures;
        std::string path = pictures / c.file;
        std::string make = c.make;
        make.replace(make.find("{}"), 2, "'" + path + "'");
        ASSERT_EQ(std::system((std::string("python3 ") + TESVAN_MANY_FRAMES_SCRIPT + " " + make).c_str()), 0);
        EXPECT_LT(fs::file_size(path), 300u * 1024) << c.file;

        VirtualDisplay display;
        ASSERT_TRUE(display.Ok());
        auto program = install.Start(display.Name(), path);
        XWindows windows(display.Name());
        unsigned long frame = windows.WaitForTitle(kTitle, kStartTimeoutMs);
        ASSERT_NE(frame, 0u) << ReadTextFile(install.StderrPath());
        auto shown = std::chrono::steady_clock::now();
        // About 10 s on a machine shared with parallel builds; the bound, stretched by the
        // machine's load as every wait is, tells a bounded open from one that read every frame.
        const long long boundMs = std::max<long long>(20000 * kSlowdown, Scaled(20000).count());
        bool said = false;
        while (!said && std::chrono::steady_clock::now() - shown < std::chrono::milliseconds(boundMs * 3 / 2)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            said = ReadTextFile(install.StderrPath()).find(c.said) != std::string::npos;
        }
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shown);
        EXPECT_TRUE(said) << c.file << ": " << ReadTextFile(install.StderrPath());
        EXPECT_LT(took.count(), boundMs) << c.file;
        long peak = PeakKilobytes(program->Pid());
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, 1024 * 1024 + kQuarantineKb) << c.file << ": peak " << peak / 1024 << " MB";
        // The message box closed itself on a timer of the event loop (the windows answered), and
        // the program runs on with its documents.
        int status = 0;
        EXPECT_EQ(waitpid(program->Pid(), &status, WNOHANG), 0) << c.file << " ended: "
                                                                 << ReadTextFile(install.StderrPath());
    }
}

// A file on the command line that is no picture: its message, and the start ends.
TEST(DesignerProgram, BrokenPictureOnTheCommandLineEndsTheStart)
{
    Installation install;
    TempFolder pictures;
    WriteTextFile(pictures / "broken.jpg", "not a picture at all");
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    auto program = install.Start(display.Name(), pictures / "broken.jpg");
    EXPECT_EQ(program->Wait(20000), 1);
    EXPECT_NE(ReadTextFile(install.StderrPath()).find("broken.jpg：不是能打开的图片（这不是 JPEG 文件"), std::string::npos)
        << ReadTextFile(install.StderrPath());
}

// An unpacked update waits: the start hands over to the updater and ends without a window.
TEST(DesignerProgram, PendingUpdateStartsTheUpdaterAndEnds)
{
    Installation install;
    WriteTextFile(install.Home() + "/updatesuc.txt", "");
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    auto program = install.Start(display.Name());
    EXPECT_EQ(program->Wait(15000), 0) << ReadTextFile(install.StderrPath());
    EXPECT_FALSE(FileExists(install.Home() + "/updatesuc.txt"));
    ASSERT_TRUE(WaitForText(install.UpdaterLog(), "|tesvan\n", 5000));
    EXPECT_EQ(ReadTextFile(install.UpdaterLog()), "1\ncopyfile|tesvan\n");
}

struct MissingFileCase {
    const char* file;
    const char* message;
};

void PrintTo(const MissingFileCase& c, std::ostream* os)
{
    *os << c.file;
}

class DesignerMissingFile : public ::testing::TestWithParam<MissingFileCase> {};

// A broken installation says which file is missing and ends with a failure status, without
// waiting for anyone to press OK (the message box closes itself under the test's setting).
TEST_P(DesignerMissingFile, EndsWithItsMessage)
{
    Installation install({GetParam().file});
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    auto program = install.Start(display.Name());
    EXPECT_EQ(program->Wait(kStartTimeoutMs), 3);
    EXPECT_NE(ReadTextFile(install.StderrPath()).find(GetParam().message), std::string::npos)
        << ReadTextFile(install.StderrPath());
}

INSTANTIATE_TEST_SUITE_P(Files, DesignerMissingFile, ::testing::Values(
    MissingFileCase{"welcome.bmp", "程序文件丢失,请重新安装!"},
    MissingFileCase{"default.tvk", "未找到默认的相框模板(default.tvk) ,请重新安装!"}),
    [](const ::testing::TestParamInfo<MissingFileCase>& info) {
        std::string name = info.param.file;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

// A damaged copy of a shipped file in the user's data folder is put back from the installation
// and the start goes on: reinstalling could not help, as seeding keeps every file that is there.
TEST(DesignerProgram, DamagedUserCopiesOfShippedFilesAreReplaced)
{
    Installation install;
    const char* names[] = {"welcome.bmp", "default.tvk"};
    for (const char* name : names)
        WriteTextFile(install.Home() + "/" + name, "damaged");
    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    auto program = install.Start(display.Name());
    ASSERT_TRUE(program->Started());
    XWindows windows(display.Name());
    ASSERT_TRUE(windows.Ok());
    EXPECT_NE(windows.WaitForTitle(kTitle, kStartTimeoutMs), 0u) << ReadTextFile(install.StderrPath());
    for (const char* name : names)
        EXPECT_EQ(ReadTextFile(install.Home() + "/" + name), ReadTextFile(install.Bin() + "/data/" + name)) << name;
}

namespace {

// The colour at the middle of the client area, where an opened picture is centred.
bool WaitForCentreColour(const std::string& display, const std::string& folder, unsigned want, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + Scaled(timeoutMs);
    unsigned c = 0;
    while (std::chrono::steady_clock::now() < end) {
        Screenshot shot(display, folder + "/screen.png");
        c = shot.Pixel(664, 452);
        if (c == want)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ADD_FAILURE() << std::hex << "centre is " << c << ", not " << want;
    return false;
}

// The designer's window as another program finds it on the channel of the installation's user.
uint64_t WaitForEndpoint(const Installation& install, const std::string& display, unsigned long frame)
{
    setenv("DISPLAY", display.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", install.Runtime().c_str(), 1);
    for (int attempt = 0; attempt < 100; attempt++) {
        if (WindowRegistry::IsWindow(frame))
            return frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

} // namespace

// Another program opens a file (the command word in capitals, the path keeping its own case)
// and then inserts a picture into it as a layer at (50, 50), over the middle of the first.
TEST(DesignerProgram, OpenAndInsertCommandsArriveOverTheChannel)
{
    Installation install;
    TempFolder pictures;
    fs::create_directories(pictures / "Mixed Case");
    std::string blue = pictures / "Mixed Case/Blue Pic.PNG";
    std::string red = pictures / "Mixed Case/Red.PNG";
    ASSERT_EQ(std::system(("/usr/bin/convert -size 400x300 xc:'#2020d0' 'png:" + blue + "'").c_str()), 0);
    ASSERT_EQ(std::system(("/usr/bin/convert -size 200x150 xc:'#d02020' 'png:" + red + "'").c_str()), 0);

    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    auto program = install.Start(display.Name());
    XWindows windows(display.Name());
    unsigned long frame = windows.WaitForTitle(kTitle, kStartTimeoutMs);
    ASSERT_NE(frame, 0u) << ReadTextFile(install.StderrPath());
    ASSERT_NE(WaitForEndpoint(install, display.Name(), frame), 0u) << ReadTextFile(install.StderrPath());

    // Without an open picture an insert is dropped.
    EXPECT_TRUE(CopyDataChannel::SendCopyData(frame, "insert|" + red, 256));
    EXPECT_TRUE(CopyDataChannel::SendCopyData(frame, "OPEN|" + blue, 256));
    EXPECT_TRUE(WaitForCentreColour(display.Name(), pictures.Path(), 0x2020D0, 10000));
    EXPECT_TRUE(CopyDataChannel::SendCopyData(frame, "Insert|" + red, 256));
    EXPECT_TRUE(WaitForCentreColour(display.Name(), pictures.Path(), 0xD02020, 10000));

    // A file that is not there: the message says so (every message also goes to stderr).
    std::string missing = pictures / "Mixed Case/缺少.png";
    EXPECT_TRUE(CopyDataChannel::SendCopyData(frame, "open|" + missing, 256));
    EXPECT_TRUE(WaitForText(install.StderrPath(), "无法打开 " + missing + "：文件不存在", 10000))
        << ReadTextFile(install.StderrPath());

    // The modified document would ask about saving at close; the program is ended instead.
}

// An archive address reported from the site: the zip is fetched from the web host into the
// data folder's temp/, unpacked there and its pictures open; an entry aiming outside is left out.
TEST(DesignerProgram, SiteArchivesAreFetchedUnpackedAndTheirPicturesOpen)
{
    Installation install;
    TempFolder site;
    fs::create_directories(site / "qsqs/work/子 目录");
    ASSERT_EQ(std::system(("/usr/bin/convert -size 400x300 xc:'#d02020' 'png:" + (site / "qsqs/work/子 目录/图片 一.png") + "'").c_str()), 0);
    ASSERT_EQ(std::system(("cd '" + (site / "qsqs/work") + "' && zip -qr ../pack.zip '子 目录'").c_str()), 0);
    ASSERT_EQ(std::system(("/usr/bin/convert -size 400x300 xc:'#20d020' 'png:" + (site / "ok.png") + "'").c_str()), 0);
    std::string makeEvil = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                           "z.writestr('../../../escaped.txt','x')\nz.writestr('../outside.png','x')\n"
                           "z.write(sys.argv[2],'ok.png')\nz.close()\n";
    WriteTextFile(site / "make_evil.py", makeEvil);
    ASSERT_EQ(std::system(("python3 '" + (site / "make_evil.py") + "' '" + (site / "qsqs/evil.zip")
                           + "' '" + (site / "ok.png") + "'").c_str()), 0);
    SiteServer server(site.Path());
    ASSERT_GT(server.Port(), 0);
    WriteTextFile(install.Config() + "/tesvan/site.ini", "WebHost=" + server.Host() + "\nImageHost=" + server.Host() + "\n");

    VirtualDisplay display;
    ASSERT_TRUE(display.Ok());
    auto program = install.Start(display.Name());
    XWindows windows(display.Name());
    unsigned long frame = windows.WaitForTitle(kTitle, kStartTimeoutMs);
    ASSERT_NE(frame, 0u) << ReadTextFile(install.StderrPath());
    ASSERT_NE(WaitForEndpoint(install, display.Name(), frame), 0u) << ReadTextFile(install.StderrPath());

    std::string temp = install.Home() + "/temp";
    std::string root = "http://" + server.Host() + "/";
    EXPECT_TRUE(CopyDataChannel::SendCopyData(frame, root + "qsqs/pack.zip", 256));
    EXPECT_TRUE(WaitForCentreColour(display.Name(), site.Path(), 0xD02020, 15000)) << ReadTextFile(install.StderrPath());
    EXPECT_TRUE(FileExists(temp + "/qsqs/pack/pack.zip"));
    EXPECT_TRUE(FileExists(temp + "/qsqs/pack/子 目录/图片 一.png"));

    EXPECT_TRUE(CopyDataChannel::SendCopyData(frame, "/qsqs/evil.ZIP", 256));
    EXPECT_TRUE(WaitForFile(temp + "/qsqs/evil/ok.png", 15000)) << server.Log();
    // The second archive of the session opens its picture as well.
    EXPECT_TRUE(WaitForCentreColour(display.Name(), site.Path(), 0x20D020, 15000)) << ReadTextFile(install.StderrPath());
    EXPECT_FALSE(FileExists(temp + "/qsqs/outside.png"));
    EXPECT_FALSE(FileExists(temp + "/escaped.txt"));
    EXPECT_FALSE(FileExists(install.Home() + "/escaped.txt"));

    ASSERT_TRUE(windows.RequestClose(frame));
    EXPECT_EQ(program->Wait(15000), 0) << ReadTextFile(install.StderrPath());
}
