// Takes the empty labels out of every GTK message box as it is shown.
#include "MessageBoxLabels.h"

#include <gtk/gtk.h>

namespace {

void Unref(gpointer object, GObject*)
{
    g_object_unref(object);
}

// A taken-out label lives as long as its box, which still points at it.
void TakeOutEmptyLabel(GtkWidget* child, gpointer dialog)
{
    if (!GTK_IS_LABEL(child) || *gtk_label_get_text(GTK_LABEL(child)))
        return;
    g_object_ref(child);
    gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(child)), child);
    g_object_weak_ref(G_OBJECT(dialog), Unref, child);
}

gboolean OnShow(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    GObject* widget = count ? static_cast<GObject*>(g_value_get_object(&values[0])) : nullptr;
    if (widget && GTK_IS_MESSAGE_DIALOG(widget)) {
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
        if (area && GTK_IS_CONTAINER(area))
            gtk_container_foreach(GTK_CONTAINER(area), TakeOutEmptyLabel, widget);
    }
    return TRUE;   // stay installed
}

}  // namespace

void DropEmptyMessageLabels()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    g_signal_add_emission_hook(g_signal_lookup("show", GTK_TYPE_WIDGET), 0, OnShow, nullptr, nullptr);
}
