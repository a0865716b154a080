// The picture designer's MDI main window: status bar with its progress bar, the top tab bar
// and main tool bar, the docking resource pane with its four pages, the panels that live as
// long as the frame, the default photo frame, the mask window, full-screen mode and the
// settings written at close.
#pragma once

#include "DocRef.h"
#include "EffectHub.h"
#include "ShellServices.h"
#include "UserMessage.h"
#include "WinTypes.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include <wx/aui/framemanager.h>
#include <wx/docmdi.h>
#include <wx/dialog.h>   // complete for the weak reference, which is laid out by its type
#include <wx/timer.h>
#include <wx/weakref.h>

class CCreateMbDlg;
class CDockPageBar;
class CFrameChannel;
class CLeftHtmlView;
class CMbLoadImageDlg;
class CMdiClientWnd;
class CSecondHandMenuDlgBar;
class CTesvanDoc;
class CTxtzEffectDlg;
class CTopHandMenuDlgBar;
class CTxtzDlg;
class CWindowMaskDlg;
class EmbedSocket;
class PxImage;
class wxGauge;

// Sent to the main frame after photos were imported: the filling of the templates starts.
constexpr unsigned WM_AUTO_FILL = 1556;

class CMainFrame : public wxDocMDIParentFrame, public CShellServices, public CEffectHub {
public:
    static constexpr const char* kTitle = "绘绘～ V 2.0 Beta 网店设计专家  泰斯万 网店助理,就是“岚”";
    static constexpr const char* kResourcePaneTitle = "资源窗口";
    static constexpr const char* kDefaultFrameName = "default.tvk";
    static constexpr const char* kMissingDefaultFrameText =
        "未找到默认的相框模板(default.tvk) ,请重新安装!";
    static constexpr const char* kShortcutTarget = "pupu.exe";
    static constexpr const char* kShortcutName = "铺铺";

    CMainFrame();
    ~CMainFrame() override;

    // Makes the window with everything in it; false when any part could not be made (the
    // missing default photo frame has then been reported).
    bool Create(wxDocManager* manager);

    // The document of the active view of the active child frame; null when there is none.
    CTesvanDoc* GetActiveDoc() const override;
    // Screen rectangle of the MDI client area; false before it exists.
    bool GetMDIClientRect(RECT* rect) const override;
    // Shows the resource pane when hidden and activates the page.
    void ShowResourcePage(int page) override;
    void SetResourcePaneShown(bool shown) override;
    // Shows the pane on the materials page and lets the materials view show the resource
    // page of the kind.
    void ShowWebResources(int kind, const std::string& url);
    // The active document's tool, and its layer order (the template panel's buttons run the
    // document's commands 32977 to 32980 through it).
    void SetActiveToolMode(int mode) override;
    void RunActiveDocumentCommand(int number) override;
    // The tool bar's zoom slider moved to a percentage: the active document shows that zoom.
    void OnZoomSliderMoving(int pos);
    // The x and width of the status progress bar: at x = max(client width − 460, 200), kept
    // inside the stretching first pane so the panes beside it stay readable.
    static int ProgressBarX(int clientWidth);
    wxRect ProgressBarRect() const;
    // Commands whose windows are not part of the program yet: their items and buttons stay
    // disabled until a handler of theirs answers their update requests.
    static const std::vector<int>& CommandsOfAbsentWindows();
    static bool IsDocumentOnlyCommand(int id);
    // The menu bar shown while no picture is open, and the one shown while a document is
    // active.
    wxMenuBar* GetFrameMenuBar() const { return m_pFrameMenu; }
    wxMenuBar* GetDocumentMenuBar() const { return m_pDocumentMenu; }
    // Opens the mask over the top of the frame (ending one still open) and closes it.
    void OpenMask() override;
    void CloseMask() override;
    // A window that changed its size (full screen left) loses the mask, a copy of its bars as
    // they were, at once, and gets it again over its new bars once they are drawn.
    void MaskFollowsWindow();
    void LayMaskAgain();
    bool IsMaskOpen() const override { return m_pMaskDlg != nullptr; }
    // Full-screen mode on or off.
    void SetFullScreen(bool on);
    // Closes one picture's frame (the active one for Ctrl+F4 and Ctrl+W, a tab's for its close
    // box), asking about its changes as closing all does.
    void ClosePictureFrame(wxMDIChildFrame* child);
    // With no picture left, the status bar shows nothing of the last one: no pixel read-out,
    // time, format or size.
    void ClearPictureStatus();
    // Timer 777: two seconds after a newer release was announced, the updater runs.
    void StartUpdaterTimer();
    // Runs the updater beside the program, without an argument.
    static void UpdateThreadProc();

    // The open command: the open dialog with preview, then the batch that opens the chosen files.
    void OnOpenFiles();
    // Opens every path of m_strOpenList on a worker, one step at a time, with a step window.
    // Opens the paths given, else those of the comma-separated open list, one by one.
    void StartBatchOpen(std::vector<std::string> paths = {});
    void OnBatchOpenFile(const std::string& path) override;
    // Files named to be opened that are not there are said in one message, once a moment has
    // passed without another.
    void NoteMissingFile(const std::string& path);
    void SayMissingFiles();
    void OpenFileList(const std::string& list) override;
    void QueueDownload(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
                       std::function<void(bool ok)> done) override;
    // Saves every open document as folder + title + "_n." + extension after a save dialog, and
    // puts a chosen photo frame on every open document; each on a worker, one step at a time.
    void StartBatchSave();
    void StartApplyFrameToAll();
    void OnBatchSaveDoc(wxDocument* doc, const std::string& path);
    void OnBatchApplyFrame(wxDocument* doc, const std::string& path);
    void OnBatchDone(uintptr_t wParam, intptr_t lParam);
    // The name of the n-th document of a batch save.
    static std::string BatchSavePath(const std::string& folder, const std::string& title, int number,
                                     const std::string& ext);

    // ---- The embedded browser (CMainFrameBrowser.cpp) ----
    static constexpr const char* kBrowserFrameClass = "TesvanIEFrame";
    // Shows an address in the browser child, starting the browser when there is none.
    void ShowInBrowser(const std::string& address);
    // Closes the browser child (when there is one) and checks the design tab.
    void CloseBrowserChild();
    // The browser reported an archive. It closes itself after that unless its user went on to
    // another page meanwhile; one that closes has left the registry before its report, and an
    // address shown before it is gone waits for it and starts a new browser.
    void OnBrowserReport();
    bool HasBrowserChild() const;
    // Whether the browser child stays up (it runs and is not closing after a report): a
    // picture that opens meanwhile (a late archive's) opens behind it, and the site's tab
    // stays the checked one.
    bool IsBrowserStaying() const;
    // Puts the browser child back over a picture window that opened under it.
    void KeepBrowserOnTop();
    // The browser's rectangle: the client area below the top tab bar.
    wxRect BrowserChildRect() const;

    // The dimmed backdrop with the start wizard, modally (command 33091 and the start).
    void RunStartWizard();
    // The open dialog for a picture that goes straight to the cut-out editor.
    void OpenForCutout(const std::string& folder);
    // Fills the empty placeholders of every open document with the photo panel's unused
    // photos, on a worker, one document at a time, with a step window (CMainFramePanels.cpp).
    void StartAutoFill() override;
    void OnAutoFillRequest();
    // The cartoon face panel, made at its first use.
    void OnCartoonPanel();

    // Writes the "Screen", "TextTool" and "Options" sections of the profile.
    void SaveSettings();

    // Fields other parts of the program read and write.
    std::string m_strArchivePath;
    std::string m_strBatchTitle;
    std::string m_strBatchFolder;
    std::string m_strBatchExt;
    PxImage* m_pDefaultFrame = nullptr;
    std::string m_strOpenList;
    std::atomic<bool> m_bBusy{false};   // batch threads wait on it
    COLORREF m_crSkinColor = 0xC4DAF0;
    int m_nQuickFixKind = -1;
    // The effect hub's state (CMainFrameEffects.cpp).
    double m_dSavedZoom = 1.0;
    double m_dPreviewScale = 1.0;
    POINT m_ptEffectCentre = {};
    int m_nEffectValue1 = 0, m_nEffectValue2 = 0, m_nEffectValue3 = 0;

    // ---- The effect hub (CMainFrameEffects.cpp) ----
    // The placement of an effect dialog: the resource pane's screen rectangle.
    wxRect EffectPlacement() const;
    void RunQuickFix(int kind, int min, int max, int start) override;
    void RunSoftLight() override;
    void RunColorize() override;
    void OpenSoftSkin() override;
    void OpenSoftFocus() override;
    void OpenColorReveal() override;
    void OpenCentredEffect(CTxtzEffectDlg* dialog, int job, int pickTool);
    void OpenSkinRetouch() override;
    void CancelEffect(CTesvanDoc* doc) override;
    void EndEffect(CTesvanDoc* doc) override;
    CTesvanDoc* EffectDoc() const override;
    // The adjustment panel's one-click operations on the active document.
    void RunOneClick(int button) override;
    wxEvtHandler* SliderTarget() override { return this; }
    double SavedZoom() const override { return m_dSavedZoom; }
    double PreviewScale() const override { return m_dPreviewScale; }
    COLORREF SkinColour() const override { return m_crSkinColor; }
    POINT EffectCentre() const override { return m_ptEffectCentre; }
    bool m_bFullScreen = false;

    CTopHandMenuDlgBar* m_pTopBar = nullptr;
    CSecondHandMenuDlgBar* m_pToolBar = nullptr;
    CLeftHtmlView* m_pMaterialsView = nullptr;
    CTxtzDlg* m_pAdjustPanel = nullptr;
    CCreateMbDlg* m_pTemplatePanel = nullptr;
    CMbLoadImageDlg* m_pPhotoPanel = nullptr;
    CDockPageBar* m_pResourcePane = nullptr;
    CWindowMaskDlg* m_pMaskDlg = nullptr;
    // The picture shown when the mask was laid over the frame: the mask ends with it.
    DocRef m_maskDoc;
    DocWatch m_maskWatch{[this](CPictureDoc* doc) {
        if (doc && m_maskDoc.Is(doc))
            CloseMask();
    }};
    wxGauge* m_pStatusProgress = nullptr;

    wxAuiManager& GetAuiManager() { return m_aui; }

protected:
    wxMDIClientWindow* OnCreateClient() override;
    bool TryBefore(wxEvent& event) override;
    bool TryAfter(wxEvent& event) override;

private:
    // Binds the effect hub's messages and the view's picker hooks.
    void BindEffectHub();
    void OnSliderMoving(CUserMessageEvent& event);
    void OnSliderMoved(CUserMessageEvent& event);
    void OnColorizePreview(CUserMessageEvent& event);
    // Opening an effect: the copy put aside, the picture reduced to its on-screen size; false
    // without an active view and document.
    bool BeginEffect(CTesvanDoc*& doc, bool reduce, int followUp);
    // Shows a modeless effect dialog on the document; one is open at a time.
    void ShowModelessEffect(wxDialog* dialog, CTesvanDoc* doc, int tool);
    void CancelOpenEffect();
    DocRef m_effectDoc;
    wxWeakRef<wxDialog> m_effectDialog;
    bool CreateStatusBarPanes();
    bool CreateBars();
    bool CreateResourcePane();
    bool CreateStatusProgress();
    bool CreatePanels();
    bool LoadDefaultFrame();
    void CreateMenus();
    void UpdateLayout();
    void UpdateIndicators();

    void BindOpenCommands();
    void BindPictureClosing();
    void BindBrowserCommands();
    void BindWizardCommands();
    void BindWebPaneRedraw();
    void RedrawWebPanes();
    void OnWizardChoice(CUserMessageEvent& event);
    void StartBrowser(const std::string& address);
    void PlaceBrowserChild();
    void OnBrowserGone();
    bool IsBrowserClosing() const;
    void OnBrowserClosing();
    void BindTemplatePanels();
    void AutoFillTemplates();
    void BatchOpenFiles(std::vector<std::string> paths);
    static std::vector<std::string> SplitOpenList(const std::string& list);
    void StopBatch();
    void StartBatchWorker(int kind, std::function<void()> work);
    void BatchSaveDocs();
    void BatchApplyFrame();
    bool WaitWhileBusy();
    bool RunOnFrame(std::function<void()> work, bool afterDialogs = false);
    bool PauseBatch(int milliseconds);

    void OnSize(wxSizeEvent& event);
    void OnClose(wxCloseEvent& event);
    // Asks about the work left and closes the documents; false when the user keeps them.
    bool CloseWork(bool canRefuse);
    void OnIdle(wxIdleEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnResourcePageChanged(CUserMessageEvent& event);
    void OnPaneClose(wxAuiManagerEvent& event);
    void OnFullScreen(wxCommandEvent& event);
    void OnUpdateFullScreen(wxUpdateUIEvent& event);
    void OnEditPaste(wxCommandEvent& event);
    void OnUpdateEditPaste(wxUpdateUIEvent& event);
    void OnResourceCommand(wxCommandEvent& event);
    void OnUpdateEnabled(wxUpdateUIEvent& event);
    void OnClearWebPages(wxCommandEvent& event);
    void OnDesignTab(wxCommandEvent& event);
    void OnSliderCommand(wxCommandEvent& event);
    // The document menu while a document's frame is active, else the frame menu.
    void SwapMenus();
    // The slider follows the active document's zoom.
    void FollowZoom();
    void FollowActivePicture();
    // The commands' states shown in the closed menus, at most every 300 ms.
    void UpdateClosedMenus();

    wxAuiManager m_aui;
    std::unique_ptr<CFrameChannel> m_pChannel;
    std::unique_ptr<EmbedSocket> m_pBrowserSocket;
    // When the browser was asked to close, or went to close itself (0: not closing), and the
    // address to show once it is gone.
    std::chrono::steady_clock::time_point m_browserClosingSince{};
    std::string m_strAddressAfterBrowser;
    CMdiClientWnd* m_pMdiClient = nullptr;
    wxTimer m_updateTimer;
    wxTimer m_menuTimer;
    wxTimer m_missingTimer;
    wxTimer m_maskTimer;
    std::vector<std::string> m_missingFiles;
    int m_nIndicatorState = -1;
    // How far the program's close has come: a second request meanwhile is left to the first.
    enum class Closing { No, Asking, Done } m_closing = Closing::No;
    std::thread m_batchThread;
    std::atomic<bool> m_bStopBatch{false};
    wxMenuBar* m_pFrameMenu = nullptr;
    wxMenuBar* m_pDocumentMenu = nullptr;
    // When the closed menus were last brought up to date (at most every 300 ms).
    std::chrono::steady_clock::time_point m_menusUpdated;

    wxDECLARE_EVENT_TABLE();
};
