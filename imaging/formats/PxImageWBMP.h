// PxImageWBMP: reads and writes wireless bitmaps (WBMP type 0, one bit per pixel).
#pragma once

#include "PxImage.h"

class PxImageWBMP : public PxImage {
public:
    PxImageWBMP() : PxImage(PXIMAGE_FORMAT_WBMP) {}

    bool Decode(PxFile* file);
    bool Encode(PxFile* file);
};
