// The browser's rules that need no window: the command line, the window rectangle, the
// readers of the site's answers and pages, tab labels and the site host setting.
#include "BrowserTestSupport.h"
#include "FailedLoads.h"
#include "FlatTabCtrl.h"
#include "IEView.h"
#include "OExploreApp.h"
#include "SiteHosts.h"
#include "TakenLoads.h"

#include <gtest/gtest.h>

using namespace BrowserTest;

namespace {

struct CommandLineCase {
    std::vector<std::string> args;
    bool ok;
    unsigned long caller;
    std::string rectText, address;
};

} // namespace

TEST(BrowserCommandLine, SplitsTheFirstArgumentThatIsNoFlag)
{
    const CommandLineCase cases[] = {
        { { "1234:0,29,800,600|http://h/a" }, true, 1234, "0,29,800,600", "http://h/a" },
        // Only the first '|' splits; colons and bars of the address stay in it.
        { { "1234:0,29,800,600|http://h/p.php?a=1|b:c" }, true, 1234, "0,29,800,600", "http://h/p.php?a=1|b:c" },
        { { "-x", "/y", "55:1,2,3,4|", "later" }, true, 55, "1,2,3,4", "" },
        { { " 77z:1,2|u" }, true, 77, "1,2", "u" },
        { { "abc:1,2,3,4|u" }, true, 0, "1,2,3,4", "u" },
        { {}, false, 0, "", "" },
        { { "-5:1,2,3,4|u" }, false, 0, "", "" },          // a flag, so no argument at all
        { { "1234:0,29,800,600" }, false, 0, "", "" },      // no bar
        { { "1234,0,29,800,600|u" }, false, 0, "", "" },    // no colon before the bar
        { { "1234|u:1,2,3,4" }, false, 0, "", "" },         // the colon lies in the address
    };
    for (const CommandLineCase& c : cases) {
        std::vector<char*> argv { const_cast<char*>("TesvanIE") };
        for (const std::string& a : c.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        BrowserStart start;
        std::string error;
        bool ok = COExploreApp::ParseCommandLine(int(argv.size()), argv.data(), start, &error);
        std::string name = c.args.empty() ? "(none)" : c.args.back();
        ASSERT_EQ(ok, c.ok) << name << ": " << error;
        if (!ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(start.caller, c.caller) << name;
        EXPECT_EQ(start.rectText, c.rectText) << name;
        EXPECT_EQ(start.address, c.address) << name;
    }
}

TEST(BrowserCommandLine, RectangleNeedsExactlyFourNumbers)
{
    struct Case {
        const char* text;
        bool ok;
        RECT rect;
    };
    const Case cases[] = {
        { "0,29,800,600", true, { 0, 29, 800, 629 } },
        { "0,29,,800,600", true, { 0, 29, 800, 629 } },     // a doubled comma is one separator
        { ",0,29,800,600,", true, { 0, 29, 800, 629 } },
        { "-10,-20,100,50", true, { -10, -20, 90, 30 } },   // negative values pass through
        { " 5,6x,7,8", true, { 5, 6, 12, 14 } },            // read as atoi reads
        { "1,2,3", false, {} },
        { "1,2,3,4,5", false, {} },
        { "", false, {} },
        { ",,,", false, {} },
        { "2147483647,0,10,10", true, { 2147483647, 0, 2147483647, 10 } },   // no overflow
    };
    for (const Case& c : cases) {
        RECT r {};
        ASSERT_EQ(COExploreApp::ParseWindowRect(c.text, r), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(r.left, c.rect.left) << c.text;
        EXPECT_EQ(r.top, c.rect.top) << c.text;
        EXPECT_EQ(r.right, c.rect.right) << c.text;
        EXPECT_EQ(r.bottom, c.rect.bottom) << c.text;
    }
}

TEST(BrowserReports, ExtractBetweenFindsTheFirstPair)
{
    EXPECT_EQ(CIEView::ExtractBetween("a[x]b[y]", "[", "]", false), "x");
    EXPECT_EQ(CIEView::ExtractBetween("a<!--s-->in<!--e-->", "<!--S-->", "<!--E-->", true), "in");
    EXPECT_EQ(CIEView::ExtractBetween("a<!--S-->in<!--E-->", "<!--S-->", "<!--E-->", true), "");
    EXPECT_EQ(CIEView::ExtractBetween("[]", "[", "]", false), "");      // nothing between
    EXPECT_EQ(CIEView::ExtractBetween("x]y[z", "[", "]", false), "");   // no close after open
    EXPECT_EQ(CIEView::ExtractBetween("xyz", "[", "]", false), "");
}

TEST(BrowserReports, ArchiveAddressFromTheSitesAnswer)
{
    const std::string link = "http://h/qsqs/home/down.php?ac=down&id=7";
    struct Case {
        const char* answer;
        const char* expected;
    };
    const Case cases[] = {
        { "upload/./pack.zip", "http://h/qsqs/home/upload/pack.zip" },   // relative: the link's folder
        { "http://h/a/./b/./c.rar", "http://h/a/b/c.rar" },
        { "https://h/secure/c.zip", "https://h/secure/c.zip" },          // absolute as well
        { "http://h/a.zip?x=1", "" },                                     // query after the extension
        { "http://h/setup.exe", "" },
        { "no-extension", "" },
        { "http://h/a.7z", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CIEView::ArchiveAddress(link, c.answer), c.expected) << c.answer;
    EXPECT_EQ(CIEView::ArchiveAddress(link, CIEView::ToLowerAscii("Upload/PACK.ZIP")),
              "http://h/qsqs/home/upload/pack.zip");
}

TEST(BrowserReports, UploadAddressBetweenThePictureMarkers)
{
    struct Case {
        const char* html;
        const char* expected;
    };
    const Case cases[] = {
        { "x<!--pic_start--><a onclick=\"copytext('http://h/photo/2010/x.jpg')\"><!--pic_end-->",
          "http://h/photo/2010/x.jpg" },
        // The closing quote is looked for from ten characters into the address on.
        { "<!--pic_start-->copytext('ab') then 'far'<!--pic_end-->", "ab') then " },
        { "<!--pic_start-->copytext('ab')<!--pic_end-->", "" },
        { "copytext('http://h/outside.jpg')<!--pic_start--><!--pic_end-->", "" },
        { "<!--pic_start-->copytext('http://h/no-quote.jpg<!--pic_end-->", "" },
        { "copytext('http://h/x.jpg')", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CIEView::UploadAddress(c.html), c.expected) << c.html;
}

TEST(BrowserReports, AddressTests)
{
    EXPECT_TRUE(CIEView::IsDownloadLink("http://h/down.php?ac=down&id=1"));
    EXPECT_FALSE(CIEView::IsDownloadLink("ac=down&id=1"));   // only after the first character
    EXPECT_FALSE(CIEView::IsDownloadLink("http://h/down.php?ac=up"));
    EXPECT_TRUE(CIEView::IsDesignerPage("http://h/qsqs/home/pilo.php?ac=top&kid=1"));
    EXPECT_FALSE(CIEView::IsDesignerPage("http://h/qsqs/home/pilo.php?ac=class"));
    // Only the site's own host counts, its port included.
    EXPECT_TRUE(CIEView::IsSiteAddress("http://www.h.com:8080/qsqs/home/pilo.php?ac=top", "WWW.h.com:8080"));
    EXPECT_FALSE(CIEView::IsSiteAddress("http://evil.com/x?u=www.h.com/pilo.php?ac=top", "www.h.com"));
    EXPECT_FALSE(CIEView::IsSiteAddress("http://www.h.com.evil.com/down.php?ac=down", "www.h.com"));
    EXPECT_FALSE(CIEView::IsSiteAddress("http://www.h.com@evil.com/", "www.h.com"));
    EXPECT_FALSE(CIEView::IsSiteAddress("www.h.com/down.php?ac=down", "www.h.com"));
    EXPECT_TRUE(CIEView::IsAlbumPage("http://www.site.cn/qsqs/home/space.php?do=album&id=5", "WWW.Site.cn"));
    EXPECT_FALSE(CIEView::IsAlbumPage("http://other/qsqs/home/space.php?do=album&id=5", "www.site.cn"));
}

TEST(BrowserReports, ReadUrlTextJoinsLinesAndRefusesOtherSchemes)
{
    TempFolder folder;
    SiteServer site;
    ASSERT_TRUE(site.Start(folder / "site.log"));
    std::string error;
    EXPECT_EQ(CIEView::ReadUrlText(site.Url("qsqs/home/down.php?ac=down&id=7&downtype=1"), false, &error),
              "upload/./Pack.ZIP") << error;
    EXPECT_EQ(CIEView::ReadUrlText(site.Url("qsqs/home/down.php"), true), "upload/./pack.zip");
    bool logged = false;
    for (const std::string& line : site.Requests())
        logged |= line == "GET /qsqs/home/down.php?ac=down&id=7&downtype=1 OExplore";
    EXPECT_TRUE(logged) << "the fetch carries its query and the agent text";

    EXPECT_EQ(CIEView::ReadUrlText(site.Url("missing.php"), false, &error), "");
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(CIEView::ReadUrlText("file:///etc/hostname", false, &error), "");
    EXPECT_EQ(CIEView::ReadUrlText("http://127.0.0.1:1/x", false, &error), "");
}

TEST(BrowserTabs, LongLabelsKeepTwentyFiveBytes)
{
    EXPECT_EQ(CFlatTabCtrl::ShortLabel(wxString(40, 'a')), wxString(25, 'a') + "...");
    // Characters outside ASCII count as two bytes, and are never cut in half.
    wxString chinese = wxString::FromUTF8("一二三四五六七八九十一二三四五");
    EXPECT_EQ(CFlatTabCtrl::ShortLabel(chinese), wxString::FromUTF8("一二三四五六七八九十一二..."));
    EXPECT_EQ(CFlatTabCtrl::ShortLabel("a" + chinese), "a" + wxString::FromUTF8("一二三四五六七八九十一二..."));
}

TEST(BrowserSettings, SiteHostComesFromTheSettingsFile)
{
    TempFolder folder;
    setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
    EXPECT_EQ(SiteHosts::GetWebHost(), SiteHosts::kDefaultWebHost);
    WriteFile(folder / "tesvan/site.ini", "[Site]\nWebHost = 127.0.0.1:8080\nImageHost=img.example\n");
    EXPECT_EQ(SiteHosts::GetWebHost(), "127.0.0.1:8080");
    EXPECT_EQ(SiteHosts::GetImageHost(), "img.example");
    EXPECT_EQ(SiteHosts::GetWebRoot(), "http://127.0.0.1:8080/");
    // A value that is no host name cannot reshape the addresses built from it.
    WriteFile(folder / "tesvan/site.ini", "WebHost=evil.example/path?x=\n");
    EXPECT_EQ(SiteHosts::GetWebHost(), SiteHosts::kDefaultWebHost);
    EXPECT_EQ(COExploreApp::GetProfilePath(), folder / "tesvan/TesvanIE.ini");
}

int main(int argc, char** argv)
{
    return RunTests(argc, argv, false, false);
}

// The engine's report that a load we took over ended may come before or after our read of the
// page has ended and handed it over; neither order may show the site as unreachable, while a
// real failure of the same page later still counts.
TEST(BrowserTakenLoads, TheEngineEndingALoadWeTookIsNoFailureInEitherOrder)
{
    const std::string page = "http://127.0.0.1:1/a.htm";
    for (bool reportFirst : { true, false }) {
        TakenLoads loads;
        loads.TakeOver(page);
        if (!reportFirst)
            loads.Handed(page);
        EXPECT_TRUE(loads.EndsTakenLoad(page, true)) << reportFirst;
        if (reportFirst)
            loads.Handed(page);
        EXPECT_TRUE(loads.IsHanded(page));
        EXPECT_FALSE(loads.EndsTakenLoad(page, true)) << "each takeover ends once";
        EXPECT_FALSE(loads.EndsTakenLoad(page, false)) << "a lost connection stays a failure";
    }
    TakenLoads loads;
    loads.TakeOver(page);
    EXPECT_FALSE(loads.EndsTakenLoad(page, false)) << "a load we took can still fail for want of the site";
    EXPECT_FALSE(loads.EndsTakenLoad("http://127.0.0.1:1/b.htm", true)) << "another page's interruption";
    EXPECT_TRUE(loads.EndsTakenLoad(page, true));
}

// Our page for a failed load is put in its place a moment after the engine told of the
// failure; whatever the engine tells meanwhile (the end of the new load that stopped it, taken
// over by us) must not turn a stopped load into an unreachable site, and a load begun since
// keeps its page.
TEST(BrowserFailedLoads, OurPageGoesOnlyWhereTheFailedLoadIsStillTheLastWord)
{
    const std::string slow = "http://127.0.0.1:1/slow.htm", asked = "http://127.0.0.1:1/asked.htm";
    struct Case {
        const char* what;
        std::function<void(FailedLoads&)> meanwhile;
        bool stopped, superseded;
    };
    const std::vector<Case> cases = {
        {"a failure for want of the site, nothing since", [](FailedLoads&) {}, false, false},
        {"a stop, nothing since", [](FailedLoads&) {}, true, true},
        {"a stop, then the new load's end", [&](FailedLoads& l) { l.Started(); l.Failed(asked, true); }, true, true},
        {"a stop, then the new load failing too", [&](FailedLoads& l) { l.Started(); l.Failed(asked, false); }, true,
         true},
        {"a failure, then another page asked for", [](FailedLoads& l) { l.Started(); }, false, true},
    };
    for (const Case& c : cases) {
        FailedLoads loads;
        loads.Started();
        loads.Failed(slow, c.stopped);
        c.meanwhile(loads);
        EXPECT_EQ(loads.Superseded(slow), c.superseded) << c.what;
    }
    FailedLoads loads;
    EXPECT_FALSE(loads.Superseded(slow)) << "no failure told";
    loads.Failed(slow, true);
    loads.Started();
    loads.Failed(slow, false);
    EXPECT_FALSE(loads.Superseded(slow)) << "the same page tried again fails for want of the site";
}
