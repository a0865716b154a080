// Line breaking for static texts that hold Chinese: the toolkit's own wrapping breaks only at
// spaces, which a Chinese sentence has none of, so it runs off its window.
#pragma once

#include <wx/string.h>

class wxWindow;

// The text with line breaks put in so that no line, measured in the window's font, is wider
// than `width` pixels. Lines break between any two characters; a space at a break is dropped,
// and the text's own line breaks stay.
wxString WrapToWidth(const wxWindow& window, const wxString& text, int width);

// Sets the static text's label to the text wrapped to `width` pixels.
void SetWrappedLabel(wxWindow& label, const wxString& text, int width);
