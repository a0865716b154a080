// The template editor's rules without windows: the template file against files written by an
// independent script, broken and hostile files, the page and address rules, the crop frame's
// arithmetic and tracker, replacement names and the update check's stored time.
#include "CImageTracker.h"
#include "CropGeometry.h"
#include "PageCharset.h"
#include "PageGuard.h"
#include "ReplacementName.h"
#include "StartupRules.h"
#include "TemplateArchive.h"
#include "TemplateFile.h"
#include "TemplateText.h"
#include "support/CodecTools.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

using codectest::Capture;
using codectest::ReadBytes;

// Runs the maker script with kind as its argument and as the base name of the file it writes. A
// nonzero exit is recorded as a failure but the path is still returned, so a test that goes on is
// stopped by its own ASSERT when the file cannot be read.
std::string Made(const TempFolder& folder, const std::string& kind)
{
    std::string path = folder / (kind + ".pqt");
    std::string command = std::string("python3 ") + TESVAN_PQT_MAKER + " " + kind + " " + path;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

} // namespace

// Reads the maker's file, checks a few fields and writes the content out again. Comparing with
// bytes the program did not produce catches a mistake that the reader and the writer share, which
// a round trip through the program alone would hide.
TEST(TemplateFile, ReadsAnIndependentFileAndWritesTheSameBytes)
{
    TempFolder folder;
    std::string path = Made(folder, "sample");
    TemplateContent content;
    std::string error;
    ASSERT_TRUE(ReadTemplateFile(path, content, error)) << error;
    // ASSERT rather than EXPECT, because the lines below index pictures[1] and would run past the
    // end of a shorter vector.
    ASSERT_EQ(content.pictures.size(), 2u);
    EXPECT_EQ(content.pictures[1].m_strNewLink, "x2.htm");
    EXPECT_EQ(content.pictures[1].m_strOldPath, "/t/images/p2.jpg");
    EXPECT_EQ(content.pictures[1].m_strSrc, "images/p2.jpg");
    EXPECT_NE(content.page.find("店铺公告 New"), std::string::npos);
    ASSERT_EQ(content.texts.size(), 1u);
    EXPECT_EQ(content.texts[0].m_strNewText, "店铺公告 New");

    // The copy gets a name of its own so that the maker's file is still there, untouched, for the
    // byte comparison.
    std::string copy = folder / "copy.pqt";
    ASSERT_TRUE(WriteTemplateFile(copy, content, error)) << error;
    EXPECT_EQ(ReadBytes(copy), ReadBytes(path));
}

// 254 takes one byte, 255 the 0xFF escape and 16 bits, 65534 and more 0xFF 0xFFFF and 32 bits.
TEST(TemplateFile, LengthPrefixesAtTheirThresholds)
{
    TempFolder folder;
    std::string path = Made(folder, "lengths");
    TemplateContent content;
    std::string error;
    ASSERT_TRUE(ReadTemplateFile(path, content, error)) << error;
    ASSERT_EQ(content.pictures.size(), 1u);
    // The fields are stored in this order, so each length sits at or next to a change of prefix
    // form: 254 is the last one-byte length, 255 the first with the escape, 65534 the first with
    // 32 bits.
    EXPECT_EQ(content.pictures[0].m_strNewLink.size(), 254u);
    EXPECT_EQ(content.pictures[0].m_strNewPath.size(), 255u);
    EXPECT_EQ(content.pictures[0].m_strOldLink.size(), 65534u);
    EXPECT_EQ(content.pictures[0].m_strOldPath.size(), 70000u);
    EXPECT_EQ(content.pictures[0].m_strSrc, "d");
    EXPECT_EQ(content.page.size(), 0xFFFDu + 7);

    std::string copy = folder / "copy.pqt";
    ASSERT_TRUE(WriteTemplateFile(copy, content, error)) << error;
    EXPECT_EQ(ReadBytes(copy), ReadBytes(path));
    // After the count: 254 as one byte; then at 4 + 1 + 254 the escape and 255 in 16 bits.
    EXPECT_EQ(Capture("xxd -s 4 -l 1 -p " + copy), "fe\n");
    EXPECT_EQ(Capture("xxd -s 259 -l 3 -p " + copy), "ffff00\n");
    // The third string starts at 259 + 3 + 255 = 517. Its length 65534 is 0xFFFE, written as ff,
    // ffff and then fe ff 00 00, low byte first. In 16 bits it would come out as ff fe ff, the
    // same three bytes that mark a UTF-16 string in the hostile cases below, so the 32-bit form
    // has to begin here and not at 65535.
    EXPECT_EQ(Capture("xxd -s 517 -l 7 -p " + copy), "ffffff" "feff0000\n");
}

// A string that arrives as UTF-16 is held in memory as UTF-8, and nothing of its first form
// survives a save: it goes back out as GBK bytes with a plain one-byte length.
TEST(TemplateFile, ReadsAUtf16StringAndStoresItAsGbk)
{
    TempFolder folder;
    TemplateContent content;
    std::string error;
    ASSERT_TRUE(ReadTemplateFile(Made(folder, "wide"), content, error)) << error;
    EXPECT_EQ(content.page, "<html>中文 wide</html>");
    std::vector<uint8_t> stored = FormatTemplate(content);
    std::string gbk = std::string("<html>") + "\xD6\xD0\xCE\xC4" + " wide</html>";
    // The layout is four bytes of picture count, one length byte, the page and four bytes of text
    // count: 4 + 1 + 22 + 4 = 31 here. The size has to be confirmed first, because the iterator
    // arithmetic on the next line is valid only if the vector is long enough.
    ASSERT_EQ(stored.size(), 4 + 1 + gbk.size() + 4);
    EXPECT_EQ(std::string(stored.begin() + 5, stored.end() - 4), gbk);
}

// What GBK lacks is stored in GB18030's bytes and read back as it was; the euro sign takes
// GB18030's pair, not code page 936's single byte.
TEST(TemplateFile, CharactersGbkLacksKeepGb18030Bytes)
{
    TemplateContent content;
    content.page = "<script>s=\"€ 한 😀 𠀀 ✓\"</script>";
    TemplateContent again;
    std::string error;
    std::vector<uint8_t> bytes = FormatTemplate(content);
    ASSERT_TRUE(ParseTemplate(bytes.data(), bytes.size(), again, error)) << error;
    EXPECT_EQ(again.page, content.page);
    std::string stored(bytes.begin(), bytes.end());
    // iconv supplies the expected bytes from outside the program. The page holds double quotes but
    // no single quote, which is what lets it stand inside single quotes in the shell; printf '%s'
    // adds no newline and leaves percent signs alone.
    std::string gb18030 = Capture("printf '%s' '" + content.page + "' | iconv -f UTF-8 -t GB18030");
    // A search instead of a comparison, since the page lies between the counts and its length
    // prefix.
    EXPECT_NE(stored.find(gb18030), std::string::npos);
    EXPECT_NE(stored.find("\xA2\xE3"), std::string::npos);
}

// GBK's user-defined areas (0xAAA1, 0xF8A1, 0xA140) and four-byte GB18030 sequences open and
// are stored as the same bytes; code page 936's euro sign (0x80) comes back as GB18030's.
TEST(TemplateFile, UserDefinedAreasKeepTheirBytes)
{
    // Where a plain b follows a hex escape the literal is split in two: b is a hex digit and would
    // otherwise be read as part of the escape.
    struct Case {
        std::string stored;
        std::string storedAgain;
    } cases[] = {
        {"a\xAA\xA1" "b", "a\xAA\xA1" "b"},
        {"\xF8\xA1\xD6\xD0\xA1\x40", "\xF8\xA1\xD6\xD0\xA1\x40"},
        {"\x81\x30\x81\x30", "\x81\x30\x81\x30"},
        {"\x80\xAA\xA1", "\xA2\xE3\xAA\xA1"},
    };
    for (const Case& c : cases) {
        // A hand-built file with no pictures: four zero bytes of count, then a one-byte length.
        // That form holds only up to 254 bytes, so a longer case would need the escape.
        std::vector<uint8_t> bytes = {0, 0, 0, 0, uint8_t(c.stored.size())};
        bytes.insert(bytes.end(), c.stored.begin(), c.stored.end());
        // Four zero bytes close the file as a text count of zero; without them the parser reports
        // an early end.
        bytes.insert(bytes.end(), 4, 0);
        TemplateContent content;
        std::string error;
        ASSERT_TRUE(ParseTemplate(bytes.data(), bytes.size(), content, error)) << error;
        std::vector<uint8_t> again = FormatTemplate(content);
        // Cutting five bytes from the front and four from the back leaves the page whatever its
        // length. The last case needs this, because it grows from three bytes to four when 80
        // becomes A2 E3.
        EXPECT_EQ(std::string(again.begin() + 5, again.end() - 4), c.storedAgain);
    }
}

// Every cut of a valid file and every hostile count or length is refused with a reason.
TEST(TemplateFile, RefusesTruncatedAndHostileFiles)
{
    TempFolder folder;
    std::vector<uint8_t> good = ReadBytes(Made(folder, "sample"));
    TemplateContent content;
    std::string error;
    // Runs from no bytes at all to one byte short of the whole, so no proper beginning of the file
    // may pass as a smaller valid template.
    for (size_t cut = 0; cut < good.size(); cut++) {
        // Cleared on each round, or a message left by the previous cut would satisfy the check
        // that a reason was given.
        error.clear();
        EXPECT_FALSE(ParseTemplate(good.data(), cut, content, error)) << cut;
        EXPECT_FALSE(error.empty()) << cut;
    }
    // The reason is a piece of the expected message, so a file refused for some other cause fails
    // the test. Numbers are stored low byte first: FF FF FF 7F is 2147483647, a count that cannot
    // fit in the six bytes after it, and FF 00 10 announces 4096 bytes where one follows. In the
    // GBK case 0x81 opens a pair that 0x20 cannot complete.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}, "负数"},
        {"huge count", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0}, "超出了文件的大小"},
        {"32-bit length beyond the end", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, "字符串长度超出"},
        {"16-bit length beyond the end", {0, 0, 0, 0, 0xFF, 0x00, 0x10, 'a'}, "字符串长度超出"},
        {"wide length beyond the end", {0, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0x05, 'a', 0}, "字符串长度超出"},
        {"wide tag twice", {0, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF}, "标记重复"},
        {"not GBK", {0, 0, 0, 0, 0x02, 0x81, 0x20, 0, 0, 0, 0}, "GBK"},
        {"missing text count", {0, 0, 0, 0, 0x00}, "提前结束"},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(ParseTemplate(c.bytes.data(), c.bytes.size(), content, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    // What the open command shows after "无法打开模板文件:" and the path, in the user's words.
    for (auto [path, reason] : {std::pair{folder / "missing.pqt", "文件不存在"}, std::pair{folder / "", "不是文件"}}) {
        error.clear();
        EXPECT_FALSE(ReadTemplateFile(path, content, error)) << path;
        // Compared whole, unlike the parser's reasons above, because this text is shown to the
        // user as it stands.
        EXPECT_EQ(error, reason) << path;
    }
}

TEST(TemplateFile, SaveReplacesThroughATemporaryFile)
{
    TempFolder folder;
    std::string path = folder / "t.pqt";
    TemplateContent content;
    content.page = "<html></html>";
    std::string error;
    ASSERT_TRUE(WriteTemplateFile(path, content, error)) << error;
    // The second save meets an existing file, which is the case that needs replacing; the first
    // only creates it.
    content.page = "<html>2</html>";
    ASSERT_TRUE(WriteTemplateFile(path, content, error)) << error;
    TemplateContent again;
    ASSERT_TRUE(ReadTemplateFile(path, again, error));
    EXPECT_EQ(again.page, "<html>2</html>");
    // With -A names that begin with a dot are listed too, so a temporary file left behind by
    // either save would show up here.
    EXPECT_EQ(Capture("ls -A " + folder.Path()), "t.pqt\n");
    // Saving does not create missing folders; it reports failure.
    EXPECT_FALSE(WriteTemplateFile(folder / "no/such/folder/t.pqt", content, error));
}

TEST(TemplateText, PageStoredAndShownKeepsCase)
{
    std::string folder = "/home/Me/My Shop/T1/";
    std::string page = "<IMG SRC=\"file:///home/Me/My%20Shop/T1/images/A.jpg\"><img src=\"http://h/Images/x.jpg\">";
    // An address inside the template's folder becomes relative, with the %20 matched against the
    // real space in the folder name. The web address stays as it is, and the capitals in IMG, SRC
    // and A.jpg are kept.
    std::string stored = TemplateText::PageForStorage(page, folder);
    EXPECT_EQ(stored, "<IMG SRC=\"images/A.jpg\"><img src=\"http://h/Images/x.jpg\">");
    // Opened from a different folder than it was saved from: since the stored address is relative,
    // the template can be moved and its pictures are still found.
    EXPECT_EQ(TemplateText::PageFromStorage(stored, "/srv/b/"),
              "<IMG SRC=\"file:///srv/b/images/A.jpg\"><img src=\"http://h/Images/x.jpg\">");
    // For published code the base replaces the folder and the images/ part together, so
    // images/A.jpg ends up directly under 2010/.
    EXPECT_EQ(TemplateText::PageCode(page, folder, "http://img.host/photo/2010/"),
              "<IMG SRC=\"http://img.host/photo/2010/A.jpg\"><img src=\"http://h/Images/x.jpg\">");
}

// The guard is the first thing a page's parser meets, whatever markup comes first; only a
// byte-order mark and a leading DOCTYPE stay in front of it.
TEST(PageGuard, StandsBeforeAnythingThePageHolds)
{
    const std::string guard = PageGuard::Guarded("");
    // The guard's text comes from the function under test, so the cases below check only where it
    // is placed. These two checks make sure there is something to place; with an empty guard the
    // cases would pass on an unchanged page.
    EXPECT_NE(guard.find("Content-Security-Policy"), std::string::npos);
    EXPECT_NE(guard.find(PageGuard::kElementId), std::string::npos);
    // The guard is expected exactly between before and after. Several cases put a head tag inside
    // a title, inside an attribute value or after the body tag, and one hides a DOCTYPE in a
    // comment, so that a plain text search for either would choose the wrong place.
    struct Case {
        std::string before, after;
    } cases[] = {
        {"", "<html><head><script>x</script></head>"},
        {"", "<html><img src=x onerror=y><head>"},
        {"", "<title><head></title><script>x</script>"},
        {"", "<html lang=\"<head>\"><script>x</script>"},
        {"", "x<html><head><script>x</script>"},
        {"", "<html><body onload=x><head>"},
        {"<!DOCTYPE html>", "<html lang=zh><body onload=x>"},
        {"  <!doctype html>", "text"},
        {"\xEF\xBB\xBF", "<html>"},
        {"", "<!-- <!DOCTYPE html> --><script>x</script>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageGuard::Guarded(c.before + c.after), c.before + guard + c.after) << c.before << c.after;
}

// A declared charset is taken as it stands; an undeclared page is UTF-8 when its bytes are
// valid UTF-8, else GBK. Saved, a page gets the bytes of the charset it declares.
TEST(PageCharset, DeclaredElseUtf8ElseGbk)
{
    // The name is returned in the spelling of the page, gb2312 here and GBK on the next line,
    // without being changed to a standard form.
    EXPECT_EQ(PageCharset::Of("<meta http-equiv=Content-Type content=\"text/html; charset=gb2312\">中"), "gb2312");
    EXPECT_EQ(PageCharset::Of("<meta charset='GBK'>"), "GBK");
    EXPECT_EQ(PageCharset::Of("\xEF\xBB\xBF<p>"), "UTF-8");
    EXPECT_EQ(PageCharset::Of("<p>\xC4\xA3\xB0\xE5</p>"), "GBK");   // 模板 in GBK
    EXPECT_EQ(PageCharset::Of("<p>模板 😀</p>"), "UTF-8");
    EXPECT_EQ(PageCharset::Of("<p>plain</p>"), "UTF-8");
    EXPECT_EQ(PageCharset::Of("<p>\xED\xA0\x80</p>"), "GBK");   // an encoded surrogate is no UTF-8
    EXPECT_EQ(PageCharset::Of("<p>\xC0\xAF</p>"), "GBK");         // nor is an overlong form
    // The declaration starts 1103 bytes into the page, which is too far in to count. What remains
    // is plain ASCII, which is valid UTF-8.
    EXPECT_EQ(PageCharset::Of("<p>" + std::string(1100, ' ') + "<meta charset=big5>"), "UTF-8");
    // Only the page's own declaration counts: a script's charset, a comment or a meta that
    // says something else does not.
    const std::string gbkBody = "<p>\xC4\xA3\xB0\xE5</p>";
    // Letter case tells the two routes apart: lower-case gbk can only have come from the meta tag,
    // while the fallback for bytes that are not UTF-8 answers GBK in capitals, as in the cases
    // below that have no valid declaration.
    EXPECT_EQ(PageCharset::Of("<head><script src='a.js' charset=\"utf-8\"></script><meta http-equiv=\"Content-Type\" "
                              "content=\"text/html; charset=gbk\"></head>" + gbkBody), "gbk");
    EXPECT_EQ(PageCharset::Of("<head><link rel=stylesheet charset=utf-8 href=a.css><META Charset = \"GB2312\" /></head>" + gbkBody),
              "GB2312");
    EXPECT_EQ(PageCharset::Of("<!-- <meta charset=utf-8> --><script charset=utf-8></script>" + gbkBody), "GBK");
    // The description's content merely looks like a declaration. The real one has its attributes
    // in reverse order, so they cannot be expected in a fixed sequence.
    EXPECT_EQ(PageCharset::Of("<meta name=description content='charset=utf-8'><meta content=\"text/html;charset=gbk\" "
                              "http-equiv=content-type>" + gbkBody), "gbk");
    // The tag name has to be meta in full; a longer name that begins with it does not declare
    // anything.
    EXPECT_EQ(PageCharset::Of("<metadata charset=utf-8>" + gbkBody), "GBK");

    const std::string page = "<p>模板 € 𠀀 ✓</p>";
    // A page declared as gb2312 is written as GB18030, which extends it, so characters that GB2312
    // lacks are kept instead of being lost.
    EXPECT_EQ(PageCharset::Encode(page, "gb2312"), Capture("printf '%s' '" + page + "' | iconv -f UTF-8 -t GB18030"));
    EXPECT_EQ(PageCharset::Encode(page, "UTF-8"), page);
    EXPECT_EQ(PageCharset::Encode(page, ""), page);
    // A character the charset lacks becomes a decimal reference: the euro sign is U+20AC, which is
    // 8364. é exists in ISO-8859-1 and takes its single byte E9.
    EXPECT_EQ(PageCharset::Encode("<p>€ é</p>", "ISO-8859-1"), "<p>&#8364; \xE9</p>");
}

TEST(TemplateText, SplitsPictureAndLink)
{
    // The rows vary quoting, attribute order, dots in folder names and letter case. In the
    // data-src row the attribute name ends in src but must not be taken for it. Rows 0 and 5 are
    // used again by index below, so new rows belong at the end.
    struct {
        const char* html;
        const char* source;
        const char* link;
    } cases[] = {
        {"<a href=\"x.htm\" target=\"_blank\"><img src=\"images/p1.jpg\"></a>", "images/p1.jpg", "x.htm"},
        {"<a href=\"X.htm\" target=_b><img src=\"images/v1.0/P1.JPG\"></a>", "images/v1.0/P1.JPG", "X.htm"},
        {"<a target=_b href=x.htm><img src=\"m.mpeg\"></a>", "m.mpeg", "x.htm"},
        {"<a href='x.htm'><img src=\"http://img.host.com/p/x.jpeg\" alt=\"a.b\"></a>", "http://img.host.com/p/x.jpeg",
         "x.htm"},
        {"<a href=\"x.htm\"><img data-src=\"d.gif\" src=\"../images/a.jpg\"></a>", "../images/a.jpg", "x.htm"},
        {"<div><img src=\"images/p1.jpg\"></div>", "images/p1.jpg", ""},
    };
    for (const auto& c : cases) {
        std::string source, link;
        TemplateText::SplitImageTag(c.html, source, link);
        EXPECT_EQ(source, c.source) << c.html;
        EXPECT_EQ(link, c.link) << c.html;
    }
    auto record = TemplateText::PictureRecordOf(cases[0].html, 3, "/t/");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->m_strOldPath, "/t/images/p1.jpg");
    EXPECT_EQ(record->m_nImgIndex, 3);
    // Splitting this row still finds the picture, but without a link around it no record is made.
    EXPECT_FALSE(TemplateText::PictureRecordOf(cases[5].html, 0, "/t/"));

    record->m_strNewPath = "/t/images/120000.jpg";
    record->m_strNewLink = "y.htm";
    // The new link and picture are put into the tag in place of the old ones, and the rest, such
    // as target, stays. The new path becomes a file address for display.
    EXPECT_EQ(*TemplateText::RewrittenPictureHtml(*record, "/t/"),
              "<a href=\"y.htm\" target=\"_blank\"><img src=\"file:///t/images/120000.jpg\"></a>");
    // The name is that of the old picture, p1.jpg, although the record already carries a new path.
    EXPECT_EQ(TemplateText::SupersededName(*record), "p1.jpg");
}

// A picture's address names a file of the template's folder whatever query, fragment or
// escapes it carries; one that would lead out of the folder, through ".." written plainly or
// escaped or through a link, names none.
TEST(TemplateText, PictureAddressesNameFilesOfTheFolderOnly)
{
    TempFolder temp;
    const std::string folder = temp.Path() + "/shop/";
    std::filesystem::create_directories(folder + "images");
    // With this link images/out/passwd looks harmless as text, yet leads to /etc. Refusing it
    // takes resolving the link on disk, not just looking for dots.
    std::filesystem::create_directory_symlink("/etc", folder + "images/out");
    // An empty file means the address must be refused. The pictures themselves are never created,
    // so an address gets its name whether or not the file exists. In the row with ?x=%2F..%2F the
    // query has to be cut off before unescaping, or its dots would count as part of the path.
    const struct {
        std::string address;
        std::string file;
    } cases[] = {
        {"images/p1.jpg", folder + "images/p1.jpg"},
        {"images/p4.jpg?v=2", folder + "images/p4.jpg"},
        {"images/p4.jpg#top", folder + "images/p4.jpg"},
        {"images/%E5%95%86%E5%93%81%E4%BA%8C.jpg", folder + "images/商品二.jpg"},
        {"images/a%20b.jpg?x=%2F..%2F", folder + "images/a b.jpg"},
        {"images\\p1.jpg", folder + "images/p1.jpg"},
        {"file://" + folder + "images/%E5%95%86.jpg?v=1", folder + "images/商.jpg"},
        {"../other/p1.jpg", ""},
        {"images/%2E%2E/%2e%2e/x.jpg", ""},
        {"images/out/passwd", ""},
        {"file:///etc/passwd", ""},
        {"images/a%00.jpg", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TemplateText::LocalPictureFile(c.address, folder), c.file) << c.address;

    // The same rules apply when a record is built from a tag: the old path is the unescaped file
    // name without its query.
    auto record = TemplateText::PictureRecordOf("<a href=x.htm><img src=\"images/%E5%95%86.jpg?v=2\"></a>", 0, folder);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->m_strOldPath, folder + "images/商.jpg");
    EXPECT_EQ(TemplateText::SupersededName(*record), "商.jpg");
}

// Command words are matched without case; what follows them keeps its case.
TEST(TemplateText, ChannelCommands)
{
    using TemplateText::Command;
    // The first two rows differ only in pictureDialog: saveok counts as a command only while that
    // flag is set. Open, Upload and SaveOk drop their prefix from the argument, whereas Archive
    // hands over the whole text, because there the path itself is the command.
    struct {
        const char* text;
        bool pictureDialog;
        Command command;
        const char* argument;
    } cases[] = {
        {"saveok:/Pics/A.jpg", true, Command::SaveOk, "/Pics/A.jpg"},
        {"saveok:/Pics/A.jpg", false, Command::None, ""},
        {"OPEN|/Home/T/Shop.pqt", false, Command::Open, "/Home/T/Shop.pqt"},
        {"/qsqs/upload/A1.RAR", false, Command::Archive, "/qsqs/upload/A1.RAR"},
        {"upload|http://Web/photo/2010/X.jpg", false, Command::Upload, "http://Web/photo/2010/X.jpg"},
        {"designerpower", false, Command::DesignerPower, ""},
        {"", true, Command::None, ""},
    };
    for (const auto& c : cases) {
        auto parsed = TemplateText::ParseCommand(c.text, c.pictureDialog);
        EXPECT_EQ(parsed.command, c.command) << c.text;
        EXPECT_EQ(parsed.argument, c.argument) << c.text;
    }
    // The web host is exchanged for the image host and the file name is dropped, which leaves a
    // base that ends in a slash.
    EXPECT_EQ(*TemplateText::CodeBaseOfUpload("http://web.host/photo/2010/x.jpg", "web.host", "img.host"),
              "http://img.host/photo/2010/");
    EXPECT_FALSE(TemplateText::CodeBaseOfUpload("x", "web.host", "img.host"));
    EXPECT_FALSE(TemplateText::CodeBaseOfUpload("/nothing", "web.host", "img.host"));
}

TEST(CropGeometry, FitsFramesAndResizes)
{
    // The smaller of 500/2000 = 0.25 and 300/1000 = 0.3 wins, giving a 500 by 250 picture. The 50
    // units of height left over are split evenly, hence top 25 and bottom 275.
    auto fit = CropGeometry::FitPicture(500, 300, 2000, 1000);
    EXPECT_DOUBLE_EQ(fit.zoom, 0.25);
    EXPECT_EQ(fit.rect.left, 0);
    EXPECT_EQ(fit.rect.top, 25);
    EXPECT_EQ(fit.rect.right, 500);
    EXPECT_EQ(fit.rect.bottom, 275);
    // A picture smaller than the area is centred but not enlarged: (500 - 100) / 2 = 200 and (300
    // - 50) / 2 = 125.
    auto small = CropGeometry::FitPicture(500, 300, 100, 50);
    EXPECT_DOUBLE_EQ(small.zoom, 1.0);
    EXPECT_EQ(small.rect.left, 200);
    EXPECT_EQ(small.rect.top, 125);

    // One frame is changed in place by the three calls that follow, so their order matters: the
    // positions expected after the nudges already include the wheel step. That step makes 200 by
    // 100 into 204 by 102, still 2 : 1.
    RECT frame{10, 10, 210, 110};
    CropGeometry::WheelResize(frame, 120, 200, 100);
    EXPECT_EQ(frame.right - frame.left, 204);
    EXPECT_EQ(frame.bottom - frame.top, 102);
    CropGeometry::Nudge(frame, 1, 0, false);
    EXPECT_EQ(frame.left, 9);
    CropGeometry::Nudge(frame, 0, 1, true);
    EXPECT_EQ(frame.top, 10);

    RECT box;
    // The picture is shown at a quarter of its size, so distances from its corner are multiplied
    // by 4: 250 becomes 1000, and 150 - 25 = 125 becomes 500. The top offset of 25 has to be
    // subtracted first.
    EXPECT_TRUE(CropGeometry::FrameToPictureBox({0, 25, 250, 150}, fit.rect, 0, 0, 2000, 1000, box));
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 1000);
    EXPECT_EQ(box.bottom, 500);
    // A picture rectangle without width, or a frame without width, gives no box.
    EXPECT_FALSE(CropGeometry::FrameToPictureBox({0, 0, 50, 50}, {10, 10, 10, 60}, 0, 0, 2000, 1000, box));
    EXPECT_FALSE(CropGeometry::FrameToPictureBox({5, 0, 5, 50}, fit.rect, 0, 0, 2000, 1000, box));
}

// Handles keep width : height; moving and resizing stay inside the bound.
TEST(CImageTracker, KeepsProportionsAndBounds)
{
    CImageTracker t;
    t.m_rect = {100, 100, 300, 200};
    t.m_rectBound = {0, 0, 500, 400};
    t.m_bBound = true;
    t.m_nAspectW = 200;
    t.m_nAspectH = 100;
    EXPECT_EQ(t.HitTest({150, 150}), CImageTracker::hitMiddle);
    // This point lies two units outside the corner, so the handles reach beyond the rectangle and
    // have to be tested before a point counts as a miss.
    EXPECT_EQ(t.HitTest({302, 202}), CImageTracker::hitBottomRight);
    EXPECT_EQ(t.HitTest({50, 50}), CImageTracker::hitNothing);

    ASSERT_TRUE(t.BeginTrack({302, 202}));
    // The mouse moves 100 across but only 18 down. The width follows it to 300, and the height
    // comes from the 2 : 1 ratio rather than from the mouse.
    t.TrackTo({402, 220});
    EXPECT_TRUE(t.EndTrack());
    EXPECT_EQ(t.m_rect.right, 400);
    EXPECT_EQ(t.m_rect.bottom, 250);   // 300 wide -> 150 high

    // Inside the frame and clear of the handles, so this drag moves it. The target lies far
    // outside, and the frame stops with its right and bottom edges on the bound.
    ASSERT_TRUE(t.BeginTrack({200, 120}));
    t.TrackTo({900, 900});
    t.EndTrack();
    EXPECT_EQ(t.m_rect.right, 500);
    EXPECT_EQ(t.m_rect.bottom, 400);

    // Taken from the current rectangle, since the two drags before have changed it; fixed
    // coordinates could miss the handle.
    LONG midX = (t.m_rect.left + t.m_rect.right) / 2;
    ASSERT_TRUE(t.BeginTrack({midX, t.m_rect.top - 3}));   // the top handle
    // The top edge is dragged 50 units down. That changes the height, and the width has to follow
    // to keep 2 : 1.
    t.TrackTo({midX, t.m_rect.top + 47});
    t.EndTrack();
    EXPECT_EQ((t.m_rect.right - t.m_rect.left), 2 * (t.m_rect.bottom - t.m_rect.top));

    // A zero aspect switches the ratio off, so the rubber band may become 30 by 80.
    t.m_nAspectW = t.m_nAspectH = 0;
    t.BeginRubberBand({10, 10});
    t.TrackTo({40, 90});
    EXPECT_TRUE(t.EndTrack());
    EXPECT_EQ(t.m_rect.right, 40);
    EXPECT_EQ(t.m_rect.bottom, 90);
    t.BeginRubberBand({10, 10});
    // With no movement after the start there is no selection: EndTrack returns false, and the
    // rectangle from the previous band is not kept.
    EXPECT_FALSE(t.EndTrack());
    EXPECT_EQ(t.m_rect.right, 0);
}

// The three calls get the same time, so a name made from the time alone would collide and a later
// picture would overwrite an earlier one.
TEST(ReplacementName, SameSecondGivesAnotherNewFile)
{
    TempFolder folder;
    std::string error;
    std::time_t when = 1262347445;   // the same clock time for all three
    std::set<std::string> names;
    for (int i = 0; i < 3; i++) {
        std::string path = ReplacementName::CreateUnique(folder / "images/", when, error);
        ASSERT_FALSE(path.empty()) << error;
        names.insert(path);
    }
    EXPECT_EQ(names.size(), 3u);
    // Different strings alone would not prove that files exist. The test writes none itself, so a
    // count of three shows that the call creates the file and thereby holds the name. The pipe is
    // part of the string joined to the folder path and takes effect in the shell.
    EXPECT_EQ(Capture("ls " + folder / "images | wc -l"), "3\n");
}

TEST(UpdateCheck, LastCheckIsReadAsIso8601Only)
{
    wxDateTime now(1, wxDateTime::May, 2010, 12, 0, 0);
    // One day before now is too recent for another check and three days is long enough, so the
    // limit lies somewhere between. A space in place of the T is accepted as well.
    EXPECT_FALSE(StartupRules::IsUpdateCheckDueIso("2010-04-30T12:00:00", now));
    EXPECT_FALSE(StartupRules::IsUpdateCheckDueIso("2010-04-30 12:00:00", now));
    EXPECT_TRUE(StartupRules::IsUpdateCheckDueIso("2010-04-28T12:00:00", now));
    // This form and the next also mean 30 April, which would not be due if it were understood.
    // Being due shows that they are rejected, and that an unreadable time leads to a check rather
    // than to none.
    EXPECT_TRUE(StartupRules::IsUpdateCheckDueIso("2010/4/30 12:00", now));
    EXPECT_TRUE(StartupRules::IsUpdateCheckDueIso("30.04.2010 12:00", now));
    EXPECT_TRUE(StartupRules::IsUpdateCheckDueIso("", now));
    // The writer uses the form with T that the reader accepts, so a stored time can be read back.
    EXPECT_EQ(StartupRules::FormatIsoMoment(now), "2010-05-01T12:00:00");
}
