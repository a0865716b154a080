// The shared setup of our web views: the charset of pages that declare none and our page for
// an unreachable site.
#include "SitePage.h"

#include "FailureText.h"
#include "PageCharset.h"
#include "SiteHosts.h"

#include <webkit2/webkit2.h>

namespace SitePage {

namespace {

// The engine's own (English) error page would load after ours and replace it: a failed load is
// taken as handled, and the view's owner shows our page in its place.
// A load stopped because another began is noted too: the owner hears of it as a failure.
constexpr const char* kStoppedKey = "tesvan-stopped-load";

gboolean SuppressStockErrorPage(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer)
{
    const bool stopped = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
    g_object_set_data_full(G_OBJECT(view), kStoppedKey, stopped && uri ? g_strdup(uri) : nullptr, g_free);
    return !stopped;
}

// A page that declares no charset is read as UTF-8 when its bytes are valid UTF-8, else as GBK.
// The engine can only take one default before it sees the bytes: once a page has loaded, its
// bytes are looked at, and a page the engine read in another charset than the page or the rule
// asks for is read again, from the engine's cache, in the right one.
struct CharsetWatch {
    std::string uri;          // the page being looked at
    std::string wanted;       // the charset its bytes ask for
    std::string redecoded;    // the page last read again, which is not read again a second time
    bool flip = false;
};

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

bool SameCharset(const std::string& a, const std::string& b)
{
    return g_ascii_strcasecmp(a.c_str(), b.c_str()) == 0 || (PageCharset::IsGbFamily(a) && PageCharset::IsGbFamily(b));
}

void OnScriptDone(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* view = WEBKIT_WEB_VIEW(source);
    auto* watch = static_cast<CharsetWatch*>(data);
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
    if (value) {
        char* used = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
        const char* uri = webkit_web_view_get_uri(view);
        // Never over a load that has begun since: reading again would cancel it.
        if (used && uri && watch->uri == uri && !webkit_web_view_is_loading(view) && !SameCharset(used, watch->wanted) &&
            watch->redecoded != uri) {
            watch->redecoded = uri;
            // The engine keeps the last name asked for and ignores the same name again.
            std::string name = watch->wanted;
            for (char& c : name)
                c = watch->flip ? g_ascii_toupper(c) : g_ascii_tolower(c);
            watch->flip = !watch->flip;
            webkit_web_view_set_custom_charset(view, name.c_str());
        }
        g_free(used);
        g_object_unref(value);
    }
    g_object_unref(view);
}

void OnPageData(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* view = static_cast<WebKitWebView*>(data);
    gsize size = 0;
    guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &size, nullptr);
    auto* watch = static_cast<CharsetWatch*>(g_object_get_data(G_OBJECT(view), "tesvan-charset-watch"));
    const char* uri = webkit_web_view_get_uri(view);
    if (bytes && watch && uri && watch->uri == uri && webkit_web_view_get_main_resource(view) == WEBKIT_WEB_RESOURCE(source)) {
        std::string_view page(reinterpret_cast<const char*>(bytes), size);
        if (watch->wanted.empty() && !PageCharset::IsAscii(page))
            watch->wanted = PageCharset::Of(page);
        if (!watch->wanted.empty()) {
            g_object_ref(view);
            webkit_web_view_evaluate_javascript(view, "document.characterSet", -1, nullptr, nullptr, nullptr, OnScriptDone,
                                                watch);
        }
    }
    g_free(bytes);
    g_object_unref(view);
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    auto* watch = static_cast<CharsetWatch*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
        const char* uri = webkit_web_view_get_uri(view);
        if (!uri || watch->redecoded != uri)
            watch->redecoded.clear();
        return;
    }
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr;
    const char* uri = webkit_web_view_get_uri(view);
    if (!mime || !uri || g_ascii_strcasecmp(mime, "text/html") != 0)
        return;
    watch->uri = uri;
    watch->wanted = HeaderCharset(response);
    g_object_ref(view);
    webkit_web_resource_get_data(resource, nullptr, OnPageData, view);
}

} // namespace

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

std::string UnreachablePage(const std::string& address, const std::string& reason)
{
    return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>无法打开网页</title></head>"
           "<body style='font:13px sans-serif;color:#333;margin:0;padding:16px;background:#fff8e0'>"
           "<h3 style='margin:0 0 8px'>无法打开网页：网站连接不上</h3>"
           "<p style='margin:4px 0'>网址：" + EscapeHtml(address) + "</p>"
           "<p style='margin:4px 0'>请检查网络连接。网站地址在设置文件 " + EscapeHtml(SiteHosts::ConfigPath()) +
           " 中设置（WebHost=网站地址，ImageHost=图片地址）。</p>"
           "<p style='margin:4px 0;color:#999;font-size:11px'>" + EscapeHtml(ChineseFailure(reason)) + "</p>"
           "</body></html>";
}

void Prepare(WebKitWebView* view)
{
    if (!view)
        return;
    webkit_settings_set_default_charset(webkit_web_view_get_settings(view), kDefaultCharset);
    g_signal_connect(view, "load-failed", G_CALLBACK(SuppressStockErrorPage), nullptr);
    auto* watch = new CharsetWatch;
    g_object_set_data_full(G_OBJECT(view), "tesvan-charset-watch", watch,
                           [](gpointer p) { delete static_cast<CharsetWatch*>(p); });
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), watch);
}

void ShowUnreachable(WebKitWebView* view, const std::string& address, const std::string& reason)
{
    // Shown under the failed address, so reloading tries the site again.
    if (view)
        webkit_web_view_load_alternate_html(view, UnreachablePage(address, reason).c_str(), address.c_str(), nullptr);
}

bool Superseded(WebKitWebView* view, const std::string& address)
{
    auto* stopped = view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), kStoppedKey)) : nullptr;
    return stopped && address == stopped;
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
    guint status = webkit_uri_response_get_status_code(response);
    return status >= 200 && status < 300;
}

} // namespace SitePage
