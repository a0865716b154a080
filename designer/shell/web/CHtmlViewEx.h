// The web view of the designer's web panes: a panel holding a WebKit view that is made on the
// first navigation, so a pane that never shows a page costs nothing. Function keys, Esc, the
// new-window, print and bookmark keys and the history keys do nothing inside it, and it shows
// no context menu.
#pragma once

#include <string>

#include <wx/panel.h>

class wxWebView;
class wxWebViewEvent;
typedef struct _WebKitWebView WebKitWebView;

class CHtmlViewEx : public wxPanel {
public:
    CHtmlViewEx() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& at = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    // Shows the address (an http(s) address or a local file path).
    virtual void Navigate(const std::string& address);
    std::string GetLocationURL() const;
    wxWebView* GetBrowser() const { return m_pBrowser; }

    // Draws the shown page again all over the pane: what lay over it (a menu dropped over the
    // pane) leaves no trace.
    void RedrawPage();

    // The keys a web pane swallows.
    static bool IsFilteredKey(int keyCode, bool ctrl, bool alt);

protected:
    // A navigation is about to start (veto the event to cancel it).
    virtual void OnBeforeNavigate2(wxWebViewEvent& event) { }
    // A page (not the blank page) has loaded.
    virtual void OnDocumentComplete(const std::string& address) { }
    wxWebView* EnsureBrowser();
    // Once, when the web view is made: the site's charset.
    virtual void PrepareView(WebKitWebView* view);
    // A page did not load: our own page when the site cannot be reached.
    virtual void OnLoadFailed(wxWebViewEvent& event);

private:
    void OnCharHook(wxKeyEvent& event);

    wxWebView* m_pBrowser = nullptr;
};
