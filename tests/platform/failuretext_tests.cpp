// The failure texts a person reads: every known English cause becomes a Chinese sentence, paths
// and format names stay, and a text of no known cause is kept as it is.
#include "FailureText.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

// English words left once the given path and format names are taken out.
std::string EnglishLeft(std::string text, const std::vector<std::string>& kept)
{
    // Each kept string is erased wherever it occurs, and the search restarts from the beginning
    // after each erase. Kept strings must not be empty: find would match an empty one at 0 forever
    // and the loop would not end.
    for (const std::string& k : kept)
        for (size_t at; (at = text.find(k)) != std::string::npos;)
            text.erase(at, k.size());
    std::smatch m;
    // Two letters or more count as a word, so a lone letter passes. The UTF-8 bytes of Chinese
    // characters are not ASCII letters and do not match. Being static, the pattern is compiled
    // once.
    static const std::regex word("[A-Za-z]{2,}");
    // Only the first leftover word is returned, so a failed check names it; an empty string means
    // none was found.
    return std::regex_search(text, m, word) ? m.str() : std::string();
}

struct Case {
    const char* english;
    const char* expected;   // the whole Chinese text
};

TEST(FailureText, KnownCausesAreSaidInChinese)
{
    // The system's reason may arrive in Chinese or in English, and both must give the same
    // sentence, as the two /mnt/full/a.png rows show. Paths and limits such as 512 MB are carried
    // over, while the JPEG row drops its byte values.
    const Case cases[] = {
        {"cannot write in /tmp/x/ro/: 只读文件系统", "无法在文件夹 /tmp/x/ro/ 中保存文件：只读文件系统"},
        {"cannot write in /sys/: Permission denied", "无法在文件夹 /sys/ 中保存文件：权限不够"},
        {"cannot write /mnt/full/a.png: 设备上没有空间", "无法保存 /mnt/full/a.png：设备上没有空间"},
        {"cannot write /mnt/full/a.png: No space left on device", "无法保存 /mnt/full/a.png：设备上没有空间"},
        {"cannot write /tmp/a.png", "无法保存 /tmp/a.png"},
        {"truncated BMP file", "BMP 文件不完整（后面缺了一部分）"},
        {"Decode: Unknown or wrong format", "文件格式无法识别，或文件已损坏"},
        {"Read Error", "读取文件时出错，文件可能不完整"},
        {"PXIMAGE_MAX_MEMORY exceeded", "图片太大，需要的内存超过了允许的上限"},
        {"Not a JPEG file: starts with 0x68 0x65", "这不是 JPEG 文件（内容与文件类型不符）"},
        {"Corrupted TIFF file!", "TIFF 文件已损坏"},
        {"Empty input file", "文件是空的"},
        {"/tmp/d/site.zip: Truncated ZIP file header", "/tmp/d/site.zip：ZIP 文件不完整（后面缺了一部分）"},
        {"its path leads out of the folder", "它的路径指向文件夹之外"},
        {"the archive unpacks to more than 512 MB", "压缩包解开后超过 512 MB，没有解开"},
        {"the archive is larger than 64 MB", "文件超过 64 MB，没有下载"},
        {"Operation too slow. Less than 1 bytes/sec transferred the last 30 seconds", "网站回答太慢，已中断"},
        {"Couldn't resolve host name", "找不到网站的地址（域名无法解析）"},
        {"Could not connect: Connection refused", "网站拒绝连接"},
        {"the file /tmp/d/a.zip could not be written", "文件 /tmp/d/a.zip 无法保存"},
        {"the folder /tmp/d/x cannot be made", "无法建立文件夹 /tmp/d/x"},
        {"/tmp/d/a.bmp is read-only", "无法保存 /tmp/d/a.bmp：这个文件是只读的"},
        {"layers are nested more than 8 levels deep; a layered file cannot hold them",
         "图层嵌套超过 8 层，分层文件保存不了"},
        {"/tmp/d/cut.tvc: file is truncated", "/tmp/d/cut.tvc：文件不完整（后面缺了一部分）"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the English text
    // printed tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(ChineseFailure(c.english), c.expected) << c.english;
}

TEST(FailureText, NoEnglishLeftBeyondPathsAndFormats)
{
    const char* texts[] = {"truncated GIF file", "Corrupted tiled TIFF file!", "Premature end of file?",
                           "Timeout was reached", "cannot replace /tmp/a.png: Read-only file system",
                           "cancelled", "could not allocate data for entire image"};
    // The path must be on the kept list, or "tmp" from /tmp/a.png would be reported as an English
    // word.
    for (const char* text : texts)
        EXPECT_EQ(EnglishLeft(ChineseFailure(text), {"/tmp/a.png", "GIF", "TIFF"}), "") << text;
}

TEST(FailureText, APicturesFailureKeepsTheProgramsName)
{
    EXPECT_EQ(ChineseImageFailure("/tmp/d/broken.tvc: not a Tesvan layered file"),
              "/tmp/d/broken.tvc：这不是 Tesvan 文件（内容与文件类型不符）");
}

TEST(FailureText, UnknownTextsAndChineseStayAsTheyAre)
{
    EXPECT_EQ(ChineseFailure("something new happened"), "something new happened");
    // Text that is already Chinese passes through unchanged.
    EXPECT_EQ(ChineseFailure("文件不存在"), "文件不存在");
    EXPECT_EQ(ChineseFailure(""), "");
}

}  // namespace
