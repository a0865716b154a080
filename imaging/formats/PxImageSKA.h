// PxImageSKA: reads and writes SKA pictures (an 8-bit palette picture behind a 9-byte header).
#pragma once

#include "PxImage.h"

class PxImageSKA : public PxImage {
public:
    PxImageSKA() : PxImage(PXIMAGE_FORMAT_SKA) {}

    bool Decode(PxFile* file);
    bool Encode(PxFile* file);
};
