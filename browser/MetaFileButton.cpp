// Drawing and clicking the vector-faced buttons of the tab strip.
#include "MetaFileButton.h"

#include <algorithm>
#include <wx/dcbuffer.h>

// Paints a small button from scalable pictures and turns a press and release into a button event.
// SetMetaFiles stores the four faces, the mouse handlers keep the pressed state, and each repaint
// picks a face by state and plays it into the box for the current height.
const wxColour CMetaFileButton::kBackground(231, 231, 231);

wxBEGIN_EVENT_TABLE(CMetaFileButton, wxWindow)
    EVT_PAINT(CMetaFileButton::OnPaint)
    EVT_ERASE_BACKGROUND(CMetaFileButton::OnEraseBackground)
    EVT_LEFT_DOWN(CMetaFileButton::OnLeftDown)
    EVT_LEFT_DCLICK(CMetaFileButton::OnLeftDown)   // a quick second click is one more click
    EVT_LEFT_UP(CMetaFileButton::OnLeftUp)
    EVT_MOUSE_CAPTURE_LOST(CMetaFileButton::OnCaptureLost)
wxEND_EVENT_TABLE()

void MetaFileFace::Play(wxDC& dc, const wxRect& box) const
{
    auto map = [&box](const wxPoint& p) {
        // Scaling by width - 1 puts 100 on the last pixel: in a box at x 5 and 8 wide, 0 maps to 5
        // and 100 to 12.
        return wxPoint(box.x + p.x * (box.width - 1) / 100, box.y + p.y * (box.height - 1) / 100);
    };
    dc.SetPen(wxPen(colour));
    dc.SetBrush(wxBrush(colour));
    for (const auto& polygon : polygons) {
        std::vector<wxPoint> points;
        for (const wxPoint& p : polygon)
            points.push_back(map(p));
        dc.DrawPolygon(int(points.size()), points.data());
    }
    // DrawLine leaves out its end point; one row more lets a downward line cover it.
    for (const auto& line : lines)
        dc.DrawLine(map(line.first), map(line.second) + wxPoint(0, 1));
}

CMetaFileButton::CMetaFileButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

void CMetaFileButton::SetMetaFiles(const MetaFileFace& normal, const MetaFileFace& pressed,
                                   const MetaFileFace& focused, const MetaFileFace& disabled)
{
    m_normal = normal;
    m_pressed = pressed;
    m_focused = focused;
    m_disabled = disabled;
    Refresh();
}

wxRect CMetaFileButton::FaceBox(int height)
{
    // Height 24 gives half 12 and a box 8 by 16; at the floor of 11 the box is 1 by 2, so it is
    // not empty.
    int half = std::clamp(height, 11, 24) / 2;
    return wxRect(5, 4, half + 1 - 5, half * 2 - 4 - 4);
}

const MetaFileFace& CMetaFileButton::ChooseFace() const
{
    // A state whose face is empty falls through to the next test, and in the end to the normal
    // face.
    if (!IsEnabled() && !m_disabled.IsEmpty())
        return m_disabled;
    if (m_bPressed && !m_pressed.IsEmpty())
        return m_pressed;
    if (HasFocus() && !m_focused.IsEmpty())
        return m_focused;
    return m_normal;
}

void CMetaFileButton::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(kBackground));
    dc.Clear();
    wxRect box = FaceBox(GetClientSize().y);
    if (m_bPressed)
        box.Offset(1, 1);
    ChooseFace().Play(dc, box);
}

void CMetaFileButton::OnLeftDown(wxMouseEvent&)
{
    if (!IsEnabled())
        return;
    m_bPressed = true;
    // With the mouse captured, a release outside the button still arrives at OnLeftUp, which then
    // redraws it without a click.
    if (!HasCapture())
        CaptureMouse();
    Refresh();
}

void CMetaFileButton::OnLeftUp(wxMouseEvent& event)
{
    if (!m_bPressed)
        return;
    m_bPressed = false;
    if (HasCapture())
        ReleaseMouse();
    Refresh();
    if (wxRect(GetClientSize()).Contains(event.GetPosition()))
        Click();
}

void CMetaFileButton::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    m_bPressed = false;
    Refresh();
}

void CMetaFileButton::Click()
{
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    ProcessWindowEvent(event);
}
