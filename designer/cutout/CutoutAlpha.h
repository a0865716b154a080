// The alpha work of the cut-out editor that is plain arithmetic on the working picture: the
// alpha backup, and the mask steps that turn a colour-distance mask into a clean matte.
#pragma once

#include "WinTypes.h"

#include <memory>
#include <vector>

class PxImage;

namespace cutout {

// A copy of the picture's alpha mask (width x height bytes); empty without one.
std::vector<BYTE> CopyAlpha(const PxImage& picture);
// Puts a copy back; false when there is no mask or the sizes differ.
bool RestoreAlpha(PxImage& picture, const std::vector<BYTE>& alpha);

// The top-left corner, in the picture's pixels counted from its top, of the box round every
// pixel that is not fully transparent: where cropping to what shows starts. (0, 0) without a
// mask or when nothing shows.
POINT OpaqueCorner(const PxImage& picture);

// Greys the key colour's tint out of the see-through pixels: every pixel whose alpha is below
// the threshold and whose hue lies within 30 degrees of the key's, or whose alpha is below 30,
// takes its grey level as its colour; alpha stays.
void GreyKeyPixels(PxImage& picture, COLORREF key, int threshold);

// Mode 1: every alpha below the threshold becomes the level. Mode 2: every pixel whose alpha is
// above the threshold, or whose hue lies more than 60 degrees from the key's, takes the level
// (a pixel whose blue equals its green or its red counts as having the key's hue).
void ApplyAlphaLevels(PxImage& picture, COLORREF key, int mode, int threshold, BYTE level);

// The last of the mask steps: the alpha is stretched, pixels the black mask cleared become
// transparent, pixels the white mask made opaque become opaque, and the opaque area's border
// is feathered by one pixel. Nothing happens without a black mask of the picture's size.
bool GenerateMatte(PxImage& picture, const std::vector<BYTE>& black, const std::vector<BYTE>& white);

}  // namespace cutout
