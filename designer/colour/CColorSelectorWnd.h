// The two-dimensional colour field: two components of the colour run along its axes while the
// third, the linked slider's, is held. It tells its slider, its well and its parent of every
// change with WM_COLOR_WIDGET_CHANGED.
#pragma once

#include "ColorWidgetMessage.h"
#include "WinTypes.h"

#include <wx/bitmap.h>
#include <wx/window.h>

class CColorSliderWnd;
class CColorWellWnd;

class CColorSelectorWnd : public wxWindow {
public:
    static constexpr const char* kTitle = "GTColorSelectorWnd";

    CColorSelectorWnd() = default;
    // The window over rect of parent; mode 0 with all components 0 and no links.
    bool Create(wxWindow* parent, int id, const wxRect& rect);

    // 0 red, 1 green, 2 blue, 3 hue, 4 saturation, 5 value as the held component (the reversed
    // bit is ignored); a mode above 6 is refused. The components become 0.
    void SetMode(int mode);
    int GetMode() const { return m_nMode; }
    // Takes the colour in the mode's components; announces it when they changed.
    void SetColor(COLORREF color);
    COLORREF GetColor() const { return m_crColor; }

    // The components in the widgets' units: the held one and the two of the axes.
    int GetThird() const { return m_nThird; }
    int GetX() const { return m_nX; }
    int GetY() const { return m_nY; }
    int GetXMax() const { return m_nXMax; }
    int GetYMax() const { return m_nYMax; }
    // The colour's value of a channel, from the components when the mode carries it.
    int GetChannelValue(int channel) const;
    // The colour of the components in a mode.
    static COLORREF ColorOf(int mode, int third, int x, int y);
    // The field's rectangle, which is also where the mouse works.
    wxRect FieldRect() const;

    CColorSliderWnd* m_pLinkedSlider = nullptr;
    CColorWellWnd* m_pLinkedWell = nullptr;

private:
    void SetPoint(int x, int y);
    void Announce();
    void TrackPoint(const wxPoint& p);
    void RebuildGradient(const wxRect& field);

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnTakeFocus(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFocusChange(wxFocusEvent& event);
    void OnSliderChanged(CUserMessageEvent& event);

    int m_nMode = 3;
    int m_nThird = 0, m_nX = 0, m_nY = 0;
    int m_nXMax = 1000, m_nYMax = 1000;
    bool m_bRebuild = true;
    COLORREF m_crColor = 0;
    bool m_bDragging = false;
    wxBitmap m_gradient;

    wxDECLARE_EVENT_TABLE();
};
