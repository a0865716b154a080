// The colour field.
#include "CColorSelectorWnd.h"

#include "CColorDrawHelper.h"
#include "CColorSliderWnd.h"
#include "CColorWellWnd.h"
#include "ColorConversions.h"

#include <algorithm>
#include <cmath>

#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/settings.h>

// Shows a two-dimensional slice of a colour space and lets mouse and keys pick a point in it. The
// state is a mode, a held component (m_nThird) and two axis positions (m_nX, m_nY); m_crColor is
// derived from them by ColorOf. Mouse and key input ends in SetPoint, while SetColor and the
// slider's message can also change the held component. These paths store the positions, recompute
// the colour and then call Announce, which sends m_crColor. The gradient bitmap is cached, and
// m_bRebuild must be set whenever the held component or the mode changes.
wxBEGIN_EVENT_TABLE(CColorSelectorWnd, wxWindow)
    EVT_PAINT(CColorSelectorWnd::OnPaint)
    EVT_SIZE(CColorSelectorWnd::OnSize)
    EVT_LEFT_DOWN(CColorSelectorWnd::OnLeftDown)
    EVT_MIDDLE_DOWN(CColorSelectorWnd::OnLeftDown)
    EVT_LEFT_UP(CColorSelectorWnd::OnLeftUp)
    EVT_MOTION(CColorSelectorWnd::OnMotion)
    EVT_LEFT_DCLICK(CColorSelectorWnd::OnTakeFocus)
    EVT_MIDDLE_UP(CColorSelectorWnd::OnTakeFocus)
    EVT_MIDDLE_DCLICK(CColorSelectorWnd::OnTakeFocus)
    EVT_MOUSE_CAPTURE_LOST(CColorSelectorWnd::OnCaptureLost)
    EVT_KEY_DOWN(CColorSelectorWnd::OnKeyDown)
    EVT_SET_FOCUS(CColorSelectorWnd::OnFocusChange)
    EVT_KILL_FOCUS(CColorSelectorWnd::OnFocusChange)
    EVT_USER_MESSAGE(WM_COLOR_WIDGET_CHANGED, CColorSelectorWnd::OnSliderChanged)
wxEND_EVENT_TABLE()

namespace {

// x and y maxima of the axes per mode; the held component's maximum is its channel's.
constexpr int kAxisMax[6][2] = {{255, 255}, {255, 255}, {255, 255}, {1000, 1000}, {3599, 1000}, {3599, 1000}};

int CeilInt(double v)
{
    return int(std::ceil(v));
}

} // namespace

bool CColorSelectorWnd::Create(wxWindow* parent, int id, const wxRect& rect)
{
    // wxWANTS_CHARS lets the arrow keys reach OnKeyDown instead of moving the focus in a dialog.
    // The full repaint is needed because gradient and frame both depend on the whole client size.
    if (!wxWindow::Create(parent, id, rect.GetPosition(), rect.GetSize(), wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE,
                          kTitle))
        return false;
    // wxAutoBufferedPaintDC in OnPaint requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetLabel(kTitle);
    // Links made before Create are dropped here, so the slider and the well have to be linked
    // afterwards.
    m_pLinkedSlider = nullptr;
    m_pLinkedWell = nullptr;
    if (m_nMode != 0) {
        m_nMode = 0;
        m_nThird = m_nX = m_nY = 0;
        m_nXMax = m_nYMax = 255;
        m_crColor = 0;
        m_bRebuild = true;
    }
    Refresh();
    Update();
    return true;
}

// Turns positions into a colour; SetColor does the reverse, and the two must agree on the axes.
// Modes 0 to 2 hold red, green or blue; modes 3 to 5 hold hue, saturation or value. Hue counts in
// tenths of a degree, the other two in thousandths: mode 3 with third 1200, x 500 and y 1000 is
// hue 120, saturation 0.5, value 1.
COLORREF CColorSelectorWnd::ColorOf(int mode, int third, int x, int y)
{
    switch (mode) {
    case 0: return RGB(BYTE(third), BYTE(y), BYTE(x));
    case 1: return RGB(BYTE(y), BYTE(third), BYTE(x));
    case 2: return RGB(BYTE(x), BYTE(y), BYTE(third));
    case 3: return HsvToColor(third / 10.0, x / 1000.0, y / 1000.0);
    case 4: return HsvToColor(x / 10.0, third / 1000.0, y / 1000.0);
    case 5: return HsvToColor(x / 10.0, y / 1000.0, third / 1000.0);
    default: return 0;
    }
}

void CColorSelectorWnd::SetMode(int mode)
{
    // The reversed flag is stripped and not kept here. Mode 6 is accepted but has no row in
    // kAxisMax, so the previous axis maxima stay, and ColorOf gives 0 for it.
    int plain = mode & ~MODE_REVERSED;
    if (plain < 0 || plain > 6)
        return;
    m_nMode = plain;
    m_nThird = m_nX = m_nY = 0;
    if (plain < 6) {
        m_nXMax = kAxisMax[plain][0];
        m_nYMax = kAxisMax[plain][1];
    }
    // The positions restart at 0 and the new colour is not announced; a caller that wants to keep
    // its colour has to set it again after the mode.
    m_crColor = ColorOf(m_nMode, 0, 0, 0);
    m_bRebuild = true;
    Refresh();
}

void CColorSelectorWnd::SetColor(COLORREF color)
{
    int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    int third = 0, x = 0, y = 0;
    if (m_nMode <= 2) {
        // Each row lists held component, x and y, in ColorOf's order: in mode 0, RGB(10, 20, 30)
        // gives third 10, x 30 and y 20.
        const int byMode[3][3] = {{r, b, g}, {g, b, r}, {b, r, g}};
        third = byMode[m_nMode][0], x = byMode[m_nMode][1], y = byMode[m_nMode][2];
    } else if (m_nMode <= 5) {
        double h, s, v;
        RgbToHsv(r / 255.0, g / 255.0, b / 255.0, h, s, v);
        // Rounding up can take a hue just below 360 degrees to 3600, one past the axis, hence the
        // cap: 359.95 becomes 3599.
        int hue = std::min(CeilInt(h * 10), 3599), sat = CeilInt(s * 1000), val = CeilInt(v * 1000);
        const int byMode[3][3] = {{hue, sat, val}, {sat, hue, val}, {val, hue, sat}};
        third = byMode[m_nMode - 3][0], x = byMode[m_nMode - 3][1], y = byMode[m_nMode - 3][2];
    }
    if (third == m_nThird && x == m_nX && y == m_nY)
        return;
    // Only the held component changes the gradient; new x and y merely move the marker over the
    // cached bitmap.
    if (third != m_nThird)
        m_bRebuild = true;
    m_nThird = third, m_nX = x, m_nY = y;
    m_crColor = ColorOf(m_nMode, m_nThird, m_nX, m_nY);
    Announce();
    Refresh();
}

// A channel of the mode's own family is read from the stored position, which keeps what the colour
// cannot: in mode 3 with saturation 0 the colour is a grey, yet the hue is still returned. Other
// channels are converted from m_crColor, rounded and capped as in SetColor.
int CColorSelectorWnd::GetChannelValue(int channel) const
{
    static const int kRgbAxes[3][3] = {{CHANNEL_RED, CHANNEL_BLUE, CHANNEL_GREEN},
                                       {CHANNEL_GREEN, CHANNEL_BLUE, CHANNEL_RED},
                                       {CHANNEL_BLUE, CHANNEL_RED, CHANNEL_GREEN}};
    static const int kHsvAxes[3][3] = {{CHANNEL_HUE, CHANNEL_SATURATION, CHANNEL_VALUE},
                                       {CHANNEL_SATURATION, CHANNEL_HUE, CHANNEL_VALUE},
                                       {CHANNEL_VALUE, CHANNEL_HUE, CHANNEL_SATURATION}};
    const int values[3] = {m_nThird, m_nX, m_nY};
    const int (*axes)[3] = m_nMode <= 2 ? kRgbAxes : m_nMode <= 5 ? kHsvAxes : nullptr;
    int row = m_nMode <= 2 ? m_nMode : m_nMode - 3;
    // The test relies on the RGB channels being numbered up to CHANNEL_BLUE and the HSV channels
    // above it. In mode 6 axes is null, so every channel is converted.
    bool sameFamily = axes && ((m_nMode <= 2) == (channel <= CHANNEL_BLUE));
    if (sameFamily)
        for (int i = 0; i < 3; i++)
            if (axes[row][i] == channel)
                return values[i];
    int r = GetRValue(m_crColor), g = GetGValue(m_crColor), b = GetBValue(m_crColor);
    if (channel <= CHANNEL_BLUE)
        return channel == CHANNEL_RED ? r : channel == CHANNEL_GREEN ? g : b;
    double h, s, v;
    RgbToHsv(r / 255.0, g / 255.0, b / 255.0, h, s, v);
    return channel == CHANNEL_HUE ? std::min(CeilInt(h * 10), 3599) : CeilInt((channel == CHANNEL_SATURATION ? s : v) * 1000);
}

wxRect CColorSelectorWnd::FieldRect() const
{
    wxSize size = GetClientSize();
    // Three pixels leave room for the frame, whose lines start at 1 and 2. A window smaller than
    // the margins gives an empty field, not a negative size.
    return wxRect(3, 3, std::max(0, size.x - 6), std::max(0, size.y - 6));
}

// Tells the slider, the well and the parent, in this order.
void CColorSelectorWnd::Announce()
{
    // Read once, so that all receivers get the same colour even if m_crColor changes between the
    // sends.
    const int color = int(m_crColor);
    if (m_pLinkedSlider)
        SendColorWidgetChanged(m_pLinkedSlider, this, GetId(), color);
    if (m_pLinkedWell)
        SendColorWidgetChanged(m_pLinkedWell, this, GetId(), color);
    if (GetParent())
        SendColorWidgetChanged(GetParent(), this, GetId(), color);
}

void CColorSelectorWnd::SetPoint(int x, int y)
{
    // Callers may pass positions outside the axes, such as -1 from an arrow key at the edge;
    // clamped back to the current point, they cause no announcement.
    x = std::clamp(x, 0, m_nXMax);
    y = std::clamp(y, 0, m_nYMax);
    if (x == m_nX && y == m_nY)
        return;
    m_nX = x, m_nY = y;
    Refresh();
    m_crColor = ColorOf(m_nMode, m_nThird, m_nX, m_nY);
    Announce();
}

void CColorSelectorWnd::TrackPoint(const wxPoint& p)
{
    wxRect field = FieldRect();
    int left = field.GetLeft(), top = field.GetTop();
    // These lie one past the last pixel, so that a drag to or beyond the edge reaches the full
    // axis maximum.
    int right = left + field.GetWidth(), bottom = top + field.GetHeight();
    if (right <= left || bottom <= top)
        return;
    int px = std::clamp(p.x, left, right), py = std::clamp(p.y, top, bottom);
    // Rounding up pairs with the truncation in OnPaint to keep the marker under the mouse: in a
    // field 200 wide with maximum 255, offset 1 gives 1.275, so 2, which is drawn at 1.57, so 1.
    // The y axis grows upwards, hence bottom - py.
    SetPoint(CeilInt(double(px - left) * m_nXMax / (right - left)),
             CeilInt(double(bottom - py) * m_nYMax / (bottom - top)));
}

void CColorSelectorWnd::OnLeftDown(wxMouseEvent& event)
{
    if (!FieldRect().Contains(event.GetPosition()))
        return;
    SetFocus();
    // The capture keeps motion and button-up events coming while the mouse is outside the window.
    if (!HasCapture())
        CaptureMouse();
    m_bDragging = true;
    SetCursor(wxCursor(wxCURSOR_CROSS));
    TrackPoint(event.GetPosition());
}

void CColorSelectorWnd::OnMotion(wxMouseEvent& event)
{
    if (m_bDragging) {
        TrackPoint(event.GetPosition());
        return;
    }
    SetCursor(wxCursor(FieldRect().Contains(event.GetPosition()) ? wxCURSOR_CROSS : wxCURSOR_ARROW));
}

void CColorSelectorWnd::OnLeftUp(wxMouseEvent&)
{
    if (!m_bDragging)
        return;
    if (HasCapture())
        ReleaseMouse();
    m_bDragging = false;
    // The colour is announced once more at the end of a drag, even if the last motion already sent
    // it.
    m_crColor = ColorOf(m_nMode, m_nThird, m_nX, m_nY);
    Announce();
}

void CColorSelectorWnd::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The capture is already gone, so it must not be released again; the point reached so far
    // stays.
    m_bDragging = false;
}

void CColorSelectorWnd::OnTakeFocus(wxMouseEvent&)
{
    SetFocus();
}

void CColorSelectorWnd::OnKeyDown(wxKeyEvent& event)
{
    if (m_bDragging)
        return;
    int x = m_nX, y = m_nY;
    switch (event.GetKeyCode()) {
    // The four paging keys jump to the field's corners, Page Up to the top right and End to the
    // bottom left; the arrows move by one axis unit, not one pixel.
    case WXK_PAGEUP: x = m_nXMax, y = m_nYMax; break;
    case WXK_PAGEDOWN: x = m_nXMax, y = 0; break;
    case WXK_END: x = 0, y = 0; break;
    case WXK_HOME: x = 0, y = m_nYMax; break;
    case WXK_LEFT: x--; break;
    case WXK_RIGHT: x++; break;
    case WXK_UP: y++; break;
    case WXK_DOWN: y--; break;
    default: event.Skip(); return;
    }
    SetPoint(x, y);
}

void CColorSelectorWnd::OnFocusChange(wxFocusEvent& event)
{
    Refresh();
    event.Skip();
}

// The slider's position becomes the held component.
void CColorSelectorWnd::OnSliderChanged(CUserMessageEvent& event)
{
    // The message carries a pointer to the sender's record. Messages from anything but a slider
    // are ignored, as is a slider in mode 6, which has no held component.
    auto* record = reinterpret_cast<const ColorWidgetRecord*>(event.m_lParam);
    auto* slider = record ? dynamic_cast<CColorSliderWnd*>(record->sender) : nullptr;
    if (!slider || m_nMode > 5)
        return;
    // A reversed slider counts from its other end: with maximum 255, a record value of 55 means
    // 200.
    int value = slider->IsReversed() ? slider->GetMaximum() - record->value : record->value;
    if (value < 0 || value > ChannelMaximum(m_nMode))
        return;
    m_nThird = value;
    m_bRebuild = true;
    m_crColor = ColorOf(m_nMode, m_nThird, m_nX, m_nY);
    Announce();
    Refresh();
}

void CColorSelectorWnd::OnSize(wxSizeEvent& event)
{
    m_bRebuild = true;
    Refresh();
    event.Skip();
}

// Every pixel of the field shows the colour of its point with the held component.
void CColorSelectorWnd::RebuildGradient(const wxRect& field)
{
    int w = field.GetWidth(), h = field.GetHeight();
    // The invalid bitmap makes OnPaint stop after the frame.
    if (w <= 0 || h <= 0) {
        m_gradient = wxBitmap();
        return;
    }
    // The pixels are not cleared first, since the loops write every byte.
    wxImage image(w, h, false);
    unsigned char* rgb = image.GetData();
    for (int row = 0; row < h; row++) {
        // Row 0 is the top and gets the full y maximum. The HSV modes below pass the fractional
        // position on instead of going through ColorOf, whose whole units would coarsen the
        // gradient.
        double y = double(h - row) * m_nYMax / h;
        for (int col = 0; col < w; col++) {
            double x = double(col) * m_nXMax / w;
            COLORREF c = m_nMode <= 2 ? ColorOf(m_nMode, m_nThird, int(x), int(y))
                         : m_nMode == 3 ? HsvToColor(m_nThird / 10.0, x / 1000.0, y / 1000.0)
                         : m_nMode == 4 ? HsvToColor(x / 10.0, m_nThird / 1000.0, y / 1000.0)
                                        : HsvToColor(x / 10.0, y / 1000.0, m_nThird / 1000.0);
            *rgb++ = GetRValue(c);
            *rgb++ = GetGValue(c);
            *rgb++ = GetBValue(c);
        }
    }
    m_gradient = wxBitmap(image);
}

void CColorSelectorWnd::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    CColorDrawHelper().DrawFrame(dc, 1, 1, size.x - 1, size.y - 1,
                                 CColorDrawHelper::FRAME_SUNKEN | CColorDrawHelper::FRAME_BLACK_INSIDE);
    wxRect field = FieldRect();
    if (m_bRebuild || !m_gradient.IsOk() || m_gradient.GetWidth() != field.GetWidth()
        || m_gradient.GetHeight() != field.GetHeight()) {
        RebuildGradient(field);
        m_bRebuild = false;
    }
    if (!m_gradient.IsOk())
        return;
    dc.DrawBitmap(m_gradient, field.GetPosition());
    int px = field.GetLeft() + int(double(m_nX) * field.GetWidth() / std::max(1, m_nXMax));
    int py = field.GetTop() + field.GetHeight() - int(double(m_nY) * field.GetHeight() / std::max(1, m_nYMax));
    // The ring is black on colours whose strongest component is at least 128 and white on darker
    // ones; the clip keeps it off the frame when the point is at an edge.
    int largest = std::max({GetRValue(m_crColor), GetGValue(m_crColor), GetBValue(m_crColor)});
    wxDCClipper clip(dc, field);
    dc.SetPen(largest >= 128 ? *wxBLACK_PEN : *wxWHITE_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawEllipse(px - 5, py - 5, 11, 11);
}
