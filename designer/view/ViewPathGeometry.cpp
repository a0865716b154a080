// The outline and path tools' window-free arithmetic: conversions, close squares, bounded
// point lists and the photo frame's border handles.
#include "ViewPathGeometry.h"

#include "CImageTracker.h"

// Maps points between client, document and picture coordinates, guards the growth of point lists,
// and hit-tests and updates the border pieces of a photo frame. The functions hold no state of
// their own; results go back by value or into the caller's list and geometry. FrameHandleAt finds
// a handle number from a client point, and ApplyFrameHandle takes the same numbering but wants its
// rectangle in picture pixels, not the on-screen one. HandleSlot ties the numbers 0 to 7 to the
// stored rectangles for both reading and writing.
POINT ClientToPicturePixel(POINT client, POINT scroll, const RECT& image, SIZE picture)
{
    const double w = RectWidth(image), h = RectHeight(image);
    if (w <= 0 || h <= 0)
        return POINT{0, 0};
    // Each axis picks its own rule. With image.left 20, an on-screen width of 400 and a picture
    // 800 wide, client x 120 gives 200 unscrolled and 340 at scroll 50. Nothing is clamped, so a
    // point off the picture can come out negative or past its size.
    const long dx = scroll.x > 0 ? client.x + scroll.x : client.x - image.left;
    const long dy = scroll.y > 0 ? client.y + scroll.y : client.y - image.top;
    return POINT{LONG(dx * double(picture.cx) / w), LONG(dy * double(picture.cy) / h)};
}

POINT OutlinePointOnScreen(POINT picture, double zoom, const RECT& image, POINT scroll)
{
    return POINT{LONG(picture.x * zoom + image.left - scroll.x), LONG(picture.y * zoom + image.top - scroll.y)};
}

bool InCentredCloseSquare(POINT centre, POINT p)
{
    return PtInRectangle(RECT{centre.x - 3, centre.y - 3, centre.x + 3, centre.y + 3}, p);
}

bool InCornerCloseSquare(POINT corner, POINT p)
{
    return PtInRectangle(RECT{corner.x, corner.y, corner.x + 6, corner.y + 6}, p);
}

bool AppendDistinctPoint(POINT* points, int& count, int capacity, POINT p)
{
    if (count < 0 || count >= capacity)
        return false;
    // Only the last point is compared, so an outline may still return to an earlier one.
    if (count > 0 && points[count - 1].x == p.x && points[count - 1].y == p.y)
        return false;
    points[count++] = p;
    return true;
}

namespace {

RECT* HandleSlot(PxFrameGeometry& g, int handle)
{
    RECT* slots[] = {&g.rcTopLeft, &g.rcTop,        &g.rcTopRight, &g.rcRight,
                     &g.rcBottomRight, &g.rcBottom, &g.rcBottomLeft, &g.rcLeft};
    return handle >= 0 && handle < 8 ? slots[handle] : nullptr;
}

// A neighbour whose far edge follows the dragged handle.
void RightEdgeFrom(RECT& n, const RECT& r) { n.right = n.left + r.right; }
// Takes r.bottom as the height, which holds only after PinTop has set r.top to 0; RightEdgeFrom
// needs PinLeft in the same way.
void BottomEdgeFrom(RECT& n, const RECT& r) { n.bottom = n.top + r.bottom; }
// Uses r's width, so it does not depend on pinning: n from 180 to 200 and r 30 wide give a left of
// 170.
void LeftEdgeFrom(RECT& n, const RECT& r) { n.left = n.right - (r.right - r.left); }
void TopEdgeFrom(RECT& n, const RECT& r) { n.top = n.bottom - (r.bottom - r.top); }

void PinLeft(RECT& r) { OffsetRectBy(r, -r.left, 0); }
void PinTop(RECT& r) { OffsetRectBy(r, 0, -r.top); }
void PinRight(RECT& r, long w) { OffsetRectBy(r, w - r.right, 0); }
void PinBottom(RECT& r, long h) { OffsetRectBy(r, 0, h - r.bottom); }

}  // namespace

RECT FrameHandleRect(const PxFrameGeometry& g, SIZE picture, int handle)
{
    if (handle == kFrameHandleInset)
        return RECT{g.rcInset.left, g.rcInset.top, LONG(picture.cx - g.rcInset.right),
                    LONG(picture.cy - g.rcInset.bottom)};
    const RECT* slot = HandleSlot(const_cast<PxFrameGeometry&>(g), handle);
    return slot ? *slot : RECT{};
}

int FrameHandleAt(const PxFrameGeometry& g, SIZE picture, double zoom, POINT origin, POINT p, RECT* onScreen)
{
    // The inset rectangle comes last so that a border piece overlapping it wins the hit.
    static const int kOrder[] = {7, 1, 5, 3, 0, 6, 2, 4, kFrameHandleInset};
    for (int handle : kOrder) {
        const RECT r = FrameHandleRect(g, picture, handle);
        const RECT s{LONG(r.left * zoom) + origin.x, LONG(r.top * zoom) + origin.y, LONG(r.right * zoom) + origin.x,
                     LONG(r.bottom * zoom) + origin.y};
        if (PtInRectangle(s, p)) {
            if (onScreen)
                *onScreen = s;
            return handle;
        }
    }
    return -1;
}

RECT ApplyFrameHandle(PxFrameGeometry& g, SIZE picture, int handle, RECT r)
{
    const long W = picture.cx, H = picture.cy;
    // Pinning comes first in each border case, since the neighbours are sized from the moved r.
    switch (handle) {
    case 7:
        PinLeft(r);
        RightEdgeFrom(g.rcTopLeft, r);
        RightEdgeFrom(g.rcBottomLeft, r);
        break;
    case 1:
        PinTop(r);
        BottomEdgeFrom(g.rcTopLeft, r);
        BottomEdgeFrom(g.rcTopRight, r);
        break;
    case 3:
        PinRight(r, W);
        LeftEdgeFrom(g.rcTopRight, r);
        LeftEdgeFrom(g.rcBottomRight, r);
        break;
    case 5:
        PinBottom(r, H);
        TopEdgeFrom(g.rcBottomLeft, r);
        TopEdgeFrom(g.rcBottomRight, r);
        break;
    case 0:
        PinLeft(r);
        PinTop(r);
        RightEdgeFrom(g.rcBottomLeft, r);
        RightEdgeFrom(g.rcLeft, r);
        BottomEdgeFrom(g.rcTop, r);
        BottomEdgeFrom(g.rcTopRight, r);
        break;
    case 2:
        PinRight(r, W);
        PinTop(r);
        LeftEdgeFrom(g.rcBottomRight, r);
        LeftEdgeFrom(g.rcRight, r);
        BottomEdgeFrom(g.rcTopLeft, r);
        BottomEdgeFrom(g.rcTop, r);
        break;
    case 4:
        PinRight(r, W);
        PinBottom(r, H);
        LeftEdgeFrom(g.rcTopRight, r);
        LeftEdgeFrom(g.rcRight, r);
        TopEdgeFrom(g.rcBottomLeft, r);
        TopEdgeFrom(g.rcBottom, r);
        break;
    case 6:
        PinLeft(r);
        PinBottom(r, H);
        RightEdgeFrom(g.rcTopLeft, r);
        RightEdgeFrom(g.rcLeft, r);
        TopEdgeFrom(g.rcBottom, r);
        TopEdgeFrom(g.rcBottomRight, r);
        break;
    case kFrameHandleInset:
        // Insets are distances from the picture's edges: W 200 and r.right 180 store 20. It
        // returns here because HandleSlot has no slot for this handle and would give null below.
        g.rcInset = RECT{r.left, r.top, LONG(W - r.right), LONG(H - r.bottom)};
        return r;
    default:
        // An unknown handle leaves g untouched.
        return r;
    }
    *HandleSlot(g, handle) = r;
    return r;
}
