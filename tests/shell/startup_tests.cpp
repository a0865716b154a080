// The shell's rules without windows: the command line, the update check, the site reads, the
// profile sections, the data folder, the registry file, the desktop launcher and the arithmetic
// of its windows.
#include "CDockPageBar.h"
#include "CMainFrame.h"
#include "CRegistry.h"
#include "CScrollDialog.h"
#include "CTesvanApp.h"
#include "CThreadRunDlg.h"
#include "CWelcomeDlg.h"
#include "CommandIds.h"
#include "DataFolder.h"
#include "DesignerProfile.h"
#include "DesktopShortcut.h"
#include "LayeredFiles.h"
#include "MaskBitmaps.h"
#include "ShellFileTypes.h"
#include "ShellTestSupport.h"
#include "StartupRules.h"
#include "UrlText.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <wx/fileconf.h>
#include <wx/init.h>

namespace {

// wx's base services (strings, config files, dates) for the whole program.
class WxBase : public ::testing::Environment {
public:
    // wxInitializer starts wx in its constructor and shuts it down in its destructor, so the
    // object's lifetime is the span in which the tests may use wx.
    void SetUp() override { m_init = std::make_unique<wxInitializer>(); }
    void TearDown() override { m_init.reset(); }

private:
    std::unique_ptr<wxInitializer> m_init;
};
// The initialiser registers the environment during static initialisation, before RUN_ALL_TESTS can
// start. GoogleTest takes ownership of the object and deletes it, so nothing here may delete it
// through this pointer.
const auto* const g_wxBase = ::testing::AddGlobalTestEnvironment(new WxBase);

// Points the user's folders into a fresh temporary folder for one test.
class UserFolders : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so m_temp already exists here and
    // differs from test to test. The last argument 1 replaces a value inherited from the real
    // session; with 0 the tests would work on the user's own folders.
    void SetUp() override
    {
        setenv("HOME", (m_temp / "user").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_temp / "config").c_str(), 1);
        setenv("TESVAN_HOME", (m_temp / "data").c_str(), 1);
    }
    TempFolder m_temp;
};

// Opens the config on one local file; without the global-file flag no system-wide settings mix in.
// A path that does not exist yet starts as an empty config, which the tests of defaults rely on.
// Changes stay in memory until a flush or the destructor, so the tests read them back through the
// same object.
std::unique_ptr<wxFileConfig> Profile(const std::string& path)
{
    return std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, wxString::FromUTF8(path),
                                          wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
}

} // namespace

struct DueCase {
    const char* lastCheck;
    bool due;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of DueCase.
// Without it a case would be printed as raw bytes, among them a pointer that can change from run
// to run.
void PrintTo(const DueCase& c, std::ostream* os)
{
    *os << '"' << c.lastCheck << '"';
}

class UpdateCheckDue : public ::testing::TestWithParam<DueCase> {};

TEST_P(UpdateCheckDue, QuietForFortyEightHoursEitherWay)
{
    // A fixed moment, noon on 1 May 2010, keeps the result independent of the real clock. The
    // cases below are chosen around it.
    wxDateTime now(1, wxDateTime::May, 2010, 12, 0, 0);
    EXPECT_EQ(StartupRules::IsUpdateCheckDue(GetParam().lastCheck, now), GetParam().due) << GetParam().lastCheck;
}

// The quiet span runs from noon on 29 April to noon on 3 May, and the first four cases sit one
// hour to either side of its two ends. The slashed date without seconds is 24 hours old and must
// still be parsed, or it would count as due. Text that gives no date makes the check due.
INSTANTIATE_TEST_SUITE_P(Moments, UpdateCheckDue, ::testing::Values(
    DueCase{"2010-04-29 13:00:00", false},   // 47 hours ago
    DueCase{"2010-05-03 11:00:00", false},   // 47 hours ahead
    DueCase{"2010-04-29 11:00:00", true},    // 49 hours ago
    DueCase{"2010-05-03 13:00:00", true},    // 49 hours ahead
    DueCase{"2010/4/30 12:00", false},
    DueCase{"not a date", true},
    DueCase{"", true}));

TEST(UpdatePage, ReleaseDateBetweenItsMarkers)
{
    // A date of 0 means that no complete marker pair with a date was found, and it never counts as
    // newer. The first two rows fix the boundary: 20100425 is not newer, 20100426 is. Where two
    // pairs are present the first one wins, even though another follows.
    struct {
        const char* page;
        long date;
        bool newer;
    } cases[] = {
        {"<b>RELEASEDATE:20100426;</b>", 20100426, true},
        {"RELEASEDATE:20100425;", 20100425, false},
        {"RELEASEDATE:20110101;RELEASEDATE:20000101;", 20110101, true},
        {"RELEASEDATE:20100426", 0, false},   // no end marker
        {"RELEASEDATE:;", 0, false},          // nothing between
        {"release 20100426;", 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StartupRules::ReleaseDateOf(c.page), c.date) << c.page;
        EXPECT_EQ(StartupRules::AnnouncesNewerRelease(c.page), c.newer) << c.page;
    }
    // The text ends at the first end marker after the start marker, so the second "]" plays no
    // part.
    EXPECT_EQ(StartupRules::ExtractBetween("a[b]c]", "[", "]"), "b");
    // An end marker counts only behind the start marker: "]" stands before "[" here and nothing
    // closes it, so the result is empty.
    EXPECT_EQ(StartupRules::ExtractBetween("a]b[c", "[", "]"), "");
}

// The probe and the page reads against a stand-in site: statuses, joined lines, failures.
// Only the template editor's hand-over saves back to the path given; files from the desktop,
// one word each, open as any others.
TEST(CommandLine, OnlyTheEditorsHandOverGivesAReturnPath)
{
    // The switch counts only as the first word. The words after it are joined by one blank into a
    // single path, so "/p/my" and "shop.png" give "/p/my shop.png". Without a word after it there
    // is no path to return to and the flag stays false; in a later place it is taken as a plain
    // path.
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> paths;
        bool returnPath;
    } cases[] = {
        {{}, {}, false},
        {{"/p/a.gif"}, {"/p/a.gif"}, false},
        {{"/p/a.png", "/p/b.jpg", "/p/my shop.png"}, {"/p/a.png", "/p/b.jpg", "/p/my shop.png"}, false},
        {{"--return-path", "/p/a.jpg"}, {"/p/a.jpg"}, true},
        {{"--return-path", "/p/my", "shop.png"}, {"/p/my shop.png"}, true},
        {{"--return-path"}, {}, false},
        {{"/p/a.jpg", "--return-path"}, {"/p/a.jpg", "--return-path"}, false},
    };
    for (const Case& c : cases) {
        StartupRules::CommandLineFile given = StartupRules::ParseCommandLine(c.words);
        EXPECT_EQ(given.paths, c.paths);
        EXPECT_EQ(given.returnPath, c.returnPath) << c.words.size();
    }
}

TEST(SiteReads, ProbeStatusesAndPageText)
{
    TempFolder root;
    WriteTextFile(root / "index.html", "ok");
    WriteTextFile(root / "page.htm", "line one\r\nline two\nRELEASEDATE:20100426;\n");
    // Held by pointer so that the site can be stopped in the middle of the test, for the check
    // that nothing answers.
    auto site = std::make_unique<SiteServer>(root.Path());
    ASSERT_GT(site->Port(), 0);
    std::string base = "http://" + site->Host();

    EXPECT_EQ(UrlText::StatusOf(base + "/", StartupRules::kProbeAgent), 200);
    // A redirect is reported as it comes, not followed: the status is 302 and not that of the page
    // it leads to. IsReachableStatus then accepts it as a sign that the site is up.
    EXPECT_EQ(UrlText::StatusOf(base + "/redirect/", StartupRules::kProbeAgent), 302);
    EXPECT_EQ(UrlText::StatusOf(base + "/missing/", StartupRules::kProbeAgent), 404);
    EXPECT_TRUE(StartupRules::IsReachableStatus(302));
    EXPECT_FALSE(StartupRules::IsReachableStatus(404));
    // The log holds what the site has received, so this must come after the probes that send
    // kProbeAgent.
    EXPECT_NE(site->Log().find("/ InetURL:/1.0"), std::string::npos);

    // Both CRLF and LF are dropped with nothing put in their place, which is why "line one" and
    // "line two" run together. The release marker comes through whole.
    EXPECT_EQ(UrlText::ReadText(base + "/page.htm", "Tesvan"), "line oneline twoRELEASEDATE:20100426;");
    // A page that is not found gives empty text, not the body of the server's error page.
    EXPECT_EQ(UrlText::ReadText(base + "/none.htm", "Tesvan"), "");
    // A Chinese name with a space is read as the file it names; an address already escaped and
    // the query's punctuation go as they stand.
    WriteTextFile(root / "中文 页.htm", "found");
    EXPECT_EQ(UrlText::ReadText(base + "/中文 页.htm", "Tesvan"), "found");
    EXPECT_EQ(UrlText::ForRequest("http://a.test/p.php?x=1&y=%E4%B8%AD#top"), "http://a.test/p.php?x=1&y=%E4%B8%AD#top");
    // Characters outside ASCII are escaped byte by byte from their UTF-8 form, so 中 becomes
    // %E4%B8%AD; the blank becomes %20 and the quote %22.
    EXPECT_EQ(UrlText::ForRequest("http://a.test/中 \"x\""), "http://a.test/%E4%B8%AD%20%22x%22");

    // A quitting program ends its reads: nothing is read once the cancel flag is set.
    std::atomic<bool> cancel{true};
    // The same address answered 200 above, so the 0 comes from the flag and not from the site. A
    // status of 0 stands for no answer at all.
    EXPECT_EQ(UrlText::StatusOf(base + "/", StartupRules::kProbeAgent, 4000, &cancel), 0);
    EXPECT_EQ(UrlText::ReadText(base + "/page.htm", "Tesvan", 4000, 1 << 20, &cancel), "");

    // Nothing listens on a port just released: no answer, quickly.
    int port = site->Port();
    // The port has to be read before this line, because the server object is gone after it.
    site.reset();
    EXPECT_EQ(UrlText::StatusOf("http://127.0.0.1:" + std::to_string(port) + "/", "x", 2000), 0);
    EXPECT_EQ(UrlText::WithScheme("www.example.invalid"), "http://www.example.invalid");
}

TEST_F(UserFolders, TextToolDefaultsAndRoundTrip)
{
    auto config = Profile(m_temp / "a.ini");
    // Starts zeroed, so the non-zero values checked below can only come from the reader's
    // defaults.
    PxTextInfo info{};
    ReadTextToolSection(*config, info);
    EXPECT_EQ(FaceNameToUtf8(info.lfont), "宋体");
    EXPECT_EQ(info.fcolor, 0xA0FFFFu);
    EXPECT_EQ(info.bcolor, 0x6020u);
    EXPECT_EQ(info.opaque, 1);
    EXPECT_EQ(info.b_round, kDefaultCornerSize);
    EXPECT_EQ(info.b_opacity, 0.0f);

    // Written at close and read at the next start, every value comes back as it was, the
    // corner size under the one key it is read with.
    config->Write("/TextTool/opacity", 29L);
    config->Write("/TextTool/roundradius", 7L);
    config->Write("/TextTool/lfFaceName", wxString::FromUTF8("黑体"));
    // The same info is filled again, so the stored values must replace the defaults left by the
    // first read.
    ReadTextToolSection(*config, info);
    // A second, empty profile shows what the writer itself stores; in the first one the keys set
    // by hand above would hide a value it left out.
    auto written = Profile(m_temp / "b.ini");
    WriteTextToolSection(*written, info);
    // The fallback of -1 differs from the expected value, so a missing key fails the check.
    EXPECT_EQ(written->ReadLong("/TextTool/opacity", -1), 29);
    EXPECT_EQ(written->ReadLong("/TextTool/roundradius", -1), 7);
    EXPECT_FALSE(written->HasEntry("/TextTool/r_radius"));
    EXPECT_EQ(written->Read("/TextTool/lfFaceName").utf8_string(), "黑体");
}

TEST(FaceName, CutAtACharacterBoundary)
{
    // The face name field has 32 bytes, one of them for the ending zero, which leaves 31. Each of
    // these characters takes two bytes in GBK, so 31 bytes would split the sixteenth; the cut
    // falls back to 30 bytes, fifteen whole characters. The single-byte name further down can use
    // all 31.
    LOGFONTA font{};
    SetFaceName(font, "一二三四五六七八九十一二三四五六七八九十");   // 40 GBK bytes
    EXPECT_EQ(std::strlen(font.lfFaceName), 30u);
    EXPECT_EQ(FaceNameToUtf8(font), "一二三四五六七八九十一二三四五");
    SetFaceName(font, "Arial Unicode MS with a long tail name");
    EXPECT_EQ(std::strlen(font.lfFaceName), 31u);
}

TEST_F(UserFolders, ScreenSectionKeepsTheWindowReachable)
{
    wxSize screen(1024, 768);
    auto maximized = Profile(m_temp / "max.ini");
    // For a maximized window only the state is of use: its rectangle is that of the screen, so no
    // position is stored. A minimized window likewise stores none.
    WriteScreenSection(*maximized, true, false, wxRect(0, 0, 1024, 768), screen);
    EXPECT_EQ(maximized->ReadLong("/Screen/maximized", -1), 1);
    EXPECT_FALSE(maximized->HasEntry("/Screen/left"));

    auto iconic = Profile(m_temp / "icon.ini");
    WriteScreenSection(*iconic, false, true, wxRect(0, 0, 10, 10), screen);
    EXPECT_EQ(iconic->ReadLong("/Screen/maximized", -1), 0);
    EXPECT_FALSE(iconic->HasEntry("/Screen/left"));

    auto normal = Profile(m_temp / "normal.ini");
    // Left and top are held 100 pixels inside the screen: 1024 - 100 = 924 and 768 - 100 = 668.
    // Right and bottom come from the rectangle as given, 2000 + 300 and 900 + 200, so right minus
    // left is not the window's width here.
    WriteScreenSection(*normal, false, false, wxRect(2000, 900, 300, 200), screen);
    EXPECT_EQ(normal->ReadLong("/Screen/left", -1), 924);
    EXPECT_EQ(normal->ReadLong("/Screen/top", -1), 668);
    EXPECT_EQ(normal->ReadLong("/Screen/right", -1), 2300);
    EXPECT_EQ(normal->ReadLong("/Screen/bottom", -1), 1100);
}

TEST_F(UserFolders, SeedingCopiesOnlyWhatIsMissing)
{
    std::string shipped = m_temp / "shipped";
    std::string user = DataFolder::UserFolder();
    // The folder comes back with a slash at its end, although TESVAN_HOME was set without one. The
    // lines below append file names to it directly.
    EXPECT_EQ(user, m_temp / "data/");
    WriteTextFile(shipped + "/welcome.bmp", "shipped");
    WriteTextFile(shipped + "/KTMB/preset.ini", "shipped preset");
    WriteTextFile(user + "welcome.bmp", "the user's own");
    std::string error;
    ASSERT_TRUE(DataFolder::Seed(shipped, user, &error)) << error;
    EXPECT_EQ(ReadTextFile(user + "welcome.bmp"), "the user's own");
    EXPECT_EQ(ReadTextFile(user + "KTMB/preset.ini"), "shipped preset");
    // A shipped folder that does not exist counts as nothing to copy, not as a failure.
    EXPECT_TRUE(DataFolder::Seed(m_temp / "no-such-folder", user, &error));

    // TESVAN_HOME goes first, so it must be unset before XDG_DATA_HOME can take effect. That one
    // names a folder shared by programs, hence the "tesvan/" added to it, while TESVAN_HOME is
    // used as it stands.
    unsetenv("TESVAN_HOME");
    setenv("XDG_DATA_HOME", (m_temp / "xdg").c_str(), 1);
    EXPECT_EQ(DataFolder::UserFolder(), m_temp / "xdg/tesvan/");
    // SetUp does not set this variable, so it would otherwise stay in the process for the tests
    // that follow.
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DataFolder::ProgramBeside("update.exe"), DataFolder::ExecutableFolder() + "update");
}

TEST_F(UserFolders, RegistryKeysPersistInTheirFile)
{
    CRegistry registry(HKEY_CURRENT_USER);
    EXPECT_FALSE(registry.VerifyKey("Software\\Tesvan"));
    // Values go to the current key, which CreateKey or Open sets; a failed VerifyKey does not
    // select one.
    EXPECT_FALSE(registry.Write("RUNAG", 0)) << "no current key";
    ASSERT_TRUE(registry.CreateKey("Software\\Tesvan"));
    EXPECT_TRUE(registry.Write("RUNAG", 0));
    EXPECT_TRUE(registry.Write("tesvan_update", std::string("2010-05-01 12:00:00")));
    registry.Close();

    // A second object, opened after the first is closed, shows that the values come from the file
    // and not from the first object's memory.
    CRegistry again(HKEY_CURRENT_USER);
    // The parent key was never created by itself: it exists because a key lies below it. The
    // trailing backslash is accepted.
    EXPECT_TRUE(again.Open("Software\\"));
    ASSERT_TRUE(again.Open("Software\\Tesvan"));
    // Starts at 1 so that the stored 0 can be told from a variable left untouched.
    int runWizard = 1;
    std::string lastCheck;
    EXPECT_TRUE(again.Read("RUNAG", runWizard));
    EXPECT_EQ(runWizard, 0);
    EXPECT_TRUE(again.Read("tesvan_update", lastCheck));
    EXPECT_EQ(lastCheck, "2010-05-01 12:00:00");
    EXPECT_FALSE(again.Read("lastPath0", lastCheck));
    // The two roots are kept apart: a key made under the current user does not appear under the
    // local machine.
    EXPECT_FALSE(CRegistry(HKEY_LOCAL_MACHINE).VerifyKey("Software\\Tesvan"));
    EXPECT_EQ(CRegistry::FilePath(), m_temp / "config/tesvan/registry.ini");
}

TEST_F(UserFolders, DesktopLauncherToTheTemplateEditor)
{
    EXPECT_EQ(DesktopLauncherPath("铺铺"), m_temp / "user/Desktop/铺铺.desktop") << "without user-dirs.dirs";
    // The folder that user-dirs.dirs names need not exist yet: the launcher makes it.
    std::string desktop = m_temp / "user/Schreibtisch";
    // This file is looked for under XDG_CONFIG_HOME, and the $HOME in it is replaced by the value
    // that SetUp gave.
    WriteTextFile(m_temp / "config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    std::string link = DesktopLauncherPath("铺铺");
    EXPECT_EQ(link, desktop + "/铺铺.desktop");

    EXPECT_FALSE(CreateDesktopShortcut(m_temp / "bin/pupu", link)) << "no target";
    // The blank and the dollar sign are there to test the quoting in the launcher's text.
    std::string target = m_temp / "my $tools/pupu";
    WriteTextFile(target, "#!/bin/sh\n", true);
    ASSERT_TRUE(CreateDesktopShortcut(target, link));
    std::string text = ReadTextFile(link);
    EXPECT_NE(text.find("Name=铺铺\n"), std::string::npos);
    // The file holds two backslashes before the dollar sign. Inside a quoted Exec argument the
    // dollar needs one, and the desktop entry format's own string escaping doubles it. Path is a
    // plain string without that quoting, so the dollar stands bare there.
    EXPECT_NE(text.find("Exec=\"" + m_temp.Path() + "/my \\\\$tools/pupu\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Path=" + m_temp.Path() + "/my $tools\n"), std::string::npos) << text;

    // A launcher already at that path is kept, and the call reports failure instead of replacing
    // it.
    WriteTextFile(link, "the user's own");
    EXPECT_FALSE(CreateDesktopShortcut(target, link));
    EXPECT_EQ(ReadTextFile(link), "the user's own");
    // An entry is one line of the file, so a path with a line break cannot be held; the empty
    // value signals that.
    EXPECT_EQ(LauncherExecValue("/a\nb"), "");
}

// The desktop files are written once; a start that finds them as they are rebuilds no cache.
// The designer's entry holds an odd program path in a form the desktop's own checker accepts.
TEST_F(UserFolders, FileTypesAreWrittenOnceAndValid)
{
    const std::string data = m_temp / "user/.local/share";
    const std::string designer = m_temp / "my \"$tools\"/Tesvan";
    WriteTextFile(designer, "#!/bin/sh\n", true);
    // The flags in the result tell which files were changed by this call, and RefreshCommands
    // builds its list from them. The editor at bin/pupu is deliberately not created, so its entry
    // has to be left out.
    ShellFileTypes::Written first = ShellFileTypes::WriteFiles(data, designer, m_temp / "bin/pupu");
    EXPECT_TRUE(first.mime && first.entries);
    EXPECT_EQ(ShellFileTypes::RefreshCommands(data, first).size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(data + "/applications/tesvan-pupu.desktop")) << "no editor, no entry";
    EXPECT_NE(ReadTextFile(data + "/mime/packages/tesvan.xml").find("<glob pattern=\"*.tvc\"/>"), std::string::npos);

    // The same paths give the same contents, so nothing is written, both flags stay false and the
    // command list is empty.
    ShellFileTypes::Written again = ShellFileTypes::WriteFiles(data, designer, m_temp / "bin/pupu");
    EXPECT_FALSE(again.mime || again.entries);
    EXPECT_TRUE(ShellFileTypes::RefreshCommands(data, again).empty());

    const std::string entry = data + "/applications/tesvan.desktop";
    EXPECT_NE(ReadTextFile(entry).find("MimeType=application/x-tesvan-design;"), std::string::npos);
    // The checker is an optional program, so the test asks the shell for it first and skips this
    // part on a machine without it.
    if (system("command -v desktop-file-validate >/dev/null") == 0) {
        std::string command = "desktop-file-validate '" + entry + "'";
        EXPECT_EQ(system(command.c_str()), 0) << ReadTextFile(entry);
    }
    EXPECT_EQ(ShellFileTypes::DesignerEntry("/a\nb"), "");
}

// The browser is started this way from a worker: the arguments split at blanks, and the call
// returns only when the program has ended.
TEST(RunAndWait, SplitsArgumentsAndWaitsForTheEnd)
{
    TempFolder temp;
    std::string script = temp / "record";
    // The script writes its output only after 0.3 seconds, so the file can be read below only if
    // the call really waited. It puts a "|" behind each argument, which makes the splitting
    // visible.
    WriteTextFile(script, "#!/bin/sh\nsleep 0.3\nprintf '%s|' \"$@\" > \"$0.out\"\n", true);
    bool ran = false;
    // The flag is written by the worker and read here, which is sound only after the join.
    std::thread worker([&] { ran = CTesvanApp::RunAndWait(script, "123:0,0,10,10|http://h/a  b"); });
    worker.join();
    EXPECT_TRUE(ran);
    // The two blanks before "b" make one split and no empty argument. The "|" within the first
    // argument arrives as a plain character, not as a shell pipe.
    EXPECT_EQ(ReadTextFile(script + ".out"), "123:0,0,10,10|http://h/a|b|");
    EXPECT_FALSE(CTesvanApp::RunAndWait(temp / "missing", ""));
}

TEST(ScrollStrip, StepsAcrossAndDown)
{
    ScrollSteps exact;
    exact.UpdateRanges(wxSize(600, 145), wxSize(600, 145));
    EXPECT_EQ(exact.hMax, 0);
    EXPECT_EQ(exact.vMax, 0);
    EXPECT_EQ(exact.HorizontalChange(ScrollSteps::PAGE_FORWARD, 0), 0);

    ScrollSteps wide;
    // The content is 100 wider and 45 lower than the view. A step is 8 pixels across and 4 down; a
    // negative overflow is kept as it is, but the range that follows from it is 0.
    wide.UpdateRanges(wxSize(700, 100), wxSize(600, 145));
    EXPECT_EQ(wide.hOverflow, 12);   // 100 / 8
    EXPECT_EQ(wide.vOverflow, -11);  // -45 / 4 toward zero
    EXPECT_EQ(wide.vMax, 0);
    // The change functions return how far to move and leave the position alone, which is why the
    // calls that follow still start from 0. The answer is held within the range: a thumb at 40
    // gives 12.
    EXPECT_EQ(wide.HorizontalChange(ScrollSteps::PAGE_FORWARD, 0), 8);
    EXPECT_EQ(wide.HorizontalChange(ScrollSteps::THUMB_TRACK, 40), 12);
    EXPECT_EQ(wide.HorizontalChange(ScrollSteps::TO_END, 0), 12);
    // The caller has to apply the change itself, so the test sets the position. A page back would
    // be 8 steps, but only 5 are left before the start.
    wide.hPos = 5;
    EXPECT_EQ(wide.HorizontalChange(ScrollSteps::PAGE_BACK, 0), -5);
    EXPECT_EQ(wide.HorizontalChange(ScrollSteps::OTHER, 0), 0);

    ScrollSteps tall;
    tall.UpdateRanges(wxSize(600, 200), wxSize(600, 145));
    // 55 pixels too tall, divided by 4 and cut to whole steps, gives 13.
    EXPECT_EQ(tall.vMax, 13);
    EXPECT_EQ(tall.VerticalChange(ScrollSteps::PAGE_FORWARD, 0), 13);
    EXPECT_EQ(tall.VerticalChange(ScrollSteps::LINE_FORWARD, 0), 1);
    EXPECT_EQ(tall.VerticalChange(ScrollSteps::LINE_BACK, 0), 0);
}

TEST(PleaseWait, PulsesBetween170And250)
{
    PulseAlpha pulse;
    std::vector<int> seen;
    for (int i = 0; i < 34; i++)
        seen.push_back(pulse.Step());
    // The first step gives 110, below the range the pulse later keeps to. The upper end 250 comes
    // twice in a row at each turn, the lower end 170 once. The parts add up to 15 + 1 + 8 + 8 + 1
    // + 1 = 34 values, the number of steps taken.
    std::vector<int> expected;
    for (int a = 110; a <= 250; a += 10)
        expected.push_back(a);
    expected.push_back(250);
    for (int a = 240; a >= 170; a -= 10)
        expected.push_back(a);
    for (int a = 180; a <= 250; a += 10)
        expected.push_back(a);
    expected.push_back(250);
    expected.push_back(240);
    // Has no effect while the loop above takes 34 steps; with fewer it cuts the expected list to
    // match.
    expected.resize(seen.size());
    EXPECT_EQ(seen, expected);
}

TEST(Placement, SplashAndStatusProgress)
{
    // Centred: (1024 - 500) / 2 = 262 and (768 - 300) / 2 = 234.
    EXPECT_EQ(CWelcomeDlg::PlaceOnScreen(wxSize(500, 300), wxSize(1024, 768)), wxPoint(262, 234));
    // The bar does not keep a fixed distance from the right edge: at a width of 600 that distance
    // is 400, at 1000 it is 460.
    EXPECT_EQ(CMainFrame::ProgressBarX(600), 200);
    EXPECT_EQ(CMainFrame::ProgressBarX(1000), 540);
    // wxWidgets limits command ids to 32767, so a larger number is moved down by 16384: 32872
    // becomes 16488. CommandNumber undoes this, and a small number such as 1143 passes unchanged.
    EXPECT_EQ(CommandId(32872), 16488);
    EXPECT_EQ(CommandNumber(CommandId(33085)), 33085);
    EXPECT_EQ(CommandId(1143), 1143);
}

// The files the designer ships, made by the build: the splash, the template logo and the
// default photo frame with its eight pieces around a transparent middle.
TEST(ShippedData, SplashLogoAndDefaultFrame)
{
    std::string data = std::string(TESVAN_BINARY_DIR) + "/bin/data/";
    PxImage splash((data + "welcome.bmp").c_str(), PXIMAGE_FORMAT_BMP);
    ASSERT_TRUE(splash.IsValid());
    EXPECT_EQ(splash.GetWidth(), 500u);
    EXPECT_EQ(splash.GetHeight(), 300u);

    PxImage logo((data + "mblogo.png").c_str(), PXIMAGE_FORMAT_PNG);
    ASSERT_TRUE(logo.IsValid()) << logo.GetLastError();
    EXPECT_TRUE(logo.AlphaIsValid());

    PxImage frame;
    std::string error;
    ASSERT_TRUE(LoadLayeredFile(data + "default.tvk", frame, &error)) << error;
    // The template still reports its size, so a width alone does not show that an image has
    // pixels.
    EXPECT_FALSE(frame.IsValid()) << "a frame template has no pixels of its own";
    EXPECT_EQ(frame.GetWidth(), 320u);
    ASSERT_EQ(frame.GetNumLayers(), 8);
    EXPECT_EQ(frame.GetFrameKind(), PXFRAME_GEOMETRY);
    const PxFrameGeometry& g = frame.GetFrameGeometry();
    EXPECT_EQ(g.rcTopLeft.right, 40);
    EXPECT_EQ(g.rcInset.left, 20);
    for (int k = 0; k < 8; k++) {
        PxImage* piece = frame.GetLayer(k);
        // Stops the test at once on a missing layer, since the lines below use the pointer.
        ASSERT_TRUE(piece && piece->IsValid()) << k;
        EXPECT_EQ(piece->GetWidth(), 40u) << k;
        EXPECT_TRUE(piece->AlphaIsValid()) << k;
    }
    // The outer edge of a corner is covered, the inner corner of the top edge piece is open.
    EXPECT_EQ(frame.GetLayer(0)->AlphaGet(0, 39), 255);
    // The open side of the top edge piece is at y = 0, so rows are counted from the bottom of a
    // piece upwards.
    EXPECT_EQ(frame.GetLayer(1)->AlphaGet(20, 0), 0);

    PxImage broken;
    TempFolder temp;
    // The opening bytes alone must not be enough for the loader to accept a file.
    WriteTextFile(temp / "broken.tvk", "TVC\r\n not really");
    EXPECT_FALSE(LoadLayeredFile(temp / "broken.tvk", broken, &error));
}

TEST(MaskBitmaps, KeyColourBecomesMask)
{
    // Three pixels for three cases: the key colour, an ordinary colour, and black, which is also
    // what the key turns into in the colour image.
    wxImage source(3, 1);
    source.SetRGB(0, 0, 255, 0, 0);
    source.SetRGB(1, 0, 10, 20, 30);
    source.SetRGB(2, 0, 0, 0, 0);
    wxImage mask, colour;
    ASSERT_TRUE(CreateMaskBitmaps(source, wxColour(255, 0, 0), mask, colour));
    // A key pixel becomes white in the mask and black in the colour image; another pixel is black
    // in the mask and keeps its colour.
    EXPECT_EQ(mask.GetRed(0, 0), 255);
    EXPECT_EQ(colour.GetRed(0, 0), 0);
    EXPECT_EQ(mask.GetRed(1, 0), 0);
    EXPECT_EQ(colour.GetBlue(1, 0), 30);
    EXPECT_EQ(mask.GetRed(2, 0), 0) << "black that is not the key stays";
    // An image without data is refused through the return value.
    EXPECT_FALSE(CreateMaskBitmaps(wxImage(), *wxRED, mask, colour));
}
