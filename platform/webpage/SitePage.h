// The setup every web view of ours gets: the site's pages are written in the Chinese code page
// and do not always say so, and a site that cannot be reached shows a page of ours in Chinese
// instead of the engine's English error page.
#pragma once

#include <functional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitDownload WebKitDownload;

namespace SitePage {

// Whether a shown document is the empty stand-in a page read by us is shown over (it keeps
// the page's place in the history): not the page, and never to be kept as its copy.
bool IsHistoryPlace(const std::string& html);

// The charset the engine reads a page in before it is known to declare none: the site's.
constexpr const char* kDefaultCharset = "GBK";

// Reads every page once in its charset: the one its answer's header names, else the one the
// page declares, else UTF-8 when its bytes are valid UTF-8, else GBK (an answer whose header
// names none is read by us and handed to the engine whole). Keeps the engine's own error page
// away.
void Prepare(WebKitWebView* view);

// Asks the person whether a form is to be sent again; `answer` gets the reply (true: send).
using ResendQuestion = std::function<void(std::function<void(bool send)> answer)>;
// Makes the view ask before it sends a form again: reloading a form's answer, whether the
// engine read it or we did.
void AskBeforeResending(WebKitWebView* view, ResendQuestion question);
// Loads the shown page again: a page we read is read again, a form's answer we read is posted
// again (once the question, if any, agrees); any other page is the engine's reload.
void Reload(WebKitWebView* view);

// Whether a download is the answer of a page that Prepare()'s view reads itself: a program that
// refuses downloads leaves it alone.
bool ReadsPage(WebKitDownload* download);

// Shows UnreachablePage() in place of the main page that failed to load from `address` (the
// owner calls it when the load failed for want of the site, not when it was stopped); a page
// the site began to send and broke off (`reason` says so) gets PartialPage() instead.
void ShowUnreachable(WebKitWebView* view, const std::string& address, const std::string& reason);

// Whether our page must stay away from the load that failed last from `address`: it was
// stopped (another load began, or it was stopped) rather than failing for want of the site,
// or a newer load has been asked for since, whatever the engine told of other loads meanwhile.
bool Superseded(WebKitWebView* view, const std::string& address);

// Whether the web engine refuses to connect to the address's port (the ports of other services,
// such as 9 or 25): it drops such a load without a word.
bool IsRefusedPort(const std::string& address);
// Shows UnreachablePage() for an address on such a port, in place of loading it; false for
// any other address.
bool ShowIfRefusedPort(WebKitWebView* view, const std::string& address);

// Whether the view's page is a document the site (or a local file) gave: not an error
// answer (404 and the like) and not an error page put in its place.
bool HasGoodPage(WebKitWebView* view);

// The HTML of our page for `address` that failed with `reason` (the engine's words, shown
// small for whoever asks for help); both are escaped. It names the settings file that holds
// the site's address.
std::string UnreachablePage(const std::string& address, const std::string& reason);

// Our page for `address` whose answer the site broke off half way.
std::string PartialPage(const std::string& address, const std::string& reason);
// Whether the engine's failure text tells of an answer broken off half way.
bool IsCutOff(const std::string& reason);

// Text made safe inside HTML.
std::string EscapeHtml(const std::string& text);

} // namespace SitePage
