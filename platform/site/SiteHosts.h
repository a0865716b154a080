// The host names of the maker's web site and image host. The site is not part of this
// system, so its hosts are settings: keys "WebHost" and "ImageHost" in the file site.ini of
// the user's configuration folder ($XDG_CONFIG_HOME/tesvan, else ~/.config/tesvan).
#pragma once

#include <string>

class SiteHosts {
public:
    // Host, with ":port" when one is set, e.g. "www.tesvan.invalid" or "127.0.0.1:8080".
    static std::string GetWebHost();
    static std::string GetImageHost();
    // "http://" + web host + "/": the root that makes site paths absolute.
    static std::string GetWebRoot();

    static std::string ConfigPath();
    // Reads one key of the file's "key=value" lines ([section] lines are skipped).
    static std::string ReadSetting(const std::string& path, const std::string& key);

    // Used until the user names the real hosts; the .invalid domain never resolves, so an
    // unconfigured program fails fast offline.
    static constexpr const char* kDefaultWebHost = "www.tesvan.invalid";
    static constexpr const char* kDefaultImageHost = "img.tesvan.invalid";
};
