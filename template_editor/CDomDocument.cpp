#include "CDomDocument.h"

#include <cstdio>
#include <cstdlib>
#include <webkit2/webkit2.h>
#include <wx/timer.h>
#include <wx/webview.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace {

// A one-shot timer that runs its work when no call into a page is running, then deletes itself.
class CDeferredWork : public wxTimer {
public:
    explicit CDeferredWork(std::function<void()> work) : m_work(std::move(work)) {}
    void Notify() override
    {
        if (CDomDocument::InCall()) {
            StartOnce(20);
            return;
        }
        auto work = std::move(m_work);
        delete this;
        work();
    }

private:
    std::function<void()> m_work;
};

} // namespace

void CDomDocument::RunOutsideCalls(std::function<void()> work)
{
    if (!InCall()) {
        work();
        return;
    }
    (new CDeferredWork(std::move(work)))->StartOnce(20);
}

bool CDomDocument::DestroyOutsideCalls(wxWindow* window)
{
    if (!InCall())
        return false;
    window->Hide();
    wxWeakRef<wxWindow> alive(window);
    RunOutsideCalls([alive] {
        if (alive)
            alive->Destroy();
    });
    return true;
}

int CDomDocument::s_nDepth = 0;

std::string JsString(const std::string& text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        }
        else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            // Line and paragraph separators end a string literal in older engines.
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        }
        else {
            out += char(c);
        }
    }
    return out + "\"";
}

namespace {

struct ScriptRun {
    bool done = false;
    bool ok = false;
    std::string text;
};

void OnScriptDone(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* run = static_cast<ScriptRun*>(data);
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    if (value) {
        if (jsc_value_is_string(value)) {
            gchar* text = jsc_value_to_string(value);
            run->text = text ? text : "";
            run->ok = true;
            g_free(text);
        }
        g_object_unref(value);
    }
    run->done = true;
}

// The script goes to the engine as it stands, not through eval: a page's own security policy
// (one without 'unsafe-eval') leaves the editor's calls working. The wait runs the main loop,
// as the toolkit's own script calls do.
bool RunScriptSync(wxWebView* view, const std::string& script, std::string& output)
{
    auto* web = static_cast<WebKitWebView*>(view->GetNativeBackend());
    if (!web)
        return false;
    ScriptRun run;
    webkit_web_view_evaluate_javascript(web, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                        &OnScriptDone, &run);
    GMainContext* context = g_main_context_get_thread_default();
    while (!run.done)
        g_main_context_iteration(context, TRUE);
    output = run.text;
    return run.ok;
}

} // namespace

bool CDomDocument::Call(const std::string& op, const std::vector<Arg>& args, std::string* result)
{
    // A call the user's own action makes while another waits (a click handled in that wait)
    // runs nested; the timers, page events and channel commands wait instead (InCall).
    if (!m_pView)
        return false;
    std::string request = "{\"op\":" + JsString(op) + ",\"a\":[";
    for (size_t i = 0; i < args.size(); i++) {
        if (i)
            request += ',';
        if (const auto* text = std::get_if<std::string>(&args[i]))
            request += JsString(*text);
        else
            request += std::to_string(std::get<int>(args[i]));
    }
    request += "]}";
    std::string script = "window.__pupu ? window.__pupu.call(" + JsString(request) + ") : '\\u0001'";
    std::string text;
    s_nDepth++;
    bool ok = RunScriptSync(m_pView, script, text);
    s_nDepth--;
    if (!ok || text == "\x01")
        return false;
    if (result)
        *result = std::move(text);
    return true;
}

std::string CDomDocument::Text(const std::string& op, const std::vector<Arg>& args)
{
    std::string result;
    return Call(op, args, &result) ? result : std::string();
}

bool CDomDocument::Flag(const std::string& op, const std::vector<Arg>& args)
{
    return Text(op, args) == "1";
}

int CDomDocument::GetFontSize()
{
    return std::atoi(Text("getFontSize").c_str());
}
