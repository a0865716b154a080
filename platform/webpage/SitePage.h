// The setup every web view of ours gets: the site's pages are written in the Chinese code page
// and do not always say so, and a site that cannot be reached shows a page of ours in Chinese
// instead of the engine's English error page.
#pragma once

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace SitePage {

// The encoding of a page that declares none.
constexpr const char* kDefaultCharset = "GBK";

// Sets the default charset and, with `ownErrorPage`, shows UnreachablePage() in place of a
// failed main page (without, a failed page is left to the view's owner to hide).
void Prepare(WebKitWebView* view, bool ownErrorPage = true);

// Whether the view's page is a document the site (or a local file) gave: not an error
// answer (404 and the like) and not an error page put in its place.
bool HasGoodPage(WebKitWebView* view);

// The HTML of our page for `address` that failed with `reason` (the engine's words, shown
// small for whoever asks for help); both are escaped. It names the settings file that holds
// the site's address.
std::string UnreachablePage(const std::string& address, const std::string& reason);

// Text made safe inside HTML.
std::string EscapeHtml(const std::string& text);

} // namespace SitePage
