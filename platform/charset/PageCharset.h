// The character set of a web page and the bytes a page is saved as. Pages that declare no
// charset are read as UTF-8 when their bytes are valid UTF-8, else as GBK (the Chinese code
// page of most shop pages that say nothing).
#pragma once

#include <string>
#include <string_view>

namespace PageCharset {

// The charset a page declares itself in its first `limit` bytes: a UTF-8 byte-order mark, the
// charset attribute of a META element or the charset in the content of a META http-equiv
// "Content-Type"; empty when it declares none. Other elements' "charset" (a script's) and
// comments do not count. A parser looks at 1024 bytes before it reads the page.
std::string Declared(std::string_view page, size_t limit = 1024);

bool IsValidUtf8(std::string_view bytes);
bool IsAscii(std::string_view bytes);

// The charset to read an undeclared page's bytes with: "UTF-8" or "GBK".
std::string ForUndeclared(std::string_view bytes);

// The charset to read a page with: the declared one, else the undeclared rule.
std::string Of(std::string_view page);

// Whether a charset name is one of the GB family (gb2312, GBK, GB18030 and their aliases).
bool IsGbFamily(std::string_view charset);

// UTF-8 text as the bytes of `charset`: the GB family is written as GB18030, their superset,
// which holds every character as it is; UTF-8, an empty or an unknown name as the text itself.
// In other charsets a character they lack becomes an HTML character reference ("&#8364;").
std::string Encode(std::string_view utf8, const std::string& charset);

} // namespace PageCharset
