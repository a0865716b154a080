// PxImagePCX: reads and writes ZSoft PCX files (1, 2, 4 and 8 bits, planar and 24/32-bit).
#pragma once

#include "PxImage.h"

class PxByteSource;

class PxImagePCX : public PxImage {
public:
    PxImagePCX() : PxImage(PXIMAGE_FORMAT_PCX) {}

    bool Decode(PxFile* file);
    bool Encode(PxFile* file);

private:
    struct Header;
    struct Decoder;
    bool ReadPalette(PxByteSource& in, const Header& h);
    void StoreRow(const Header& h, const BYTE* planes, long y);
};
