// The picture import window: a folder tree, the pictures of the chosen folder as 100 x 75
// thumbnails made by a worker, and the import of the selected ones into the photo list of the
// photo-filling panel, after which the main window is asked to fill the open templates. The
// last folder is remembered. The window frees itself when it is closed.
#pragma once

#include "CDlgEx.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <wx/timer.h>

class CThumbnailGrid;
class CWorkerLink;
class wxComboBox;
class wxGenericDirCtrl;
class wxRadioButton;

class CBrowseImportDlg : public CDlgEx {
public:
    enum {
        IDD = 103,
        IDC_LIST = 1000,
        IDC_VIEW_ICONS = 1002,
        IDC_FOLDER = 1003,
        IDC_VIEW_REPORT = 1004,
        IDC_TREE = 1086,
        kTimerLoad = 898,
    };
    static constexpr const char* kCaption = "浏览并导入图片";
    static constexpr const char* kRegistryKey = "Software\\Tesvan";
    static constexpr const char* kRegistryValue = "CurItem";
    static constexpr unsigned WM_AUTO_FILL = 1556;
    // Thumbnails of the list and of the panel's photo list.
    static constexpr int kThumbWidth = 100, kThumbHeight = 75;
    static constexpr int kPhotoSide = 76;

    // photos: the panel's photo list that imports land in; notify: the window told to fill the
    // templates after an import (the main window).
    CBrowseImportDlg(wxWindow* parent, CThumbnailGrid* photos, wxEvtHandler* notify);
    ~CBrowseImportDlg() override;

    // The current folder becomes the one shown and its pictures are listed and thumbnailed.
    void LoadFolder(const std::string& folder);
    const std::string& GetCurrentFolder() const { return m_strFolder; }
    bool IsThumbnailing() const { return m_bRunning; }
    CThumbnailGrid* GetList() const { return m_pList; }
    // "导入": the selected pictures go to the photo list; nothing without a selection.
    void OnOK() override;
    void OnCancel() override;

    // The names of a folder's pictures (bmp, jpg, png, gif, tif by their last three letters in
    // any case; hidden entries and folders left out) in natural name order (photo_9 before photo_10).
    static std::vector<std::string> ListPictures(const std::string& folder);
    // Where the n-th row of the list lies.
    static wxPoint ListPosition(int index);

protected:
    bool OnInitDialog() override;

private:
    // The worker is told to stop and let go; it never touches the window once it goes.
    void StopThumbnails();
    static void ThumbnailThread(std::shared_ptr<CWorkerLink> link, CThumbnailGrid* list, unsigned generation,
                                std::string folder, std::vector<std::string> names);
    void OnTreeSelection();

    CThumbnailGrid* m_pPhotos;
    wxEvtHandler* m_pNotify;
    wxGenericDirCtrl* m_pTree = nullptr;
    wxComboBox* m_pFolderBox = nullptr;
    CThumbnailGrid* m_pList = nullptr;
    wxRadioButton* m_pIcons = nullptr;
    wxRadioButton* m_pReport = nullptr;
    std::string m_strFolder;
    std::vector<std::string> m_names;
    std::shared_ptr<CWorkerLink> m_thumbnails;   // the link to the running worker
    bool m_bRunning = false;
    bool m_bLoadingFromTree = false;
    // The remembered folder is loaded once the window shows; the timer goes with the window,
    // which may close before it fires.
    wxTimer m_loadTimer;
};
