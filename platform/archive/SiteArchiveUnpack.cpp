// Unpacking a site archive in-process with libarchive, confined to its folder and bounded in
// size and entry count.
#include "SiteArchive.h"

#include "ConfinedPath.h"

#include <archive.h>
#include <archive_entry.h>

#include <clocale>
#include <filesystem>
#include <iconv.h>
#include <locale.h>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace SiteArchive {

namespace {

// libarchive turns names into the thread's locale; inside the unpacking it is UTF-8, whatever
// the program's locale is, so names keep their Chinese characters.
class Utf8Locale {
public:
    Utf8Locale()
    {
        m_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        if (m_locale)
            m_previous = uselocale(m_locale);
    }
    ~Utf8Locale()
    {
        if (m_locale) {
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }

private:
    locale_t m_locale = nullptr;
    locale_t m_previous = nullptr;
};

bool IsUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 99;
        if (extra == 99 || i + extra >= text.size() + (extra ? 0 : 1))
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2)
                return false;
        i += extra + 1;
    }
    return true;
}

// Names written on Chinese Windows without the archive's UTF-8 mark are in its code page.
bool FromChineseCodePage(const std::string& text, std::string& utf8)
{
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == iconv_t(-1))
        return false;
    std::string in = text;
    utf8.assign(in.size() * 4 + 4, '\0');
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = utf8.data();
    size_t dstLeft = utf8.size();
    bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1) && srcLeft == 0;
    iconv_close(cd);
    utf8.resize(utf8.size() - dstLeft);
    return ok;
}

// The entry's name in UTF-8; empty when it cannot be read.
std::string EntryName(archive_entry* entry, const char* utf8, const char* raw)
{
    if (utf8 && IsUtf8(utf8))
        return utf8;
    std::string converted;
    if (raw && FromChineseCodePage(raw, converted))
        return converted;
    return {};
}

// The entry's path with empty and "." pieces dropped and '\' read as a separator; false for
// an absolute path, one with "..", or an empty one.
bool ConfinedPath(std::string path, std::string& confined)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    confined.clear();
    if (path.empty() || path[0] == '/' || (path.size() > 1 && path[1] == ':'))
        return false;
    return Confine(path, confined);
}

// Whether a symbolic link at `linkPath` (relative to `root`) with `target` stays inside `root`
// when it is followed. Links already on disk are followed on the way, so that a chain
// ("d/s1" -> "..", "d/s2" -> "s1/..") is judged by where it really leads.
class LinkWalk {
public:
    explicit LinkWalk(const std::string& root)
        : m_root(root)
    {
    }

    bool StaysInside(const std::string& linkPath, const std::string& target)
    {
        m_pieces.clear();
        m_links = 0;
        size_t slash = linkPath.rfind('/');
        if (slash != std::string::npos && !Walk(linkPath.substr(0, slash)))
            return false;
        return Walk(target);
    }

private:
    static constexpr int kMaxLinks = 40;   // the system's own bound on links in one path

    std::string Current() const
    {
        std::string path = m_root;
        for (const std::string& piece : m_pieces)
            path += "/" + piece;
        return path;
    }

    bool Walk(const std::string& path)
    {
        if (path.empty() || path[0] == '/')
            return false;
        return EachPathPiece(path, [this](const std::string& piece) {
            if (piece == "..") {
                if (m_pieces.empty())
                    return false;
                m_pieces.pop_back();
                return true;
            }
            m_pieces.push_back(piece);
            std::error_code ec;
            if (!fs::is_symlink(fs::symlink_status(Current(), ec)))
                return true;
            fs::path next = fs::read_symlink(Current(), ec);
            m_pieces.pop_back();
            return !ec && ++m_links <= kMaxLinks && Walk(next.string());
        });
    }

    std::string m_root;
    std::vector<std::string> m_pieces;
    int m_links = 0;
};

class Unpacker {
public:
    Unpacker(const std::string& target, const UnpackLimits& limits)
        : m_target(target)
        , m_limits(limits)
    {
    }

    UnpackResult Run(const std::string& archivePath);

private:
    void Refuse(const std::string& name, const std::string& reason)
    {
        m_result.refused.push_back((name.empty() ? std::string("(unreadable name)") : name) + ": " + reason);
    }
    bool Stop(const std::string& reason)
    {
        m_result.error = reason;
        return false;
    }
    void NoteNewPaths(const std::string& relative);
    // False ends the archive (a limit passed, or reading failed); a refused entry only skips.
    bool WriteEntry(archive* reader, archive* writer, archive_entry* entry);
    bool CopyData(archive* reader, archive* writer, const std::string& name);
    void RemoveWhatWasWritten();
    // A link judged inside may lead out through a link written after it: every link below
    // the folder is judged again once all is written, and one that leads out is removed.
    void RemoveLinksLeadingOut();

    std::string m_target;
    UnpackLimits m_limits;
    UnpackResult m_result;
    size_t m_entries = 0;
    std::vector<std::string> m_created;   // paths this run made, in the order made
    std::set<std::string> m_createdSet;
};

void Unpacker::NoteNewPaths(const std::string& relative)
{
    size_t at = 0;
    while (true) {
        size_t slash = relative.find('/', at);
        std::string path = m_target + "/" + (slash == std::string::npos ? relative : relative.substr(0, slash));
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(path, ec)) && m_createdSet.insert(path).second)
            m_created.push_back(path);
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
}

void Unpacker::RemoveWhatWasWritten()
{
    std::error_code ec;
    for (auto it = m_created.rbegin(); it != m_created.rend(); ++it)
        fs::remove(*it, ec);
    m_result.written.clear();
}

void Unpacker::RemoveLinksLeadingOut()
{
    // Removing a link changes where the others lead: judged again until none goes.
    for (bool removed = true; removed;) {
        removed = false;
        std::vector<std::string> links;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(m_target, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_symlink(ec))
                links.push_back(it->path().lexically_relative(m_target).string());
        LinkWalk walk(m_target);
        for (const std::string& link : links) {
            std::string path = m_target + "/" + link;
            fs::path target = fs::read_symlink(path, ec);
            if (!ec && walk.StaysInside(link, target.string()))
                continue;
            fs::remove(path, ec);
            Refuse(link, "it is a link that points outside the folder");
            removed = true;
        }
    }
}

bool Unpacker::CopyData(archive* reader, archive* writer, const std::string& name)
{
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
        int r = archive_read_data_block(reader, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            return true;
        if (r < ARCHIVE_WARN)
            return Stop(name + ": " + archive_error_string(reader));
        // Counted as it comes: a size the archive states may be false.
        if (m_result.bytesWritten + size > m_limits.maxTotalBytes)
            return Stop("the archive unpacks to more than " + std::to_string(m_limits.maxTotalBytes >> 20) + " MB");
        if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN)
            return Stop(name + ": " + archive_error_string(writer));
        m_result.bytesWritten += size;
    }
}

bool Unpacker::WriteEntry(archive* reader, archive* writer, archive_entry* entry)
{
    if (++m_entries > m_limits.maxEntries)
        return Stop("the archive holds more than " + std::to_string(m_limits.maxEntries) + " entries");
    std::string name = EntryName(entry, archive_entry_pathname_utf8(entry), archive_entry_pathname(entry));
    std::string relative;
    if (name.empty()) {
        Refuse(name, "its name cannot be read");
        return true;
    }
    if (!ConfinedPath(name, relative)) {
        Refuse(name, "its path leads out of the folder");
        return true;
    }

    mode_t type = archive_entry_filetype(entry);
    if (const char* hardlink = archive_entry_hardlink(entry)) {
        std::string linked = EntryName(entry, archive_entry_hardlink_utf8(entry), hardlink), confinedLink;
        if (!ConfinedPath(linked, confinedLink)) {
            Refuse(name, "it links to a file outside the folder");
            return true;
        }
        archive_entry_copy_hardlink(entry, (m_target + "/" + confinedLink).c_str());
    } else if (type == AE_IFLNK) {
        const char* target = archive_entry_symlink(entry);
        if (!target || !LinkWalk(m_target).StaysInside(relative, target)) {
            Refuse(name, "it is a link that points outside the folder");
            return true;
        }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
        Refuse(name, "it is no file or folder");
        return true;
    }
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0
        && m_result.bytesWritten + uint64_t(archive_entry_size(entry)) > m_limits.maxTotalBytes)
        return Stop("the archive unpacks to more than " + std::to_string(m_limits.maxTotalBytes >> 20) + " MB");

    std::string path = m_target + "/" + relative;
    NoteNewPaths(relative);
    archive_entry_copy_pathname(entry, path.c_str());
    int r = archive_write_header(writer, entry);
    if (r < ARCHIVE_WARN) {
        // libarchive's own guards (a link on the way, and the like) refuse the entry.
        Refuse(name, archive_error_string(writer) ? archive_error_string(writer) : "it cannot be written");
        return r != ARCHIVE_FATAL || Stop(name + ": " + archive_error_string(writer));
    }
    if (type == AE_IFREG && !archive_entry_hardlink(entry) && !CopyData(reader, writer, name))
        return false;
    if (archive_write_finish_entry(writer) < ARCHIVE_WARN) {
        Refuse(name, archive_error_string(writer) ? archive_error_string(writer) : "it cannot be written");
        return true;
    }
    if (type == AE_IFREG)
        m_result.written.push_back(path);
    return true;
}

UnpackResult Unpacker::Run(const std::string& archivePath)
{
    Utf8Locale utf8;
    archive* reader = archive_read_new();
    archive_read_support_format_zip(reader);
    archive_read_support_format_rar(reader);
    archive_read_support_format_rar5(reader);
    archive* writer = archive_write_disk_new();
    archive_write_disk_set_options(writer, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                               | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    bool ok = archive_read_open_filename(reader, archivePath.c_str(), 64 * 1024) == ARCHIVE_OK
              || Stop(archivePath + ": " + (archive_error_string(reader) ? archive_error_string(reader) : "cannot be read"));
    archive_entry* entry = nullptr;
    while (ok) {
        int r = archive_read_next_header(reader, &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN) {
            ok = Stop(archivePath + ": " + (archive_error_string(reader) ? archive_error_string(reader) : "broken"));
            break;
        }
        ok = WriteEntry(reader, writer, entry);
    }
    if (archive_write_close(writer) < ARCHIVE_WARN && ok)
        ok = Stop(archive_error_string(writer) ? archive_error_string(writer) : "the files cannot be finished");
    archive_write_free(writer);
    archive_read_free(reader);
    if (!ok)
        RemoveWhatWasWritten();
    else
        RemoveLinksLeadingOut();
    m_result.ok = ok;
    return m_result;
}

} // namespace

UnpackResult Unpack(const std::string& archivePath, const std::string& targetFolder, const UnpackLimits& limits)
{
    std::error_code ec;
    fs::create_directories(targetFolder, ec);
    // Links above the folder are the user's own: the checks against links apply below it.
    fs::path target = fs::canonical(targetFolder, ec);
    if (ec || !fs::is_directory(target)) {
        UnpackResult result;
        result.error = "the folder " + targetFolder + " cannot be made";
        return result;
    }
    return Unpacker(target.string(), limits).Run(archivePath);
}

} // namespace SiteArchive
