// PxImageBMP: reads and writes Windows bitmap files.
#pragma once

#include "PxImage.h"

class PxImageBMP : public PxImage {
public:
    PxImageBMP() : PxImage(PXIMAGE_FORMAT_BMP) {}

    bool Decode(PxFile* file);
    bool Encode(PxFile* file);
    // Reads and normalises the bitmap header; false when it is not one this reader accepts.
    bool ReadBitmapInfo(PxFile* file, BITMAPINFOHEADER* header);

private:
    bool ReadPalette(PxFile* file, const BITMAPINFOHEADER& bi, long paletteStart, bool coreHeader);
    bool ReadRuns(PxFile* file, DWORD compression);
    bool Read16(PxFile* file, const BITMAPINFOHEADER& bi, long pixelStart);
    bool Read32(PxFile* file, const BITMAPINFOHEADER& bi, long pixelStart);
    // False when the stream ends before the rows the header announces.
    bool ReadRows(PxFile* file, DWORD fileImageSize);
    bool ReadRowsInto(PxFile* file, BYTE* dst, size_t stride, size_t rowBytes, DWORD rows, uint64_t limit);
    bool EncodeWithAlpha(PxFile* file);

    bool m_bTopDown = false;
};
