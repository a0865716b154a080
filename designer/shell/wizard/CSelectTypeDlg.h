// The start wizard: what the user wants to make. A choice is posted to the main window as its
// message and closes the wizard (and the backdrop it sits on); the tutorial links open the
// site's threads in the system's browser; the check box is the switch that shows the wizard
// at start.
#pragma once

#include "CDlgEx.h"

#include <wx/bitmap.h>

class wxCheckBox;
class wxToggleButton;

class CSelectTypeDlg : public CDlgEx {
public:
    static constexpr int kTemplateId = 455;
    static constexpr int kWidth = 671, kHeight = 484;
    static constexpr int kRunAgainCheck = 1188;

    struct Choice {
        int id;
        const char* text;
        const char* tip;
        unsigned message;   // 0: the wizard only closes
    };
    static const Choice kChoices[10];
    struct Link {
        int id;
        const char* text;
        const char* path;   // below the site root
    };
    static const Link kLinks[5];

    CSelectTypeDlg();

    bool m_bOverBackdrop = false;

    // Shows the wizard centred on the screen, above the backdrop under it.
    void ShowOverBackdrop();

    // Raises the wizard above every window of the program and gives it the input: a window
    // manager may map it below the window that had the focus.
    void BringUp();

    // The switch written at once: "RUNAG" under the designer's key; the application's switch
    // follows only when the write succeeded.
    static bool WriteRunAgain(bool on);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnChoice(const Choice& choice);
    void OnRunAgainCheck();
    void OnEraseBackground(wxEraseEvent& event);
    static wxBitmap MakeBackground();

    wxBitmap m_background;
    wxToggleButton* m_choices[10] = {};
    wxCheckBox* m_pRunAgain = nullptr;
    bool m_bClosing = false;
};
