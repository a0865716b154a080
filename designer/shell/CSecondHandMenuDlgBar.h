// The main tool bar of the main frame (dialog bar 272), under the top tab bar; its buttons
// and zoom slider come with the tool bar's own work.
#pragma once

#include "CDialogBar.h"

class CSecondHandMenuDlgBar : public CDialogBar {
public:
    static constexpr int kHeight = 62;

    CSecondHandMenuDlgBar() = default;
    bool Create(wxWindow* parent, int id);
};
