// The vertical channel slider of the colour picker: one component of the colour along its
// height, drawn as a gradient through the two components the colour field holds, optionally
// with two range marks around its position. Stored positions grow downwards; in a reversed
// mode the value (maximum - stored position) grows upwards.
#pragma once

#include "ColorWidgetMessage.h"

#include <cstdlib>

#include <wx/window.h>

class CColorSliderWnd : public wxWindow {
public:
    static constexpr const char* kTitle = "GTColorSliderWnd";
    static constexpr int kMarkerSize = 6;

    CColorSliderWnd() = default;
    bool Create(wxWindow* parent, int id, const wxRect& rect);

    // The channel (0..5, MODE_REVERSED added for a value growing upwards): range, steps,
    // position at the value 0 and marks around it. A channel above 6 is refused.
    void SetMode(int mode);
    int GetMode() const { return m_nMode; }
    bool IsReversed() const { return (m_nMode & MODE_REVERSED) != 0; }
    // One of the two components held while the slider's varies (index 0 or 1).
    void SetFixedComponent(int index, int value);
    int GetFixedComponent(int index) const { return m_nFixed[index & 1]; }
    // The value (a reversed slider stores maximum - value); the marks spread again around it
    // when it changed.
    void SetPosition(int value);
    // Marks at a span of |range| / divisor around the position.
    void SetMarkSpan(double divisor);
    void SetPositionDegrees(int degrees, bool respread);
    int GetPositionDegrees() const;
    int GetLowMarkDegrees() const;
    int GetHighMarkDegrees() const;
    void SetLowMarkDegrees(int degrees);
    void SetHighMarkDegrees(int degrees);

    int GetMinimum() const { return m_nMin; }
    int GetMaximum() const { return m_nMax; }
    int GetStoredPosition() const { return m_nPos; }
    int GetLowMark() const { return m_nMark1; }
    int GetHighMark() const { return m_nMark2; }
    wxRect ChannelRect() const;
    wxRect GradientRect() const;
    // The stored value of a gradient line, and the line of a stored value.
    int ValueAtLine(int y) const;
    int LineOfValue(int value) const;

    bool m_bMarksEnabled = false;
    wxWindow* m_pNotifyWnd = nullptr;   // the parent when null

private:
    int Range() const { return std::abs(m_nMax - m_nMin); }
    int ToStored(int degrees) const;
    int ToDegrees(int stored) const;
    void MovePosition(int stored);
    void Announce();
    void TrackLine(const wxPoint& p);
    unsigned long GradientColor(int stored) const;

    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnTakeFocus(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFocusChange(wxFocusEvent& event);
    void OnFieldChanged(CUserMessageEvent& event);

    int m_nMode = 0;
    int m_nMin = -1, m_nMax = -1, m_nPos = -1;
    int m_nMark1 = -1, m_nMark2 = -1;
    int m_nSmallStep = -1, m_nBigStep = -1;
    int m_nFixed[2] = {0, 0};
    bool m_bDragging = false;

    wxDECLARE_EVENT_TABLE();
};
