// The arithmetic of the crop view: fitting the picture into the view, the centred crop frame,
// the frame's wheel and arrow-key changes, and turning the frame into picture pixels.
#pragma once

#include "WinTypes.h"

namespace CropGeometry {

// Zoom and on-screen rectangle of a picture fitted (never enlarged) into the client area.
struct Fit {
    double zoom = 1.0;
    RECT rect{0, 0, 0, 0};
};
Fit FitPicture(long clientW, long clientH, long picW, long picH);

// A frame of the target size centred in the client area.
RECT CenteredFrame(long clientW, long clientH, long targetW, long targetH);

// A client point in picture pixels (top-down); a picture rectangle without width or height
// gives (0, 0).
POINT ClientToPicture(POINT p, const RECT& pictureRect, long scrollX, long scrollY, long picW, long picH);

// The frame as a top-down pixel rectangle of the picture [left, right) x [top, bottom),
// clipped to the picture; false when nothing of it remains.
bool FrameToPictureBox(const RECT& frame, const RECT& pictureRect, long scrollX, long scrollY, long picW,
                       long picH, RECT& box);

// A wheel turn away from the user (delta > 0) grows the frame by 2 pixels on every side, one
// towards the user shrinks it; the height then follows the target's proportions.
void WheelResize(RECT& frame, int delta, long targetW, long targetH);
// An arrow key (dx, dy in -1..1) moves the frame by 1 pixel, 2 with Shift.
void Nudge(RECT& frame, int dx, int dy, bool shift);

void Normalize(RECT& r);
bool IsEmpty(const RECT& r);

} // namespace CropGeometry
