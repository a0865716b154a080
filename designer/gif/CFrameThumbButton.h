// One frame of the GIF maker's strip: a 78 × 98 button painting the frame document's title, a
// thumbnail of its picture with all layers, the frame delay and the frame number. It is also
// the frame's record: the view it shows, its place in the strip and its delay.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/event.h>
#include <wx/timer.h>

#include <string>

class CTesvanView;

// Posted to the maker by a frame button: the command in GetInt, the frame index in
// GetExtraLong. The commands are those of the button's clicks and context menu.
wxDECLARE_EVENT(wxEVT_GIF_FRAME_COMMAND, wxCommandEvent);
constexpr unsigned WM_GIF_FRAME_COMMAND = 10894;
enum GifFrameCommand : int {
    GIF_FRAME_SELECT = 0,
    GIF_FRAME_INSERT = 1,
    GIF_FRAME_COPY = 2,
    GIF_FRAME_DELETE = 3,
    GIF_FRAME_LATER = 4,
    GIF_FRAME_EARLIER = 5,
    GIF_FRAME_DELAY = 6,
};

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
    // A frame made before its document has read its picture takes the picture's delay once
    // the picture is there.
    bool m_bDelayPending = false;
    // A delay the user set in "帧属性" stays when the maker re-reads the views' delays.
    bool m_bDelaySetByUser = false;
    void TakePendingDelay();

    int GetCheckState() const { return m_nCheck; }
    // 0 unchecked, 1 checked; a state above the number of state pictures is refused.
    bool SetCheckState(int state);
    // Takes the view's picture again for the thumbnail and repaints.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
    // Repaints with the thumbnail it has: the frame moved or was renumbered, its picture is
    // as it was.
    void Repaint() { wxControl::Refresh(false); }

    // The title as drawn: cut after 10 bytes of its 8-bit (GBK) text, ending "..".
    static std::string ShownTitle(const std::string& utf8);
    // Where a W × H picture's thumbnail lies in the button.
    static wxRect ThumbnailBox(long width, long height);

private:
    static constexpr int kStates = 2;

    void OnPaint(wxPaintEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void PostCommand(int command);
    void UncheckGroup();
    void MakeThumbnail();
    // Whether this paint may make its thumbnail: the buttons painted together share a short
    // time, so a strip beside a day's large pictures comes up a few thumbnails at a time while
    // the windows answer in between.
    static bool MayMakeThumbnailNow();
    void FollowDocumentTitle();

    int m_nCheck = 0;
    wxBitmap m_thumbnail;
    bool m_bThumbnailStale = true;
    wxTimer m_later;   // paints once more for a thumbnail that did not fit in its paint's time
};
