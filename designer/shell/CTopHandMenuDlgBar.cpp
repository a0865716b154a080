// The top tab bar.
#include "CTopHandMenuDlgBar.h"

bool CTopHandMenuDlgBar::Create(wxWindow* parent, int id)
{
    if (!CDialogBar::Create(parent, id, kHeight))
        return false;
    SetBackgroundColour(wxColour(0x3A, 0x6E, 0xA5));
    return true;
}
