// File dialog filters.
#include "DialogFilter.h"

#include <algorithm>

wxString ToDialogFilter(const std::string& filter)
{
    std::string text = filter;
    std::replace(text.begin(), text.end(), '\0', '|');
    // Drops the terminators: "PNG\0*.png\0\0" becomes "PNG|*.png", with no empty fields at the
    // end.
    while (!text.empty() && text.back() == '|')
        text.pop_back();
    return wxString::FromUTF8(text);
}
