// Locating and seeding the per-user data folder.
#include "DataFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Finds the folders of the program and of the user, and fills the user's folder from the files
// shipped beside the executable. Seed adds only what is absent, while RestoreShipped replaces a
// single file; both write through CopyInto, so a target appears complete or not at all. Folder
// names are passed around as strings ending in a slash, which lets callers append a name directly.
// Failures come back as false, with a text when the caller gave a place for it.
std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

// Writes to a temporary name beside the target and renames it into place, so a failed copy
// never leaves a half file under the real name.
bool CopyInto(const fs::path& from, const fs::path& to, std::string* error)
{
    std::error_code ec;
    fs::path temp = to;
    // The temporary file is in the target's own folder, so the rename stays within one file
    // system; the process id keeps two running programs from sharing a name.
    temp += ".seed-" + std::to_string(getpid());
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(temp, to, ec);
    if (ec) {
        fs::remove(temp, ec);
        return Fail(error, "cannot copy " + from.string() + " to " + to.string());
    }
    return true;
}

} // namespace

namespace DataFolder {

std::string ExecutableFolder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the current folder stands in for the executable's.
    if (ec)
        return "./";
    return WithSlash(exe.parent_path().string());
}

std::string ShippedFolder()
{
    return ExecutableFolder() + "data/";
}

std::string UserFolder()
{
    if (const char* home = std::getenv("TESVAN_HOME"); home && *home)
        return WithSlash(home);
    // Only an absolute path is accepted here; a relative one falls through to HOME.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return WithSlash(data) + "tesvan/";
    const char* home = std::getenv("HOME");
    return WithSlash(home && *home ? home : "/tmp") + ".local/share/tesvan/";
}

bool Seed(const std::string& shipped, const std::string& user, std::string* error)
{
    std::error_code ec;
    fs::create_directories(user, ec);
    // The outcome is tested instead of the error code, so a folder that already exists is as good
    // as a new one.
    if (!fs::is_directory(user, ec))
        return Fail(error, "cannot create the data folder " + user);
    // With nothing shipped there is nothing to copy, and the user's folder is ready as it is.
    if (!fs::is_directory(shipped, ec))
        return true;
    auto options = fs::directory_options::skip_permission_denied;
    for (auto it = fs::recursive_directory_iterator(shipped, options, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::path relative = fs::relative(it->path(), shipped, ec);
        if (ec)
            break;
        fs::path target = fs::path(user) / relative;
        // A folder is visited before its contents, so the target folder exists by the time its
        // files are copied.
        if (it->is_directory(ec)) {
            fs::create_directories(target, ec);
            continue;
        }
        // The status of the link itself is asked, so even a dangling link in the user's folder
        // counts as present and is left alone.
        if (!it->is_regular_file(ec) || fs::exists(fs::symlink_status(target, ec)))
            continue;
        if (!CopyInto(it->path(), target, error))
            return false;
    }
    // An error while walking ends the loop and is reported here; files copied before it stay, and
    // a later run skips them.
    if (ec)
        return Fail(error, "cannot read the shipped data folder " + shipped);
    return true;
}

bool RestoreShipped(const std::string& shipped, const std::string& user, const std::string& name,
                    std::string* error)
{
    std::error_code ec;
    fs::path from = fs::path(shipped) / name;
    if (!fs::is_regular_file(from, ec))
        return Fail(error, "no shipped copy of " + name);
    fs::path to = fs::path(user) / name;
    // The name may include subfolders that the user's folder lacks.
    fs::create_directories(to.parent_path(), ec);
    return CopyInto(from, to, error);
}

std::string ProgramBeside(const std::string& name)
{
    std::string base = name;
    // "tool.exe" becomes "tool"; the test is case-sensitive, and a bare ".exe" is left as it is.
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".exe") == 0)
        base.resize(base.size() - 4);
    return ExecutableFolder() + base;
}

} // namespace DataFolder
