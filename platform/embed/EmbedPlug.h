// The embedded program's side of XEmbed: a GtkPlug in the caller's socket, with a wx
// container inside it for the program's windows, key forwarding and focus hand-over.
#pragma once

#include <functional>
#include <glib.h>
#include <string>

class wxWindow;
class wxNativeContainerWindow;
class wxSize;
typedef struct _GtkWidget GtkWidget;
typedef struct _GdkEventKey GdkEventKey;
typedef struct _cairo_rectangle_int cairo_rectangle_int_t;
typedef struct _GParamSpec GParamSpec;

class EmbedPlug {
public:
    EmbedPlug() = default;
    ~EmbedPlug();
    EmbedPlug(const EmbedPlug&) = delete;
    EmbedPlug& operator=(const EmbedPlug&) = delete;

    // Plugs into socket window `socketId`; false (with the reason) when there is no such window
    // on the display, it is no XEmbed socket, or the display is not X11.
    bool Create(unsigned long socketId, const wxSize& size, std::string* error);

    // Waits until the caller's socket has taken the plug in (mapped it); false (with the
    // reason) when that does not happen within `ms`: the window is no XEmbed socket, and
    // nothing of ours would ever show in it.
    bool WaitEmbedded(int ms, std::string* error);

    // The wx parent of the embedded windows.
    wxWindow* GetContainer() const;
    // The plug's X window id: the handle of the embedded frame.
    unsigned long GetPlugId() const;

    // Keeps X from sending keys straight to our windows when the pointer is over them (the
    // caller forwards the keys meant for us); call once everything is shown.
    void StopDirectKeys();
    // Asks the caller to give us the keyboard focus (a click in our window).
    void RequestFocus();

    // The caller's socket went away (the caller closed or ended).
    std::function<void()> OnDestroyed;

private:
    static void PlugDestroyed(GtkWidget* plug, gpointer data);
    static void PlugSizeAllocated(GtkWidget* plug, cairo_rectangle_int_t* allocation, gpointer data);
    static gboolean PlugKey(GtkWidget* plug, GdkEventKey* event, gpointer data);
    static void PlugFocusChanged(GtkWidget* plug, GParamSpec* spec, gpointer data);

    GtkWidget* m_plug = nullptr;
    wxNativeContainerWindow* m_container = nullptr;
    unsigned long m_socketId = 0;
};
