// The materials view: page 0 of the resource pane, which shows the maker's resource pages.
// The frame makes it as the page's window; its pages come with the materials pane's own work.
#pragma once

#include <wx/panel.h>

class CLeftHtmlView : public wxPanel {
public:
    CLeftHtmlView() = default;
    bool Create(wxWindow* parent, int id);
};
