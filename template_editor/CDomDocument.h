// The editor's access to the page it shows. The page holds our script module (EditorBridge);
// each operation here is one call into it with its arguments as JSON, and one text back.
// Operations report failure as false, 0 or an empty text.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

class wxWebView;
class wxWindow;

class CDomDocument {
public:
    using Arg = std::variant<std::string, int>;

    void Bind(wxWebView* view) { m_pView = view; }

    // One operation of the page's module; false when the page could not be asked (no page,
    // or no module yet).
    bool Call(const std::string& op, const std::vector<Arg>& args, std::string* result = nullptr);
    std::string Text(const std::string& op, const std::vector<Arg>& args = {});
    bool Flag(const std::string& op, const std::vector<Arg>& args = {});

    bool IsReady() { return Flag("ready"); }
    std::string GetPageHtml() { return Text("pageHtml"); }
    std::string GetBodyHtml() { return Text("bodyHtml"); }
    bool SetBodyHtml(const std::string& html) { return Flag("setBodyHtml", {html}); }
    // The cleaning pass; gives the report of removed tags (" <FORM> <INPUT>"), empty when none.
    std::string CleanHtml() { return Text("clean"); }
    bool IsDesignMode() { return Flag("design"); }
    bool ExecCommand(const std::string& name, const std::string& value) { return Flag("exec", {name, value}); }
    bool QueryState(const std::string& name) { return Flag("state", {name}); }
    std::string QueryValue(const std::string& name) { return Text("value", {name}); }
    bool SetFontSize(int px) { return Flag("setFontSize", {px}); }
    int GetFontSize();
    bool InsertTable(int rows, int columns) { return Flag("insertTable", {rows, columns}); }
    // Empty when done, else the message that says why not.
    std::string InsertColumnAtCursor(bool after) { return Text("insertColumn", {after ? 1 : 0}); }
    std::string InsertRowAtCursor(bool after) { return Text("insertRow", {after ? 1 : 0}); }
    bool ReplaceSelection(const std::string& html) { return Flag("replaceSelection", {html}); }
    bool HasSelectedElement() { return Flag("hasSelection"); }
    bool SetStyleRule(const std::string& selector, const std::string& property, const std::string& value)
    {
        return Flag("setStyleRule", {selector, property, value});
    }
    bool SetBodyAttribute(const std::string& name, const std::string& value)
    {
        return Flag("setBodyAttribute", {name, value});
    }

    // Whether a call into a page is running: its wait lets other events through, which must
    // not start another call.
    static bool InCall() { return s_nDepth > 0; }
    // Runs `work` now, or, during a call, on a short timer once no call runs. (A timer, not a
    // queued event: an always-pending event would keep the call's wait from seeing its answer.)
    static void RunOutsideCalls(std::function<void()> work);
    // A window asked to go while a call waits (a click on its close button handled in that
    // wait) is hidden and destroyed once no call runs: the handler that made the call still
    // uses it when the call returns. True when the destruction was put off.
    static bool DestroyOutsideCalls(wxWindow* window);

private:
    wxWebView* m_pView = nullptr;
    static int s_nDepth;
};

// A text as a JavaScript (and JSON) string literal.
std::string JsString(const std::string& text);
