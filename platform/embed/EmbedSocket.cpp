// The GtkSocket wrapped as a wx window.
#include "EmbedSocket.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <wx/nativewin.h>

EmbedSocket::EmbedSocket(wxWindow* parent)
{
    // Our own reference keeps the widget until the signals that carry this object are cut.
    m_socket = GTK_WIDGET(g_object_ref_sink(gtk_socket_new()));
    gtk_widget_set_can_focus(m_socket, TRUE);
    g_signal_connect(m_socket, "plug-added", G_CALLBACK(&EmbedSocket::PlugAdded), this);
    g_signal_connect(m_socket, "plug-removed", G_CALLBACK(&EmbedSocket::PlugRemoved), this);
    // Ahead of the toolkit's own key handlers, which wxNativeWindow connects below.
    g_signal_connect(m_socket, "key-press-event", G_CALLBACK(&EmbedSocket::KeyToPlug), this);
    g_signal_connect(m_socket, "key-release-event", G_CALLBACK(&EmbedSocket::KeyToPlug), this);
    m_window = new wxNativeWindow(parent, wxID_ANY, m_socket);
}

EmbedSocket::~EmbedSocket()
{
    g_signal_handlers_disconnect_by_data(m_socket, this);
    g_object_unref(m_socket);
}

wxWindow* EmbedSocket::GetWindow() const
{
    return m_window;
}

unsigned long EmbedSocket::GetId() const
{
    return gtk_socket_get_id(GTK_SOCKET(m_socket));
}

bool EmbedSocket::HasPlug() const
{
    return gtk_socket_get_plug_window(GTK_SOCKET(m_socket)) != nullptr;
}

void EmbedSocket::Prepare()
{
    m_window->Show();
    gtk_widget_show(m_socket);
}

gboolean EmbedSocket::KeyToPlug(GtkWidget* socket, GdkEventKey* event, gpointer)
{
    // A key pressed while the embedded program has the focus is that program's: the toolkit
    // would run this window's accelerators first (Ctrl+F4 would close the picture behind the
    // browser), so it goes straight to the socket's forwarding.
    if (!gtk_socket_get_plug_window(GTK_SOCKET(socket)))
        return FALSE;
    auto* widgetClass = GTK_WIDGET_GET_CLASS(socket);
    auto handler = event->type == GDK_KEY_PRESS ? widgetClass->key_press_event : widgetClass->key_release_event;
    if (handler)
        handler(socket, event);
    return TRUE;
}

void EmbedSocket::PlugAdded(GtkWidget*, gpointer data)
{
    auto* self = static_cast<EmbedSocket*>(data);
    if (self->OnPlugAdded)
        self->OnPlugAdded();
}

gboolean EmbedSocket::PlugRemoved(GtkWidget* socket, gpointer data)
{
    // Returning TRUE keeps the socket alive under wxNativeWindow; hiding it clears the last
    // picture of the embedded window. wx hides it too: a window wx takes for shown gets the
    // parent's mouse events over its area (a pane's caption buttons, say).
    auto* self = static_cast<EmbedSocket*>(data);
    self->m_window->Hide();
    gtk_widget_hide(socket);
    if (self->OnPlugRemoved)
        self->OnPlugRemoved();
    return TRUE;
}
