// The bars' pictures, drawn with the toolkit's vector drawing on transparent images.
#include "ToolBarArt.h"

#include <wx/brush.h>
#include <wx/font.h>
#include <wx/pen.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <cmath>
#include <functional>
#include <memory>

namespace ToolBarArt {

namespace {

// Paints the pictures for tabs, buttons and bar backgrounds in code. The public functions pass a
// painting function to Draw, which runs it on a transparent image and returns a bitmap; Faded
// instead reworks a finished bitmap. Button picks its shape by command number through DrawGlyph,
// whose shapes are given on a fixed grid that a Glyph object maps to pixels for as long as it
// lives. Text is laid over the shape afterwards, in pixels. The colours here are shared by the
// glyphs and the text.
const wxColour kInk(0x2E, 0x3F, 0x55);
const wxColour kBlue(0x2F, 0x6D, 0xB5);
const wxColour kLightBlue(0xB8, 0xD4, 0xF2);
const wxColour kYellow(0xF2, 0xC1, 0x4E);
const wxColour kGreen(0x3C, 0x9A, 0x48);
const wxColour kRed(0xD0, 0x3A, 0x30);
const wxColour kGrey(0x80, 0x80, 0x80);
const wxColour kWhite(0xFF, 0xFF, 0xFF);
const char* const kFontFace = "WenQuanYi Zen Hei";

// Draws on a transparent image of the size and hands the finished bitmap back.
wxBitmap Draw(int width, int height, const std::function<void(wxGraphicsContext&)>& paint)
{
    wxImage image(width, height);
    image.InitAlpha();
    // A new alpha channel starts opaque; zeros make the ground transparent.
    std::fill_n(image.GetAlpha(), size_t(width) * height, 0);
    {
        // The inner block matters: the context writes its drawing back to the image when it is
        // destroyed, which must happen before the bitmap is made from it.
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        // Without a context the result is a fully transparent bitmap of the right size.
        if (gc) {
            gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
            paint(*gc);
        }
    }
    return wxBitmap(image);
}

// The size is a height in pixels, so text keeps its proportion to the pictures whatever the
// screen's resolution. If the named face gives no valid font, the default face is used at the same
// height and weight.
wxFont ArtFont(int pixels, bool bold = false)
{
    wxFont font(wxFontInfo(wxSize(0, pixels)).FaceName(kFontFace).Bold(bold));
    return font.IsOk() ? font : wxFont(wxFontInfo(wxSize(0, pixels)).Bold(bold));
}

// Centres across only; y is the top of the text. Text 10 wide in a width of 24 starts 7 to the
// right of x, and text wider than the room sticks out equally on both sides.
void CentredText(wxGraphicsContext& gc, const wxString& text, const wxFont& font, const wxColour& colour,
                 double x, double y, double width)
{
    gc.SetFont(font, colour);
    double w = 0, h = 0;
    gc.GetTextExtent(text, &w, &h);
    gc.DrawText(text, x + (width - w) / 2, y);
}

// Glyphs live on a 24 × 24 grid; Glyph scales and places it.
class Glyph {
public:
    // Moves first and scales second, so x and y stay in pixels while later coordinates are grid
    // units. At 10, 4 with size 48 the scale is 2, and grid point 12, 12 lands on pixel 34, 28.
    Glyph(wxGraphicsContext& gc, double x, double y, double size) : m_gc(gc)
    {
        m_gc.PushState();
        m_gc.Translate(x, y);
        m_gc.Scale(size / 24.0, size / 24.0);
    }
    // Undoes the move and the scale, so whatever is drawn after the glyph is in pixels again.
    ~Glyph() { m_gc.PopState(); }

    void Pen(const wxColour& colour, double width = 1.6)
    {
        // The width is in grid units too: 1.6 becomes 3.2 pixels at size 48.
        m_gc.SetPen(m_gc.CreatePen(wxGraphicsPenInfo(colour).Width(width).Cap(wxCAP_ROUND).Join(wxJOIN_ROUND)));
    }
    void NoPen() { m_gc.SetPen(*wxTRANSPARENT_PEN); }
    void Fill(const wxColour& colour) { m_gc.SetBrush(wxBrush(colour)); }
    void NoFill() { m_gc.SetBrush(*wxTRANSPARENT_BRUSH); }
    void Rect(double x, double y, double w, double h, double r = 0)
    {
        if (r > 0)
            m_gc.DrawRoundedRectangle(x, y, w, h, r);
        else
            m_gc.DrawRectangle(x, y, w, h);
    }
    void Circle(double cx, double cy, double r) { m_gc.DrawEllipse(cx - r, cy - r, 2 * r, 2 * r); }
    void Line(double x1, double y1, double x2, double y2) { m_gc.StrokeLine(x1, y1, x2, y2); }
    // Joins the points in the order given, then outlines and fills with the current pen and brush.
    // Passing false for close leaves out the line back to the first point.
    void Poly(std::initializer_list<wxPoint2DDouble> points, bool close = true)
    {
        wxGraphicsPath path = m_gc.CreatePath();
        bool first = true;
        for (const wxPoint2DDouble& p : points) {
            if (first)
                path.MoveToPoint(p);
            else
                path.AddLineToPoint(p);
            first = false;
        }
        if (close)
            path.CloseSubpath();
        m_gc.DrawPath(path);
    }
    // An arc from a to b (radians, clockwise when cw) with an arrow head at its end.
    void ArcArrow(double cx, double cy, double r, double a, double b, bool cw)
    {
        wxGraphicsPath path = m_gc.CreatePath();
        path.AddArc(cx, cy, r, a, b, cw);
        m_gc.StrokePath(path);
        // The point where the arc ends, which is the middle of the head's base.
        double ex = cx + r * std::cos(b), ey = cy + r * std::sin(b);
        // With y pointing down, angles grow clockwise, so clockwise travel is a quarter turn ahead
        // of the radius and the other way a quarter turn behind.
        double t = b + (cw ? M_PI / 2 : -M_PI / 2);   // the direction of travel at the end
        double hx = std::cos(t), hy = std::sin(t);
        // The tip lies 4 units ahead and the base corners 3.5 to either side. For a clockwise end
        // at angle 0 the direction is straight down: tip at ex, ey + 4, corners at ex - 3.5 and ex
        // + 3.5. The head takes the current brush, so callers set the fill to the pen's colour.
        Poly({{ex + hx * 4, ey + hy * 4}, {ex - hy * 3.5, ey + hx * 3.5}, {ex + hy * 3.5, ey - hx * 3.5}});
    }
    // A small landscape picture: frame, sun and hill.
    void Picture(double x, double y, double w, double h)
    {
        // Sets its own pen and fills and leaves the last ones in place, so a caller chooses its
        // pen again before drawing on top.
        Pen(kInk, 1.4);
        Fill(kLightBlue);
        Rect(x, y, w, h, 1.5);
        NoPen();
        Fill(kYellow);
        Circle(x + w * 0.72, y + h * 0.3, h * 0.13);
        Fill(kGreen);
        // The hill keeps 1 unit inside the frame at its foot so as not to paint over the outline.
        Poly({{x + 1, y + h - 1}, {x + w * 0.38, y + h * 0.42}, {x + w * 0.62, y + h * 0.7},
              {x + w * 0.78, y + h * 0.55}, {x + w - 1, y + h - 1}});
    }
    void Magnifier(bool plus)
    {
        Pen(kInk, 2.2);
        Fill(kWhite);
        Circle(10, 10, 6.5);
        // The rim crosses the diagonal at about 14.6 (10 + 6.5 × 0.707), so the handle starts
        // right at the lens.
        Line(15, 15, 21, 21);
        if (plus) {
            Pen(kBlue, 1.8);
            Line(7, 10, 13, 10);
            Line(10, 7, 10, 13);
        }
    }

private:
    wxGraphicsContext& m_gc;
};

// Chooses the shape by command number. Later shapes cover earlier ones, so the order of the calls
// within a case is part of the picture. A new button needs a case here, or it gets the plain box
// of the default.
void DrawGlyph(wxGraphicsContext& gc, int number, double x, double y, double size)
{
    Glyph g(gc, x, y, size);
    switch (number) {
    case 32954:   // open: a folder
        g.Pen(kInk, 1.3);
        g.Fill(kYellow);
        g.Poly({{2, 6}, {9, 6}, {11, 8}, {21, 8}, {21, 19}, {2, 19}});
        g.Fill(wxColour(0xF8, 0xD8, 0x80));
        // The front flap goes over the back of the folder and hides its lower part.
        g.Poly({{2, 19}, {5, 11}, {23, 11}, {20, 19}});
        break;
    case 57604:   // save: a disk
        g.Pen(kInk, 1.3);
        g.Fill(kBlue);
        g.Rect(3, 3, 18, 18, 2);
        g.Fill(kWhite);
        g.Rect(6, 3, 12, 7);
        g.Fill(kLightBlue);
        g.Rect(6, 13, 12, 8);
        break;
    case 57643:   // undo
    case 57644:   // redo
        g.Pen(kBlue, 2.4);
        g.Fill(kBlue);
        // Undo runs from the right through the bottom to the left, and redo is its mirror image
        // about x = 12; both heads point up.
        if (number == 57643)
            g.ArcArrow(12, 13, 7, 0.3, M_PI + 0.3, true);
        else
            g.ArcArrow(12, 13, 7, M_PI - 0.3, -0.3, false);
        break;
    case 32989:   // insert a picture
        g.Picture(2, 5, 16, 13);
        g.Pen(kGreen, 2.6);
        g.Line(19, 13, 19, 23);
        g.Line(14, 18, 24, 18);
        break;
    case 57646:   // delete a picture
        g.Picture(2, 5, 16, 13);
        g.Pen(kRed, 2.6);
        g.Line(15, 14, 22, 21);
        g.Line(22, 14, 15, 21);
        break;
    case 32855:   // rotate left
    case 32856:   // rotate right
        g.Pen(kInk, 1.3);
        g.Fill(kLightBlue);
        g.Rect(7, 9, 10, 12, 1);
        g.Pen(kBlue, 2.2);
        g.Fill(kBlue);
        // These arcs pass over the top instead, and their heads point down, on the left for rotate
        // left and on the right for rotate right. The end angle -0.4 is the same direction as 2π -
        // 0.4.
        if (number == 32855)
            g.ArcArrow(12, 12, 9, -0.2, -M_PI + 0.4, false);
        else
            g.ArcArrow(12, 12, 9, M_PI + 0.2, -0.4, true);
        break;
    case 32774:   // flip horizontally
        g.Pen(kInk, 1.3);
        g.Fill(kBlue);
        g.Poly({{10, 5}, {10, 19}, {2, 19}});
        g.Fill(kLightBlue);
        // The mirror image of the first triangle about x = 12: 10 becomes 14 and 2 becomes 22.
        g.Poly({{14, 5}, {14, 19}, {22, 19}});
        g.Pen(kGrey, 1);
        g.Line(12, 2, 12, 22);
        break;
    case 32775:   // flip vertically
        g.Pen(kInk, 1.3);
        g.Fill(kBlue);
        g.Poly({{5, 10}, {19, 10}, {19, 2}});
        g.Fill(kLightBlue);
        // Mirrored about y = 12 in the same way: 10 becomes 14 and 2 becomes 22.
        g.Poly({{5, 14}, {19, 14}, {19, 22}});
        g.Pen(kGrey, 1);
        g.Line(2, 12, 22, 12);
        break;
    case 32784:   // adjust: three sliders
        for (int i = 0; i < 3; i++) {
            // The tracks lie at 6, 12 and 18, with the knobs at 8, 15 and 11 so that they look set
            // to different values.
            double yy = 6 + i * 6;
            g.Pen(kInk, 1.6);
            g.Line(3, yy, 21, yy);
            g.Pen(kInk, 1.2);
            g.Fill(i == 1 ? kYellow : kBlue);
            g.Circle(i == 0 ? 8 : i == 1 ? 15 : 11, yy, 2.6);
        }
        break;
    case 33006:   // cut-out: scissors
        g.Pen(kInk, 1.8);
        // Unfilled, so the finger rings show the ground through them.
        g.NoFill();
        g.Circle(7, 18, 3.5);
        g.Circle(17, 18, 3.5);
        g.Pen(kGrey, 2);
        g.Line(9, 15, 18, 2);
        g.Line(15, 15, 6, 2);
        break;
    case 33038:   // animations: a film strip
        g.Pen(kInk, 1.2);
        g.Fill(kInk);
        g.Rect(3, 3, 18, 18, 1.5);
        g.NoPen();
        g.Fill(kWhite);
        for (int i = 0; i < 4; i++) {
            // The holes start at 4.5, 8.7, 12.9 and 17.1; the last ends at 19.3, inside the
            // strip's lower edge at 21.
            g.Rect(4.5, 4.5 + i * 4.2, 2, 2.2);
            g.Rect(17.5, 4.5 + i * 4.2, 2, 2.2);
        }
        g.Fill(kLightBlue);
        g.Rect(8, 5, 8, 6);
        g.Fill(kYellow);
        g.Rect(8, 13, 8, 6);
        break;
    case 33019:   // shadow
        g.NoPen();
        // Partly transparent (0x90 of 0xFF, about 56 %) and drawn first, so the card covers all
        // but its lower right edge.
        g.Fill(wxColour(0x60, 0x60, 0x60, 0x90));
        g.Rect(8, 8, 13, 13, 1.5);
        g.Pen(kInk, 1.3);
        g.Fill(kYellow);
        g.Rect(3, 3, 13, 13, 1.5);
        break;
    case 32788: {   // actual pixels
        g.Pen(kInk, 1.2);
        g.Fill(kWhite);
        // Just an empty card: Button writes the figure from GlyphText over it.
        g.Rect(1, 4, 22, 16, 2);
        break;
    }
    case 32789:   // fit to the window: arrows to the corners
        g.Pen(kInk, 1.2);
        g.Fill(kLightBlue);
        g.Rect(6, 6, 12, 12, 1);
        g.Pen(kBlue, 1.8);
        // The diagonals come first, then two short barbs at each corner make the arrow heads.
        g.Line(1, 1, 5, 5);
        g.Line(23, 1, 19, 5);
        g.Line(1, 23, 5, 19);
        g.Line(23, 23, 19, 19);
        g.Line(1, 1, 5, 1);
        g.Line(1, 1, 1, 5);
        g.Line(23, 1, 19, 1);
        g.Line(23, 1, 23, 5);
        g.Line(1, 23, 5, 23);
        g.Line(1, 23, 1, 19);
        g.Line(23, 23, 19, 23);
        g.Line(23, 23, 23, 19);
        break;
    case 32955:   // the zoom slider's label
        g.Magnifier(false);
        break;
    case 32874:   // zoom tool
        g.Magnifier(true);
        break;
    case 32871:   // select tool: the pointer
        g.Pen(kInk, 1.3);
        g.Fill(kWhite);
        g.Poly({{6, 2}, {6, 19}, {10, 15}, {13, 22}, {16, 21}, {13, 14}, {18, 14}});
        break;
    case 32848:   // crop tool
        g.Pen(kInk, 2.4);
        // Two open angles that cross at 6, 6 and 18, 18; closing them would add a diagonal line to
        // each.
        g.Poly({{6, 1}, {6, 18}, {23, 18}}, false);
        g.Poly({{1, 6}, {18, 6}, {18, 23}}, false);
        break;
    case 32886: {   // text tool
        g.Pen(kInk, 1);
        g.Fill(kWhite);
        g.Rect(2, 2, 20, 20, 2);
        g.NoPen();
        g.Fill(kBlue);
        g.Rect(6, 5, 12, 3);
        // The stem, 10.5 to 13.5, is centred under the bar, 6 to 18. Rectangles make the letter
        // independent of the fonts installed.
        g.Rect(10.5, 5, 3, 14);
        break;
    }
    case 32869:   // pan tool: a four-way arrow
        g.Pen(kInk, 1.8);
        g.Fill(kInk);
        g.Line(12, 3, 12, 21);
        g.Line(3, 12, 21, 12);
        // The heads reach 2 units beyond the shafts and cover their round ends.
        g.Poly({{12, 1}, {9, 5}, {15, 5}});
        g.Poly({{12, 23}, {9, 19}, {15, 19}});
        g.Poly({{1, 12}, {5, 9}, {5, 15}});
        g.Poly({{23, 12}, {19, 9}, {19, 15}});
        break;
    // A number without a picture of its own still gives a visible button.
    default:
        g.Pen(kInk, 1.3);
        g.Fill(kLightBlue);
        g.Rect(4, 4, 16, 16, 2);
        break;
    }
}

// The glyph's own text, where a shape says less than a figure.
wxString GlyphText(int number)
{
    return number == 32788 ? wxString("1:1") : wxString();
}

}  // namespace

wxBitmap Tab(const wxString& text, bool hot)
{
    return Draw(kTabWidth, kTabHeight, [&](wxGraphicsContext& gc) {
        if (hot) {
            gc.SetPen(wxPen(wxColour(0x9C, 0xC0, 0xE8)));
            gc.SetBrush(wxBrush(wxColour(0xF4, 0xF8, 0xFD)));
            // The shape reaches 6 pixels below the picture, so its lower round corners are cut off
            // and the tab looks open at the bottom.
            gc.DrawRoundedRectangle(1, 2, kTabWidth - 2, kTabHeight + 4, 5);
        }
        CentredText(gc, text, ArtFont(14, true), hot ? kBlue : kWhite, 0, 5, kTabWidth);
    });
}

wxBitmap Button(int number, const wxString& label, int width, int height, bool hot)
{
    return Draw(width, height, [&](wxGraphicsContext& gc) {
        if (hot) {
            gc.SetPen(wxPen(wxColour(0x7F, 0xA8, 0xD8)));
            gc.SetBrush(wxBrush(wxColour(0xDD, 0xEA, 0xF8)));
            // The half pixel puts the outline on pixel centres, which keeps a line one pixel wide
            // sharp under antialiasing.
            gc.DrawRoundedRectangle(0.5, 0.5, width - 1, height - 1, 3);
        }
        // Without a label the glyph fills the button but for 3 pixels at each side of the shorter
        // dimension: 30 × 26 gives size 20 at 5, 3. With a label it is 24 in size and starts 4
        // from the top, which puts the label at 4 + 24 + 3 = 31.
        const double glyph = label.empty() ? std::min(width, height) - 6 : 24;
        const double gx = (width - glyph) / 2;
        const double gy = label.empty() ? (height - glyph) / 2 : 4;
        DrawGlyph(gc, number, gx, gy, glyph);
        wxString text = GlyphText(number);
        // The figure scales with the glyph: at size 24 it is 13 pixels high and starts 4.8 below
        // the glyph's top.
        if (!text.empty())
            CentredText(gc, text, ArtFont(int(glyph * 0.55), true), kInk, gx, gy + glyph * 0.2, glyph);
        if (!label.empty())
            CentredText(gc, label, ArtFont(12), kInk, 0, gy + glyph + 3, width);
    });
}

// Works on a copy, so the bitmap passed in keeps its look.
wxBitmap Faded(const wxBitmap& bitmap)
{
    wxImage image = bitmap.ConvertToImage();
    // A picture without transparency first gets an opaque alpha channel, so there is something to
    // scale down.
    if (!image.HasAlpha())
        image.InitAlpha();
    unsigned char* alpha = image.GetAlpha();
    // Leaves two fifths of the opacity: 255 becomes 102, and clear pixels stay clear. The product
    // is computed as an int, so it does not overflow a byte before the division.
    for (size_t i = 0, n = size_t(image.GetWidth()) * image.GetHeight(); i < n; i++)
        alpha[i] = static_cast<unsigned char>(alpha[i] * 2 / 5);
    return wxBitmap(image);
}

// Identical in every column, so copies side by side show no seam. The light line at the top and
// the dark one at the bottom are painted over the ground and must follow it.
wxBitmap TopBarTile()
{
    return Draw(15, kTopBarHeight, [](wxGraphicsContext& gc) {
        gc.SetPen(*wxTRANSPARENT_PEN);
        gc.SetBrush(wxBrush(kTopBarColour));
        gc.DrawRectangle(0, 0, 15, kTopBarHeight);
        gc.SetBrush(wxBrush(wxColour(0x5A, 0x8E, 0xC5)));
        gc.DrawRectangle(0, 0, 15, 1);
        gc.SetBrush(wxBrush(wxColour(0x2A, 0x56, 0x85)));
        gc.DrawRectangle(0, kTopBarHeight - 2, 15, 2);
    });
}

wxBitmap ToolBarTile()
{
    return Draw(kCapWidth, kToolBarHeight, [](wxGraphicsContext& gc) {
        gc.SetPen(*wxTRANSPARENT_PEN);
        // The gradient runs from top to bottom only, which lets the tile repeat across the bar.
        gc.SetBrush(gc.CreateLinearGradientBrush(0, 0, 0, kToolBarHeight, wxColour(0xF6, 0xF6, 0xF6),
                                                 wxColour(0xD9, 0xD9, 0xD9)));
        gc.DrawRectangle(0, 0, kCapWidth, kToolBarHeight);
        gc.SetBrush(wxBrush(wxColour(0xB0, 0xB0, 0xB0)));
        gc.DrawRectangle(0, kToolBarHeight - 1, kCapWidth, 1);
    });
}

wxBitmap ToolBarCap(bool left)
{
    return Draw(kCapWidth, kToolBarHeight, [left](wxGraphicsContext& gc) {
        gc.SetPen(*wxTRANSPARENT_PEN);
        // The same gradient as ToolBarTile, so the cap's ground matches the tiles next to it.
        gc.SetBrush(gc.CreateLinearGradientBrush(0, 0, 0, kToolBarHeight, wxColour(0xF6, 0xF6, 0xF6),
                                                 wxColour(0xD9, 0xD9, 0xD9)));
        gc.DrawRectangle(0, 0, kCapWidth, kToolBarHeight);
        gc.SetBrush(gc.CreateLinearGradientBrush(0, 0, 0, kToolBarHeight, wxColour(0x5A, 0x8E, 0xC5),
                                                 wxColour(0x2A, 0x56, 0x85)));
        // The blue band, 6 pixels wide, sits on the outer side: at 0 for the left cap, at
        // kCapWidth - 6 for the right.
        gc.DrawRectangle(left ? 0 : kCapWidth - 6, 0, 6, kToolBarHeight);
    });
}

}  // namespace ToolBarArt
