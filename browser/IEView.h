// One page of the browser: a web view in a tab. Besides showing the maker's site it turns three
// events of the shown page into reports to the caller: a download link becomes the archive's
// address, the site's designer page becomes "designerpower", and the page of an uploaded
// picture becomes "upload|" and the picture's address.
#pragma once

#include <cstddef>
#include <gio/gio.h>
#include <glib.h>
#include <memory>
#include <string>
#include <wx/panel.h>

class CMainFrame;
class wxWebView;
class wxWebViewEvent;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitFileChooserRequest WebKitFileChooserRequest;
typedef struct _WebKitNavigationAction WebKitNavigationAction;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _WebKitResponsePolicyDecision WebKitResponsePolicyDecision;
typedef struct _WebKitDownload WebKitDownload;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitJavascriptResult WebKitJavascriptResult;
typedef struct _GdkEventButton GdkEventButton;
typedef struct _GdkEventKey GdkEventKey;
typedef struct _GtkWidget GtkWidget;

class CIEView : public wxPanel {
public:
    // `opener`: the web view of the page whose script or link opens this page as its new
    // window; the page is then related to it and left unloaded for WebKit to load.
    CIEView(wxWindow* parent, CMainFrame* frame, WebKitWebView* opener = nullptr);
    ~CIEView() override;

    bool IsCreated() const { return m_pBrowser != nullptr; }
    bool IsOpenedByPage() const { return m_bOpenedByPage; }
    wxWebView* GetBrowser() const { return m_pBrowser; }

    // Every new page starts at the home page.
    void OnInitialUpdate();
    // The frame makes this page its active view, or another one.
    void OnActivateView(bool activate);
    // The page leaves its tab: it reports nothing more.
    void BeginClose() { m_bClosing = true; }
    // The page's script closed its window: its tab goes (once the signal has returned).
    void RequestClose();

    void Navigate(const wxString& address);
    wxString GetLocationURL() const;
    // Text zoom level 0 (smallest) to 4 (largest).
    int GetZoomLevel() const;
    void SetZoomLevel(int level);

    void Cut();
    void Copy();
    void Paste();
    void SelectAll();
    long Find(const wxString& text, int findFlags);
    void SaveAs();
    // Writes the page as the site sent it to `path`; a failure is told in the frame's note.
    void SavePageTo(const std::string& path);
    void Stop();
    // Reloads the page; a form's answer is sent again only when the person agrees.
    void Reload();
    void GoHome();
    void GoBack();
    void GoForward();
    void Print();
    void FocusPage();

    // The text behind an address, lines joined without separators, optionally lower-cased
    // (ASCII letters); empty when it cannot be read (only http and https, with a time-out).
    static std::string ReadUrlText(const std::string& address, bool lower, std::string* error = nullptr);
    // The text between the first `open` and the first `close` after it; empty when either is
    // missing or nothing lies between. `lower` lower-cases the two markers first.
    static std::string ExtractBetween(const std::string& source, std::string open, std::string close,
                                      bool lower);
    // The archive address for a download link (lower case) and the site's answer (lower case):
    // a relative answer gets the link's folder; only "rar" and "zip" pass; "/./" becomes "/".
    static std::string ArchiveAddress(const std::string& link, const std::string& answer);
    // The uploaded picture's address in a lower-cased album page; empty when there is none.
    static std::string UploadAddress(const std::string& html);
    // "ac=down" after the first character.
    static bool IsDownloadLink(const std::string& lowerAddress);
    static bool IsDesignerPage(const std::string& lowerAddress);
    // Whether the address's host (with its port) is the site's web host: only the maker's site
    // may hand an archive or switch on designer mode.
    static bool IsSiteAddress(const std::string& lowerAddress, const std::string& webHost);
    static bool IsAlbumPage(const std::string& lowerAddress, const std::string& webHost);
    static std::string ToLowerAscii(std::string text);
    // A response the page cannot show, or one that asks to be saved as a file.
    static bool IsDownloadResponse(bool mimeTypeSupported, const std::string& contentDisposition);

    static constexpr size_t kMaxUrlText = 1024 * 1024;
    static constexpr long kConnectTimeoutSeconds = 10;
    static constexpr long kReadTimeoutSeconds = 30;

    int m_bActive = 0;
    int m_bCanGoBack = 0;
    int m_bCanGoForward = 0;

private:
    enum ScrapeKind { kScrapeDesigner = 1, kScrapeUpload = 2 };

    bool IsReporting() const;
    // Whether the person agrees to send the shown page's form again.
    bool AskResend();
    void SendReport(const std::string& text, size_t bufferSize);
    void HandleDownloadLink(const std::string& lowerAddress);
    // Sends the archive to the caller and closes, unless the person moved on meanwhile.
    void ReportArchive(const std::string& lowerAddress, const std::string& answer, const std::string& error,
                       bool movedOn);
    void OnCommandStateChange();
    void RefuseDownload(const std::string& address, bool mainDocument);
    void ShowTitleOrAddress();

    void OnBeforeNavigate2(wxWebViewEvent& event);
    void OnNavigateComplete2(wxWebViewEvent& event);
    void OnDocumentComplete(wxWebViewEvent& event);
    void OnTitleChange(wxWebViewEvent& event);
    void OnScriptResult(wxWebViewEvent& event);
    void OnLoadError(wxWebViewEvent& event);
    void OnPageKey(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);

    static void OnScriptClose(WebKitWebView* view, gpointer data);
    static void OnScriptMessage(WebKitUserContentManager* content, WebKitJavascriptResult* result, gpointer data);
    static void OnCloseAsked(GObject* view, GAsyncResult* result, gpointer data);
    static void OnPageBytes(GObject* resource, GAsyncResult* result, gpointer data);
    static GtkWidget* OnNewWindow2(WebKitWebView* view, WebKitNavigationAction* action, gpointer data);
    static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, int type, gpointer data);
    static void OnDownloadStarted(WebKitWebContext* context, WebKitDownload* download, gpointer);
    static gboolean OnRunFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer data);
    static gboolean OnButtonPress(WebKitWebView* view, GdkEventButton* event, gpointer data);
    static gboolean OnKeyPress(GtkWidget* view, GdkEventKey* event, gpointer data);
    bool RunAccelerator(const GdkEventKey* event);

    CMainFrame* m_pFrame = nullptr;
    wxWebView* m_pBrowser = nullptr;
    WebKitUserContentManager* m_pContent = nullptr;   // held by the web view
    bool m_bClosing = false;
    bool m_bRefusedDownload = false;   // the main document's load ends as a refused download
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);   // for work handed to workers
    bool m_bOpenedByPage = false;
    // A document other than the blank start page has been shown.
    bool m_bHasDocument = false;
    // The address asked for last, until its document arrives: the blank start page shown
    // meanwhile keeps the tab's "please wait" label.
    wxString m_strPendingAddress;

    wxDECLARE_EVENT_TABLE();
};
