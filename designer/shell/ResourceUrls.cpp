// The compiled-in defaults of the resource-page addresses.
#include "ResourceUrls.h"

// Sets nine mutable globals to page paths of the shape number/number_1.htm; they start with a
// slash and hold no host, so one must be put in front.
std::string g_strUrlBk = "/qsqs/html/70/70_1.htm";
std::string g_strUrlMb = "/qsqs/html/152/152_1.htm";
std::string g_strUrlQFrame = "/qsqs/html/1/1_1.htm";
std::string g_strUrlFrame = "/qsqs/html/55/55_1.htm";
std::string g_strUrlSm = "/qsqs/html/2/2_1.htm";
std::string g_strUrlMh = "/qsqs/html/51/51_1.htm";
std::string g_strUrlMask = "/qsqs/html/105/105_1.htm";
std::string g_strUrlGif = "/qsqs/html/118/118_1.htm";
std::string g_strUrlTvk = "/qsqs/html/156/156_1.htm";
