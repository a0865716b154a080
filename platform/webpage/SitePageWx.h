// The wx side of SitePage: which failed loads of a wxWebView mean the site is out of reach.
#pragma once

#include "SitePage.h"

#include <wx/webview.h>

namespace SitePage {

// Whether a failed load is the site's absence (our page then), not a stop or a refused answer.
inline bool IsUnreachable(const wxWebViewEvent& event)
{
    switch (event.GetInt()) {
    case wxWEBVIEW_NAV_ERR_CONNECTION:
    case wxWEBVIEW_NAV_ERR_NOT_FOUND:
    case wxWEBVIEW_NAV_ERR_SECURITY:
    case wxWEBVIEW_NAV_ERR_OTHER:
        return true;
    default:
        return false;
    }
}

// Our page in place of the failed one, once the view is done with the failure; not when a newer
// load stopped it (the engine reports that stop as a failure too) nor over a load asked for since.
inline void ShowUnreachableLater(wxWebView* view, const wxWebViewEvent& event)
{
    std::string address = event.GetURL().utf8_string();
    std::string reason = event.GetString().utf8_string();
    view->CallAfter([view, address, reason] {
        auto* native = static_cast<WebKitWebView*>(view->GetNativeBackend());
        if (!Superseded(native, address))
            ShowUnreachable(native, address, reason);
    });
}

} // namespace SitePage
