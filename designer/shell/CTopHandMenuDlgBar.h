// The top tab bar of the main frame (dialog bar 271). The frame makes it and keeps it as wide
// as its client area; its tab buttons come with the tab bar's own work.
#pragma once

#include "CDialogBar.h"

class CTopHandMenuDlgBar : public CDialogBar {
public:
    static constexpr int kHeight = 32;

    CTopHandMenuDlgBar() = default;
    bool Create(wxWindow* parent, int id);
};
