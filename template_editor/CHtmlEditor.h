// The HTML editing control of the template editor: a web view whose page is edited in place
// (design mode) paired with a plain-text source pane over the same rectangle. Page scripts of
// the documents it shows never run but stay in their markup; our own script module does the document work (CDomDocument)
// and reports the page's keys, focus, paste and selection changes back here.
#pragma once

#include "CDomDocument.h"
#include "EditRecords.h"

#include <memory>
#include <string>
#include <vector>
#include <wx/panel.h>
#include <wx/timer.h>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitContextMenu WebKitContextMenu;
typedef struct _WebKitHitTestResult WebKitHitTestResult;
typedef union _GdkEvent GdkEvent;
class wxTextCtrl;
class wxWebView;
class wxWebViewEvent;

// Sent to the owner with the notification code as the event's int (message number 867).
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
// The panes' numbers. wx refuses window ids of 32767 and above (its assertion stops the start
// with a dialog), so the panes are made with ids of wx's choosing; nothing finds them by id.
enum { IDC_EDITOR_SOURCE = 55553, IDC_EDITOR_VIEW = 55554 };
// The editing commands by their MSHTML numbers, and the pixel size of our own.
enum {
    IDM_COPY = 15, IDM_CUT = 16, IDM_FONTNAME = 18, IDM_FONTSIZE = 19, IDM_PASTE = 26, IDM_UNDO = 43,
    IDM_BACKCOLOR = 51, IDM_BOLD = 52, IDM_FORECOLOR = 55, IDM_ITALIC = 56, IDM_JUSTIFYCENTER = 57,
    IDM_JUSTIFYLEFT = 59, IDM_JUSTIFYRIGHT = 60, IDM_UNDERLINE = 63, IDM_SAVEAS = 71, IDM_HYPERLINK = 2124,
    IDM_BROWSEMODE = 2126, IDM_EDITMODE = 2127, IDM_VIEWSOURCE = 2139, IDM_HORIZONTALLINE = 2150,
    IDM_FONTSIZE_PX = 5005,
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
    // The page is loading again or about to be scanned: the records are rebuilt after.
    bool IsRescanPending() const { return m_scanPage.IsRunning() || !m_ownAddresses.empty(); }
    // The page has been edited since it was opened: typed into, changed by a command or in the
    // source view, or no longer what the first scan after opening found.
    bool IsPageEdited();
    CDomDocument& GetDocument() { return m_doc; }
    bool IsSourceView() const { return m_bSourceView; }
    // Has the page painted again whole: where a window over it went away, the engine's view
    // shows only what a frame made after that holds.
    void RepaintPage();

    bool UpdatePicture(int imgIndex, int recordIndex);
    // The page's pictures of this file are read again from disk (it was saved over).
    void ReloadPicture(const std::string& path);
    void ApplyPictureChanges();
    bool UpdateText(int spanIndex, int recordIndex);
    // The texts changed in the dialog that could not be written (their SPAN has left the page),
    // as found.
    std::vector<std::string> ApplyTextChanges();
    // The SPAN a text record was made from, or the one that took its place, is in the page.
    bool HasSpan(int spanIndex) { return m_doc.Flag("hasSpan", {spanIndex}); }

    bool ExecCommand(int id, const std::string& argument = {});
    int QueryCommandLatched(int id);
    bool QueryCommandValue(int id, std::string& value);
    int GetEditMode();
    bool SaveToFile();
    // The page's style rule and body attributes the text dialog installs.
    bool SetStyleRule(const std::string& selector, const std::string& property, const std::string& value);
    bool SetBodyAttribute(const std::string& name, const std::string& value);
    bool HasSelectedElement();

    std::string m_strCodeBase;
    int m_nOwnerId = 0;

private:
    void OnLoaded(wxWebViewEvent& event);
    void OnNavigating(wxWebViewEvent& event);
    static int OnContextMenu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                             WebKitHitTestResult* hit, void* self);
    bool LoadPageFile(const std::string& path);
    void ExpectLoad(const std::string& address);
    static std::string Unescaped(const std::string& address);
    void OnScriptMessage(wxWebViewEvent& event);
    void OnPageMessage(const std::string& message);
    void OnTimer(wxTimerEvent& event);
    void OnSize(wxSizeEvent& event);
    void StartTimer(int id, int ms);
    void Notify(int code, bool post);
    void LoadWholePage(const std::string& html);
    void SetDesignScripts(bool design);
    void CleanHtml();
    void OnShortcut(char key);
    void ShowError(const std::string& text);
    void ScanPage();
    bool WritePicture(int imgIndex, const IMG_STU& record, const std::string& folder);
    void FollowWrittenElement(const std::string& op, int index);

    wxWebView* m_pView = nullptr;
    wxTextCtrl* m_pSource = nullptr;
    wxWindow* m_pOwner = nullptr;
    CDomDocument m_doc;
    wxTimer m_docReady{this, IDT_EDITOR_DOC_READY};
    wxTimer m_scanPage{this, IDT_EDITOR_SCAN_PAGE};
    wxTimer m_textReady{this, IDT_EDITOR_TEXT_READY};
    bool m_bSourceView = false;
    bool m_bVisible = true;
    bool m_bBodyOnly = false;
    bool m_bThemed = true;
    bool m_bFirstReady = false;
    bool m_bDesignInitialised = false;
    bool m_bDesignScripts = false;   // pages load in design mode
    std::string m_strBase;
    std::string m_strScannedPage;
    std::string m_strPendingBody;
    bool m_bPendingBody = false;
    bool m_bPageEdited = false;
    std::vector<std::string> m_ownAddresses;   // of the pages the editor is loading, unescaped
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    wxDECLARE_EVENT_TABLE();
};
