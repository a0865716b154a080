// Reads and writes one palette index in a row of 1, 4 or 8 bits per pixel.
#pragma once

#include "PxImage.h"

namespace packedindex {

// Any bpp other than 8 or 4 is read as 1 bit per pixel.
inline BYTE ReadIndex(const BYTE* row, long x, int bpp)
{
    switch (bpp) {
    case 8: return row[x];
    case 4: return BYTE((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4));
    default: return BYTE((row[x >> 3] >> (7 - (x & 7))) & 1);
    }
}

inline void WriteIndex(BYTE* row, long x, int bpp, BYTE v)
{
    switch (bpp) {
    case 8: row[x] = v; break;
    case 4: {
        BYTE& b = row[x >> 1];
        b = (x & 1) ? BYTE((b & 0xF0) | (v & 0x0F)) : BYTE((b & 0x0F) | (v << 4));
        break;
    }
    default: {
        BYTE& b = row[x >> 3];
        const BYTE bit = BYTE(0x80 >> (x & 7));
        b = (v & 1) ? BYTE(b | bit) : BYTE(b & ~bit);
        break;
    }
    }
}

}  // namespace packedindex
