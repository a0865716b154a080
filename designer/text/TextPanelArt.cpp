// The text panel's button art and accessible names.
#include "TextPanelArt.h"

#include "ButtonArt.h"

#include <wx/dcmemory.h>
#include <wx/window.h>

namespace TextPanelArt {

namespace {

constexpr int kSwatchWidth = 30;
constexpr int kSwatchHeight = 14;

// A transparent square bitmap with a dark pen, ready to draw on.
class Canvas {
public:
    Canvas() : m_bitmap(kButtonSize, kButtonSize, 32)
    {
        m_bitmap.UseAlpha();
        m_dc.SelectObject(m_bitmap);
        m_dc.SetBackground(*wxWHITE_BRUSH);
        m_dc.Clear();
        m_dc.SetPen(wxPen(wxColour(40, 40, 40), 2));
        m_dc.SetBrush(wxBrush(wxColour(40, 40, 40)));
        m_dc.SetTextForeground(wxColour(20, 20, 20));
    }
    wxDC& DC() { return m_dc; }
    // Takes the bitmap out of the DC before handing it over, because a bitmap still selected into
    // a wxMemoryDC must not be used elsewhere. Nothing more can be drawn on the canvas after this
    // call.
    wxBitmap Take()
    {
        m_dc.SelectObject(wxNullBitmap);
        return m_bitmap;
    }

private:
    wxBitmap m_bitmap;
    wxMemoryDC m_dc;
};

}  // namespace

// The letter is measured with the finished font, so weight, slant and underline have to be set
// before GetTextExtent for it to sit centred. Bold keeps the starting letter B.
wxBitmap StyleBitmap(Style style)
{
    Canvas c;
    wxFont font(wxFontInfo(13).Family(wxFONTFAMILY_ROMAN).FaceName("Liberation Serif"));
    const char* letter = "B";
    if (style == Style::Bold)
        font.SetWeight(wxFONTWEIGHT_BOLD);
    if (style == Style::Italic) {
        font.SetStyle(wxFONTSTYLE_ITALIC);
        letter = "I";
    }
    if (style == Style::Underline) {
        font.SetUnderlined(true);
        letter = "U";
    }
    c.DC().SetFont(font);
    const wxSize extent = c.DC().GetTextExtent(letter);
    c.DC().DrawText(letter, (kButtonSize - extent.x) / 2, (kButtonSize - extent.y) / 2);
    return c.Take();
}

wxBitmap AlignBitmap(int alignment)
{
    Canvas c;
    const int widths[] = {14, 9, 12, 7};
    for (int i = 0; i < 4; i++) {
        const int w = widths[i];
        // The button is 22 wide, so the 9-wide line starts at 4, 6 or 9 for left, centre and
        // right, while the 14-wide line starts at 4 in all three cases. A value other than 0 or 1
        // is drawn as right.
        const int left = alignment == 0 ? 4 : alignment == 1 ? (kButtonSize - w) / 2 : kButtonSize - 4 - w;
        const int y = 5 + 4 * i;
        c.DC().DrawLine(left, y, left + w, y);
    }
    return c.Take();
}

wxBitmap DirectionBitmap(int dx, int dy)
{
    Canvas c;
    const int mid = kButtonSize / 2;
    c.DC().SetPen(wxPen(wxColour(150, 150, 150), 1));
    c.DC().SetBrush(*wxTRANSPARENT_BRUSH);
    c.DC().DrawRectangle(mid - 5, mid - 5, 10, 10);
    c.DC().SetPen(wxPen(wxColour(40, 40, 40), 1));
    c.DC().SetBrush(wxBrush(wxColour(40, 40, 40)));
    // With the centre at 11, dx = 1 puts the dot at 17, and its radius of 3 still ends inside the
    // 22-pixel button. Direction (0, 0) leaves it in the middle of the square.
    c.DC().DrawCircle(mid + 6 * dx, mid + 6 * dy, 3);
    return c.Take();
}

wxBitmap SwatchBitmap(COLORREF colour)
{
    wxBitmap bitmap(kSwatchWidth, kSwatchHeight, 24);
    wxMemoryDC dc(bitmap);
    dc.SetPen(wxPen(wxColour(80, 80, 80)));
    dc.SetBrush(wxBrush(wxColour(GetRValue(colour), GetGValue(colour), GetBValue(colour))));
    dc.DrawRectangle(0, 0, kSwatchWidth, kSwatchHeight);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

void SetAccessibleName(wxWindow* window, const wxString& name)
{
    ButtonArt::SetAccessibleName(window, name);
}

}  // namespace TextPanelArt
