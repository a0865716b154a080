// The causes behind the failure texts of the image library and of the decoding libraries under
// it (libjpeg, libpng, libtiff, libmng, OpenJPEG, LibRaw), in Chinese.
#include "ImageFailureCauses.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex>

namespace {

// Pairs an English text with the Chinese said for it. Three tables share this type but are matched
// differently: kWholeTexts rows must equal the whole message without regard to case, kPrefixes
// rows must stand at its start in exactly this case, and kKeywords rows may stand anywhere in it
// in either case. In each table the first matching row wins, so a new row must be placed with
// those above it in mind.
struct LibraryText {
    // In kPrefixes and kKeywords this must not be empty: an empty part is found in every non-empty
    // text and would hide all rows below it.
    const char* english;
    // Two properties of this text steer the code: a kPrefixes row with an empty one is skipped,
    // and a kKeywords row whose text begins with "文件" gets the name of the format put in front.
    const char* chinese;
};

// The library's own texts, each as a whole: none of them holds a path, and several start like
// the "cannot write PATH" forms of the file code.
constexpr LibraryText kWholeTexts[] = {
    {"null file handler", "文件无法打开"},
    {"null image!!!", "图片是空的，没有可以保存的内容"},
    {"Encode: Unknown format", "不能保存为这种格式"},
    {"Save WMF not supported", "不能保存为 WMF 格式"},
    {"Save RAW not supported", "不能保存为相机 RAW 格式"},
    {"PxImage::Create : width and height must be greater than zero", "图片的宽度或高度为零"},
    {"PxImage::Create can't allocate memory", "内存不够，无法建立图片"},
    {"Not a BMP", "这不是 BMP 文件（内容与文件类型不符）"},
    {"Error reading BMP info", "BMP 文件不完整或已损坏（文件头读不出来）"},
    {"truncated icon file", "图标文件不完整（后面缺了一部分）"},
    {"can't write icon", "图标文件写入时出错"},
    {"too many padding bytes", "文件已损坏（填充字节过多）"},
    {"compression type not supported", "文件使用了不支持的压缩方式"},
    {"unknown compression", "文件使用了不支持的压缩方式"},
    {"invalid marker", "文件已损坏（标记无效）"},
    {"No image in jpeg!", "JPEG 文件中没有图像"},
    {"Too many sections in jpg file", "JPEG 文件已损坏（段数太多）"},
    {"Can't write exif : didn't read all", "照片的 EXIF 信息无法写入"},
    {"Undefined rotation value", "照片的 EXIF 方向值无效"},
    {"Illegal subdirectory link", "照片的 EXIF 信息已损坏"},
    {"Illegally sized directory", "照片的 EXIF 信息已损坏"},
    {"JPEG can save only RGB or GreyScale images", "JPEG 只能保存彩色或灰度图片"},
    {"GIF file holds no image", "GIF 文件中没有图像（文件不完整或已损坏）"},
    {"multipage GIF, no images!", "多帧 GIF 文件中没有图片"},
    {"PxImageGIF::Encode cannot create animated GIFs with a true color frame. Use DecreaseBpp before",
     "动画 GIF 的帧必须是 256 色以下的图片"},
    {"unknown PNG color type", "不支持这种 PNG 颜色类型"},
    {"Bit depth must be 8 or 24", "只能保存 8 位或 24 位的图片"},
    {"Failed to create PNG structure", "PNG 编解码库无法初始化"},
    {"Failed to initialize PNG info structure", "PNG 编解码库无法初始化"},
    {"bad TGA header", "TGA 文件头已损坏"},
    {"Unknown TGA image type", "不支持这种 TGA 图片类型"},
    {"TGA Create failed", "内存不够，无法建立图片"},
    {"corrupted TGA", "TGA 文件已损坏"},
    {"repeat count spans end of image", "文件已损坏（压缩数据超出了图片范围）"},
    {"bad color map signature", "文件已损坏（调色板标记无效）"},
    {"Can't read PCX image", "PCX 文件无法读取，文件不完整或已损坏"},
    {"corrupted PCX", "PCX 文件已损坏"},
    {"PCX file has unknown encoding scheme", "PCX 文件使用了不支持的编码"},
    {"Can't handle image with more than 4 planes", "不支持超过 4 个位面的 PCX 图片"},
    {"PCX_PlanesToPixels: more than 4 planes or more than 1 bit per pixel", "不支持这种 PCX 位面格式"},
    {"Corrupted WBMP", "WBMP 文件已损坏"},
    {"Unsupported WBMP type", "不支持这种 WBMP 类型"},
    {"WBMP Create failed", "内存不够，无法建立图片"},
    {"Can't save this image as WBMP", "这张图片不能保存为 WBMP"},
    {"SKA Images must be 8 bit or less", "SKA 只能保存 256 色以下的图片"},
    {"corrupted WMF", "WMF 文件已损坏"},
    {"empty WMF", "WMF 文件中没有图形"},
    {"WMF holds only records that cannot be drawn", "图元文件中只有本程序不能绘制的记录（例如 EMF+ 记录），无法显示"},
    {"Error encountered while opening TIFF file", "TIFF 文件无法打开：文件不完整或已损坏"},
    {"Error: page not present in TIFF file", "TIFF 文件中没有这一页"},
    {"No space for raster buffer", "内存不够，无法读出 TIFF 图像"},
    {"Too big palette to handle", "TIFF 文件的调色板太大"},
    {"Unsupported TIFF sample layout", "不支持这种 TIFF 像素排列"},
    {"Unsupported TIFF floating-point samples", "不支持这种浮点像素的 TIFF 文件"},
    {"TIFF holds a camera raw mosaic", "这个 TIFF 文件是相机的 RAW 原始数据，不是图片"},
    {"PxImageTIF can't create image", "内存不够，无法建立图片"},
    {"PxImageTIF can't allocate memory", "内存不够"},
    {"initialization fail", "编解码库无法初始化"},
    {"multipage TIFF, no images!", "多页 TIFF 文件中没有图片"},
    {"could not initialize libmng", "MNG 解码库无法初始化"},
    {"Error in MNG file", "MNG 文件已损坏"},
    {"Error: frame not present in MNG file", "MNG 文件中没有这一帧"},
    {"PxImageMNG::Decode cannot create image", "内存不够，无法建立图片"},
    {"MNG encoder can save only RGB images", "MNG 只能保存彩色图片"},
    {"could not compress MNG image data", "MNG 图像数据无法压缩"},
    {"error : jas_image_create", "内存不够，无法建立图片"},
    {"error: cannot encode image", "图片无法编码"},
    {"error: cannot load image data", "图像数据无法读出：文件不完整或已损坏"},
    {"error: cannot open standard input", "文件无法打开"},
    {"error: cannot open standard output", "文件无法写入"},
    {"error: too many components", "图片的颜色通道太多"},
    {"error: unknowm format", "文件格式无法识别"},
    {"JasPer can save only RGB or GrayScale images", "只能保存彩色或灰度图片"},
    {"PGX can save only GrayScale images", "PGX 只能保存灰度图片"},
    {"PxImageRAW: missing raw decoder", "相机 RAW 解码库无法使用"},
    {"PxImageRAW: not a raw image", "这不是相机 RAW 文件"},
    {"Bad image pointer", "图片是空的"},
    {"Empty image", "图片是空的"},
    {"wrong frame!", "文件中没有这一帧"},
    {"invalid file pointer", "文件无法打开"},
    {"invalid argument", "程序内部错误（参数无效）"},
    {"GetDIBits failed", "剪贴板中的图片无法读取"},
    {"CreateFromHBITMAP: null bitmap", "剪贴板中没有图片"},
    {"CreateFromText: the text is too large to render", "文字太大，无法画出"},
    {"AlphaBrush: the restore picture differs in size", "程序内部错误（恢复用的图片大小不符）"},
    {"ReplacePixelsFrom: the source has no pixels", "程序内部错误（来源图片是空的）"},
    {"DecreaseBpp: target BPP greater than source BPP", "程序内部错误（颜色位数无效）"},
    {"Saturate: wrong colorspace", "程序内部错误（颜色空间无效）"},
    {"Write Error in GIF file", "写入 GIF 文件时出错"},
    {"Error saving PNG file", "写入 PNG 文件时出错"},
    {"Error saving TIFF file", "写入 TIFF 文件时出错"},
    {"Error saving TIFF directory", "写入 TIFF 文件时出错"},
    {"could not write MNG file", "写入 MNG 文件时出错"},
    {"can't write BMP file", "写入 BMP 文件时出错"},
    {"can't write TGA file", "写入 TGA 文件时出错"},
    {"can't write SKA file", "写入 SKA 文件时出错"},
    {"can't write WBMP file", "写入 WBMP 文件时出错"},
    {"cannot write PCX file", "写入 PCX 文件时出错"},
    {"cannot write PCX header", "写入 PCX 文件时出错"},
    {"Write error", "写入文件时出错"},
    // libmng and LibRaw.
    {"Encountered unexpected end-of-file", "文件不完整（后面缺了一部分）"},
    {"Corrupted data or unexpected EOF", "文件不完整或已损坏"},
    {"Unsupported file format or not RAW file", "这不是相机 RAW 文件，或是不支持的机型"},
    {"Out of order call of libraw function", "相机 RAW 解码库调用出错"},
    {"No thumbnail in file", "文件中没有缩略图"},
    {"Request for nonexisting image number", "文件中没有这一张图"},
    {"Cancelled by user callback", "已取消"},
};

// Prefixes of the library's texts that carry a part of their own ("CreateFromHANDLE: …").
constexpr LibraryText kPrefixes[] = {
    {"CreateFromHANDLE:", "剪贴板中的图片无法读取"},
    {"ConvertColorSpace:", "程序内部错误（颜色空间无效）"},
    {"Unsupported TIFF floating-point samples of", ""},   // said with its bit count below
};

// What a decoding library's message speaks of, by its words: the cause a person can act on.
// The more particular come first.
constexpr LibraryText kKeywords[] = {
    {"end of file", "文件不完整（后面缺了一部分）"},
    {"end-of-file", "文件不完整（后面缺了一部分）"},
    {"end of input", "文件不完整（后面缺了一部分）"},
    {"end of data", "文件不完整（后面缺了一部分）"},
    {"unexpected EOF", "文件不完整（后面缺了一部分）"},
    {"Not enough image data", "文件不完整（图像数据不够）"},
    {"no image", "文件中没有图像（文件不完整或已损坏）"},
    {"Empty input", "文件是空的"},
    {"Empty JPEG image", "JPEG 文件中没有图像"},
    {"read error", "读取文件时出错，文件可能不完整"},
    {"Read from", "读取临时数据时出错"},
    {"Read failed", "读取临时数据时出错"},
    {"out of disk space", "磁盘空间不够"},
    {"write error", "写入文件时出错"},
    {"Write to", "写入临时数据时出错"},
    {"Write failed", "写入临时数据时出错"},
    {"temporary file", "临时文件无法使用"},
    {"Seek failed", "读取临时数据时出错"},
    {"CRC", "文件已损坏（校验和不符）"},
    {"memory", "内存不够"},
    {"Backing store", "内存不够"},
    {"Image too wide", "图片太宽，无法处理"},
    {"Maximum supported image dimension", "图片太大，无法处理"},
    {"exceeds", "图片太大，超出了允许的范围"},
    {"Too big", "图片太大"},
    {"not implemented", "文件使用了不支持的编码方式"},
    {"not supported", "文件使用了不支持的编码方式"},
    {"Unsupported", "文件使用了不支持的编码方式"},
    {"omitted at compile time", "文件使用了不支持的编码方式"},
    {"features are incompatible", "文件使用了不支持的编码方式"},
    {"Cannot transcode", "文件使用了不支持的编码方式"},
    {"Cannot quantize", "颜色数无法转换"},
    {"Wrong JPEG library version", "JPEG 解码库的版本不符"},
    {"library", "解码库调用出错"},
    {"EXIF", "照片的 EXIF 信息已损坏"},
    {"Exif", "照片的 EXIF 信息已损坏"},
    {"Corrupt", "文件已损坏"},
    {"Bogus", "文件已损坏（数据无效）"},
    {"Invalid", "文件已损坏（数据无效）"},
    {"Illegal", "文件已损坏（数据无效）"},
    {"incorrect", "文件已损坏（数据无效）"},
    {"Bad ", "文件已损坏（数据无效）"},
    {"Wrong", "文件已损坏（数据无效）"},
    {"mismatch", "文件已损坏（数据前后不符）"},
    {"overflow", "文件已损坏（数据溢出）"},
    {"out of range", "文件已损坏（数值超出范围）"},
    {"not defined", "文件已损坏（缺少需要的表）"},
    {"Missing", "文件已损坏（缺少必需的部分）"},
    {"Unexpected", "文件已损坏（出现了不该有的数据）"},
    {"Didn't expect", "文件已损坏（出现了不该有的数据）"},
    {"too many", "文件已损坏（数量超出范围）"},
    {"Too many", "文件已损坏（数量超出范围）"},
    {"too much", "文件已损坏（数据过多）"},
    {"Too much", "文件已损坏（数据过多）"},
    {"Extra compressed data", "文件已损坏（数据过多）"},
    {"too small", "文件已损坏（数据太短）"},
    {"too short", "文件已损坏（数据太短）"},
    {"too far back", "文件已损坏（压缩数据无效）"},
    {"header check", "文件已损坏（压缩数据无效）"},
    {"window size", "文件已损坏（压缩数据无效）"},
    {"does not transmit all data", "文件已损坏（数据不全）"},
    {"Suspension not allowed", "解码库调用出错"},
    {"transferred too", "解码库调用出错"},
    {"Improper call", "解码库调用出错"},
    {"messed up", "解码库调用出错"},
    {"please fix", "解码库调用出错"},
    {"Sampling factors too large", "文件已损坏（采样因子无效）"},
    {"Unknown error", "文件无法读取（原因不明）"},
    {"Unknown", "文件已损坏，或是不支持的格式"},
    {"error", "文件已损坏，或是不支持的格式"},
};

// Compares whole texts, so a message that merely contains a table row, or adds a path or cause to
// it, does not match.
bool SameTextNoCase(const char* a, const std::string& b)
{
    // The lengths must be compared first: std::equal walks all of `b` and reads as many characters
    // from `a`, which would run past the end of a shorter `a`.
    return std::strlen(a) == b.size()
        && std::equal(b.begin(), b.end(), a, [](char x, char y) {
               // The casts matter for messages with UTF-8 in them: where char is signed those
               // bytes are negative, and std::tolower is undefined for negative values other than
               // EOF.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Finds `part` anywhere, also inside a longer word, and ignores case for ASCII letters. One row
// "Corrupt" therefore covers "corrupt" and "Corrupted" as well, and a short keyword catches more
// messages than it may seem to.
bool MentionsNoCase(const std::string& text, const char* part)
{
    // Searching with a comparison function avoids making lower-case copies of the message for
    // every row tried.
    auto it = std::search(text.begin(), text.end(), part, part + std::strlen(part), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    // The end iterator means no match; an empty message also gives false, since its begin and end
    // are the same.
    return it != text.end();
}

// The format a library's message names, so that its cause says which file it speaks of.
std::string FormatNamed(const std::string& text)
{
    // Unlike the keywords, these names are matched in exactly this case, so "raw" in a message
    // does not count as "RAW". The spelling here is also what the person gets to read.
    static const char* const kFormats[] = {"JPEG", "PNG", "TIFF", "GIF", "BMP", "MNG", "JNG", "TGA",
                                           "PCX", "WBMP", "WMF", "EMF", "JPEG 2000", "RAW"};
    std::string named;
    for (const char* format : kFormats) {
        size_t at = text.find(format);
        if (at == std::string::npos)
            continue;
        // `end` is one past the name, the position of the character that has to close the word.
        size_t end = at + std::strlen(format);
        // The name must not touch a letter or digit on either side. In "Corrupted WBMP", "BMP" is
        // found at 11 but follows the 'W' at 10 and is rejected, while "WBMP" at 10 follows a
        // space and is accepted.
        bool whole = (at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1])))
            && (end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end])));
        // The longest name wins: for a "JPEG 2000" message, "JPEG" (4 characters) is taken first
        // and then replaced by "JPEG 2000" (9). Between names of equal length the one listed
        // earlier stays, wherever they stand in the message.
        if (whole && std::strlen(format) > named.size())
            named = format;
    }
    // Empty when no format is named; the caller then leaves the cause without one.
    return named;
}

}  // namespace

// Goes from the most exact match to the loosest and returns an empty string when none fits, which
// tells the callers to go on with their own rules. Translate asks here before it looks for "cannot
// write PATH": otherwise "cannot write PCX file" would be taken for a failure to save a file
// called "PCX file". CauseOf asks again with just the part after a path.
std::string ImageLibraryCause(const std::string& text)
{
    std::string trimmed = text;
    // The whole-text comparison needs equal lengths, so a trailing line break would defeat it:
    // "Not a BMP\n" has 10 characters, its row 9. The empty check comes first because back() on an
    // empty string is undefined.
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
        trimmed.pop_back();
    // Static, so the expression is compiled on the first call only.
    static const std::regex floatWidth(R"(floating-point samples of (\d+) bits)");
    std::smatch m;
    // Handled apart from the tables because the number goes into the answer: "Unsupported TIFF
    // floating-point samples of 24 bits" gives "不支持 24 位浮点像素的 TIFF 文件". The match points into
    // `trimmed`, which must stay unchanged while `m` is read.
    if (std::regex_search(trimmed, m, floatWidth))
        return "不支持 " + m[1].str() + " 位浮点像素的 TIFF 文件";
    for (const LibraryText& cause : kWholeTexts)
        if (SameTextNoCase(cause.english, trimmed))
            return cause.chinese;
    // The test for an empty Chinese text passes over the floating-point row, whose message was
    // answered above with its bit count. rfind with position 0 looks at the start of the message
    // alone.
    for (const LibraryText& cause : kPrefixes)
        if (*cause.chinese && trimmed.rfind(cause.english, 0) == 0)
            return cause.chinese;
    // Must stay behind the whole texts: "Can't write exif : didn't read all" mentions EXIF too,
    // but has a row of its own about writing.
    if (MentionsNoCase(trimmed, "exif"))
        return "照片的 EXIF 信息已损坏";
    return {};
}

// The last resort of CauseOf, asked just for pictures and after the exact texts, the format
// phrases and the general causes have failed. "PNG: bad CRC" meets the "CRC" row before the "Bad "
// row, and with the format named becomes "PNG 文件已损坏（校验和不符）".
std::string DecoderMessageCause(const std::string& text)
{
    // Table order decides between overlapping words: "read error" and "Unknown error" have to be
    // tried before the bare "error" in the last row, which would otherwise answer for them.
    for (const LibraryText& cause : kKeywords) {
        if (!MentionsNoCase(text, cause.english))
            continue;
        // The format is sought in the whole message, not near the keyword, and only once a cause
        // is known.
        std::string format = FormatNamed(text);
        std::string chinese = cause.chinese;
        // "文件…" of a named format says which: "PNG 文件已损坏".
        if (!format.empty() && chinese.rfind("文件", 0) == 0)
            return format + " " + chinese;
        // Causes that do not begin with "文件" stay as they are, even when a format was found:
        // "JPEG: out of memory" gives just "内存不够".
        return chinese;
    }
    // Empty lets Translate hand back the original text, and ChineseImageFailure then puts its
    // general sentence in place of any English left in it.
    return {};
}
