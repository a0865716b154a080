// One frame of the GIF maker's strip: a 78 × 98 button painting the frame document's title, a
// thumbnail of its picture with all layers, the frame delay and the frame number. It is also
// the frame's record: the view it shows, its place in the strip and its delay.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/event.h>

#include <string>

class CTesvanView;

// Posted to the maker by a frame button: the command in GetInt (0 for a left click), the
// frame index in GetExtraLong.
wxDECLARE_EVENT(wxEVT_GIF_FRAME_COMMAND, wxCommandEvent);
constexpr unsigned WM_GIF_FRAME_COMMAND = 10894;

class CFrameThumbButton : public wxControl {
public:
    static constexpr int kWidth = 78;
    static constexpr int kHeight = 98;
    static constexpr int kFirstId = 1362;

    CFrameThumbButton() = default;
    bool Create(wxWindow* parent, const wxString& title, int index, bool startsGroup);

    CTesvanView* m_pView = nullptr;
    int m_nIndex = 0;
    double m_dDelay = 0.05;   // seconds

    int GetCheckState() const { return m_nCheck; }
    // 0 unchecked, 1 checked; a state above the number of state pictures is refused.
    bool SetCheckState(int state);
    // Takes the view's picture again for the thumbnail and repaints.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;

    // The title as drawn: cut after 10 bytes of its 8-bit (GBK) text, ending "..".
    static std::string ShownTitle(const std::string& utf8);
    // Where a W × H picture's thumbnail lies in the button.
    static wxRect ThumbnailBox(long width, long height);

private:
    static constexpr int kStates = 2;

    void OnPaint(wxPaintEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void UncheckGroup();
    void MakeThumbnail();

    int m_nCheck = 0;
    wxBitmap m_thumbnail;
    bool m_bThumbnailStale = true;
};
