// RGB/HSV conversions and colour texts of the colour widgets.
#include "ColorConversions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Rounds to the nearest step with halves going down: c = 0.5 gives ceil(127.5 - 0.5) = 127, not
// 128.
BYTE ToChannel(double c)
{
    return BYTE(std::clamp(std::ceil(c * 255 - 0.5), 0.0, 255.0));
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Splits the wheel into six 60-degree sectors, i being the sector and f the place in it: h = 210,
// s = v = 1 gives h6 = 3.5, so r = 0, g = 0.5, b = 1.
int HsvToRgb(double h, double s, double v, double& r, double& g, double& b)
{
    // Written as a negated test so that a NaN input, for which these comparisons are false, is
    // refused too.
    if (!(s >= 0 && s <= 1 && v >= 0 && v <= 1 && h >= 0 && h <= 360))
        return -1;
    if (s == 0) {
        r = g = b = v;
        return 0;
    }
    // 360 is red again like 0; left alone it would reach the default sector with f = 0 and give
    // magenta.
    double h6 = (h == 360 ? 0 : h) / 60;
    int i = int(h6);
    double f = h6 - i;
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    return 0;
}

int RgbToHsv(double r, double g, double b, double& h, double& s, double& v)
{
    double max = std::max({r, g, b}), min = std::min({r, g, b});
    if (min < 0 || max > 1)
        return -1;
    v = max;
    if (max == 0) {
        s = h = 0;
        return 0;
    }
    s = (max - min) / max;
    if (s == 0) {
        h = 0;
        return 0;
    }
    double d = max - min;
    // The largest channel picks the third of the wheel, the other two the offset: r = 1, g = 0, b
    // = 0.5 gives -0.5, then -30, then 330 degrees.
    if (r == max)
        h = (g - b) / d;
    else if (g == max)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    h *= 60;
    if (h < 0)
        h += 360;
    return 0;
}

COLORREF HsvToColor(double h, double s, double v)
{
    double r, g, b;
    if (HsvToRgb(h, s, v, r, g, b) != 0)
        return 0;
    return RGB(ToChannel(r), ToChannel(g), ToChannel(b));
}

std::string ColorToHexText(COLORREF color)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%.2X%.2X%.2X", GetRValue(color), GetGValue(color), GetBValue(color));
    return text;
}

COLORREF HexTextToColor(const std::string& text)
{
    if (text.size() != 7 || text[0] != '#')
        return 0;
    int channel[3];
    for (int i = 0; i < 3; i++) {
        int high = HexDigit(text[1 + 2 * i]), low = HexDigit(text[2 + 2 * i]);
        if (high < 0 || low < 0)
            return 0;
        channel[i] = high * 16 + low;
    }
    return RGB(BYTE(channel[0]), BYTE(channel[1]), BYTE(channel[2]));
}
