// The walk over a relative path's pieces that keeps the archive's place and its unpacked
// entries below their folder.
#pragma once

#include <functional>
#include <string>

namespace SiteArchive {

// Hands every piece of a '/'-separated path to `visit` in order, passing over empty and "."
// pieces; false as soon as `visit` refuses one.
bool EachPathPiece(const std::string& path, const std::function<bool(const std::string&)>& visit);

// The relative path with empty and "." pieces dropped; false when a piece is "..", or nothing
// is left, so that the path always stays below the folder it is joined to.
bool Confine(const std::string& path, std::string& confined);

} // namespace SiteArchive
