// The text panel's colour dialog for one swatch: the system's colour chooser, which reports
// only its final choice.
#include "CTextInputDlg.h"

#include <wx/colordlg.h>

bool CTextInputDlg::RunColourDialog(int, COLORREF& colour)
{
    wxColourData data;
    data.SetColour(wxColour(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    const wxColour chosen = dialog.GetColourData().GetColour();
    colour = RGB(chosen.Red(), chosen.Green(), chosen.Blue());
    return true;
}
