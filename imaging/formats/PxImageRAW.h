// PxImageRAW: reads camera RAW files through LibRaw; writing is refused.
#pragma once

#include "PxImage.h"

class PxImageRAW : public PxImage {
public:
    PxImageRAW() : PxImage(PXIMAGE_FORMAT_RAW) {}

    bool Decode(PxFile* file);
    bool Encode(PxFile* file);

    // Codec option bit of content detection: the file is read (also for its header only) when
    // LibRaw unpacks it as camera data without finding it corrupt, so a plain TIFF that merely
    // names a camera goes on to the TIFF reader.
    static constexpr DWORD kCameraDataOnly = 0x100;
};
