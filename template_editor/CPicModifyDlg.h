// The picture replacement dialog: steps through the page's editable pictures, shows each as
// found and its replacement, imports a picture into the crop view, replaces the page's
// picture, edits its link, and hands a picture to the picture designer and back.
#pragma once

#include "CDlgEx.h"
#include "EditRecords.h"
#include "PxImage.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CaptionBar;
class CPicModifyView;
class CPupuDlg;
class wxCheckBox;
class wxPanel;
class wxStaticText;
class wxTextCtrl;

inline constexpr const char* TEXT_PICTURE_DLG_CAPTION =
    "修改图片         双击此标题栏可以伸缩此窗口,从而预览更换图片(单击更换图片按钮)后的效果";
inline constexpr const char* TEXT_PICTURE_NOT_LOADED = "图片无法读取:";
inline constexpr const char* TEXT_PICTURE_OUTSIDE = "图片的地址指向模板文件夹以外,不能在这里更换:";
// The title of the dialog's own messages (a picture not read, a replacement not saved).
inline constexpr const char* TEXT_PICTURE_MESSAGE_CAPTION = "修改图片";

// The picture dialog is rolled up to its title bar.
extern bool g_bPicDlgRolledUp;

class CPicModifyDlg : public CDlgEx {
public:
    explicit CPicModifyDlg(CPupuDlg* parent);
    ~CPicModifyDlg() override;

    void ReloadEditedPicture();
    // The page was scanned again (a view switch loads it anew): the dialog takes the new record
    // of its picture, keeping what was imported and typed, or shows the record now at its place.
    void FollowRebuiltRecords();
    const std::string& HandedOffPath() const { return m_strHandedOff; }
    // The page now holds the record's link: 退出 leaves it from here on.
    void KeepWrittenLink(const IMG_STU& record);

    // Used by the crop view.
    const IMG_STU* CurrentRecord() const { return m_pRecord.get(); }
    std::shared_ptr<IMG_STU> CurrentRecordShared() const { return m_pRecord; }
    CPupuDlg* MainDialog() const { return m_pMain; }
    void TakeReplacement(const PxImage& picture);
    void RefreshPreviews();
    void ReplaceFromView();

    int m_nIndex = 0;
    int m_nTargetWidth = 0;
    int m_nTargetHeight = 0;
    int m_nHandOff = 0;

    bool Destroy() override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void CreateControls();
    void ShowRecord(int index);
    void KeepLinks(bool asScanned);
    void RestoreLinks();
    bool LoadTargetPicture(std::unique_ptr<PxImage>& box, const std::string& path);
    bool LoadOldPicture(const std::string& path);
    bool LoadNewPicture(const std::string& path);
    void ShowCompact();
    void ShowFull();
    void PlaceOnMain(int clientHeight);
    void DrawPreview(wxDC& dc, const PxImage* picture, const wxRect& box, bool numbered);
    void ReportUnreadable(const std::string& path, const char* why = TEXT_PICTURE_NOT_LOADED);

    void OnImportPicture(wxCommandEvent& event);
    void OnReplacePicture(wxCommandEvent& event);
    void OnPrevious(wxCommandEvent& event);
    void OnNext(wxCommandEvent& event);
    void OnEditPicture(wxCommandEvent& event);
    void OnLinkChange(wxCommandEvent& event);
    void OnBandPaint(wxPaintEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnNcLButtonDblClk(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);

    CPupuDlg* m_pMain;
    CaptionBar* m_pCaption = nullptr;
    CPicModifyView* m_pView = nullptr;
    wxPanel* m_pBand = nullptr;
    wxStaticText* m_pCounter = nullptr;
    wxStaticText* m_pHint = nullptr;
    wxTextCtrl* m_pLink = nullptr;
    wxCheckBox* m_pCrop = nullptr;
    wxButton* m_pReplace = nullptr;
    std::unique_ptr<PxImage> m_pOldPicture;
    std::unique_ptr<PxImage> m_pNewPicture;
    std::shared_ptr<IMG_STU> m_pRecord;
    // Each record's link as the page holds it, for 退出 to put back what was typed since.
    std::vector<std::pair<std::weak_ptr<IMG_STU>, std::string>> m_keptLinks;
    std::string m_strImportedPath;
    std::string m_strShownPath;
    std::string m_strHandedOff;
    bool m_bFull = false;
    wxSize m_szFull;   // the client area unrolled, in its present layout
    wxRect m_rcPlaced;   // where PlaceOnMain put the window, its frame included
    bool m_bPlacing = false;
    bool m_bShowingRecord = false;

    wxDECLARE_EVENT_TABLE();
};
