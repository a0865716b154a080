// The materials view.
#include "CLeftHtmlView.h"

// Fails when the panel cannot be made, which ends CMainFrame::Create too.
bool CLeftHtmlView::Create(wxWindow* parent, int id)
{
    if (!wxPanel::Create(parent, id))
        return false;
    SetBackgroundColour(*wxWHITE);
    return true;
}
