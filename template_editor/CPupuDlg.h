// The template editor's main window: the strip of tabs and file buttons, the HTML editor, the
// five workflow buttons, the embedded browser over the editor, the record lists of the open
// template and the commands that arrive from the other programs.
#pragma once

#include "EditRecords.h"
#include "SiteArchive.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <wx/datetime.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/weakref.h>

class CHtmlEditor;
class CPicModifyDlg;
class ChannelEndpoint;
class EmbedSocket;
class GLibEndpointWatch;
class wxButton;
class wxStaticText;
class wxToggleButton;

// The caption other programs find this window by.
inline constexpr const char* TEXT_PUPU_CAPTION = "铺铺～ V1.0 Beta 泰斯万之网店装修软件";
inline constexpr const char* TEXT_NO_PICTURES = "未找到可编辑的图片!";
inline constexpr const char* TEXT_NO_TEXTS = "未找到可编辑的文字!";
inline constexpr const char* TEXT_UPLOAD_FAILED = "上传不成功!";
inline constexpr const char* TEXT_REPLACE_EXISTING = "文件已存在,是否替换?";
inline constexpr const char* TEXT_PAGE_UNREADABLE = "无法读取编辑器中的页面,模板没有保存。";
inline constexpr const char* TEXT_RELOAD_LOSES_EDITS = "重新载入文件将放弃对页面所做的修改,是否继续?";
inline constexpr const char* kGalleryPage = "/qsqs/home/pilo.php?ac=top&kid=2";
inline constexpr const char* kUploadPage = "/qsqs/home/cp.php?ac=upload&op=flash&albumid=-1&uptype=pupu&upindex=%d";
inline constexpr const char* kBrowserFrameClass = "TesvanIEFrame";

enum {
    IDC_STATIC_EDITOR = 1000,
    IDC_BTN_UPLOAD = 1008, IDC_BTN_GENERATE = 1009, IDC_BTN_CHOOSE = 1010,
    IDC_BTN_TEXTS = 1006, IDC_BTN_PICTURES = 1007,
    IDC_BTN_OPEN = 1016, IDC_BTN_SET_EDITABLE = 1017, IDC_BTN_SAVE = 1018,
    IDC_BTN_SOURCE = 1019, IDC_BTN_DESIGN = 1020, IDC_BTN_BROWSE = 1021,
    IDC_TAB_TEMPLATE = 1022, IDC_TAB_MAKE = 1023,
};
enum {
    IDT_RELOAD_FIRST = 111, IDT_OPEN_FOUND = 168, IDT_AFTER_UPLOAD = 558, IDT_UPDATER = 777,
    IDT_FIND_UPLOAD_DIALOG = 1688, IDT_FILL_UPLOAD_DIALOG = 1689, IDT_ARRIVAL_WAIT = 1690,
    IDT_CLOSE_STARTING_BROWSER = 1691,
};

class CPupuDlg : public wxDialog {
public:
    CPupuDlg();
    ~CPupuDlg() override;
    bool Destroy() override;

    bool OnInitDialog();
    // False, with the reason shown and nothing changed, for a template file that cannot be read.
    bool OpenTemplate(const std::string& path);
    void ClearTemplateLists();
    // The picture and text dialogs on show go on with the records a new scan of the page made.
    void FollowRebuiltRecords();
    // Ends the picture and text dialogs of the template on show.
    void CloseTemplateDialogs();
    void ApplyPictureChanges();
    // The texts that could not be written, as found.
    std::vector<std::string> ApplyTextChanges();
    void ShowInBrowser(const std::string& url);
    void EnableGenerateCode(bool enable);
    void AddSuperseded(const std::string& name);
    bool IsSuperseded(const std::string& name) const;
    // The command reader of the cross-program channel; its result goes back to the sender.
    int64_t OnCopyData(const std::string& text);
    // Any picture or text written back into the page since the template was opened.
    void MarkEdited() { m_bEdited = true; }

    // Picture dialogs register while open; a hand-off remembers which dialog made it.
    void RegisterPictureDialog(CPicModifyDlg* dlg);
    void UnregisterPictureDialog(CPicModifyDlg* dlg);
    void NoteHandOff(CPicModifyDlg* dlg, const std::string& path);
    // The page took a picture record's link: the picture dialogs on show keep it at their 退出.
    void NoteLinkWritten(const IMG_STU& record);

    // The editor goes with the dialog's children; a timer or call that comes after finds none.
    wxWeakRef<CHtmlEditor> m_pEditor;
    std::string m_strTemplatePath;
    std::string m_strTemplateFolder;   // with a trailing '/', in its own case
    bool m_bUploaded = false;
    bool m_bDesignerMode = false;
    std::vector<std::shared_ptr<IMG_STU>> m_arrPictures;
    std::vector<std::shared_ptr<TEXT_STU>> m_arrTexts;
    std::vector<std::string> m_listSuperseded;
    int m_nUploadIndex = 0;
    std::string m_strArchivePath;
    std::string m_strFoundTemplates;   // the templates of the last archive, joined by ","

private:
    void CreateControls();
    void PlaceControls();
    void OnChooseTemplate(wxCommandEvent& event);
    void OnMakeTab(wxCommandEvent& event);
    void OnModifyPictures(wxCommandEvent& event);
    void OnModifyTexts(wxCommandEvent& event);
    void OnUploadPictures(wxCommandEvent& event);
    void OnGenerateCode(wxCommandEvent& event);
    void OnOpenFile(wxCommandEvent& event);
    void OnSaveTemplate(wxCommandEvent& event);
    void OnSourceMode(wxCommandEvent& event);
    void OnDesignMode(wxCommandEvent& event);
    void OnBrowseMode(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnEraseBkgnd(wxEraseEvent& event);
    void OnClose(wxCloseEvent& event);

    void ShowMakeTab();
    bool BrowserChildExists() const;
    void CloseBrowserChild();
    void CloseStartingBrowser();
    void StartBrowser(const std::string& url);
    void StartChannel();
    void DecideUpdate();
    void ReadTemplateFile(const std::string& path);
    bool MayReloadFirstTemplate();
    void FetchArchive(const std::string& address);
    void UnpackAndScan(const SiteArchive::ArchivePlace& place);
    void OpenFoundTemplates(const std::string& list);
    void FindUploadDialog();
    void FillUploadDialog();
    // A template sent by another program or found in an archive opens at once, or once no
    // dialog or chooser of ours is up: opening ends the template's dialogs, and a dialog ended
    // under its own chooser or message takes them down with it, and what was typed in it.
    void TakeArrivingTemplate(const std::string& what, std::function<void()> open);
    bool AnyDialogUp() const;

    wxToggleButton* m_btnTemplateTab = nullptr;
    wxToggleButton* m_btnMakeTab = nullptr;
    wxButton* m_btnOpen = nullptr;
    wxButton* m_btnSave = nullptr;
    wxButton* m_btnViews[3] = {};   // source, design, browse: shown in designer mode
    wxButton* m_btnSteps[5] = {};
    wxStaticText* m_pPlaceholder = nullptr;
    std::unique_ptr<EmbedSocket> m_pSocket;
    std::unique_ptr<ChannelEndpoint> m_pEndpoint;
    std::unique_ptr<GLibEndpointWatch> m_pWatch;
    std::vector<CPicModifyDlg*> m_picDialogs;
    CPicModifyDlg* m_pLastHandOff = nullptr;
    bool m_bEdited = false;
    std::unique_ptr<std::atomic<bool>> m_cancel = std::make_unique<std::atomic<bool>>(false);
    std::thread m_updateCheck;

    wxTimer m_timers[4];
    wxTimer m_uploadFind{this, IDT_FIND_UPLOAD_DIALOG};
    wxTimer m_uploadFill{this, IDT_FILL_UPLOAD_DIALOG};
    wxTimer m_arrivalWait{this, IDT_ARRIVAL_WAIT};
    std::function<void()> m_pendingArrival;   // the last template that arrived while waiting
    // A browser asked to close while it was still starting is told once its window is there,
    // until this time.
    wxTimer m_closeStartingBrowser{this, IDT_CLOSE_STARTING_BROWSER};
    wxDateTime m_browserCloseUntil;
    std::unique_ptr<SiteArchive::DownloadJob> m_pDownload;
    std::thread m_archiveWork;
    std::atomic<bool> m_bFetching{false};
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    wxDECLARE_EVENT_TABLE();
};

// Set by the first template opened.
extern bool g_bTemplateOpened;
