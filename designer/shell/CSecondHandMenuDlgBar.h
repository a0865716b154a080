// The main tool bar of the main frame (dialog bar 272), under the top tab bar: 22 buttons of
// file, edit, transform, tool and view commands, the zoom slider, and a blinking frame that
// draws attention to the text tool.
#pragma once

#include "CDialogBar.h"

#include <functional>

#include <wx/bitmap.h>
#include <wx/timer.h>

class wxSlider;
class wxScrollEvent;

class CSecondHandMenuDlgBar : public CDialogBar {
public:
    static constexpr int kHeight = 72;
    static constexpr int kButtonCount = 22;

    // A button: command number, tool tip, short label (empty for the small ones), whether it
    // is a check button, its place on a wide screen (x from the right edge when negative) and
    // on a narrow one.
    struct ButtonDef {
        int number;
        const char* tip;
        const char* label;
        bool check;
        int wideX, narrowX, y;
    };
    static const ButtonDef kButtons[kButtonCount];
    static constexpr int kSeparators[5] = {112, 212, 327, 565, 782};

    CSecondHandMenuDlgBar() = default;
    bool Create(wxWindow* parent, int id);

    // The place of a button or of the slider on a screen of the width.
    static wxPoint ButtonPlace(const ButtonDef& def, int screenWidth);
    static wxPoint SliderPlace(int screenWidth);

    // The zoom slider: its range and position (percent).
    void SetZoomSlider(int min, int max, int pos);
    int GetZoomSliderPos() const;
    // Moves the slider to a zoom, widening its range when the zoom lies outside.
    void ShowZoom(int pos);
    // Told every move of the slider (percent).
    std::function<void(int)> m_onZoomSlider;

    // Timer 555: a frame around the text-tool button that blinks red and blue.
    void StartTextToolBlink();
    void StopTextToolBlink();
    bool IsBlinking() const { return m_blink.IsRunning(); }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSlider(wxScrollEvent& event);
    void OnBlink(wxTimerEvent& event);
    wxRect TextToolRing() const;

    wxBitmap m_tile, m_leftCap, m_rightCap;
    wxSlider* m_pSlider = nullptr;
    wxWindow* m_pTextTool = nullptr;
    wxTimer m_blink;
    bool m_bBlinkRed = false;
    bool m_bBlinkShown = false;
};
