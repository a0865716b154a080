// The place of the effect dialogs.
#include "EffectDialogPlace.h"

#include <gtk/gtk.h>
#include <wx/dialog.h>

void PlaceEffectDialog(wxDialog& dialog, const wxRect& place)
{
    if (place.IsEmpty())
        return;
    dialog.SetSize(place);
    // The toolkit makes a dialog centre on its parent when mapped, over a position set before;
    // without that, it maps at the position last asked of it, which is asked here.
    if (GtkWidget* widget = dialog.GetHandle(); widget && GTK_IS_WINDOW(widget)) {
        gtk_window_set_position(GTK_WINDOW(widget), GTK_WIN_POS_NONE);
        gtk_window_move(GTK_WINDOW(widget), place.x, place.y);
    }
}
