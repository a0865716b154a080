// The modal levels dialog: a gamma slider and two range sliders (input and output levels).
// Releasing the gamma slider or moving a range slider makes the document preview the result
// on its layer from the backup it keeps; the document undoes its step when the dialog does
// not end with OK.
#pragma once

#include <wx/dialog.h>

class CPictureDoc;
class SliderBoth;
class wxCheckBox;
class wxScrollEvent;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

class CLevelsDlg : public wxDialog {
public:
    enum {
        IDC_GAMMA_VALUE = 1044,
        IDC_GAMMA = 1045,
        IDC_IN_LOW = 1046,
        IDC_IN_HIGH = 1047,
        IDC_IN_LABEL = 1048,
        IDC_OUT_LABEL = 1049,
        IDC_OUT_LOW = 1050,
        IDC_OUT_HIGH = 1051,
        IDC_PREVIEW = 1052,
        // The range sliders 59146 and 59147, less 32768: wx's window ids stop at 32767.
        IDC_INPUT_RANGE = 59146 - 32768,
        IDC_OUTPUT_RANGE = 59147 - 32768,
    };

    explicit CLevelsDlg(wxWindow* parent);

    bool TransferDataToWindow() override;

    CPictureDoc* m_pDoc = nullptr;
    float m_fGamma = 0;

    SliderBoth* InputRange() const { return m_pInput; }
    SliderBoth* OutputRange() const { return m_pOutput; }

    // What the dialog's controls do (public so that tests can drive them).
    void OnGammaReleased(int position);
    void OnRangeMoved(int id);
    void ApplyLevels();

private:
    void OnGammaEvent(wxScrollEvent& event);
    void OnRangeEvent(wxCommandEvent& event);
    void OnInputEditChange(wxCommandEvent& event);
    void OnOutputEditChange(wxCommandEvent& event);
    static long Number(const wxTextCtrl* edit);

    wxSlider* m_pGamma;
    wxTextCtrl* m_pGammaValue;
    wxTextCtrl *m_pInLow, *m_pInHigh, *m_pOutLow, *m_pOutHigh;
    SliderBoth *m_pInput, *m_pOutput;

    wxDECLARE_EVENT_TABLE();
};
