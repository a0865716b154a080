// The dimmed backdrop: a borderless, half-transparent black window (or a dimmed copy of what it
// covers) over the main window, run modally by its opener; it opens the start wizard over itself.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>

class CAgBgDlg : public wxDialog {
public:
    static constexpr int kStartWizard = 455;
    static constexpr unsigned char kAlpha = 125;

    explicit CAgBgDlg(wxWindow* mainWindow);

    // The dialog to open over the backdrop; openers set it to kStartWizard.
    int m_nFollowUpDialog = 0;

    int ShowModal() override;

    // Opens the backdrop over the main window with the start wizard on it, and returns when
    // the wizard has closed.
    static void RunStartWizard(wxWindow* mainWindow);

private:
    void OnInitDialog();
    void OpenStartWizard();
    void OnEraseBackground(wxEraseEvent& event);
    void OnPaint(wxPaintEvent& event);

    wxWindow* m_pMainWindow;
    wxBitmap m_under;   // the main window dimmed, where the display cannot blend
};
