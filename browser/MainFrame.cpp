// The browser frame: layout, settings, keys, commands and the page operations that keep the
// pages and the tabs in step.
#include "MainFrame.h"

#include "BrowserIds.h"
#include "Clipboard.h"
#include "ContainerView.h"
#include "FlatTabCtrl.h"
#include "IEView.h"
#include "TopHandMenuDlgBar.h"
#include "ViewManView.h"
#include "WorkAreaFit.h"
#include "WrapText.h"

#include <utility>

#include <wx/combobox.h>
#include <wx/fileconf.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/log.h>
#include <wx/sizer.h>

// Runs the browser's panel: it builds the tab bar, address field and page container, then turns
// keys, menu commands, tab changes and channel messages into work on the pages. Pages and tabs are
// two separate lists matched by position, so a tab's index also serves as its page's index, and
// code that adds or removes a page must do the same to its tab. SyncWithSelectedTab brings the
// shown page, address and zoom into line with the selection. Settings are read in the constructor
// and written back by CloseFrame.
wxBEGIN_EVENT_TABLE(CMainFrame, wxPanel)
    EVT_SIZE(CMainFrame::OnSize)
    EVT_TIMER(kReadyTimerId, CMainFrame::OnTimer)
    EVT_TCN_SELCHANGE(IDC_FLAT_TAB, CMainFrame::OnTabSelChange)
    EVT_MENU(ID_EDIT_CUT, CMainFrame::OnEditCut)
    EVT_MENU(ID_EDIT_COPY, CMainFrame::OnEditCopy)
    EVT_MENU(ID_EDIT_PASTE, CMainFrame::OnEditPaste)
    EVT_MENU(ID_EDIT_SELECT_ALL, CMainFrame::OnEditSelectAll)
    EVT_MENU(ID_EDIT_FIND, CMainFrame::OnEditFind)
    EVT_MENU(ID_FILE_SAVE_AS, CMainFrame::OnFileSaveAs)
    EVT_MENU(ID_FILE_NEW_WINDOW, CMainFrame::OnNewWindow)
    EVT_MENU(ID_CLOSE_PAGE, CMainFrame::OnClosePage)
    EVT_MENU(ID_CLOSE_ALL_PAGES, CMainFrame::OnCloseAllPages)
    EVT_MENU(ID_VIEW_STOP, CMainFrame::OnPageCommand)
    EVT_MENU(ID_VIEW_REFRESH, CMainFrame::OnPageCommand)
    EVT_MENU(ID_GO_HOME, CMainFrame::OnPageCommand)
    EVT_MENU(ID_GO_SEARCH, CMainFrame::OnPageCommand)
    EVT_MENU(ID_FILE_PRINT, CMainFrame::OnPageCommand)
    EVT_MENU_RANGE(ID_ZOOM_LARGEST, ID_ZOOM_SMALLEST, CMainFrame::OnZoom)
    EVT_MENU(ID_VIEW_ADDRESS_BAR, CMainFrame::OnToggleAddressBar)
    EVT_MENU(ID_ADDRESS_GO, CMainFrame::OnAddressGo)
    EVT_TEXT_ENTER(IDC_ADDRESS, CMainFrame::OnAddressGo)
    EVT_COMBOBOX(IDC_ADDRESS, CMainFrame::OnAddressSelected)
    EVT_MENU(ID_VIEW_PAGE_TITLE, CMainFrame::OnToggleShowTitle)
    EVT_MENU(ID_ALWAYS_ACTIVATE_NEW, CMainFrame::OnToggleActiveNewWnd)
    EVT_MENU(ID_SHOW_MAIN_FRAME, CMainFrame::OnShowMainFrame)
    EVT_MENU(ID_FILE_OPEN, CMainFrame::OnIgnoredKey)
    EVT_MENU(ID_EDIT_BACKSPACE, CMainFrame::OnIgnoredKey)
    EVT_MENU(ID_EDIT_CUT_ALT, CMainFrame::OnIgnoredKey)
    EVT_MENU(ID_EDIT_COPY_ALT, CMainFrame::OnIgnoredKey)
    EVT_MENU(ID_EDIT_PASTE_ALT, CMainFrame::OnIgnoredKey)
    EVT_MENU(ID_NEXT_PANE, CMainFrame::OnIgnoredKey)
    EVT_MENU(ID_PREV_PANE, CMainFrame::OnIgnoredKey)
    EVT_FIND(wxID_ANY, CMainFrame::OnFind)
    EVT_FIND_NEXT(wxID_ANY, CMainFrame::OnFind)
    EVT_FIND_CLOSE(wxID_ANY, CMainFrame::OnFindClose)
wxEND_EVENT_TABLE()

namespace {

constexpr const char* kActiveNewWndKey = "/OExplore/ActiveNewWnd";
constexpr const char* kShowTitleKey = "/OExplore/ShowTitle";
constexpr size_t kPasteLimit = 1022;
// The note's margins, room left for a window manager's frame, and the most of a text it shows.
constexpr int kNoteMargin = 10;
constexpr int kNoteFrameAllowance = 20;
constexpr size_t kNoteMaxLength = 2000;

} // namespace

CMainFrame::CMainFrame(wxWindow* parent, const std::string& profilePath)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
              kFrameClassName)
    , m_strProfile(profilePath)
    , m_timerReady(this, kReadyTimerId)
{
    ReadSettings();
    // Until this timer fires, m_bReady stays false and OnSize only lays the children out, leaving
    // the selected tab's page alone.
    m_timerReady.StartOnce(kReadyDelayMs);

    m_wndDlgBar = new CTopHandMenuDlgBar(this, IDC_TAB_BAR);
    m_wndAddress = new wxComboBox(this, IDC_ADDRESS, wxEmptyString, wxDefaultPosition,
                                  wxSize(400, -1), 0, nullptr, wxCB_DROPDOWN | wxTE_PROCESS_ENTER);
    // The sizer gives a hidden window no room, so the field takes no space until
    // OnToggleAddressBar shows it.
    m_wndAddress->Hide();
    m_pContainerView = new CContainerView(this);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_wndDlgBar, 0, wxEXPAND);
    sizer->Add(m_wndAddress, 0, wxEXPAND);
    sizer->Add(m_pContainerView, 1, wxEXPAND);
    SetSizer(sizer);
    SetupAccelerators();
}

CMainFrame::~CMainFrame()
{
    if (m_pFindDlg)
        m_pFindDlg->Destroy();
    if (m_pMessageDlg)
        m_pMessageDlg->Destroy();
}

void CMainFrame::ReadSettings()
{
    wxFileConfig config(wxEmptyString, wxEmptyString, m_strProfile, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    m_nActiveNewWnd = int(config.ReadLong(kActiveNewWndKey, 1));
    m_nShowTitle = int(config.ReadLong(kShowTitleKey, 1));
}

void CMainFrame::WriteSettings()
{
    // The file cannot be written into a missing folder, so the whole path is made first, open to
    // the user alone.
    wxFileName::Mkdir(wxFileName(m_strProfile).GetPath(), 0700, wxPATH_MKDIR_FULL);
    // Opening the file loads the entries it already holds, so writing these two keeps the rest.
    wxFileConfig config(wxEmptyString, wxEmptyString, m_strProfile, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    config.Write(kShowTitleKey, long(m_nShowTitle));
    config.Write(kActiveNewWndKey, long(m_nActiveNewWnd));
    if (!config.Flush())
        wxLogError("The browser settings could not be written to %s", m_strProfile);
}

void CMainFrame::SetupAccelerators()
{
    const wxAcceleratorEntry entries[] = {
        { wxACCEL_CTRL, 'A', ID_EDIT_SELECT_ALL },
        { wxACCEL_CTRL, 'C', ID_EDIT_COPY },
        { wxACCEL_CTRL, 'F', ID_EDIT_FIND },
        { wxACCEL_CTRL, 'N', ID_FILE_NEW_WINDOW },
        { wxACCEL_CTRL, 'O', ID_FILE_OPEN },
        { wxACCEL_CTRL, 'S', ID_FILE_SAVE_AS },
        { wxACCEL_CTRL, 'V', ID_EDIT_PASTE },
        { wxACCEL_ALT, WXK_BACK, ID_EDIT_BACKSPACE },
        { wxACCEL_SHIFT, WXK_DELETE, ID_EDIT_CUT_ALT },
        { wxACCEL_CTRL, WXK_F4, ID_CLOSE_PAGE },
        { wxACCEL_NORMAL, WXK_F6, ID_NEXT_PANE },
        { wxACCEL_SHIFT, WXK_F6, ID_PREV_PANE },
        { wxACCEL_CTRL, WXK_F8, ID_CLOSE_ALL_PAGES },
        { wxACCEL_CTRL, WXK_INSERT, ID_EDIT_COPY_ALT },
        { wxACCEL_SHIFT, WXK_INSERT, ID_EDIT_PASTE_ALT },
        { wxACCEL_CTRL, 'X', ID_EDIT_CUT },
    };
    SetAcceleratorTable(wxAcceleratorTable(int(WXSIZEOF(entries)), entries));
}

CFlatTabCtrl* CMainFrame::GetTabCtrl() const
{
    return m_wndDlgBar->GetTabCtrl();
}

CIEView* CMainFrame::GetActivePage() const
{
    return m_pContainerView ? m_pContainerView->GetActivePage() : nullptr;
}

void CMainFrame::OnInitialUpdate()
{
    m_pContainerView->OnInitialUpdate();
}

int64_t CMainFrame::OnChannelMessage(const ChannelMessage& message)
{
    switch (message.command) {
    case ChannelCommand::CopyData:
        OnCopyData(message.Text());
        break;
    case ChannelCommand::Close:
        CloseFrame();
        break;
    default:
        // Moving and sizing are the caller's: it moves the socket the frame lives in.
        break;
    }
    return 0;
}

void CMainFrame::OnCopyData(const std::string& address)
{
    if (CIEView* page = OnNewPage())
        page->Navigate(wxString::FromUTF8(address));
}

CIEView* CMainFrame::OnNewPage(WebKitWebView* opener)
{
    CIEView* page = m_pContainerView->AddPage(opener);
    if (!page)
        return nullptr;
    CFlatTabCtrl* tabs = GetTabCtrl();
    tabs->InsertItem(tabs->GetItemCount(), wxString::FromUTF8(kWaitLabel), page);
    if (m_nActiveNewWnd) {
        // The new page is taken as the last in the manager, as its tab is the last in the control:
        // with three pages already open, both get index 3. With the setting off, this step is
        // passed over and the selection stays where it was.
        int last = m_pContainerView->GetPageManager()->GetPageCount() - 1;
        m_pContainerView->ActivatePage(last);
        tabs->SetCurSel(tabs->GetItemCount() - 1);
    }
    return page;
}

bool CMainFrame::ClosePage()
{
    CFlatTabCtrl* tabs = GetTabCtrl();
    CViewManView* pages = m_pContainerView->GetPageManager();
    if (tabs->GetItemCount() > 1) {
        int index = tabs->GetCurSel();
        // The page goes before its tab, because DeleteItem's notification leads to
        // SyncWithSelectedTab, which looks up a page by tab index. With pages A, B and C and B
        // closed, C is already page 1 when tab 1 is looked up.
        if (pages->RemovePage(index)) {
            tabs->DeleteItem(index);   // its notifications show the page of the new selection
            tabs->SelectItemByData(GetActivePage());
        }
        return true;
    }
    tabs->DeleteItem(0);
    pages->RemovePage(0);
    if (CIEView* fresh = OnNewPage()) {
        // OnNewPage shows the page only when ActiveNewWnd is set; here it must be shown either
        // way, since no other page is left.
        m_pContainerView->ActivatePage(pages->IndexOf(fresh));
        tabs->SelectItemByData(fresh);
        fresh->Navigate(kHomePage);
    }
    return false;
}

void CMainFrame::ClosePageOf(CIEView* page)
{
    // Only the page whose script closed its window goes, even when another tab is selected.
    CFlatTabCtrl* tabs = GetTabCtrl();
    CViewManView* pages = m_pContainerView->GetPageManager();
    int index = pages->IndexOf(page);
    if (index < 0)
        return;
    // ClosePage works on the selected tab or the last one left, so it serves both cases, including
    // the fresh page that follows the last.
    if (index == tabs->GetCurSel() || tabs->GetItemCount() <= 1) {
        ClosePage();
        return;
    }
    // The selection stays on the shown page's tab as the tabs before it move up, so the
    // tab control's notification shows that page again.
    CIEView* shown = GetActivePage();
    // Indexes after the removed page drop by one, so the shown page's tab is found again by its
    // pointer: with A, B and C open and C shown, closing A moves C from index 2 to 1.
    if (pages->RemovePage(index)) {
        tabs->DeleteItem(index);
        tabs->SelectItemByData(shown);
    }
}

void CMainFrame::ShowMessage(const wxString& text)
{
    if (m_pMessageDlg)
        m_pMessageDlg->Destroy();
    // Modeless: the caller's window and the pages go on while the note is up.
    auto* dialog = new wxDialog(this, wxID_ANY, "TesvanIE");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* icon = new wxStaticBitmap(dialog, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX));
    row->Add(icon, 0, wxALL, kNoteMargin);
    // An address has no spaces for the toolkit to break it at: the text is broken to the width
    // the screen leaves beside the icon, and a very long one (a data address) is cut short.
    const wxRect area = WorkAreaFit::WorkAreaOf(this);
    // The four margins are the left and right ones of the icon and of the label. On an area 1024
    // wide with an icon 32 wide, this leaves 1024 - 32 - 40 - 20 = 932 for the text.
    const int width = area.width - icon->GetBestSize().x - 4 * kNoteMargin - kNoteFrameAllowance;
    auto* label = new wxStaticText(dialog, wxID_ANY, wxEmptyString);
    wxString shown = text.length() > kNoteMaxLength ? text.Left(kNoteMaxLength) + wxString::FromUTF8("…") : text;
    // A label reads "&" as a mnemonic mark; the note shows addresses as they are.
    label->SetLabel(wxControl::EscapeMnemonics(WrapToWidth(*label, shown, width)));
    row->Add(label, 1, wxALL | wxALIGN_CENTER_VERTICAL, kNoteMargin);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 1, wxEXPAND);
    auto* ok = new wxButton(dialog, wxID_OK, wxString::FromUTF8("确定"));
    ok->SetDefault();
    column->Add(ok, 0, wxALL | wxALIGN_RIGHT, kNoteMargin);
    dialog->SetSizerAndFit(column);
    dialog->CentreOnParent();
    WorkAreaFit::FitNow(dialog);
    m_pMessageDlg = dialog;
    auto dismiss = [this, dialog](wxEvent&) {
        // A later note may already have taken the pointer; clearing it then would leave that note
        // unknown to the next ShowMessage and to the destructor.
        if (m_pMessageDlg == dialog)
            m_pMessageDlg = nullptr;
        dialog->Destroy();
    };
    // The OK click climbs from the button to the dialog. This handler takes it ahead of wxDialog's
    // own, which would only hide a modeless dialog and leave it in memory.
    dialog->Bind(wxEVT_BUTTON, dismiss);
    dialog->Bind(wxEVT_CLOSE_WINDOW, dismiss);
    dialog->Show();
    ok->SetFocus();
}

void CMainFrame::CloseFrame()
{
    if (m_bClosed)
        return;
    // Set before the work starts, so a second close, even one that comes from m_onClosed, neither
    // writes the settings again nor calls back twice.
    m_bClosed = true;
    WriteSettings();
    m_timerReady.Stop();
    if (m_onClosed)
        m_onClosed();
}

void CMainFrame::WithdrawBeforeClosing()
{
    // The callback is moved out of the member before it runs, so a second call finds null and does
    // nothing, and a callback that resets the member does not destroy itself while running.
    if (auto withdraw = std::exchange(m_onWithdraw, nullptr))
        withdraw();
}

void CMainFrame::SyncWithSelectedTab()
{
    // The page must change first: GetActivePage below then returns the selected tab's page, the
    // source of address and zoom. With no page, both keep their old values.
    m_pContainerView->ActivatePage(GetTabCtrl()->GetCurSel());
    if (CIEView* page = GetActivePage()) {
        SetAddressText(page->GetLocationURL());
        SetZoomLevel(page->GetZoomLevel());
    }
}

void CMainFrame::SetAddressText(const wxString& address)
{
    m_wndAddress->ChangeValue(address);
}

void CMainFrame::SetNavigationState(bool canGoBack, bool canGoForward)
{
    m_nCanGoBack = canGoBack;
    m_nCanGoForward = canGoForward;
}

bool CMainFrame::AddressHasFocus() const
{
    // The focus can lie in an inner window of the combo box, so its parents are searched as well;
    // with no focus the loop does not start.
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == m_wndAddress)
            return true;
    return false;
}

void CMainFrame::OnSize(wxSizeEvent&)
{
    Layout();
    if (m_bReady && m_wndDlgBar)
        SyncWithSelectedTab();
}

void CMainFrame::OnTimer(wxTimerEvent&)
{
    m_bReady = true;
}

void CMainFrame::OnTabSelChange(wxNotifyEvent&)
{
    SyncWithSelectedTab();
}

void CMainFrame::OnEditCut(wxCommandEvent&)
{
    if (AddressHasFocus()) {
        long from = 0, to = 0;
        m_wndAddress->GetSelection(&from, &to);
        // The selection is removed only after the clipboard has taken it, so a failed copy loses
        // no text. With nothing selected, from equals to and the clipboard keeps what it has.
        if (from != to && CClipboard().SetText(m_wndAddress->GetStringSelection()))
            m_wndAddress->Remove(from, to);
    } else if (CIEView* page = GetActivePage()) {
        page->Cut();
    }
}

void CMainFrame::OnEditCopy(wxCommandEvent&)
{
    if (AddressHasFocus()) {
        long from = 0, to = 0;
        m_wndAddress->GetSelection(&from, &to);
        if (from != to)
            CClipboard().SetText(m_wndAddress->GetStringSelection());
    } else if (CIEView* page = GetActivePage()) {
        page->Copy();
    }
}

void CMainFrame::OnEditPaste(wxCommandEvent&)
{
    if (AddressHasFocus()) {
        std::string text;
        if (CClipboard().GetText(text, kPasteLimit + 1))
            m_wndAddress->WriteText(wxString::FromUTF8(text));
    } else if (CIEView* page = GetActivePage()) {
        page->Paste();
    }
}

void CMainFrame::OnEditSelectAll(wxCommandEvent&)
{
    if (CIEView* page = GetActivePage())
        page->SelectAll();
}

void CMainFrame::OnEditFind(wxCommandEvent&)
{
    if (!GetActivePage())
        return;
    // One dialog is kept and raised again on later requests. It holds a pointer to m_findData,
    // which is a member so that it lasts beyond this call.
    if (!m_pFindDlg)
        m_pFindDlg = new wxFindReplaceDialog(this, &m_findData, wxString::FromUTF8("查找"));
    m_pFindDlg->Show();
    m_pFindDlg->Raise();
}

void CMainFrame::OnFind(wxFindDialogEvent& event)
{
    if (CIEView* page = GetActivePage())
        page->Find(event.GetFindString(), event.GetFlags());
}

void CMainFrame::OnFindClose(wxFindDialogEvent&)
{
    // A closed find dialog is only hidden until its owner destroys it. Clearing the pointer lets
    // the next request build a new one, filled from m_findData with the last search.
    if (m_pFindDlg)
        m_pFindDlg->Destroy();
    m_pFindDlg = nullptr;
}

void CMainFrame::OnFileSaveAs(wxCommandEvent&)
{
    if (CIEView* page = GetActivePage())
        page->SaveAs();
}

void CMainFrame::OnNewWindow(wxCommandEvent&)
{
    OnNewPage();
}

void CMainFrame::OnClosePage(wxCommandEvent&)
{
    ClosePage();
}

void CMainFrame::OnCloseAllPages(wxCommandEvent&)
{
    // With three pages open, two calls close one each and return true; the third replaces the last
    // page and returns false, which ends the loop with one fresh page.
    while (ClosePage()) {
    }
}

void CMainFrame::OnPageCommand(wxCommandEvent& event)
{
    CIEView* page = GetActivePage();
    if (!page)
        return;
    switch (event.GetId()) {
    case ID_VIEW_STOP:
        page->Stop();
        break;
    case ID_VIEW_REFRESH:
        page->Reload();
        break;
    case ID_GO_HOME:
    case ID_GO_SEARCH:
        page->GoHome();   // the system's home and search pages are a blank page here
        break;
    case ID_FILE_PRINT:
        page->Print();
        break;
    }
}

void CMainFrame::OnZoom(wxCommandEvent& event)
{
    // The ids run from largest to smallest, so the subtraction turns them round: the id just
    // before the smallest gives level 1.
    int level = ID_ZOOM_SMALLEST - event.GetId();   // 32787 smallest is level 0
    if (CIEView* page = GetActivePage())
        page->SetZoomLevel(level);
    // The frame stores level * 10 + 1, so level 2 becomes 21, its starting value. It is stored
    // even when no page is open.
    SetZoomLevel(level);
}

void CMainFrame::OnToggleAddressBar(wxCommandEvent&)
{
    m_wndAddress->Show(!m_wndAddress->IsShown());
    // Showing or hiding the field does not move its neighbours; the sizer has to run again to give
    // the pages the changed room.
    Layout();
}

void CMainFrame::OnAddressGo(wxCommandEvent&)
{
    wxString address = m_wndAddress->GetValue();
    if (!address.empty())
        if (CIEView* page = GetActivePage())
            page->Navigate(address);
}

void CMainFrame::OnAddressSelected(wxCommandEvent& event)
{
    wxString address = event.GetString();
    if (!address.empty())
        if (CIEView* page = GetActivePage())
            page->Navigate(address);
}

void CMainFrame::OnToggleShowTitle(wxCommandEvent&)
{
    // The change lives in memory until CloseFrame writes it, and is lost if the frame ends without
    // that call.
    m_nShowTitle = !m_nShowTitle;
}

void CMainFrame::OnToggleActiveNewWnd(wxCommandEvent&)
{
    m_nActiveNewWnd = !m_nActiveNewWnd;
}

void CMainFrame::OnShowMainFrame(wxCommandEvent&)
{
    Show(!IsShown());
}

void CMainFrame::OnIgnoredKey(wxCommandEvent&)
{
    // Keys of the table whose commands nobody handles: taken, so the page does not see them.
}
