// Where a site archive goes, and the scans of its unpacked folder.
#include "SiteArchive.h"

#include "ConfinedPath.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace SiteArchive {

namespace {

bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

// An empty start never matches, and a text shorter than the start compares unequal, so Locate then
// takes the address as relative to the site.
bool StartsWith(const std::string& text, const std::string& start)
{
    return !start.empty() && text.compare(0, start.size(), start) == 0;
}

// The search goes on from the cut, so neighbouring repeats all go: "x.rar.rar" without ".rar" is
// "x". An empty part would be found at the same place forever, hence the early return.
void RemoveAll(std::string& text, const std::string& part)
{
    if (part.empty())
        return;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

// Only A to Z change; the bytes of UTF-8 characters stay as they are, whatever the locale.
std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

} // namespace

bool EachPathPiece(const std::string& path, const std::function<bool(const std::string&)>& visit)
{
    size_t start = 0;
    // The bound is inclusive: after a trailing '/' start equals the size and yields one last empty
    // piece, which is passed over. "a//./b/" visits "a" and "b"; an empty path visits nothing and
    // returns true.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        std::string piece = path.substr(start, slash - start);
        start = slash + 1;
        if (piece.empty() || piece == ".")
            continue;
        if (!visit(piece))
            return false;
    }
    return true;
}

// Any ".." is refused, even in "a/../b", which would stay inside. After false, confined may still
// hold the pieces before the refused one, so it counts only on true.
bool Confine(const std::string& path, std::string& confined)
{
    confined.clear();
    const bool below = EachPathPiece(path, [&confined](const std::string& piece) {
        if (piece == "..")
            return false;
        if (!confined.empty())
            confined += '/';
        confined += piece;
        return true;
    });
    return below && !confined.empty();
}

// For "/a/b/pack.rar" the relative path becomes "a/b/pack.rar", the name "pack", and the insertion
// gives "a/b/pack/pack.rar". The download address is set before the checks, so place is partly
// filled when this returns false.
bool Locate(const std::string& address, const std::string& siteRoot, const std::string& tempFolder,
            NameRule rule, ArchivePlace& place, std::string* error)
{
    std::string text = address;
    // The site root brings its own trailing '/', so a leading one here would double it.
    if (!text.empty() && text[0] == '/')
        text.erase(0, 1);
    std::string relative;
    if (StartsWith(text, siteRoot)) {
        place.downloadUrl = text;
        relative = text;
        RemoveAll(relative, siteRoot);
    } else {
        place.downloadUrl = siteRoot + text;
        relative = text;
    }
    // The three-letter extension is cut from the end below, which needs at least this many
    // characters.
    if (text.size() < 4)
        return Fail(error, "no archive in the address: " + address);

    // The archive gets a folder of its own, named after it.
    std::string fileName = text.substr(text.rfind('/') + 1);
    std::string name;
    // The rules differ only for repeated extensions: "x.rar.rar" is named "x.rar" by the first and
    // "x" by the second. A bare ".rar" leaves no name under either and is refused.
    if (rule == NameRule::WithoutLastExtension) {
        name = fileName.size() >= 4 ? fileName.substr(0, fileName.size() - 4) : std::string();
    } else {
        name = fileName;
        RemoveAll(name, "." + text.substr(text.size() - 3));
    }
    if (name.empty())
        return Fail(error, "the archive has no name: " + address);
    // The new folder goes directly before the file name, or at the front when the path has no
    // folder.
    size_t lastSlash = relative.rfind('/');
    size_t insertAt = lastSlash == std::string::npos ? 0 : lastSlash + 1;
    relative.insert(insertAt, name + "/");

    // The address comes from a page: it must not lead out of the temp folder.
    if (!Confine(relative, place.relativePath))
        return Fail(error, "the archive's address leads out of its folder: " + address);
    std::string folder = tempFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    place.archivePath = folder + "/" + place.relativePath;
    place.targetFolder = place.archivePath.substr(0, place.archivePath.rfind('/'));
    return true;
}

std::vector<std::string> FindFiles(const std::string& folder, const std::vector<std::string>& endings,
                                   bool byExtension)
{
    std::vector<std::string> found;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // The error_code forms keep a missing or unreadable folder from throwing; the walk ends there
    // and what was found so far is returned.
    for (; !ec && it != end; it.increment(ec)) {
        // Links are not followed: what an archive unpacked stays inside its folder.
        fs::file_status status = it->symlink_status(ec);
        if (ec)
            break;
        std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/")
                           + it->path().filename().string();
        if (fs::is_directory(status)) {
            std::vector<std::string> inner = FindFiles(path, endings, byExtension);
            found.insert(found.end(), inner.begin(), inner.end());
            continue;
        }
        if (!fs::is_regular_file(status))
            continue;
        std::string name = LowerAscii(it->path().filename().string());
        std::string ending;
        if (byExtension) {
            size_t dot = name.rfind('.');
            // A name such as ".htm" has its only dot at the front and counts as having no
            // extension.
            if (dot == std::string::npos || dot == 0)
                continue;
            ending = name.substr(dot + 1);
            if (std::find(endings.begin(), endings.end(), ending) != endings.end())
                found.push_back(path);
        } else {
            for (const std::string& e : endings)
                if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) {
                    // One match is enough; going on could list the same file twice.
                    found.push_back(path);
                    break;
                }
        }
    }
    return found;
}

std::vector<std::string> FindPictureFiles(const std::string& folder)
{
    return FindFiles(folder, { "gif", "tvt", "jpg", "tvc", "tvk", "png" }, false);
}

std::vector<std::string> FindTemplateFiles(const std::string& folder)
{
    // The whole extension must match, so "x.xhtml" is not taken, though its last four characters
    // are "html".
    return FindFiles(folder, { "htm", "html", "pqt" }, true);
}

} // namespace SiteArchive
