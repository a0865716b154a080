// The main frame: construction, panes, layout, full screen and the settings written at close.
#include "CMainFrame.h"

#include "AppGlobals.h"
#include "CCreateMbDlg.h"
#include "CDockPageBar.h"
#include "CLeftHtmlView.h"
#include "CMbLoadImageDlg.h"
#include "CMdiClientWnd.h"
#include "CSecondHandMenuDlgBar.h"
#include "CTesvanApp.h"
#include "CTesvanDoc.h"
#include "CTextInputDlg.h"
#include "CTopHandMenuDlgBar.h"
#include "CTxtzDlg.h"
#include "CWindowMaskDlg.h"
#include "DataFolder.h"
#include "DesignerProfile.h"
#include "DesktopShortcut.h"
#include "FatalMessage.h"
#include "LayeredFiles.h"
#include "PxImage.h"
#include "ShellIds.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include <wx/aui/dockart.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

wxBEGIN_EVENT_TABLE(CMainFrame, wxDocMDIParentFrame)
    EVT_CLOSE(CMainFrame::OnClose)
    EVT_IDLE(CMainFrame::OnIdle)
    EVT_TIMER(TIMER_RUN_UPDATER, CMainFrame::OnTimer)
    EVT_USER_MESSAGE(WM_RESOURCE_PAGE_CHANGED, CMainFrame::OnResourcePageChanged)
    EVT_AUI_PANE_CLOSE(CMainFrame::OnPaneClose)
    EVT_MENU(ID_VIEW_FULLSCREEN, CMainFrame::OnFullScreen)
    EVT_UPDATE_UI(ID_VIEW_FULLSCREEN, CMainFrame::OnUpdateFullScreen)
wxEND_EVENT_TABLE()

namespace {

const wxColour kStatusBackground(0xA9, 0xA9, 0xA9);

// Widths of the status panes 1 to 4 come from blank texts, as the resource strings give them.
constexpr int kPaneBlanks[] = {6, 38, 8, 18};
const char* const kIndicators[] = {"CAP", "NUM", "SCRL"};
constexpr int kFieldCount = 8;

constexpr int kProgressLeft = 200;
constexpr int kProgressTop = 2;
constexpr int kProgressWidth = 203;
constexpr int kProgressHeight = 17;

const char* const kPageTitles[] = {"素材", "调整", "制套版", "浏览图片"};

// The docking layout takes the size events of an MDI frame for itself; this handler sits in
// front of it, so the frame's own sizing runs too.
class CFrameSizeHook : public wxEvtHandler {
public:
    explicit CFrameSizeHook(std::function<void(wxSizeEvent&)> onSize) : m_onSize(std::move(onSize))
    {
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            m_onSize(event);
            event.Skip();
        });
    }

private:
    std::function<void(wxSizeEvent&)> m_onSize;
};

wxString Utf8(const char* text)
{
    return wxString::FromUTF8(text);
}

} // namespace

CMainFrame::CMainFrame() : m_updateTimer(this, TIMER_RUN_UPDATER)
{
}

CMainFrame::~CMainFrame()
{
    StopBatch();
    if (m_pSizeHook) {
        RemoveEventHandler(m_pSizeHook);
        delete m_pSizeHook;
    }
    m_aui.UnInit();
    delete m_pMdiClient;
    delete m_pDefaultFrame;
}

bool CMainFrame::Create(wxDocManager* manager)
{
    wxRect work = wxDisplay(0u).GetClientArea();
    if (!wxDocMDIParentFrame::Create(manager, nullptr, wxID_ANY, Utf8(kTitle), work.GetTopLeft(),
                                     work.GetSize(), wxDEFAULT_FRAME_STYLE | wxFRAME_NO_WINDOW_MENU))
        return false;
    SetTitle(Utf8(kTitle));
    SetBackgroundColour(CMdiClientWnd::Background());
    m_aui.SetManagedWindow(this);
    m_aui.GetArtProvider()->SetMetric(wxAUI_DOCKART_PANE_BORDER_SIZE, 0);
    m_pSizeHook = new CFrameSizeHook([this](wxSizeEvent& event) { OnSize(event); });
    PushEventHandler(m_pSizeHook);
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
    BindEffectHub();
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
    // File managers watch the desktop folder themselves: a new launcher needs no announcement.
    CreateDesktopShortcut(DataFolder::ProgramBeside(kShortcutTarget), DesktopLauncherPath(kShortcutName));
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
    m_aui.AddPane(m_pResourcePane, wxAuiPaneInfo().Name("resources").Caption(Utf8(kResourcePaneTitle))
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
    for (int i = 0; i < 4; i++)
        if (!m_pResourcePane->AddPage(pages[i], Utf8(kPageTitles[i]), icon))
            return false;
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
    if (!std::filesystem::is_regular_file(path, ec) || !LoadLayeredFile(path, *m_pDefaultFrame, &error)) {
        std::fprintf(stderr, "Tesvan: %s: %s\n", path.c_str(), error.c_str());
        ReportMissingProgramFile(this, Utf8(kMissingDefaultFrameText));
        return false;
    }
    return true;
}

void CMainFrame::CreateMenus()
{
    auto* file = new wxMenu;
    file->Append(wxID_OPEN, Utf8("打开...\tCtrl+O"));
    file->Append(wxID_SAVE, Utf8("保存\tCtrl+S"));
    file->Append(wxID_SAVEAS, Utf8("另存为...\tCtrl+Shift+S"));
    file->AppendSeparator();
    file->Append(ID_FILE_CLOSE_ALL, Utf8("关闭所有"));
    file->AppendSeparator();
    file->Append(ID_FILE_PRINT_SETUP, Utf8("打印设置..."));
    file->AppendSeparator();
    file->Append(wxID_EXIT, Utf8("退出(&X)"));
    auto* view = new wxMenu;
    view->AppendCheckItem(ID_VIEW_FULLSCREEN, Utf8("全屏显示"));
    auto* help = new wxMenu;
    help->Append(ID_APP_ABOUT, Utf8("&关于 Tesvan..."));
    auto* bar = new wxMenuBar;
    bar->Append(file, Utf8("文件(&F)"));
    bar->Append(view, Utf8("查看(&V)"));
    bar->Append(help, Utf8("帮助(&H)"));
    SetMenuBar(bar);
    if (wxDocManager* manager = GetDocumentManager()) {
        manager->FileHistoryUseMenu(file);
        manager->FileHistoryAddFilesToMenu(file);
    }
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

void CMainFrame::OnSize(wxSizeEvent&)
{
    if (IsIconized())
        return;
    if (m_pStatusProgress)
        m_pStatusProgress->Move(ProgressBarX(GetClientSize().x), kProgressTop);
}

void CMainFrame::OpenMask()
{
    CloseMask();
    m_pMaskDlg = new CWindowMaskDlg(nullptr);
    if (!m_pMaskDlg->Create(this)) {
        m_pMaskDlg->Destroy();
        m_pMaskDlg = nullptr;
        return;
    }
    m_pMaskDlg->CoverTopOf(this);
}

void CMainFrame::CloseMask()
{
    if (m_pMaskDlg) {
        m_pMaskDlg->OnOK();
        m_pMaskDlg = nullptr;
    }
}

void CMainFrame::OnResourcePageChanged(CUserMessageEvent& event)
{
    if (event.m_wParam == PAGE_ADJUST)
        OpenMask();
    else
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

void CMainFrame::OnClose(wxCloseEvent& event)
{
    SaveSettings();
    CloseMask();
    event.Skip();
}
