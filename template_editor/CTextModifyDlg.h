// The text replacement dialog: steps through the page's editable texts, shows each as found
// and lets the user rewrite it in an editor of its own with a strip of formatting tools;
// "更新当前" writes the text into the record and the page and moves on.
#pragma once

#include "CDlgEx.h"
#include "EditRecords.h"

#include <memory>
#include <string>
#include <vector>
#include <wx/timer.h>

class CaptionBar;
class CHtmlEditor;
class CPupuDlg;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;

inline constexpr const char* TEXT_TEXT_DLG_CAPTION = "修改文字 【双击此标题栏可以伸缩窗口,从而预览更新后的效果】";
inline constexpr const char* TEXT_INVALID_FOR_FUNCTION = "The selection or cursor position is invalid for this function!";
inline constexpr const char* TEXT_INVALID_FONT = "The selection or cursor position is invalid!";
inline constexpr const char* TEXT_SPAN_GONE =
    "这段文字原来所在的位置已不在页面中(包含它的文字改写时去掉了它),修改无法写入:";
inline constexpr const char* TEXT_DLG_MESSAGE_CAPTION = "修改文字";
inline constexpr const char* TEXT_PAGE_RELOADING = "页面正在重新载入,文字没有写入,请稍后再点“更新当前”。";

// The text dialog is rolled up to its title bar.
extern bool g_bTextDlgRolledUp;

class CTextModifyDlg : public CDlgEx {
public:
    explicit CTextModifyDlg(CPupuDlg* parent);

    // "#RRGGBB" in upper case.
    static std::string ColorToHtml(unsigned char red, unsigned char green, unsigned char blue);

    bool Destroy() override;
    // The page was scanned again (a view switch loads it anew): the dialog takes the new record
    // of its SPAN, keeping what was typed, or shows the record now at its place.
    void FollowRebuiltRecords();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void CreateControls();
    void ShowRecord(int index);
    void PlaceOnMain();
    void OnPrevious(wxCommandEvent& event);
    void OnNext(wxCommandEvent& event);
    void OnUpdateCurrent(wxCommandEvent& event);
    void OnToolCommand(wxCommandEvent& event);
    void OnFontNameChange(wxCommandEvent& event);
    void OnFontSizeChange(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnEditorNotify(wxCommandEvent& event);
    void OnNcLButtonDblClk(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);
    void RefreshToolStates();
    bool m_bRefreshing = false;   // a refresh is asking the page
    void ShowFontName(const std::string& face);
    void ReportUnwritten(const std::vector<std::string>& texts);

    CPupuDlg* m_pMain;
    CaptionBar* m_pCaption = nullptr;
    CHtmlEditor* m_pEditor = nullptr;
    std::shared_ptr<TEXT_STU> m_pRecord;
    int m_nIndex = 0;
    wxStaticText* m_pCounter = nullptr;
    wxTextCtrl* m_pOldText = nullptr;
    wxComboBox* m_pFontName = nullptr;
    wxComboBox* m_pFontSize = nullptr;
    wxToggleButton* m_latchButtons[6] = {};
    int m_nLatched[6] = {};
    std::string m_strShownFont[2];
    bool m_bListDropped[2] = {};
    wxSize m_szFull;   // the client area as set up
    wxRect m_rcPlaced;   // where PlaceOnMain put the window, its frame included
    bool m_bPlacing = false;
    wxTimer m_showTimer{this, 125};
    wxTimer m_sizeTimer{this, 107};

    wxDECLARE_EVENT_TABLE();
};
