// PxImageSKA: reads and writes SKA pictures (an 8-bit palette picture behind a 9-byte header).
#pragma once

#include "PxImage.h"

class PxImageSKA : public PxImage {
public:
    PxImageSKA() : PxImage(PXIMAGE_FORMAT_SKA) {}

    bool Decode(PxFile* file);
    bool Encode(PxFile* file);

    // True when the 9 bytes are an SKA header of a picture with pixels: other readers that try
    // a stream before this one use it not to take an SKA for their own format.
    static bool IsHeader(const BYTE* head);
};
