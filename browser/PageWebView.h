// Building a page's web view. The toolkit answers two of WebKit's signals in ways that break
// new windows (its "create" handler hands back the opener itself, which WebKit aborts on, and
// its new-window policy drops the window's opener and posted data), so the page's own handlers
// for "create" and "decide-policy" are connected while the view is being constructed, ahead
// of the toolkit's. A view made for a window that a page opens is related to its opener (same
// web process, opener and window names kept) and is left unloaded, as WebKit loads it itself.
#pragma once

#include <glib-object.h>

class wxWebView;
class wxWindow;
typedef struct _WebKitWebView WebKitWebView;

struct PageWebViewSignals {
    GCallback create = nullptr;         // WebKitWebView's "create"
    GCallback decidePolicy = nullptr;   // WebKitWebView's "decide-policy"
    gpointer data = nullptr;
};

// The new web view, or null. `related` is the opener's view for a window a page opens, else
// null (the view then loads `address`).
wxWebView* CreatePageWebView(wxWindow* parent, WebKitWebView* related, const char* address,
                             const PageWebViewSignals& signals);
