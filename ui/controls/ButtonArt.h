// Icons for buttons: the desktop icon theme's named icon where it has one, else our own art drawn
// with Cairo, and the names screen readers give buttons that show only a picture.
#pragma once

#include <wx/bitmap.h>
#include <wx/string.h>

class wxAnyButton;
class wxWindow;
typedef struct _cairo_surface cairo_surface_t;

namespace ButtonArt {

// Our own pictures, for the buttons whose meaning no theme icon carries.
enum class Shape {
    Tick, Cross,
    // The cut-out editor's tools and views.
    Pick, LineSample, Manual, Eraser, RestoreBrush, Zoom, Pan, Lasso, Polygon, Rect, Ellipse, Lighten, Deepen,
    Original, Transparent, Mask, Filtered,
    // Text editing.
    Bold, Italic, Underline, AlignLeft, AlignCentre, AlignRight, Copy, Cut, Paste, Link, TextColour, BackColour,
    Undo,
    // Files and pages.
    Open, Save, Templates, Make,
};

// The shape drawn at size x size pixels on a transparent ground.
wxBitmap Draw(Shape shape, int size = 16);

// The theme's icon of that name (edit-undo, zoom-in...) at the size, or the shape when the
// theme has none.
wxBitmap Themed(const char* iconName, Shape fallback, int size = 16);

// A Cairo image surface (colours multiplied by alpha) as a bitmap with alpha.
wxBitmap CairoBitmap(cairo_surface_t* surface);

// What a screen reader says for a window whose face is only a picture.
void SetAccessibleName(wxWindow* window, const wxString& name);

// The button (made with wxBU_NOTEXT) shows the picture; the name is what readers say.
void ShowPictureOnly(wxAnyButton* button, const wxBitmap& picture, const wxString& name);

// The picture at the left of the button's text, with the button's padding trimmed so that both
// fit a small button.
void ShowPictureBeside(wxAnyButton* button, const wxBitmap& picture);

}  // namespace ButtonArt
