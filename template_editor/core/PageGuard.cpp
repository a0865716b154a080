// Placing the script guard into a page.
#include "PageGuard.h"

#include <cctype>

namespace PageGuard {

namespace {

// No script source is allowed, so no page script, handler or "javascript:" address runs. The
// editor's own calls into the page are handed to the engine directly and need nothing here.
std::string GuardElement()
{
    return std::string("<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; "
                       "object-src 'none'; frame-src 'none'\" id=\"") + kElementId + "\">";
}

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view what)
{
    if (text.size() - at < what.size())
        return false;
    for (size_t k = 0; k < what.size(); k++)
        if (std::tolower(static_cast<unsigned char>(text[at + k])) != what[k])
            return false;
    return true;
}

} // namespace

// The policy is the first thing the parser meets, before any tag, text or attribute of the page,
// whatever they are: only a byte-order mark and a leading DOCTYPE stay in front (the DOCTYPE
// keeps the page's rendering mode and cannot run anything; like the parser, the first '>'
// ends it).
std::string Guarded(std::string_view page)
{
    size_t at = page.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    size_t start = at;
    while (start < page.size() && std::isspace(static_cast<unsigned char>(page[start])))
        start++;
    if (StartsWithNoCase(page, start, "<!doctype")) {
        size_t end = page.find('>', start);
        if (end != std::string_view::npos)
            at = end + 1;
    }
    std::string out(page.substr(0, at));
    out += GuardElement();
    out += page.substr(at);
    return out;
}

} // namespace PageGuard
