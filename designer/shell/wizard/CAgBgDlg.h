// The dimmed backdrop: a borderless, half-transparent black window (or a dimmed copy of what it
// covers) over the main window, run modally by its opener; it opens the start wizard over itself.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/weakref.h>

class CSelectTypeDlg;

class CAgBgDlg : public wxDialog {
public:
    static constexpr int kStartWizard = 455;
    static constexpr unsigned char kAlpha = 125;

    explicit CAgBgDlg(wxWindow* mainWindow);
    ~CAgBgDlg() override;

    // The dialog to open over the backdrop; openers set it to kStartWizard.
    int m_nFollowUpDialog = 0;

    int ShowModal() override;

    // Opens the backdrop over the main window with the start wizard on it once the main window
    // has drawn itself on the screen (at a first start, once the window manager has shown it),
    // so the backdrop dims what it shows.
    static void RunStartWizard(wxWindow* mainWindow);
    // Opens the backdrop with the wizard now, and returns when the wizard has closed.
    static void RunOverDrawnWindow(wxWindow* mainWindow);

    // A click or a key on the backdrop: the wizard comes back above it, Esc closes it.
    void OnInputUnderWizard(bool escape);

private:
    void OnInitDialog();
    void OpenStartWizard();
    void OnEraseBackground(wxEraseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void PaintDimmed(wxDC& dc);
    void WatchInput();

    wxWindow* m_pMainWindow;
    wxWeakRef<CSelectTypeDlg> m_pWizard;
    wxBitmap m_under;   // the whole screen dimmed, where the display cannot blend
};
