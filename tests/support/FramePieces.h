// The piece rectangles of a photo frame for the tests that frame a picture or a layer.
#pragma once

#include "PxImage.h"

// The eight piece rectangles of a frame w x h whose border is b wide.
inline void SetFramePieces(PxFrameGeometry& g, LONG w, LONG h, LONG b)
{
    g.rcTopLeft = {0, 0, b, b};
    g.rcTop = {b, 0, w - b, b};
    g.rcTopRight = {w - b, 0, w, b};
    g.rcRight = {w - b, b, w, h - b};
    g.rcBottomRight = {w - b, h - b, w, h};
    g.rcBottom = {b, h - b, w - b, h};
    g.rcBottomLeft = {0, h - b, b, h};
    g.rcLeft = {0, b, b, h - b};
}
