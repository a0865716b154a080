// The photo-filling panel: page 3 of the resource pane.
// The main frame makes it once, as the page's window; its controls come with the panel's
// own work.
#pragma once

#include <wx/panel.h>

class CMbLoadImageDlg : public wxPanel {
public:
    CMbLoadImageDlg() = default;
    bool Create(wxWindow* parent, int id);
};
