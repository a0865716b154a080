// Publishing, reading and searching window records in the endpoint folder.
#include "WindowRegistry.h"

#include "EndpointFolder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps a registry of windows as small text files in the private endpoint folder, each record
// beside its window's socket. Publish writes a record, and Withdraw removes it together with the
// socket. List reads the folder afresh, deletes what dead processes left and sorts by id; the
// searches go through it, so they see the same filtered set and return the lowest matching id. The
// display tag in the file names keeps windows of other displays apart.
std::string FilePrefix()
{
    return EndpointFolder::DisplayTag() + "-";
}

// A record's texts stay on one line.
std::string OneLine(const std::string& text)
{
    // A line break in a title would otherwise start a line that ParseRecord could take for another
    // key, such as "pid=1".
    std::string out = text;
    std::replace(out.begin(), out.end(), '\n', ' ');
    std::replace(out.begin(), out.end(), '\r', ' ');
    return out;
}

bool ParseNumber(const std::string& text, uint64_t& value)
{
    if (text.empty() || text.size() > 20)
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        uint64_t next = v * 10 + uint64_t(c - '0');
        // Catches wrap-around: for 18446744073709551616, v reaches 1844674407370955161, next
        // becomes 0, and 0 / 10 differs from v.
        if (next / 10 != v)
            return false;
        v = next;
    }
    value = v;
    return true;
}

bool ReadSmallFile(const std::string& path, std::string& text)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // One byte more than allowed, so a file over the limit is noticed and refused instead of being
    // cut short.
    char buffer[WindowRegistry::kMaxRecordSize + 1];
    ssize_t n = read(fd, buffer, sizeof(buffer));
    close(fd);
    if (n < 0 || size_t(n) > WindowRegistry::kMaxRecordSize)
        return false;
    text.assign(buffer, size_t(n));
    return true;
}

bool ProcessAlive(pid_t pid)
{
    // Signal 0 sends nothing and only tests; EPERM means the process exists but we may not signal
    // it. Zero and negative values are kept out because kill takes them as process groups.
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// The id in a record file's name "<display>-<id>.rec", or false for other files.
bool IdFromFileName(const std::string& name, const std::string& prefix, uint64_t& id)
{
    const std::string suffix = ".rec";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0
        || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    // ParseNumber takes digits only, so with prefix "0-" the file "0-1-5.rec" of display tag "0-1"
    // leaves "1-5" and is rejected.
    return ParseNumber(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()), id);
}

} // namespace

std::string WindowRegistry::SocketPath(const std::string& folder, uint64_t id)
{
    return folder + "/" + FilePrefix() + std::to_string(id) + ".sock";
}

std::string WindowRegistry::RecordPath(const std::string& folder, uint64_t id)
{
    return folder + "/" + FilePrefix() + std::to_string(id) + ".rec";
}

std::string WindowRegistry::FormatRecord(const WindowRecord& record)
{
    return "pid=" + std::to_string(record.pid) + "\nparent=" + std::to_string(record.parent)
           + "\nclass=" + OneLine(record.windowClass) + "\ntitle=" + OneLine(record.title) + "\n";
}

bool WindowRegistry::ParseRecord(const std::string& text, WindowRecord& record)
{
    // Only a valid pid is required. Unknown keys and lines without = are skipped, and a malformed
    // parent leaves the field as it was.
    bool havePid = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Split at the first =, so a title such as "a=b" stays whole.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        uint64_t number = 0;
        if (key == "pid" && ParseNumber(value, number) && number > 0 && number < (1u << 31)) {
            record.pid = pid_t(number);
            havePid = true;
        } else if (key == "parent" && ParseNumber(value, number)) {
            record.parent = number;
        } else if (key == "class") {
            record.windowClass = value;
        } else if (key == "title") {
            record.title = value;
        }
    }
    return havePid;
}

bool WindowRegistry::Publish(const WindowRecord& record, std::string* error)
{
    std::string folder = EndpointFolder::Get(error);
    if (folder.empty())
        return false;
    std::string path = RecordPath(folder, record.id);
    // Written under another name and then renamed, so a reader finds either the old record or the
    // complete new one. The pid keeps processes apart, and the name does not end in .rec, so List
    // passes over a half-written file.
    std::string temp = path + ".tmp" + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = temp + ": " + strerror(errno);
        return false;
    }
    std::string text = FormatRecord(record);
    bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    // close stands first so that it runs even after a failed write; its own failure counts as
    // well.
    written = (close(fd) == 0) && written;
    if (!written || rename(temp.c_str(), path.c_str()) != 0) {
        if (error)
            *error = path + ": " + strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

void WindowRegistry::Withdraw(uint64_t id)
{
    std::string folder = EndpointFolder::Get();
    if (folder.empty())
        return;
    // Results are ignored, so withdrawing a window whose files are already gone is no error.
    unlink(RecordPath(folder, id).c_str());
    unlink(SocketPath(folder, id).c_str());
}

std::vector<WindowRecord> WindowRegistry::List()
{
    std::vector<WindowRecord> records;
    std::string folder = EndpointFolder::Get();
    if (folder.empty())
        return records;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return records;
    const std::string prefix = FilePrefix();
    while (dirent* entry = readdir(dir)) {
        WindowRecord record;
        std::string text;
        if (!IdFromFileName(entry->d_name, prefix, record.id))
            continue;
        if (!ReadSmallFile(folder + "/" + entry->d_name, text) || !ParseRecord(text, record))
            continue;
        struct stat st {};
        bool socketThere = lstat(SocketPath(folder, record.id).c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
        // A live process without a socket is only left out of the list and keeps its record; files
        // are deleted only once the process is gone.
        if (!ProcessAlive(record.pid) || !socketThere) {
            // Left behind by a process that ended without withdrawing its window.
            if (!ProcessAlive(record.pid)) {
                unlink((folder + "/" + entry->d_name).c_str());
                unlink(SocketPath(folder, record.id).c_str());
            }
            continue;
        }
        records.push_back(record);
    }
    closedir(dir);
    // readdir promises no order; sorting makes the searches below, which return the first match,
    // pick the same window each time.
    std::sort(records.begin(), records.end(),
              [](const WindowRecord& a, const WindowRecord& b) { return a.id < b.id; });
    return records;
}

std::optional<WindowRecord> WindowRegistry::Lookup(uint64_t id)
{
    for (const WindowRecord& r : List())
        if (r.id == id)
            return r;
    return std::nullopt;
}

std::string WindowRegistry::GetWindowText(uint64_t id)
{
    // An unknown id and a window without a title both give an empty string.
    auto record = Lookup(id);
    return record ? record->title : std::string();
}

std::optional<WindowRecord> WindowRegistry::FindWindow(const std::string& windowClass,
                                                       const std::string& title)
{
    // An empty class or title matches anything, so with both empty the window with the lowest id
    // is returned.
    for (const WindowRecord& r : List())
        if ((windowClass.empty() || r.windowClass == windowClass) && (title.empty() || r.title == title))
            return r;
    return std::nullopt;
}

std::optional<WindowRecord> WindowRegistry::FindWindowByTitlePart(const std::string& titlePart,
                                                                  const std::string& windowClass)
{
    for (const WindowRecord& r : List())
        if ((windowClass.empty() || r.windowClass == windowClass)
            && r.title.find(titlePart) != std::string::npos)
            return r;
    return std::nullopt;
}

std::optional<WindowRecord> WindowRegistry::FindChild(uint64_t parent, const std::string& windowClass)
{
    // Without this test, 0 would match records published with parent 0 and return one of them as a
    // child.
    if (parent == 0)
        return std::nullopt;
    for (const WindowRecord& r : List())
        if (r.parent == parent && (windowClass.empty() || r.windowClass == windowClass))
            return r;
    return std::nullopt;
}
