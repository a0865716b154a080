// The colour table dialog "颜色表": the colour field, the channel slider and the well with six
// channel buttons, numeric edits for R, G, B, H, S and V and the colour code. Its owner sees
// every change at once through SetLayerColor, while the user is still choosing.
#pragma once

#include "WinTypes.h"

#include <wx/dialog.h>
#include <wx/font.h>

class CColorSelectorWnd;
class CColorSliderWnd;
class CColorWellWnd;
class wxRadioButton;
class wxTextCtrl;

// What the dialog tells its owner (the text panel) of each change of colour; target is the
// owner's own number for what the colour is for.
class CColorTableOwner {
public:
    virtual ~CColorTableOwner() = default;
    virtual void SetLayerColor(COLORREF color, int target) = 0;
};

class CColorTableDlg : public wxDialog {
public:
    enum {
        IDD = 102,
        IDC_FIELD = 1000,
        IDC_SLIDER = 1001,
        IDC_WELL = 1002,
        IDC_MODE_R = 1003,   // to IDC_MODE_V = 1008, in the channels' order
        IDC_MODE_V = 1008,
        IDC_EDIT_H = 1010,
        IDC_EDIT_S = 1011,
        IDC_EDIT_V = 1012,
        IDC_EDIT_R = 1013,
        IDC_EDIT_G = 1014,
        IDC_EDIT_B = 1015,
        IDC_EDIT_HEX = 1016,
    };
    static constexpr const char* kTitle = "颜色表";

    // The owner may be null; a window owner is also the dialog's parent.
    explicit CColorTableDlg(CColorTableOwner* owner, wxWindow* parent = nullptr);
    ~CColorTableDlg() override;

    // The colour the dialog starts with (pure red when not set).
    void SetColor(COLORREF color) { m_crStart = color; }
    // The last colour chosen.
    COLORREF GetColor() const;

    // Writes the well's colour into the edits not being typed in and tells the owner.
    void UpdateDisplay();

    int m_nTarget = -1;   // the owner's number, passed back with each colour

    CColorSelectorWnd* GetField() const { return m_pField; }
    CColorSliderWnd* GetSlider() const { return m_pSlider; }
    CColorWellWnd* GetWell() const { return m_pWell; }

private:
    void CreateControls();
    bool OnInitDialog();
    void SetChannelMode(int mode);
    void OnInitDialogEvent(wxInitDialogEvent& event);
    void OnModeButton(wxCommandEvent& event);
    void OnRgbChange(wxCommandEvent& event);
    void OnHsvChange(wxCommandEvent& event);
    void OnHexChange(wxCommandEvent& event);

    CColorTableOwner* m_pOwner;
    COLORREF m_crStart = 255;
    CColorSelectorWnd* m_pField = nullptr;
    CColorSliderWnd* m_pSlider = nullptr;
    CColorWellWnd* m_pWell = nullptr;
    wxTextCtrl* m_pEdit[7] = {};   // H, S, V, R, G, B, colour code: ids 1010 to 1016
    wxRadioButton* m_pMode[6] = {};
    bool m_bRgbGuard = false, m_bHsvGuard = false, m_bHexGuard = false;
    wxFont m_hexFont;

    wxDECLARE_EVENT_TABLE();
};
