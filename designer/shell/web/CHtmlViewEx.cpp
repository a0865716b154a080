// The web view of the designer's web panes.
#include "CHtmlViewEx.h"

#include "SitePageWx.h"

#include <gtk/gtk.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/webview.h>

namespace {

// The key code the pane's filter reads for a toolkit key: function keys, Esc, Help, the arrows
// and letters (in upper case, as a key's code is); 0 for any other key.
int KeyCodeOf(guint keyval)
{
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12)
        return WXK_F1 + int(keyval - GDK_KEY_F1);
    switch (keyval) {
    case GDK_KEY_Escape: return WXK_ESCAPE;
    case GDK_KEY_Help: return WXK_HELP;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: return WXK_LEFT;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: return WXK_RIGHT;
    default: break;
    }
    const guint32 c = gdk_keyval_to_unicode(gdk_keyval_to_upper(keyval));
    return c > ' ' && c < 127 ? int(c) : 0;
}

// The web engine takes its keys from the toolkit before the frame's key hook could stop them:
// the browser's own keys are kept from it here, pressed and released alike.
gboolean SwallowBrowserKey(GtkWidget*, GdkEventKey* event, gpointer)
{
    const bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
    const bool alt = (event->state & GDK_MOD1_MASK) != 0;
    return CHtmlViewEx::IsFilteredKey(KeyCodeOf(event->keyval), ctrl, alt) ? TRUE : FALSE;
}

}  // namespace

bool CHtmlViewEx::Create(wxWindow* parent, int id, const wxPoint& at, const wxSize& size)
{
    if (!wxPanel::Create(parent, id, at, size, wxBORDER_NONE))
        return false;
    SetSizer(new wxBoxSizer(wxVERTICAL));
    Bind(wxEVT_CHAR_HOOK, &CHtmlViewEx::OnCharHook, this);
    return true;
}

wxWebView* CHtmlViewEx::EnsureBrowser()
{
    if (m_pBrowser)
        return m_pBrowser;
    m_pBrowser = wxWebView::New(this, wxID_ANY, "about:blank", wxDefaultPosition, GetClientSize(), wxWebViewBackendDefault,
                                wxBORDER_NONE);
    if (!m_pBrowser)
        return nullptr;
    m_pBrowser->EnableContextMenu(false);
    auto* view = static_cast<WebKitWebView*>(m_pBrowser->GetNativeBackend());
    PrepareView(view);
    if (view) {
        g_signal_connect(view, "key-press-event", G_CALLBACK(SwallowBrowserKey), nullptr);
        g_signal_connect(view, "key-release-event", G_CALLBACK(SwallowBrowserKey), nullptr);
    }
    m_pBrowser->Bind(wxEVT_WEBVIEW_NAVIGATING, [this](wxWebViewEvent& event) { OnBeforeNavigate2(event); });
    m_pBrowser->Bind(wxEVT_WEBVIEW_ERROR, [this](wxWebViewEvent& event) { OnLoadFailed(event); });
    m_pBrowser->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent& event) {
        std::string address = event.GetURL().utf8_string();
        if (address != "about:blank")
            OnDocumentComplete(address);
    });
    GetSizer()->Add(m_pBrowser, 1, wxEXPAND);
    Layout();
    return m_pBrowser;
}

void CHtmlViewEx::Navigate(const std::string& address)
{
    wxWebView* browser = EnsureBrowser();
    if (!browser || address.empty())
        return;
    wxString url = wxString::FromUTF8(address);
    if (address[0] == '/')
        url = wxFileName::FileNameToURL(wxFileName(url));
    // The engine drops a load to a port it refuses without a word.
    if (!SitePage::ShowIfRefusedPort(static_cast<WebKitWebView*>(browser->GetNativeBackend()), address))
        browser->LoadURL(url);
}

std::string CHtmlViewEx::GetLocationURL() const
{
    return m_pBrowser ? m_pBrowser->GetCurrentURL().utf8_string() : std::string();
}

void CHtmlViewEx::PrepareView(WebKitWebView* view)
{
    SitePage::Prepare(view);
}

void CHtmlViewEx::OnLoadFailed(wxWebViewEvent& event)
{
    if (SitePage::IsUnreachable(event))
        SitePage::ShowUnreachableLater(m_pBrowser, event);
}

void CHtmlViewEx::RedrawPage()
{
    if (!m_pBrowser)
        return;
    if (auto* view = static_cast<GtkWidget*>(m_pBrowser->GetNativeBackend()))
        gtk_widget_queue_draw(view);
    m_pBrowser->Refresh();
}

bool CHtmlViewEx::IsFilteredKey(int keyCode, bool ctrl, bool alt)
{
    if ((keyCode >= WXK_F1 && keyCode <= WXK_F12) || keyCode == WXK_ESCAPE || keyCode == WXK_HELP)
        return true;
    if (ctrl && (keyCode == 'N' || keyCode == 'P' || keyCode == 'D'))
        return true;
    return alt && (keyCode == WXK_LEFT || keyCode == WXK_RIGHT);
}

void CHtmlViewEx::OnCharHook(wxKeyEvent& event)
{
    if (IsFilteredKey(event.GetKeyCode(), event.ControlDown(), event.AltDown()))
        return;
    event.Skip();
}
