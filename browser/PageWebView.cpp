// The page's web view with its early signal handlers and, for a window a page opens, its
// relation to the opener.
#include "PageWebView.h"

#include <cstring>
#include <dlfcn.h>
#include <webkit2/webkit2.h>
#include <wx/webview.h>

namespace {

// What the construction hook applies to the one WebKitWebView being built.
struct PendingView {
    WebKitWebView* related = nullptr;
    PageWebViewSignals signals;
};

PendingView* s_pending = nullptr;
GObjectClass* s_viewClass = nullptr;
GObject* (*s_chainedConstructor)(GType, guint, GObjectConstructParam*) = nullptr;
// The view made for an opened window: the toolkit's initial load of it is dropped, since any
// load issued before WebKit's own would cancel the navigation that opened the window.
WebKitWebView* s_unloadedView = nullptr;

GObject* ConstructWebView(GType type, guint count, GObjectConstructParam* params)
{
    if (s_pending && s_pending->related) {
        for (guint i = 0; i < count; ++i)
            if (strcmp(g_param_spec_get_name(params[i].pspec), "related-view") == 0)
                g_value_set_object(params[i].value, s_pending->related);
    }
    GObject* object = s_chainedConstructor(type, count, params);
    if (s_pending && object) {
        const PageWebViewSignals& signals = s_pending->signals;
        if (signals.create)
            g_signal_connect(object, "create", signals.create, signals.data);
        if (signals.decidePolicy)
            g_signal_connect(object, "decide-policy", signals.decidePolicy, signals.data);
        if (s_pending->related)
            s_unloadedView = WEBKIT_WEB_VIEW(object);
        s_pending = nullptr;   // only the first view built (the page's own) is ours
    }
    return object;
}

// Installs the construction hook for the life of one creation.
class ConstructionHook {
public:
    explicit ConstructionHook(PendingView& pending)
    {
        if (!s_viewClass)
            s_viewClass = G_OBJECT_CLASS(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
        s_chainedConstructor = s_viewClass->constructor;
        s_viewClass->constructor = &ConstructWebView;
        s_pending = &pending;
    }
    ~ConstructionHook()
    {
        s_viewClass->constructor = s_chainedConstructor;
        s_pending = nullptr;
        s_unloadedView = nullptr;
    }
};

} // namespace

// The toolkit loads an address into every web view it creates; for the view of an opened
// window that load is dropped here. This definition takes the place of WebKit's for the
// toolkit's calls and passes every other load on.
extern "C" void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri)
{
    if (view && view == s_unloadedView)
        return;
    using LoadUri = void (*)(WebKitWebView*, const gchar*);
    static LoadUri webkitLoadUri = reinterpret_cast<LoadUri>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
    if (webkitLoadUri)
        webkitLoadUri(view, uri);
}

wxWebView* CreatePageWebView(wxWindow* parent, WebKitWebView* related, const char* address,
                             const PageWebViewSignals& signals)
{
    PendingView pending { related, signals };
    ConstructionHook hook(pending);
    return wxWebView::New(parent, wxID_ANY, related ? "" : address);
}
