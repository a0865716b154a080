// Pictures handed to ImageMagick and read back from it, so tests can compare our pixels with
// an independent implementation.
#pragma once

#include "PxImage.h"

#include <cstdint>
#include <string>
#include <vector>

// RGBA pixels, rows top-down; alpha is 255 throughout when the picture has none.
struct MagickPicture {
    long width = 0;
    long height = 0;
    bool alpha = false;
    std::vector<uint8_t> rgba;

    const uint8_t* At(long x, long yTop) const { return &rgba[size_t(yTop * width + x) * 4]; }
};

// The colours of an image (through its palette when indexed) and its alpha mask.
MagickPicture PictureOf(const PxImage& img);

// Runs `convert in.pam ARGS -depth 8 pam:out.pam` and reads the result; false with a reason.
bool MagickConvert(const MagickPicture& in, const std::string& args, MagickPicture& out, std::string& error);

// The largest difference of any channel (alpha only when both carry it) between the image and
// the picture, ignoring `border` pixels along each edge; -1 when the sizes differ.
int LargestDifference(const PxImage& img, const MagickPicture& ref, long border = 0);
