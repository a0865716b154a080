// Crop view arithmetic.
#include "CropGeometry.h"

#include <algorithm>
#include <utility>

namespace CropGeometry {

// Keeps no state of its own: the caller passes in the client size, the scroll offset and the
// rectangles. FitPicture gives the picture's rectangle on screen, and ClientToPicture uses such a
// rectangle to turn client points into picture pixels. FrameToPictureBox sends two opposite
// corners of a frame through it and clips the result. WheelResize and Nudge change the caller's
// frame in place and finish with its edges in order.
Fit FitPicture(long clientW, long clientH, long picW, long picH)
{
    Fit fit;
    if (picW <= 0 || picH <= 0)
        return fit;
    long offX = 0, offY = 0;
    if (picW > clientW || picH > clientH) {
        float zx = float(clientW) / float(picW);
        float zy = float(clientH) / float(picH);
        // The smaller ratio lets both sides fit. A 1600x900 picture in an 800x600 client has
        // ratios 0.5 and 0.667, so zoom is 0.5 and offY is (600 - 450) / 2 = 75.
        fit.zoom = zx <= zy ? zx : zy;
        if (zx <= zy)
            offY = long((float(clientH) - float(picH) * zx) / 2);
        else
            offX = long((float(clientW) - float(picW) * zy) / 2);
    }
    else {
        offX = (clientW - picW) / 2;
        offY = (clientH - picH) / 2;
    }
    fit.rect = {LONG(offX), LONG(offY), LONG(offX + long(picW * fit.zoom)), LONG(offY + long(picH * fit.zoom))};
    return fit;
}

RECT CenteredFrame(long clientW, long clientH, long targetW, long targetH)
{
    // A target larger than the client gives negative offsets: 300 in 200 runs from -50 to 250.
    long left = (clientW - targetW) / 2, top = (clientH - targetH) / 2;
    return {LONG(left), LONG(top), LONG(left + targetW), LONG(top + targetH)};
}

POINT ClientToPicture(POINT p, const RECT& pictureRect, long scrollX, long scrollY, long picW, long picH)
{
    long w = pictureRect.right - pictureRect.left, h = pictureRect.bottom - pictureRect.top;
    if (w <= 0 || h <= 0)
        return {0, 0};
    // Points beside the picture are not clipped here, so the result can be negative or exceed the
    // picture size; the cast drops the fraction.
    double x = double(p.x - pictureRect.left + scrollX) / double(w) * double(picW);
    double y = double(p.y - pictureRect.top + scrollY) / double(h) * double(picH);
    return {LONG(x), LONG(y)};
}

bool FrameToPictureBox(const RECT& frame, const RECT& pictureRect, long scrollX, long scrollY, long picW,
                       long picH, RECT& box)
{
    RECT f = frame;
    Normalize(f);
    if (IsEmpty(f) || picW <= 0 || picH <= 0)
        return false;
    POINT a = ClientToPicture({f.left, f.top}, pictureRect, scrollX, scrollY, picW, picH);
    POINT b = ClientToPicture({f.right, f.bottom}, pictureRect, scrollX, scrollY, picW, picH);
    // A frame wholly beside the picture has both edges clamped to the same border, and the final
    // test then reports false.
    box.left = std::clamp<LONG>(a.x, 0, LONG(picW));
    box.top = std::clamp<LONG>(a.y, 0, LONG(picH));
    box.right = std::clamp<LONG>(b.x, 0, LONG(picW));
    box.bottom = std::clamp<LONG>(b.y, 0, LONG(picH));
    return box.right > box.left && box.bottom > box.top;
}

void WheelResize(RECT& frame, int delta, long targetW, long targetH)
{
    int step = delta > 0 ? 2 : -2;
    frame.left -= step;
    frame.top -= step;
    frame.right += step;
    frame.bottom += step;
    // The height is measured from the moved top. With a 2:1 target, a 100x50 frame at (0, 0) grows
    // to left -2, top -2, right 102, and bottom becomes -2 + 52 = 50.
    if (targetW > 0 && targetH > 0)
        frame.bottom = LONG(frame.top + (frame.right - frame.left) * double(targetH) / double(targetW));
    Normalize(frame);
}

void Nudge(RECT& frame, int dx, int dy, bool shift)
{
    int step = shift ? 2 : 1;
    frame.left += dx * step;
    frame.right += dx * step;
    frame.top += dy * step;
    frame.bottom += dy * step;
    Normalize(frame);
}

void Normalize(RECT& r)
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
}

bool IsEmpty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

} // namespace CropGeometry
