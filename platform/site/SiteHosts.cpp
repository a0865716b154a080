// Reading the site's host names from the shared settings file.
#include "SiteHosts.h"

#include <cstdlib>
#include <fstream>

namespace {

// '\r' is in the set so that a file with Windows line ends gives values without it. Text of blanks
// alone comes back empty.
std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// A host name with an optional port: nothing that could change the shape of an address.
bool IsHostText(const std::string& host)
{
    // An empty text is how ReadSetting reports a missing key, so it must fail here for HostSetting
    // to fall back.
    if (host.empty() || host.size() > 253)
        return false;
    for (char c : host) {
        // Colon and brackets admit a port and an IPv6 address such as "[::1]:8080"; a slash, '@'
        // or blank is refused.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                  || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok)
            return false;
    }
    return true;
}

std::string HostSetting(const char* key, const char* fallback)
{
    std::string host = SiteHosts::ReadSetting(SiteHosts::ConfigPath(), key);
    return IsHostText(host) ? host : fallback;
}

} // namespace

std::string SiteHosts::ConfigPath()
{
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && *config == '/')
        return std::string(config) + "/tesvan/site.ini";
    const char* home = getenv("HOME");
    return std::string(home ? home : "") + "/.config/tesvan/site.ini";
}

std::string SiteHosts::ReadSetting(const std::string& path, const std::string& key)
{
    std::ifstream in(path);
    std::string line;
    for (int count = 0; count < 1000 && std::getline(in, line); ++count) {
        size_t eq = line.find('=');
        if (eq != std::string::npos && Trim(line.substr(0, eq)) == key)
            return Trim(line.substr(eq + 1));
    }
    return {};
}

std::string SiteHosts::GetWebHost()
{
    return HostSetting("WebHost", kDefaultWebHost);
}

std::string SiteHosts::GetImageHost()
{
    return HostSetting("ImageHost", kDefaultImageHost);
}

// The file is read again on each call, so a changed host takes effect without a restart.
std::string SiteHosts::GetWebRoot()
{
    return "http://" + GetWebHost() + "/";
}
