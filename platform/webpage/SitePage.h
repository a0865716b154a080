// The setup every web view of ours gets: the site's pages are written in the Chinese code page
// and do not always say so, and a site that cannot be reached shows a page of ours in Chinese
// instead of the engine's English error page.
#pragma once

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace SitePage {

// The encoding of a page that declares none.
constexpr const char* kDefaultCharset = "GBK";

// Sets the default charset and keeps the engine's own error page away.
void Prepare(WebKitWebView* view);

// Shows UnreachablePage() in place of the main page that failed to load from `address` (the
// owner calls it when the load failed for want of the site, not when it was stopped).
void ShowUnreachable(WebKitWebView* view, const std::string& address, const std::string& reason);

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
