// The size of a file as the open and JPEG dialogs show it: "500 BYTES", "2.0 KB", "3.0 MB".
#pragma once

#include <cstdint>
#include <string>

std::string FileSizeText(uint64_t length);
// The text of the file's size; false when the file cannot be opened.
bool FileSizeTextOf(const std::string& path, std::string& text);
