// PxImage colour-space conversions: HSL, YUV, YIQ, XYZ and Lab, and whole-image conversion.
#include "PxImage.h"

#include "ColourMath.h"
#include "RowSplit.h"

namespace {

using Convert = RGBQUAD (*)(RGBQUAD);

// Stands for RGB itself, space 0, in both tables below, so converting from or to RGB takes the
// same two-step path as the other spaces.
RGBQUAD Same(RGBQUAD c)
{
    return c;
}

// Codes here and in FromRGB must name the same spaces, since ConvertColorSpace looks one up in
// each. A code outside 0 to 4 gives null, which the caller has to test before calling.
Convert ToRGB(long space)
{
    switch (space) {
    case 0: return Same;
    case 1: return colourmath::HSLtoRGB;
    case 2: return colourmath::YUVtoRGB;
    case 3: return colourmath::YIQtoRGB;
    case 4: return colourmath::XYZtoRGB;
    default: return nullptr;
    }
}

Convert FromRGB(long space)
{
    switch (space) {
    case 0: return Same;
    case 1: return colourmath::RGBtoHSL;
    case 2: return colourmath::RGBtoYUV;
    case 3: return colourmath::RGBtoYIQ;
    case 4: return colourmath::RGBtoXYZ;
    default: return nullptr;
    }
}

constexpr const char* kUnknownSource = "ConvertColorSpace: unknown source colorspace";
constexpr const char* kUnknownDestination = "ConvertColorSpace: unknown destination colorspace";

}  // namespace

RGBQUAD PxImage::RGBtoHSL(RGBQUAD c)
{
    return colourmath::RGBtoHSL(c);
}

RGBQUAD PxImage::HSLtoRGB(RGBQUAD hsl)
{
    return colourmath::HSLtoRGB(hsl);
}

float PxImage::HueToRGB(float m1, float m2, float hue)
{
    return colourmath::HueToRGB(m1, m2, hue);
}

RGBQUAD PxImage::RGBtoYUV(RGBQUAD c)
{
    return colourmath::RGBtoYUV(c);
}

RGBQUAD PxImage::YUVtoRGB(RGBQUAD yuv)
{
    return colourmath::YUVtoRGB(yuv);
}

RGBQUAD PxImage::RGBtoYIQ(RGBQUAD c)
{
    return colourmath::RGBtoYIQ(c);
}

RGBQUAD PxImage::YIQtoRGB(RGBQUAD yiq)
{
    return colourmath::YIQtoRGB(yiq);
}

RGBQUAD PxImage::RGBtoXYZ(RGBQUAD c)
{
    return colourmath::RGBtoXYZ(c);
}

RGBQUAD PxImage::XYZtoRGB(RGBQUAD xyz)
{
    return colourmath::XYZtoRGB(xyz);
}

void PxImage::RGBtoXYZ(double r, double g, double b, double* x, double* y, double* z)
{
    colourmath::SRGBtoXYZ(r, g, b, x, y, z);
}

void PxImage::XYZtoLab(double x, double y, double z, double* l, double* a, double* b)
{
    colourmath::XYZtoLab(x, y, z, l, a, b);
}

// Lab is reached by way of XYZ. The last output is called bOut because b is already the blue
// input.
void PxImage::RGBtoLab(double r, double g, double b, double* l, double* a, double* bOut)
{
    double x, y, z;
    colourmath::SRGBtoXYZ(r, g, b, &x, &y, &z);
    colourmath::XYZtoLab(x, y, z, l, a, bOut);
}

bool PxImage::ConvertColorSpace(long destination, long source)
{
    if (!IsValid())
        return false;
    // Equal codes return before the lookups, so even an unknown code converts to itself with
    // success.
    if (destination == source || GetHeight() == 0)
        return true;
    const Convert toRGB = ToRGB(source);
    const Convert fromRGB = FromRGB(destination);
    // Both functions are checked before the first pixel is written, so an unknown code leaves the
    // picture as it was.
    if (!toRGB)
        return Fail(kUnknownSource);
    if (!fromRGB)
        return Fail(kUnknownDestination);

    const long width = GetWidth(), height = GetHeight();
    auto progress = [this](long p) { SetProgress(p); };
    auto escaped = [this] { return GetEscape() != 0; };
    if (IsIndexed()) {
        // The nearest-colour cache makes indexed writes order-dependent: one thread.
        for (long y = 0; y < height; ++y) {
            SetProgress(y * 100 / height);
            // An escape leaves the rows done so far converted and the rest untouched; the result
            // is still true.
            if (GetEscape())
                break;
            for (long x = 0; x < width; ++x) {
                // RGB is the meeting point: from HSL (1) to YUV (2) this runs HSLtoRGB and then
                // RGBtoYUV.
                RGBQUAD c = fromRGB(toRGB(GetPixelColorUnchecked(x, y, false)));
                // The palette stays as it is, so a pixel gets the entry nearest to its converted
                // colour, not that exact colour.
                SetPixelIndexUnchecked(x, y, GetNearestIndex(c));
            }
        }
        return true;
    }
    rowsplit::ForLines(0, height, width * 16, [&](long y) {
        BYTE* p = GetBits(DWORD(y));
        for (long x = 0; x < width; ++x, p += 3) {
            RGBQUAD c{p[0], p[1], p[2], 0};
            c = fromRGB(toRGB(c));
            p[0] = c.rgbBlue;
            p[1] = c.rgbGreen;
            p[2] = c.rgbRed;
        }
    }, progress, escaped);
    return true;
}
