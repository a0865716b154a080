// The two-thumb range slider.
#include "SliderBoth.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstdlib>

namespace {
// A thumb is 2 * 5 + 1 = 11 pixels wide. XOf() and ValueAt() both keep this margin at the ends, so
// a thumb at either limit is drawn whole.
constexpr int kThumbHalf = 5;
}

wxBEGIN_EVENT_TABLE(SliderBoth, wxControl)
    EVT_PAINT(SliderBoth::OnPaint)
    EVT_MOUSE_EVENTS(SliderBoth::OnMouse)
    EVT_MOUSE_CAPTURE_LOST(SliderBoth::OnCaptureLost)
wxEND_EVENT_TABLE()

bool SliderBoth::Create(wxWindow* parent, const wxRect& rect, int id)
{
    if (!wxControl::Create(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE))
        return false;
    // wxAutoBufferedPaintDC requires this style; OnPaint() then fills the whole background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    return true;
}

void SliderBoth::SetRange(int min, int max, bool redraw)
{
    // The ends may come in either order, and both thumbs go back to the ends of the new range.
    m_nMin = std::min(min, max);
    m_nMax = std::max(min, max);
    SetPosition(m_nMin, m_nMax);
    if (redraw)
        Refresh();
}

void SliderBoth::GetPosition(int& low, int& high) const
{
    low = m_nLow;
    high = m_nHigh;
}

void SliderBoth::SetPosition(int low, int high)
{
    // Ordering the two before clamping keeps m_nMin <= m_nLow <= m_nHigh <= m_nMax, which the
    // painting and dragging code relies on.
    m_nLow = std::clamp(std::min(low, high), m_nMin, m_nMax);
    m_nHigh = std::clamp(std::max(low, high), m_nMin, m_nMax);
    Refresh();
}

int SliderBoth::XOf(int value) const
{
    // At a width of 240 the span is 229, so in a range of 0 to 100 the value 50 lies at 5 + 114 =
    // 119 and 100 at 234. The lower bounds of 1 keep the division valid for a tiny window or an
    // empty range.
    const int span = std::max(GetClientSize().x - 2 * kThumbHalf - 1, 1);
    const int range = std::max(m_nMax - m_nMin, 1);
    return kThumbHalf + int((long long)(value - m_nMin) * span / range);
}

int SliderBoth::ValueAt(int x) const
{
    const int span = std::max(GetClientSize().x - 2 * kThumbHalf - 1, 1);
    const int range = m_nMax - m_nMin;
    // Half the span is added to round to the nearest value: x = 119 in the same slider gives 11514
    // / 229 = 50. An x beyond either end is brought back by the clamp.
    const int v = m_nMin + int(((long long)(x - kThumbHalf) * range + span / 2) / span);
    return std::clamp(v, m_nMin, m_nMax);
}

void SliderBoth::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    const int mid = size.y / 2;
    dc.SetPen(wxPen(wxColour(128, 128, 128)));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(kThumbHalf, mid - 2, size.x - 2 * kThumbHalf, 4);
    dc.SetBrush(wxBrush(wxColour(80, 120, 200)));
    dc.DrawRectangle(XOf(m_nLow), mid - 2, XOf(m_nHigh) - XOf(m_nLow) + 1, 4);
    dc.SetBrush(wxBrush(wxColour(230, 230, 230)));
    for (int v : {m_nLow, m_nHigh})
        dc.DrawRectangle(XOf(v) - kThumbHalf, mid - 8, 2 * kThumbHalf + 1, 16);
}

void SliderBoth::OnMouse(wxMouseEvent& event)
{
    const int x = event.GetX();
    if (event.LeftDown()) {
        // The nearer thumb; between two thumbs on one spot, the side the click lies on.
        const int dl = std::abs(x - XOf(m_nLow)), dh = std::abs(x - XOf(m_nHigh));
        // A click exactly midway between two separate thumbs is also a tie and takes the high one,
        // as it lies right of the low one.
        m_nDragging = dl < dh || (dl == dh && x < XOf(m_nLow)) ? 0 : 1;
        // With the mouse captured, the drag and the button's release still arrive when the pointer
        // leaves the slider.
        CaptureMouse();
        MoveThumb(x);
    } else if (event.Dragging() && m_nDragging >= 0) {
        MoveThumb(x);
    } else if (event.LeftUp() && m_nDragging >= 0) {
        m_nDragging = -1;
        if (HasCapture())
            ReleaseMouse();
    }
}

void SliderBoth::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The capture is already gone here, so the drag just ends where it is, without ReleaseMouse().
    m_nDragging = -1;
}

void SliderBoth::MoveThumb(int x)
{
    const int v = ValueAt(x);
    int low = m_nLow, high = m_nHigh;
    // The dragged thumb stops at the other instead of passing it: with the range at 30 to 60,
    // pulling the low thumb to 75 leaves it at 60.
    if (m_nDragging == 0)
        low = std::min(v, m_nHigh);
    else
        high = std::max(v, m_nLow);
    // Several pixels can stand for one value; moving among them sends no event.
    if (low == m_nLow && high == m_nHigh)
        return;
    m_nLow = low;
    m_nHigh = high;
    Refresh();
    // The new range is stored before the event goes out, so a handler that calls GetPosition()
    // reads it; the event's integer is the moved thumb's value.
    wxCommandEvent moved(wxEVT_SLIDER, GetId());
    moved.SetEventObject(this);
    moved.SetInt(m_nDragging == 0 ? low : high);
    ProcessWindowEvent(moved);
}
