// Dimmed copies of the screen for the masks laid over the main window: where the display cannot
// blend windows, a mask shows what lies beneath it darkened instead of plain black.
#pragma once

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

class wxWindow;

namespace ScreenBackdrop {

// Whether the display blends half-transparent windows with what lies beneath them.
bool DisplayBlends();

// What the screen shows in the rectangle now, with black laid over it at `alpha` (0..255); an
// invalid bitmap when nothing of it is on the screen.
wxBitmap DimmedCopy(const wxRect& screenRect, unsigned char alpha);

// The whole screen, in the coordinates of the screen's own pixels.
wxRect RootRect();

// The top-level window as it stands on the screen, a window manager's title bar and borders
// included.
wxRect OuterRect(wxWindow* window);

}  // namespace ScreenBackdrop
