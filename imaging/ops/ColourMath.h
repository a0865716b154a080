// Inline colour-space arithmetic shared by the PxImage conversion members and the pixel loops.
#pragma once

#include "WinTypes.h"

#include <cmath>

namespace colourmath {

// Converts single colours between RGB and HSL, YUV, YIQ, XYZ and Lab, without any shared state.
// The byte conversions carry their three components in an RGBQUAD, in the order red, green, blue,
// whatever the colour space, so the caller has to remember which space a value is in. Byte results
// are truncated, so going there and back can lose a level or more. The Lab path works in doubles
// instead and takes two steps: SRGBtoXYZ, then XYZtoLab.
inline BYTE ClampByte(long v)
{
    return BYTE(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Truncates toward zero first, then clamps: the rule of every byte result here.
inline BYTE TruncByte(double v)
{
    // Written as a negation so that a NaN, which fails every ordered comparison, gives 0 and never
    // reaches the cast to long.
    if (!(v > 0.0))
        return 0;
    if (v >= 255.0)
        return 255;
    return BYTE(long(v));
}

// Narrows without clamping, so callers must bring each value into 0..255 first. The reserved byte
// is set to 0 and does not carry over from the input colour.
inline RGBQUAD Quad(long first, long second, long third)
{
    RGBQUAD q;
    q.rgbRed = BYTE(first);
    q.rgbGreen = BYTE(second);
    q.rgbBlue = BYTE(third);
    q.rgbReserved = 0;
    return q;
}

// Integer HSL on a 0..255 scale: 42 steps per sixth of the circle, 170 for an undefined hue.
inline RGBQUAD RGBtoHSL(RGBQUAD c)
{
    const long r = c.rgbRed, g = c.rgbGreen, b = c.rgbBlue;
    const long cMax = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const long cMin = r < g ? (r < b ? r : b) : (g < b ? g : b);
    // Half the sum of the extremes, with halves rounded up: a sum of 255 gives 65280 / 510 = 128.
    const long l = ((cMax + cMin) * 255 + 255) / 510;
    // Greys leave here because d, and for black or white e as well, would be a zero divisor below.
    if (cMax == cMin)
        return Quad(170, 0, l);
    const long d = cMax - cMin;
    const long e = l <= 127 ? cMax + cMin : 510 - cMax - cMin;
    const long s = (d * 255 + e / 2) / e;
    // How far each channel lies below the largest, in 0..42 and rounded to nearest; the hue is the
    // difference of two of these plus the offset of the dominant channel.
    const long dr = ((cMax - r) * 42 + d / 2) / d;
    const long dg = ((cMax - g) * 42 + d / 2) / d;
    const long db = ((cMax - b) * 42 + d / 2) / d;
    long h;
    if (r == cMax)
        h = db - dg;
    else if (g == cMax)
        h = 85 + dr - db;
    else
        h = 170 + dg - dr;
    // The mask wraps a negative hue: (255, 0, 128) has db 21 and dg 42, so -21 is stored as 235.
    return Quad(h & 255, s, l);
}

// One channel's level at hue h in degrees: it climbs from m1 to m2 over 0..60, holds until 180,
// falls back by 240 and then stays at m1. Only one turn is corrected, which suffices for a hue of
// 0..360 shifted by 120 either way.
inline float HueToRGB(float m1, float m2, float h)
{
    if (h > 360.0f)
        h -= 360.0f;
    else if (h < 0.0f)
        h += 360.0f;
    if (h < 60.0f)
        return m1 + (m2 - m1) * h / 60.0f;
    if (h < 180.0f)
        return m2;
    if (h < 240.0f)
        return m1 + (m2 - m1) * (240.0f - h) / 60.0f;
    return m1;
}

inline BYTE UnitToByte(float v)
{
    const float x = v * 255.0f;
    if (!(x > 0.0f))
        return 0;
    return x >= 255.0f ? 255 : BYTE(long(x));
}

inline RGBQUAD HSLtoRGB(RGBQUAD hsl)
{
    // The factors are 360 / 255 for the hue and 1 / 255 for the other two.
    const float h = float(hsl.rgbRed) * 1.4117647f;
    const float s = float(hsl.rgbGreen) * 0.003921569f;
    const float l = float(hsl.rgbBlue) * 0.003921569f;
    RGBQUAD c{};
    if (s == 0.0f) {
        c.rgbRed = c.rgbGreen = c.rgbBlue = UnitToByte(l);
        return c;
    }
    // m2 is the level of the strongest channel and m1 that of the weakest; their mean is l. Both
    // forms of m2 agree at l = 0.5.
    const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float m1 = 2.0f * l - m2;
    c.rgbRed = UnitToByte(HueToRGB(m1, m2, h + 120.0f));
    c.rgbGreen = UnitToByte(HueToRGB(m1, m2, h));
    c.rgbBlue = UnitToByte(HueToRGB(m1, m2, h - 120.0f));
    return c;
}

// Y is the truncation of 0.299 R + 0.587 G + 0.114 B computed exactly in integers: in binary
// floating point a grey 254 would come out as 253.99999... and lose a level.
inline RGBQUAD RGBtoYUV(RGBQUAD c)
{
    const long y = (299L * c.rgbRed + 587L * c.rgbGreen + 114L * c.rgbBlue) / 1000;
    // Both differences use the already truncated y and are centred on 128 so that negative ones
    // fit a byte.
    const double u = (c.rgbBlue - y) * 0.565 + 128;
    const double v = (c.rgbRed - y) * 0.713 + 128;
    return Quad(ClampByte(y), TruncByte(u), TruncByte(v));
}

// Truncation shows on the way back: pure red is stored as (76, 85, 255) and returns as (254, 0,
// 0).
inline RGBQUAD YUVtoRGB(RGBQUAD yuv)
{
    const double y = yuv.rgbRed, u = yuv.rgbGreen - 128.0, v = yuv.rgbBlue - 128.0;
    RGBQUAD c{};
    c.rgbRed = TruncByte(y + 1.403 * v);
    c.rgbGreen = TruncByte(y - 0.344 * u - 0.714 * v);
    c.rgbBlue = TruncByte(y + 1.770 * u);
    return c;
}

inline RGBQUAD RGBtoYIQ(RGBQUAD c)
{
    const double r = c.rgbRed, g = c.rgbGreen, b = c.rgbBlue;
    // The weights add up to 10000, so a grey keeps its exact level.
    return Quad(ClampByte((2992L * c.rgbRed + 5868L * c.rgbGreen + 1140L * c.rgbBlue) / 10000),
                TruncByte(0.596 * r - 0.2742 * g - 0.3219 * b + 128),
                TruncByte(0.2109 * r - 0.5229 * g + 0.312 * b + 128));
}

inline RGBQUAD YIQtoRGB(RGBQUAD yiq)
{
    const double y = yiq.rgbRed, i = yiq.rgbGreen - 128.0, q = yiq.rgbBlue - 128.0;
    RGBQUAD c{};
    c.rgbRed = TruncByte(y + 0.956 * i + 0.621 * q);
    c.rgbGreen = TruncByte(y - 0.273 * i - 0.647 * q);
    c.rgbBlue = TruncByte(y - 1.104 * i + 1.701 * q);
    return c;
}

// The Z row is scaled by 0.9184837 so that white fits a byte.
inline RGBQUAD RGBtoXYZ(RGBQUAD c)
{
    const double r = c.rgbRed, g = c.rgbGreen, b = c.rgbBlue;
    return Quad(TruncByte(0.412453 * r + 0.35758 * g + 0.180423 * b),
                TruncByte(0.212671 * r + 0.71516 * g + 0.072169 * b),
                TruncByte((0.019334 * r + 0.119193 * g + 0.950227 * b) * 0.9184837));
}

// The factor 1.088751 undoes the 0.9184837 scaling of Z in RGBtoXYZ; the two must change together.
inline RGBQUAD XYZtoRGB(RGBQUAD xyz)
{
    const double x = xyz.rgbRed, y = xyz.rgbGreen, z = xyz.rgbBlue;
    RGBQUAD c{};
    c.rgbRed = TruncByte(3.240479 * x - 1.53715 * y - 0.498535 * 1.088751 * z);
    c.rgbGreen = TruncByte(-0.969256 * x + 1.875992 * y + 0.041556 * 1.088751 * z);
    c.rgbBlue = TruncByte(0.055648 * x - 0.204043 * y + 1.057311 * 1.088751 * z);
    return c;
}

// sRGB (0..255 per channel) to CIE XYZ on the 0..100 scale, D65.
inline void SRGBtoXYZ(double r, double g, double b, double* x, double* y, double* z)
{
    // Undoes the sRGB transfer curve: a straight line near black (the factor is 1 / 12.92), a
    // power of 2.4 above it.
    auto linear = [](double c) {
        c /= 255.0;
        c = c <= 0.04045 ? c * 0.07739938080495357 : std::pow((c + 0.055) * 0.9478672985781991, 2.4);
        return c < 0.0 ? 0.0 : c;
    };
    const double lr = linear(r), lg = linear(g), lb = linear(b);
    *x = (0.4124 * lr + 0.3576 * lg + 0.1805 * lb) * 100.0;
    *y = (0.2126 * lr + 0.7152 * lg + 0.0722 * lb) * 100.0;
    *z = (0.0193 * lr + 0.1192 * lg + 0.9505 * lb) * 100.0;
}

// Expects the 0..100 scale of SRGBtoXYZ and divides by the white point first, so white comes out
// near L = 100 with a and b near 0.
inline void XYZtoLab(double x, double y, double z, double* pL, double* pa, double* pb)
{
    // The straight line replaces the cube root near zero, where the root is too steep; both give
    // about 0.2069 at the threshold.
    auto f = [](double t) { return t > 0.008856 ? std::pow(t, 0.333333) : 7.787 * t + 0.137931; };
    x /= 95.039;
    y /= 100.0;
    z /= 108.88;
    *pL = y > 0.008856 ? 116.0 * f(y) - 16.0 : 903.29 * y;
    *pa = 500.0 * (f(x) - f(y));
    *pb = 200.0 * (f(y) - f(z));
}

// The luminance weighting the filters and histograms share.
inline long Luminance(long r, long g, long b)
{
    // The weights add up to 1024, so the shift returns a grey unchanged and byte inputs stay
    // within 0..255.
    return (306 * r + 601 * g + 117 * b) >> 10;
}

}  // namespace colourmath
