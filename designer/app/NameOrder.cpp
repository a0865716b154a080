/*
 * Orders two names in one pass from the left, comparing digit runs by value and other bytes with
 * ASCII case folded, and gives that order to std::sort.
 */
#include "NameOrder.h"

#include <algorithm>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char Folded(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Compares the digit runs starting at a[i] and b[j] by value and moves past them; -1, 0 or 1.
int CompareNumbers(const std::string& a, size_t& i, const std::string& b, size_t& j)
{
    // Stops at the run's last digit, so "000" keeps one zero and equals "0".
    while (i < a.size() && a[i] == '0' && i + 1 < a.size() && IsDigit(a[i + 1]))
        ++i;
    while (j < b.size() && b[j] == '0' && j + 1 < b.size() && IsDigit(b[j + 1]))
        ++j;
    // No number is built, so a run of any length cannot overflow.
    size_t ei = i, ej = j;
    while (ei < a.size() && IsDigit(a[ei]))
        ++ei;
    while (ej < b.size() && IsDigit(b[ej]))
        ++ej;
    // Without leading zeros the longer run is the larger number.
    int result = ei - i < ej - j ? -1 : ei - i > ej - j ? 1 : a.compare(i, ei - i, b, j, ej - j);
    result = result < 0 ? -1 : result > 0 ? 1 : 0;
    i = ei;
    j = ej;
    return result;
}

}  // namespace

bool NaturalNameLess(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            if (const int c = CompareNumbers(a, i, b, j))
                return c < 0;
            continue;
        }
        // Unsigned, so UTF-8 bytes above 127 sort after ASCII even where char is signed.
        const unsigned char ca = (unsigned char)Folded(a[i]), cb = (unsigned char)Folded(b[j]);
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return j < b.size();
    // "a01" and "a1" tie until here; bytes put "a01" first.
    return a < b;
}

void SortNaturally(std::vector<std::string>& names)
{
    std::sort(names.begin(), names.end(), NaturalNameLess);
}
