// Converting library pictures for wx.
#include "WxImageBridge.h"

#include "PxImage.h"

wxImage ToWxImage(const PxImage& image)
{
    if (!image.IsValid() || image.GetWidth() == 0 || image.GetHeight() == 0)
        return wxImage();
    const int width = int(image.GetWidth());
    const int height = int(image.GetHeight());
    // The pixels are left uncleared because the loop below writes every one.
    wxImage out(width, height, false);
    if (!out.IsOk())
        return out;
    const bool alpha = image.AlphaIsValid();
    // The alpha plane has to exist before GetAlpha() is asked for it, as wx returns null without
    // one.
    if (alpha)
        out.InitAlpha();
    unsigned char* rgb = out.GetData();
    unsigned char* a = alpha ? out.GetAlpha() : nullptr;
    for (int y = 0; y < height; y++) {
        // With a height of 3, output row 0 reads library row 2 and output row 2 reads row 0.
        const long row = height - 1 - y;   // the library keeps rows bottom-up
        for (int x = 0; x < width; x++) {
            // The loop bounds keep x and row within the picture, as the unchecked readers need.
            RGBQUAD c = image.GetPixelColorUnchecked(x, row, false);
            *rgb++ = c.rgbRed;
            *rgb++ = c.rgbGreen;
            *rgb++ = c.rgbBlue;
            if (a)
                *a++ = image.AlphaGetUnchecked(x, row);
        }
    }
    return out;
}
