// Face names of the Windows desktop and the installed families that stand in for them.
#include "GdiFaceNames.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace {

// Works byte by byte. In the default C locale only ASCII letters change, so the bytes of Chinese
// names in UTF-8 pass through intact.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Compares whole names exactly. The face is lowered before the call, so the names in the tables
// must be written in lower case to be found.
bool OneOf(const std::string& face, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return face == n; });
}

// Chinese faces of the Windows desktop by their kind, with their English names.
const std::initializer_list<const char*> kMingFaces = {
    "宋体", "新宋体", "宋体-extb", "新宋体-extb", "仿宋", "仿宋_gb2312", "华文宋体", "华文中宋", "华文仿宋",
    "细明体", "新细明体", "明体", "simsun", "nsimsun", "simsun-extb", "fangsong", "fangsong_gb2312",
    "stsong", "stzhongsong", "stfangsong", "mingliu", "pmingliu", "mingliu_hkscs"};
const std::initializer_list<const char*> kKaiFaces = {
    "楷体", "楷体_gb2312", "华文楷体", "标楷体", "kaiti", "kaiti_gb2312", "stkaiti", "dfkai-sb"};
const std::initializer_list<const char*> kHeiFaces = {
    "黑体", "微软雅黑", "微软正黑体", "华文黑体", "华文细黑", "幼圆", "simhei", "microsoft yahei",
    "microsoft jhenghei", "stheiti", "stxihei", "youyuan"};

}  // namespace

// The returned pointer refers to a string literal and needs no release. "@SimSun" loses its '@',
// becomes "simsun" and gives "AR PL UMing CN". Whether the family is really installed is not
// checked here.
const char* KnownFamilyOfFace(const std::string& faceIn)
{
    const std::string lower = Lower(!faceIn.empty() && faceIn[0] == '@' ? faceIn.substr(1) : faceIn);
    if (OneOf(lower, kMingFaces))
        return "AR PL UMing CN";
    if (OneOf(lower, kKaiFaces))
        return "AR PL UKai CN";
    if (OneOf(lower, kHeiFaces))
        return "WenQuanYi Zen Hei";
    // An empty name, or a lone '@', counts as a known face and gets the sans family.
    if (lower.empty() || OneOf(lower, {"arial", "tahoma", "verdana", "segoe ui", "ms sans serif",
                                       "microsoft sans serif", "ms shell dlg", "ms shell dlg 2",
                                       "helvetica", "system", "arial black"}))
        return "Liberation Sans";
    if (OneOf(lower, {"times new roman", "times", "georgia", "ms serif"}))
        return "Liberation Serif";
    if (OneOf(lower, {"courier new", "courier", "consolas", "lucida console", "fixedsys"}))
        return "Liberation Mono";
    // Null tells the caller that the table has no answer, so that it can look further, as
    // GdiFont::MatchFace does.
    return nullptr;
}
