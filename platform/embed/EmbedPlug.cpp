// Plugging the wx container into the caller's socket and passing keys and focus across.
#include "EmbedPlug.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <wx/nativewin.h>

namespace {

constexpr long kXEmbedRequestFocus = 3;

// Clears the key events from the core and the XInput2 event masks of one X window.
void UnselectKeys(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return;
    XSelectInput(display, window, attributes.your_event_mask & ~(KeyPressMask | KeyReleaseMask));
    int count = 0;
    XIEventMask* masks = XIGetSelectedEvents(display, window, &count);
    if (!masks)
        return;
    for (int i = 0; i < count; ++i) {
        if (masks[i].mask_len * 8 > XI_KeyRelease) {
            XIClearMask(masks[i].mask, XI_KeyPress);
            XIClearMask(masks[i].mask, XI_KeyRelease);
        }
    }
    XISelectEvents(display, window, masks, count);
    XFree(masks);
}

// wx's container is a GTK top-level window inside the plug, which GDK complains about on
// every resize; those complaints are dropped, all other messages pass.
void FilterToplevelUpdateWarnings(const gchar* domain, GLogLevelFlags level, const gchar* message,
                                  gpointer)
{
    if (message && strstr(message, "toplevel_updates"))
        return;
    g_log_default_handler(domain, level, message, nullptr);
}

bool WindowExists(GdkDisplay* display, unsigned long id)
{
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    gdk_x11_display_error_trap_push(display);
    XWindowAttributes attributes;
    Status ok = XGetWindowAttributes(x, Window(id), &attributes);
    int error = gdk_x11_display_error_trap_pop(display);
    return ok && !error;
}

// A GtkSocket takes its window's substructure redirection for itself, as only one client
// may; a window whose redirection is free to take is no socket and would never show the plug.
bool IsTakenForRedirection(GdkDisplay* display, unsigned long id)
{
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    XWindowAttributes attributes;
    gdk_x11_display_error_trap_push(display);
    Status ok = XGetWindowAttributes(x, Window(id), &attributes);
    if (gdk_x11_display_error_trap_pop(display) || !ok)
        return false;
    gdk_x11_display_error_trap_push(display);
    XSelectInput(x, Window(id), attributes.your_event_mask | SubstructureRedirectMask);
    XSync(x, False);
    bool taken = gdk_x11_display_error_trap_pop(display) == BadAccess;
    if (!taken) {
        // Given back at once: the window is not ours to manage.
        gdk_x11_display_error_trap_push(display);
        XSelectInput(x, Window(id), attributes.your_event_mask);
        gdk_x11_display_error_trap_pop_ignored(display);
    }
    return taken;
}

} // namespace

EmbedPlug::~EmbedPlug()
{
    if (m_plug)
        g_signal_handlers_disconnect_by_data(m_plug, this);
}

bool EmbedPlug::Create(unsigned long socketId, const wxSize& size, std::string* error)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) {
        *error = "embedding needs an X11 display (GDK_BACKEND=x11)";
        return false;
    }
    if (socketId == 0 || !WindowExists(display, socketId)) {
        *error = "no window " + std::to_string(socketId) + " to embed into";
        return false;
    }
    if (!IsTakenForRedirection(display, socketId)) {
        *error = "window " + std::to_string(socketId) + " is no XEmbed socket: the browser cannot show in it";
        return false;
    }
    m_socketId = socketId;
    g_log_set_handler("Gdk", G_LOG_LEVEL_CRITICAL, &FilterToplevelUpdateWarnings, nullptr);
    m_plug = gtk_plug_new(Window(socketId));
    g_signal_connect(m_plug, "destroy", G_CALLBACK(&EmbedPlug::PlugDestroyed), this);
    g_signal_connect(m_plug, "size-allocate", G_CALLBACK(&EmbedPlug::PlugSizeAllocated), this);
    g_signal_connect(m_plug, "key-press-event", G_CALLBACK(&EmbedPlug::PlugKey), this);
    g_signal_connect(m_plug, "key-release-event", G_CALLBACK(&EmbedPlug::PlugKey), this);
    g_signal_connect(m_plug, "notify::has-toplevel-focus", G_CALLBACK(&EmbedPlug::PlugFocusChanged), this);
    gtk_window_set_default_size(GTK_WINDOW(m_plug), size.x, size.y);
    // The plug must be shown before its window can hold wx's container.
    gtk_widget_show(m_plug);
    m_container = new wxNativeContainerWindow(gtk_widget_get_window(m_plug));
    m_container->SetSize(size);
    return true;
}

bool EmbedPlug::WaitEmbedded(int ms, std::string* error)
{
    // A socket maps the plug's window once it has embedded it; any other window leaves it
    // unmapped (reparented into it, but never shown).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (m_plug) {
        GdkWindow* window = gtk_widget_get_window(m_plug);
        if (window) {
            XWindowAttributes attributes;
            GdkDisplay* display = gdk_window_get_display(window);
            gdk_x11_display_error_trap_push(display);
            Status ok = XGetWindowAttributes(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &attributes);
            gdk_x11_display_error_trap_pop_ignored(display);
            if (ok && attributes.map_state != IsUnmapped)
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *error = "window " + std::to_string(m_socketId) + " did not take the browser in: it is no XEmbed socket";
    return false;
}

wxWindow* EmbedPlug::GetContainer() const
{
    return m_container;
}

unsigned long EmbedPlug::GetPlugId() const
{
    return m_plug ? gtk_plug_get_id(GTK_PLUG(m_plug)) : 0;
}

void EmbedPlug::StopDirectKeys()
{
    if (!m_plug || !m_container)
        return;
    GdkWindow* plugWindow = gtk_widget_get_window(m_plug);
    GdkWindow* containerWindow = gtk_widget_get_window(GTK_WIDGET(m_container->GetHandle()));
    Display* display = GDK_WINDOW_XDISPLAY(plugWindow);
    UnselectKeys(display, GDK_WINDOW_XID(plugWindow));
    if (containerWindow)
        UnselectKeys(display, GDK_WINDOW_XID(containerWindow));
    XFlush(display);
}

void EmbedPlug::RequestFocus()
{
    if (!m_plug)
        return;
    GdkWindow* plugWindow = gtk_widget_get_window(m_plug);
    if (!plugWindow)
        return;
    Display* display = GDK_WINDOW_XDISPLAY(plugWindow);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(m_socketId);
    event.xclient.message_type = XInternAtom(display, "_XEMBED", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(gdk_x11_get_server_time(plugWindow));
    event.xclient.data.l[1] = kXEmbedRequestFocus;
    GdkDisplay* gdkDisplay = gdk_window_get_display(plugWindow);
    gdk_x11_display_error_trap_push(gdkDisplay);
    XSendEvent(display, Window(m_socketId), False, NoEventMask, &event);
    XFlush(display);
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
}

void EmbedPlug::PlugDestroyed(GtkWidget*, gpointer data)
{
    auto* self = static_cast<EmbedPlug*>(data);
    self->m_plug = nullptr;
    self->m_container = nullptr;   // wx deletes its container when the native window goes
    if (self->OnDestroyed)
        self->OnDestroyed();
}

void EmbedPlug::PlugSizeAllocated(GtkWidget*, cairo_rectangle_int_t* allocation, gpointer data)
{
    // Sizing the X window directly does not reach wx; its container follows the allocation.
    auto* self = static_cast<EmbedPlug*>(data);
    if (self->m_container)
        self->m_container->SetSize(allocation->width, allocation->height);
}

gboolean EmbedPlug::PlugKey(GtkWidget*, GdkEventKey* event, gpointer data)
{
    // Keys reach the plug; wx's window inside it holds the focus widget that wants them.
    auto* self = static_cast<EmbedPlug*>(data);
    if (!self->m_container)
        return FALSE;
    return gtk_window_propagate_key_event(GTK_WINDOW(self->m_container->GetHandle()), event);
}

void EmbedPlug::PlugFocusChanged(GtkWidget* plug, GParamSpec*, gpointer data)
{
    auto* self = static_cast<EmbedPlug*>(data);
    if (!self->m_container)
        return;
    GtkWidget* inner = GTK_WIDGET(self->m_container->GetHandle());
    GdkWindow* window = gtk_widget_get_window(inner);
    if (!window)
        return;
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(window));
    event->focus_change.send_event = TRUE;
    event->focus_change.in = gtk_window_has_toplevel_focus(GTK_WINDOW(plug));
    gtk_widget_send_focus_change(inner, event);
    gdk_event_free(event);
}
