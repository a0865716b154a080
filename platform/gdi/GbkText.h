// Conversion between the GBK (code page 936) bytes that stored records hold and UTF-8.
#pragma once

#include <string>
#include <string_view>

// Bytes that do not convert become '?'; the conversion never fails as a whole.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
