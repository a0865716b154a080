// Text rules of the template editor.
#include "TemplateText.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace TemplateText {

namespace {

// Works on the page's HTML as plain text, without a parser. Attribute values cut from a tag become
// picture and text records whose old and new values start out equal; once the editor has changed
// the new ones, RewrittenPictureHtml substitutes them in the HTML that was found. Other functions
// switch local picture addresses between their on-screen, stored and published forms, and resolve
// an address to a file inside the template's folder. The rest interprets command texts and upload
// addresses. Folders are expected to end in '/', since names are appended directly.
char Lower(char c)
{
    return char(std::tolower(static_cast<unsigned char>(c)));
}

bool Contains(const std::string& text, const std::string& what)
{
    return FindNoCase(text, what) != std::string::npos;
}

} // namespace

size_t FindNoCase(const std::string& text, const std::string& what, size_t from)
{
    // An empty search text is never found, unlike with std::string::find, so Contains is false for
    // it and the replace loops cannot stall.
    if (what.empty() || from > text.size())
        return std::string::npos;
    auto it = std::search(text.begin() + long(from), text.end(), what.begin(), what.end(),
                          [](char a, char b) { return Lower(a) == Lower(b); });
    return it == text.end() ? std::string::npos : size_t(it - text.begin());
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && FindNoCase(a, b) == 0;
}

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with)
{
    if (what.empty())
        return text;
    // The search resumes behind the inserted text. PageFromStorage depends on this: its
    // replacement itself ends in "images/" and would otherwise be matched again without end.
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size()))
        text.replace(pos, what.size(), with);
    return text;
}

std::string ReplaceAllNoCase(std::string text, const std::string& what, const std::string& with)
{
    if (what.empty())
        return text;
    for (size_t pos = FindNoCase(text, what); pos != std::string::npos;
         pos = FindNoCase(text, what, pos + with.size()))
        text.replace(pos, what.size(), with);
    return text;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FolderFileAddress(const std::string& folder)
{
    return ReplaceAll("file://" + folder, " ", "%20");
}

std::string PageForStorage(const std::string& page, const std::string& folder)
{
    return ReplaceAll(page, FolderFileAddress(folder), "");
}

std::string PageFromStorage(const std::string& page, const std::string& folder)
{
    return ReplaceAll(page, "images/", FolderFileAddress(folder) + "images/");
}

std::string PageCode(const std::string& page, const std::string& folder, const std::string& codeBase)
{
    // The folder address has to go first; otherwise it would remain in front of codeBase.
    return ReplaceAll(PageForStorage(page, folder), "images/", codeBase);
}

namespace {

// The value of the first attribute `name` (a blank before it): up to its closing quote when
// quoted, else up to a blank or the tag's end. Empty when there is none.
std::string AttributeValue(const std::string& html, const std::string& name)
{
    for (size_t at = FindNoCase(html, name + "="); at != std::string::npos; at = FindNoCase(html, name + "=", at + 1)) {
        // The blank rules out longer names that end alike: "data-src=" does not count as "src=".
        if (at == 0 || !std::isspace(static_cast<unsigned char>(html[at - 1])))
            continue;
        size_t v = at + name.size() + 1;
        if (v >= html.size())
            return {};
        char quote = html[v];
        if (quote == '"' || quote == '\'') {
            size_t close = html.find(quote, v + 1);
            // A quote that is never closed gives an empty value rather than the rest of the HTML.
            return close == std::string::npos ? std::string() : html.substr(v + 1, close - v - 1);
        }
        size_t stop = html.find_first_of(" \t\r\n>", v);
        return html.substr(v, stop == std::string::npos ? std::string::npos : stop - v);
    }
    return {};
}

} // namespace

// The source and link are the attributes' values as written: an address keeps its host and
// every dot, a ".jpeg" its last letter, and a link that ends its tag stops there.
void SplitImageTag(const std::string& html, std::string& source, std::string& link)
{
    source = AttributeValue(html, "src");
    link = SplitLink(html);
}

std::string SplitLink(const std::string& html)
{
    return AttributeValue(html, "href");
}

std::string MakeFileUrl(const std::string& path, const std::string& folder)
{
    // Full addresses pass through unchanged, so existing escapes are not touched.
    if (Contains(path, "http://") || Contains(path, "https://") || Contains(path, "file:///"))
        return path;
    std::string full = ReplaceAll(path, "\\", "/");
    if (full.empty() || full[0] != '/')
        full = folder + full;
    return ReplaceAll("file://" + full, " ", "%20");
}

namespace {

std::string Unescaped(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // Only a '%' with two hex digits after it is decoded: "a%20b" becomes "a b", while "100%"
        // and "%zz" stay as they are.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else {
            out += text[i];
        }
    }
    return out;
}

// Both paths with their links and ".." resolved as far as they exist.
bool LiesInside(const std::string& path, const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path inner = fs::weakly_canonical(path, ec);
    if (ec)
        return false;
    fs::path outer = fs::weakly_canonical(folder, ec);
    if (ec)
        return false;
    // Comparing part by part keeps "/t/pics2" from counting as inside "/t/pics", which a plain
    // prefix test would allow. The last condition excludes the folder itself.
    auto [end, at] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    // The folder's trailing '/' gives it an empty last part.
    return (end == outer.end() || (std::next(end) == outer.end() && end->empty())) && at != inner.end();
}

} // namespace

std::string LocalPictureFile(const std::string& address, const std::string& folder)
{
    // Query and fragment are cut before unescaping, so a "%23" in a file name is not mistaken for
    // the start of a fragment.
    std::string plain = address.substr(0, address.find_first_of("?#"));
    std::string path;
    if (size_t at = FindNoCase(plain, "file://"); at != std::string::npos)
        path = Unescaped(plain.substr(at + 7));
    else
        path = folder + ReplaceAll(Unescaped(plain), "\\", "/");
    // "%00" decodes to a NUL, at which C file calls would end the path, so such an address gives
    // no file. An empty folder gives none either, as there is nothing to lie inside.
    if (path.find('\0') != std::string::npos || folder.empty() || !LiesInside(path, folder))
        return {};
    return path;
}

namespace {

IMG_STU RecordOf(const std::string& html, const std::string& source, const std::string& link, int imgIndex,
                 const std::string& folder)
{
    IMG_STU record;
    bool fileUrl = FindNoCase(source, "file://") != std::string::npos;
    record.m_strSrc = fileUrl ? source : ReplaceAll(source, "\\", "/");
    std::string path = LocalPictureFile(source, folder);
    // Equal old and new values mean "unchanged"; RewrittenPictureHtml compares them to decide what
    // to replace.
    record.m_strOldLink = record.m_strNewLink = link;
    record.m_strOldPath = record.m_strNewPath = path;
    record.m_strHtml = html;
    record.m_nImgIndex = imgIndex;
    return record;
}

} // namespace

std::optional<IMG_STU> PictureRecordOf(const std::string& parentHtml, int imgIndex, const std::string& folder)
{
    if (parentHtml.empty())
        return std::nullopt;
    std::string source, link;
    SplitImageTag(parentHtml, source, link);
    // A parent without a link yields no record; OwnPictureRecordOf accepts that case and leaves
    // the link empty.
    if (link.empty())
        return std::nullopt;
    return RecordOf(parentHtml, source, link, imgIndex, folder);
}

IMG_STU OwnPictureRecordOf(const std::string& imgHtml, int imgIndex, const std::string& folder)
{
    std::string source, link;
    SplitImageTag(imgHtml, source, link);
    return RecordOf(imgHtml, source, link, imgIndex, folder);
}

std::optional<TEXT_STU> TextRecordOf(const std::string& innerHtml, int spanIndex)
{
    if (innerHtml.empty())
        return std::nullopt;
    TEXT_STU record;
    record.m_strOldLink = record.m_strNewLink = SplitLink(innerHtml);
    record.m_strOldText = record.m_strNewText = innerHtml;
    record.m_nSpanIndex = spanIndex;
    return record;
}

std::optional<std::string> RewrittenPictureHtml(const IMG_STU& record, const std::string& folder)
{
    bool pathChanged = record.m_strOldPath != record.m_strNewPath;
    bool linkChanged = record.m_strOldLink != record.m_strNewLink;
    if (record.m_strHtml.empty() || (!pathChanged && !linkChanged))
        return std::nullopt;
    std::string html = record.m_strHtml;
    // Every occurrence of the source text in the HTML is replaced, not just the one in the src
    // attribute.
    if (pathChanged)
        html = ReplaceAll(html, record.m_strSrc, MakeFileUrl(record.m_strNewPath, folder));
    // With no old link there is no text to search for, so a newly entered link leaves the HTML as
    // it is.
    if (linkChanged && !record.m_strOldLink.empty())
        html = ReplaceAll(html, record.m_strOldLink, record.m_strNewLink);
    return html;
}

std::string SupersededName(const IMG_STU& record)
{
    // "images/old%20a.jpg?v=1" gives "old a.jpg". A source without a folder part, such as "a.jpg"
    // or "/a.jpg", gives an empty name.
    std::string src = record.m_strSrc.substr(0, record.m_strSrc.find_first_of("?#"));
    src = Unescaped(ReplaceAll(src, "\\", "/"));
    size_t slash = src.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return {};
    return src.substr(slash + 1);
}

ChannelCommand ParseCommand(const std::string& text, bool pictureDialogOpen)
{
    ChannelCommand result;
    // Tested before the other commands, so while the dialog is open a "saveok:" text wins whatever
    // its ending. With the dialog closed it falls through to the tests below.
    if (pictureDialogOpen && Contains(text, "saveok:")) {
        result.command = Command::SaveOk;
        size_t at = FindNoCase(text, "saveok:");
        result.argument = text.substr(at + 7);
        return result;
    }
    if (text.empty())
        return result;
    // Texts shorter than three characters are taken whole, as the subtraction would wrap around.
    std::string last = text.size() >= 3 ? text.substr(text.size() - 3) : text;
    // The order decides mixed texts: "open|a.zip" is Open, but "upload|a.zip" is Archive, because
    // the ending is tested before "upload|".
    if (Contains(text, "open|")) {
        result.command = Command::Open;
        result.argument = ReplaceAllNoCase(text, "open|", "");
    }
    else if (EqualsNoCase(last, "rar") || EqualsNoCase(last, "zip")) {
        result.command = Command::Archive;
        result.argument = text;
    }
    else if (Contains(text, "upload|")) {
        result.command = Command::Upload;
        result.argument = ReplaceAllNoCase(text, "upload|", "");
    }
    else if (Contains(text, "designerpower")) {
        result.command = Command::DesignerPower;
    }
    return result;
}

std::optional<std::string> CodeBaseOfUpload(const std::string& address, const std::string& webHost,
                                            const std::string& imageHost)
{
    // A slash in first place does not count: "/a.jpg" has no folder to offer and gives nothing,
    // "/u/a.jpg" passes.
    if (address.size() < 2 || address.find('/', 1) == std::string::npos)
        return std::nullopt;
    std::string moved = ReplaceAllNoCase(address, webHost, imageHost);
    // Keeps everything through the last slash: "web/up/a.jpg" with hosts "web" and "img" gives
    // "img/up/", a base that PageCode can put in place of "images/".
    return moved.substr(0, moved.rfind('/') + 1);
}

} // namespace TemplateText
