// PxImageRAW: reads camera RAW files through LibRaw; writing is refused.
#pragma once

#include "PxImage.h"

class PxImageRAW : public PxImage {
public:
    PxImageRAW() : PxImage(PXIMAGE_FORMAT_RAW) {}

    bool Decode(PxFile* file);
    bool Encode(PxFile* file);

    // True when LibRaw identifies the stream as a camera RAW file it has a decoder for. The
    // stream is put back where it stood.
    static bool IsCameraRaw(PxFile* file);
};
