// The web view of the designer's web panes.
#include "CHtmlViewEx.h"

#include "SitePage.h"

#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/webview.h>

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
    PrepareView(static_cast<WebKitWebView*>(m_pBrowser->GetNativeBackend()));
    m_pBrowser->Bind(wxEVT_WEBVIEW_NAVIGATING, [this](wxWebViewEvent& event) { OnBeforeNavigate2(event); });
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
