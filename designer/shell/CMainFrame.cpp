// The main frame: construction, panes, layout, full screen and the settings written at close.
#include "CMainFrame.h"

#include "AppGlobals.h"
#include "CCreateMbDlg.h"
#include "CDialogBar.h"
#include "CDockPageBar.h"
#include "CGifFrameDlg.h"
#include "CTvcErtDlg.h"
#include "CFrameChannel.h"
#include "CLeftHtmlView.h"
#include "CMbLoadImageDlg.h"
#include "CMdiClientWnd.h"
#include "CSecondHandMenuDlgBar.h"
#include "CTesvanApp.h"
#include "CTesvanDoc.h"
#include "CTextInputDlg.h"
#include "CTopAdsHtmlView.h"
#include "CTopHandMenuDlgBar.h"
#include "CTxtzDlg.h"
#include "CWindowMaskDlg.h"
#include "ClipboardImage.h"
#include "DataFolder.h"
#include "EmbedSocket.h"
#include "DesignerMenus.h"
#include "DesignerProfile.h"
#include "DesktopShortcut.h"
#include "DocRef.h"
#include "ShellFileTypes.h"
#include "FatalMessage.h"
#include "ImageJob.h"
#include "LayeredFiles.h"
#include "PaneGripperArt.h"
#include "PxImage.h"
#include "ShellIds.h"
#include "Utf8Text.h"
#include "WxImageBridge.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <iterator>

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/aui/dockart.h>
#include <wx/filedlg.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

wxBEGIN_EVENT_TABLE(CMainFrame, wxDocMDIParentFrame)
    EVT_IDLE(CMainFrame::OnIdle)
    EVT_TIMER(TIMER_RUN_UPDATER, CMainFrame::OnTimer)
    EVT_USER_MESSAGE(WM_RESOURCE_PAGE_CHANGED, CMainFrame::OnResourcePageChanged)
    EVT_AUI_PANE_CLOSE(CMainFrame::OnPaneClose)
    EVT_MENU(ID_VIEW_FULLSCREEN, CMainFrame::OnFullScreen)
    EVT_UPDATE_UI(ID_VIEW_FULLSCREEN, CMainFrame::OnUpdateFullScreen)
    EVT_MENU(ID_EDIT_PASTE, CMainFrame::OnEditPaste)
    EVT_UPDATE_UI(ID_EDIT_PASTE, CMainFrame::OnUpdateEditPaste)
    EVT_MENU(ID_RES_BACKGROUND, CMainFrame::OnResourceCommand)
    EVT_MENU(ID_RES_TEMPLATE_MATERIALS, CMainFrame::OnResourceCommand)
    EVT_MENU(ID_RES_SIMPLE_FRAME, CMainFrame::OnResourceCommand)
    EVT_MENU(ID_RES_FOREGROUND, CMainFrame::OnResourceCommand)
    EVT_MENU(ID_RES_FRAME_TEMPLATES, CMainFrame::OnResourceCommand)
    EVT_MENU(ID_RES_HOME, CMainFrame::OnResourceCommand)
    EVT_UPDATE_UI(ID_RES_BACKGROUND, CMainFrame::OnUpdateEnabled)
    EVT_UPDATE_UI(ID_RES_TEMPLATE_MATERIALS, CMainFrame::OnUpdateEnabled)
    EVT_UPDATE_UI(ID_RES_SIMPLE_FRAME, CMainFrame::OnUpdateEnabled)
    EVT_UPDATE_UI(ID_RES_FOREGROUND, CMainFrame::OnUpdateEnabled)
    EVT_UPDATE_UI(ID_RES_HOME, CMainFrame::OnUpdateEnabled)
    EVT_MENU(ID_CLEAR_WEB_PAGES, CMainFrame::OnClearWebPages)
    EVT_MENU(IDC_TAB_DESIGN, CMainFrame::OnDesignTab)
    EVT_MENU(IDC_ZOOM_SLIDER, CMainFrame::OnSliderCommand)
wxEND_EVENT_TABLE()

namespace {

const wxColour kStatusBackground(0xA9, 0xA9, 0xA9);

// Widths of the status panes 1 to 4 come from blank texts, as the resource strings give them.
constexpr int kPaneBlanks[] = {6, 38, 8, 18};
const char* const kIndicators[] = {"CAP", "NUM", "SCRL"};
constexpr int kFieldCount = 8;
// How long after its last change of size the window has drawn its bars again.
constexpr int kMaskSettleMs = 300;

constexpr int kProgressLeft = 200;
constexpr int kProgressTop = 2;
constexpr int kProgressWidth = 203;
constexpr int kProgressHeight = 17;

const char* const kPageTitles[] = {"素材", "调整", "制套版", "浏览图片"};

// The resource commands: the kind of resource and the page it shows.
struct ResourceCommand {
    int id;
    int kind;
    std::string* url;
};

// The clipboard's picture: its PNG first, which keeps the transparency a DIB has no room for,
// then the DIB. False when neither gives a picture.
bool ReadClipboardPicture(ClipboardImage& clipboard, PxImage& picture)
{
    std::vector<uint8_t> png = clipboard.GetPng();
    if (!png.empty()) {
        PxMemFile file(png.data(), DWORD(png.size()));
        if (picture.Decode(&file, PXIMAGE_FORMAT_PNG) && picture.IsValid())
            return true;
    }
    std::vector<uint8_t> dib = clipboard.GetDib();
    return !dib.empty() && picture.CreateFromHANDLE(dib);
}

} // namespace

CMainFrame::CMainFrame()
    : m_updateTimer(this, TIMER_RUN_UPDATER), m_menuTimer(this, TIMER_MENU_STATES),
      m_missingTimer(this, TIMER_MISSING_FILES), m_maskTimer(this, TIMER_MASK_AGAIN)
{
    // Its only work is the idle time that follows it.
    Bind(wxEVT_TIMER, [](wxTimerEvent&) {}, TIMER_MENU_STATES);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { SayMissingFiles(); }, TIMER_MISSING_FILES);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { LayMaskAgain(); }, TIMER_MASK_AGAIN);

    // The design tools reach the frame through these two while it lives.
    SetShell(this);
    SetEffectHub(this);
}


CMainFrame::~CMainFrame()
{
    if (Shell() == this)
        SetShell(nullptr);
    if (EffectHub() == this)
        SetEffectHub(nullptr);
    CPictureDoc::s_cancelEffectPreview = nullptr;
    m_pChannel.reset();
    StopBatch();
    // The menu bar not shown is ours to delete; the shown one goes with the frame.
    for (wxMenuBar* bar : {m_pFrameMenu, m_pDocumentMenu})
        if (bar && bar != GetMenuBar())
            delete bar;
    m_aui.UnInit();
    delete m_pMdiClient;
    delete m_pDefaultFrame;
}

// The web engine does not draw its page again where a menu dropped over a web pane lay: the
// panes draw their pages again once the menu has gone from the screen.
void CMainFrame::BindWebPaneRedraw()
{
    Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& event) {
        event.Skip();
        CallAfter([this] { RedrawWebPanes(); });
    });
}

void CMainFrame::RedrawWebPanes()
{
    if (m_pMaterialsView)
        m_pMaterialsView->RedrawPage();
    if (CTopAdsHtmlView* ads = m_pTopBar ? m_pTopBar->GetAdsView() : nullptr)
        ads->RedrawPage();
}

bool CMainFrame::Create(wxDocManager* manager)
{
    wxRect work = wxDisplay(0u).GetClientArea();
    if (!wxDocMDIParentFrame::Create(manager, nullptr, wxID_ANY, U(kTitle), work.GetTopLeft(),
                                     work.GetSize(), wxDEFAULT_FRAME_STYLE | wxFRAME_NO_WINDOW_MENU))
        return false;
    SetTitle(U(kTitle));
    // Bound after the framework's own close handler, so called before it: the whole close is
    // done here, once, and the framework's handler then finds no document left to ask about.
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    WatchSystemClipboard();
    SetBackgroundColour(CMdiClientWnd::Background());
    m_aui.SetManagedWindow(this);
    m_aui.SetArtProvider(new PaneGripperArt);
    m_aui.GetArtProvider()->SetMetric(wxAUI_DOCKART_PANE_BORDER_SIZE, 0);
    if (!CreateStatusBarPanes() || !CreateBars() || !CreateResourcePane() || !CreateStatusProgress()
        || !CreatePanels())
        return false;
    m_bFullScreen = false;
    if (!(new CTextInputDlg)->Create(this, IDD_TEXT_PANEL))
        return false;
    if (!LoadDefaultFrame())
        return false;
    CreateMenus();
    BindOpenCommands();
    BindPictureClosing();
    BindBrowserCommands();
    BindWizardCommands();
    BindWebPaneRedraw();
    BindTemplatePanels();
    BindEffectHub();
    BindGifMakerCommands(this);
    BindBatchConversionCommand(this);
    CGifFrameDlg::s_batch.saveAll = [this] { StartBatchSave(); };
    CGifFrameDlg::s_batch.frameAll = [this] { StartApplyFrameToAll(); };
    m_pChannel = CFrameChannel::Start(this);
    m_aui.AddPane(GetClientWindow(), wxAuiPaneInfo().Name("client").CenterPane().PaneBorder(false));
    UpdateLayout();
    SendSizeEvent();
    return true;
}

wxMDIClientWindow* CMainFrame::OnCreateClient()
{
    wxMDIClientWindow* client = wxDocMDIParentFrame::OnCreateClient();
    if (!client)
        return nullptr;
    // The client area has no sunken edge of its own; its background and redraws are ours.
    m_pMdiClient = new CMdiClientWnd;
    m_pMdiClient->Attach(client);
    // The layout manager keeps the frame's own size events: the client's tell of a new size.
    client->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        MaskFollowsWindow();
    });
    // File managers watch the desktop folder themselves: a new launcher needs no announcement.
    CreateDesktopShortcut(DataFolder::ProgramBeside(kShortcutTarget), DesktopLauncherPath(kShortcutName),
                          ShellFileTypes::kPupuIcon);
    return client;
}

bool CMainFrame::CreateStatusBarPanes()
{
    wxStatusBar* bar = CreateStatusBar(kFieldCount, wxSTB_DEFAULT_STYLE);
    if (!bar)
        return false;
    bar->SetBackgroundColour(kStatusBackground);
    int widths[kFieldCount] = {-1};
    // The panes are sized by their blank texts, and at least by what the format and size panes
    // show.
    for (int i = 0; i < 4; i++)
        widths[i + 1] = bar->GetTextExtent(wxString(' ', kPaneBlanks[i])).x + 8;
    widths[3] = std::max(widths[3], bar->GetTextExtent("JPG").x + 12);
    widths[4] = std::max(widths[4], bar->GetTextExtent("(9999x9999x32)").x + 12);
    for (int i = 0; i < 3; i++)
        widths[i + 5] = bar->GetTextExtent(kIndicators[i]).x + 12;
    bar->SetStatusWidths(kFieldCount, widths);
    return true;
}

bool CMainFrame::CreateBars()
{
    m_pTopBar = new CTopHandMenuDlgBar;
    m_pToolBar = new CSecondHandMenuDlgBar;
    if (!m_pTopBar->Create(this, IDD_TOP_TAB_BAR) || !m_pToolBar->Create(this, IDD_MAIN_TOOL_BAR))
        return false;
    auto bar = [](const char* name, int row, int height) {
        return wxAuiPaneInfo().Name(name).Top().Row(row).Layer(10).CaptionVisible(false)
            .PaneBorder(false).Gripper(false).Floatable(false).Movable(false).Dockable(false)
            .CloseButton(false).MinSize(-1, height).BestSize(-1, height).Resizable(false).DockFixed(true);
    };
    m_aui.AddPane(m_pTopBar, bar("topbar", 0, CTopHandMenuDlgBar::kHeight));
    m_aui.AddPane(m_pToolBar, bar("toolbar", 1, CSecondHandMenuDlgBar::kHeight));
    m_pToolBar->m_onZoomSlider = [this](int pos) { OnZoomSliderMoving(pos); };
    return true;
}

bool CMainFrame::CreateResourcePane()
{
    m_pResourcePane = new CDockPageBar;
    if (!m_pResourcePane->Create(this, IDW_RESOURCE_PANE))
        return false;
    m_pResourcePane->m_onCaption = [this](const wxString& caption) {
        wxAuiPaneInfo& pane = m_aui.GetPane(m_pResourcePane);
        if (pane.IsOk()) {
            pane.Caption(caption);
            UpdateLayout();
        }
    };
    CDialogBar::SetAccessibleName(m_pResourcePane, U(kResourcePaneTitle));
    m_aui.AddPane(m_pResourcePane, wxAuiPaneInfo().Name("resources").Caption(U(kResourcePaneTitle))
                                       .Left().Layer(1).BestSize(300, 500).MinSize(200, 200)
                                       .Gripper(true).CloseButton(true).Dockable(true));
    return true;
}

bool CMainFrame::CreateStatusProgress()
{
    wxStatusBar* bar = GetStatusBar();
    m_pStatusProgress = new wxGauge(bar, wxID_ANY, 100, wxPoint(kProgressLeft, kProgressTop),
                                    wxSize(kProgressWidth, kProgressHeight), wxGA_HORIZONTAL | wxGA_SMOOTH);
    m_pStatusProgress->SetBackgroundColour(kStatusBackground);
    m_pStatusProgress->SetValue(0);
    // The status bar lays its panes out when it is sized: the progress bar follows after.
    bar->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] {
            if (m_pStatusProgress && !IsIconized())
                m_pStatusProgress->SetSize(ProgressBarRect());
        });
    });
    return true;
}

bool CMainFrame::CreatePanels()
{
    wxWindow* book = m_pResourcePane->GetPageParent();
    m_pMaterialsView = new CLeftHtmlView;
    m_pAdjustPanel = new CTxtzDlg;
    m_pTemplatePanel = new CCreateMbDlg;
    m_pPhotoPanel = new CMbLoadImageDlg;
    if (!m_pMaterialsView->Create(book, IDW_MATERIALS_VIEW) || !m_pAdjustPanel->Create(book, IDD_ADJUST_PANEL)
        || !m_pTemplatePanel->Create(book, IDD_TEMPLATE_PANEL) || !m_pPhotoPanel->Create(book, IDD_PHOTO_PANEL))
        return false;
    wxWindow* pages[] = {m_pMaterialsView, m_pAdjustPanel, m_pTemplatePanel, m_pPhotoPanel};
    wxBitmap icon = CDockPageBar::MakePageIcon();
    for (int i = 0; i < 4; i++) {
        if (!m_pResourcePane->AddPage(pages[i], U(kPageTitles[i]), icon))
            return false;
        CDialogBar::SetAccessibleName(pages[i], U(kPageTitles[i]));
    }
    return true;
}

// A missing or unreadable default photo frame ends the start: the program cannot work without
// it. Why it could not be read goes to standard error with the message.
bool CMainFrame::LoadDefaultFrame()
{
    m_pDefaultFrame = new PxImage;
    std::string path = g_strAppFolder + kDefaultFrameName;
    std::string error = "missing";
    std::error_code ec;
    auto load = [&] { return std::filesystem::is_regular_file(path, ec) && LoadLayeredFile(path, *m_pDefaultFrame, &error); };
    // A damaged copy in the user's data folder is replaced by the installed one first.
    bool loaded = load() || (DataFolder::RestoreShipped(DataFolder::ShippedFolder(), g_strAppFolder, kDefaultFrameName) && load());
    if (!loaded) {
        std::fprintf(stderr, "Tesvan: %s: %s\n", path.c_str(), error.c_str());
        ReportMissingProgramFile(this, U(kMissingDefaultFrameText));
        return false;
    }
    return true;
}

void CMainFrame::CreateMenus()
{
    std::vector<wxMenu*> recent;
    m_pFrameMenu = BuildMenuBar(FrameMenus(), &recent);
    m_pDocumentMenu = BuildMenuBar(DocumentMenus(), &recent);
    SetMenuBar(m_pFrameMenu);
    if (wxDocManager* manager = GetDocumentManager()) {
        for (wxMenu* menu : recent) {
            manager->FileHistoryUseMenu(menu);
            manager->FileHistoryAddFilesToMenu(menu);
        }
    }
}

void CMainFrame::SwapMenus()
{
    wxMenuBar* wanted = GetActiveChild() ? m_pDocumentMenu : m_pFrameMenu;
    if (wanted && GetMenuBar() != wanted)
        SetMenuBar(wanted);
}

CTesvanDoc* CMainFrame::GetActiveDoc() const
{
    auto* child = dynamic_cast<wxDocMDIChildFrame*>(GetActiveChild());
    wxView* view = child ? child->GetView() : nullptr;
    if (!view || !view->GetFrame())
        return nullptr;
    return dynamic_cast<CTesvanDoc*>(view->GetDocument());
}

bool CMainFrame::GetMDIClientRect(RECT* rect) const
{
    wxWindow* client = GetClientWindow();
    if (!client || !rect)
        return false;
    wxRect r = client->GetScreenRect();
    *rect = RECT{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
    return true;
}

void CMainFrame::ShowResourcePage(int page)
{
    wxAuiPaneInfo& pane = m_aui.GetPane(m_pResourcePane);
    if (pane.IsOk() && !pane.IsShown()) {
        pane.Show();
        UpdateLayout();
    }
    m_pResourcePane->SetActivePage(page);
    auto* app = dynamic_cast<CTesvanApp*>(wxTheApp);
    if (page == PAGE_PHOTOS && app && app->m_bRunWizard && m_pPhotoPanel)
        m_pPhotoPanel->StartAttentionTimer();
}

int CMainFrame::ProgressBarX(int clientWidth)
{
    return std::max(clientWidth - 460, kProgressLeft);
}

// The docking layout places the bars (which keep to the client area's width themselves), the
// pane and the client area.
void CMainFrame::UpdateLayout()
{
    m_aui.Update();
}

wxRect CMainFrame::ProgressBarRect() const
{
    wxRect r(ProgressBarX(GetClientSize().x), kProgressTop, kProgressWidth, kProgressHeight);
    wxStatusBar* bar = GetStatusBar();
    wxRect pane;
    if (bar && bar->GetFieldRect(0, pane)) {
        // The first pane stretches; the bar keeps inside it, narrower when the pane is.
        const int right = pane.GetRight() - 2;
        if (r.GetRight() > right)
            r.x = std::max(pane.x + 2, right - kProgressWidth + 1);
        r.width = std::max(0, std::min(kProgressWidth, right - r.x + 1));
        r.y = pane.y + std::max(0, (pane.height - kProgressHeight) / 2);
    }
    return r;
}

void CMainFrame::OpenMask()
{
    // A strip already up stays: a new one would copy the bars as the old one dims them (the
    // screen has not been drawn again yet) and dim them twice.
    if (m_pMaskDlg && m_pMaskDlg->IsShown()) {
        m_maskDoc = DocRef(GetActiveDoc());
        return;
    }
    CloseMask();
    m_maskDoc = DocRef(GetActiveDoc());
    m_pMaskDlg = new CWindowMaskDlg(nullptr);
    if (!m_pMaskDlg->Create(this)) {
        m_pMaskDlg->Destroy();
        m_pMaskDlg = nullptr;
        return;
    }
    m_pMaskDlg->CoverTopOf(this);
}

void CMainFrame::SetResourcePaneShown(bool shown)
{
    if (!m_pResourcePane)
        return;
    wxAuiPaneInfo& pane = m_aui.GetPane(m_pResourcePane);
    if (pane.IsOk() && pane.IsShown() != shown) {
        pane.Show(shown);
        m_aui.Update();
    }
}

void CMainFrame::MaskFollowsWindow()
{
    if (!m_pMaskDlg)
        return;
    m_pMaskDlg->Hide();
    m_maskTimer.StartOnce(kMaskSettleMs);
}

void CMainFrame::LayMaskAgain()
{
    if (!m_pMaskDlg || m_pMaskDlg->IsShown())
        return;
    m_pMaskDlg->OnOK();
    m_pMaskDlg = new CWindowMaskDlg(nullptr);
    if (!m_pMaskDlg->Create(this)) {
        m_pMaskDlg->Destroy();
        m_pMaskDlg = nullptr;
        m_maskDoc.Reset();
        return;
    }
    m_pMaskDlg->CoverTopOf(this);
}

void CMainFrame::CloseMask()
{
    m_maskDoc.Reset();
    if (m_pMaskDlg) {
        m_pMaskDlg->OnOK();
        m_pMaskDlg = nullptr;
    }
}

void CMainFrame::OnResourcePageChanged(CUserMessageEvent& event)
{
    if (event.m_wParam == PAGE_ADJUST) {
        OpenMask();
        return;
    }
    if (event.m_wParam == PAGE_PHOTOS && m_pPhotoPanel)
        m_pPhotoPanel->UpdatePhotoCount();
    CloseMask();
}

// The pane's close button hides it and ends a visible mask.
void CMainFrame::OnPaneClose(wxAuiManagerEvent& event)
{
    if (event.GetPane() && event.GetPane()->window == m_pResourcePane && m_pMaskDlg
        && m_pMaskDlg->IsShown())
        CloseMask();
}

void CMainFrame::SetFullScreen(bool on)
{
    m_bFullScreen = on;
    if (on) {
        ShowFullScreen(true, wxFULLSCREEN_NOBORDER | wxFULLSCREEN_NOCAPTION);
        if (wxMDIChildFrame* child = GetActiveChild())
            child->Maximize(true);
    }
    else {
        ShowFullScreen(false);
    }
    GetStatusBar()->Show(!on);
    wxAuiPaneInfo& top = m_aui.GetPane(m_pTopBar);
    top.Show(!on);
    UpdateLayout();
    SendSizeEvent();
}

void CMainFrame::OnFullScreen(wxCommandEvent&)
{
    SetFullScreen(!m_bFullScreen);
}

void CMainFrame::OnUpdateFullScreen(wxUpdateUIEvent& event)
{
    event.Check(m_bFullScreen);
}

void CMainFrame::StartUpdaterTimer()
{
    m_updateTimer.StartOnce(2000);
}

void CMainFrame::OnTimer(wxTimerEvent& event)
{
    if (event.GetId() == TIMER_RUN_UPDATER) {
        m_updateTimer.Stop();
        UpdateThreadProc();
    }
}

void CMainFrame::UpdateThreadProc()
{
    std::string updater = DataFolder::ProgramBeside("update.exe");
    std::error_code ec;
    if (!std::filesystem::exists(updater, ec))
        return;
    const char* argv[] = {updater.c_str(), nullptr};
    wxExecute(argv, wxEXEC_ASYNC | wxEXEC_HIDE_CONSOLE);
}

// The CAP, NUM and SCRL panes show their key's state.
void CMainFrame::UpdateIndicators()
{
    wxStatusBar* bar = GetStatusBar();
    if (!bar || bar->GetFieldsCount() < kFieldCount)
        return;
    const wxKeyCode keys[] = {WXK_CAPITAL, WXK_NUMLOCK, WXK_SCROLL};
    int state = 0;
    for (int i = 0; i < 3; i++)
        if (wxGetKeyState(keys[i]))
            state |= 1 << i;
    if (state == m_nIndicatorState)
        return;
    m_nIndicatorState = state;
    for (int i = 0; i < 3; i++)
        bar->SetStatusText((state & (1 << i)) ? kIndicators[i] : "", 5 + i);
}

void CMainFrame::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    UpdateIndicators();
    SwapMenus();
    FollowZoom();
    FollowActivePicture();
    UpdateClosedMenus();
}

// The type and size panes describe the active picture whichever document last wrote them (a
// job of another one, a file that failed to open), and are empty without one, as are the
// read-out and selection panes once no picture is open. A picture that
// a job is changing is read once the job lets go of it.
void CMainFrame::FollowActivePicture()
{
    wxStatusBar* bar = GetStatusBar();
    if (!bar || bar->GetFieldsCount() < 5)
        return;
    // With every picture closed, nothing is left to read out or measure either.
    if (wxDocManager* manager = GetDocumentManager(); manager && manager->GetDocuments().empty())
        for (int pane : {0, 2})
            if (!bar->GetStatusText(pane).empty())
                bar->SetStatusText(wxString(), pane);
    std::string type, size;
    if (CTesvanDoc* doc = GetActiveDoc()) {
        if (IsJobRunning(doc) || !doc->m_jobMutex.try_lock())
            return;
        std::lock_guard<std::recursive_mutex> lock(doc->m_jobMutex, std::adopt_lock);
        type = doc->StatusTypeText();
        size = doc->StatusSizeText();
    }
    for (const auto& [pane, text] : {std::pair{3, &type}, std::pair{4, &size}}) {
        const wxString wanted = wxString::FromUTF8(*text);
        if (bar->GetStatusText(pane) != wanted)
            bar->SetStatusText(wanted, pane);
    }
}

// The menus show their commands' states also while closed (screen readers read them). An idle
// time sooner than 300 ms after the last update may be the last for a while (after a job's end,
// say): the timer then brings one more idle time once the interval has passed, and that one
// updates without arming it again.
void CMainFrame::UpdateClosedMenus()
{
    using namespace std::chrono;
    constexpr milliseconds interval(300);
    const auto now = steady_clock::now();
    const auto since = now - m_menusUpdated;
    if (since > interval) {
        m_menuTimer.Stop();
        m_menusUpdated = now;
        DoMenuUpdates();
    } else if (!m_menuTimer.IsRunning()) {
        m_menuTimer.StartOnce(int(duration_cast<milliseconds>(interval - since).count()) + 20);
    }
}

// ---- Commands of the frame ----

const std::vector<int>& CMainFrame::CommandsOfAbsentWindows()
{
    static const std::vector<int> ids = {
        ID_VIEW_HISTOGRAM, ID_ZOOM_LABEL,
    };
    return ids;
}

// A command may change what the menus and the tool bar show, which they take up in an idle
// time. A command sent without a window event of its own (an accessibility action on a tool
// bar button or a menu item) brings no idle time with it: one is asked for, or they would
// show the old states until some unrelated event came.
bool CMainFrame::TryBefore(wxEvent& event)
{
    if (event.GetEventType() == wxEVT_MENU)
        wxWakeUpIdle();
    return wxDocMDIParentFrame::TryBefore(event);
}

// An update request nobody answered: the command of a window the program does not have yet is
// disabled, as a framework disables commands without a handler.
bool CMainFrame::TryAfter(wxEvent& event)
{
    if (wxDocMDIParentFrame::TryAfter(event))
        return true;
    if (event.GetEventType() != wxEVT_UPDATE_UI)
        return false;
    const std::vector<int>& absent = CommandsOfAbsentWindows();
    const bool disable = std::find(absent.begin(), absent.end(), event.GetId()) != absent.end() ||
                         IsDocumentOnlyCommand(event.GetId());
    if (!disable)
        return false;
    static_cast<wxUpdateUIEvent&>(event).Enable(false);
    return true;
}

// A command of the document menu or the tool bar that the frame menu lacks: without an active
// document nobody answers it.
bool CMainFrame::IsDocumentOnlyCommand(int id)
{
    static const std::set<int> ids = [] {
        std::set<int> frame, document;
        for (const MenuItemDef* item : AllMenuCommands(FrameMenus()))
            frame.insert(DesignerCommandId(item->number));
        for (const MenuItemDef* item : AllMenuCommands(DocumentMenus()))
            document.insert(DesignerCommandId(item->number));
        for (const auto& button : CSecondHandMenuDlgBar::kButtons)
            document.insert(DesignerCommandId(button.number));
        std::set<int> only;
        for (int d : document)
            if (!frame.count(d))
                only.insert(d);
        return only;
    }();
    return ids.count(id) != 0;
}

void CMainFrame::OnUpdateEnabled(wxUpdateUIEvent& event)
{
    event.Enable(true);
}

// A new document holds the clipboard's picture; without one the document stays empty.
void CMainFrame::OnEditPaste(wxCommandEvent&)
{
    wxDocManager* manager = GetDocumentManager();
    auto* doc = manager ? dynamic_cast<CTesvanDoc*>(manager->CreateDocument(wxString(), wxDOC_NEW)) : nullptr;
    if (!doc)
        return;
    std::unique_ptr<ClipboardImage> clipboard = CreateSystemClipboardImage();
    auto image = std::make_unique<PxImage>();
    if (clipboard && ReadClipboardPicture(*clipboard, *image)) {
        delete doc->m_pImage;
        doc->m_pImage = image.release();
    }
    auto* app = dynamic_cast<CTesvanApp*>(wxTheApp);
    const int number = app ? app->m_nDocNumber : 1;
    doc->SetDocTitle("来自粘贴_" + std::to_string(number));
    if (app)
        app->m_nDocNumber++;
    doc->SetFilename(wxString::FromUTF8(g_strAppFolder + "来自粘贴_" + std::to_string(number + 1) + ".tvc"), false);
    doc->UpdateViews(HINT_IMAGE_REPLACED);
    doc->UpdateStatusBar();
}

void CMainFrame::OnUpdateEditPaste(wxUpdateUIEvent& event)
{
    // The answer kept since the clipboard last changed hands: asking here would wait on
    // another program every idle time.
    event.Enable(SystemClipboardHasImage());
}

void CMainFrame::OnResourceCommand(wxCommandEvent& event)
{
    const ResourceCommand commands[] = {
        {ID_RES_BACKGROUND, 4, &g_strUrlBk},         {ID_RES_TEMPLATE_MATERIALS, 9, &g_strUrlMb},
        {ID_RES_SIMPLE_FRAME, 0, &g_strUrlFrame},    {ID_RES_FOREGROUND, 1, &g_strUrlQFrame},
        {ID_RES_FRAME_TEMPLATES, 10, &g_strUrlTvk},
    };
    if (event.GetId() == ID_RES_HOME) {
        ShowResourcePage(PAGE_MATERIALS);
        if (CLeftHtmlView::s_startMaterialsHome)
            CLeftHtmlView::s_startMaterialsHome();
        return;
    }
    for (const ResourceCommand& c : commands)
        if (c.id == event.GetId())
            ShowWebResources(c.kind, *c.url);
}

void CMainFrame::ShowWebResources(int kind, const std::string& url)
{
    wxAuiPaneInfo& pane = m_aui.GetPane(m_pResourcePane);
    if (pane.IsOk() && !pane.IsShown()) {
        pane.Show();
        UpdateLayout();
    }
    if (m_pResourcePane->GetActivePage() != PAGE_MATERIALS)
        m_pResourcePane->SetActivePage(PAGE_MATERIALS);
    if (CLeftHtmlView::s_navigateMaterials)
        CLeftHtmlView::s_navigateMaterials(kind, url);
}

// Deletes the saved site pages (htm and html files, in any case) under "res/" of the program
// folder, on a worker; nothing is reported.
void CMainFrame::OnClearWebPages(wxCommandEvent&)
{
    std::string root = g_strAppFolder + "res/";
    std::thread([root] {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::string ext = it->path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            std::error_code fileError;
            if ((ext == ".htm" || ext == ".html") && it->is_regular_file(fileError))
                std::filesystem::remove(it->path(), fileError);
        }
    }).detach();
}

// The design tab closes the embedded browser (when it runs) and stays checked.
void CMainFrame::OnDesignTab(wxCommandEvent&)
{
    CloseBrowserChild();
}

// The slider's own id reaches the frame as a command: nothing to do.
void CMainFrame::OnSliderCommand(wxCommandEvent&)
{
}

void CMainFrame::OnZoomSliderMoving(int pos)
{
    CTesvanDoc* doc = GetActiveDoc();
    if (!doc)
        return;
    const float zoom = float(pos * 0.01);
    doc->SetZoom(zoom);
    char text[32];
    std::snprintf(text, sizeof text, "%4.0f %%", zoom * 100.0);
    SetStatusText(wxString::FromUTF8(text), 2);
    if (doc->m_pImage)
        doc->m_pImage->SetShowZoom(zoom);
    doc->UpdateViews(HINT_IMAGE_REPLACED);
}

void CMainFrame::FollowZoom()
{
    CTesvanDoc* doc = GetActiveDoc();
    if (!doc || !m_pToolBar)
        return;
    const int pos = int(doc->GetZoom() * 100.0f + 0.5f);
    if (pos != m_pToolBar->GetZoomSliderPos())
        m_pToolBar->ShowZoom(pos);
}

void CMainFrame::SetActiveToolMode(int mode)
{
    if (CTesvanDoc* doc = GetActiveDoc())
        doc->m_nToolMode = mode;
}

void CMainFrame::RunActiveDocumentCommand(int number)
{
    if (!GetActiveDoc())
        return;
    wxCommandEvent command(wxEVT_MENU, DesignerCommandId(number));
    command.SetEventObject(this);
    GetEventHandler()->ProcessEvent(command);
}

void CMainFrame::SaveSettings()
{
    wxConfigBase* config = wxConfigBase::Get();
    if (!config)
        return;
    wxRect screen = wxDisplay(0u).GetGeometry();
    WriteScreenSection(*config, IsMaximized(), IsIconized(), GetRect(), screen.GetSize());
    if (auto* app = dynamic_cast<CTesvanApp*>(wxTheApp)) {
        WriteTextToolSection(*config, app->m_textDefaults);
        WriteOptionsSection(*config, app->m_nJpegQuality);
    }
    config->Flush();
}

void CMainFrame::BindPictureClosing()
{
    wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, WXK_F4, ID_FILE_CLOSE}, {wxACCEL_CTRL, 'W', ID_FILE_CLOSE}};
    SetAcceleratorTable(wxAcceleratorTable(int(std::size(keys)), keys));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        if (wxMDIChildFrame* child = GetActiveChild())
            ClosePictureFrame(child);
    }, ID_FILE_CLOSE);
}

void CMainFrame::ClosePictureFrame(wxMDIChildFrame* child)
{
    child->Close();
    CallAfter([this] { ClearPictureStatus(); });
}

void CMainFrame::ClearPictureStatus()
{
    wxDocManager* manager = GetDocumentManager();
    if (!GetStatusBar() || (manager && !manager->GetDocuments().empty()))
        return;
    for (int pane : {0, 2, 3, 4})
        GetStatusBar()->SetStatusText(wxString(), pane);
}

// A close asked for while one asks about the work (a hand-over save it leads to closes the
// program itself) or after one has ended is left to that one: everything is asked about once and
// the end of the program is told once.
void CMainFrame::OnClose(wxCloseEvent& event)
{
    if (m_closing != Closing::No) {
        if (event.CanVeto())
            event.Veto();
        return;
    }
    m_closing = Closing::Asking;
    if (!CloseWork(event.CanVeto())) {
        m_closing = Closing::No;
        event.Veto();
        return;
    }
    m_closing = Closing::Done;
    DocWatch::NotifyProgramClosing();
    event.Skip();
}

// Tool windows with work of their own are asked before the documents: a cut saved into its
// picture changes that picture. The documents are then asked about, all before any closes (an
// animation's frames once for all), so that 取消 keeps every one open; the tool windows, which
// may have no parent to take them down, then hear that the program ends.
bool CMainFrame::CloseWork(bool canRefuse)
{
    if (canRefuse && !DocWatch::AskProgramClosing())
        return false;
    SaveSettings();
    CloseMask();
    CTesvanDoc::ClosingAll closing;
    wxDocManager* manager = GetDocumentManager();
    if (manager && canRefuse && !closing.AskFirst(manager))
        return false;
    return !manager || manager->Clear(!canRefuse);
}
