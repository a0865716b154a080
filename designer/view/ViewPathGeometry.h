// The arithmetic of the outline and path tools that needs no window: client points to picture
// pixels, the squares that close an outline, bounded appends to a point list, and the photo
// frame's border handles (hit test and the rules that keep the eight pieces together).
#pragma once

#include "PxImage.h"
#include "WinTypes.h"

// A client point in picture pixels: the document position (client plus the scroll position
// where that is above 0, else less the picture's origin) scaled by picture size / on-screen
// size, truncated. image is the picture's on-screen rectangle (document coordinates).
POINT ClientToPicturePixel(POINT client, POINT scroll, const RECT& image, SIZE picture);

// A picture point of the outline on screen: point x zoom + picture origin - scroll position.
POINT OutlinePointOnScreen(POINT picture, double zoom, const RECT& image, POINT scroll);

// Whether p lies in the 6 x 6 square centred on centre (the face outline's first point).
bool InCentredCloseSquare(POINT centre, POINT p);
// Whether p lies in the 6 x 6 square right of and below corner (the polygon's first point).
bool InCornerCloseSquare(POINT corner, POINT p);

// Appends p to points[0..count) unless it equals the last point or the list holds capacity
// points already; true when it was appended.
bool AppendDistinctPoint(POINT* points, int& count, int capacity, POINT p);

// The border handles of a photo frame: 0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right,
// 5 bottom, 6 bottom-left, 7 left, 8 the inset rectangle.
constexpr int kFrameHandleInset = 8;

// The handle's rectangle in picture pixels (the inset rectangle as left inset, top inset,
// width less the right inset, height less the bottom inset).
RECT FrameHandleRect(const PxFrameGeometry& g, SIZE picture, int handle);

// The handle under the client point, tried in the order left, top, bottom, right, top-left,
// bottom-left, top-right, bottom-right, inset rectangle, each scaled by the zoom and moved to
// the picture's on-screen origin; -1 when none. onScreen gets the hit handle's rectangle.
int FrameHandleAt(const PxFrameGeometry& g, SIZE picture, double zoom, POINT origin, POINT p, RECT* onScreen);

// Stores the handle's new rectangle r (picture pixels): a corner or middle keeps its pinned
// sides on the picture's edges by moving r without resizing it, and its neighbours follow;
// the inset rectangle sets the four insets. Returns the rectangle stored for the handle.
RECT ApplyFrameHandle(PxFrameGeometry& g, SIZE picture, int handle, RECT r);
