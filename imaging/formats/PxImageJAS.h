// PxImageJAS: reads and writes the JPEG-2000 family (JP2, JPC) and the PGX, PNM and Sun raster
// formats; one class serves all five ids.
#pragma once

#include "PxImage.h"

struct PxJasImage;

class PxImageJAS : public PxImage {
public:
    PxImageJAS() : PxImage(PXIMAGE_FORMAT_UNKNOWN) {}

    // id 0 recognises the format from the stream.
    bool Decode(PxFile* file, DWORD imagetype);
    bool Encode(PxFile* file, DWORD imagetype);

private:
    bool ToColour(const PxJasImage& jas, DWORD type);
    bool ToGreyFrame(const PxJasImage& jas, DWORD type);
    bool FromImage(PxJasImage& jas);
    // PNM straight into and out of the picture's rows, with no components in between: colour
    // and grey pictures (the direct reader declines other frames than the first, which the
    // component path refuses in its own words); false with an empty text when declined.
    bool DecodePnm(PxFile* file, bool& declined);
    bool EncodePnm(PxFile* file, bool& declined);
};
