// The shared setup of our web views: the charset of pages that declare none and our page for
// an unreachable site.
#include "SitePage.h"

#include "FailedLoads.h"
#include "FailureText.h"
#include "PageCharset.h"
#include "SiteHosts.h"
#include "TakenLoads.h"

#include <glib/gstdio.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <utility>

namespace SitePage {

namespace {

// The engine takes the charset of a page from its answer's Content-Type, else from the page's
// own declaration, else from its default: it cannot look at an undeclared page's bytes first,
// and a charset put right once it has read a page reads (and runs, and for a form's answer
// posts) the page again. So an answer that names no charset in its header is not read by the
// engine as it arrives: the same fetch goes on as a download into a file of ours, and once the
// bytes are all in the engine is handed them, under the page's address, with the charset the
// page declares, else UTF-8 when they are valid UTF-8, else GBK. Every page is fetched, read
// and run once; reloading such a page fetches its address again, and a form's answer is sent
// again only when the person agrees.
// The engine keeps no history entry for bytes handed to it, so such a page is shown in two
// steps: an empty page of ours under its address, which the engine enters in its history,
// then the page's bytes over it. The bytes are kept: going back or forward to the page
// shows them again (the engine's own cache may show it first) without reading the site
// again, never by sending a form again.
constexpr const char* kPageReadKey = "tesvan-page-read";
constexpr const char* kHistoryPlaceMark = "tesvan-history-place";
constexpr const char* kHistoryPlace =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><meta name='tesvan-history-place'></head><body></body></html>";

// A page we read, as it is shown again.
struct KeptPage {
    std::string address;
    std::string bytes;
    std::string mime;
    std::string charset;
    WebKitURIRequest* post = nullptr;   // the form's request, for a form's answer

    KeptPage() = default;
    KeptPage(const KeptPage&) = delete;
    KeptPage& operator=(const KeptPage&) = delete;
    ~KeptPage()
    {
        if (post)
            g_object_unref(post);
    }
};

struct PageRead {
    WebKitWebView* view = nullptr;
    bool historyLoad = false;          // the load asked for last goes back or forward
    std::string pending;               // the answer being turned into a download
    WebKitDownload* download = nullptr;
    std::string file;                  // where its bytes go
    std::string mime;
    WebKitURIRequest* post = nullptr;  // the form's request of the load under way, if it posts
    TakenLoads taken;                  // the engine's loads we read ourselves
    FailedLoads failed;                // the loads that failed, for the owner's page in their place
    std::deque<std::unique_ptr<KeptPage>> kept;   // the pages read last, the newest at the end
    std::string restoring;             // a history load whose page we show from `kept`
    std::string placing;               // the page whose history place is being made
    ResendQuestion question;

    ~PageRead()
    {
        Drop();
        SetPost(nullptr);
    }

    void SetPost(WebKitURIRequest* request)
    {
        if (request)
            g_object_ref(request);
        if (post)
            g_object_unref(post);
        post = request;
    }

    const KeptPage* Kept(const std::string& address) const
    {
        for (auto page = kept.rbegin(); page != kept.rend(); ++page)
            if ((*page)->address == address)
                return page->get();
        return nullptr;
    }

    void Keep(std::unique_ptr<KeptPage> page)
    {
        static constexpr size_t kKeptPages = 32;
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if ((*it)->address == page->address) {
                kept.erase(it);
                break;
            }
        kept.push_back(std::move(page));
        while (kept.size() > kKeptPages)
            kept.pop_front();
    }

    // Makes the history place of the kept page; its bytes follow once the place is shown.
    void Place(const std::string& address)
    {
        placing = address;
        taken.Handed(address);
        webkit_web_view_load_alternate_html(view, kHistoryPlace, address.c_str(), address.c_str());
    }

    // The place of a kept page is in the history: its bytes go over it.
    void HandKept()
    {
        const KeptPage* page = Kept(placing);
        placing.clear();
        if (!page)
            return;
        GBytes* bytes = g_bytes_new(page->bytes.data(), page->bytes.size());
        webkit_web_view_load_bytes(view, bytes, page->mime.c_str(), page->charset.c_str(), page->address.c_str());
        g_bytes_unref(bytes);
    }

    // Ends the reading; a download that has not ended is cancelled.
    void Drop(bool ended = false)
    {
        pending.clear();
        if (download) {
            g_signal_handlers_disconnect_by_data(download, this);
            if (!ended)
                webkit_download_cancel(download);
            g_object_unref(download);
            download = nullptr;
        }
        if (!file.empty())
            g_unlink(file.c_str());
        file.clear();
    }
};

PageRead* ReadOf(WebKitWebView* view)
{
    return view ? static_cast<PageRead*>(g_object_get_data(G_OBJECT(view), kPageReadKey)) : nullptr;
}

// A reference to the view that lets it go: the answer to a question may come after it closed.
std::shared_ptr<GWeakRef> WeakView(WebKitWebView* view)
{
    auto* ref = new GWeakRef;
    g_weak_ref_init(ref, view);
    return std::shared_ptr<GWeakRef>(ref, [](GWeakRef* weak) {
        g_weak_ref_clear(weak);
        delete weak;
    });
}

// The engine is about to send the form of the shown page again: it waits for the person.
void AskBeforeResending(PageRead* read, WebKitPolicyDecision* decision)
{
    std::shared_ptr<WebKitPolicyDecision> held(WEBKIT_POLICY_DECISION(g_object_ref(decision)), g_object_unref);
    read->question([held](bool send) {
        if (send)
            webkit_policy_decision_use(held.get());
        else
            webkit_policy_decision_ignore(held.get());
    });
}

// The engine's own (English) error page would load after ours and replace it: a failed load is
// taken as handled, and the view's owner shows our page in its place.
// Every failure is noted with whether it was a stop (another load began, or we took the
// answer over): the owner hears of a stop as a failure too.
gboolean SuppressStockErrorPage(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer)
{
    // An answer that we read ourselves (see PageRead) ends the engine's load the same way,
    // also when our read has ended first.
    PageRead* read = ReadOf(view);
    const bool interrupted =
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    const bool stopped = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                         (read && uri && read->taken.EndsTakenLoad(uri, interrupted));
    if (read && uri)
        read->failed.Failed(uri, stopped);
    // Going back or forward to a page we read: its place is made while the engine still
    // stands on the history entry it went to, which it then keeps.
    if (read && uri && read->restoring == uri) {
        read->restoring.clear();
        if (stopped)
            read->Place(uri);
    }
    return !stopped;
}

std::string HeaderCharset(WebKitURIResponse* response)
{
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    GHashTable* params = nullptr;
    if (!headers || !soup_message_headers_get_content_type(headers, &params) || !params)
        return {};
    auto* charset = static_cast<const char*>(g_hash_table_lookup(params, "charset"));
    std::string name = charset ? charset : "";
    g_hash_table_destroy(params);
    return name;
}

gboolean OnDecideDestination(WebKitDownload* download, gchar*, gpointer data)
{
    auto* read = static_cast<PageRead*>(data);
    char* uri = g_filename_to_uri(read->file.c_str(), nullptr, nullptr);
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void OnReadFinished(WebKitDownload* download, gpointer data)
{
    auto* read = static_cast<PageRead*>(data);
    WebKitURIResponse* response = webkit_download_get_response(download);
    const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
    std::string address = uri ? uri : "";
    gchar* bytes = nullptr;
    gsize size = 0;
    bool readOk = g_file_get_contents(read->file.c_str(), &bytes, &size, nullptr);
    std::string mime = read->mime;
    read->Drop(true);
    if (!readOk || address.empty()) {
        g_free(bytes);
        return;
    }
    auto page = std::make_unique<KeptPage>();
    page->address = address;
    page->bytes.assign(bytes, size);
    g_free(bytes);
    page->mime = mime;
    page->charset = PageCharset::Of(page->bytes);
    page->post = std::exchange(read->post, nullptr);
    read->Keep(std::move(page));
    read->Place(address);
}

void OnReadFailed(WebKitDownload* download, GError* error, gpointer data)
{
    auto* read = static_cast<PageRead*>(data);
    const bool stopped = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    std::string address = uri ? uri : "";
    read->Drop(true);
    if (stopped)
        return;
    // The answer had begun (its header was in): what failed is the rest of the page.
    std::string reason = error ? error->message : "";
    fprintf(stderr, "web page: the page could not be read whole: %s\n", reason.c_str());
    if (!address.empty())
        webkit_web_view_load_alternate_html(read->view, PartialPage(address, reason).c_str(), address.c_str(),
                                            nullptr);
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer)
{
    PageRead* read = ReadOf(webkit_download_get_web_view(download));
    if (!read || read->pending.empty() || read->download)
        return;
    read->download = WEBKIT_DOWNLOAD(g_object_ref(download));
    read->pending.clear();
    char* name = nullptr;
    int fd = g_file_open_tmp("tesvan-page-XXXXXX", &name, nullptr);
    if (fd < 0) {
        read->Drop();
        return;
    }
    close(fd);
    read->file = name;
    g_free(name);
    g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), read);
    g_signal_connect(download, "finished", G_CALLBACK(OnReadFinished), read);
    g_signal_connect(download, "failed", G_CALLBACK(OnReadFailed), read);
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    auto* read = static_cast<PageRead*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
        read->historyLoad = kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
        if (kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED && read->question) {
            AskBeforeResending(read, decision);
            return TRUE;
        }
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr;
            if (method && g_ascii_strcasecmp(method, "POST") == 0)
            read->SetPost(request);
        return FALSE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(answer);
    const char* mime = webkit_uri_response_get_mime_type(response);
    const char* uri = webkit_uri_response_get_uri(response);
    guint status = webkit_uri_response_get_status_code(response);
    const bool mainPage = webkit_response_policy_decision_is_main_frame_main_resource(answer);
    if (mainPage && read->historyLoad && uri && read->Kept(uri)) {
        // Back or forward to a page we read: shown as it was read, whatever the site says now.
        read->Drop();
        read->taken.TakeOver(uri);
        read->restoring = uri;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (mainPage) {
        WebKitURIRequest* request = webkit_response_policy_decision_get_request(answer);
        const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr;
        if (!method || g_ascii_strcasecmp(method, "POST") != 0 || !read->post ||
            g_strcmp0(webkit_uri_request_get_uri(read->post), webkit_uri_request_get_uri(request)) != 0)
            read->SetPost(nullptr);
    }
    // A page the engine keeps (going back or forward) is shown as it was read; error answers
    // and the frames inside a page are left to the engine.
    if (!mainPage || read->historyLoad || !uri || !mime ||
        g_ascii_strcasecmp(mime, "text/html") != 0 || !webkit_uri_response_get_http_headers(response) ||
        status < 200 || status >= 300 || !HeaderCharset(response).empty())
        return FALSE;
    read->Drop();
    read->taken.TakeOver(uri);
    read->pending = uri;
    read->mime = mime;
    webkit_policy_decision_download(decision);
    return TRUE;
}

// A new load ends the reading of a page that is no longer wanted and keeps our page for an
// earlier failure away; the history place of a page we read, once shown, gets the page.
void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    auto* read = static_cast<PageRead*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_STARTED) {
        read->failed.Started();
        read->Drop();
        if (!uri || read->placing != uri)
            read->placing.clear();
    } else if (event == WEBKIT_LOAD_COMMITTED && !read->placing.empty()) {
        if (uri && read->placing == uri)
            read->HandKept();
        else
            read->placing.clear();
    }
}

} // namespace

bool IsHistoryPlace(const std::string& html)
{
    return html.find(kHistoryPlaceMark) != std::string::npos && html.size() < 200;
}

std::string EscapeHtml(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

std::string FailurePage(const std::string& title, const std::string& heading, const std::string& address,
                        const std::string& advice, const std::string& reason)
{
    return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + title + "</title></head>"
           "<body style='font:13px sans-serif;color:#333;margin:0;padding:16px;background:#fff8e0'>"
           "<h3 style='margin:0 0 8px'>" + heading + "</h3>"
           "<p style='margin:4px 0'>网址：" + EscapeHtml(address) + "</p>"
           "<p style='margin:4px 0'>" + advice + "</p>"
           "<p style='margin:4px 0;color:#999;font-size:11px'>" + EscapeHtml(ChineseFailure(reason)) + "</p>"
           "</body></html>";
}

} // namespace

std::string UnreachablePage(const std::string& address, const std::string& reason)
{
    return FailurePage("无法打开网页", "无法打开网页：网站连接不上", address,
                       "请检查网络连接。网站地址在设置文件 " + EscapeHtml(SiteHosts::ConfigPath()) +
                           " 中设置（WebHost=网站地址，ImageHost=图片地址）。",
                       reason);
}

std::string PartialPage(const std::string& address, const std::string& reason)
{
    return FailurePage("网页不完整", "网页只收到一部分：网站中途断开了连接", address,
                       "此页没有完整收到，请稍后刷新再试。", reason);
}

bool IsCutOff(const std::string& reason)
{
    return reason.find("terminated unexpectedly") != std::string::npos ||
           reason.find("Error receiving data") != std::string::npos;
}

void Prepare(WebKitWebView* view)
{
    if (!view)
        return;
    webkit_settings_set_default_charset(webkit_web_view_get_settings(view), kDefaultCharset);
    g_signal_connect(view, "load-failed", G_CALLBACK(SuppressStockErrorPage), nullptr);
    auto* read = new PageRead;
    read->view = view;
    g_object_set_data_full(G_OBJECT(view), kPageReadKey, read, [](gpointer p) { delete static_cast<PageRead*>(p); });
    g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), read);
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), read);
    WebKitWebContext* context = webkit_web_view_get_context(view);
    if (!g_object_get_data(G_OBJECT(context), kPageReadKey)) {
        g_object_set_data(G_OBJECT(context), kPageReadKey, GINT_TO_POINTER(1));
        g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
    }
}

void AskBeforeResending(WebKitWebView* view, ResendQuestion question)
{
    if (PageRead* read = ReadOf(view))
        read->question = std::move(question);
}

void Reload(WebKitWebView* view)
{
    PageRead* read = ReadOf(view);
    const char* uri = webkit_web_view_get_uri(view);
    const KeptPage* page = read && uri ? read->Kept(uri) : nullptr;
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    // The shown page is one we read when the engine got it without an answer of the site.
    if (!page || !page->post || !response || webkit_uri_response_get_status_code(response) != 0) {
        webkit_web_view_reload(view);
        return;
    }
    std::shared_ptr<WebKitURIRequest> post(WEBKIT_URI_REQUEST(g_object_ref(page->post)), g_object_unref);
    auto weak = WeakView(view);
    auto send = [weak, post](bool agreed) {
        auto* shown = static_cast<WebKitWebView*>(g_weak_ref_get(weak.get()));
        if (shown && agreed)
            webkit_web_view_load_request(shown, post.get());
        if (shown)
            g_object_unref(shown);
    };
    if (read->question)
        read->question(send);
    else
        send(true);
}

bool ReadsPage(WebKitDownload* download)
{
    PageRead* read = download ? ReadOf(webkit_download_get_web_view(download)) : nullptr;
    return read && (read->download == download || (!read->download && !read->pending.empty()));
}

void ShowUnreachable(WebKitWebView* view, const std::string& address, const std::string& reason)
{
    // Shown under the failed address, so reloading tries the site again.
    if (!view)
        return;
    std::string page = IsCutOff(reason) ? PartialPage(address, reason) : UnreachablePage(address, reason);
    webkit_web_view_load_alternate_html(view, page.c_str(), address.c_str(), nullptr);
}

bool Superseded(WebKitWebView* view, const std::string& address)
{
    PageRead* read = ReadOf(view);
    if (!read)
        return false;
    // A load asked for is under way, though the engine may not have told of its start yet.
    return webkit_web_view_is_loading(view) || read->failed.Superseded(address);
}

bool IsRefusedPort(const std::string& address)
{
    // The ports the fetch standard bars, which the engine follows.
    static const int kRefused[] = {1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,
                                   37,   42,   43,   53,   69,   77,   79,   87,   95,   101,  102,  103,  104,
                                   109,  110,  111,  113,  115,  117,  119,  123,  135,  137,  139,  143,  161,
                                   179,  389,  427,  465,  512,  513,  514,  515,  526,  530,  531,  532,  540,
                                   548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720,
                                   1723, 2049, 3659, 4045, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669,
                                   6697, 10080};
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return false;
    const char* scheme = g_uri_get_scheme(uri);
    int port = g_uri_get_port(uri);
    bool web = scheme && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
    g_uri_unref(uri);
    if (!web || port < 0)
        return false;
    for (int refused : kRefused)
        if (port == refused)
            return true;
    return false;
}

bool ShowIfRefusedPort(WebKitWebView* view, const std::string& address)
{
    if (!IsRefusedPort(address))
        return false;
    ShowUnreachable(view, address, "端口不允许使用");
    return true;
}

bool HasGoodPage(WebKitWebView* view)
{
    WebKitWebResource* resource = view ? webkit_web_view_get_main_resource(view) : nullptr;
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    if (!response)
        return false;
    const char* uri = webkit_uri_response_get_uri(response);
    if (uri && g_str_has_prefix(uri, "file:"))
        return true;
    // A page handed to the engine after its bytes were read: only good answers are.
    PageRead* read = ReadOf(view);
    guint status = webkit_uri_response_get_status_code(response);
    if (status == 0 && read && uri && read->taken.IsHanded(uri))
        return true;
    return status >= 200 && status < 300;
}

} // namespace SitePage
