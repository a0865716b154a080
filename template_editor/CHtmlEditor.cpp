// The editor over a WebKit view. Pages show with their own scripts kept from running (each
// page is loaded with a guard, PageGuard) but kept in their markup; our script module
// (EditorBridge) is injected into each of them and does the document work through
// CDomDocument. The view goes only where the editor sends it: a page's refresh, its links and
// forms lead nowhere. Design mode is a property of the loads: while it is on, every page the view
// loads comes up editable, as the document of the original control kept it across loads.
#include "CHtmlEditor.h"

#include "CPupuDlg.h"
#include "EditorBridge.h"
#include "PageCharset.h"
#include "PageGuard.h"
#include "SafeSave.h"
#include "TemplateText.h"
#include "WorkAreaFit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/webview.h>

wxDEFINE_EVENT(wxEVT_HTMLEDITOR_NOTIFY, wxCommandEvent);

wxBEGIN_EVENT_TABLE(CHtmlEditor, wxPanel)
    EVT_TIMER(wxID_ANY, CHtmlEditor::OnTimer)
    EVT_SIZE(CHtmlEditor::OnSize)
wxEND_EVENT_TABLE()

namespace {

constexpr const char* kStartPage =
    "<HTML><HEAD><META http-equiv=MSThemeCompatible content=%s></HEAD><BODY><DIV></DIV></BODY></HTML>";
constexpr const char* kMessageHandler = "pupu";

// MSHTML command numbers and the names the web engine gives the same commands.
const char* CommandName(int id)
{
    switch (id) {
    case IDM_COPY: return "copy";
    case IDM_CUT: return "cut";
    case IDM_FONTNAME: return "fontName";
    case IDM_FONTSIZE: return "fontSize";
    case IDM_PASTE: return "paste";
    case IDM_UNDO: return "undo";
    case IDM_BACKCOLOR: return "backColor";
    case IDM_BOLD: return "bold";
    case IDM_FORECOLOR: return "foreColor";
    case IDM_ITALIC: return "italic";
    case IDM_JUSTIFYCENTER: return "justifyCenter";
    case IDM_JUSTIFYLEFT: return "justifyLeft";
    case IDM_JUSTIFYRIGHT: return "justifyRight";
    case IDM_UNDERLINE: return "underline";
    case IDM_HYPERLINK: return "createLink";
    case IDM_HORIZONTALLINE: return "insertHorizontalRule";
    default: return nullptr;
    }
}

// The engine's undo manager lets our script put the rows and columns it inserts on the
// engine's own undo stack.
void EnableScriptUndoSteps(WebKitSettings* settings)
{
#if WEBKIT_CHECK_VERSION(2, 42, 0)
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); i++) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (std::strcmp(webkit_feature_get_identifier(feature), "UndoManagerAPI") == 0)
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
    webkit_feature_list_unref(features);
#else
    (void)settings;
#endif
}

} // namespace

bool CHtmlEditor::CreateFromPlaceholder(wxWindow* placeholder, wxWindow* owner, bool bodyOnly, bool themed)
{
    if (!placeholder || !placeholder->GetParent())
        return false;
    m_pOwner = owner;
    m_bBodyOnly = bodyOnly;
    m_bFirstReady = m_bDesignInitialised = false;
    wxRect rect = placeholder->GetRect();
    placeholder->Hide();
    if (!Create(placeholder->GetParent(), wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE))
        return false;
    m_pSource = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxPoint(0, 0), rect.GetSize(),
                               wxTE_MULTILINE | wxTE_DONTWRAP | wxTE_PROCESS_ENTER | wxBORDER_SUNKEN);
    m_pSource->SetFont(wxFont(wxFontInfo(wxSize(0, 14)).FaceName(wxString::FromUTF8("宋体"))));
    m_pSource->Hide();
    m_bThemed = themed;
    m_pView = wxWebView::New(this, wxID_ANY, "about:blank", wxPoint(0, 0), rect.GetSize());
    if (!m_pView)
        return false;
    m_pView->SetName("DHtmlEditor");
    auto* web = static_cast<WebKitWebView*>(m_pView->GetNativeBackend());
    WebKitSettings* settings = webkit_web_view_get_settings(web);
    g_object_set(settings, "javascript-can-access-clipboard", TRUE, nullptr);
    EnableScriptUndoSteps(settings);
    g_signal_connect(web, "context-menu", G_CALLBACK(&CHtmlEditor::OnContextMenu), this);
    m_pView->AddScriptMessageHandler(kMessageHandler);
    m_pView->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &CHtmlEditor::OnScriptMessage, this);
    m_pView->Bind(wxEVT_WEBVIEW_LOADED, &CHtmlEditor::OnLoaded, this);
    m_pView->Bind(wxEVT_WEBVIEW_NAVIGATING, &CHtmlEditor::OnNavigating, this);
    m_pView->Bind(wxEVT_WEBVIEW_ERROR, [this](wxWebViewEvent& event) {
        m_ownAddresses.clear();
        event.Skip();
    });
    m_pView->Bind(wxEVT_WEBVIEW_NEWWINDOW, [](wxWebViewEvent&) {});
    SetDesignScripts(false);
    m_doc.Bind(m_pView);
    // The blank page may have completed before the handlers were bound: load it once more so
    // its completion is seen.
    ExpectLoad("about:blank");
    m_pView->LoadURL("about:blank");
    return true;
}

// The view's background set to another colour and back: the engine paints a new frame of the
// whole page, which the body's own background hides the change in.
void CHtmlEditor::RepaintPage()
{
    if (!m_pView)
        return;
    auto* web = static_cast<WebKitWebView*>(m_pView->GetNativeBackend());
    GdkRGBA colour;
    webkit_web_view_get_background_color(web, &colour);
    GdkRGBA other = colour;
    other.red += colour.red > 0.5 ? -1.0 / 255 : 1.0 / 255;
    webkit_web_view_set_background_color(web, &other);
    webkit_web_view_set_background_color(web, &colour);
}

void CHtmlEditor::SetDesignScripts(bool design)
{
    m_bDesignScripts = design;
    m_pView->RemoveAllUserScripts();
    m_pView->AddUserScript(kEditorBridgeScript, wxWEBVIEW_INJECT_AT_DOCUMENT_START);
    if (design)
        m_pView->AddUserScript(kDesignModeScript, wxWEBVIEW_INJECT_AT_DOCUMENT_END);
}

void CHtmlEditor::OnSize(wxSizeEvent& event)
{
    wxSize size = GetClientSize();
    if (m_pView)
        m_pView->SetSize(size);
    if (m_pSource)
        m_pSource->SetSize(size);
    event.Skip();
}

void CHtmlEditor::StartTimer(int id, int ms)
{
    wxTimer& timer = id == IDT_EDITOR_DOC_READY ? m_docReady : id == IDT_EDITOR_SCAN_PAGE ? m_scanPage : m_textReady;
    timer.Start(ms);
}

void CHtmlEditor::Notify(int code, bool post)
{
    if (!m_pOwner)
        return;
    auto* event = new wxCommandEvent(wxEVT_HTMLEDITOR_NOTIFY, GetId());
    event->SetInt(code);
    if (post) {
        wxQueueEvent(m_pOwner, event);
    }
    else {
        m_pOwner->GetEventHandler()->ProcessEvent(*event);
        delete event;
    }
}

void CHtmlEditor::LoadWholePage(const std::string& html)
{
    std::string base = m_strBase.empty() ? "about:blank" : TemplateText::FolderFileAddress(m_strBase);
    ExpectLoad(base);
    m_pView->SetPage(wxString::FromUTF8(PageGuard::Guarded(html)), wxString::FromUTF8(base));
    StartTimer(IDT_EDITOR_DOC_READY, 100);
}

// A page file goes in as its bytes with the guard, in the character set it declares, else as
// UTF-8 when it is valid UTF-8, else as GBK.
bool CHtmlEditor::LoadPageFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string charset = PageCharset::Of(bytes);
    std::string page = PageGuard::Guarded(bytes);
    GBytes* data = g_bytes_new(page.data(), page.size());
    std::string address = TemplateText::MakeFileUrl(path, {});
    ExpectLoad(address);
    webkit_web_view_load_bytes(static_cast<WebKitWebView*>(m_pView->GetNativeBackend()), data, "text/html",
                               charset.c_str(), address.c_str());
    g_bytes_unref(data);
    return true;
}

// Only the loads the editor starts itself go ahead: a page's refresh, a link followed or a
// form sent would put another page, with its own records, in place of the template.
void CHtmlEditor::OnNavigating(wxWebViewEvent& event)
{
    std::string address = Unescaped(event.GetURL().utf8_string());
    if (std::find(m_ownAddresses.begin(), m_ownAddresses.end(), address) == m_ownAddresses.end()) {
        std::fprintf(stderr, "pupu: the page may not go to %s\n", address.c_str());
        event.Veto();
    }
}

// Loads started one after the other may reach the view in any order: each is let through until
// a page the editor asked for has loaded.
void CHtmlEditor::ExpectLoad(const std::string& address)
{
    m_ownAddresses.push_back(Unescaped(address));
}

std::string CHtmlEditor::Unescaped(const std::string& address)
{
    gchar* plain = g_uri_unescape_string(address.c_str(), nullptr);
    std::string text = plain ? plain : address;
    g_free(plain);
    return text;
}

// The browser's own menu, except while the page is designed; without the items that would
// leave the page or open another window.
int CHtmlEditor::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                               void* self)
{
    auto* editor = static_cast<CHtmlEditor*>(self);
    if (editor->m_bDesignScripts)
        return TRUE;
    for (GList* item = webkit_context_menu_get_items(menu); item;) {
        GList* next = item->next;
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        switch (webkit_context_menu_item_get_stock_action(entry)) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        case WEBKIT_CONTEXT_MENU_ACTION_STOP:
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
            webkit_context_menu_remove(menu, entry);
            break;
        default:
            break;
        }
        item = next;
    }
    return FALSE;
}

// The first completion turns design mode on and loads the start page; a real page starts the
// page scan (main dialog's editor) or the hand-over to the text dialog.
void CHtmlEditor::OnLoaded(wxWebViewEvent& event)
{
    std::string url = event.GetURL().utf8_string();
    // A page the editor asked for is there: from now on nothing navigates.
    if (std::find(m_ownAddresses.begin(), m_ownAddresses.end(), Unescaped(url)) != m_ownAddresses.end())
        m_ownAddresses.clear();

    if (!m_bDesignInitialised) {
        m_bDesignInitialised = true;
        SetDesignScripts(true);
        char page[160];
        std::snprintf(page, sizeof page, kStartPage, m_bThemed ? "yes" : "no");
        m_strBase.clear();
        LoadWholePage(page);
    }
    if (url.find("about:blank") != std::string::npos)
        return;
    if (m_nOwnerId == 102) {
        StartTimer(IDT_EDITOR_SCAN_PAGE, 500);
    }
    else {
        m_nOwnerId = 129;
        StartTimer(IDT_EDITOR_TEXT_READY, 500);
    }
}

void CHtmlEditor::OnScriptMessage(wxWebViewEvent& event)
{
    OnPageMessage(event.GetString().utf8_string());
}

// Page events may arrive while a call into the page waits for its answer: they are taken up
// once that call has returned.
void CHtmlEditor::OnPageMessage(const std::string& message)
{
    if (CDomDocument::InCall()) {
        std::weak_ptr<bool> alive = m_alive;
        CDomDocument::RunOutsideCalls([this, alive, message] {
            if (!alive.expired())
                OnPageMessage(message);
        });
        return;
    }
    if (message == "ui")
        Notify(HEN_UI_CHANGED, true);
    else if (message == "blur")
        Notify(HEN_LOST_FOCUS, false);
    else if (message == "paste")
        StartTimer(IDT_EDITOR_DOC_READY, 100);
    else if (message == "edit")
        m_bPageEdited = true;
    else if (message.size() == 5 && message.compare(0, 4, "key:") == 0 && !m_bSourceView)
        OnShortcut(message[4]);
}

void CHtmlEditor::OnShortcut(char key)
{
    switch (key) {
    case 'H':
        ExecCommand(IDM_HORIZONTALLINE);
        break;
    case 'O':
        ShowError(m_doc.InsertColumnAtCursor(true));
        break;
    case 'R':
        ShowError(m_doc.InsertRowAtCursor(true));
        break;
    case 'S':
        SaveToFile();
        break;
    case 'T':
        m_doc.InsertTable(2, 2);
        break;
    default:
        return;
    }
    // Keys typed after a shortcut reach the page before the editor's change does: a note tells
    // when the change stands.
    if (key != 'S')
        std::fprintf(stderr, "pupu: carried out in the page: Ctrl+%c\n", key);
}

void CHtmlEditor::ShowError(const std::string& text)
{
    if (!text.empty())
        wxMessageBox(wxString::FromUTF8(text), "Error", wxOK | wxICON_ERROR, GetParent());
}

void CHtmlEditor::OnTimer(wxTimerEvent& event)
{
    // The timers keep running; a tick that comes during a call into the page is skipped, and
    // so is one that comes after the window was closed: its deletion, due at the next idle
    // moment, would come inside the wait of the call the tick makes.
    if (CDomDocument::InCall() || wxPendingDelete.Member(wxGetTopLevelParent(this)))
        return;
    switch (event.GetId()) {
    case IDT_EDITOR_DOC_READY:
        if (m_pView->IsBusy() || !m_doc.IsReady())
            return;
        m_docReady.Stop();
        if (m_bPendingBody) {
            m_bPendingBody = false;
            SetHtml(false, m_strPendingBody);
        }
        if (!m_bFirstReady) {
            m_bFirstReady = true;
            Notify(HEN_FIRST_READY, false);
            Notify(HEN_HTML_CLEANED, false);
        }
        Notify(HEN_DOCUMENT_READY, true);
        break;
    case IDT_EDITOR_SCAN_PAGE:
        if (m_pView->IsBusy() || !m_doc.IsReady())
            return;
        m_scanPage.Stop();
        ScanPage();
        break;
    case IDT_EDITOR_TEXT_READY:
        m_textReady.Stop();
        SetViewMode(false, true);
        break;
    default:
        event.Skip();
    }
}

void CHtmlEditor::CleanHtml()
{
    std::string report = m_doc.CleanHtml();
    Notify(HEN_HTML_CLEANED, false);
    if (!report.empty())
        wxMessageBox(wxString::FromUTF8("The following tags have been removed as the Editor does not support them:\n" +
                                        report),
                     "Unsupported Tags", wxOK | wxICON_WARNING, GetParent());
}

void CHtmlEditor::SetViewMode(bool sourceView, bool designMode)
{
    if (sourceView != m_bSourceView) {
        m_bSourceView = sourceView;
        if (sourceView) {
            CleanHtml();
            std::string html = m_bBodyOnly ? m_doc.GetBodyHtml() : m_doc.GetPageHtml();
            m_pSource->SetValue(wxString::FromUTF8(TemplateText::ReplaceAll(html, "<br>", "\n<br>")));
        }
        else {
            if (m_pSource->IsModified())
                m_bPageEdited = true;
            std::string text = m_pSource->GetValue().utf8_string();
            if (m_bBodyOnly) {
                m_doc.SetBodyHtml(text);
                CleanHtml();
            }
            else {
                LoadWholePage(text);
            }
        }
    }
    else if (!sourceView && !m_ownAddresses.empty()) {
        // A page the editor has sent for is still on its way: it comes up in the mode asked
        // for. Reloading the page on show would put the one before it back in its place.
        SetDesignScripts(designMode);
    }
    else if (!sourceView && m_doc.IsDesignMode() != designMode) {
        std::string html = m_doc.GetPageHtml();
        SetDesignScripts(designMode);
        LoadWholePage(html);
    }
    else if (!sourceView && m_bDesignScripts != designMode) {
        // A page still loading takes the mode asked for.
        SetDesignScripts(designMode);
    }
    ShowEditor(m_bVisible);
    Notify(HEN_UI_CHANGED, true);
}

void CHtmlEditor::ShowEditor(bool visible)
{
    m_bVisible = visible;
    m_pSource->Show(visible && m_bSourceView);
    m_pView->Show(visible && !m_bSourceView);
}

bool CHtmlEditor::NavigateTo(const std::string& address)
{
    if (m_bSourceView)
        return false;
    SetViewMode(false, false);
    std::string path = address;
    if (path.rfind("file://", 0) == 0) {
        gchar* local = g_filename_from_uri(address.c_str(), nullptr, nullptr);
        path = local ? local : "";
        g_free(local);
    }
    // Pages are opened from files only: a page elsewhere would come without its pictures'
    // folder and with scripts the guard never saw.
    if (path.empty() || path[0] != '/')
        return false;
    m_strBase = TemplateText::FolderOf(path);
    m_strScannedPage.clear();
    m_bPageEdited = false;
    return LoadPageFile(path);
}

std::string CHtmlEditor::GetHtml(bool wholePage)
{
    return wholePage ? m_doc.GetPageHtml() : m_doc.GetBodyHtml();
}

// The web engine's caches go first (they are cleared in the background), then the page's
// pictures of that file are loaded again.
void CHtmlEditor::ReloadPicture(const std::string& path)
{
    auto* view = m_pView ? static_cast<WebKitWebView*>(m_pView->GetNativeBackend()) : nullptr;
    if (!view)
        return;
    struct Pending {
        std::weak_ptr<bool> alive;
        CHtmlEditor* editor;
        std::string url;
    };
    auto* pending = new Pending{m_alive, this, TemplateText::MakeFileUrl(path, m_strBase)};
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(webkit_web_view_get_context(view));
    auto cleared = [](GObject* source, GAsyncResult* result, gpointer user) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(user));
        webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
        if (p->alive.expired())
            return;
        CHtmlEditor* editor = p->editor;
        std::string url = p->url;
        std::weak_ptr<bool> alive = p->alive;
        editor->CallAfter([editor, url, alive] {
            if (!alive.expired())
                editor->m_doc.Flag("reloadPictures", {url});
        });
    };
    webkit_website_data_manager_clear(data, WebKitWebsiteDataTypes(WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
                                                                   WEBKIT_WEBSITE_DATA_DISK_CACHE),
                                      0, nullptr, cleared, pending);
}

bool CHtmlEditor::IsPageEdited()
{
    return m_bPageEdited || (!m_strScannedPage.empty() && GetHtml(true) != m_strScannedPage);
}

void CHtmlEditor::SetHtml(bool wholePage, const std::string& html, const std::string& baseFolder)
{
    if (wholePage) {
        m_strBase = baseFolder;
        m_strScannedPage.clear();
        m_bPageEdited = false;
        LoadWholePage(html);
        return;
    }
    if (!m_bDesignInitialised || m_pView->IsBusy() || !m_doc.IsReady()) {
        // The start page is still loading: the body follows once it is there.
        m_strPendingBody = html;
        m_bPendingBody = true;
        if (m_bDesignInitialised)
            StartTimer(IDT_EDITOR_DOC_READY, 100);
        return;
    }
    m_doc.SetBodyHtml(html);
    CleanHtml();
}

// Rebuilds the owner's record lists from the page's IMG and SPAN elements. The list of
// superseded pictures belongs to the template and stays.
void CHtmlEditor::ScanPage()
{
    auto* owner = dynamic_cast<CPupuDlg*>(GetParent());
    if (!owner)
        return;
    std::string result;
    if (!m_doc.Call("scan", {}, &result))
        return;
    // The page as it was first found after it was opened; view switches load it again.
    if (m_strScannedPage.empty())
        m_strScannedPage = GetHtml(true);
    m_strCodeBase.clear();
    owner->m_arrPictures.clear();
    owner->m_arrTexts.clear();
    int img = 0, span = 0;
    bool bodyLinked = false;
    size_t pos = 0;
    while (!result.empty()) {
        size_t end = result.find('\x01', pos);
        std::string item = result.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        char kind = item.empty() ? 0 : item[0];
        std::optional<IMG_STU> picture;
        if (kind == 'P') {
            bodyLinked = !TemplateText::SplitLink(item.substr(1)).empty();
        }
        else if (kind == 'I' || kind == 'B') {
            if (kind == 'I')
                picture = TemplateText::PictureRecordOf(item.substr(1), img, owner->m_strTemplateFolder);
            else if (bodyLinked)
                picture = TemplateText::OwnPictureRecordOf(item.substr(1), img, owner->m_strTemplateFolder);
            if (picture)
                owner->m_arrPictures.push_back(std::make_shared<IMG_STU>(std::move(*picture)));
            img++;
        }
        else if (kind == 'S') {
            if (auto record = TemplateText::TextRecordOf(item.substr(1), span))
                owner->m_arrTexts.push_back(std::make_shared<TEXT_STU>(std::move(*record)));
            span++;
        }
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    owner->m_bUploaded = false;
    owner->EnableGenerateCode(false);
    owner->FollowRebuiltRecords();
    std::fprintf(stderr, "pupu: page scanned: %zu pictures, %zu texts\n", owner->m_arrPictures.size(),
                 owner->m_arrTexts.size());
}

bool CHtmlEditor::UpdatePicture(int imgIndex, int recordIndex)
{
    auto* owner = dynamic_cast<CPupuDlg*>(GetParent());
    if (!owner || recordIndex < 0 || size_t(recordIndex) >= owner->m_arrPictures.size() || imgIndex < 0)
        return false;
    const IMG_STU& record = *owner->m_arrPictures[size_t(recordIndex)];
    if (!TemplateText::RewrittenPictureHtml(record, owner->m_strTemplateFolder))
        return false;
    std::string name = TemplateText::SupersededName(record);
    if (!name.empty())
        owner->AddSuperseded(name);
    if (!WritePicture(imgIndex, record, owner->m_strTemplateFolder))
        return false;
    FollowWrittenElement("spansAroundPicture", imgIndex);
    return true;
}

// The texts of the SPANs around a written element (and, for a SPAN, inside it) become what the
// page holds there now: shown again in the text dialog, or written at its 保存并退出, they
// keep the write instead of putting what was found back over it.
void CHtmlEditor::FollowWrittenElement(const std::string& op, int index)
{
    auto* owner = dynamic_cast<CPupuDlg*>(GetParent());
    std::string list = m_doc.Text(op, {index});
    if (!owner || list.empty())
        return;
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = std::min(list.find(',', pos), list.size());
        int span = std::atoi(list.substr(pos, end - pos).c_str());
        for (const auto& record : owner->m_arrTexts)
            if (record->m_nSpanIndex == span && HasSpan(span))
                record->m_strNewText = m_doc.Text("spanHtml", {span});
        pos = end + 1;
    }
}

// The picture the record was made from gets its new source and the links around it their new
// target, in the page as it stands: whatever else its parent holds (a price typed over in the
// same cell) stays. Writing the parent's HTML as it was found would put every such text back.
bool CHtmlEditor::WritePicture(int imgIndex, const IMG_STU& record, const std::string& folder)
{
    if (record.m_strHtml.empty())
        return false;
    std::string source =
        record.m_strOldPath != record.m_strNewPath ? TemplateText::MakeFileUrl(record.m_strNewPath, folder) : "";
    bool changed = m_doc.Flag("setPicture", {imgIndex, source, record.m_strOldLink, record.m_strNewLink});
    if (auto* owner = dynamic_cast<CPupuDlg*>(GetParent()))
        owner->NoteLinkWritten(record);
    return changed;
}

void CHtmlEditor::ApplyPictureChanges()
{
    auto* owner = dynamic_cast<CPupuDlg*>(GetParent());
    if (!owner)
        return;
    for (const auto& record : owner->m_arrPictures)
        if (WritePicture(record->m_nImgIndex, *record, owner->m_strTemplateFolder))
            FollowWrittenElement("spansAroundPicture", record->m_nImgIndex);
}

// The text goes into the SPAN the scan made the record from: an earlier text that added or
// removed SPANs never moves it into another one. A record index past the list, a record of
// another SPAN or a SPAN no longer in the page writes nothing.
bool CHtmlEditor::UpdateText(int spanIndex, int recordIndex)
{
    auto* owner = dynamic_cast<CPupuDlg*>(GetParent());
    if (!owner || spanIndex < 0 || recordIndex < 0 || size_t(recordIndex) >= owner->m_arrTexts.size())
        return false;
    const TEXT_STU& record = *owner->m_arrTexts[size_t(recordIndex)];
    if (record.m_strOldText.empty() || record.m_nSpanIndex != spanIndex)
        return false;
    if (!m_doc.Flag("setSpanHtml", {spanIndex, record.m_strNewText}))
        return false;
    FollowWrittenElement("spansAroundSpan", spanIndex);
    return true;
}

// Every text changed in the dialog goes into its own SPAN, however many SPANs the page holds
// by now. A text left as found is not written: the page may hold a later edit of it (one
// typed into the page, or of a SPAN inside it).
std::vector<std::string> CHtmlEditor::ApplyTextChanges()
{
    std::vector<std::string> unwritten;
    auto* owner = dynamic_cast<CPupuDlg*>(GetParent());
    if (!owner)
        return unwritten;
    for (const auto& record : owner->m_arrTexts) {
        if (record->m_strOldText.empty() || record->m_strNewText == record->m_strOldText)
            continue;
        if (!HasSpan(record->m_nSpanIndex)) {
            unwritten.push_back(record->m_strOldText);
            continue;
        }
        std::string now = m_doc.Text("spanHtml", {record->m_nSpanIndex});
        if (!now.empty() && now != record->m_strNewText &&
            m_doc.Flag("setSpanHtml", {record->m_nSpanIndex, record->m_strNewText}))
            FollowWrittenElement("spansAroundSpan", record->m_nSpanIndex);
    }
    return unwritten;
}

bool CHtmlEditor::ExecCommand(int id, const std::string& argument)
{
    if (id == IDM_FONTSIZE_PX) {
        int px = std::atoi(argument.c_str());
        return px > 0 && m_doc.SetFontSize(px);
    }
    if (id == IDM_SAVEAS)
        return SaveToFile();
    const char* name = CommandName(id);
    if (!name)
        return false;
    std::string value = argument;
    if (id == IDM_HYPERLINK) {
        wxString url = wxGetTextFromUser("URL:", wxString::FromUTF8("修改链接"), "http://", this);
        if (url.empty())
            return false;
        value = url.utf8_string();
    }
    bool done = m_doc.ExecCommand(name, value);
    if (done && id == IDM_PASTE)
        StartTimer(IDT_EDITOR_DOC_READY, 100);
    return done;
}

int CHtmlEditor::QueryCommandLatched(int id)
{
    if (id == IDM_VIEWSOURCE)
        return m_bSourceView ? OLECMDF_LATCHED : 0;
    bool design = m_doc.IsDesignMode();
    if (id == IDM_BROWSEMODE)
        return design ? 0 : OLECMDF_LATCHED;
    if (id == IDM_EDITMODE)
        return design ? OLECMDF_LATCHED : 0;
    const char* name = CommandName(id);
    if (!name || !design)
        return 0;
    return m_doc.QueryState(name) ? OLECMDF_LATCHED : 0;
}

bool CHtmlEditor::QueryCommandValue(int id, std::string& value)
{
    value.clear();
    if (id == IDM_FONTSIZE_PX) {
        int px = m_doc.GetFontSize();
        if (px > 0)
            value = std::to_string(px);
        return px > 0;
    }
    const char* name = CommandName(id);
    if (!name)
        return false;
    value = m_doc.QueryValue(name);
    return !value.empty();
}

int CHtmlEditor::GetEditMode()
{
    if (m_bSourceView)
        return IDM_VIEWSOURCE;
    return m_doc.IsDesignMode() ? IDM_EDITMODE : IDM_BROWSEMODE;
}

// The page as it stands, to a file the user names ("in.htm" offered), in the charset its head
// declares (UTF-8 when it declares none).
bool CHtmlEditor::SaveToFile()
{
    wxFileDialog dialog(GetParent(), wxString::FromUTF8("另存为"), wxEmptyString, "in.htm",
                        "HTML (*.htm;*.html)|*.htm;*.html|*.*|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    WorkAreaFit::FitWhenShown(&dialog);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    std::string page = GetHtml(true);
    size_t headEnd = TemplateText::FindNoCase(page, "</head");
    std::string html = PageCharset::Encode(
        page, PageCharset::Declared(page, headEnd == std::string::npos ? 1024 : std::max<size_t>(headEnd, 1024)));
    CSafeSave save(dialog.GetPath().utf8_string());
    bool saved = !html.empty() && save.IsOpen() && save.Write(html.data(), html.size()) && save.Commit();
    if (!saved)
        wxMessageBox("Error saving the file", "Error", wxOK | wxICON_ERROR, GetParent());
    return saved;
}

bool CHtmlEditor::SetStyleRule(const std::string& selector, const std::string& property, const std::string& value)
{
    return m_doc.SetStyleRule(selector, property, value);
}

bool CHtmlEditor::SetBodyAttribute(const std::string& name, const std::string& value)
{
    return m_doc.SetBodyAttribute(name, value);
}

bool CHtmlEditor::HasSelectedElement()
{
    return m_doc.HasSelectedElement();
}
