// Addresses of the materials pane's resource pages, paths on the site's web host. Every start
// uses these defaults; they are written to the profile at exit.
#pragma once

#include <string>

extern std::string g_strUrlBk, g_strUrlMb, g_strUrlQFrame, g_strUrlFrame, g_strUrlSm, g_strUrlMh,
    g_strUrlMask, g_strUrlGif, g_strUrlTvk;
