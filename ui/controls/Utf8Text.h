#pragma once

#include <wx/string.h>

#include <string>

// Our sources keep the texts a person reads in UTF-8; the toolkit's strings are made from them so.
// One shared helper, so the windows that use it compile together in the build's batches.
inline wxString U(const char* text)
{
    return wxString::FromUTF8(text);
}

inline wxString U(const std::string& text)
{
    return wxString::FromUTF8(text);
}
