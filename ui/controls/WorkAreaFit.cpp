/*
 * Shrinks and moves windows so that they lie within a display's usable area. FitRect() does the
 * arithmetic and the other functions measure a window and apply the result. FitNow() works once,
 * through wx, on the window's own display; the two functions for later showings connect to GTK
 * signals and use the first display. For a window shown repeatedly, OnConfigured() records the
 * geometry in a KeptPlace owned by the widget, and OnMappedAgain() restores it at the next
 * mapping.
 */
#include "WorkAreaFit.h"

#include <algorithm>

#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/toplevel.h>

namespace WorkAreaFit {

wxRect FitRect(const wxRect& rect, const wxRect& area)
{
    wxRect fitted = rect;
    fitted.width = std::min(rect.width, area.width);
    fitted.height = std::min(rect.height, area.height);
    // The size is cut first so that the upper bound never falls below area.x, which std::clamp
    // requires. In an area from 0 with width 1366, a window 600 wide at x = 1000 moves to 766.
    fitted.x = std::clamp(rect.x, area.x, area.GetRight() + 1 - fitted.width);
    fitted.y = std::clamp(rect.y, area.y, area.GetBottom() + 1 - fitted.height);
    return fitted;
}

wxRect WorkAreaOf(const wxWindow* window)
{
    int index = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
    // A window that lies on no display, or a null one, is measured against the first.
    if (index == wxNOT_FOUND)
        index = 0;
    return wxDisplay(unsigned(index)).GetClientArea();
}

void FitNow(wxTopLevelWindow* window)
{
    if (!window)
        return;
    const wxRect now = window->GetRect();
    const wxRect fitted = FitRect(now, WorkAreaOf(window));
    if (fitted != now)
        window->SetSize(fitted);
}

namespace {

// Works on the toolkit's window straight away: the native dialog's own size was applied just
// before it was mapped, and the wx side does not know of it.
void OnMapped(GtkWidget* widget, gpointer)
{
    GtkWindow* gtkWindow = GTK_WINDOW(widget);
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(gtkWindow, &x, &y);
    gtk_window_get_size(gtkWindow, &width, &height);
    const wxRect now(x, y, width, height);
    const wxRect area = wxDisplay(0u).GetClientArea();
    const wxRect fitted = FitRect(now, area);
    // Size and position are applied separately, each only if the fit changed it, so a dialog that
    // already fits is left alone.
    if (fitted.GetSize() != now.GetSize())
        gtk_window_resize(gtkWindow, fitted.width, fitted.height);
    if (fitted.GetPosition() != now.GetPosition())
        gtk_window_move(gtkWindow, fitted.x, fitted.y);
}

struct KeptPlace {
    bool known = false;
    wxRect rect;
};

void DeletePlace(gpointer data)
{
    delete static_cast<KeptPlace*>(data);
}

gboolean OnConfigured(GtkWidget* widget, GdkEvent*, gpointer data)
{
    // Only the geometry of a mapped window is recorded, so changes made while the dialog is hidden
    // do not overwrite the place it had when last seen.
    if (gtk_widget_get_mapped(widget)) {
        auto* place = static_cast<KeptPlace*>(data);
        int x = 0, y = 0, width = 0, height = 0;
        gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
        gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
        place->rect = wxRect(x, y, width, height);
        place->known = true;
    }
    // FALSE lets the event go on to the other handlers, GTK's own included.
    return FALSE;
}

void OnMappedAgain(GtkWidget* widget, gpointer data)
{
    const auto* place = static_cast<KeptPlace*>(data);
    // Before any geometry has been recorded, the place the toolkit chose stands.
    if (!place->known)
        return;
    // Fitted again because the usable area may have changed since the place was recorded.
    const wxRect rect = FitRect(place->rect, wxDisplay(0u).GetClientArea());
    gtk_window_move(GTK_WINDOW(widget), rect.x, rect.y);
    gtk_window_resize(GTK_WINDOW(widget), rect.width, rect.height);
}

}  // namespace

void KeepPlaceWhenShownAgain(wxTopLevelWindow* window)
{
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    if (!widget)
        return;
    auto* place = new KeptPlace;
    // The widget owns the record and frees it through DeletePlace(), so the handlers' pointer
    // needs no cleanup by the caller.
    g_object_set_data_full(G_OBJECT(widget), "tesvan-kept-place", place, &DeletePlace);
    g_signal_connect(widget, "configure-event", G_CALLBACK(OnConfigured), place);
    g_signal_connect_after(widget, "map", G_CALLBACK(OnMappedAgain), place);
}

void FitWhenShown(wxTopLevelWindow* window)
{
    if (!window)
        return;
    GtkWidget* widget = window->GetHandle();
    if (!widget)
        return;
    // Connected after the default handler, so OnMapped() measures and moves a window that is
    // already mapped.
    g_signal_connect_after(widget, "map", G_CALLBACK(OnMapped), nullptr);
    // The file chooser applies its remembered size again after it is mapped: a largest size
    // keeps that within the area too.
    const wxRect area = wxDisplay(0u).GetClientArea();
    GdkGeometry largest{};
    largest.max_width = area.width;
    largest.max_height = area.height;
    // The mask makes GTK read only the two maximum fields; the zeros in the rest of the structure
    // are ignored.
    gtk_window_set_geometry_hints(GTK_WINDOW(widget), nullptr, &largest, GDK_HINT_MAX_SIZE);
}

}  // namespace WorkAreaFit
