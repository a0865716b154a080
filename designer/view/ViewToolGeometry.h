// The arithmetic of the view's mouse tools that needs no window: the rotation circles and the
// angle of a rotation drag, the zoom box, and a layer's place and size from the selection.
#pragma once

#include "WinTypes.h"

// The rotation circle (1 top-left, 2 top-right, 3 bottom-right, 4 bottom-left) under the point,
// 0 when none: 6 x 6 squares 2 pixels outside the selection's corners.
int CornerCircleAt(const RECT& selection, POINT p);

// The selection's corner that circle `corner` (1..4) grabs.
POINT SelectionCorner(const RECT& selection, int corner);

// The selection's centre as the rotation uses it: (right - width / 2, bottom - height / 2).
POINT RotationCentre(const RECT& selection);

// The angle in degrees of a rotation drag that grabbed corner `corner` at `start` and is now at
// `cursor`, about the selection's centre; positive turns clockwise on screen. False when the
// angle is not defined (the start or the cursor on the centre, or the start straight above or
// below it).
bool RotationDragAngle(const RECT& selection, int corner, POINT start, POINT cursor, double* angle);

// What a zoom box asks for. `zoomIn` is set when the box was not dragged right and down or is
// 10 picture pixels or less in either direction: the view then zooms in one step. Otherwise the
// new zoom fits the box's width into the client width and the scroll position shows its
// top-left corner.
struct ZoomBoxResult {
    bool zoomIn = true;
    double zoom = 0;
    long scrollX = 0, scrollY = 0;
};

// press and release are client points; image is the picture's on-screen rectangle in document
// coordinates, scroll the scroll position, client the client size, picture the pixel size.
ZoomBoxResult ComputeZoomBox(POINT press, POINT release, const RECT& image, POINT scroll, SIZE client,
                             SIZE picture);

// A layer's place and size in picture pixels after its selection rectangle (client
// coordinates) was dragged with tracker handle `handle`. Corner handles and moves keep the
// layer's aspect ratio; the edge handles (4 to 7) take the selection's height as well.
struct LayerPlacement {
    int left = 0, top = 0, width = 0, height = 0;
};

// zoom is the document zoom, image the picture's on-screen rectangle (document coordinates),
// scroll the scroll position, total the scroll extent, picture the picture's pixel size and
// layer the layer's pixel size (0 x 0 for a text layer, whose height then comes out 0). False
// when the scroll extent is empty.
bool PlaceLayerFromSelection(const RECT& selection, int handle, double zoom, const RECT& image, POINT scroll,
                             SIZE total, SIZE picture, SIZE layer, LayerPlacement* out);
