// The main tool bar.
#include "CSecondHandMenuDlgBar.h"

bool CSecondHandMenuDlgBar::Create(wxWindow* parent, int id)
{
    if (!CDialogBar::Create(parent, id, kHeight))
        return false;
    SetBackgroundColour(wxColour(0xE7, 0xE7, 0xE7));
    return true;
}
