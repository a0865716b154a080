#include "PaneGripperArt.h"

#include <algorithm>

#include <wx/dc.h>
#include <wx/image.h>
#include <wx/window.h>

namespace {

void Dot(wxImage& image, int x, int y, const wxColour& colour)
{
    if (x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight())
        image.SetRGB(x, y, colour.Red(), colour.Green(), colour.Blue());
}

}  // namespace

// The dots of a gripper beside the pane (or along its top), one group every four pixels: a
// light dot, two mid dots below and beside it, three dark dots around its lower right.
wxBitmap PaneGripperArt::Gripper(wxWindow* window, const wxSize& size, bool alongTheTop) const
{
    wxImage image(size.x, size.y, false);
    const wxColour ground = m_gripperBrush.GetColour();
    image.SetRGB(wxRect(size), ground.Red(), ground.Green(), ground.Blue());
    const int d3 = window->FromDIP(3), d4 = window->FromDIP(4), d5 = window->FromDIP(5);
    const wxColour light = m_gripperPen1.GetColour(), mid = m_gripperPen2.GetColour(),
                   dark = m_gripperPen3.GetColour();
    const int length = alongTheTop ? size.x : size.y;
    for (int at = d5;; at += d4) {
        // (across, along) as a vertical gripper sees them; a top gripper swaps the two.
        auto dot = [&](int across, int along, const wxColour& colour) {
            if (alongTheTop)
                Dot(image, at + along, across, colour);
            else
                Dot(image, across, at + along, colour);
        };
        dot(d3, 0, light);
        dot(d3, 1, mid);
        dot(d4, 0, mid);
        dot(d5, 1, dark);
        dot(d5, 2, dark);
        dot(d4, 2, dark);
        if (at > length - d5)
            break;
    }
    return wxBitmap(image);
}

void PaneGripperArt::DrawGripper(wxDC& dc, wxWindow* window, const wxRect& rect, wxAuiPaneInfo& pane)
{
    if (rect.IsEmpty())
        return;
    const wxColour colours[4] = {m_gripperBrush.GetColour(), m_gripperPen1.GetColour(), m_gripperPen2.GetColour(),
                                 m_gripperPen3.GetColour()};
    const bool alongTheTop = pane.HasGripperTop();
    if (!m_gripper.IsOk() || m_gripper.GetSize() != rect.GetSize() || m_alongTheTop != alongTheTop ||
        !std::equal(colours, colours + 4, m_colours)) {
        m_gripper = Gripper(window, rect.GetSize(), alongTheTop);
        m_alongTheTop = alongTheTop;
        std::copy(colours, colours + 4, m_colours);
    }
    dc.DrawBitmap(m_gripper, rect.GetTopLeft());
}
