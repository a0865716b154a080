// Element text of the shown page, read and written through the page's script.
#include "CDHtmlViewEvents.h"

#include <cstdio>

#include <wx/webview.h>

std::string CDHtmlViewSpec::ScriptString(const std::string& text)
{
    std::string out = "\"";
    // The bytes must be unsigned: as negative chars, UTF-8 bytes would fall below 0x20 and be
    // escaped one by one.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

bool CDHtmlViewSpec::ReadElementText(const std::string& id, std::string& text)
{
    wxWebView* browser = GetBrowser();
    if (!browser || id.empty())
        return false;
    // A marker tells a missing element from an empty one.
    std::string script = "(function(){var e=document.getElementById(" + ScriptString(id) +
                         ");return e?'1'+e.innerHTML:'0';})()";
    wxString result;
    if (!browser->RunScript(wxString::FromUTF8(script), &result) || result.empty() || result[0] != '1')
        return false;
    // Dropping the marker turns "1Hi" into "Hi", and "1" into an empty text that still counts as
    // found.
    text = result.Mid(1).utf8_string();
    return true;
}

void CDHtmlViewSpec::WriteElementText(const std::string& id, const std::string& text)
{
    wxWebView* browser = GetBrowser();
    if (!browser || id.empty())
        return;
    std::string script = "(function(){var e=document.getElementById(" + ScriptString(id) + ");if(e)e.innerHTML=" +
                         ScriptString(text) + ";})()";
    browser->RunScript(wxString::FromUTF8(script));
}
