// Small helpers for the drawing tests: solid layers and pixels read top-down.
#pragma once

#include "GdiCanvas.h"
#include "PxImage.h"

namespace testkit {

// A 24-bit picture of one colour, with an alpha mask of the given level when alpha >= 0.
inline void MakeSolid(PxImage& img, long w, long h, COLORREF colour, int alpha = -1)
{
    img.Create(DWORD(w), DWORD(h), 24);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            img.SetPixelColor(x, y, colour);
    if (alpha >= 0)
        img.AlphaCreate(BYTE(alpha));
}

// Pixel (x, y) of a picture, counting rows from the top.
inline COLORREF TopDownPixel(const PxImage& img, long x, long y)
{
    RGBQUAD c = img.GetPixelColor(x, long(img.GetHeight()) - 1 - y, false);
    return RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
}

}  // namespace testkit
