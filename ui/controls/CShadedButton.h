// The dialogs' owner-drawn button: a real toolkit button whose faces (plain, hovered, pressed,
// focused, disabled, checked) are drawn off screen with an optional icon, a hover light and
// corner brackets, and handed to the button as its state bitmaps. It can act as a check box or
// a radio button.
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

    // Push button (the default), check box or radio button. A check box or radio button that
    // is not push-like has no border and its face does not shift when checked; radio buttons
    // of the same parent and group number check one at a time.
    enum class Kind { Push, Check, Radio };
    void SetKind(Kind kind, bool pushLike = true, int group = 0);
    // A push button stays unchecked.
    void SetCheck(bool checked);
    bool GetCheck() const { return m_checked; }

    wxWindow* SetDefault() override;
    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return m_label; }

    enum class Face { Normal, Hover, Pressed, Focus, Disabled };
    // The face for one state at the button's face size; public for the tests' eyes.
    wxBitmap DrawFace(Face face) const;

private:
    void Redraw();
    wxSize FaceSize() const;
    bool IsPushLike() const;
    wxString Caption() const;   // the label as drawn, without its mnemonic marks
    void OnClick(wxCommandEvent& event);
    void OnPointerMove(wxMouseEvent& event);

    wxString m_label;
    wxBitmap m_icon, m_pressedIcon, m_highlightIcon;
    int m_alignment = kIconCentre;
    wxSize m_face;
    bool m_default = false;
    Kind m_kind = Kind::Push;
    bool m_pushLike = true;
    int m_group = 0;
    bool m_checked = false;
    bool m_pushedFaceOff = false;   // held down with the pointer outside
    static constexpr int kMargin = 3;
};
