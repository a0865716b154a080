// The top tab bar.
#include "CTopHandMenuDlgBar.h"

bool CTopHandMenuDlgBar::Create(wxWindow* parent, int id)
{
    if (!wxPanel::Create(parent, id, wxDefaultPosition, wxSize(-1, kHeight), wxBORDER_NONE))
        return false;
    SetMinSize(wxSize(-1, kHeight));
    SetBackgroundColour(wxColour(0x3A, 0x6E, 0xA5));
    return true;
}
