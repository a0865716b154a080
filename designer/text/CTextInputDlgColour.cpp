// The text panel's colour dialog for one swatch: the colour table, which passes every change
// to the panel while the user is still choosing.
#include "CColorTableDlg.h"
#include "CTextInputDlg.h"

bool CTextInputDlg::RunColourDialog(int kind, COLORREF& colour)
{
    CColorTableDlg dialog(this, this);
    dialog.m_nTarget = kind;
    dialog.SetColor(colour);
    const bool chosen = dialog.ShowModal() == wxID_OK;
    colour = dialog.GetColor();
    return chosen;
}
