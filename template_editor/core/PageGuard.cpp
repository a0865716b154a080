// Placing the script guard into a page, and the page's declared character set.
#include "PageGuard.h"

#include <cctype>

namespace PageGuard {

namespace {

// No script source is allowed, so no page script, handler or "javascript:" address runs. Eval
// stays allowed: the editor's own calls into the page go through it, and a page has no way of
// its own to reach it.
std::string GuardElement()
{
    return std::string("<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'unsafe-eval'; "
                       "object-src 'none'; frame-src 'none'\" id=\"") + kElementId + "\">";
}

size_t FindNoCase(std::string_view text, std::string_view what, size_t from = 0)
{
    for (size_t i = from; i + what.size() <= text.size(); i++) {
        size_t k = 0;
        while (k < what.size() && std::tolower(static_cast<unsigned char>(text[i + k])) == what[k])
            k++;
        if (k == what.size())
            return i;
    }
    return std::string_view::npos;
}

// The first opening tag `<name` (followed by '>', a blank or '/') outside comments, before
// `limit`; npos when there is none.
size_t FindTag(std::string_view page, std::string_view name, size_t limit)
{
    for (size_t at = 0; (at = FindNoCase(page, name, at)) != std::string_view::npos && at < limit; at++) {
        size_t comment = page.rfind("<!--", at);
        if (comment != std::string_view::npos && page.find("-->", comment + 4) > at)
            continue;
        size_t next = at + name.size();
        if (next < page.size() && (page[next] == '>' || page[next] == '/' || std::isspace(static_cast<unsigned char>(page[next]))))
            return at;
    }
    return std::string_view::npos;
}

} // namespace

std::string Guarded(std::string_view page)
{
    size_t limit = FindNoCase(page, "<script");
    size_t at = std::string_view::npos;
    for (std::string_view tag : {"<head", "<html"}) {
        size_t found = FindTag(page, tag, limit);
        if (found != std::string_view::npos) {
            size_t end = page.find('>', found);
            if (end != std::string_view::npos && end < limit) {
                at = end + 1;
                break;
            }
        }
    }
    if (at == std::string_view::npos) {
        at = 0;
        while (at < page.size() && std::isspace(static_cast<unsigned char>(page[at])))
            at++;
        size_t end = page.find('>', at);
        at = FindNoCase(page, "<!doctype", at) == at && end != std::string_view::npos ? end + 1 : 0;
    }
    std::string out(page.substr(0, at));
    out += GuardElement();
    out += page.substr(at);
    return out;
}

std::string DeclaredCharset(std::string_view page)
{
    if (page.substr(0, 3) == "\xEF\xBB\xBF")
        return "UTF-8";
    std::string_view head = page.substr(0, 1024);
    size_t at = FindNoCase(head, "charset");
    if (at == std::string_view::npos)
        return {};
    at += 7;
    while (at < head.size() && (head[at] == ' ' || head[at] == '='))
        at++;
    if (at < head.size() && (head[at] == '"' || head[at] == '\''))
        at++;
    std::string name;
    while (at < head.size() && (std::isalnum(static_cast<unsigned char>(head[at])) || head[at] == '-' ||
                                head[at] == '_' || head[at] == '.' || head[at] == ':'))
        name += head[at++];
    return name;
}

} // namespace PageGuard
