/*
 * Each function works in place on a picture the caller owns and keeps nothing between calls. A
 * picture that is not valid or has no alpha mask is left as it is. Masks travel as plain byte
 * vectors, one byte per pixel, row after row in the picture's own row order, so what CopyAlpha
 * returns fits both RestoreAlpha and the two masks of GenerateMatte.
 */
#include "CutoutAlpha.h"

#include "PxImage.h"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace cutout {

namespace {

// Both sides are widened before the multiplication, so a large picture does not overflow a 32-bit
// product.
size_t PixelCount(const PxImage& picture)
{
    return size_t(picture.GetWidth()) * size_t(picture.GetHeight());
}

double KeyHue(COLORREF key)
{
    double h = 0, s = 0, v = 0;
    PxImage::RGBtoHSV(GetRValue(key), GetGValue(key), GetBValue(key), &h, &s, &v);
    return h;
}

}  // namespace

std::vector<BYTE> CopyAlpha(const PxImage& picture)
{
    if (!picture.IsValid() || !picture.AlphaIsValid())
        return {};
    const BYTE* alpha = picture.AlphaGetPointer();
    return std::vector<BYTE>(alpha, alpha + PixelCount(picture));
}

bool RestoreAlpha(PxImage& picture, const std::vector<BYTE>& alpha)
{
    // The size test keeps the copy below inside the mask: a backup taken at other dimensions is
    // refused unless its pixel count is the same.
    if (!picture.IsValid() || !picture.AlphaIsValid() || alpha.size() != PixelCount(picture))
        return false;
    std::memcpy(picture.AlphaGetPointer(), alpha.data(), alpha.size());
    return true;
}

void GreyKeyPixels(PxImage& picture, COLORREF key, int threshold)
{
    if (!picture.IsValid() || !picture.AlphaIsValid())
        return;
    const double keyHue = KeyHue(key);
    const long w = long(picture.GetWidth()), h = long(picture.GetHeight());
    for (long y = 0; y < h; y++)
        for (long x = 0; x < w; x++) {
            const BYTE a = picture.AlphaGet(x, y);
            RGBQUAD c = picture.GetPixelColor(x, y, false);
            double hue = 0, s = 0, v = 0;
            PxImage::RGBtoHSV(c.rgbRed, c.rgbGreen, c.rgbBlue, &hue, &s, &v);
            // Both alpha limits are strict. With threshold 100, alpha 80 is greyed only near the
            // key's hue, alpha 29 whatever its hue, and alpha 100 not at all.
            if (!((a < threshold && std::fabs(hue - keyHue) < 30) || a < 30))
                continue;
            // The weights add up to 1024, so the shift by 10 divides by their sum: white stays 255
            // and pure blue becomes 29.
            const int grey = std::max(0, (306 * c.rgbRed + 601 * c.rgbGreen + 117 * c.rgbBlue) >> 10);
            c.rgbRed = c.rgbGreen = c.rgbBlue = BYTE(std::min(grey, 255));
            picture.SetPixelColor(x, y, c, false);
        }
}

void ApplyAlphaLevels(PxImage& picture, COLORREF key, int mode, int threshold, BYTE level)
{
    if (!picture.IsValid() || !picture.AlphaIsValid())
        return;
    const double keyHue = KeyHue(key);
    const long w = long(picture.GetWidth()), h = long(picture.GetHeight());
    for (long y = 0; y < h; y++)
        for (long x = 0; x < w; x++) {
            const BYTE a = picture.AlphaGet(x, y);
            // Mode 1 decides by alpha alone and never reads the colour; every other mode value
            // takes the hue rule below.
            if (mode == 1) {
                if (a < threshold)
                    picture.AlphaSet(x, y, level);
                continue;
            }
            const RGBQUAD c = picture.GetPixelColor(x, y, false);
            // Starting from the key's hue makes the distance 0, so for a pixel that skips the
            // conversion, such as any grey, alpha alone decides.
            double hue = keyHue;
            if (c.rgbBlue != c.rgbGreen && c.rgbBlue != c.rgbRed) {
                double s = 0, v = 0;
                PxImage::RGBtoHSV(c.rgbRed, c.rgbGreen, c.rgbBlue, &hue, &s, &v);
            }
            if (a > threshold || std::fabs(hue - keyHue) > 60)
                picture.AlphaSet(x, y, level);
        }
}

bool GenerateMatte(PxImage& picture, const std::vector<BYTE>& black, const std::vector<BYTE>& white)
{
    const size_t count = PixelCount(picture);
    if (!picture.IsValid() || !picture.AlphaIsValid() || black.size() != count)
        return false;
    // The white mask is optional: one of another size is ignored, and then only the clearing step
    // and the stretch take effect.
    const bool hasWhite = white.size() == count;
    // The stretch comes first, so the exact 0 and 255 written in the loop are not stretched again.
    picture.AlphaNormalize();
    picture.SelectionCreate();
    picture.SelectionClear(0);
    const long w = long(picture.GetWidth()), h = long(picture.GetHeight());
    for (long y = 0; y < h; y++)
        for (long x = 0; x < w; x++) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            // Black wins where the masks disagree: a pixel it cleared becomes transparent even if
            // the white mask holds 255 there.
            if (black[i] == 0) {
                picture.AlphaSet(x, y, 0);
            } else if (hasWhite && white[i] == 255) {
                picture.AlphaSet(x, y, 255);
                picture.SelectionSet(x, y, 255);
            }
        }
    picture.SelectionRebuildBox();
    picture.AlphaFeather(1);
    // The selection was only a helper for collecting the opaque pixels, so the picture leaves here
    // without one.
    picture.SelectionDelete();
    return true;
}

POINT OpaqueCorner(const PxImage& picture)
{
    const BYTE* alpha = picture.AlphaGetPointer();
    if (!picture.IsValid() || !alpha)
        return POINT{0, 0};
    const long w = long(picture.GetWidth()), h = long(picture.GetHeight());
    long left = w, lastRow = -1;
    // Rows of the mask run bottom-up: the last row holding a shown pixel is the top one.
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            if (alpha[size_t(y) * size_t(w) + size_t(x)]) {
                left = std::min(left, x);
                lastRow = std::max(lastRow, y);
            }
    if (lastRow < 0)
        return POINT{0, 0};
    // Left edge and top row may come from different pixels. The row is turned round to count from
    // the top: in a picture 100 high, mask row 79 gives 100 - 1 - 79 = 20.
    return POINT{LONG(left), LONG(h - 1 - lastRow)};
}

}  // namespace cutout
