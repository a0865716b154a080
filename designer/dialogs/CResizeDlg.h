// The modal resize dialog: a scale factor or a new width and height, the interpolation method,
// and the picture's memory size before and after. It touches no pixels; the opener sets its
// fields before showing it and reads them after OK.
#pragma once

#include "WinTypes.h"

#include <wx/dialog.h>
#include <wx/string.h>

class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class CResizeDlg : public wxDialog {
public:
    enum {
        IDC_FACTOR = 1000,
        IDC_WIDTH = 1001,
        IDC_HEIGHT = 1002,
        IDC_BY_FACTOR = 1003,
        IDC_BY_SIZE = 1004,
        IDC_KEEP_RATIO = 1008,
        IDC_METHOD = 1019,
        IDC_SIZE_INFO = 1137,
    };

    explicit CResizeDlg(wxWindow* parent);

    bool TransferDataToWindow() override;
    // False (the dialog stays open) when an edit holds no number.
    bool TransferDataFromWindow() override;

    // "原像素大小:..." for the source size, and the new one when given.
    static wxString SizeText(WORD bpp, DWORD srcWidth, DWORD srcHeight, bool withNew, DWORD width, DWORD height);

    // Inputs.
    DWORD m_nSrcWidth = 0, m_nSrcHeight = 0;
    WORD m_nBpp = 24;
    DWORD m_nDibSize = 0;
    float m_fRatio = 1;
    // Exchanged with the edits.
    float m_fFactor = 0;
    DWORD m_nWidth = 0, m_nHeight = 0;
    wxString m_strInfo;
    // Outputs.
    int m_nMethod = 2;
    int m_nMode = 1;

private:
    void OnFactorChange(wxCommandEvent& event);
    void OnWidthChange(wxCommandEvent& event);
    void OnHeightChange(wxCommandEvent& event);
    void SelectMode(bool byFactor);
    // The edits' numbers into the fields; false for the edit that holds none.
    bool ReadEdits(bool quiet);
    // The fields back into the edits and the size text (no change events).
    void RefreshControls();

    wxTextCtrl *m_pFactor, *m_pWidth, *m_pHeight;
    wxRadioButton *m_pByFactor, *m_pBySize;
    wxCheckBox* m_pKeepRatio;
    wxChoice* m_pMethod;
    wxStaticText* m_pInfo;

    wxDECLARE_EVENT_TABLE();
};
