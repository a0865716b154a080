// Creating and checking the endpoint folder.
#include "EndpointFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Picks the per-user folder for window endpoints and gives out its path only after checking that
// it is private. Get chooses the path, and EnsurePrivateFolder creates the folder, checks it and
// narrows its mode if needed. DisplayTag stands apart: it turns DISPLAY into a piece of a file
// name.
bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

bool EnsurePrivateFolder(const std::string& path, std::string* error)
{
    // EEXIST is no failure; the checks below decide about a folder that is already there. Only the
    // last level is created, so the parent must exist.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return Fail(error, path + ": " + strerror(errno));
    struct stat st {};
    // lstat describes a link itself, so a link to a folder fails the S_ISDIR test.
    if (lstat(path.c_str(), &st) != 0)
        return Fail(error, path + ": " + strerror(errno));
    uid_t uid = geteuid();
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid)
        return Fail(error, path + " is not a folder of this user");
    // Our own folder with a wider mode (made by hand) is closed again.
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0)
        return Fail(error, path + " is open to other users");
    // Read again because st still holds the mode from before chmod.
    if (lstat(path.c_str(), &st) != 0 || !EndpointFolder::IsPrivate(st, uid))
        return Fail(error, path + " is open to other users");
    return true;
}

} // namespace

bool EndpointFolder::IsPrivate(const struct stat& st, uid_t uid)
{
    return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

std::string EndpointFolder::Get(std::string* error)
{
    std::string path;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        path = std::string(runtime) + "/tesvan";
    else
        path = "/tmp/tesvan-" + std::to_string(geteuid());
    if (!EnsurePrivateFolder(path, error))
        return {};
    return path;
}

std::string EndpointFolder::DisplayTag()
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display)
        return "none";
    std::string tag;
    for (const char* p = display; *p; ++p) {
        char c = *p;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                     || c == '.' || c == '-';
        // A slash also becomes an underscore, so the tag cannot split a path.
        tag.push_back(plain ? c : '_');
    }
    if (!tag.empty() && tag[0] == '_')
        tag.erase(0, 1);      // ":0" reads better as "0"
    return tag.size() > 40 ? tag.substr(0, 40) : tag;
}
