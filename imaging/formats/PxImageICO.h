// PxImageICO: reads icon and cursor files (every icon a frame) and writes icons.
#pragma once

#include "PxImage.h"

class PxImageICO : public PxImage {
public:
    PxImageICO() : PxImage(PXIMAGE_FORMAT_ICO) {}

    // Reads the icon whose index is the frame field; the frame count becomes the icon count.
    bool Decode(PxFile* file);
    // Without append and with pageCount 0 the file holds this one icon.
    bool Encode(PxFile* file, bool append = false, int pageCount = 0);

private:
    bool DecodePngEntry(PxFile* file, long count);
    void ApplyAndMask(const BYTE* mask, DWORD maskRow);
    bool WriteAndMask(PxFile* file, DWORD maskRow);

    DWORD m_dwImageOffset = 0;   // where the next icon's data goes
};
