// The frame-wide dialog bar.
#include "CDialogBar.h"

#include <algorithm>

bool CDialogBar::Create(wxWindow* frame, int id, int height)
{
    if (!wxPanel::Create(frame, id, wxDefaultPosition, wxSize(-1, height), wxBORDER_NONE))
        return false;
    SetMinSize(wxSize(-1, height));
    return true;
}

// The docking layout leaves a pixel at the right end of a top dock; a bar takes the whole
// width of its frame's client area.
void CDialogBar::DoSetSize(int x, int y, int width, int height, int sizeFlags)
{
    if (GetParent() && width >= 0)
        width = GetParent()->GetClientSize().x - std::max(x, 0);
    wxPanel::DoSetSize(x, y, width, height, sizeFlags);
}
