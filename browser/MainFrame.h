// The browser's frame: a borderless child of the caller's window with the tab bar, a hidden
// address field and the pages, the frame-wide settings, the keys, and the reader of the
// addresses that callers and second starts send (COPYDATA_NAVIGATE).
#pragma once

#include "ChannelMessage.h"

#include <cstdint>
#include <functional>
#include <string>
#include <wx/fdrepdlg.h>
#include <wx/panel.h>
#include <wx/timer.h>

class CContainerView;
class CFlatTabCtrl;
class CIEView;
class CTopHandMenuDlgBar;
class wxComboBox;
class wxDialog;
typedef struct _WebKitWebView WebKitWebView;
class wxNotifyEvent;

class CMainFrame : public wxPanel {
public:
    // Reads "ActiveNewWnd" and "ShowTitle" from the profile and builds the bar, the address
    // field and the container of the pages.
    CMainFrame(wxWindow* parent, const std::string& profilePath);
    ~CMainFrame() override;

    // The container's first page, labelled "请稍候……".
    void OnInitialUpdate();

    // Messages of the channel addressed to the frame's window.
    int64_t OnChannelMessage(const ChannelMessage& message);
    // COPYDATA_NAVIGATE: a new page that goes to the address.
    void OnCopyData(const std::string& address);
    // WM_BROWSER_NEWPAGE: a new page with its tab; shown when ActiveNewWnd is set. With an
    // opener, the page is the new window that the opener's page opens.
    CIEView* OnNewPage(WebKitWebView* opener = nullptr);
    // Closes the page of the selected tab; false when it replaced the last page by a blank one.
    bool ClosePage();
    // A page whose script closed its window; the shown page stays shown (unless it is the one).
    void ClosePageOf(CIEView* page);
    // A note to the user that does not stop the pages (one at a time; a new one replaces it).
    void ShowMessage(const wxString& text);
    wxDialog* GetMessageDialog() const { return m_pMessageDlg; }
    // WM_CLOSE: writes the settings and ends the frame.
    void CloseFrame();
    // The frame closes itself after the archive report it is about to send: its window leaves
    // the caller's reach first, so that the caller keeps the next address for a browser of its
    // own rather than hand it to this one.
    void WithdrawBeforeClosing();

    CIEView* GetActivePage() const;
    // Shows the page of the selected tab and takes over its address and text zoom.
    void SyncWithSelectedTab();

    // Kept current by the shown page.
    void SetAddressText(const wxString& address);
    void SetZoomLevel(int level) { m_nZoomLevel = level * 10 + 1; }
    void SetNavigationState(bool canGoBack, bool canGoForward);

    CFlatTabCtrl* GetTabCtrl() const;
    CContainerView* GetContainerView() const { return m_pContainerView; }
    wxComboBox* GetAddressField() const { return m_wndAddress; }
    wxFindReplaceDialog* GetFindDialog() const { return m_pFindDlg; }

    int m_nActiveNewWnd = 1;
    int m_nShowTitle = 1;
    int m_nZoomLevel = 21;
    int m_nCanGoBack = 0;
    int m_nCanGoForward = 0;
    bool m_bReady = false;
    // Set by the program: the frame has closed; it takes no more commands; a page was clicked
    // (ask for the focus).
    std::function<void()> m_onClosed;
    std::function<void()> m_onWithdraw;
    std::function<void()> m_onPageClicked;

private:
    void ReadSettings();
    void WriteSettings();
    void SetupAccelerators();
    bool AddressHasFocus() const;

    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnTabSelChange(wxNotifyEvent& event);
    void OnEditCut(wxCommandEvent& event);
    void OnEditCopy(wxCommandEvent& event);
    void OnEditPaste(wxCommandEvent& event);
    void OnEditSelectAll(wxCommandEvent& event);
    void OnEditFind(wxCommandEvent& event);
    void OnFileSaveAs(wxCommandEvent& event);
    void OnNewWindow(wxCommandEvent& event);
    void OnClosePage(wxCommandEvent& event);
    void OnCloseAllPages(wxCommandEvent& event);
    void OnPageCommand(wxCommandEvent& event);
    void OnZoom(wxCommandEvent& event);
    void OnToggleAddressBar(wxCommandEvent& event);
    void OnAddressGo(wxCommandEvent& event);
    void OnAddressSelected(wxCommandEvent& event);
    void OnToggleShowTitle(wxCommandEvent& event);
    void OnToggleActiveNewWnd(wxCommandEvent& event);
    void OnShowMainFrame(wxCommandEvent& event);
    void OnIgnoredKey(wxCommandEvent& event);
    void OnFind(wxFindDialogEvent& event);
    void OnFindClose(wxFindDialogEvent& event);

    std::string m_strProfile;
    CTopHandMenuDlgBar* m_wndDlgBar = nullptr;
    wxComboBox* m_wndAddress = nullptr;
    CContainerView* m_pContainerView = nullptr;
    wxTimer m_timerReady;
    wxFindReplaceData m_findData;
    wxFindReplaceDialog* m_pFindDlg = nullptr;
    wxDialog* m_pMessageDlg = nullptr;
    bool m_bClosed = false;

    wxDECLARE_EVENT_TABLE();
};
