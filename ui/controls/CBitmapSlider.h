// A horizontal slider drawn from a channel bitmap and a thumb bitmap. It tells its notification
// window of every move: WM_SLIDER_MOVING while the thumb is dragged and WM_SLIDER_MOVED when a
// drag, a click, a wheel turn or a key press ends, both with the control id in wParam and the
// position in lParam. Setting the position from code tells nobody.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

constexpr unsigned WM_SLIDER_MOVING = 10449;
constexpr unsigned WM_SLIDER_MOVED = 10450;

class CBitmapSlider : public wxControl {
public:
    CBitmapSlider() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);

    // The channel is stretched across the control; the thumb is drawn centred on the position.
    void SetBitmapChannel(const wxBitmap& channel);
    void SetBitmapThumb(const wxBitmap& thumb);
    void SetRange(int min, int max, bool redraw = false);
    int GetRangeMin() const { return m_nMin; }
    int GetRangeMax() const { return m_nMax; }
    // Any value is kept as it is given; only the drawing keeps the thumb inside the channel.
    void SetPos(int pos);
    int GetPos() const { return m_nPos; }
    // Space left free at the channel's ends and above and below it.
    void SetMargin(int left, int top, int right, int bottom);
    void DrawFocusRect(bool draw, bool redraw = false);

    // The position at a client x, and the client x of a position.
    int PosAt(int x) const;
    int XOf(int pos) const;

    // The channel and thumb pictures the program's sliders use.
    static wxBitmap MakeChannelBitmap(int width, int height);
    static wxBitmap MakeThumbBitmap(int width, int height);

    // Where the moves are reported; null reports to nobody.
    wxEvtHandler* m_hNotifyWnd = nullptr;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);
    void Notify(unsigned message);
    void MoveTo(int pos, unsigned message);
    wxSize DoGetBestSize() const override;

    wxBitmap m_channel, m_thumb;
    int m_nMin = 0, m_nMax = 100, m_nPos = 0;
    int m_nMarginLeft = 0, m_nMarginTop = 0, m_nMarginRight = 0, m_nMarginBottom = 0;
    bool m_bDrawFocus = true;
    bool m_bDragging = false;

    wxDECLARE_EVENT_TABLE();
};
