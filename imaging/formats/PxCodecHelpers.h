// Small helpers shared by the format classes of this folder.
#pragma once

#include "PxFile.h"
#include "PxImage.h"
#include "WinTypes.h"

#include <vector>

// Difference of the luminances of two palette entries: positive when a is the brighter.
inline long CompareLuminance(RGBQUAD a, RGBQUAD b)
{
    const long la = (601L * a.rgbGreen + 306L * a.rgbRed + 117L * a.rgbBlue) >> 10;
    const long lb = (601L * b.rgbGreen + 306L * b.rgbRed + 117L * b.rgbBlue) >> 10;
    return la - lb;
}

// Writes the rows of a true-colour image with alpha bottom-up as 32-bit blue, green, red,
// alpha; false when a write fails.
inline bool WriteBgraRows(PxFile* file, const PxImage& img)
{
    const DWORD w = img.GetWidth(), h = img.GetHeight();
    std::vector<BYTE> row(size_t(w) * 4);
    for (DWORD y = 0; y < h; ++y) {
        const BYTE* src = img.GetBits(y);
        const BYTE* alpha = img.AlphaGetPointer(0, long(y));
        for (DWORD x = 0; x < w; ++x) {
            row[4 * x] = src[3 * x];
            row[4 * x + 1] = src[3 * x + 1];
            row[4 * x + 2] = src[3 * x + 2];
            row[4 * x + 3] = alpha[x];
        }
        if (file->Write(row.data(), 1, row.size()) != row.size())
            return false;
    }
    return true;
}
