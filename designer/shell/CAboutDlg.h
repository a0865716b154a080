// The about box: the program's name, release and the maker's site.
#pragma once

#include <wx/dialog.h>

class CAboutDlg : public wxDialog {
public:
    static constexpr int kRelease = 20100425;

    explicit CAboutDlg(wxWindow* parent);
};
