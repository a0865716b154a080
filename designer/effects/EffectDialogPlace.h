// The effect dialogs lie over the resource pane, at the place the main window gives them.
#pragma once

#include <wx/gdicmn.h>

class wxDialog;

// Puts a modal dialog not yet shown at the place (nothing when the place is empty) and keeps
// the toolkit from centring it on its parent when it maps it: a dialog that showed centred and
// then jumped to its place would take a click given meanwhile on the window behind it.
void PlaceEffectDialog(wxDialog& dialog, const wxRect& place);

// Puts a modeless dialog at the place, and again once the toolkit has shown it (centred).
void PlaceModelessEffectDialog(wxDialog& dialog, const wxRect& place);
