// The shared setup of our web views: default charset and our page for an unreachable site.
#include "SitePage.h"

#include "SiteHosts.h"

#include <webkit2/webkit2.h>

namespace SitePage {

namespace {

gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer)
{
    // A stopped load, a page replaced by another, or a download handed elsewhere is no failure.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
        return FALSE;
    std::string address = uri ? uri : "";
    std::string page = UnreachablePage(address, error && error->message ? error->message : "");
    // Shown under the failed address, so going back and reloading work as for the page itself.
    webkit_web_view_load_alternate_html(view, page.c_str(), address.c_str(), nullptr);
    return TRUE;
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
           "<body style='font:13px sans-serif;color:#333;margin:16px'>"
           "<h3 style='margin:0 0 8px'>无法打开网页：网站连接不上</h3>"
           "<p style='margin:4px 0'>网址：" + EscapeHtml(address) + "</p>"
           "<p style='margin:4px 0'>请检查网络连接。网站地址在设置文件 " + EscapeHtml(SiteHosts::ConfigPath()) +
           " 中设置（WebHost=网站地址，ImageHost=图片地址）。</p>"
           "<p style='margin:4px 0;color:#999;font-size:11px'>" + EscapeHtml(reason) + "</p>"
           "</body></html>";
}

void Prepare(WebKitWebView* view, bool ownErrorPage)
{
    if (!view)
        return;
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_default_charset(settings, kDefaultCharset);
    if (ownErrorPage)
        g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), nullptr);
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
