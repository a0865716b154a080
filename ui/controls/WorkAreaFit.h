// Keeps windows and dialogs inside the usable part of their screen (without the panels a
// desktop reserves), so that a small laptop screen shows every control of them.
#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;
class wxWindow;

namespace WorkAreaFit {

// The rectangle shrunk to the area where it is larger and moved inside it.
wxRect FitRect(const wxRect& rect, const wxRect& area);

// The work area of the display the window is on (the first display when it is on none).
wxRect WorkAreaOf(const wxWindow* window);

// Sizes and places the window inside its display's work area now.
void FitNow(wxTopLevelWindow* window);

// The same, each time the toolkit maps the window: for native dialogs whose toolkit sets their
// size from its own remembered settings as they are shown and again just after.
void FitWhenShown(wxTopLevelWindow* window);

// A dialog shown again (a save dialog whose name was refused) comes back at the place and
// size it had when it was closed, not where the toolkit puts a new one.
void KeepPlaceWhenShownAgain(wxTopLevelWindow* window);

}  // namespace WorkAreaFit
