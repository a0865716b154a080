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

// The page with the guard as the first thing its parser meets: at the start, after a
// byte-order mark and a leading DOCTYPE only.
std::string Guarded(std::string_view page);

} // namespace PageGuard
