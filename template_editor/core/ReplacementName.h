// Names of replacement pictures: the time of day as "%H%M%S.jpg", made unique within the
// folder and created exclusively, so a picture still in use is never overwritten.
#pragma once

#include <ctime>
#include <string>

namespace ReplacementName {

// Creates the folder when missing and an empty file named after the time ("HHMMSS.jpg", else
// "HHMMSS-2.jpg", "HHMMSS-3.jpg" ...); the full path, or empty with the reason in `error`.
std::string CreateUnique(const std::string& folder, std::time_t when, std::string& error);

} // namespace ReplacementName
