// The guard a page gets before the editor shows it: a content security policy in the page's
// head that keeps the page's own scripts, event handlers, "javascript:" links, plugins and
// frames from running, while their markup stays in the document. The editor's script module
// takes the guard out again as soon as the page is parsed (the policy stays in force), so the
// page reads back as it was given.
#pragma once

#include <string>
#include <string_view>

namespace PageGuard {

// The id of the guard element; the editor's script module removes the element with this id.
inline constexpr const char* kElementId = "pupu-guard";

// The page with the guard placed before anything its parser could run: right after the opening
// HEAD tag, else after the opening HTML tag, else after a leading DOCTYPE, else at the start.
// A tag that stands inside a comment or after the first SCRIPT does not count.
std::string Guarded(std::string_view page);

// The character set a page declares in its first 1024 bytes ("charset=gb2312" in a META
// element, or a UTF-8 byte-order mark); empty when it declares none.
std::string DeclaredCharset(std::string_view page);

} // namespace PageGuard
