// Every failure text that a reader or writer of the library can raise, and every error message of
// the JPEG library under it, reaches a person as a Chinese sentence: no English word but a path or
// a format name. Files of each format cut short at several places are read as the designer reads
// them and their failures said the same way.
#include "FailureText.h"
#include "FormatTestKit.h"
#include "support/TestPaths.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <jpeglib.h>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const char kGeneric[] = "文件已损坏，或是不支持的格式";

// Latin words left once paths, format names and the decoding libraries' names are taken out of a
// text said to a person.
std::string EnglishLeft(const std::string& text)
{
    static const std::regex kept(
        R"((/\S*?(?=：|\s|$))|\b(JPEG|PNG|TIFF|GIF|BMP|MNG|JNG|TGA|PCX|WBMP|WMF|EMF|RAW|ICO|SKA|PGX|PNM|EXIF|MB|libtiff|libwmf|libmng|OpenJPEG|LibRaw)\b)");
    static const std::regex word("[A-Za-z]{2,}");
    std::smatch m;
    const std::string rest = std::regex_replace(text, kept, "");
    return std::regex_search(rest, m, word) ? m.str() : std::string();
}

// The failure texts written in the library's sources: those raised by Fail() and SetLastError()
// and the named texts (kNoPage, ERR_SAVING, PXERR_NULL_FILE ...) that readers and writers raise.
std::set<std::string> LibraryTexts()
{
    static const std::regex raised(R"re((?:Fail|SetLastError)\("([^"]+)"\))re");
    static const std::regex named(R"re(char (?:\* ?)?(?:const )?(?:k|ERR_|PXERR_|PXWARN_)\w*(?:\[\])? = "([^"]+)")re");
    // Named texts of the sources that no failure raises.
    static const std::set<std::string> notFailures = {
        "output dimensions returned",   // the header-only read's success
        "tesvan-decode", "glibc.malloc.hugetlb=1", "GLIBC_TUNABLES=", "个性你的相片；生活因而精彩。"};
    std::set<std::string> texts;
    const fs::path root = fs::path(tesvan_test::fixtures) / ".." / ".." / "imaging";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h")
            continue;
        std::ifstream in(entry.path());
        std::stringstream source;
        source << in.rdbuf();
        const std::string s = source.str();
        for (const std::regex* pattern : {&raised, &named})
            for (std::sregex_iterator it(s.begin(), s.end(), *pattern), end; it != end; ++it)
                if (!notFailures.count((*it)[1].str()))
                    texts.insert((*it)[1].str());
    }
    return texts;
}

TEST(FailureTexts, EveryTextOfTheLibraryHasItsOwnChineseSentence)
{
    const std::set<std::string> texts = LibraryTexts();
    ASSERT_GT(texts.size(), 50u) << "the library's sources were not found";
    for (const std::string& text : texts) {
        // Said without reading the words of a decoding library: each text has its own sentence.
        EXPECT_EQ(EnglishLeft(ChineseFailure(text)), "") << text << " → " << ChineseFailure(text);
        EXPECT_NE(ChineseImageFailure(text), kGeneric) << text;
    }
}

TEST(FailureTexts, SentencesNameTheRealCause)
{
    const struct {
        const char* english;
        const char* chinese;
    } cases[] = {
        {"Error encountered while opening TIFF file", "TIFF 文件无法打开：文件不完整或已损坏"},
        {"error: cannot load image data", "图像数据无法读出：文件不完整或已损坏"},
        {"Encountered unexpected end-of-file", "文件不完整（后面缺了一部分）"},
        {"Error reading BMP info", "BMP 文件不完整或已损坏（文件头读不出来）"},
        {"GIF file holds no image", "GIF 文件中没有图像（文件不完整或已损坏）"},
        {"Unsupported TIFF floating-point samples of 64 bits", "不支持 64 位浮点像素的 TIFF 文件"},
        {"JPEG datastream contains no image", "JPEG 文件中没有图像（文件不完整或已损坏）"},
        {"Can't read PCX image", "PCX 文件无法读取，文件不完整或已损坏"},
        {"Error saving PNG file", "写入 PNG 文件时出错"},
        {"cannot write PCX file", "写入 PCX 文件时出错"},
        {"IDAT: CRC error", "文件已损坏（校验和不符）"},
        {"Not a PNG file", "这不是 PNG 文件（内容与文件类型不符）"},
        {"cannot open /tmp/a b/x.tif: Encountered unexpected end-of-file",
         "无法打开 /tmp/a b/x.tif：文件不完整（后面缺了一部分）"},
        // Outside a picture's read, a site's "error" is not said as a damaged picture.
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChineseImageFailure(c.english), c.chinese) << c.english;
    EXPECT_EQ(ChineseFailure("The requested URL returned error: 404"), "The requested URL returned error: 404");
    EXPECT_EQ(ChineseImageFailure("something new happened"), kGeneric);
    EXPECT_EQ(ChineseImageFailure("/tmp/x.png: something new happened"), std::string("/tmp/x.png：") + kGeneric);
}

// The JPEG library's error messages, as its own table holds them (trace and warning texts that
// never end a read are left out: those start the table after the copyright lines).
std::vector<std::string> JpegErrorMessages()
{
    jpeg_error_mgr err;
    jpeg_std_error(&err);
    std::vector<std::string> texts;
    for (int code = 1; code <= err.last_jpeg_message; code++) {
        const char* text = err.jpeg_message_table[code];
        if (!text)
            continue;
        if (std::strstr(text, "Copyright") || std::strstr(text, "27-Mar-1998"))
            break;
        texts.push_back(text);
    }
    return texts;
}

TEST(FailureTexts, EveryJpegLibraryErrorIsSaidByItsCause)
{
    const std::vector<std::string> texts = JpegErrorMessages();
    ASSERT_GT(texts.size(), 40u);
    for (const std::string& text : texts) {
        const std::string chinese = ChineseImageFailure(text);
        EXPECT_EQ(EnglishLeft(chinese), "") << text << " → " << chinese;
        EXPECT_NE(chinese, kGeneric) << text;
    }
}

struct Format {
    const char* name;
    DWORD id;
    const char* make;   // ImageMagick's output spec for the whole file; empty: our own writer
    bool inPart = false;   // a file cut inside its pixels is read in part, never refused
    bool rows = true;      // a read in part keeps the rows before the cut (not so for interlaced files)
};

// A photo-like picture in a format, written by ImageMagick: the designer meets files others wrote.
// Formats ImageMagick does not write are written by us.
std::string WholeFile(const Format& f)
{
    const std::string path = fmtkit::Scratch(std::string("whole.") + f.name);
    if (!*f.make) {
        PxImage picture = fmtkit::PatternPicture(160, 120, 8);
        return picture.Save(path.c_str(), f.id) ? path : std::string();
    }
    const std::string cmd = std::string("convert -size 160x120 plasma:fractal -seed 7 ") + f.make + path;
    return fmtkit::Sh(cmd) == 0 ? path : std::string();
}

// Rows equal in both pictures, counted from the top or from the bottom, whichever run is longer:
// a reader fills its picture from the file's first row, which some formats store at the bottom.
int RowsKept(const fmtkit::Raster& got, const fmtkit::Raster& whole)
{
    if (got.w != whole.w || got.h != whole.h || got.channels != whole.channels)
        return 0;
    const size_t row = size_t(got.w) * got.channels;
    auto same = [&](int y) {
        return std::equal(got.px.begin() + long(y * row), got.px.begin() + long((y + 1) * row),
                          whole.px.begin() + long(y * row));
    };
    int top = 0, bottom = 0;
    while (top < got.h && same(top))
        ++top;
    while (bottom < got.h && same(got.h - 1 - bottom))
        ++bottom;
    return std::max(top, bottom);
}

// A file cut short, read as the designer and the batch conversion read it (the readers over outside
// libraries in the decoder process), either fails with a Chinese sentence that says it is
// incomplete, or gives what it holds marked as only part of the picture, the rows before the cut as
// they are in the whole file. Read as if whole it may be only when nothing of the picture was lost
// (a cut in the chunks or markers after the pixels).
TEST(FailureTexts, FilesCutShortFailInChineseOrAreReadInPart)
{
    const Format formats[] = {
        {"bmp", PXIMAGE_FORMAT_BMP, "BMP3:"},  {"gif", PXIMAGE_FORMAT_GIF, "GIF:", true},
        {"jpg", PXIMAGE_FORMAT_JPG, "JPEG:", true},
        {"png", PXIMAGE_FORMAT_PNG, "PNG:", true},   {"png8", PXIMAGE_FORMAT_PNG, "-colors 200 PNG8:", true},
        {"pngi", PXIMAGE_FORMAT_PNG, "-interlace PNG PNG24:", true, false},
        {"ico", PXIMAGE_FORMAT_ICO, "-resize 48x48! ICO:"},
        {"tif", PXIMAGE_FORMAT_TIF, "TIFF:"},  {"tga", PXIMAGE_FORMAT_TGA, "TGA:"},
        {"pcx", PXIMAGE_FORMAT_PCX, "PCX:"},   {"wbmp", PXIMAGE_FORMAT_WBMP, "WBMP:"},
        {"jp2", PXIMAGE_FORMAT_JP2, "JP2:"},   {"pnm", PXIMAGE_FORMAT_PNM, "PPM:"},
        {"pgx", PXIMAGE_FORMAT_PGX, "-colorspace gray PGX:"},
        {"ras", PXIMAGE_FORMAT_RAS, "SUN:"},   {"mng", PXIMAGE_FORMAT_MNG, "MNG:"},
        {"ska", PXIMAGE_FORMAT_SKA, ""},
    };
    for (const Format& f : formats) {
        const std::string whole = WholeFile(f);
        ASSERT_FALSE(whole.empty()) << f.name;
        const PxImage wholePicture(whole.c_str(), f.id);
        ASSERT_TRUE(wholePicture.IsValid() && !wholePicture.IsIncomplete()) << f.name;
        const fmtkit::Raster wholePixels = fmtkit::FromImage(wholePicture);
        const std::vector<unsigned char> bytes = fmtkit::ReadBytes(whole);
        for (size_t length : {size_t(10), size_t(40), bytes.size() / 4, bytes.size() / 2, bytes.size() * 3 / 4,
                              bytes.size() - 1}) {
            const std::string cut = fmtkit::Scratch(std::string("cut-") + std::to_string(length) + "." + f.name);
            std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(length));
            const std::string where = std::string(f.name) + " cut at " + std::to_string(length) + " of " +
                                      std::to_string(bytes.size());
            PxImage image(cut.c_str(), f.id);
            const bool inPixels = length >= bytes.size() / 4 && length < bytes.size() - 1;
            if (!image.IsValid()) {
                const std::string said = ChineseImageFailure(image.GetLastError());
                EXPECT_EQ(EnglishLeft(said), "") << where << ": " << image.GetLastError() << " → " << said;
                EXPECT_NE(said, kGeneric) << where << ": " << image.GetLastError();
                EXPECT_NE(said, "") << where;
                // Once past the header, the sentence says the file is incomplete.
                if (length >= bytes.size() / 4) {
                    EXPECT_NE(said.find("不完整"), std::string::npos) << where << ": " << said;
                }
                EXPECT_FALSE(f.inPart && inPixels) << where << ": refused, not read in part";
                continue;
            }
            const fmtkit::Raster got = fmtkit::FromImage(image);
            if (!image.IsIncomplete()) {
                EXPECT_EQ(fmtkit::MaxDiff(got, wholePixels), 0) << where << ": read as whole, pixels lost";
                continue;
            }
            EXPECT_EQ(image.GetType(), wholePicture.GetType()) << where;
            if (f.rows) {
                EXPECT_GE(RowsKept(got, wholePixels), int(uint64_t(got.h) * length / bytes.size() / 2)) << where;
            }
        }
    }
}

}  // namespace

