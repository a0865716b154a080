// A palette picture with transparency of its own written where only true colour can carry it.
#pragma once

#include <memory>

class PxImage;

// A palette picture as 24 bits with one alpha mask that holds all its transparency (the mask,
// the palette's alpha and the transparent index): PNG has no palette with an alpha mask, and a
// cut of a logo or a GIF is written like a photo's. Null when the copy cannot be made.
std::unique_ptr<PxImage> WidenWithAlpha(const PxImage& picture);

// Whether a PNG of the picture needs it widened first: a colour palette with an alpha mask.
bool NeedsWideningForPng(const PxImage& picture);
