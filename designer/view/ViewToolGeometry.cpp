// The arithmetic of the view's mouse tools: rotation circles and angles, the zoom box, and a
// layer's place from its selection rectangle.
#include "ViewToolGeometry.h"

#include "CImageTracker.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 57.29582790879778;
constexpr long kMinZoomBox = 10;   // picture pixels; a box must be larger in both directions

double Distance(POINT a, POINT b)
{
    return std::hypot(double(a.x - b.x), double(a.y - b.y));
}

// A client coordinate of the zoom box in document coordinates, then in picture pixels.
long BoxPixel(long client, long scroll, long origin, long onScreen, long pixels)
{
    const long doc = scroll > 0 ? client + scroll : client - origin;
    return onScreen > 0 ? long(double(doc) * double(pixels) / double(onScreen)) : 0;
}

}  // namespace

int CornerCircleAt(const RECT& s, POINT p)
{
    const RECT circles[4] = {{s.left - 8, s.top - 8, s.left - 2, s.top - 2},
                             {s.right + 2, s.top - 8, s.right + 8, s.top - 2},
                             {s.right + 2, s.bottom + 2, s.right + 8, s.bottom + 8},
                             {s.left - 8, s.bottom + 2, s.left - 2, s.bottom + 8}};
    for (int i = 0; i < 4; ++i)
        if (PtInRectangle(circles[i], p))
            return i + 1;
    return 0;
}

POINT SelectionCorner(const RECT& s, int corner)
{
    switch (corner) {
    case 1: return POINT{s.left, s.top};
    case 2: return POINT{s.right, s.top};
    case 3: return POINT{s.right, s.bottom};
    default: return POINT{s.left, s.bottom};
    }
}

POINT RotationCentre(const RECT& s)
{
    return POINT{LONG(s.right - RectWidth(s) / 2), LONG(s.bottom - RectHeight(s) / 2)};
}

bool RotationDragAngle(const RECT& selection, int corner, POINT start, POINT cursor, double* angle)
{
    const POINT c = RotationCentre(selection);
    const double a = Distance(start, c), b = Distance(cursor, c), d = Distance(cursor, start);
    if (a == 0 || b == 0 || start.x == c.x)
        return false;
    // Rounding may push the cosine a hair past 1 for a cursor on the line through the centre.
    const double cosine = std::clamp((a * a + b * b - d * d) / (2 * a * b), -1.0, 1.0);
    double result = std::acos(cosine) * kDegreesPerRadian;
    // Which way it turned: the side of the line through the grabbed corner and the centre.
    const long slope = (start.y - c.y) / (start.x - c.x);
    const long lineY = slope * cursor.x + start.y - slope * start.x;
    const bool right = corner == 2 || corner == 3;
    if ((right && cursor.y > lineY) || (!right && cursor.y < lineY))
        result = -result;
    *angle = result;
    return true;
}

ZoomBoxResult ComputeZoomBox(POINT press, POINT release, const RECT& image, POINT scroll, SIZE client,
                             SIZE picture)
{
    ZoomBoxResult r;
    const long w = RectWidth(image), h = RectHeight(image);
    const long left = BoxPixel(press.x, scroll.x, image.left, w, picture.cx);
    const long top = BoxPixel(press.y, scroll.y, image.top, h, picture.cy);
    const long right = BoxPixel(release.x, scroll.x, image.left, w, picture.cx);
    const long bottom = BoxPixel(release.y, scroll.y, image.top, h, picture.cy);
    if (right - left <= kMinZoomBox || bottom - top <= kMinZoomBox)
        return r;
    r.zoomIn = false;
    r.zoom = double(client.cx) / double(right - left);
    const double totalW = picture.cx * r.zoom, totalH = picture.cy * r.zoom;
    r.scrollX = totalW > client.cx ? long(left * r.zoom) : 0;
    r.scrollY = totalH > client.cy ? long(top * r.zoom) : 0;
    return r;
}

bool PlaceLayerFromSelection(const RECT& selection, int handle, double zoom, const RECT& image, POINT scroll,
                             SIZE total, SIZE picture, SIZE layer, LayerPlacement* out)
{
    if (total.cx <= 0 || total.cy <= 0 || zoom <= 0)
        return false;
    const RECT s = NormalizedRect(selection);
    const double w = RectWidth(s) / zoom;
    double h = RectHeight(s) / zoom;
    const bool edge = handle >= CImageTracker::hitTop && handle <= CImageTracker::hitLeft;
    if (!edge)
        h = layer.cx > 0 ? double(layer.cy) / layer.cx * w : 0;
    out->left = int(double(s.left + scroll.x - image.left) * picture.cx / total.cx);
    out->top = int(double(s.top + scroll.y - image.top) * picture.cy / total.cy);
    out->width = int(w);
    out->height = int(h);
    return true;
}
