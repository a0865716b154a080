// The modal rotate dialog: angle, interpolation, filling of the uncovered corners and whether
// the picture keeps its size. It touches no pixels; the opener reads its fields after OK.
#pragma once

#include "WinTypes.h"

#include <wx/dialog.h>

class wxCheckBox;
class wxChoice;
class wxTextCtrl;

class CRotateDlg : public wxDialog {
public:
    enum { IDC_ANGLE = 1000, IDC_KEEP_SIZE = 1002, IDC_METHOD = 1019, IDC_OVERFLOW = 1020 };
    static constexpr const char* kBadNumber = "请输入一个数字。";

    explicit CRotateDlg(wxWindow* parent);

    // Shows the fields and sets the lists and the check box as the dialog starts.
    bool TransferDataToWindow() override;
    // False (the dialog stays open) when the angle is not a number.
    bool TransferDataFromWindow() override;

    float m_fAngle = 0;
    int m_nMethod = 1;
    int m_nOverflow = 6;
    BOOL m_bKeepSize = TRUE;

private:
    wxTextCtrl* m_pAngle;
    wxChoice* m_pMethod;
    wxChoice* m_pOverflow;
    wxCheckBox* m_pKeepSize;
};
