// The cartoon face panel: a modeless window that guides the making of a cartoon face from a
// portrait — open the portrait, draw the face outline, add face parts from the site's resource
// pages, then merge the outline into a face layer and everything into one picture. It works on
// one target document, which the views set when they are activated or clicked.
#pragma once

#include "DocRef.h"

#include "WinTypes.h"

#include <wx/dialog.h>

class CTesvanDoc;
class CPictureDoc;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxSlider;
class wxToggleButton;

class CCartoonMakeDlg : public wxDialog {
public:
    enum {
        IDD = 269,
        IDC_OUTLINE_COLOUR = 1011,
        IDC_MERGE_FACE = 1032,
        IDC_CLEAR_OUTLINE = 1033,
        IDC_OPEN_PORTRAIT = 1034,
        IDC_MERGE_ALL = 1035,
        IDC_SMOOTHNESS = 1123,
        IDC_SHOW_GUIDES = 1133,
        IDC_LASSO = 1134,
        IDC_FILL_FACE = 1135,
        IDC_SHOW_OUTLINE = 1136,
    };
    static constexpr const char* kCaption = "卡通制作工具箱 测试中";
    static constexpr const char* kMergeFaceFirst = "请先合并脸部图层";

    CCartoonMakeDlg();
    ~CCartoonMakeDlg() override;
    bool Create(wxWindow* parent);

    // The document the panel works on; null when none or when it has closed.
    CTesvanDoc* GetTargetDoc() const;
    void SetTargetDoc(CPictureDoc* doc);

    // The outline colour choices (the picker's list).
    static const COLORREF kColours[];
    static const char* const kColourNames[];
    static const int kColourCount;

private:
    void OnOpenPortrait(wxCommandEvent& event);
    void OnCheck(wxCommandEvent& event);
    void OnLasso(wxCommandEvent& event);
    void OnSmoothnessReleased(wxScrollEvent& event);
    void OnClear(wxCommandEvent& event);
    void OnColour(wxCommandEvent& event);
    void OnResourcePage(wxCommandEvent& event);
    void OnMergeFace(wxCommandEvent& event);
    void OnMergeAll(wxCommandEvent& event);
    void OnUpdateControls(wxUpdateUIEvent& event);
    void RefreshStates();
    void OnClose(wxCloseEvent& event);

    DocRef m_target;   // reads null once the document closed
    wxCheckBox* m_pGuides = nullptr;
    wxCheckBox* m_pShowOutline = nullptr;
    wxCheckBox* m_pFillFace = nullptr;
    wxToggleButton* m_pLasso = nullptr;
    wxSlider* m_pSmoothness = nullptr;
    wxChoice* m_pColour = nullptr;
};

// The one panel while it exists.
extern CCartoonMakeDlg* g_pCartoonMakeDlg;
