// PxImageRAW: reads camera RAW files through LibRaw; writing is refused.
#pragma once

#include "PxImage.h"

class PxImageRAW : public PxImage {
public:
    PxImageRAW() : PxImage(PXIMAGE_FORMAT_RAW) {}

    bool Decode(PxFile* file);
    bool Encode(PxFile* file);
};
