// Key-colour masks and cursors.
#include "MaskBitmaps.h"

// With magenta as the key, a (255,0,255) pixel becomes white in the mask and black in `colour`;
// any other is black in the mask and keeps its colour. An invalid source leaves both outputs
// untouched.
bool CreateMaskBitmaps(const wxImage& source, const wxColour& key, wxImage& mask, wxImage& colour)
{
    if (!source.IsOk())
        return false;
    const int width = source.GetWidth();
    const int height = source.GetHeight();
    // The false skips clearing the pixels, as the loop below writes every byte.
    mask.Create(width, height, false);
    colour.Create(width, height, false);
    const unsigned char* src = source.GetData();
    unsigned char* m = mask.GetData();
    unsigned char* c = colour.GetData();
    for (long i = 0; i < long(width) * height; i++, src += 3, m += 3, c += 3) {
        const bool isKey = src[0] == key.Red() && src[1] == key.Green() && src[2] == key.Blue();
        for (int k = 0; k < 3; k++) {
            m[k] = isKey ? 255 : 0;
            c[k] = isKey ? 0 : src[k];
        }
    }
    return true;
}

wxCursor CreateCursorFromBitmap(const wxImage& source, const wxColour& key, int hotX, int hotY)
{
    wxImage mask, colour;
    if (!CreateMaskBitmaps(source, key, mask, colour))
        return wxCursor();
    // The mask becomes the cursor's alpha: transparent where the key colour was.
    colour.InitAlpha();
    unsigned char* alpha = colour.GetAlpha();
    const unsigned char* m = mask.GetData();
    // Alpha has one byte per pixel and the mask three equal ones, so m[0] is enough.
    for (long i = 0; i < long(colour.GetWidth()) * colour.GetHeight(); i++, m += 3)
        alpha[i] = m[0] ? 0 : 255;
    // The hotspot must be set before the cursor is built, because the constructor reads it from
    // the image's options.
    colour.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, hotX);
    colour.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, hotY);
    return wxCursor(colour);
}
