// The GIF maker's "添加帧/插入图片" dialog: whether chosen pictures become new frames or a new
// layer of every frame, and for a layer, whether it goes on top or at the bottom. Modal; the
// maker presets the first choice and reads both back after OK.
#pragma once

#include "WinTypes.h"

#include <wx/dialog.h>

class wxRadioButton;

class CFrameSetionDlg : public wxDialog {
public:
    enum { IDD = 268, IDC_ADD_FRAME = 1120, IDC_INSERT_ALL = 1121, IDC_ON_TOP = 1122, IDC_AT_BOTTOM = 1123 };

    explicit CFrameSetionDlg(wxWindow* parent);

    // The layer choice always starts on "最下层", whatever was chosen before.
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    BOOL m_bAddFrame = TRUE;
    BOOL m_bOnTop = TRUE;

private:
    wxRadioButton* m_pAddFrame;
    wxRadioButton* m_pInsertAll;
    wxRadioButton* m_pOnTop;
    wxRadioButton* m_pAtBottom;
};
