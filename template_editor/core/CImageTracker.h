// The crop frame's rectangle tracker as a state machine: hit testing of the frame and its
// eight handles (drawn outside the frame), moving and resizing with the pointer inside a
// bounding rectangle, keeping the proportions of a reference rectangle, and rubber-banding a
// new frame. The view feeds it pointer positions and draws what it holds.
#pragma once

#include "WinTypes.h"

class CImageTracker {
public:
    enum Hit {
        hitNothing = -1,
        hitTopLeft = 0, hitTopRight = 1, hitBottomRight = 2, hitBottomLeft = 3,
        hitTop = 4, hitRight = 5, hitBottom = 6, hitLeft = 7,
        hitMiddle = 8,
    };
    static constexpr int kHandleSize = 7;

    RECT m_rect{0, 0, 0, 0};        // the frame, client coordinates
    RECT m_rectBound{0, 0, 0, 0};   // the frame may not leave it (when m_bBound)
    bool m_bBound = false;
    long m_nAspectW = 0, m_nAspectH = 0;   // proportions kept while resizing; 0 none

    int HitTest(POINT p) const;
    // A handle's rectangle, outside the frame.
    RECT HandleRect(int hit) const;

    // Starts moving or resizing when the point hits the frame; false otherwise.
    bool BeginTrack(POINT p);
    // Starts drawing a new frame from the point (no proportions).
    void BeginRubberBand(POINT p);
    void TrackTo(POINT p);
    // Ends the drag; true when the frame changed (a rubber band: when it is not empty).
    bool EndTrack();
    bool IsTracking() const { return m_nHit != hitNothing || m_bRubber; }

    void NormalizeRect();

private:
    void Resize(POINT p);
    void KeepAspect(RECT& r, int hit) const;
    bool InsideBound(const RECT& r) const;

    int m_nHit = hitNothing;
    bool m_bRubber = false;
    POINT m_start{0, 0};
    RECT m_startRect{0, 0, 0, 0};
};
