// The HTML editing control of the template editor, for now a plain web view with a source pane
// behind the operations its owners call: loading and reading the page, switching views and
// design mode, the page scan that builds the owner's picture and text records, writing
// changed records back, and the editing commands of the text dialog.
#pragma once

#include <string>
#include <wx/panel.h>
#include <wx/timer.h>

class wxTextCtrl;
class wxWebView;
class wxWebViewEvent;

// Sent to the owner with the notification code as the event's int (the spec's 867).
wxDECLARE_EVENT(wxEVT_HTMLEDITOR_NOTIFY, wxCommandEvent);

enum {
    HEN_FIRST_READY = 5000,
    HEN_UI_CHANGED = 5001,
    HEN_LOST_FOCUS = 5002,
    HEN_HTML_CLEANED = 5003,
    HEN_DOCUMENT_READY = 5004,
};
enum {
    IDT_EDITOR_DOC_READY = 5006,
    IDT_EDITOR_SCAN_PAGE = 5007,
    IDT_EDITOR_TEXT_READY = 5008,
};
// The editing commands the text dialog issues (MSHTML numbers) and the pixel size of our own.
enum {
    IDM_COPY = 15, IDM_CUT = 16, IDM_FONTNAME = 18, IDM_PASTE = 26, IDM_UNDO = 43,
    IDM_BACKCOLOR = 51, IDM_BOLD = 52, IDM_FORECOLOR = 55, IDM_ITALIC = 56, IDM_JUSTIFYCENTER = 57,
    IDM_JUSTIFYLEFT = 59, IDM_JUSTIFYRIGHT = 60, IDM_UNDERLINE = 63, IDM_HYPERLINK = 2124,
    IDM_BROWSEMODE = 2126, IDM_EDITMODE = 2127, IDM_VIEWSOURCE = 2139, IDM_FONTSIZE_PX = 5005,
};
constexpr int OLECMDF_LATCHED = 4;

class CHtmlEditor : public wxPanel {
public:
    CHtmlEditor() = default;

    // Creates both panes over the placeholder's rectangle, which is hidden.
    bool CreateFromPlaceholder(wxWindow* placeholder, wxWindow* owner, bool bodyOnly, bool themed);
    void SetViewMode(bool sourceView, bool designMode);
    void ShowEditor(bool visible);
    bool NavigateTo(const std::string& address);
    std::string GetHtml(bool wholePage);
    // A whole page is shown with `baseFolder` (a folder path) as the base of its addresses.
    void SetHtml(bool wholePage, const std::string& html, const std::string& baseFolder = {});
    void StartPageScan() { StartTimer(IDT_EDITOR_SCAN_PAGE, 500); }

    bool UpdatePicture(int imgIndex, int recordIndex);
    void ApplyPictureChanges();
    bool UpdateText(int spanIndex, int recordIndex);
    void ApplyTextChanges();

    bool ExecCommand(int id, const std::string& argument = {});
    int QueryCommandLatched(int id);
    bool QueryCommandValue(int id, std::string& value);
    int GetEditMode() const;
    // The page's style rule and body attributes the text dialog installs.
    bool SetStyleRule(const std::string& selector, const std::string& property, const std::string& value);
    bool SetBodyAttribute(const std::string& name, const std::string& value);
    bool HasSelectedElement();

    std::string m_strCodeBase;
    int m_nOwnerId = 0;

private:
    void OnLoaded(wxWebViewEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnSize(wxSizeEvent& event);
    void StartTimer(int id, int ms);
    void Notify(int code, bool post);
    bool RunScript(const std::string& script, std::string* result = nullptr);
    void ScanPage();
    bool IsReady();

    wxWebView* m_pView = nullptr;
    wxTextCtrl* m_pSource = nullptr;
    wxWindow* m_pOwner = nullptr;
    wxTimer m_docReady{this, IDT_EDITOR_DOC_READY};
    wxTimer m_scanPage{this, IDT_EDITOR_SCAN_PAGE};
    wxTimer m_textReady{this, IDT_EDITOR_TEXT_READY};
    bool m_bSourceView = false;
    bool m_bVisible = true;
    bool m_bBodyOnly = false;
    bool m_bFirstReady = false;
    bool m_bDesignInitialised = false;
    bool m_bDesignMode = false;
    std::string m_strBase;
    std::string m_strPendingBody;
    bool m_bPendingBody = false;

    wxDECLARE_EVENT_TABLE();
};

// A text as a JavaScript string literal.
std::string JsString(const std::string& text);
