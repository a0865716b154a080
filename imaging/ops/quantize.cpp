// Colour quantization: PxImage::QuantizeTo256 turns a true-colour picture into 8 bits with an
// optimised palette built by the octree quantizer.
#include "CColorQuantizer.h"
#include "PxImage.h"

void PxImage::QuantizeTo256()
{
    if (!IsValid())
        return;
    const RGBQUAD transColor = GetTransColor();

    RGBQUAD pal[256] = {};
    {
        CColorQuantizer quantizer(256, 7);
        quantizer.AddImage(reinterpret_cast<const BITMAPINFOHEADER*>(m_pDib));
        quantizer.BuildPalette(pal);
    }

    // The picture becomes 8 bits on the new palette: nearest colour, no error diffusion.
    DecreaseBpp(8, false, pal, 0);

    if (!AlphaPaletteIsValid())
        AlphaPaletteEnable(false);
    if (IsTransparent())
        SetTransIndex(GetNearestIndex(transColor));
}
