// The batch conversion window: an image folder and an output folder, thumbnail and layered
// document switches, and the walk on a worker thread that shows the file it converts. Every
// use of the command makes a new window; closing it only hides it.
#pragma once

#include "TvcErtWalk.h"

#include <memory>
#include <string>

#include <wx/dialog.h>

class CWorkerLink;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

class CTvcErtDlg : public wxDialog {
public:
    enum {
        IDD = 175,
        IDC_BROWSE_IMAGES = 1030,
        IDC_BROWSE_OUTPUT = 1031,
        IDC_IMAGE_FOLDER = 1036,
        IDC_OUTPUT_FOLDER = 1037,
        IDC_MAKE_THUMBNAILS = 1038,
        IDC_WIDTH = 1039,
        IDC_HEIGHT = 1040,
        IDC_STATUS = 1041,
        IDC_KEEP_FORMAT = 1136,
        IDC_MAKE_TVC = 1005,
        IDC_FAILURES = 1042,
    };
    static constexpr const char* kCaption = "TVC格式转换工具(批量)";
    static constexpr const char* kDoneText = "转换完成!";
    static constexpr const char* kQueuedText = "正在转换, 这一批将在当前转换完成后开始";
    static constexpr const char* kCancelledText = "转换已取消";
    // Said by a window whose walk waits for another window's.
    static constexpr const char* kWaitingText = "另一批转换正在进行, 这一批将在其完成后开始";
    static constexpr const char* kWaitingStoppingText = "上一批转换已取消, 正在写完手上的文件, 这一批随后开始";
    static constexpr const char* kBrowseTitle = "请选择目录 ...";
    static constexpr int kBatchThumbnailsCommand = 32964;

    CTvcErtDlg() = default;
    ~CTvcErtDlg() override;
    bool Create(wxWindow* parent);

    // "开始": reads the controls and starts the walk, or queues it behind the running one;
    // false when a folder is refused.
    bool OnStart();
    bool IsWalking() const;
    const TvcErtSettings& GetSettings() const { return m_settings; }

    // "取消": the walk stops at its next file, what was queued behind it is dropped, and the
    // window hides.
    void OnCancel();

private:
    void OnBrowse(int edit);
    void ShowStatus(const std::string& text);
    void ShowFailures(const std::vector<TvcErtFailure>& failures);
    // The worker's state, shared with it so that the window may go while it walks; the
    // worker reaches the window only through the link's posts.
    struct WalkQueue;
    static void PostStatus(CTvcErtDlg* dialog, const std::shared_ptr<WalkQueue>& walks, std::string text);
    static void Walk(CTvcErtDlg* dialog, const std::shared_ptr<WalkQueue>& walks, TvcErtSettings settings);
    // The worker: the walk it was started with, then every walk queued meanwhile.
    static void RunWalks(CTvcErtDlg* dialog, std::shared_ptr<WalkQueue> walks, TvcErtSettings settings);

    wxTextCtrl* m_pImageFolder = nullptr;
    wxTextCtrl* m_pOutputFolder = nullptr;
    wxCheckBox* m_pMakeThumbnails = nullptr;
    wxTextCtrl* m_pWidth = nullptr;
    wxTextCtrl* m_pHeight = nullptr;
    wxCheckBox* m_pKeepFormat = nullptr;
    wxCheckBox* m_pMakeTvc = nullptr;
    wxStaticText* m_pStatus = nullptr;
    wxTextCtrl* m_pFailures = nullptr;

    TvcErtSettings m_settings;
    std::shared_ptr<WalkQueue> m_walks;
};

// The main frame's command "批量生成缩略图".
void BindBatchConversionCommand(wxWindow* mainFrame);
