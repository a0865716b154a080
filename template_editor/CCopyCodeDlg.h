// The page code dialog: shows the finished page code, copies it to the clipboard and opens the
// tutorial on inserting it in the desktop's web browser.
#pragma once

#include <string>
#include <wx/dialog.h>

class wxTextCtrl;

inline constexpr const char* kTutorialPage = "/qsqs/thread-1629-1-1.html";

class CCopyCodeDlg : public wxDialog {
public:
    explicit CCopyCodeDlg(wxWindow* parent);

    int ShowModal() override;

    std::string m_strCode;

private:
    void OnCopyCode(wxCommandEvent& event);
    void OnOpenTutorial(wxMouseEvent& event);

    wxTextCtrl* m_pCode = nullptr;
};
