// The effect dialogs lie over the resource pane, at the place the main window gives them.
#pragma once

#include <wx/gdicmn.h>

class wxDialog;

// Puts a dialog not yet shown, modal or modeless, at the place (nothing when the place is
// empty) and keeps the toolkit from centring it on its parent when it maps it: a dialog that
// showed centred and then jumped to its place would take a click given meanwhile on the
// window behind it.
void PlaceEffectDialog(wxDialog& dialog, const wxRect& place);
