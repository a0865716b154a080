// The template-making panel: page 2 of the resource pane.
// The main frame makes it once, as the page's window; its controls come with the panel's
// own work.
#pragma once

#include <wx/panel.h>

class CCreateMbDlg : public wxPanel {
public:
    CCreateMbDlg() = default;
    bool Create(wxWindow* parent, int id);
};
