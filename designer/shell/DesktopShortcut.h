// The desktop shortcut to the template editor, as a freedesktop launcher file in the user's
// desktop folder.
#pragma once

#include <string>
#include <vector>

// The user's desktop folder (XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop), with a
// trailing '/', whether it exists yet or not; empty without a home folder.
std::string DesktopFolder();

// "<desktop folder><name>.desktop"; empty when no desktop folder is named.
std::string DesktopLauncherPath(const std::string& name);

// Writes a launcher at `linkPath` that starts `target` in the target's folder, with the icon
// theme's `icon`, executable and marked trusted for the desktops that ask; its folder is made
// when missing. Nothing and false
// when the link path is empty, the link already exists or the target does not; true when the
// launcher was written.
bool CreateDesktopShortcut(const std::string& target, const std::string& linkPath,
                           const std::string& icon = std::string());

// The Exec= value that runs the program at `path` (quoted and escaped as the launcher format
// wants); empty for a path that a launcher cannot hold (line breaks).
std::string LauncherExecValue(const std::string& path);

// Runs a program (looked up on PATH, no shell) with its output dropped, and waits for it;
// false when it could not start or failed.
bool RunQuietly(const std::vector<std::string>& command);
