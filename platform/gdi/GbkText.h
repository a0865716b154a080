// Conversion between the GBK (code page 936) bytes that stored records hold and UTF-8. The
// bytes are read and written as GB18030, the superset of GBK in which every GBK character keeps
// its bytes: what GBK lacks (the yen sign, emoji) is kept in four bytes instead of being lost.
#pragma once

#include <string>
#include <string_view>

// Bytes that do not convert become '?'; the conversion never fails as a whole.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

// The length of the character that starts at byte i: 1, 2, or 4 (a lead byte followed by a
// digit), never past the end.
size_t GbkCharLength(std::string_view gbk, size_t i);
// The longest prefix of at most `limit` bytes that ends on a character boundary.
size_t GbkCutLength(std::string_view gbk, size_t limit);
