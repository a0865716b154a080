// The place of the effect dialogs.
#include "EffectDialogPlace.h"

#include <gtk/gtk.h>
#include <wx/dialog.h>

void PlaceEffectDialog(wxDialog& dialog, const wxRect& place)
{
    if (place.IsEmpty())
        return;
    dialog.SetSize(place);
    // The toolkit makes a dialog centre on its parent when mapped, over a position set before.
    if (GtkWidget* widget = dialog.GetHandle(); widget && GTK_IS_WINDOW(widget))
        gtk_window_set_position(GTK_WINDOW(widget), GTK_WIN_POS_NONE);
}

void PlaceModelessEffectDialog(wxDialog& dialog, const wxRect& place)
{
    if (place.IsEmpty())
        return;
    dialog.SetSize(place);
    wxDialog* shown = &dialog;
    dialog.Bind(wxEVT_SHOW, [shown, place](wxShowEvent& event) {
        if (event.IsShown())
            shown->CallAfter([shown, place] { shown->SetSize(place); });
        event.Skip();
    });
}
