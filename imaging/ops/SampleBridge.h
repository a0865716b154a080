// Calls into the sampling, right-angle rotation, alpha-crop and layer-rectangle members that
// the interpolated rotation and the skew build on, whichever of them the library has.
#pragma once

#include "PxImage.h"

namespace samplebridge {

template <class Image>
constexpr bool HasSampling()
{
    return requires(const Image& img, RGBQUAD* replacement) {
        { img.GetPixelColorInterpolated(0.0f, 0.0f, PXI_BILINEAR, PXOF_BACKGROUND, replacement) };
    };
}

// Everything RotateEx needs: sampling, the exact right-angle turns, the alpha trim and the
// layer rectangle.
template <class Image>
constexpr bool HasRotation()
{
    return HasSampling<Image>() && requires(Image& img, Image* dst, RECT& r) {
        { img.RotateRight(dst) };
        { img.RotateLeft(dst) };
        { img.Rotate180(dst) };
        { img.AlphaCrop() };
        { img.GetLayerRect(r, false, true) };
    };
}

}  // namespace samplebridge
