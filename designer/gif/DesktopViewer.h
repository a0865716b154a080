// Showing a file in the desktop's own program for it, through the desktop's opener (xdg-open).
#pragma once

#include <functional>
#include <string>

// Starts the opener on the file and hears, on the user-interface thread, how it ended: an
// opener that exits with a failure calls `failed` with its exit status, one that cannot be
// started at all with -1. Nothing waits for it meanwhile.
void OpenInDesktopViewer(const std::string& path, std::function<void(int status)> failed);
