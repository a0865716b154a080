// The please-wait window of a document's image job: a borderless picture over the centre of
// the MDI client area that pulses in transparency while the job runs and closes by itself
// when the job's progress thread has ended. Esc or a click on its link closes it early; the
// job goes on. It lives on the user-interface thread, driven by its 100-ms timer.
#pragma once

#include <functional>

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/timer.h>

// The pulse: the alpha runs up from 100 in steps of 10 to 250, then between 170 and 250.
struct PulseAlpha {
    int alpha = 100;
    bool rising = true;
    // One timer tick; returns the alpha to apply.
    int Step();
};

class CThreadRunDlg : public wxDialog {
public:
    explicit CThreadRunDlg(wxWindow* pParent);
    ~CThreadRunDlg() override;

    // Shows a please-wait window (modeless, without taking the focus) that watches the job:
    // `isJobRunning` is polled on every tick and the window closes once it answers false.
    static CThreadRunDlg* Open(wxWindow* pParent, std::function<bool()> isJobRunning);

    static constexpr int kTimerMs = 100;
    static constexpr int kPictureWidth = 385;
    static constexpr int kPictureHeight = 102;

    // The job the window watches (set by the opener before the window is made).
    std::function<bool()> m_isJobRunning;

    int GetAlpha() const { return m_pulse.alpha; }
    // wxID_OK when the job ended or the link was clicked, wxID_CANCEL on Esc; 0 while open.
    int GetEndCode() const { return m_nEndCode; }
    // Called on every tick after the alpha moved (tests watch the pulse through it).
    std::function<void(int alpha)> m_onPulse;

    // The picture the window shows.
    static wxBitmap MakePicture();

private:
    bool Create(wxWindow* pParent);
    void OnInitDialog();
    void OnTimer(wxTimerEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnLinkClicked(wxMouseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    void End(int code);

    wxBitmap m_picture;
    bool m_bPictureLoaded = false;
    bool m_bCanFade = false;
    PulseAlpha m_pulse;
    int m_nEndCode = 0;
    wxTimer m_timer;

    wxDECLARE_EVENT_TABLE();
};

// The open please-wait window, null when none.
extern CThreadRunDlg* g_pThreadRunDlg;
