// The player of an animated GIF inserted into a picture: a child window of the view placed over
// the animation's place, showing its frames in a loop over a snapshot of what the view showed
// there. It runs on the window thread: a one-shot timer waits out each frame's delay.
#pragma once

#include <wx/timer.h>
#include <wx/window.h>

#include <memory>

class PxImage;

class CGifPreviewCtrl : public wxWindow {
public:
    enum { IDC_PLAYER = 1182 };

    CGifPreviewCtrl();
    ~CGifPreviewCtrl() override;

    // A visible child of the view with an empty rectangle.
    bool Create(wxWindow* parent);

    // Starts the loop unless it runs; only for an animation of more than one frame.
    void Play();
    // Ends the loop; the player then shows the first frame.
    void Stop();
    bool IsPlaying() const { return m_bRunning; }

    // How long a frame stays: its delay (hundredths of a second) in milliseconds, or a second
    // when it has none.
    static int FrameMilliseconds(const PxImage& frame);

    PxImage* m_pAnimation = nullptr;             // frames as its layers; not owned
    std::unique_ptr<PxImage> m_pBackground;      // what lies under the player
    int m_nFrame = 0;

private:
    void ShowStep();
    void Advance();
    void OnTimer(wxTimerEvent& event);
    void OnPaint(wxPaintEvent& event);

    bool m_bRunning = false;
    long m_nFrames = 0;                          // the frame count when the loop started
    wxTimer m_timer;
};

// Points the views' animation hooks at their players.
void BindGifPlayerHooks();
