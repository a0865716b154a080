// The relative-path check shared by the archive's place and its unpacked entries.
#pragma once

#include <string>

namespace SiteArchive {

// The '/'-separated relative path with empty and "." pieces dropped; false when a piece is
// "..", or nothing is left, so that the path always stays below the folder it is joined to.
inline bool Confine(const std::string& path, std::string& confined)
{
    confined.clear();
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        std::string piece = path.substr(start, slash - start);
        start = slash + 1;
        if (piece.empty() || piece == ".")
            continue;
        if (piece == "..")
            return false;
        if (!confined.empty())
            confined += '/';
        confined += piece;
    }
    return !confined.empty();
}

} // namespace SiteArchive
