// A small owner-drawn button whose faces are vector pictures in a 100 x 100 logical square
// (the stand-in for enhanced metafiles), one for each of normal, pressed, focused and disabled.
#pragma once

#include <vector>
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/window.h>

// One face: filled polygons and lines in logical units (0..100 across and down).
struct MetaFileFace {
    wxColour colour;
    std::vector<std::vector<wxPoint>> polygons;
    std::vector<std::pair<wxPoint, wxPoint>> lines;

    bool IsEmpty() const { return polygons.empty() && lines.empty(); }
    // Plays the face scaled into `box`.
    void Play(wxDC& dc, const wxRect& box) const;
};

class CMetaFileButton : public wxWindow {
public:
    CMetaFileButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    void SetMetaFiles(const MetaFileFace& normal, const MetaFileFace& pressed,
                      const MetaFileFace& focused, const MetaFileFace& disabled);
    bool IsPressed() const { return m_bPressed; }

    // The rectangle a face is played into for a button of the given height.
    static wxRect FaceBox(int height);

    static const wxColour kBackground;

private:
    const MetaFileFace& ChooseFace() const;
    void Click();

    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event) {}
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    MetaFileFace m_normal, m_pressed, m_focused, m_disabled;
    bool m_bPressed = false;

    wxDECLARE_EVENT_TABLE();
};
