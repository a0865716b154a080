// Copies a pixel-mask block (selection, alpha, or the mask with margin) into fresh storage.
#pragma once

#include "PxImage.h"

#include <cstdlib>
#include <cstring>

namespace pxmem {

// A malloc'd copy of `size` bytes, or null when there is nothing to copy or no memory.
inline BYTE* CopyBlock(const BYTE* src, size_t size)
{
    if (!src || size == 0)
        return nullptr;
    BYTE* dst = static_cast<BYTE*>(malloc(size));
    if (dst)
        memcpy(dst, src, size);
    return dst;
}

}  // namespace pxmem
