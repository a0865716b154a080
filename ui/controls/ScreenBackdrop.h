// Dimmed copies of the screen for the masks laid over the main window: where the display cannot
// blend windows, a mask shows what lies beneath it darkened instead of plain black.
#pragma once

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

namespace ScreenBackdrop {

// Whether the display blends half-transparent windows with what lies beneath them.
bool DisplayBlends();

// What the screen shows in the rectangle now, with black laid over it at `alpha` (0..255); an
// invalid bitmap when nothing of it is on the screen.
wxBitmap DimmedCopy(const wxRect& screenRect, unsigned char alpha);

}  // namespace ScreenBackdrop
