// Button icons from the icon theme or drawn with Cairo, and accessible names for picture buttons.
#include "ButtonArt.h"

#include <wx/anybutton.h>
#include <wx/artprov.h>
#include <wx/image.h>

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ButtonArt {

namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// Cairo wants each component in 0..1, so 51 becomes 0.2. The colour stays set until the next
// change, and the Letter calls depend on that because Letter sets none of its own.
void Rgb(cairo_t* cr, int r, int g, int b)
{
    cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
}

// cairo_stroke uses up the path, so the lines added after this call start a new figure with its
// own width and colour.
void Stroke(cairo_t* cr, double width, int r, int g, int b)
{
    cairo_set_line_width(cr, width);
    Rgb(cr, r, g, b);
    cairo_stroke(cr);
}

// With keepPath the path survives the fill, so a following Stroke can outline the same figure.
// Without it the path is cleared and that Stroke would have nothing to draw.
void Fill(cairo_t* cr, int r, int g, int b, bool keepPath = false)
{
    Rgb(cr, r, g, b);
    keepPath ? cairo_fill_preserve(cr) : cairo_fill(cr);
}

// The dash lengths are in shape units and grow with the icon. The pattern stays on the context
// until it is changed or restored, so a case that calls this dashes its later strokes too; Draw
// makes a new context for each picture, which keeps the dashes out of the next one.
void Dashed(cairo_t* cr)
{
    const double dash[] = {2.0, 1.5};
    cairo_set_dash(cr, dash, 2, 0);
}

// An outlined letter, centred, in a serif face.
void Letter(cairo_t* cr, const char* letter, const char* font, double x, double y)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string(font);
    pango_layout_set_font_description(layout, desc);
    // The layout has taken its own copy of the description, so ours can be freed before the text
    // is measured.
    pango_font_description_free(desc);
    pango_layout_set_text(layout, letter, -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    // Pango draws from the top left corner of the layout while x and y name its centre, so half
    // the measured size is taken off. A letter 8 wide and 14 high centred at (8, 8) starts at (4,
    // 1).
    cairo_move_to(cr, x - w / 2.0, y - h / 2.0);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// Four lines, placed left, centred or right.
void Lines(cairo_t* cr, int alignment)
{
    const double widths[] = {12, 8, 11, 6};
    for (int i = 0; i < 4; i++) {
        const double w = widths[i];
        // The lines keep within x = 2 to 14. The second, 8 wide, starts at 2 when placed left, at
        // 8 - 4 = 4 when centred and at 14 - 8 = 6 when placed right.
        const double left = alignment == 0 ? 2 : alignment == 1 ? 8 - w / 2 : 14 - w;
        cairo_move_to(cr, left, 3.5 + 3 * i);
        cairo_line_to(cr, left + w, 3.5 + 3 * i);
    }
    Stroke(cr, 1.4, 50, 50, 50);
}

void Page(cairo_t* cr, double x, double y, double w, double h)
{
    // The half unit puts the one-unit outline on whole pixels at size 16: a page at x = 1 with
    // width 9 has its sides at 1.5 and 10.5, which fill pixel columns 1 and 10 instead of blurring
    // over two each.
    cairo_rectangle(cr, x + 0.5, y + 0.5, w, h);
    Fill(cr, 255, 255, 255, true);
    Stroke(cr, 1, 90, 90, 90);
}

// Shapes at 16 x 16 units; the caller scales.
void DrawShape(cairo_t* cr, Shape shape)
{
    // Cairo paints over what is already there, so the parts of a picture are drawn from back to
    // front and swapping two steps can hide one of them. Figures added before a single Stroke or
    // Fill share its colour.
    switch (shape) {
    case Shape::Tick:
        cairo_set_line_width(cr, 2.4);
        cairo_move_to(cr, 2.5, 8.5);
        cairo_line_to(cr, 6.5, 12.5);
        cairo_line_to(cr, 13.5, 3.5);
        Stroke(cr, 2.4, 33, 140, 33);
        break;
    case Shape::Cross:
        cairo_move_to(cr, 3.5, 3.5);
        cairo_line_to(cr, 12.5, 12.5);
        cairo_move_to(cr, 12.5, 3.5);
        cairo_line_to(cr, 3.5, 12.5);
        Stroke(cr, 2.4, 199, 41, 31);
        break;
    case Shape::Pick:  // an eyedropper over a drop of the picked colour
        cairo_move_to(cr, 3, 13);
        cairo_line_to(cr, 9.5, 6.5);
        Stroke(cr, 2.2, 60, 60, 60);
        cairo_arc(cr, 11.5, 4.5, 2.6, 0, 2 * M_PI);
        Fill(cr, 40, 90, 200);
        cairo_arc(cr, 3, 13, 2.2, 0, 2 * M_PI);
        Fill(cr, 30, 170, 60);
        break;
    case Shape::LineSample:  // a line through three sampled colours
        cairo_move_to(cr, 2, 14);
        cairo_line_to(cr, 14, 2);
        Stroke(cr, 1.2, 70, 70, 70);
        cairo_arc(cr, 4, 12, 2, 0, 2 * M_PI);
        Fill(cr, 210, 40, 40);
        cairo_arc(cr, 8, 8, 2, 0, 2 * M_PI);
        Fill(cr, 30, 170, 60);
        cairo_arc(cr, 12, 4, 2, 0, 2 * M_PI);
        Fill(cr, 40, 90, 210);
        break;
    case Shape::Manual:  // a wand with a star
        cairo_move_to(cr, 2, 14);
        cairo_line_to(cr, 9, 7);
        Stroke(cr, 2, 90, 60, 30);
        for (int i = 0; i < 10; i++) {
            // Ten points 36 degrees apart, starting straight up, alternate between radius 4 and
            // 1.6 and so give five tips; the first is at (11.5, 0.5). The Stroke above emptied the
            // path, so the first cairo_line_to only sets the starting point.
            const double r = i % 2 ? 1.6 : 4, a = -M_PI / 2 + i * M_PI / 5;
            cairo_line_to(cr, 11.5 + r * std::cos(a), 4.5 + r * std::sin(a));
        }
        cairo_close_path(cr);
        Fill(cr, 240, 190, 20);
        break;
    case Shape::Eraser:
        cairo_move_to(cr, 2, 10);
        cairo_line_to(cr, 9, 3);
        cairo_line_to(cr, 14, 8);
        cairo_line_to(cr, 8, 14);
        cairo_line_to(cr, 5, 14);
        cairo_close_path(cr);
        Fill(cr, 235, 110, 150, true);
        Stroke(cr, 1, 120, 40, 70);
        cairo_move_to(cr, 5, 7);
        cairo_line_to(cr, 11, 13);
        Stroke(cr, 1, 120, 40, 70);
        break;
    case Shape::RestoreBrush:  // a brush laying the picture back
        cairo_move_to(cr, 14, 2);
        cairo_line_to(cr, 7, 9);
        Stroke(cr, 2, 140, 90, 40);
        cairo_move_to(cr, 7.5, 8.5);
        cairo_curve_to(cr, 4, 8, 2, 11, 2, 14);
        cairo_curve_to(cr, 5, 14, 8, 12, 7.5, 8.5);
        Fill(cr, 30, 150, 200);
        break;
    case Shape::Zoom:
        cairo_arc(cr, 6.5, 6.5, 4.5, 0, 2 * M_PI);
        Fill(cr, 220, 235, 250, true);
        Stroke(cr, 1.5, 50, 50, 50);
        cairo_move_to(cr, 10, 10);
        cairo_line_to(cr, 14.5, 14.5);
        Stroke(cr, 2.4, 50, 50, 50);
        cairo_move_to(cr, 4, 6.5);
        cairo_line_to(cr, 9, 6.5);
        cairo_move_to(cr, 6.5, 4);
        cairo_line_to(cr, 6.5, 9);
        Stroke(cr, 1.2, 40, 90, 200);
        break;
    case Shape::Pan:  // arrows to the four sides
        cairo_move_to(cr, 8, 1.5);
        cairo_line_to(cr, 8, 14.5);
        cairo_move_to(cr, 1.5, 8);
        cairo_line_to(cr, 14.5, 8);
        Stroke(cr, 1.4, 40, 80, 170);
        // The transform acts on points as they are added, so the heads stay in place after
        // cairo_restore and one Fill after the loop paints all four. The first has its tip at (8,
        // 0.5), and each further one is turned by a quarter.
        for (int i = 0; i < 4; i++) {
            cairo_save(cr);
            cairo_translate(cr, 8, 8);
            cairo_rotate(cr, i * M_PI / 2);
            cairo_move_to(cr, 0, -7.5);
            cairo_line_to(cr, -2.5, -4.5);
            cairo_line_to(cr, 2.5, -4.5);
            cairo_close_path(cr);
            cairo_restore(cr);
        }
        Fill(cr, 40, 80, 170);
        break;
    case Shape::Lasso:
        cairo_save(cr);
        cairo_translate(cr, 8.5, 6);
        cairo_scale(cr, 6, 4);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // A unit circle scaled by 6 and 4 gives the ellipse. The scale is undone before stroking,
        // or the pen would be stretched as well and the line would be thicker at the sides than at
        // the top. The Ellipse case does the same.
        cairo_restore(cr);
        Stroke(cr, 1.4, 200, 110, 20);
        cairo_move_to(cr, 5, 9.5);
        cairo_curve_to(cr, 3, 12, 6, 13, 4, 15);
        Stroke(cr, 1.4, 200, 110, 20);
        break;
    case Shape::Polygon:
        cairo_move_to(cr, 2, 12);
        cairo_line_to(cr, 5, 3);
        cairo_line_to(cr, 13, 5);
        cairo_line_to(cr, 10, 13);
        cairo_close_path(cr);
        Stroke(cr, 1.2, 200, 110, 20);
        // Each corner gets a square of 2.6 units, moved back by 1.3 to centre it. They are filled
        // after the outline so that they cover its corners.
        for (auto [x, y] : {std::pair{2.0, 12.0}, {5.0, 3.0}, {13.0, 5.0}, {10.0, 13.0}})
            cairo_rectangle(cr, x - 1.3, y - 1.3, 2.6, 2.6);
        Fill(cr, 60, 60, 60);
        break;
    case Shape::Rect:
        Dashed(cr);
        cairo_rectangle(cr, 2.5, 3.5, 11, 9);
        Stroke(cr, 1.2, 30, 90, 190);
        break;
    case Shape::Ellipse:
        // The dash is set before cairo_save, so the cairo_restore below, which takes back only the
        // scale, leaves it in force for the stroke.
        Dashed(cr);
        cairo_save(cr);
        cairo_translate(cr, 8, 8);
        cairo_scale(cr, 6, 5);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        Stroke(cr, 1.2, 30, 90, 190);
        break;
    case Shape::Lighten:  // the dodge tool: a light disc on a stick
    case Shape::Deepen:   // the burn tool: a dark one
        cairo_move_to(cr, 8, 10);
        cairo_line_to(cr, 8, 15);
        Stroke(cr, 1.8, 90, 90, 90);
        cairo_arc(cr, 8, 5.5, 4.5, 0, 2 * M_PI);
        // Both tools share the stick and the disc and differ only in the fill. The disc comes
        // after the stick and covers its rounded upper end.
        if (shape == Shape::Lighten)
            Fill(cr, 255, 230, 120, true);
        else
            Fill(cr, 120, 60, 20, true);
        Stroke(cr, 1, 70, 70, 70);
        break;
    case Shape::Original:  // a landscape: sky, sun and hill
        cairo_rectangle(cr, 1, 2, 14, 12);
        Fill(cr, 120, 180, 240);
        cairo_arc(cr, 11, 5.5, 1.8, 0, 2 * M_PI);
        Fill(cr, 250, 210, 40);
        cairo_move_to(cr, 1, 14);
        cairo_curve_to(cr, 4, 7, 8, 7, 15, 12);
        cairo_line_to(cr, 15, 14);
        cairo_close_path(cr);
        Fill(cr, 40, 150, 60);
        break;
    case Shape::Transparent:  // a shape over the checkerboard of transparency
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) {
                // Four squares of 3.75 units span 15, from 0.5 to 15.5. An even column plus row is
                // grey, so the top left square is grey and its neighbours are white.
                cairo_rectangle(cr, 0.5 + x * 3.75, 0.5 + y * 3.75, 3.75, 3.75);
                (x + y) % 2 ? Fill(cr, 255, 255, 255) : Fill(cr, 190, 190, 190);
            }
        cairo_arc(cr, 8, 8, 4, 0, 2 * M_PI);
        Fill(cr, 210, 50, 50);
        break;
    case Shape::Mask:  // white where kept, black where cut, in a blue frame
        cairo_rectangle(cr, 1, 1, 14, 14);
        Fill(cr, 0, 0, 0, true);
        Stroke(cr, 1.6, 40, 100, 220);
        cairo_arc(cr, 8, 8, 4.5, 0, 2 * M_PI);
        Fill(cr, 255, 255, 255);
        break;
    case Shape::Filtered:  // a funnel
        cairo_move_to(cr, 1.5, 2);
        cairo_line_to(cr, 14.5, 2);
        cairo_line_to(cr, 9.5, 8.5);
        cairo_line_to(cr, 9.5, 14);
        cairo_line_to(cr, 6.5, 12.5);
        cairo_line_to(cr, 6.5, 8.5);
        cairo_close_path(cr);
        Fill(cr, 140, 70, 190, true);
        Stroke(cr, 1, 70, 30, 100);
        break;
    case Shape::Bold:
        Rgb(cr, 20, 20, 20);
        Letter(cr, "B", "Serif Bold 10", 8, 8);
        break;
    case Shape::Italic:
        Rgb(cr, 20, 20, 20);
        Letter(cr, "I", "Serif Italic 10", 8, 8);
        break;
    case Shape::Underline:
        Rgb(cr, 20, 20, 20);
        Letter(cr, "U", "Serif 10", 8, 7);
        cairo_move_to(cr, 3.5, 14.5);
        cairo_line_to(cr, 12.5, 14.5);
        Stroke(cr, 1.2, 20, 20, 20);
        break;
    case Shape::AlignLeft:
    case Shape::AlignCentre:
    case Shape::AlignRight:
        Lines(cr, shape == Shape::AlignLeft ? 0 : shape == Shape::AlignCentre ? 1 : 2);
        break;
    case Shape::Copy:
        Page(cr, 1, 1, 9, 10);
        Page(cr, 5, 5, 9, 10);
        break;
    case Shape::Cut:  // scissors
        cairo_move_to(cr, 4, 2);
        cairo_line_to(cr, 10, 11);
        cairo_move_to(cr, 12, 2);
        cairo_line_to(cr, 6, 11);
        Stroke(cr, 1.3, 90, 90, 90);
        cairo_arc(cr, 5, 12.5, 2.2, 0, 2 * M_PI);
        // Without a new sub-path cairo_arc would join the end of the first ring to the start of
        // the second with a straight line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, 11, 12.5, 2.2, 0, 2 * M_PI);
        Stroke(cr, 1.5, 200, 30, 30);
        break;
    case Shape::Paste:
        cairo_rectangle(cr, 2.5, 2.5, 9, 12);
        Fill(cr, 190, 140, 70, true);
        Stroke(cr, 1, 110, 70, 30);
        Page(cr, 7, 6, 7, 9);
        break;
    case Shape::Link:  // two chain links
        // The links are centred at (5.5, 10.5) and (10.5, 5.5) and turned 45 degrees
        // anticlockwise, so they lie along the rising diagonal and overlap in the middle. Both
        // outlines wait in the path for the one Stroke below.
        for (double d : {0.0, 5.0}) {
            cairo_save(cr);
            cairo_translate(cr, 5.5 + d, 10.5 - d);
            cairo_rotate(cr, -M_PI / 4);
            cairo_rectangle(cr, -4, -1.8, 8, 3.6);
            cairo_restore(cr);
        }
        Stroke(cr, 1.4, 40, 90, 200);
        break;
    case Shape::TextColour:  // a letter over a red bar
        Rgb(cr, 20, 20, 20);
        Letter(cr, "A", "Sans Bold 8", 8, 6);
        cairo_rectangle(cr, 2, 12, 12, 3);
        Fill(cr, 220, 30, 30);
        break;
    case Shape::BackColour:  // a letter on a yellow ground
        cairo_rectangle(cr, 1, 1, 14, 14);
        Fill(cr, 255, 220, 40);
        Rgb(cr, 20, 20, 20);
        Letter(cr, "A", "Sans Bold 8", 8, 8);
        break;
    case Shape::Undo:
        // Angles grow clockwise on screen: the arc starts at the left, at (4, 9), and runs 288
        // degrees over the top and the right to just past the bottom. The arrowhead below has the
        // middle of its base on that starting point and points up.
        cairo_arc(cr, 8.5, 9, 4.5, M_PI, M_PI * 2.6);
        Stroke(cr, 1.8, 200, 140, 20);
        cairo_move_to(cr, 1, 9);
        cairo_line_to(cr, 7, 9);
        cairo_line_to(cr, 4, 4.5);
        cairo_close_path(cr);
        Fill(cr, 200, 140, 20);
        break;
    case Shape::Open:  // a folder
        cairo_move_to(cr, 1.5, 3.5);
        cairo_line_to(cr, 6, 3.5);
        cairo_line_to(cr, 7.5, 5);
        cairo_line_to(cr, 14.5, 5);
        cairo_line_to(cr, 14.5, 13.5);
        cairo_line_to(cr, 1.5, 13.5);
        cairo_close_path(cr);
        Fill(cr, 230, 180, 70, true);
        Stroke(cr, 1, 150, 100, 30);
        break;
    case Shape::Save:  // a floppy disc
        cairo_rectangle(cr, 1.5, 1.5, 13, 13);
        Fill(cr, 50, 100, 190, true);
        Stroke(cr, 1, 30, 60, 130);
        cairo_rectangle(cr, 4, 2, 8, 5);
        Fill(cr, 240, 240, 240);
        break;
    case Shape::Templates:  // a page of four picture boxes
        Page(cr, 1, 1, 14, 14);
        // The remainder picks the column and the quotient the row, so box 3 lands at (9, 9).
        for (int i = 0; i < 4; i++)
            cairo_rectangle(cr, 3 + (i % 2) * 6, 3 + (i / 2) * 6, 5, 5);
        Fill(cr, 60, 140, 220);
        break;
    case Shape::Make:  // a pencil over a page
        Page(cr, 1, 1, 11, 14);
        cairo_move_to(cr, 15, 4);
        cairo_line_to(cr, 7, 12);
        Stroke(cr, 2.6, 230, 150, 30);
        cairo_move_to(cr, 7.6, 11.4);
        cairo_line_to(cr, 5.5, 13.5);
        Stroke(cr, 1.5, 50, 50, 50);
        break;
    }
}

}  // namespace

// The surface stays the caller's and is not destroyed here. Its pixels must be 32 bits wide with
// the alpha in the top byte, as CAIRO_FORMAT_ARGB32 has them, since they are read as whole words.
wxBitmap CairoBitmap(cairo_surface_t* surface)
{
    // Drawing that Cairo still holds back must reach the memory before the pixels are read
    // directly.
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    // A row may take more bytes than its pixels need, so rows are found by the stride and not by
    // the width.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    wxImage image(w, h);
    // SetAlpha below needs an alpha channel to write into, and a new wxImage has none.
    image.InitAlpha();
    for (int row = 0; row < h; ++row) {
        const auto* in = reinterpret_cast<const uint32_t*>(data + row * stride);
        for (int col = 0; col < w; ++col) {
            const uint32_t px = in[col];
            const unsigned a = px >> 24;
            // Cairo keeps the colours multiplied by the alpha.
            auto un = [a](unsigned v) { return static_cast<unsigned char>(a ? std::min(255u, v * 255 / a) : 0); };
            // With an alpha of 128 a stored 128 comes back as 255 and a stored 64 as 64 * 255 /
            // 128 = 127. A fully clear pixel has no colour to recover and becomes black, which
            // also avoids dividing by zero.
            image.SetRGB(col, row, un((px >> 16) & 255), un((px >> 8) & 255), un(px & 255));
            image.SetAlpha(col, row, static_cast<unsigned char>(a));
        }
    }
    return wxBitmap(image);
}

namespace {

// The rule goes to this one widget's style context, so other buttons keep the padding of the
// theme.
void TrimPadding(wxAnyButton* button)
{
    GtkWidget* widget = static_cast<GtkWidget*>(button->GetHandle());
    if (!widget)
        return;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "button { padding: 2px 4px; min-height: 0; min-width: 0; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds its own reference to the provider, so ours is given up here.
    g_object_unref(css);
}

}  // namespace

wxBitmap Draw(Shape shape, int size)
{
    // A new image surface starts fully transparent, which gives the icon its clear ground.
    // CairoBitmap copies the pixels, so surface and context can go when this returns.
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size), cairo_surface_destroy);
    Context context(cairo_create(surface.get()), cairo_destroy);
    cairo_t* cr = context.get();
    // The shapes are laid out on 16 units: at size 32 the scale is 2 and a line of 2.4 units
    // becomes 4.8 pixels wide.
    cairo_scale(cr, size / 16.0, size / 16.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    DrawShape(cr, shape);
    return CairoBitmap(surface.get());
}

wxBitmap Themed(const char* iconName, Shape fallback, int size)
{
    // The theme may offer only other sizes: the nearest is scaled, never a stand-in picture.
    wxBitmap icon = wxArtProvider::GetBitmap(wxString::FromUTF8(iconName), wxART_BUTTON, wxSize(size, size));
    // No icon of that name was found, so our own picture is drawn at the same size.
    if (!icon.IsOk())
        return Draw(fallback, size);
    // One differing side is enough to rescale, and the result is square whatever the proportions
    // of the icon were.
    if (icon.GetWidth() != size || icon.GetHeight() != size)
        icon = wxBitmap(icon.ConvertToImage().Rescale(size, size, wxIMAGE_QUALITY_HIGH));
    return icon;
}

void SetAccessibleName(wxWindow* window, const wxString& name)
{
    // A null window, or one without a native widget yet, is passed over silently. The name is not
    // kept for later, so this must be called after the window has been created.
    GtkWidget* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
    if (!widget)
        return;
    if (AtkObject* accessible = gtk_widget_get_accessible(widget))
        atk_object_set_name(accessible, name.utf8_str());
}

// The button must not be null, because TrimPadding asks it for its handle before anything else.
void ShowPictureOnly(wxAnyButton* button, const wxBitmap& picture, const wxString& name)
{
    TrimPadding(button);
    button->SetBitmap(picture);
    SetAccessibleName(button, name);
}

void ShowPictureBeside(wxAnyButton* button, const wxBitmap& picture)
{
    TrimPadding(button);
    // A transparent strip at the picture's right keeps the text off it.
    wxImage image = picture.ConvertToImage();
    // InitAlpha may only be called on an image without an alpha channel, hence the test.
    if (!image.HasAlpha())
        image.InitAlpha();
    // Resize adds room and does not scale: the picture stays at the top left and gains three
    // columns, so 16 x 16 becomes 19 x 16.
    image.Resize(wxSize(image.GetWidth() + 3, image.GetHeight()), wxPoint(0, 0));
    button->SetBitmap(wxBitmap(image), wxLEFT);
}

}  // namespace ButtonArt
