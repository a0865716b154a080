// The dialogs' owner-drawn push button: a real toolkit button whose faces (plain, hovered,
// pressed, focused, disabled) are drawn off screen with an optional icon, a hover light and
// corner brackets, and handed to the button as its state bitmaps.
#pragma once

#include <wx/bitmap.h>
#include <wx/button.h>

class CShadedButton : public wxButton {
public:
    // Icon places, as the button styles name them.
    enum { kIconLeft = 256, kIconRight = 512, kIconCentre = 768 };
    // Our own art for the common buttons.
    enum class Art { None, Tick, Cross };

    CShadedButton(wxWindow* parent, wxWindowID id, const wxString& label,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    // An invalid icon leaves the button without one; a missing pressed or highlight icon falls
    // back to the normal one.
    void SetIcon(const wxBitmap& icon, int alignment = kIconLeft, const wxBitmap& pressed = wxBitmap(),
                 const wxBitmap& highlight = wxBitmap());
    void SetIcon(Art art, int alignment = kIconLeft);

    static wxBitmap DrawArt(Art art, int size = 16);

    wxWindow* SetDefault() override;
    void SetLabel(const wxString& label) override;

    enum class Face { Normal, Hover, Pressed, Focus, Disabled };
    // The face for one state at the button's face size; public for the tests' eyes.
    wxBitmap DrawFace(Face face) const;

private:
    void Redraw();
    wxSize FaceSize() const;

    wxBitmap m_icon, m_pressedIcon, m_highlightIcon;
    int m_alignment = kIconCentre;
    wxSize m_face;
    bool m_default = false;
    static constexpr int kMargin = 3;
};
