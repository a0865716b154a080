// The caller's side of embedding another program's window: a GtkSocket inside a wx window,
// whose X window id goes on the other program's command line (XEmbed).
#pragma once

#include <functional>
#include <glib.h>

class wxWindow;
class wxNativeWindow;
typedef struct _GtkWidget GtkWidget;
typedef struct _GdkEventKey GdkEventKey;

class EmbedSocket {
public:
    // Creates the socket as a child of `parent`; place GetWindow() in the parent's sizer. The
    // window belongs to the parent; this object to its owner, who lets it go before the parent.
    explicit EmbedSocket(wxWindow* parent);
    ~EmbedSocket();
    EmbedSocket(const EmbedSocket&) = delete;
    EmbedSocket& operator=(const EmbedSocket&) = delete;

    wxWindow* GetWindow() const;
    // The socket's X window id (the "window handle" handed to the embedded program). The
    // parent must be shown, so the socket can be realized.
    unsigned long GetId() const;
    bool HasPlug() const;

    // Shows the socket again before another program plugs into it (it hides itself, for wx
    // too, when the program leaves).
    void Prepare();

    std::function<void()> OnPlugAdded;
    std::function<void()> OnPlugRemoved;

private:
    static void PlugAdded(GtkWidget* socket, gpointer data);
    static gboolean PlugRemoved(GtkWidget* socket, gpointer data);
    static gboolean KeyToPlug(GtkWidget* socket, GdkEventKey* event, gpointer data);

    GtkWidget* m_socket = nullptr;
    wxNativeWindow* m_window = nullptr;
};
