// The adjustment panel: page 1 of the resource pane (quick fixes and photo effects).
// The main frame makes it once, as the page's window; its controls come with the panel's
// own work.
#pragma once

#include <wx/panel.h>

class CTxtzDlg : public wxPanel {
public:
    CTxtzDlg() = default;
    bool Create(wxWindow* parent, int id);
};
