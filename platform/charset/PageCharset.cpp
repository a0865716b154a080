// Page charsets: the declaration, the undeclared rule and the encoding of saved pages.
#include "PageCharset.h"

#include <algorithm>
#include <cctype>
#include <iconv.h>

namespace PageCharset {

namespace {

// Decides which charset a page is in and writes pages out in a charset. A byte-order mark or a
// META element is looked for first, with ReadMeta collecting the attributes and MetaCharset
// choosing the name among them; failing that, the validity of the bytes as UTF-8 decides. Going
// the other way, Encode tries the whole text in one iconv conversion and falls back to single
// characters only when that fails. Nothing is kept between calls, so each one works from its
// arguments alone.
size_t FindNoCase(std::string_view text, std::string_view what)
{
    for (size_t i = 0; i + what.size() <= text.size(); i++) {
        size_t k = 0;
        // Only the text is lowered, so `what` must be passed in lower case or its capitals never
        // match.
        while (k < what.size() && std::tolower(static_cast<unsigned char>(text[i + k])) == what[k])
            k++;
        if (k == what.size())
            return i;
    }
    return std::string_view::npos;
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The attributes of a META element that tell its charset, read from just after "<meta" up to
// its ">" (a ">" inside a quoted value does not end it).
struct MetaTag {
    std::string charset, httpEquiv, content;
    bool hasCharset = false;
    size_t end = 0;
};

// Each turn of the outer loop consumes a blank, a name or at least a "=", so it ends on malformed
// markup too. A tag the page cuts off yields the attributes read so far.
MetaTag ReadMeta(std::string_view page, size_t at)
{
    MetaTag tag;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/'; };
    while (at < page.size() && page[at] != '>') {
        if (space(page[at])) {
            at++;
            continue;
        }
        size_t nameStart = at;
        while (at < page.size() && !space(page[at]) && page[at] != '=' && page[at] != '>')
            at++;
        std::string name = Lower(page.substr(nameStart, at - nameStart));
        // Blanks may stand on both sides of the "=", as in `charset = "gbk"`; an attribute without
        // "=" keeps an empty value.
        while (at < page.size() && (page[at] == ' ' || page[at] == '\t' || page[at] == '\n' || page[at] == '\r'))
            at++;
        std::string value;
        if (at < page.size() && page[at] == '=') {
            at++;
            while (at < page.size() && (page[at] == ' ' || page[at] == '\t' || page[at] == '\n' || page[at] == '\r'))
                at++;
            if (at < page.size() && (page[at] == '"' || page[at] == '\'')) {
                char quote = page[at++];
                size_t close = page.find(quote, at);
                // A quote that is never closed takes the rest of the page as its value, and the
                // min below keeps `at` from passing the end.
                close = close == std::string_view::npos ? page.size() : close;
                value = page.substr(at, close - at);
                at = std::min(close + 1, page.size());
            } else {
                size_t valueStart = at;
                while (at < page.size() && !space(page[at]) && page[at] != '>')
                    at++;
                value = page.substr(valueStart, at - valueStart);
            }
        }
        // The first charset attribute wins, even an empty one, which is why a flag is kept instead
        // of testing the string.
        if (name == "charset" && !tag.hasCharset) {
            tag.charset = value;
            tag.hasCharset = true;
        } else if (name == "http-equiv" && tag.httpEquiv.empty()) {
            tag.httpEquiv = Lower(value);
        } else if (name == "content" && tag.content.empty()) {
            tag.content = value;
        }
    }
    tag.end = std::min(at + 1, page.size());
    return tag;
}

// A charset name as it stands in a declaration, without its quotes and blanks.
std::string CharsetName(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '"' || text[at] == '\''))
        at++;
    std::string name;
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '-' ||
                                text[at] == '_' || text[at] == '.' || text[at] == ':'))
        name += text[at++];
    return name;
}

// The charset a META element declares: its charset attribute, or the "charset=" of the content
// of an http-equiv="Content-Type".
std::string MetaCharset(const MetaTag& tag)
{
    // A charset attribute settles the matter: when its name is empty, the content attribute is not
    // consulted.
    if (tag.hasCharset)
        return CharsetName(tag.charset);
    if (tag.httpEquiv != "content-type")
        return {};
    size_t at = FindNoCase(tag.content, "charset");
    if (at == std::string_view::npos)
        return {};
    // Steps over the 7 letters of "charset". In "text/html; charset=gb2312" the word is found at
    // 11, the "=" stands at 18 and the name is read from 19.
    at += 7;
    while (at < tag.content.size() && tag.content[at] == ' ')
        at++;
    if (at >= tag.content.size() || tag.content[at] != '=')
        return {};
    return CharsetName(std::string_view(tag.content).substr(at + 1));
}

// The length of the UTF-8 sequence that starts at byte i, or 0 when none valid starts there.
size_t Utf8Length(std::string_view s, size_t i)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    // The lead byte gives the length. 0xC0 and 0xC1 could only start overlong forms, and 0x80 to
    // 0xBF are continuation bytes, so they give 0, as does 0xF5 and above.
    size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; k++)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    unsigned char d = byte(i + (n > 1 ? 1 : 0));
    // The second byte is enough to tell these: ED A0 80, for example, would be the surrogate
    // U+D800. For a one-byte sequence `d` is `c` itself, so nothing past the end is read.
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F))
        return 0;
    return n;
}

// One iconv conversion of a whole text; false on a sequence the target cannot hold.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return false;
    // Room for four bytes per input byte and some spare for shift sequences; if it still ran out,
    // iconv would report an error and the result would be false.
    out.assign(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // The call without input makes iconv write what it still holds and, for charsets with shift
    // states such as ISO-2022-JP, the return to the initial state.
    if (r != size_t(-1))
        r = iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    iconv_close(cd);
    // Cuts the buffer to the bytes written; after a failure `out` may hold the part converted so
    // far.
    out.resize(out.size() - dstLeft);
    return r != size_t(-1) && srcLeft == 0;
}

// Expects one sequence that Utf8Length accepted. For E2 82 AC the payload bits are 0x2000, 0x80
// and 0x2C, together 0x20AC, written in decimal as 8364.
unsigned CodePoint(std::string_view seq)
{
    auto b = [&](size_t k) { return unsigned(static_cast<unsigned char>(seq[k])); };
    switch (seq.size()) {
    case 1: return b(0);
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    }
}

} // namespace

std::string Declared(std::string_view page, size_t limit)
{
    if (page.substr(0, 3) == "\xEF\xBB\xBF")
        return "UTF-8";
    // The limit bounds where a tag may start, not where it ends: a META element that begins before
    // it is read to its ">".
    for (size_t at = 0; at < std::min(limit, page.size());) {
        if (page.substr(at, 4) == "<!--") {
            size_t close = page.find("-->", at + 4);
            // A comment that is never closed hides the rest of the page, so no declaration can
            // follow.
            if (close == std::string_view::npos)
                break;
            at = close + 3;
            continue;
        }
        // The character after "<meta" must not be a letter or digit, which keeps an element such
        // as "<metadata" from matching.
        if (page[at] == '<' && FindNoCase(page.substr(at, 6), "<meta") == 0 && at + 5 < page.size() &&
            !std::isalnum(static_cast<unsigned char>(page[at + 5]))) {
            MetaTag tag = ReadMeta(page, at + 5);
            std::string name = MetaCharset(tag);
            if (!name.empty())
                return name;
            // A META element that declares nothing, such as a description, is skipped whole, so
            // text inside its quoted values is not taken for a tag.
            at = tag.end;
            continue;
        }
        at++;
    }
    return {};
}

bool IsValidUtf8(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        size_t n = Utf8Length(bytes, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

bool IsAscii(std::string_view bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::string ForUndeclared(std::string_view bytes)
{
    // UTF-8 is tested first because its rules are strict, while ordinary GBK text seldom meets
    // them: C4 E3 fails, as E3 is no continuation byte. Pure ASCII and empty input give "UTF-8".
    return IsValidUtf8(bytes) ? "UTF-8" : "GBK";
}

std::string Of(std::string_view page)
{
    std::string declared = Declared(page);
    // A declared name is returned as the page spells it, without a check that it is a known
    // charset.
    return declared.empty() ? ForUndeclared(page) : declared;
}

bool IsGbFamily(std::string_view charset)
{
    std::string name = Lower(charset);
    return name == "gb2312" || name == "gbk" || name == "gb18030" || name == "x-gbk" || name == "cp936" ||
           name == "windows-936" || name == "euc-cn" || name == "csgb2312" || name == "chinese" ||
           name == "iso-ir-58" || name == "csiso58gb231280" || name == "gb_2312" || name == "gb_2312-80";
}

std::string Encode(std::string_view utf8, const std::string& charset)
{
    std::string name = Lower(charset);
    if (name.empty() || name == "utf-8" || name == "utf8")
        return std::string(utf8);
    // The GB aliases become one name here, so iconv need not know them; other names are passed on
    // in the caller's spelling.
    const char* target = IsGbFamily(name) ? "GB18030" : charset.c_str();
    std::string whole;
    if (Convert(target, "UTF-8", utf8, whole))
        return whole;
    // Convert returns false both for an unknown charset and for text the charset cannot hold. This
    // probe tells them apart; without it an unknown name would turn the whole text into
    // references.
    iconv_t probe = iconv_open(target, "UTF-8");
    if (probe == iconv_t(-1))
        return std::string(utf8);
    iconv_close(probe);
    // Character by character: what the charset lacks, and bytes that are no UTF-8, become
    // references.
    std::string out, bytes;
    for (size_t i = 0; i < utf8.size();) {
        size_t n = Utf8Length(utf8, i);
        // An invalid byte is taken alone, so the loop moves on by one and can pick up the next
        // valid sequence.
        std::string_view seq = utf8.substr(i, n ? n : 1);
        // Each character is a complete conversion of its own, so in a charset with shift states it
        // also ends in the initial state and the ASCII of a reference may follow it.
        if (n && Convert(target, "UTF-8", seq, bytes))
            out += bytes;
        else
            out += "&#" + std::to_string(n ? CodePoint(seq) : 0xFFFDu) + ";";
        i += seq.size();
    }
    return out;
}

} // namespace PageCharset
