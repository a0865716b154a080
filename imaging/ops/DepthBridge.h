// Calls into the bit-depth family from the filters and adjustments, whichever members of it
// the library has: an operation that needs a missing conversion reports failure instead.
#pragma once

#include "PxImage.h"

namespace depthbridge {

// Makes the image 8-bit grey; true when it is afterwards.
template <class Image>
bool GrayScale(Image& img)
{
    if constexpr (requires { img.GrayScale(); })
        return img.GrayScale();
    else
        return img.GetBpp() == 8 && img.IsGrayScale();
}

template <class Image>
bool IncreaseBpp(Image& img, DWORD bpp)
{
    if constexpr (requires { img.IncreaseBpp(bpp); })
        return img.IncreaseBpp(bpp);
    else
        return img.GetBpp() == bpp;
}

// Back to an indexed depth with the given palette, without error diffusion.
template <class Image>
bool DecreaseBpp(Image& img, DWORD bpp, RGBQUAD* palette)
{
    if constexpr (requires { img.DecreaseBpp(bpp, false, palette, DWORD(0)); })
        return img.DecreaseBpp(bpp, false, palette, DWORD(0));
    else
        return img.GetBpp() == bpp;
}

}  // namespace depthbridge
