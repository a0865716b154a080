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

// What RotateEx cannot do without: sampling, the exact right-angle turns and the layer rectangle.
template <class Image>
constexpr bool HasRotation()
{
    return HasSampling<Image>() && requires(Image& img, Image* dst, RECT& r) {
        { img.RotateRight(dst) };
        { img.RotateLeft(dst) };
        { img.Rotate180(dst) };
        { img.GetLayerRect(r, false, true) };
    };
}

// Trims a turned layer to its visible pixels; without the cut-out family's AlphaCrop the
// layer keeps the full turned size (its transparent corners included).
template <class Image>
void AlphaCrop(Image& img)
{
    if constexpr (requires { img.AlphaCrop(); })
        img.AlphaCrop();
}

}  // namespace samplebridge
