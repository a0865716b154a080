// The page view: its web view, the navigation events that report to the caller, and the
// page's own commands and keys.
#include "IEView.h"

#include "BrowserIds.h"
#include "CopyDataChannel.h"
#include "FailureText.h"
#include "FlatTabCtrl.h"
#include "MainFrame.h"
#include "OExploreApp.h"
#include "PageWebView.h"
#include "SafeSave.h"
#include "SiteHosts.h"
#include "SitePageWx.h"
#include "UploadDialog.h"
#include "WindowRegistry.h"
#include "WorkAreaFit.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/uri.h>
#include <wx/weakref.h>
#include <wx/webview.h>

wxBEGIN_EVENT_TABLE(CIEView, wxPanel)
    EVT_SIZE(CIEView::OnSize)
    EVT_MENU(ID_GO_BACK, CIEView::OnPageKey)
    EVT_MENU(ID_GO_FORWARD, CIEView::OnPageKey)
    EVT_MENU(ID_VIEW_REFRESH, CIEView::OnPageKey)
    EVT_MENU(ID_VIEW_STOP, CIEView::OnPageKey)
    EVT_MENU(ID_PAGE_ZOOM_IN, CIEView::OnPageKey)
    EVT_MENU(ID_PAGE_ZOOM_OUT, CIEView::OnPageKey)
wxEND_EVENT_TABLE()

namespace {

constexpr const char* kTemplateEditorTitleMark = "铺铺～";
constexpr const char* kDocumentHtmlScript =
    "document.documentElement ? document.documentElement.innerHTML : ''";

// WebKit lets a script close only a window that a script opened; the pages of this browser are
// tabs that a page may close, as the page control of the original let it. The top window's
// close() asks the program instead. A window that a page opens runs on its opener's user
// content, so the message reaches every page of that family: the page that asked marks itself,
// and each page looks at its own mark.
constexpr const char* kCloseHandler = "tesvanClose";
constexpr const char* kCloseScript =
    "(function () {"
    "  if (window.top !== window || !window.webkit || !window.webkit.messageHandlers) return;"
    "  var handler = window.webkit.messageHandlers.tesvanClose;"
    "  if (handler) window.close = function () {"
    "    Object.defineProperty(window, '__tesvanCloseAsked', { value: true, configurable: true });"
    "    handler.postMessage('');"
    "  };"
    "})();";
constexpr const char* kCloseAskedScript =
    "(function () {"
    "  var asked = window.__tesvanCloseAsked === true;"
    "  if (asked) delete window.__tesvanCloseAsked;"
    "  return asked;"
    "})()";

// The page of a web view, kept on the view for WebKit's signals that name only the view.
constexpr const char* kPageKey = "tesvan-page";
// The user content a web view's pages really run on (an opened window's is its opener's),
// held by the view for as long as it lives: the opener may close first.
constexpr const char* kContentKey = "tesvan-content";

// An address as a person reads it: escaped UTF-8 (a Chinese file name) shown as its letters;
// escapes of anything else stay as they are.
std::string ReadableAddress(const std::string& address)
{
    char* plain = g_uri_unescape_string(address.c_str(), nullptr);
    std::string readable = plain && g_utf8_validate(plain, -1, nullptr) ? plain : address;
    g_free(plain);
    return readable;
}

bool IsBlankPage(const wxString& address)
{
    return address.empty() || address == kHomePage;
}

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

// The wx key code of a GDK key value, for the keys the accelerator tables use; 0 for others.
int WxKeyCode(guint keyval)
{
    guint upper = gdk_keyval_to_upper(keyval);
    if (upper >= 'A' && upper <= 'Z')
        return int(upper);
    if (keyval >= 0x20 && keyval < 0x7F)
        return int(keyval);
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12)
        return WXK_F1 + int(keyval - GDK_KEY_F1);
    switch (keyval) {
    case GDK_KEY_Left: return WXK_LEFT;
    case GDK_KEY_Right: return WXK_RIGHT;
    case GDK_KEY_BackSpace: return WXK_BACK;
    case GDK_KEY_Delete: return WXK_DELETE;
    case GDK_KEY_Insert: return WXK_INSERT;
    case GDK_KEY_Escape: return WXK_ESCAPE;
    case GDK_KEY_KP_Add: return WXK_NUMPAD_ADD;
    case GDK_KEY_KP_Subtract: return WXK_NUMPAD_SUBTRACT;
    }
    return 0;
}

} // namespace

CIEView::CIEView(wxWindow* parent, CMainFrame* frame, WebKitWebView* opener)
    : wxPanel(parent, wxID_ANY, wxPoint(-800, -600), wxSize(800, 600), wxBORDER_NONE)
    , m_pFrame(frame)
    , m_bOpenedByPage(opener != nullptr)
{
    // Composited drawing leaves the page blank inside another program's window (and on X
    // servers without GL); the plain path draws everywhere. Read when the first view is made.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    PageWebViewSignals early;
    early.create = G_CALLBACK(&CIEView::OnNewWindow2);
    early.decidePolicy = G_CALLBACK(&CIEView::OnDecidePolicy);
    early.data = this;
    m_pBrowser = CreatePageWebView(this, opener, kHomePage, early);
    if (!m_pBrowser)
        return;
    m_pBrowser->EnableContextMenu(false);   // right clicks show no menu
    if (m_pBrowser->CanSetZoomType(wxWEBVIEW_ZOOM_TYPE_TEXT))
        m_pBrowser->SetZoomType(wxWEBVIEW_ZOOM_TYPE_TEXT);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pBrowser, 1, wxEXPAND);
    SetSizer(sizer);

    Bind(wxEVT_WEBVIEW_NAVIGATING, &CIEView::OnBeforeNavigate2, this, m_pBrowser->GetId());
    Bind(wxEVT_WEBVIEW_NAVIGATED, &CIEView::OnNavigateComplete2, this, m_pBrowser->GetId());
    Bind(wxEVT_WEBVIEW_LOADED, &CIEView::OnDocumentComplete, this, m_pBrowser->GetId());
    Bind(wxEVT_WEBVIEW_TITLE_CHANGED, &CIEView::OnTitleChange, this, m_pBrowser->GetId());
    Bind(wxEVT_WEBVIEW_SCRIPT_RESULT, &CIEView::OnScriptResult, this, m_pBrowser->GetId());
    Bind(wxEVT_WEBVIEW_ERROR, &CIEView::OnLoadError, this, m_pBrowser->GetId());

    auto* native = static_cast<WebKitWebView*>(m_pBrowser->GetNativeBackend());
    SitePage::Prepare(native);
    wxWeakRef<CIEView> page(this);
    SitePage::AskBeforeResending(native, [page](std::function<void(bool)> answer) {
        // Asked once the engine's signal has returned.
        if (page)
            page->CallAfter([page, answer] { answer(page && page->AskResend()); });
    });
    g_object_set_data(G_OBJECT(native), kPageKey, this);
    g_signal_connect(native, "close", G_CALLBACK(&CIEView::OnScriptClose), this);
    g_signal_connect(native, "run-file-chooser", G_CALLBACK(&CIEView::OnRunFileChooser), this);
    g_signal_connect(native, "button-press-event", G_CALLBACK(&CIEView::OnButtonPress), this);
    g_signal_connect(native, "key-press-event", G_CALLBACK(&CIEView::OnKeyPress), this);
    // Straight through WebKit: the toolkit's own way runs a script and waits for it, which a
    // page that WebKit has not loaded yet never answers.
    auto* content = opener ? static_cast<WebKitUserContentManager*>(g_object_get_data(G_OBJECT(opener), kContentKey))
                           : nullptr;
    if (!content) {
        content = webkit_web_view_get_user_content_manager(native);
        if (webkit_user_content_manager_register_script_message_handler(content, kCloseHandler)) {
            WebKitUserScript* script = webkit_user_script_new(kCloseScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                                              nullptr);
            webkit_user_content_manager_add_script(content, script);
            webkit_user_script_unref(script);
        }
    }
    g_object_set_data_full(G_OBJECT(native), kContentKey, g_object_ref(content), g_object_unref);
    m_pContent = content;
    g_signal_connect(content, (std::string("script-message-received::") + kCloseHandler).c_str(),
                     G_CALLBACK(&CIEView::OnScriptMessage), this);
    // Downloads that get past the response check (a link's download attribute) end here.
    static bool contextWatched = false;
    if (!contextWatched) {
        g_signal_connect(webkit_web_view_get_context(native), "download-started",
                         G_CALLBACK(&CIEView::OnDownloadStarted), nullptr);
        contextWatched = true;
    }

    // Keys that the page control answers itself.
    const wxAcceleratorEntry keys[] = {
        { wxACCEL_ALT, WXK_LEFT, ID_GO_BACK },
        { wxACCEL_ALT, WXK_RIGHT, ID_GO_FORWARD },
        { wxACCEL_NORMAL, WXK_F5, ID_VIEW_REFRESH },
        { wxACCEL_NORMAL, WXK_ESCAPE, ID_VIEW_STOP },
        { wxACCEL_CTRL, '=', ID_PAGE_ZOOM_IN },
        { wxACCEL_CTRL | wxACCEL_SHIFT, '+', ID_PAGE_ZOOM_IN },
        { wxACCEL_CTRL, WXK_NUMPAD_ADD, ID_PAGE_ZOOM_IN },
        { wxACCEL_CTRL, '-', ID_PAGE_ZOOM_OUT },
        { wxACCEL_CTRL, WXK_NUMPAD_SUBTRACT, ID_PAGE_ZOOM_OUT },
        { wxACCEL_CTRL, '0', ID_ZOOM_MEDIUM },
    };
    SetAcceleratorTable(wxAcceleratorTable(int(WXSIZEOF(keys)), keys));
}

CIEView::~CIEView()
{
    if (m_pBrowser) {
        auto* native = static_cast<WebKitWebView*>(m_pBrowser->GetNativeBackend());
        g_signal_handlers_disconnect_by_data(m_pContent, this);
        g_signal_handlers_disconnect_by_data(native, this);
        g_object_set_data(G_OBJECT(m_pBrowser->GetNativeBackend()), kPageKey, nullptr);
    }
}

void CIEView::OnInitialUpdate()
{
    GoHome();
}

void CIEView::OnActivateView(bool activate)
{
    if (activate && IsShown() && m_pFrame) {
        m_pFrame->SetAddressText(GetLocationURL());
        m_pFrame->SetZoomLevel(GetZoomLevel());
        m_pFrame->SetNavigationState(m_bCanGoBack, m_bCanGoForward);
    }
    m_bActive = activate;
}

bool CIEView::IsReporting() const
{
    return !m_bClosing && m_bActive && IsShown();
}

void CIEView::Navigate(const wxString& address)
{
    m_strPendingAddress = IsBlankPage(address) ? wxString() : address;
    if (SitePage::ShowIfRefusedPort(static_cast<WebKitWebView*>(m_pBrowser->GetNativeBackend()), address.utf8_string()))
        m_strPendingAddress.clear();
    else
        m_pBrowser->LoadURL(address);
}

wxString CIEView::GetLocationURL() const
{
    return m_pBrowser->GetCurrentURL();
}

int CIEView::GetZoomLevel() const
{
    return int(m_pBrowser->GetZoom());
}

void CIEView::SetZoomLevel(int level)
{
    m_pBrowser->SetZoom(wxWebViewZoom(std::clamp(level, 0, 4)));
}

void CIEView::Cut() { m_pBrowser->Cut(); }
void CIEView::Copy() { m_pBrowser->Copy(); }
void CIEView::Paste() { m_pBrowser->Paste(); }
void CIEView::SelectAll() { m_pBrowser->SelectAll(); }
void CIEView::Stop() { m_pBrowser->Stop(); }
void CIEView::Reload() { SitePage::Reload(static_cast<WebKitWebView*>(m_pBrowser->GetNativeBackend())); }
void CIEView::GoHome() { Navigate(kHomePage); }
void CIEView::Print() { m_pBrowser->Print(); }

bool CIEView::AskResend()
{
    if (m_bClosing)
        return false;
    wxMessageDialog ask(wxGetTopLevelParent(this),
                        wxString::FromUTF8("此网页是提交表单后网站的回答。再次显示它要把表单中的内容重新发送给网站，"
                                           "网站可能会再处理一次（例如再留一次言、再下一次单）。\n\n"
                                           "要重新发送吗？"),
                        wxString::FromUTF8("重新发送表单"), wxOK | wxCANCEL | wxICON_QUESTION);
    ask.SetOKCancelLabels(wxString::FromUTF8("确定"), wxString::FromUTF8("取消"));
    WorkAreaFit::FitWhenShown(&ask);
    return ask.ShowModal() == wxID_OK;
}

void CIEView::GoBack()
{
    if (m_pBrowser->CanGoBack())
        m_pBrowser->GoBack();
}

void CIEView::GoForward()
{
    if (m_pBrowser->CanGoForward())
        m_pBrowser->GoForward();
}

long CIEView::Find(const wxString& text, int findFlags)
{
    int flags = wxWEBVIEW_FIND_HIGHLIGHT_RESULT | wxWEBVIEW_FIND_WRAP;
    if (findFlags & wxFR_MATCHCASE)
        flags |= wxWEBVIEW_FIND_MATCH_CASE;
    if (findFlags & wxFR_WHOLEWORD)
        flags |= wxWEBVIEW_FIND_ENTIRE_WORD;
    if (!(findFlags & wxFR_DOWN))
        flags |= wxWEBVIEW_FIND_BACKWARDS;
    return m_pBrowser->Find(text, flags);
}

void CIEView::SaveAs()
{
    wxFileDialog dialog(this, wxString::FromUTF8("另存为"), wxEmptyString, m_pBrowser->GetCurrentTitle() + ".htm",
                        "*.htm;*.html", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    WorkAreaFit::FitWhenShown(&dialog);
    if (dialog.ShowModal() != wxID_OK)
        return;
    SavePageTo(dialog.GetPath().utf8_string());
}

namespace {

struct PageSave {
    wxWeakRef<CMainFrame> frame;
    std::string path;
};

} // namespace

// The page is saved as the bytes the site sent, so its text stays in the charset it declares
// (read as text, a page in a Chinese code page would come out empty).
void CIEView::SavePageTo(const std::string& path)
{
    auto* native = static_cast<WebKitWebView*>(m_pBrowser->GetNativeBackend());
    WebKitWebResource* resource = webkit_web_view_get_main_resource(native);
    auto* save = new PageSave{ m_pFrame, path };
    if (!resource) {
        OnPageBytes(nullptr, nullptr, save);
        return;
    }
    webkit_web_resource_get_data(resource, nullptr, &CIEView::OnPageBytes, save);
}

void CIEView::OnPageBytes(GObject* resource, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PageSave> save(static_cast<PageSave*>(data));
    GError* error = nullptr;
    gsize size = 0;
    guchar* bytes = resource ? webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(resource), result, &size, &error)
                             : nullptr;
    std::string failure;
    if (!bytes) {
        failure = error ? ChineseFailure(error->message) : "此页没有可保存的内容";
    } else {
        CSafeSave file(save->path);
        if (!file.IsOpen() || !file.Write(bytes, size) || !file.Commit())
            failure = ChineseFailure(file.GetLastError());
    }
    g_free(bytes);
    if (error)
        g_error_free(error);
    if (failure.empty())
        return;
    fprintf(stderr, "TesvanIE: the page was not saved to %s: %s\n", save->path.c_str(), failure.c_str());
    if (save->frame)
        save->frame->ShowMessage(wxString::FromUTF8("网页未能保存到 " + save->path + "：\n" + failure));
}

void CIEView::FocusPage()
{
    // The web view's own widget takes the keys; focusing the wx window would pick its frame.
    gtk_widget_grab_focus(GTK_WIDGET(m_pBrowser->GetNativeBackend()));
}

void CIEView::OnSize(wxSizeEvent&)
{
    Layout();
}

void CIEView::OnPageKey(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case ID_GO_BACK:
        GoBack();
        break;
    case ID_GO_FORWARD:
        GoForward();
        break;
    case ID_VIEW_REFRESH:
        Reload();
        break;
    case ID_VIEW_STOP:
        Stop();
        break;
    case ID_PAGE_ZOOM_IN:
    case ID_PAGE_ZOOM_OUT: {
        // Stepping the text size goes through the frame's zoom commands, which it records.
        int step = event.GetId() == ID_PAGE_ZOOM_IN ? 1 : -1;
        int level = std::clamp(GetZoomLevel() + step, 0, 4);
        wxCommandEvent zoom(wxEVT_MENU, ID_ZOOM_SMALLEST - level);
        if (m_pFrame)
            m_pFrame->ProcessWindowEvent(zoom);
        break;
    }
    }
}

void CIEView::OnCommandStateChange()
{
    m_bCanGoBack = m_pBrowser->CanGoBack();
    m_bCanGoForward = m_pBrowser->CanGoForward();
    if (m_bActive && IsShown() && m_pFrame)
        m_pFrame->SetNavigationState(m_bCanGoBack, m_bCanGoForward);
}

void CIEView::OnBeforeNavigate2(wxWebViewEvent& event)
{
    if (!IsReporting())
        return;
    std::string address = ToLowerAscii(Utf8(event.GetURL()));
    if (!IsDownloadLink(address) || !IsSiteAddress(address, SiteHosts::GetWebHost())) {
        m_pFrame->SetAddressText(GetLocationURL());
        return;
    }
    event.Veto();
    m_strPendingAddress.clear();
    HandleDownloadLink(address);
}

void CIEView::HandleDownloadLink(const std::string& lowerAddress)
{
    // The site may answer slowly: the page and the caller's window go on meanwhile. The page
    // is looked at again only on this thread, where it is destroyed.
    std::weak_ptr<bool> alive = m_pAlive;
    const auto page = GetLocationURL();
    std::thread([this, alive, lowerAddress, page] {
        std::string error;
        std::string answer = ReadUrlText(lowerAddress + "&downtype=1", true, &error);
        if (!wxTheApp)
            return;
        wxTheApp->CallAfter([this, alive, lowerAddress, answer, error, page] {
            if (!alive.expired() && !m_bClosing)
                ReportArchive(lowerAddress, answer, error, !m_bActive || GetLocationURL() != page);
        });
    }).detach();
}

void CIEView::ReportArchive(const std::string& lowerAddress, const std::string& answer, const std::string& error,
                            bool movedOn)
{
    if (answer.empty()) {
        fprintf(stderr, "TesvanIE: no archive address from %s: %s\n", lowerAddress.c_str(), error.c_str());
        return;
    }
    std::string archive = ArchiveAddress(lowerAddress, answer);
    if (archive.empty())
        return;
    // The archive still goes to the caller, but a person who went on to another page or tab
    // while the site answered keeps reading it. A browser that closes leaves the caller's reach
    // before its report: the caller tells the two apart by that.
    if (!movedOn)
        m_pFrame->WithdrawBeforeClosing();
    if (g_hCallerWnd)
        SendReport(archive, kArchiveBufferSize);
    if (movedOn)
        return;
    CMainFrame* frame = m_pFrame;
    frame->CallAfter([frame] { frame->CloseFrame(); });
}

void CIEView::SendReport(const std::string& text, size_t bufferSize)
{
    std::string error;
    if (!CopyDataChannel::SendCopyData(g_hCallerWnd, text, bufferSize, &error))
        fprintf(stderr, "TesvanIE: report not delivered: %s\n", error.c_str());
}

void CIEView::OnNavigateComplete2(wxWebViewEvent& event)
{
    if (!IsBlankPage(event.GetURL())) {
        m_bHasDocument = true;
        m_strPendingAddress.clear();
    }
    OnCommandStateChange();
}

void CIEView::OnLoadError(wxWebViewEvent& event)
{
    m_strPendingAddress.clear();
    // A file refused as a download ends its load too; that is no unreachable site.
    bool refused = std::exchange(m_bRefusedDownload, false);
    if (!refused && !m_bClosing && SitePage::IsUnreachable(event))
        SitePage::ShowUnreachableLater(m_pBrowser, event);
    event.Skip();
}

void CIEView::ShowTitleOrAddress()
{
    // A page without a title of its own (a file, a blank page, a page that names none) is
    // labelled with its address; the blank page shown while another one loads keeps the
    // "please wait" label.
    if (!m_pFrame || m_bClosing || !m_pBrowser->GetCurrentTitle().empty())
        return;
    wxString address = GetLocationURL();
    if (IsBlankPage(address) && !m_strPendingAddress.empty())
        return;
    m_pFrame->GetTabCtrl()->SetItemTextByData(this, address.empty() ? wxString(kHomePage) : address);
}

void CIEView::OnDocumentComplete(wxWebViewEvent& event)
{
    OnCommandStateChange();
    ShowTitleOrAddress();
    if (!IsReporting())
        return;
    std::string address = ToLowerAscii(Utf8(event.GetURL()));
    if (IsDesignerPage(address) && IsSiteAddress(address, SiteHosts::GetWebHost())) {
        m_pBrowser->RunScriptAsync(kDocumentHtmlScript, reinterpret_cast<void*>(kScrapeDesigner));
        return;
    }
    if (!g_hCallerWnd || !IsAlbumPage(address, SiteHosts::GetWebHost()))
        return;
    // Only the template editor takes uploaded pictures.
    if (WindowRegistry::GetWindowText(g_hCallerWnd).find(kTemplateEditorTitleMark) == std::string::npos)
        return;
    m_pBrowser->RunScriptAsync(kDocumentHtmlScript, reinterpret_cast<void*>(kScrapeUpload));
}

void CIEView::OnScriptResult(wxWebViewEvent& event)
{
    auto kind = ScrapeKind(reinterpret_cast<intptr_t>(event.GetClientData()));
    if (kind != kScrapeDesigner && kind != kScrapeUpload) {
        event.Skip();   // a script of somebody else
        return;
    }
    if (m_bClosing || event.IsError())
        return;
    std::string html = Utf8(event.GetString());
    if (kind == kScrapeDesigner) {
        size_t at = html.find("hadsavembpower");
        if (at != std::string::npos && at > 0 && g_hCallerWnd)
            SendReport("designerpower", kDesignerPowerBufferSize);
    } else if (kind == kScrapeUpload) {
        std::string picture = UploadAddress(ToLowerAscii(html));
        if (picture.empty())
            return;
        SendReport("upload|" + picture, kUploadBufferSize);
        CMainFrame* frame = m_pFrame;
        frame->CallAfter([frame] { frame->CloseFrame(); });
    }
}

void CIEView::OnTitleChange(wxWebViewEvent& event)
{
    wxString title = event.GetString();
    if (title.empty()) {
        ShowTitleOrAddress();
        return;
    }
    if (m_pFrame && !m_bClosing)
        m_pFrame->GetTabCtrl()->SetItemTextByData(this, title);
}

GtkWidget* CIEView::OnNewWindow2(WebKitWebView* view, WebKitNavigationAction*, gpointer data)
{
    // The new window is a new page related to this one, handed back for WebKit to load; the
    // page keeps its opener, the posted data of a form, and its window name for later
    // targets. No page: the new window is cancelled.
    auto* self = static_cast<CIEView*>(data);
    if (!self->m_pFrame || self->m_bClosing)
        return nullptr;
    CIEView* page = self->m_pFrame->OnNewPage(view);
    return page ? GTK_WIDGET(page->m_pBrowser->GetNativeBackend()) : nullptr;
}

gboolean CIEView::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, int type, gpointer data)
{
    auto* self = static_cast<CIEView*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // Let WebKit open the window: it asks for the page through "create".
        if (self->m_bClosing)
            webkit_policy_decision_ignore(decision);
        else
            webkit_policy_decision_use(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;   // navigations go to the toolkit, which reports them
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(answer);
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    if (!IsDownloadResponse(webkit_response_policy_decision_is_mime_type_supported(response),
                            disposition ? disposition : ""))
        return FALSE;
    // The browser keeps no files of its own: what it cannot show is refused.
    webkit_policy_decision_ignore(decision);
    const char* uri = webkit_uri_response_get_uri(answer);
    self->RefuseDownload(uri ? uri : "", webkit_response_policy_decision_is_main_frame_main_resource(response));
    return TRUE;
}

bool CIEView::IsDownloadResponse(bool mimeTypeSupported, const std::string& contentDisposition)
{
    std::string kind = ToLowerAscii(contentDisposition.substr(0, contentDisposition.find(';')));
    kind.erase(0, kind.find_first_not_of(" \t"));
    kind.erase(kind.find_last_not_of(" \t") + 1);
    return !mimeTypeSupported || kind == "attachment";
}

void CIEView::OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer)
{
    if (SitePage::ReadsPage(download))
        return;   // a page's own answer, read whole before the engine reads it
    webkit_download_cancel(download);
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    WebKitWebView* view = webkit_download_get_web_view(download);
    auto* page = view ? static_cast<CIEView*>(g_object_get_data(G_OBJECT(view), kPageKey)) : nullptr;
    if (page)
        page->RefuseDownload(uri ? uri : "", false);
    else
        fprintf(stderr, "TesvanIE: a download was refused: %s\n", uri ? uri : "");
}

void CIEView::RefuseDownload(const std::string& address, bool mainDocument)
{
    fprintf(stderr, "TesvanIE: a download was refused: %s\n", address.c_str());
    m_strPendingAddress.clear();
    m_bRefusedDownload = mainDocument;
    if (!m_pFrame || m_bClosing)
        return;
    // A page that shows nothing but was opened for the file alone goes again.
    bool closeTab = mainDocument && !m_bHasDocument;
    CMainFrame* frame = m_pFrame;
    wxWeakRef<CIEView> self(this);
    wxString text = wxString::FromUTF8("浏览器不下载文件，此文件未被下载：\n" + ReadableAddress(address));
    frame->CallAfter([frame, self, closeTab, text] {
        if (closeTab && self && frame->GetTabCtrl()->GetItemCount() > 1)
            frame->ClosePageOf(self.get());
        frame->ShowMessage(text);
    });
}

void CIEView::RequestClose()
{
    if (!m_pFrame || m_bClosing)
        return;
    CMainFrame* frame = m_pFrame;
    wxWeakRef<CIEView> self(this);
    frame->CallAfter([frame, self] {
        if (self)
            frame->ClosePageOf(self.get());
    });
}

void CIEView::OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data)
{
    auto* self = static_cast<CIEView*>(data);
    if (self->m_bClosing)
        return;
    // Asked of this page's own document; the page may be gone when the answer comes.
    auto* page = new wxWeakRef<CIEView>(self);
    webkit_web_view_evaluate_javascript(static_cast<WebKitWebView*>(self->m_pBrowser->GetNativeBackend()),
                                        kCloseAskedScript, -1, nullptr, nullptr, nullptr,
                                        &CIEView::OnCloseAsked, page);
}

void CIEView::OnCloseAsked(GObject* view, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<wxWeakRef<CIEView>> page(static_cast<wxWeakRef<CIEView>*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    bool asked = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    if (value)
        g_object_unref(value);
    if (error)
        g_error_free(error);
    if (asked && *page)
        (*page)->RequestClose();
}

void CIEView::OnScriptClose(WebKitWebView*, gpointer data)
{
    static_cast<CIEView*>(data)->RequestClose();
}

gboolean CIEView::OnRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data)
{
    auto* self = static_cast<CIEView*>(data);
    wxURI uri(self->GetLocationURL());
    wxString host = uri.GetServer();
    if (uri.HasPort())
        host += ":" + uri.GetPort();
    CUploadDialog::Run(request, host);
    return TRUE;
}

gboolean CIEView::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data)
{
    return static_cast<CIEView*>(data)->RunAccelerator(event);
}

bool CIEView::RunAccelerator(const GdkEventKey* event)
{
    // The page control answers many keys itself (copy, arrows ...); the page's and the frame's
    // keys come first, as the frame's accelerators did before the page saw a message.
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WxKeyCode(event->keyval);
    if (key.m_keyCode == 0)
        return false;
    key.m_controlDown = (event->state & GDK_CONTROL_MASK) != 0;
    key.m_shiftDown = (event->state & GDK_SHIFT_MASK) != 0;
    key.m_altDown = (event->state & GDK_MOD1_MASK) != 0;
    for (wxWindow* w = this; w && !w->IsTopLevel(); w = w->GetParent()) {
        int command = w->GetAcceleratorTable()->GetCommand(key);
        if (command != -1) {
            wxCommandEvent menu(wxEVT_MENU, command);
            menu.SetEventObject(w);
            w->HandleWindowEvent(menu);
            return true;
        }
    }
    return false;
}

gboolean CIEView::OnButtonPress(WebKitWebView*, GdkEventButton*, gpointer data)
{
    auto* self = static_cast<CIEView*>(data);
    if (self->m_pFrame && self->m_pFrame->m_onPageClicked)
        self->m_pFrame->m_onPageClicked();
    return FALSE;
}
