// Sets up the picture a whole-image operation writes its result into.
#pragma once

#include "PxImage.h"

namespace rebuilt {

// This image's information block, path and text, pixel storage of the new size with the same
// depth and format, and the palette.
inline bool BuildSized(PxImage& out, const PxImage& src, long w, long h)
{
    out.CopyInfo(src);
    if (!out.Create(DWORD(w), DWORD(h), src.GetBpp(), src.GetType()))
        return false;
    if (src.IsIndexed())
        out.SetPalette(src.GetPalette(), src.GetNumColors() < 256 ? src.GetNumColors() : 256);
    return true;
}

}  // namespace rebuilt
