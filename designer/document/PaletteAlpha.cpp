/*
 * Copies a palette picture pixel by pixel into a 24-bit one and folds its three sources of
 * transparency into a single alpha mask. NeedsWideningForPng tells a caller whether the copy is
 * needed, and WidenWithAlpha makes it.
 */
#include "PaletteAlpha.h"

#include "PxImage.h"

std::unique_ptr<PxImage> WidenWithAlpha(const PxImage& picture)
{
    const long w = long(picture.GetWidth()), h = long(picture.GetHeight());
    auto wide = std::make_unique<PxImage>(DWORD(w), DWORD(h), 24, picture.GetType());
    if (!picture.IsValid() || !wide->IsValid() || !wide->AlphaCreate(255))
        return nullptr;
    const bool mask = picture.AlphaIsValid(), paletteAlpha = picture.AlphaPaletteIsValid();
    // -1 stands for no transparent index and switches off the test in the loop.
    const long clear = picture.IsIndexed() ? picture.GetTransIndex() : -1;
    for (long y = 0; y < h; y++)
        for (long x = 0; x < w; x++) {
            const RGBQUAD c = picture.GetPixelColor(x, y, false);
            int alpha = mask ? picture.AlphaGet(x, y) : 255;
            if (picture.IsIndexed()) {
                // The two alphas multiply: a mask of 128 over a palette alpha of 128 gives 128 *
                // 128 / 255 = 64. The transparent index overrides both with 0.
                const BYTE index = picture.GetPixelIndex(x, y);
                if (paletteAlpha)
                    alpha = alpha * picture.GetPaletteColor(index).rgbReserved / 255;
                if (clear >= 0 && index == clear)
                    alpha = 0;
            }
            wide->SetPixelColor(x, y, c, false);
            wide->AlphaSet(x, y, BYTE(alpha));
        }
    return wide;
}

bool NeedsWideningForPng(const PxImage& picture)
{
    return picture.IsValid() && picture.IsIndexed() && picture.AlphaIsValid() && !picture.IsGrayScale();
}
