// The private folder that holds the endpoints of the programs' windows.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

class EndpointFolder {
public:
    // $XDG_RUNTIME_DIR/tesvan, or /tmp/tesvan-<uid> when the variable is unset; created with
    // mode 0700 when missing. Empty (and the reason in `error`) when the folder is not ours
    // alone: a link, another owner, or access for group or others that cannot be taken away.
    static std::string Get(std::string* error = nullptr);

    // A folder found on disk is usable when it is a real directory owned by `uid` and closed
    // to group and others.
    static bool IsPrivate(const struct stat& st, uid_t uid);

    // Window ids are only unique on one X display, so names carry the display: ":0.0" gives
    // "0.0", "host:10" gives "host_10", no display gives "none".
    static std::string DisplayTag();
};
