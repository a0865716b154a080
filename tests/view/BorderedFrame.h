// The photo frame both the handle arithmetic and the frame tool under a display work on.
#pragma once

#include "PxImage.h"

// A 300 x 200 picture with 20-pixel borders: corners 40 x 40, middles between them.
inline PxFrameGeometry BorderedFrame()
{
    PxFrameGeometry g{};
    g.rcTopLeft = {0, 0, 40, 40};
    g.rcTop = {40, 0, 260, 20};
    g.rcTopRight = {260, 0, 300, 40};
    g.rcRight = {280, 40, 300, 160};
    g.rcBottomRight = {260, 160, 300, 200};
    g.rcBottom = {40, 180, 260, 200};
    g.rcBottomLeft = {0, 160, 40, 200};
    g.rcLeft = {0, 40, 20, 160};
    g.rcInset = {20, 20, 20, 20};
    return g;
}
