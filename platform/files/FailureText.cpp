// The causes behind the English failure texts, in Chinese.
#include "FailureText.h"
#include "ImageFailureCauses.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex>

namespace {

struct Cause {
    const char* english;   // found anywhere in the text, without regard to case
    const char* chinese;
};

// The more particular texts come before the general ones they contain.
constexpr Cause kCauses[] = {
    // errno texts of the C locale; those of the Chinese locale are said already.
    {"Read-only file system", "只读文件系统"},
    {"Permission denied", "权限不够"},
    {"Operation not permitted", "不允许的操作"},
    {"No space left on device", "设备上没有空间"},
    {"Disk quota exceeded", "超出磁盘配额"},
    {"No such file or directory", "文件或文件夹不存在"},
    {"Is a directory", "这是一个文件夹"},
    {"Not a directory", "路径中有一项不是文件夹"},
    {"Too many levels of symbolic links", "符号链接层数过多"},
    {"Input/output error", "输入/输出错误"},
    {"File too large", "文件太大"},
    {"PXIMAGE_MAX_MEMORY exceeded", "图片太大，需要的内存超过了允许的上限"},
    {"Unknown or wrong format", "文件格式无法识别，或文件已损坏"},
    {"Empty input file", "文件是空的"},
    {"Premature end of file", "文件不完整（后面缺了一部分）"},
    {"could not read the rest of the image", "文件不完整（后面缺了一部分）"},
    {"Read Error", "读取文件时出错，文件可能不完整"},
    {"Write Error", "写入文件时出错"},
    {"Resample failed", "缩放失败"},
    {"Flush Error", "写入文件时出错"},
    {"allocate", "内存不够"},
    // The layered document's own texts.
    {"file is truncated", "文件不完整（后面缺了一部分）"},
    {"not a Tesvan layered file", "这不是 Tesvan 的分层文件"},
    {"unknown version", "分层文件的版本无法识别"},
    {"too many layers", "图层太多"},
    {"nested too deeply", "图层嵌套太深"},
    {"too large", "图片太大"},
    {"out of memory", "内存不够"},
    {"corrupt", "文件已损坏"},
    {"out of range", "文件已损坏（数值超出范围）"},
    {"does not match", "文件已损坏"},
    {"too long", "文件已损坏"},
    {"too many points", "文件已损坏"},
    {"bit depth", "不支持的颜色位数"},
    {"unexpected data", "文件已损坏（结尾多出数据）"},
    {"its path leads out of the folder", "它的路径指向文件夹之外"},
    {"points outside the folder", "它是指向文件夹之外的链接"},
    {"links to a file outside the folder", "它链接到文件夹之外的文件"},
    {"its name cannot be read", "它的文件名无法识别"},
    {"it is no file or folder", "它不是普通文件或文件夹"},
    {"no internet session", "网络无法使用"},
    {"cancelled", "已取消"},
    {"Cancelled", "已取消"},
    {"Operation too slow", "网站回答太慢，已中断"},
    {"Timeout was reached", "网站长时间没有回答，已中断"},
    {"timed out", "网站长时间没有回答，已中断"},
    {"resolve host", "找不到网站的地址（域名无法解析）"},
    {"Error resolving", "找不到网站的地址（域名无法解析）"},
    {"Connection refused", "网站拒绝连接"},
    {"connect to server", "网站连接不上"},
    {"Could not connect", "网站连接不上"},
    {"Failure when receiving data", "接收数据时连接中断"},
    {"Connection terminated unexpectedly", "网站中途断开了连接"},
    {"Error receiving data", "接收数据时连接中断"},
    {"Server returned nothing", "网站没有回答任何内容"},
    {"SSL", "网站的安全连接无法建立"},
    {"certificate", "网站的安全证书无法验证"},
    {"Network is unreachable", "网络不通"},
};

bool ContainsNoCase(const std::string& text, const char* part)
{
    auto it = std::search(text.begin(), text.end(), part, part + std::strlen(part), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

// What a format's file is said to be: "truncated BMP file", "Not a JPEG file: starts with …",
// "Corrupted TIFF file!".
std::string FormatCause(const std::string& text)
{
    static const std::regex truncated(R"(truncated\s+(\w+)\s+file)", std::regex::icase);
    static const std::regex notA(R"(not\s+an?\s+(\w+)(\s+file)?\b)", std::regex::icase);
    static const std::regex corrupted(R"(corrupt(ed)?\s+(\w+\s+)?(\w+)\s+file)", std::regex::icase);
    std::smatch m;
    if (std::regex_search(text, m, truncated))
        return m[1].str() + " 文件不完整（后面缺了一部分）";
    if (std::regex_search(text, m, notA) && !m[1].str().empty()
        && std::isupper(static_cast<unsigned char>(m[1].str()[0])))
        return "这不是 " + m[1].str() + " 文件（内容与文件类型不符）";
    if (std::regex_search(text, m, corrupted))
        return m[3].str() + " 文件已损坏";
    return {};
}

// A cause alone, without a path in front: Chinese, or empty when none is known. The words of a
// decoding library's message are looked at only for a picture's failure: elsewhere "error" or
// "invalid" speak of a site or an archive, not of a damaged picture.
std::string CauseOf(const std::string& text, bool picture)
{
    std::string library = ImageLibraryCause(text);
    if (!library.empty())
        return library;
    static const std::regex unpacksTo(R"(unpacks to more than (\d+) MB)");
    static const std::regex largerThan(R"(larger than (\d+) MB)");
    static const std::regex nested(R"(nested more than (\d+) levels)");
    static const std::regex needs(R"(needs more than (\d+) MB)");
    std::smatch m;
    if (std::regex_search(text, m, nested))
        return "图层嵌套超过 " + m[1].str() + " 层，分层文件保存不了";
    if (std::regex_search(text, m, needs))
        return "文件太大，打开它需要超过 " + m[1].str() + " MB 内存";
    if (std::regex_search(text, m, unpacksTo))
        return "压缩包解开后超过 " + m[1].str() + " MB，没有解开";
    if (std::regex_search(text, m, largerThan))
        return "文件超过 " + m[1].str() + " MB，没有下载";
    std::string format = FormatCause(text);
    if (!format.empty())
        return format;
    for (const Cause& cause : kCauses)
        if (ContainsNoCase(text, cause.english))
            return cause.chinese;
    return picture ? DecoderMessageCause(text) : std::string();
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// "PATH: cause" said as before + PATH + after, then the cause in Chinese (as it is when unknown).
std::string PathAndCause(const std::string& rest, const std::string& before, const std::string& after,
                         bool picture)
{
    size_t colon = rest.rfind(": ");
    if (colon == std::string::npos)
        return before + rest + after;
    std::string cause = CauseOf(rest.substr(colon + 2), picture);
    if (cause.empty())
        cause = rest.substr(colon + 2);
    return before + rest.substr(0, colon) + after + "：" + cause;
}

std::string Translate(const std::string& text, bool picture)
{
    std::string library = ImageLibraryCause(text);
    if (!library.empty())
        return library;
    static const std::regex fileNotWritten(R"(^the file (.*) could not be written$)");
    static const std::regex folderNotMade(R"(^the folder (.*) cannot be made$)");
    static const std::regex readOnly(R"(^(.*) is read-only$)");
    std::smatch m;
    if (StartsWith(text, "cannot write in "))
        return PathAndCause(text.substr(16), "无法在文件夹 ", " 中保存文件", picture);
    if (StartsWith(text, "cannot write "))
        return PathAndCause(text.substr(13), "无法保存 ", "", picture);
    if (StartsWith(text, "cannot replace "))
        return PathAndCause(text.substr(15), "无法替换 ", "", picture);
    if (StartsWith(text, "cannot open "))
        return PathAndCause(text.substr(12), "无法打开 ", "", picture);
    if (StartsWith(text, "cannot read "))
        return PathAndCause(text.substr(12), "无法读取 ", "", picture);
    if (std::regex_match(text, m, fileNotWritten))
        return "文件 " + m[1].str() + " 无法保存";
    if (std::regex_match(text, m, readOnly))
        return "无法保存 " + m[1].str() + "：这个文件是只读的";
    if (std::regex_match(text, m, folderNotMade))
        return "无法建立文件夹 " + m[1].str();
    std::string cause = CauseOf(text, picture);
    if (cause.empty())
        return text;
    // A path in front ("/tmp/a.zip: Truncated ZIP file header") is kept.
    size_t colon = text.find(": ");
    if (colon != std::string::npos && text.compare(0, 1, "/") == 0)
        return text.substr(0, colon) + "：" + cause;
    return cause;
}

// Latin words of a text once its paths and the format names are taken out.
bool HasEnglishLeft(const std::string& text)
{
    static const std::regex kept(R"((/\S*?(?=：|\s|$))|\b(JPEG|PNG|TIFF|GIF|BMP|MNG|JNG|TGA|PCX|WBMP|WMF|EMF|RAW|ICO|SKA|PGX|PNM|EXIF|ZIP|RAR|MB|KB|Tesvan|libtiff|libwmf|libmng|OpenJPEG|LibRaw)\b)");
    static const std::regex word("[A-Za-z]{2,}");
    return std::regex_search(std::regex_replace(text, kept, ""), word);
}

}  // namespace

std::string ChineseFailure(const std::string& text)
{
    return Translate(text, false);
}

std::string ChineseImageFailure(const std::string& text)
{
    std::string chinese = Translate(text, true);
    if (!HasEnglishLeft(chinese))
        return chinese;
    // Never the decoder's English: what is sure of such a file is that it cannot be read as a picture.
    static const std::regex pathInFront(R"(^(/[^:]*): )");
    std::smatch m;
    std::string where = std::regex_search(text, m, pathInFront) ? m[1].str() + "：" : std::string();
    return where + "文件已损坏，或是不支持的格式";
}
