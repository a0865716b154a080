// Grows the ground of a product photo from the pixels a person clicked: the spread keeps to the
// pixels the key would take and stops where the picture shows an edge, so a pale product whose
// colour the key's tolerance still reaches is not eaten from its rim inwards.
#pragma once

#include "WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class PxImage;

namespace pxground {

// The Lab colours of a w x h picture, one entry per pixel, row by row.
struct LabPlane {
    long w = 0, h = 0;
    std::vector<float> l, a, b;

    LabPlane(long width, long height);
    void Set(size_t i, double lightness, double greenRed, double blueYellow);
    // How far apart two pixels look when telling ground from goods: the colour (a, b) part
    // weighs kColourWeight times the lightness part.
    double Distance(size_t i, size_t j) const;
};

// Shading and shadows on a ground change its lightness; goods differ from it in colour too,
// and a JPEG keeps colour at half the resolution, halving its step at the rim. So colour
// differences count double.
constexpr double kColourWeight = 2.0;

// A change of more than this across four pixels is an edge: more than a ground's own shading,
// a shadow's rim or picture noise brings (a grey shadow on white steps about 6), less than the
// faintest pastel product's rim brings on white or on a grey shadow (about 17 and 15, before a
// JPEG softens them).
constexpr double kEdgeContrast = 7.0;
// On an edge the spread still goes on to a pixel of (nearly) the colour of the ground it came
// from, so the ground reaches right up to the product instead of leaving a rim of it standing
// (JPEG ringing there stays within this).
constexpr double kSameColour = 3.0;

// How far a product's colour reaches into the ground around it: a JPEG spreads colour over the
// 16-pixel blocks of its halved colour planes.
constexpr long kRimReach = 16;

// The ground: every pixel `open` allows (non-zero) that is reached from a seed pixel through
// 4-connected steps, each taken from a pixel that lies on no edge, or else to a pixel of the
// colour of the last pixel off an edge on the way. Seeds that `open` refuses start nothing.
// When `solid` is given (non-zero for pixels the key leaves whole), the ground then takes the
// open pixels within kRimReach of it that look more like the ground than like the goods beyond
// (ops/GroundFill.cpp tells how). The result holds 255 for the ground, else 0.
// `progress` (may be empty) hears how much of the picture has been looked at, 0..100.
std::vector<uint8_t> GrowGround(const LabPlane& lab, const std::vector<uint8_t>& open,
                                const std::vector<size_t>& seeds, const std::function<void(long)>& progress = {},
                                const std::vector<uint8_t>& solid = {});

// As PxImage::KeyOutColor (ops/cutout.cpp, with the same key test), over the ground connected
// to the seed box alone (any two corners, rows counted from the bottom): the spread keeps to
// what the key makes see-through and stops at the edges the picture shows, so a product as pale
// as the ground's own shading stays whole while that shading goes.
void KeyOutGround(PxImage& picture, POINT seedFrom, POINT seedTo, COLORREF key, long keyHue, long hueLow,
                  long hueHigh, long satLow, long satHigh, long valLow, long valHigh, long strengthLow,
                  long strengthHigh, long softRadius, bool grey);

}  // namespace pxground
