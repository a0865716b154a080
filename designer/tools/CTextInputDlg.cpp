// The text panel.
#include "CTextInputDlg.h"

#include <wx/frame.h>

// Creates the floating text dialog with a fixed size and grey background; its destructor clears
// the global pointer, so other code can test that for null.
CTextInputDlg* g_pTextInputDlg = nullptr;

CTextInputDlg::~CTextInputDlg()
{
    if (g_pTextInputDlg == this)
        g_pTextInputDlg = nullptr;
}

bool CTextInputDlg::Create(wxWindow* parent, int id)
{
    if (!wxDialog::Create(parent, id, wxString::FromUTF8("文字"), wxDefaultPosition, wxSize(320, 420),
                          wxCAPTION | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT))
        return false;
    SetBackgroundColour(wxColour(231, 231, 231));
    return true;
}
