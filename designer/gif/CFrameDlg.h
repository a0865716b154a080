// The GIF maker's "帧属性" dialog: one frame's delay in seconds. Modal; the maker presets the
// delay and reads it back after OK.
#pragma once

#include <wx/dialog.h>

class wxTextCtrl;

class CFrameDlg : public wxDialog {
public:
    enum { IDD = 267, IDC_DELAY = 1118 };

    explicit CFrameDlg(wxWindow* parent);

    bool TransferDataToWindow() override;
    // False (the dialog stays open) when the text is not a number.
    bool TransferDataFromWindow() override;

    double m_dDelay = 0.0;

private:
    wxTextCtrl* m_pDelay;
};
