// File size texts.
#include "FileSizeText.h"

#include <cstdio>
#include <fstream>

std::string FileSizeText(uint64_t length)
{
    char text[48];
    // Both limits are strict: 1024 gives "1024 BYTES", 1536 gives "1.5 KB" and 1048576 still gives
    // "1024.0 KB".
    if (length > 1024) {
        double kilo = double(length) / 1024;
        if (kilo > 1024)
            std::snprintf(text, sizeof text, "%.1f MB", kilo / 1024);
        else
            std::snprintf(text, sizeof text, "%.1f KB", kilo);
    } else {
        std::snprintf(text, sizeof text, "%lu BYTES", static_cast<unsigned long>(length));
    }
    return text;
}

bool FileSizeTextOf(const std::string& path, std::string& text)
{
    // Opened at its end, so tellg gives the length without reading the content. On failure text
    // keeps its old value.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    std::streamoff length = file.tellg();
    if (length < 0)
        return false;
    text = FileSizeText(uint64_t(length));
    return true;
}
