// The modal colour-adjust dialog: hue, saturation and lightness, or shifts of red, green and
// blue, previewed on the document's layer each time a slider is released or a colour picked.
// The layer goes back to the opener's backup before every preview, so previews never build
// on each other; the opener restores the layer when the dialog does not end with OK.
#pragma once

#include "WinTypes.h"

#include <wx/dialog.h>

class CPictureDoc;
class PxImage;
class wxRadioButton;
class wxScrollEvent;
class wxSlider;
class wxTextCtrl;

class CColorAdjustDlg : public wxDialog {
public:
    enum {
        IDC_PICK_COLOR = 3,
        IDC_RESTORE = 5,
        IDC_HUE = 1000,
        IDC_SATURATION = 1001,
        IDC_RED = 1002,
        IDC_GREEN = 1003,
        IDC_BLUE = 1004,
        IDC_HSL = 1005,
        IDC_LIGHTNESS = 1007,
        IDC_SLIDER_FIRST = 1033,   // 1033..1038: hue, saturation, lightness, red, green, blue
        IDC_RGB = 1090,
    };

    explicit CColorAdjustDlg(wxWindow* parent);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    // Set by the opener.
    CPictureDoc* m_pDoc = nullptr;
    PxImage* m_pTarget = nullptr;
    PxImage* m_pBackup = nullptr;
    BYTE m_nHue = 0, m_nSaturation = 0, m_nLightness = 50;
    long m_nRed = 0, m_nGreen = 0, m_nBlue = 0;
    // The mode of the last apply, and whether anything was applied.
    BYTE m_bHsl = 1;
    BYTE m_bApplied = 0;

    // What the dialog's controls do (public so that tests can drive them).
    void OnSliderReleased(int slider, int position);
    void OnRestore();
    void ApplyAdjustment();
    // The colour dialog, replaced by tests; false when cancelled.
    virtual bool ChooseColour(COLORREF& colour);
    void OnPickColor();

private:
    void OnSliderEvent(wxScrollEvent& event);
    void OnButton(wxCommandEvent& event);
    // The edits into the values; false leaves them as they were.
    // Not quiet: a refused edit says why and takes the focus.
    bool ReadEdits(bool quiet = true);
    void RefreshEdits();
    void SetSliders();
    void SelectHsl(bool hsl);

    wxRadioButton *m_pHslRadio, *m_pRgbRadio;
    wxTextCtrl* m_pEdit[6];
    wxSlider* m_pSlider[6];

    wxDECLARE_EVENT_TABLE();
};
