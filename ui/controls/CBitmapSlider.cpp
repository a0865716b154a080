// The bitmap slider.
#include "CBitmapSlider.h"

#include "UserMessage.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include <algorithm>

wxBEGIN_EVENT_TABLE(CBitmapSlider, wxControl)
    EVT_PAINT(CBitmapSlider::OnPaint)
    EVT_MOUSE_EVENTS(CBitmapSlider::OnMouse)
    EVT_MOUSE_CAPTURE_LOST(CBitmapSlider::OnCaptureLost)
    EVT_KEY_DOWN(CBitmapSlider::OnKeyDown)
    EVT_SET_FOCUS(CBitmapSlider::OnFocus)
    EVT_KILL_FOCUS(CBitmapSlider::OnFocus)
wxEND_EVENT_TABLE()

bool CBitmapSlider::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    // wxWANTS_CHARS brings the arrow keys to OnKeyDown; otherwise a dialog may use them to move
    // between its controls.
    if (!wxControl::Create(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS))
        return false;
    // The buffered DC in OnPaint requires this style, and OnPaint then has to paint the whole
    // background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    return true;
}

void CBitmapSlider::SetBitmapChannel(const wxBitmap& channel)
{
    m_channel = channel;
    Refresh();
}

void CBitmapSlider::SetBitmapThumb(const wxBitmap& thumb)
{
    m_thumb = thumb;
    Refresh();
}

// The ends may come in either order; sorting them keeps the bounds valid for std::clamp. The
// position is left as it is, even when it now lies outside the range.
void CBitmapSlider::SetRange(int min, int max, bool redraw)
{
    m_nMin = std::min(min, max);
    m_nMax = std::max(min, max);
    if (redraw)
        Refresh();
}

// Sends no message: only mouse and keyboard actions notify. The value is stored unclamped, and XOf
// limits it for drawing.
void CBitmapSlider::SetPos(int pos)
{
    m_nPos = pos;
    Refresh();
}

void CBitmapSlider::SetMargin(int left, int top, int right, int bottom)
{
    m_nMarginLeft = left;
    m_nMarginTop = top;
    m_nMarginRight = right;
    m_nMarginBottom = bottom;
    Refresh();
}

void CBitmapSlider::DrawFocusRect(bool draw, bool redraw)
{
    m_bDrawFocus = draw;
    if (redraw)
        Refresh();
}

namespace {
int ThumbWidth(const wxBitmap& thumb)
{
    return thumb.IsOk() ? thumb.GetWidth() : 9;
}
}  // namespace

// The thumb's centre runs from half a thumb inside the left margin to half a thumb inside the
// right one. At width 200, without margins and with a thumb of 9, left is 4 and span 191, so
// position 50 of 0..100 gives 4 + 9550 / 100 = 99. The wide product avoids overflow, and the lower
// limits of 1 cover a tiny window and an empty range.
int CBitmapSlider::XOf(int pos) const
{
    const int half = ThumbWidth(m_thumb) / 2;
    const int left = m_nMarginLeft + half;
    const int span = std::max(GetClientSize().x - m_nMarginLeft - m_nMarginRight - 2 * half - 1, 1);
    const int range = std::max(m_nMax - m_nMin, 1);
    const int clamped = std::clamp(pos, m_nMin, m_nMax);
    return left + int((long long)(clamped - m_nMin) * span / range);
}

// The inverse of XOf: with the same sizes x = 99 gives (95 * 100 + 95) / 191 = 50. Points beyond
// the ends give the end positions, and an empty range gives m_nMin.
int CBitmapSlider::PosAt(int x) const
{
    const int half = ThumbWidth(m_thumb) / 2;
    const int left = m_nMarginLeft + half;
    const int span = std::max(GetClientSize().x - m_nMarginLeft - m_nMarginRight - 2 * half - 1, 1);
    const int range = m_nMax - m_nMin;
    const long long offset = std::clamp(x - left, 0, span);
    // Rounded to the nearest position, so that XOf and PosAt agree.
    return m_nMin + int((offset * range + span / 2) / span);
}

wxSize CBitmapSlider::DoGetBestSize() const
{
    const int h = std::max(m_channel.IsOk() ? m_channel.GetHeight() : 0, m_thumb.IsOk() ? m_thumb.GetHeight() : 20);
    return wxSize(200, h + m_nMarginTop + m_nMarginBottom);
}

void CBitmapSlider::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    wxColour back = GetParent() ? GetParent()->GetBackgroundColour() : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    dc.SetBackground(wxBrush(back));
    dc.Clear();
    const int inner = size.y - m_nMarginTop - m_nMarginBottom;
    const int cy = m_nMarginTop + inner / 2;
    if (m_channel.IsOk()) {
        const int w = std::max(size.x - m_nMarginLeft - m_nMarginRight, 1);
        // Only the width is stretched; the channel keeps its height and is centred on the same
        // line as the thumb.
        wxImage stretched = m_channel.ConvertToImage().Scale(w, m_channel.GetHeight());
        dc.DrawBitmap(wxBitmap(stretched), m_nMarginLeft, cy - m_channel.GetHeight() / 2, true);
    }
    const int x = XOf(m_nPos);
    if (m_thumb.IsOk())
        dc.DrawBitmap(m_thumb, x - m_thumb.GetWidth() / 2, cy - m_thumb.GetHeight() / 2, true);
    if (m_bDrawFocus && HasFocus()) {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
        dc.DrawRectangle(0, 0, size.x, size.y);
    }
}

void CBitmapSlider::Notify(unsigned message)
{
    if (m_hNotifyWnd)
        SendUserMessage(m_hNotifyWnd, message, uintptr_t(GetId()), intptr_t(m_nPos));
}

// Update repaints at once, so the thumb is already in its new place while the receiver handles the
// message. The message goes out even when the position is unchanged, so releasing the button
// without moving still reports WM_SLIDER_MOVED.
void CBitmapSlider::MoveTo(int pos, unsigned message)
{
    if (pos != m_nPos) {
        m_nPos = pos;
        Refresh();
        Update();
    }
    Notify(message);
}

void CBitmapSlider::OnMouse(wxMouseEvent& event)
{
    if (event.LeftDown()) {
        SetFocus();
        m_bDragging = true;
        // The capture keeps the drag going when the pointer leaves the control.
        if (!HasCapture())
            CaptureMouse();
        MoveTo(PosAt(event.GetX()), WM_SLIDER_MOVING);
    } else if (event.Dragging() && m_bDragging) {
        const int pos = PosAt(event.GetX());
        // Several pixels can map to one position, so a drag reports only real changes.
        if (pos != m_nPos)
            MoveTo(pos, WM_SLIDER_MOVING);
    } else if (event.LeftUp() && m_bDragging) {
        m_bDragging = false;
        if (HasCapture())
            ReleaseMouse();
        MoveTo(PosAt(event.GetX()), WM_SLIDER_MOVED);
    } else if (event.GetWheelRotation() != 0 && !m_bDragging) {
        // One wheel event moves one position, however large its rotation.
        const int step = event.GetWheelRotation() > 0 ? 1 : -1;
        MoveTo(std::clamp(m_nPos + step, m_nMin, m_nMax), WM_SLIDER_MOVED);
    } else {
        event.Skip();
    }
}

// When the capture is taken away in mid-drag no button release follows, so the drag ends here and
// the receiver still gets its final WM_SLIDER_MOVED with the last position.
void CBitmapSlider::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    if (m_bDragging) {
        m_bDragging = false;
        Notify(WM_SLIDER_MOVED);
    }
}

void CBitmapSlider::OnKeyDown(wxKeyEvent& event)
{
    // A page is a tenth of the range but at least 1: 25 for 0..255, 1 for 0..5.
    const int page = std::max((m_nMax - m_nMin) / 10, 1);
    int pos = m_nPos;
    switch (event.GetKeyCode()) {
    case WXK_LEFT: case WXK_DOWN: pos -= 1; break;
    case WXK_RIGHT: case WXK_UP: pos += 1; break;
    case WXK_PAGEDOWN: pos -= page; break;
    case WXK_PAGEUP: pos += page; break;
    case WXK_HOME: pos = m_nMin; break;
    case WXK_END: pos = m_nMax; break;
    default:
        event.Skip();
        return;
    }
    MoveTo(std::clamp(pos, m_nMin, m_nMax), WM_SLIDER_MOVED);
}

void CBitmapSlider::OnFocus(wxFocusEvent& event)
{
    // The focus rectangle has to appear or vanish, so gaining and losing the focus both repaint.
    Refresh();
    event.Skip();
}

wxBitmap CBitmapSlider::MakeChannelBitmap(int width, int height)
{
    wxBitmap bitmap(width, height);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(231, 231, 231)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(128, 128, 128)));
    dc.SetBrush(wxBrush(wxColour(200, 200, 200)));
    // The groove is five pixels high around the middle: at height 20 it covers rows 8 to 12.
    dc.DrawRoundedRectangle(0, height / 2 - 2, width, 5, 2);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxBitmap CBitmapSlider::MakeThumbBitmap(int width, int height)
{
    wxBitmap bitmap(width, height);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(40, 70, 130)));
    dc.SetBrush(wxBrush(wxColour(90, 130, 200)));
    dc.DrawRoundedRectangle(0, 0, width, height, 3);
    dc.SelectObject(wxNullBitmap);
    // The magenta ground left outside the rounded corners becomes transparent, so this colour must
    // match the background above and stay out of the thumb itself. The bitmap is released from the
    // DC first, and it takes ownership of the mask.
    bitmap.SetMask(new wxMask(bitmap, wxColour(255, 0, 255)));
    return bitmap;
}
