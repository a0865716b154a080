/*
 * Breaks text into lines one character at a time, measuring each growing line in the window's
 * font.
 */
#include "WrapText.h"

#include <wx/window.h>

wxString WrapToWidth(const wxWindow& window, const wxString& text, int width)
{
    wxString out, line;
    for (wxUniChar c : text) {
        if (c == '\n') {
            out += line + "\n";
            line.clear();
            continue;
        }
        const wxString longer = line + c;
        // A single character wider than the width still gets a line of its own, so no empty lines
        // arise from it.
        if (!line.empty() && window.GetTextExtent(longer).x > width) {
            out += line + "\n";
            line = c == ' ' ? wxString() : wxString(c);
            continue;
        }
        line = longer;
    }
    return out + line;
}

void SetWrappedLabel(wxWindow& label, const wxString& text, int width)
{
    label.SetLabel(WrapToWidth(label, text, width));
}
