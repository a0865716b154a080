// The photo-filling panel.
#include "CMbLoadImageDlg.h"

bool CMbLoadImageDlg::Create(wxWindow* parent, int id)
{
    if (!wxPanel::Create(parent, id))
        return false;
    // The panels of the designer paint their background RGB(231,231,231).
    SetBackgroundColour(wxColour(231, 231, 231));
    return true;
}
