// Exclusive creation of replacement picture files.
#include "ReplacementName.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace ReplacementName {

// Reserves a file name by creating the empty file itself, trying numbered variants of the local
// time until one is free.
std::string CreateUnique(const std::string& folder, std::time_t when, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H%M%S", &local);
    for (int n = 1; n < 10000; n++) {
        std::string name = std::string(stamp) + (n == 1 ? "" : "-" + std::to_string(n)) + ".jpg";
        // The folder must end in '/', because the name is appended directly.
        std::string path = folder + name;
        // O_EXCL makes checking and creating one step, so two calls within the same second cannot
        // both get one name.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another number; other failures, such as a folder that could
        // not be created, end the search here.
        if (errno != EEXIST) {
            error = path + ": " + std::strerror(errno);
            return {};
        }
    }
    error = "no free name for a replacement picture in " + folder;
    return {};
}

} // namespace ReplacementName
