// GBK (as GB18030) <-> UTF-8 through iconv, replacing what cannot be converted instead of failing.
#include "GbkText.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

std::string Convert(std::string_view in, const char* to, const char* from)
{
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) {
        for (char c : in)
            out += (static_cast<unsigned char>(c) < 0x80) ? c : '?';
        return out;
    }
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[256];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Appended before the error check, so text converted ahead of a bad sequence stays in
        // front of its '?'. E2BIG only means the buffer filled up; the next pass resumes at src.
        out.append(buffer, size_t(dst - buffer));
        if (r == size_t(-1) && errno != E2BIG) {
            // An invalid or cut-off sequence (a whole character in UTF-8): one '?', then go on.
            out += '?';
            ++src;
            --srcLeft;
            bool utf8 = std::string_view(from) == "UTF-8";
            // Skips continuation bytes (10xxxxxx): E4 B8 41 gives "?A".
            while (utf8 && srcLeft > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80) {
                ++src;
                --srcLeft;
            }
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk)
{
    return Convert(gbk, "UTF-8", "GB18030");
}

std::string Utf8ToGbk(std::string_view utf8)
{
    return Convert(utf8, "GB18030", "UTF-8");
}

size_t GbkCharLength(std::string_view gbk, size_t i)
{
    if (i >= gbk.size())
        return 0;
    size_t n = 1;
    if (static_cast<unsigned char>(gbk[i]) >= 0x81 && i + 1 < gbk.size()) {
        const unsigned char next = static_cast<unsigned char>(gbk[i + 1]);
        // A digit as second byte marks a four-byte GB18030 character: 81 30 counts 4, D6 D0 counts
        // 2. The min below caps this at the bytes left, and a lead byte standing last counts 1.
        n = next >= 0x30 && next <= 0x39 ? 4 : 2;
    }
    return std::min(n, gbk.size() - i);
}

size_t GbkCutLength(std::string_view gbk, size_t limit)
{
    size_t i = 0;
    while (i < gbk.size()) {
        const size_t n = GbkCharLength(gbk, i);
        // Keeps characters whole: 41 D6 D0 with limit 2 returns 1.
        if (i + n > limit)
            break;
        i += n;
    }
    return i;
}
