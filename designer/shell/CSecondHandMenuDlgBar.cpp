// The main tool bar.
#include "CSecondHandMenuDlgBar.h"

bool CSecondHandMenuDlgBar::Create(wxWindow* parent, int id)
{
    if (!wxPanel::Create(parent, id, wxDefaultPosition, wxSize(-1, kHeight), wxBORDER_NONE))
        return false;
    SetMinSize(wxSize(-1, kHeight));
    SetBackgroundColour(wxColour(0xE7, 0xE7, 0xE7));
    return true;
}
