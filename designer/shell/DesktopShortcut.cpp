// Writing the launcher file of the desktop shortcut.
#include "DesktopShortcut.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp so that the started program inherits this process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Empty when HOME is unset or empty; DesktopFolder tests for that before it builds its fallback.
std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home ? home : "";
}

std::string ConfigFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/')
        return config;
    return HomeFolder() + "/.config";
}

// The desktop entry of user-dirs.dirs: XDG_DESKTOP_DIR="$HOME/Desktop" or an absolute path.
std::string DesktopFromUserDirs()
{
    std::ifstream in(ConfigFolder() + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=\"";
    while (std::getline(in, line)) {
        // The prefix test comes first: an empty line fails it, so back() is never called on an
        // empty string.
        if (line.compare(0, key.size(), key) != 0 || line.back() != '"')
            continue;
        // Takes what lies between the quotes. With HOME=/home/ann, XDG_DESKTOP_DIR="$HOME/Desktop"
        // yields $HOME/Desktop, then /home/ann/Desktop.
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.compare(0, 5, "$HOME") == 0)
            value = HomeFolder() + value.substr(5);
        // A relative or empty value is passed over and the search goes on; the first absolute one
        // wins.
        if (!value.empty() && value[0] == '/')
            return value;
    }
    return {};
}

// The string escapes of a launcher's values.
std::string EscapeValue(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    // Blanks after the '=' are dropped when a launcher is read, so a leading space must be written
    // as \s. Escaping the first one also protects those behind it.
    if (!out.empty() && out[0] == ' ')
        out = "\\s" + out.substr(1);
    return out;
}

// A line break inside a value would end its line and let the remainder be read as another entry.
bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\n\r") != std::string::npos;
}

} // namespace

// The slash is added only when missing, so DesktopLauncherPath can append the name directly.
std::string DesktopFolder()
{
    std::string folder = DesktopFromUserDirs();
    if (folder.empty() && !HomeFolder().empty())
        folder = HomeFolder() + "/Desktop";
    if (folder.empty())
        return {};
    return folder.back() == '/' ? folder : folder + "/";
}

std::string DesktopLauncherPath(const std::string& name)
{
    std::string folder = DesktopFolder();
    return folder.empty() ? std::string() : folder + name + ".desktop";
}

// Two layers of escaping, quoting first and the general string escapes second. The path /opt/a$b
// becomes "/opt/a\$b" and then "/opt/a\\$b"; a reader undoes them in reverse order.
std::string LauncherExecValue(const std::string& path)
{
    if (HasLineBreak(path))
        return {};
    // Inside double quotes the launcher format wants ", `, $ and \ escaped by a backslash.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return EscapeValue(quoted);
}

// Writes to a temporary file and renames it at the end, so the desktop never sees a half-written
// launcher under the final name.
bool CreateDesktopShortcut(const std::string& target, const std::string& linkPath, const std::string& icon)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link at linkPath also counts as
    // existing.
    if (linkPath.empty() || fs::exists(fs::symlink_status(linkPath, ec)) || !fs::is_regular_file(target, ec))
        return false;
    std::string exec = LauncherExecValue(target);
    std::string folder = fs::path(target).parent_path().string();
    std::string name = fs::path(linkPath).stem().string();
    if (exec.empty() || HasLineBreak(folder) || HasLineBreak(name) || HasLineBreak(icon))
        return false;
    // A fresh account may not have its desktop folder yet; the desktop shows it once made.
    fs::create_directories(fs::path(linkPath).parent_path(), ec);
    // In the same folder as the link, since a rename cannot cross file systems; the process id
    // keeps two running programs from sharing the file.
    std::string temp = linkPath + ".tmp-" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << "[Desktop Entry]\n"
            << "Type=Application\n"
            << "Name=" << EscapeValue(name) << "\n"
            << "Exec=" << exec << "\n"
            << "Path=" << EscapeValue(folder) << "\n"
            << "Terminal=false\n";
        if (!icon.empty())
            out << "Icon=" << EscapeValue(icon) << "\n";
        // Flushing brings out errors such as a failed open or a full disk before the file gets its
        // final name. The comma expression removes the remains and returns false.
        if (!out.flush())
            return fs::remove(temp, ec), false;
    }
    // Desktops start only launchers that are marked executable.
    fs::permissions(temp, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                              | fs::perms::others_read | fs::perms::others_exec, ec);
    fs::rename(temp, linkPath, ec);
    // Holds the result of the rename alone, which resets ec on success; an earlier error in
    // setting the permissions does not fail the call.
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    // GNOME's desktop starts a launcher only once it is trusted; elsewhere this does nothing.
    std::thread([linkPath] { RunQuietly({"gio", "set", linkPath, "metadata::trusted", "true"}); }).detach();
    // Does not wait for the gio call, whose result is dropped.
    return true;
}

bool RunQuietly(const std::vector<std::string>& command)
{
    if (command.empty())
        return false;
    std::vector<char*> argv;
    // The pointers refer to the strings of `command`, which must outlive the spawn.
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Stays -1 when the program cannot start, which WIFEXITED does not take for a normal exit, so
    // the result is false.
    int status = -1;
    // Blocks until the child ends and reaps it, which is why CreateDesktopShortcut calls this from
    // a thread of its own.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
