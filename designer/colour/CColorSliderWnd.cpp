// The channel slider.
#include "CColorSliderWnd.h"

#include "CColorDrawHelper.h"
#include "CColorSelectorWnd.h"
#include "ColorConversions.h"

#include <algorithm>
#include <cmath>

#include <wx/dcbuffer.h>
#include <wx/renderer.h>
#include <wx/settings.h>

// Lets the user pick one colour component on a vertical gradient and keeps it in step with a
// colour field. Mouse and keys change m_nPos and call Announce, which messages m_pNotifyWnd or
// else the parent; the field's own messages arrive in OnFieldChanged, which moves the slider
// without announcing, so the exchange ends there. Position and marks are held in stored units and
// are flipped in a reversed mode where a value enters or leaves. SetMode has to come before the
// other setters, as it sets the range they work in and resets the position, marks and held
// components.
wxBEGIN_EVENT_TABLE(CColorSliderWnd, wxWindow)
    EVT_PAINT(CColorSliderWnd::OnPaint)
    EVT_LEFT_DOWN(CColorSliderWnd::OnLeftDown)
    EVT_LEFT_UP(CColorSliderWnd::OnLeftUp)
    EVT_MOTION(CColorSliderWnd::OnMotion)
    EVT_LEFT_DCLICK(CColorSliderWnd::OnTakeFocus)
    EVT_MIDDLE_DOWN(CColorSliderWnd::OnTakeFocus)
    EVT_MIDDLE_UP(CColorSliderWnd::OnTakeFocus)
    EVT_MIDDLE_DCLICK(CColorSliderWnd::OnTakeFocus)
    EVT_MOUSE_CAPTURE_LOST(CColorSliderWnd::OnCaptureLost)
    EVT_KEY_DOWN(CColorSliderWnd::OnKeyDown)
    EVT_SET_FOCUS(CColorSliderWnd::OnFocusChange)
    EVT_KILL_FOCUS(CColorSliderWnd::OnFocusChange)
    EVT_USER_MESSAGE(WM_COLOR_WIDGET_CHANGED, CColorSliderWnd::OnFieldChanged)
wxEND_EVENT_TABLE()

namespace {

// The limits of the two held components per channel.
void FixedLimits(int channel, int& first, int& second)
{
    // The pair's order must agree with kFixedChannels and GradientColor: saturation then value for
    // the hue slider, hue first for the other two HSV channels. Hue runs to 3599 tenths of a
    // degree, saturation and value to 1000 thousandths.
    first = second = 255;
    if (channel == CHANNEL_HUE)
        first = second = 1000;
    else if (channel == CHANNEL_SATURATION || channel == CHANNEL_VALUE)
        first = 3599, second = 1000;
}

// The field's channels that stay fixed along the slider's channel.
constexpr int kFixedChannels[6][2] = {{CHANNEL_GREEN, CHANNEL_BLUE},     {CHANNEL_RED, CHANNEL_BLUE},
                                      {CHANNEL_RED, CHANNEL_GREEN},      {CHANNEL_SATURATION, CHANNEL_VALUE},
                                      {CHANNEL_HUE, CHANNEL_VALUE},      {CHANNEL_HUE, CHANNEL_SATURATION}};

wxColour ToWx(COLORREF c)
{
    return wxColour(GetRValue(c), GetGValue(c), GetBValue(c));
}

} // namespace

bool CColorSliderWnd::Create(wxWindow* parent, int id, const wxRect& rect)
{
    if (!wxWindow::Create(parent, id, rect.GetPosition(), rect.GetSize(), wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE,
                          kTitle))
        return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetLabel(kTitle);
    // A receiver other than the parent has to be set after Create, which clears it here.
    m_pNotifyWnd = nullptr;
    Refresh();
    Update();
    return true;
}

void CColorSliderWnd::SetMode(int mode)
{
    int channel = mode & ~MODE_REVERSED;
    if (channel < 0 || channel > 6)
        return;
    m_nMode = mode;
    if (channel <= CHANNEL_BLUE)
        m_nMax = 255, m_nSmallStep = 1, m_nBigStep = 10;
    else if (channel == CHANNEL_HUE)
        m_nMax = 3599, m_nSmallStep = 10, m_nBigStep = 100;
    else if (channel <= CHANNEL_VALUE)
        m_nMax = 1000, m_nSmallStep = 10, m_nBigStep = 100;
    m_nMin = 0;
    // A reversed slider starts at the bottom, since value 0 is stored as m_nMax. For saturation
    // that is 1000, with the marks 1000 / 72 = 13 away at 987 and 1013; marks may lie outside the
    // range.
    m_nPos = IsReversed() ? m_nMax : 0;
    int span = Range() / 72;
    m_nMark1 = m_nPos - span;
    m_nMark2 = m_nPos + span;
    // The limits of the held components depend on the channel, so they start again at 0 and the
    // caller has to supply them anew.
    m_nFixed[0] = m_nFixed[1] = 0;
    Refresh();
}

void CColorSliderWnd::SetFixedComponent(int index, int value)
{
    if (index != 0 && index != 1)
        return;
    int limits[2];
    FixedLimits(m_nMode & ~MODE_REVERSED, limits[0], limits[1]);
    if (value == m_nFixed[index] || value < 0 || value > limits[index])
        return;
    m_nFixed[index] = value;
    Refresh();
}

void CColorSliderWnd::SetPosition(int value)
{
    int stored = IsReversed() ? m_nMax - value : value;
    if (stored == m_nPos)
        return;
    m_nPos = stored;
    SetMarkSpan(18);
}

void CColorSliderWnd::SetMarkSpan(double divisor)
{
    if (divisor == 0)
        return;
    // With a range of 1000 and a divisor of 18 the span is 56. A position outside the range is
    // brought in by a whole span, not just to the limit, so 1010 becomes 944.
    int span = int(std::lround(Range() / divisor));
    int low = std::min(m_nMin, m_nMax), high = std::max(m_nMin, m_nMax);
    if (m_nPos < low)
        m_nPos = low + span;
    else if (m_nPos > high)
        m_nPos = high - span;
    m_nMark1 = m_nPos - span;
    m_nMark2 = m_nPos + span;
    Refresh();
}

int CColorSliderWnd::ToStored(int degrees) const
{
    // The range is spread over 360 degrees and rounded: 90 degrees of 1000 is 250, stored as 750
    // when reversed, and ToDegrees turns 750 back into 90.
    int x = int(double(Range()) * degrees / 360 + 0.5);
    return IsReversed() ? m_nMax - x : x;
}

int CColorSliderWnd::ToDegrees(int stored) const
{
    // Both limits are -1 until SetMode runs, so the range is 0 and must not be divided by.
    if (Range() == 0)
        return 0;
    int value = IsReversed() ? m_nMax - stored : stored;
    return int(double(value) * 360 / Range() + 0.5);
}

void CColorSliderWnd::SetPositionDegrees(int degrees, bool respread)
{
    int stored = ToStored(degrees);
    if (stored == m_nPos)
        return;
    m_nPos = stored;
    if (respread)
        SetMarkSpan(18);
    else
        Refresh();
}

int CColorSliderWnd::GetPositionDegrees() const
{
    return ToDegrees(m_nPos);
}

int CColorSliderWnd::GetLowMarkDegrees() const
{
    // Low means the smaller stored position, which in a reversed mode is the larger angle: with a
    // range of 1000 and marks at 694 and 806, this gives 110 and the high mark 70.
    return ToDegrees(m_nMark1);
}

int CColorSliderWnd::GetHighMarkDegrees() const
{
    return ToDegrees(m_nMark2);
}

void CColorSliderWnd::SetLowMarkDegrees(int degrees)
{
    int stored = ToStored(degrees);
    if (stored != m_nPos)
        m_nMark1 = stored;
    Refresh();
}

void CColorSliderWnd::SetHighMarkDegrees(int degrees)
{
    int stored = ToStored(degrees);
    if (stored != m_nPos)
        m_nMark2 = stored;
    Refresh();
}

wxRect CColorSliderWnd::ChannelRect() const
{
    wxSize size = GetClientSize();
    return wxRect(9, 5, std::max(0, size.x - 19), std::max(0, size.y - 11));
}

wxRect CColorSliderWnd::GradientRect() const
{
    return ChannelRect().Deflate(2);
}

int CColorSliderWnd::ValueAtLine(int y) const
{
    wxRect g = GradientRect();
    int top = g.GetTop(), bottom = g.GetTop() + g.GetHeight();
    if (bottom <= top)
        return m_nMin;
    y = std::clamp(y, top, bottom);
    return m_nMin + int(std::lround(double(y - top) / (bottom - top) * (m_nMax - m_nMin)));
}

int CColorSliderWnd::LineOfValue(int value) const
{
    wxRect g = GradientRect();
    if (m_nMax == m_nMin)
        return g.GetTop();
    return g.GetTop() + int(double(value - m_nMin) / (m_nMax - m_nMin) * g.GetHeight());
}

void CColorSliderWnd::Announce()
{
    wxWindow* target = m_pNotifyWnd ? m_pNotifyWnd : GetParent();
    SendColorWidgetChanged(target, this, GetId(), m_nPos);
}

// The position moves; each mark keeps its distance, at least 1/72 of the range.
void CColorSliderWnd::MovePosition(int stored)
{
    int least = Range() / 72;
    // The distances must be taken before m_nPos changes. From 500 with marks 444 and 556, a move
    // to 600 gives 544 and 656; a mark on the wrong side of the position has a negative distance
    // and gets the least one instead.
    int below = std::max(m_nPos - m_nMark1, least), above = std::max(m_nMark2 - m_nPos, least);
    m_nPos = stored;
    m_nMark1 = m_nPos - below;
    m_nMark2 = m_nPos + above;
    Refresh();
    Announce();
}

void CColorSliderWnd::TrackLine(const wxPoint& p)
{
    wxRect channel = ChannelRect();
    // The strip at the left edge serves the marks: at or above the low mark's line that mark
    // moves, at or below the high mark's line the other does, and between them the position
    // follows. A mark's move is not announced while dragging.
    if (m_bMarksEnabled && p.x >= 0 && p.x <= channel.GetLeft() + 5) {
        int value = ValueAtLine(p.y);
        if (p.y <= LineOfValue(m_nMark1)) {
            if (value != m_nPos)
                m_nMark1 = value;
            Refresh();
            return;
        }
        if (p.y >= LineOfValue(m_nMark2)) {
            if (value != m_nPos)
                m_nMark2 = value;
            Refresh();
            return;
        }
    }
    int value = ValueAtLine(p.y);
    if (value != m_nPos)
        MovePosition(value);
}

void CColorSliderWnd::OnLeftDown(wxMouseEvent& event)
{
    wxSize size = GetClientSize();
    wxRect mouseArea(2, 2, size.x - 5, size.y - 5);
    if (!mouseArea.Contains(event.GetPosition()))
        return;
    SetFocus();
    if (!HasCapture())
        CaptureMouse();
    m_bDragging = true;
    TrackLine(event.GetPosition());
}

void CColorSliderWnd::OnMotion(wxMouseEvent& event)
{
    if (m_bDragging)
        TrackLine(event.GetPosition());
}

void CColorSliderWnd::OnLeftUp(wxMouseEvent&)
{
    if (!m_bDragging)
        return;
    if (HasCapture())
        ReleaseMouse();
    m_bDragging = false;
    // When just a mark was dragged, this is the one message the receiver gets; it carries the
    // position, not the marks.
    Announce();
}

void CColorSliderWnd::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    m_bDragging = false;
}

void CColorSliderWnd::OnTakeFocus(wxMouseEvent&)
{
    SetFocus();
}

void CColorSliderWnd::OnKeyDown(wxKeyEvent& event)
{
    if (m_bDragging)
        return;
    int pos = m_nPos;
    switch (event.GetKeyCode()) {
    case WXK_PAGEUP: pos -= m_nBigStep; break;
    case WXK_PAGEDOWN: pos += m_nBigStep; break;
    case WXK_END: pos = m_nMax; break;
    case WXK_HOME: pos = m_nMin; break;
    case WXK_LEFT:
    case WXK_UP: pos -= m_nSmallStep; break;
    case WXK_RIGHT:
    case WXK_DOWN: pos += m_nSmallStep; break;
    default: event.Skip(); return;
    }
    pos = std::clamp(pos, std::min(m_nMin, m_nMax), std::max(m_nMin, m_nMax));
    if (pos == m_nPos)
        return;
    // The step is measured after clamping, so the marks keep their distances at a limit too: from
    // 5, a step of -10 stops at 0 and the marks move by -5.
    int delta = pos - m_nPos;
    m_nPos = pos;
    m_nMark1 += delta;
    m_nMark2 += delta;
    Announce();
    Refresh();
}

void CColorSliderWnd::OnFocusChange(wxFocusEvent& event)
{
    Refresh();
    event.Skip();
}

// The field changed: the held components and the position follow it.
void CColorSliderWnd::OnFieldChanged(CUserMessageEvent& event)
{
    auto* record = reinterpret_cast<const ColorWidgetRecord*>(event.m_lParam);
    auto* field = record ? dynamic_cast<CColorSelectorWnd*>(record->sender) : nullptr;
    int channel = m_nMode & ~MODE_REVERSED;
    if (!field || channel > 5)
        return;
    for (int i = 0; i < 2; i++)
        SetFixedComponent(i, field->GetChannelValue(kFixedChannels[channel][i]));
    int third = field->GetChannelValue(channel);
    int stored = IsReversed() ? m_nMax - third : third;
    // The marks are spread again only when the position differs, so a field that repeats the
    // slider's own position leaves marks set by the user alone.
    if (stored != m_nPos) {
        m_nPos = stored;
        SetMarkSpan(18);
    }
    Refresh();
}

unsigned long CColorSliderWnd::GradientColor(int stored) const
{
    int channel = m_nMode & ~MODE_REVERSED;
    // Flipped back to a value before scaling: on a reversed saturation slider, stored 750 with a
    // held hue of 1200 becomes a saturation of 0.25 at 120 degrees.
    int v = IsReversed() ? m_nMax - stored : stored;
    const int f0 = m_nFixed[0], f1 = m_nFixed[1];
    switch (channel) {
    case CHANNEL_RED: return RGB(BYTE(v), BYTE(f0), BYTE(f1));
    case CHANNEL_GREEN: return RGB(BYTE(f0), BYTE(v), BYTE(f1));
    case CHANNEL_BLUE: return RGB(BYTE(f0), BYTE(f1), BYTE(v));
    case CHANNEL_HUE: return HsvToColor(v / 10.0, f0 / 1000.0, f1 / 1000.0);
    case CHANNEL_SATURATION: return HsvToColor(f0 / 10.0, v / 1000.0, f1 / 1000.0);
    case CHANNEL_VALUE: return HsvToColor(f0 / 10.0, f1 / 1000.0, v / 1000.0);
    default: return 0;
    }
}

void CColorSliderWnd::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    wxRect channel = ChannelRect(), gradient = GradientRect();
    CColorDrawHelper helper;
    helper.DrawFrame(dc, channel, CColorDrawHelper::FRAME_SUNKEN | CColorDrawHelper::FRAME_BLACK_INSIDE);
    // Each row gets the colour of its ValueAtLine, the same mapping the mouse uses.
    for (int y = gradient.GetTop(); y < gradient.GetTop() + gradient.GetHeight(); y++) {
        dc.SetPen(wxPen(ToWx(COLORREF(GradientColor(ValueAtLine(y))))));
        dc.DrawLine(gradient.GetLeft(), y, gradient.GetLeft() + gradient.GetWidth(), y);
    }
    int left = channel.GetLeft(), right = channel.GetLeft() + channel.GetWidth();
    int middle = left + channel.GetWidth() / 2;
    int y = LineOfValue(m_nPos);
    dc.SetPen(wxPen(wxColour(0, 255, 0)));
    dc.DrawLine(left, y, middle, y);
    wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    helper.DrawTriangle(dc, left - 2, y, 3, kMarkerSize, text, window);
    helper.DrawTriangle(dc, right + 2, y, 1, kMarkerSize, text, window);
    if (m_bMarksEnabled)
        for (int mark : {m_nMark1, m_nMark2}) {
            int line = LineOfValue(mark);
            helper.DrawTriangle(dc, left - 2, line, 3, kMarkerSize, wxColour(0, 0, 255), wxColour(255, 0, 0));
            dc.SetPen(wxPen(wxColour(255, 0, 0)));
            dc.DrawLine(left, line, middle, line);
        }
    if (HasFocus())
        wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(GetClientSize()));
}
