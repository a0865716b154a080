// The text panel: made once by the main frame, hidden, and shown by the text tool. Its
// controls come with the text panel's own work.
#pragma once

#include <wx/dialog.h>

class CTextInputDlg : public wxDialog {
public:
    CTextInputDlg() = default;
    ~CTextInputDlg() override;
    bool Create(wxWindow* parent, int id);
};

// The one text panel, made by the main frame.
extern CTextInputDlg* g_pTextInputDlg;
