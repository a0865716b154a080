// The desktop shortcut to the template editor, as a freedesktop launcher file in the user's
// desktop folder.
#pragma once

#include <string>

// The user's desktop folder (XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop), with a
// trailing '/'; empty when that folder does not exist.
std::string DesktopFolder();

// "<desktop folder><name>.desktop"; empty when there is no desktop folder.
std::string DesktopLauncherPath(const std::string& name);

// Writes a launcher at `linkPath` that starts `target` in the target's folder. Nothing and
// false when the link path is empty, the link already exists or the target does not; true
// when the launcher was written.
bool CreateDesktopShortcut(const std::string& target, const std::string& linkPath);

// The Exec= value that runs the program at `path` (quoted and escaped as the launcher format
// wants); empty for a path that a launcher cannot hold (line breaks).
std::string LauncherExecValue(const std::string& path);
