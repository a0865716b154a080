// A text label that behaves like a web link: blue and underlined, red without underline while
// the mouse is over it, a hand cursor, and a click reported to its parent as a command.
#pragma once

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/window.h>

class CLinkStatic : public wxWindow {
public:
    CLinkStatic(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& pos,
                const wxSize& size);

    bool IsHovering() const { return m_bHover; }
    bool IsUnderlined() const { return m_bUnderline; }
    wxColour GetTextColour() const { return m_textColour; }

    // Underline mode 2: underlined except while hovered (mode 1: only while hovered).
    int m_nUnderlineMode = 2;

private:
    void SetHover(bool hover);
    void CreateLinkFont();

    void OnPaint(wxPaintEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);

    wxString m_text;
    wxColour m_textColour { 0, 0, 255 };
    wxColour m_hoverColour { 255, 0, 0 };
    wxColour m_savedColour;
    bool m_bUnderline = true;
    bool m_bHover = false;
    wxFont m_font;

    wxDECLARE_EVENT_TABLE();
};
