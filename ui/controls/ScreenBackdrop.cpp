// Screen grabs darkened with Cairo, for masks on displays without compositing.
#include "ScreenBackdrop.h"

#include "ButtonArt.h"

#include <gtk/gtk.h>
#include <wx/window.h>

#include <memory>

namespace ScreenBackdrop {

bool DisplayBlends()
{
    GdkScreen* screen = gdk_screen_get_default();
    return screen && gdk_screen_is_composited(screen);
}

// The bitmap has the full size of screenRect even when part of that lies off the screen, so a mask
// can draw it at its own origin.
wxBitmap DimmedCopy(const wxRect& screenRect, unsigned char alpha)
{
    GdkWindow* root = gdk_get_default_root_window();
    if (!root)
        return wxBitmap();
    // What the windows beneath have drawn so far reaches the screen first.
    gdk_display_sync(gdk_window_get_display(root));
    // Only the part on the screen can be read; the rest stays black.
    const wxRect shown = screenRect.Intersect(RootRect());
    if (shown.IsEmpty())
        return wxBitmap();
    std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> grab(
        gdk_pixbuf_get_from_window(root, shown.x, shown.y, shown.width, shown.height), g_object_unref);
    // The grab can fail even for a rectangle on the screen; the caller then gets the same invalid
    // bitmap as for one outside it.
    if (!grab)
        return wxBitmap();
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, screenRect.width, screenRect.height), cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // Shifts the grab to its place within the rectangle: with screenRect.x at -30, shown.x is 0
    // and the picture starts 30 pixels in, leaving black to its left.
    gdk_cairo_set_source_pixbuf(cr, grab.get(), shown.x - screenRect.x, shown.y - screenRect.y);
    cairo_paint(cr);
    // Black at alpha 128 leaves about half of each colour's brightness; 0 leaves the grab as it is
    // and 255 makes it black.
    cairo_set_source_rgba(cr, 0, 0, 0, alpha / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return ButtonArt::CairoBitmap(surface.get());
}

wxRect RootRect()
{
    GdkWindow* root = gdk_get_default_root_window();
    return root ? wxRect(0, 0, gdk_window_get_width(root), gdk_window_get_height(root)) : wxRect();
}

wxRect OuterRect(wxWindow* window)
{
    GtkWidget* widget = window->GetHandle();
    GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
    // A widget that is not yet realized has no GdkWindow to ask for its frame, so wx's own
    // rectangle stands in.
    if (!gdkWindow)
        return window->GetScreenRect();
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdkWindow, &frame);
    return wxRect(frame.x, frame.y, frame.width, frame.height);
}

}  // namespace ScreenBackdrop
