// The shaded push button: its faces drawn with Cairo and Pango into the button's state bitmaps.
#include "CShadedButton.h"

#include "ButtonArt.h"

#include <wx/image.h>
#include <wx/menuitem.h>
#include <wx/settings.h>

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

wxColour Sys(wxSystemColour index) { return wxSystemSettings::GetColour(index); }

void SetColour(cairo_t* cr, const wxColour& colour)
{
    cairo_set_source_rgb(cr, colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0);
}

// A one-pixel line between pixel centres, the last pixel included.
void Line(cairo_t* cr, double x0, double y0, double x1, double y1)
{
    // Whole Cairo coordinates fall on the edges between pixels. The added 0.5 puts a one-wide
    // stroke on a single row or column; without it the line would spread over two at half
    // strength.
    cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
}

// Top and left edges in one colour, bottom and right in the other, inset by `in` pixels.
void Frame(cairo_t* cr, int w, int h, int in, const wxColour& topLeft, const wxColour& bottomRight)
{
    cairo_set_line_width(cr, 1);
    SetColour(cr, topLeft);
    // With w = 10, h = 6 and in = 0 this runs from (0, 5) up to (0, 0) and then right to (9, 0).
    // The second colour is stroked afterwards and so lies on top at the two corners both pairs of
    // edges share.
    Line(cr, in, h - 1 - in, in, in);
    Line(cr, in, in, w - 1 - in, in);
    cairo_stroke(cr);
    SetColour(cr, bottomRight);
    Line(cr, w - 1 - in, in, w - 1 - in, h - 1 - in);
    Line(cr, w - 1 - in, h - 1 - in, in, h - 1 - in);
    cairo_stroke(cr);
}

// Two nested frames make the edge two pixels thick: in = 1 draws on pixel rings 1 and 2 counted
// from the border.
void RaisedEdge(cairo_t* cr, int w, int h, int in)
{
    Frame(cr, w, h, in, Sys(wxSYS_COLOUR_3DLIGHT), Sys(wxSYS_COLOUR_3DDKSHADOW));
    Frame(cr, w, h, in + 1, Sys(wxSYS_COLOUR_BTNHIGHLIGHT), Sys(wxSYS_COLOUR_BTNSHADOW));
}

void SunkenEdge(cairo_t* cr, int w, int h, int in)
{
    Frame(cr, w, h, in, Sys(wxSYS_COLOUR_BTNSHADOW), Sys(wxSYS_COLOUR_BTNHIGHLIGHT));
    Frame(cr, w, h, in + 1, Sys(wxSYS_COLOUR_3DDKSHADOW), Sys(wxSYS_COLOUR_3DLIGHT));
}

// Four small L shapes in the corners; d moves them one pixel further in.
void Brackets(cairo_t* cr, int w, int h, int d, const wxColour& colour, bool pushLike)
{
    const int p = pushLike ? 1 : 0;
    // Without a border the right corner lies as far from the last column as the left one from the
    // first: w = 80 and d = 0 give x = 76, three pixels from column 79, as 3 is from column 0. A
    // push-like button gives 75, which leaves one more pixel for its edge.
    const int x = w - p - 4 + d, y = h - p - 4 + d;
    SetColour(cr, colour);
    cairo_set_line_width(cr, 1);
    auto ell = [cr](int ax, int ay, int bx, int by, int cx, int cy) {
        Line(cr, ax, ay, bx, by);
        Line(cr, bx, by, cx, cy);
    };
    ell(7 + d, 3 + d, 3 + d, 3 + d, 3 + d, 7 + d);
    ell(x - 4, 3 + d, x, 3 + d, x, 7 + d);
    ell(7 + d, y, 3 + d, y, 3 + d, y - 4);
    ell(x - 4, y, x, y, x, y - 4);
    cairo_stroke(cr);
}

void DrawBitmap(cairo_t* cr, const wxBitmap& bitmap, int x, int y, bool disabled)
{
    if (!bitmap.IsOk())
        return;
    wxImage image = bitmap.ConvertToImage();
    if (disabled)
        image = image.ConvertToDisabled();
    const int w = image.GetWidth(), h = image.GetHeight();
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
    // Cairo must finish its own drawing before the pixels are written directly, and must be told
    // afterwards that they changed; hence this flush and the mark_dirty after the loop.
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const unsigned char* rgb = image.GetData();
    for (int row = 0; row < h; ++row) {
        // Rows are reached through the stride, since Cairo may pad a row beyond w * 4 bytes.
        auto* out = reinterpret_cast<uint32_t*>(data + row * stride);
        for (int col = 0; col < w; ++col) {
            const unsigned a = image.HasAlpha() ? image.GetAlpha(col, row) : 255;
            const unsigned char* px = rgb + (row * w + col) * 3;
            // ARGB32 wants colours already multiplied by alpha: red 200 at alpha 128 is stored as
            // 200 * 128 / 255 = 100. Unmultiplied values would give soft icon edges a bright
            // fringe.
            out[col] = (a << 24) | ((px[0] * a / 255) << 16) | ((px[1] * a / 255) << 8) | (px[2] * a / 255);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    // The context takes its own reference to the surface, so the local one may be released when
    // the function returns.
    cairo_set_source_surface(cr, surface.get(), x, y);
    cairo_paint(cr);
}

// The text centred in the rectangle, in the dialog font.
void DrawText(cairo_t* cr, const wxString& text, const wxRect& box, const wxColour& colour)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // Under GTK the native font description is a Pango description string, so it can be parsed
    // here as it is.
    PangoFontDescription* desc = pango_font_description_from_string(font.GetNativeFontInfoDesc().utf8_str());
    pango_layout_set_font_description(layout, desc);
    // The layout has made its own copy of the description, so this one is released at once.
    pango_font_description_free(desc);
    pango_layout_set_text(layout, text.utf8_str(), -1);
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    SetColour(cr, colour);
    // Text wider than the box is not clipped or shortened: 80 pixels in a box of 60 start 10 to
    // the left of it and run over both sides equally.
    cairo_move_to(cr, box.x + (box.width - tw) / 2, box.y + (box.height - th) / 2);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// The button's own padding and frame go: the faces are the whole button.
void MakeBare(wxButton* button)
{
    GtkWidget* widget = static_cast<GtkWidget*>(button->GetHandle());
    if (!widget)
        return;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
        "button { padding: 0; margin: 0; min-height: 0; min-width: 0; border-width: 0;"
        " box-shadow: none; background: none; outline-width: 0; }", -1, nullptr);
    // The provider is added to this widget's own style context, so other buttons keep their theme.
    // The context holds its own reference, which is why ours can be dropped below.
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

}  // namespace

CShadedButton::CShadedButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                             const wxSize& size)
    // The toolkit keeps no text for a button without one on its face: the label is kept here,
    // drawn on the faces and given to screen readers.
    : wxButton(parent, id, label, pos, size, wxBORDER_NONE | wxBU_NOTEXT), m_label(label)
{
    // Must be set before the first Redraw, because FaceSize treats each positive dimension as
    // fixed. The -1 values of wxDefaultSize leave that dimension to be measured from the caption
    // and icon.
    m_face = size;
    MakeBare(this);
    Bind(wxEVT_BUTTON, &CShadedButton::OnClick, this);
    Bind(wxEVT_MOTION, &CShadedButton::OnPointerMove, this);
    Bind(wxEVT_LEAVE_WINDOW, &CShadedButton::OnPointerMove, this);
    Bind(wxEVT_ENTER_WINDOW, &CShadedButton::OnPointerMove, this);
    Bind(wxEVT_LEFT_UP, &CShadedButton::OnPointerMove, this);
    ButtonArt::SetAccessibleName(this, wxStripMenuCodes(label));
    // The dialogs' 确定 and 取消 carry a tick and a cross unless given another icon.
    if (id == wxID_OK || id == wxID_CANCEL)
        SetIcon(DrawArt(id == wxID_OK ? Art::Tick : Art::Cross), kIconLeft);
    else
        Redraw();
}

// Measures the caption and icon unless the creator gave a size. A caption 40 by 17 with a 16-pixel
// icon at its left needs 40 + 10 + 12 + 16 = 78 across and max(17 + 12, 26, 16 + 6) = 29 down.
wxSize CShadedButton::FaceSize() const
{
    const wxSize text = GetTextExtent(Caption());
    const wxSize icon = m_icon.IsOk() ? m_icon.GetSize() : wxSize();
    const int pad = 2 * (kMargin + 2);
    int w = text.x + pad + 12, h = std::max(text.y + 12, 26);
    // A centred icon stands above the caption, so the heights add up and the width is left alone;
    // at the side it is the width that grows.
    if (m_alignment == kIconCentre)
        h = std::max(h, icon.y + text.y + kMargin + 6);
    else
        w += icon.x, h = std::max(h, icon.y + 2 * kMargin);
    if (m_face.x > 0)
        w = m_face.x;
    if (m_face.y > 0)
        h = m_face.y;
    // The least width holds even against a requested one: asking for 60 gives 75. A requested
    // height is taken as it is.
    return wxSize(std::max(w, 75), h);
}

void CShadedButton::SetIcon(const wxBitmap& icon, int alignment, const wxBitmap& pressed, const wxBitmap& highlight)
{
    m_icon = icon;
    // Any value other than left or right counts as centre, so DrawFace has just three layouts to
    // handle.
    m_alignment = (alignment == kIconLeft || alignment == kIconRight) ? alignment : kIconCentre;
    // Without a valid normal icon the special ones are dropped too, since DrawFace reserves room
    // by the normal icon alone.
    m_pressedIcon = icon.IsOk() && pressed.IsOk() ? pressed : icon;
    m_highlightIcon = icon.IsOk() && highlight.IsOk() ? highlight : icon;
    Redraw();
}

void CShadedButton::SetIcon(Art art, int alignment)
{
    SetIcon(DrawArt(art), alignment);
}

wxWindow* CShadedButton::SetDefault()
{
    wxWindow* old = wxButton::SetDefault();
    // Set before Redraw, which bakes the heavier default border into the face bitmaps.
    m_default = true;
    Redraw();
    return old;
}

void CShadedButton::SetLabel(const wxString& label)
{
    m_label = label;
    wxButton::SetLabel(label);
    ButtonArt::SetAccessibleName(this, wxStripMenuCodes(label));
    Redraw();
}

// Used for both measuring and drawing, so the two agree: "&Open" is sized and shown as "Open".
wxString CShadedButton::Caption() const
{
    return wxControl::RemoveMnemonics(m_label);
}

void CShadedButton::SetKind(Kind kind, bool pushLike, int group)
{
    m_kind = kind;
    m_pushLike = pushLike;
    m_group = group;
    // Turning into a push button loses the check; a change between check box and radio button
    // keeps it.
    if (kind == Kind::Push)
        m_checked = false;
    Redraw();
}

bool CShadedButton::IsPushLike() const
{
    return m_kind == Kind::Push || m_pushLike;
}

// Changes the state and the faces without sending an event, so code can set a check without
// setting off the dialog's handlers. Unchecking a radio button checks no other, which leaves its
// group with none checked.
void CShadedButton::SetCheck(bool checked)
{
    if (m_kind == Kind::Push)
        checked = false;
    // A radio button that becomes checked unchecks the others of its group.
    if (checked && m_kind == Kind::Radio && GetParent())
        for (wxWindow* sibling : GetParent()->GetChildren()) {
            // The parent's children can be controls of other types; the cast gives null for those
            // and they are passed over.
            auto* other = dynamic_cast<CShadedButton*>(sibling);
            if (other && other != this && other->m_kind == Kind::Radio && other->m_group == m_group && other->m_checked) {
                other->m_checked = false;
                other->Redraw();
            }
        }
    // An unchanged state skips the redraw, which would draw all five faces again.
    if (checked != m_checked) {
        m_checked = checked;
        Redraw();
    }
}

// A click (pointer, space key or a screen reader's action) toggles a check box and checks a
// radio button before the dialog hears of it.
void CShadedButton::OnClick(wxCommandEvent& event)
{
    if (m_kind == Kind::Check)
        SetCheck(!m_checked);
    else if (m_kind == Kind::Radio)
        SetCheck(true);
    // Without Skip the event would end here and the dialog's own button handler would never run.
    event.Skip();
}

// The toolkit keeps the pushed face while the button is held, wherever the pointer goes: held,
// the face follows whether the pointer is over the button.
void CShadedButton::OnPointerMove(wxMouseEvent& event)
{
    // The release itself counts as not held, whatever button state its event still carries, so
    // letting go outside the button restores the pressed face for the next click.
    const bool held = event.GetEventType() != wxEVT_LEFT_UP && event.LeftIsDown();
    const bool off = held && !GetClientRect().Contains(event.GetPosition());
    // Motion events come in streams; the face is drawn anew only when the pointer crosses the
    // button's edge while held, or when the hold ends outside.
    if (off != m_pushedFaceOff) {
        m_pushedFaceOff = off;
        SetBitmapPressed(DrawFace(off ? Face::Normal : Face::Pressed));
    }
    event.Skip();
}

// The toolkit shows ready-made pictures, so this has to run after every change to the caption,
// icon, kind, check or default state; otherwise the button keeps its old look.
void CShadedButton::Redraw()
{
    // The pressed bitmap set below is a true pressed face, so the flag has to go back with it.
    m_pushedFaceOff = false;
    SetBitmapLabel(DrawFace(Face::Normal));
    SetBitmapCurrent(DrawFace(Face::Hover));
    SetBitmapPressed(DrawFace(Face::Pressed));
    SetBitmapFocus(DrawFace(Face::Focus));
    SetBitmapDisabled(DrawFace(Face::Disabled));
    const wxSize face = FaceSize();
    // The minimum keeps a sizer from squeezing the control below the size its faces were drawn at.
    SetMinSize(face);
    SetInitialSize(face);
}

// Paints from back to front: background, brackets and icon, edges, then caption. Drawing the edges
// after the icon keeps a large icon from covering the border.
wxBitmap CShadedButton::DrawFace(Face face) const
{
    const wxSize size = FaceSize();
    const int w = size.x, h = size.y;
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
    Context context(cairo_create(surface.get()), cairo_destroy);
    cairo_t* cr = context.get();
    const wxColour text = Sys(wxSYS_COLOUR_BTNTEXT);

    // The text box: narrowed by the margin, then beside or below the icon.
    wxRect box(kMargin + 2, 0, w - 2 * (kMargin + 2), h);
    wxPoint iconAt;
    if (m_icon.IsOk()) {
        const int iw = m_icon.GetWidth(), ih = m_icon.GetHeight();
        // With w = 100, h = 29 and a 16-pixel icon, the icon goes to (3, 14 - 8 = 6), and the
        // caption box shrinks from 5..95 to 21..95.
        if (m_alignment == kIconLeft) {
            iconAt = wxPoint(kMargin, std::max(0, h / 2 - ih / 2));
            box.x += iw, box.width -= iw;
        } else if (m_alignment == kIconRight) {
            iconAt = wxPoint(w - iw - kMargin, std::max(0, h / 2 - ih / 2));
            box.width -= iw;
        } else {
            // The icon's foot rests on the middle line and the caption takes what is below: h = 50
            // and a 16-pixel icon give a top of 25 - 16 = 9, a box starting at 25 and a box height
            // of 50 - 3 - 1 - 25 = 21.
            iconAt = wxPoint(std::max(0, w / 2 - iw / 2), std::max(0, h / 2 - ih));
            box.y = iconAt.y + ih;
            box.height = h - kMargin - 1 - box.y;
        }
    }

    // Handled apart and returned early: a disabled button looks the same checked or not.
    if (face == Face::Disabled) {
        SetColour(cr, Sys(wxSYS_COLOUR_BTNFACE));
        cairo_paint(cr);
        DrawBitmap(cr, m_icon, iconAt.x, iconAt.y, true);
        if (IsPushLike())
            RaisedEdge(cr, w, h, 0);
        // The light copy goes first and the grey one over it, one pixel up and left, so the light
        // shows only as a rim and the caption looks engraved.
        DrawText(cr, Caption(), box, Sys(wxSYS_COLOUR_BTNHIGHLIGHT));
        DrawText(cr, Caption(), wxRect(box.x - 1, box.y - 1, box.width, box.height), Sys(wxSYS_COLOUR_GRAYTEXT));
        return ButtonArt::CairoBitmap(surface.get());
    }

    // Pressed means the pointer is on it: the light and the brackets stay.
    const bool hover = face == Face::Hover || face == Face::Pressed;
    // A checked button uses the selected look on its normal, hover and focus faces too, so it
    // stays visibly down when the pointer leaves.
    const bool selected = face == Face::Pressed || m_checked;
    const bool pushLike = IsPushLike();
    bool bracketed = false;
    if (selected) {
        SetColour(cr, Sys(wxSYS_COLOUR_BTNHIGHLIGHT));
        cairo_paint(cr);
        if (hover) {
            Brackets(cr, w, h, 0, text, pushLike);
            // Left false for a push button, so that the focus step below adds a second set of
            // brackets beside this one; a check box or radio button keeps the single set.
            bracketed = m_kind != Kind::Push;
        }
        // Icon and caption move one pixel right and down together, as if the face had sunk.
        const int shift = pushLike ? 1 : 0;
        DrawBitmap(cr, m_pressedIcon, iconAt.x + shift, iconAt.y + shift, false);
        box.Offset(shift, shift);
        if (pushLike)
            SunkenEdge(cr, w, h, 0);
    } else {
        SetColour(cr, Sys(hover ? wxSYS_COLOUR_BTNHIGHLIGHT : wxSYS_COLOUR_BTNFACE));
        cairo_paint(cr);
        if (hover) {
            Brackets(cr, w, h, 0, text, pushLike);
            bracketed = true;
        }
        DrawBitmap(cr, hover ? m_highlightIcon : m_icon, iconAt.x, iconAt.y, false);
        // A check box or radio button that is not push-like has no border.
        if (pushLike && m_default) {
            // The sunken edge covers rings 0 and 1 and the raised one rings 1 and 2. The order
            // matters: the raised edge overwrites ring 1, leaving a single sunken ring around a
            // full raised border.
            SunkenEdge(cr, w, h, 0);
            RaisedEdge(cr, w, h, 1);
        } else if (pushLike) {
            Frame(cr, w, h, 0, Sys(wxSYS_COLOUR_BTNHIGHLIGHT), Sys(wxSYS_COLOUR_BTNSHADOW));
        }
    }
    // A pressed button has the focus too.
    if (face == Face::Focus || face == Face::Pressed) {
        // A plain focused face gets brackets in the tooltip background colour; a checked one,
        // already light, gets them in the text colour so that they stand out.
        if (!hover && !selected)
            Brackets(cr, w, h, 0, Sys(wxSYS_COLOUR_INFOBK), pushLike);
        else if (!bracketed)
            Brackets(cr, w, h, 1, text, pushLike);
    }
    DrawText(cr, Caption(), box, text);
    return ButtonArt::CairoBitmap(surface.get());
}

wxBitmap CShadedButton::DrawArt(Art art, int size)
{
    // An invalid bitmap counts as no icon, so SetIcon(Art::None) removes the present one.
    if (art == Art::None)
        return wxBitmap();
    return ButtonArt::Draw(art == Art::Tick ? ButtonArt::Shape::Tick : ButtonArt::Shape::Cross, size);
}
