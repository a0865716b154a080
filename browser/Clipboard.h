// Plain-text exchange with the clipboard for the frame's edit commands.
#pragma once

#include <cstddef>
#include <string>
#include <wx/string.h>

class CClipboard {
public:
    // At most size - 1 bytes of the clipboard's text (UTF-8, cut at a character boundary);
    // false when the clipboard holds no text or cannot be opened.
    bool GetText(std::string& text, size_t size);
    bool SetText(const wxString& text);
};
