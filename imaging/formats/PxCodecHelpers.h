// Small helpers shared by the format classes of this folder.
#pragma once

#include "WinTypes.h"

// Difference of the luminances of two palette entries: positive when a is the brighter.
inline long CompareLuminance(RGBQUAD a, RGBQUAD b)
{
    const long la = (601L * a.rgbGreen + 306L * a.rgbRed + 117L * a.rgbBlue) >> 10;
    const long lb = (601L * b.rgbGreen + 306L * b.rgbRed + 117L * b.rgbBlue) >> 10;
    return la - lb;
}
