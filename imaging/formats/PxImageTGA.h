// PxImageTGA: reads and writes Truevision TGA files (colour-mapped, true colour and grey,
// plain or run-length).
#pragma once

#include "PxImage.h"

class PxByteSource;

class PxImageTGA : public PxImage {
public:
    PxImageTGA() : PxImage(PXIMAGE_FORMAT_TGA) {}

    bool Decode(PxFile* file);
    bool Encode(PxFile* file);

private:
    struct Header;
    struct RunState;
    bool ReadHeader(PxFile* file, Header& h);
    bool ReadColorMap(PxByteSource& in, const Header& h);
    bool ReadLine(PxByteSource& in, const Header& h, RunState& run, BYTE* line);
    void StoreLine(const Header& h, const BYTE* line, long fileLine);
};
