// The text panel's own button art, drawn in code (style toggles, alignment, shadow directions
// and colour swatches), and the accessible names of buttons that show only a picture.
#pragma once

#include "WinTypes.h"

#include <wx/bitmap.h>
#include <wx/string.h>

class wxWindow;

namespace TextPanelArt {

constexpr int kButtonSize = 22;

enum class Style { Bold, Underline, Italic };
wxBitmap StyleBitmap(Style style);
// 0 left, 1 centre, 2 right.
wxBitmap AlignBitmap(int alignment);
// A dot pushed toward the direction (dx, dy), each -1, 0 or 1.
wxBitmap DirectionBitmap(int dx, int dy);
wxBitmap SwatchBitmap(COLORREF colour);

// What a screen reader says for a window whose face is only a picture.
void SetAccessibleName(wxWindow* window, const wxString& name);

}  // namespace TextPanelArt
