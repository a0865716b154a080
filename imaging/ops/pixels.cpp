// PxImage single-pixel access, palettes, the standard palettes and the nearest-colour search.
#include "PxImage.h"

#include <cstring>

namespace {

// Reads and writes picture pixels and the colour table that sits behind the bitmap header in the
// same DIB block. Indexed pictures go through the 1, 4 and 8 bit packing helpers and then the
// palette, while pictures with no palette are read as three bytes per pixel in blue, green, red
// order. Storing a colour in an indexed picture runs the nearest-colour search, which remembers
// its last answer in m_info. That memory is shared state: code that changes palette entries has to
// clear bLastColorValid, or later stores could return an index chosen for the old palette. The
// checked accessors test for a bitmap and for coordinates, then hand over to the unchecked ones,
// which rely on their caller for both.
struct Rgb {
    BYTE r, g, b;
};

// Serves whole as the 16-colour standard palette; its first eight entries also open the 256-colour
// one.
constexpr Rgb kVga16[16] = {
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128},   {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

// The pure colour of each twelve-entry group of the 8-bit standard palette.
constexpr Rgb kGroupPure[18] = {
    {255, 170, 0}, {255, 85, 0},   {254, 0, 0},   {255, 0, 85},  {255, 0, 170}, {254, 0, 254},
    {170, 0, 255}, {85, 0, 255},   {0, 0, 254},   {0, 85, 255},  {0, 170, 255}, {0, 254, 254},
    {0, 255, 170}, {0, 255, 85},   {0, 254, 0},   {85, 255, 0},  {170, 255, 0}, {254, 254, 0},
};

// The same colours as kVga16[9] to kVga16[15], placed at 249 to 255 so that the 256-colour palette
// ends on them.
constexpr Rgb kHighEntries[7] = {
    {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

RGBQUAD Quad(Rgb c)
{
    return RGBQUAD{c.b, c.g, c.r, 0};
}

// One group: six tints from pale to the hue, the pure colour, then five shades towards black.
// A channel equal to the strongest one is treated as strongest, a zero channel as weakest, any
// other as the middle channel, which follows the other two in proportion.
void FillGroup(RGBQUAD* out, Rgb pure)
{
    const BYTE chans[3] = {pure.r, pure.g, pure.b};
    const BYTE strongest = chans[0] > chans[1] ? (chans[0] > chans[2] ? chans[0] : chans[2])
                                               : (chans[1] > chans[2] ? chans[1] : chans[2]);
    // Both tables fall in steps of 35. For a pure colour of {255, 85, 0} the first tint is {255,
    // 225, 212}: the middle channel gives 85 + (170 / 6) * 5 = 85 + 28 * 5.
    static constexpr int kTintWeak[6] = {212, 177, 142, 107, 72, 37};
    static constexpr int kShadeStrong[5] = {220, 185, 150, 115, 80};
    for (int j = 0; j < 12; ++j) {
        BYTE v[3];
        for (int c = 0; c < 3; ++c) {
            const int p = chans[c];
            if (j == 6) {
                v[c] = BYTE(p);
            } else if (j < 6) {
                if (p == strongest)
                    v[c] = 255;
                else if (p == 0)
                    v[c] = BYTE(kTintWeak[j]);
                else
                    v[c] = BYTE(p + ((255 - p) / 6) * (5 - j));
            } else {
                // k runs from 1 to 5. The middle channel loses about 35/255 of itself per step,
                // rounded up: 85 loses 12 each time and ends at 25, so the subtraction stays above
                // zero for the channel values in kGroupPure.
                const int k = j - 6;
                if (p == strongest)
                    v[c] = BYTE(kShadeStrong[k - 1]);
                else if (p == 0)
                    v[c] = 0;
                else
                    v[c] = BYTE(p - k * ((p * 35 + 254) / 255));
            }
        }
        out[j] = Quad(Rgb{v[0], v[1], v[2]});
    }
}

// The leftmost pixel sits in the highest bits of a byte. At 4 bits a byte of 0xA3 gives 10 for
// even x and 3 for odd x; at 1 bit, x = 10 reads byte 1 shifted right by 5. Other depths have no
// index and give 0.
inline BYTE ReadIndex(const BYTE* row, long x, WORD bpp)
{
    switch (bpp) {
    case 8: return row[x];
    case 4: return BYTE((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4));
    case 1: return BYTE((row[x >> 3] >> (7 - (x & 7))) & 1);
    default: return 0;
    }
}

// Mirrors ReadIndex and keeps the neighbouring pixels that share the byte. An index too large for
// the depth loses its high bits: 18 is stored as 2 at 4 bits.
inline void WriteIndex(BYTE* row, long x, WORD bpp, BYTE i)
{
    switch (bpp) {
    case 8: row[x] = i; break;
    case 4: {
        BYTE& b = row[x >> 1];
        b = (x & 1) ? BYTE((b & 0xF0) | (i & 0x0F)) : BYTE((b & 0x0F) | ((i & 0x0F) << 4));
        break;
    }
    case 1: {
        const BYTE bit = BYTE(0x80 >> (x & 7));
        BYTE& b = row[x >> 3];
        b = (i & 1) ? BYTE(b | bit) : BYTE(b & ~bit);
        break;
    }
    default: break;
    }
}

} // namespace

// ---- Palette ----

DWORD PxImage::GetPaletteSize() const
{
    // A size in bytes, not a count of entries: 256 colours give 1024.
    return m_head.biClrUsed * sizeof(RGBQUAD);
}

// Null means no bitmap or no palette, and the palette methods here use that as their test. The
// pointer is writable even though the method is const, so whoever writes through it must clear
// bLastColorValid as the setters below do.
RGBQUAD* PxImage::GetPalette() const
{
    if (!m_pDib || m_head.biClrUsed == 0)
        return nullptr;
    return reinterpret_cast<RGBQUAD*>(m_pDib + sizeof(BITMAPINFOHEADER));
}

RGBQUAD PxImage::GetPaletteColor(BYTE idx) const
{
    const RGBQUAD* pal = GetPalette();
    if (!pal || idx >= m_head.biClrUsed)
        return RGBQUAD{0, 0, 0, 0};
    return pal[idx];
}

// On false the outputs are left untouched, and a null output pointer just skips that channel.
bool PxImage::GetPaletteColor(BYTE idx, BYTE* r, BYTE* g, BYTE* b) const
{
    const RGBQUAD* pal = GetPalette();
    if (!pal || idx >= m_head.biClrUsed)
        return false;
    if (r)
        *r = pal[idx].rgbRed;
    if (g)
        *g = pal[idx].rgbGreen;
    if (b)
        *b = pal[idx].rgbBlue;
    return true;
}

void PxImage::SetPaletteColor(BYTE idx, BYTE r, BYTE g, BYTE b, BYTE alpha)
{
    SetPaletteColor(idx, RGBQUAD{b, g, r, alpha});
}

void PxImage::SetPaletteColor(BYTE idx, RGBQUAD c)
{
    RGBQUAD* pal = GetPalette();
    if (!pal || idx >= m_head.biClrUsed)
        return;
    pal[idx] = c;
    m_info.bLastColorValid = false;
}

void PxImage::SetPalette(const RGBQUAD* pPal, DWORD nColors)
{
    RGBQUAD* pal = GetPalette();
    if (!pal || !pPal)
        return;
    const DWORD n = nColors < m_head.biClrUsed ? nColors : m_head.biClrUsed;
    // memmove allows pPal to overlap this picture's own palette. Entries from n upwards keep their
    // colours.
    memmove(pal, pPal, n * sizeof(RGBQUAD));
    m_info.bLastColorValid = false;
}

void PxImage::SetPaletteChannels(DWORD n, const BYTE* red, const BYTE* green, const BYTE* blue)
{
    RGBQUAD* pal = GetPalette();
    if (!pal || !red)
        return;
    // Order matters: green falls back to red first, then blue to green, so a single array yields
    // greys. The rgbReserved bytes are not changed.
    if (!green)
        green = red;
    if (!blue)
        blue = green;
    if (n > m_head.biClrUsed)
        n = m_head.biClrUsed;
    for (DWORD i = 0; i < n; ++i) {
        pal[i].rgbRed = red[i];
        pal[i].rgbGreen = green[i];
        pal[i].rgbBlue = blue[i];
    }
    m_info.bLastColorValid = false;
}

void PxImage::SetPaletteTriples(const BYTE* rgb, DWORD nColors)
{
    RGBQUAD* pal = GetPalette();
    if (!pal || !rgb)
        return;
    if (nColors > m_head.biClrUsed)
        nColors = m_head.biClrUsed;
    for (DWORD i = 0; i < nColors; ++i, rgb += 3) {
        pal[i].rgbRed = rgb[0];
        pal[i].rgbGreen = rgb[1];
        pal[i].rgbBlue = rgb[2];
    }
    m_info.bLastColorValid = false;
}

void PxImage::SetGrayRamp()
{
    RGBQUAD* pal = GetPalette();
    if (!pal || m_head.biClrUsed < 2)
        return;
    // The early return for fewer than two colours keeps this from dividing by zero. Sixteen
    // entries give a step of 17, so the ramp runs 0, 17, up to 255.
    const DWORD step = 255 / (m_head.biClrUsed - 1);
    for (DWORD i = 0; i < m_head.biClrUsed; ++i) {
        const BYTE v = BYTE(i * step);
        pal[i].rgbRed = pal[i].rgbGreen = pal[i].rgbBlue = v;
    }
    m_info.bLastColorValid = false;
}

void PxImage::SetStandardPalette()
{
    RGBQUAD* pal = GetPalette();
    if (!pal)
        return;
    switch (m_head.biClrUsed) {
    case 2:
        pal[0] = RGBQUAD{0, 0, 0, 0};
        pal[1] = RGBQUAD{255, 255, 255, 0};
        break;
    case 16:
        for (int i = 0; i < 16; ++i)
            pal[i] = Quad(kVga16[i]);
        break;
    // The blocks fill the table exactly: 0 to 7 basic colours, 8 and 9 two extras, 10 to 225 the
    // 18 groups of twelve, 226 to 245 greys from 242 down to 14, 246 to 248 three more, 249 to 255
    // the bright colours.
    case 256:
        for (int i = 0; i < 8; ++i)
            pal[i] = Quad(kVga16[i]);
        pal[8] = Quad(Rgb{192, 220, 192});
        pal[9] = Quad(Rgb{166, 202, 240});
        for (int g = 0; g < 18; ++g)
            FillGroup(pal + 10 + 12 * g, kGroupPure[g]);
        for (int i = 0; i < 20; ++i) {
            const BYTE v = BYTE(242 - 12 * i);
            pal[226 + i] = Quad(Rgb{v, v, v});
        }
        pal[246] = Quad(Rgb{255, 251, 240});
        pal[247] = Quad(Rgb{160, 160, 164});
        pal[248] = Quad(Rgb{128, 128, 128});
        for (int i = 0; i < 7; ++i)
            pal[249 + i] = Quad(kHighEntries[i]);
        break;
    default:
        // No entry was changed for other palette sizes, so the remembered colour stays valid.
        return;
    }
    m_info.bLastColorValid = false;
}

// True only when each entry i is the grey of value i, so that an index can be read directly as a
// brightness. A 16-entry ramp with a step of 17 fails at entry 1.
bool PxImage::IsGrayScale() const
{
    const RGBQUAD* pal = GetPalette();
    if (!pal)
        return false;
    for (DWORD i = 0; i < m_head.biClrUsed; ++i) {
        if (pal[i].rgbBlue != i || pal[i].rgbGreen != i || pal[i].rgbRed != i)
            return false;
    }
    return true;
}

// Exchanges two palette entries and renumbers the pixels that use them, so the picture looks the
// same afterwards.
void PxImage::SwapPaletteIndexes(BYTE idx1, BYTE idx2)
{
    RGBQUAD* pal = GetPalette();
    if (!pal || idx1 >= m_head.biClrUsed || idx2 >= m_head.biClrUsed)
        return;
    const RGBQUAD t = pal[idx1];
    pal[idx1] = pal[idx2];
    pal[idx2] = t;
    m_info.bLastColorValid = false;
    const long w = long(GetWidth()), h = long(GetHeight());
    const WORD bpp = GetBpp();
    for (long y = 0; y < h; ++y) {
        BYTE* row = m_pBits + size_t(y) * m_dwRowSize;
        if (bpp == 8) {
            for (long x = 0; x < w; ++x) {
                // The second test must be an else: a pixel just changed to idx2 would otherwise be
                // turned straight back to idx1.
                if (row[x] == idx1)
                    row[x] = idx2;
                else if (row[x] == idx2)
                    row[x] = idx1;
            }
            continue;
        }
        for (long x = 0; x < w; ++x) {
            const BYTE v = ReadIndex(row, x, bpp);
            if (v == idx1)
                WriteIndex(row, x, bpp, idx2);
            else if (v == idx2)
                WriteIndex(row, x, bpp, idx1);
        }
    }
}

void PxImage::SwapRedBlue()
{
    if (!m_pDib)
        return;
    // True-colour pixels are swapped in place, walking only width * 3 bytes so that row padding is
    // left alone. Indexed pictures need only their palette entries swapped.
    if (GetBpp() == 24) {
        const DWORD w = GetWidth(), h = GetHeight();
        for (DWORD y = 0; y < h; ++y) {
            BYTE* p = m_pBits + size_t(y) * m_dwRowSize;
            for (DWORD x = 0; x < w; ++x, p += 3) {
                const BYTE t = p[0];
                p[0] = p[2];
                p[2] = t;
            }
        }
        return;
    }
    RGBQUAD* pal = GetPalette();
    if (!pal)
        return;
    for (DWORD i = 0; i < m_head.biClrUsed; ++i) {
        const BYTE t = pal[i].rgbBlue;
        pal[i].rgbBlue = pal[i].rgbRed;
        pal[i].rgbRed = t;
    }
    m_info.bLastColorValid = false;
}

void PxImage::SetImportantColors(DWORD ncolors)
{
    // Zero makes GetNearestIndex consider the whole palette. Otherwise the count is capped by what
    // the depth can address: 100 becomes 16 at 4 bits.
    if (ncolors == 0 || ncolors > 256) {
        m_head.biClrImportant = 0;
        return;
    }
    switch (GetBpp()) {
    case 1: m_head.biClrImportant = ncolors < 2 ? ncolors : 2; break;
    case 4: m_head.biClrImportant = ncolors < 16 ? ncolors : 16; break;
    case 8: m_head.biClrImportant = ncolors; break;
    default: break;
    }
}

// Picks the entry with the smallest squared distance over blue, green and red; rgbReserved plays
// no part in the distance. It writes the remembered colour and index into m_info, so calls on one
// image must not run on several threads at once.
BYTE PxImage::GetNearestIndex(RGBQUAD c)
{
    const RGBQUAD* pal = GetPalette();
    if (!pal)
        return 0;
    // The comparison covers all four bytes, so a colour that differs only in rgbReserved is
    // searched again.
    if (m_info.bLastColorValid && memcmp(&m_info.rgbLastColor, &c, sizeof(c)) == 0)
        return m_info.nLastColorIndex;
    m_info.rgbLastColor = c;
    m_info.bLastColorValid = true;

    DWORD n = m_head.biClrUsed;
    if (m_head.biClrImportant != 0 && m_head.biClrImportant <= n)
        n = m_head.biClrImportant;
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry examined
    // always replaces it. The strict comparison below leaves ties with the lowest index.
    long best = 200000;
    BYTE bestIndex = 0;
    for (DWORD i = 0; i < n; ++i) {
        const long dg = long(pal[i].rgbGreen) - c.rgbGreen;
        const long db = long(pal[i].rgbBlue) - c.rgbBlue;
        const long dr = long(pal[i].rgbRed) - c.rgbRed;
        const long d = dg * dg + db * db + dr * dr;
        if (d == 0) {
            bestIndex = BYTE(i);
            break;
        }
        if (d < best) {
            best = d;
            bestIndex = BYTE(i);
        }
    }
    m_info.nLastColorIndex = bestIndex;
    return bestIndex;
}

// ---- Pixels ----

BYTE PxImage::GetPixelIndex(long x, long y) const
{
    if (!m_pDib || m_head.biClrUsed == 0)
        return 0;
    // Outside points take the background index if one is set, else the index of pixel (0, 0).
    if (!IsInside(x, y)) {
        if (m_info.nBkgndIndex >= 0)
            return BYTE(m_info.nBkgndIndex);
        return GetPixelIndexUnchecked(0, 0);
    }
    return GetPixelIndexUnchecked(x, y);
}

BYTE PxImage::GetPixelIndexUnchecked(long x, long y) const
{
    return ReadIndex(m_pBits + size_t(y) * m_dwRowSize, x, GetBpp());
}

void PxImage::SetPixelIndex(long x, long y, BYTE i)
{
    if (!m_pDib || m_head.biClrUsed == 0 || !IsInside(x, y))
        return;
    SetPixelIndexUnchecked(x, y, i);
}

void PxImage::SetPixelIndexUnchecked(long x, long y, BYTE i)
{
    WriteIndex(m_pBits + size_t(y) * m_dwRowSize, x, GetBpp(), i);
}

// Inside points come from the palette or the pixel bytes, with the mask value put in rgbReserved
// when asked for and present. Outside points use the background if nBkgndIndex is set, from the
// palette below 24 bits and from nBkgndColor otherwise; failing that, pixel (0, 0) with its alpha,
// whatever getAlpha says.
RGBQUAD PxImage::GetPixelColor(long x, long y, bool getAlpha) const
{
    RGBQUAD c = m_info.nBkgndColor;
    if (m_pDib && IsInside(x, y)) {
        if (m_head.biClrUsed) {
            c = GetPaletteColor(GetPixelIndexUnchecked(x, y));
        } else {
            const BYTE* p = m_pBits + size_t(y) * m_dwRowSize + size_t(x) * 3;
            c.rgbBlue = p[0];
            c.rgbGreen = p[1];
            c.rgbRed = p[2];
        }
        if (getAlpha && m_pAlpha)
            c.rgbReserved = AlphaGetUnchecked(x, y);
        return c;
    }
    if (m_info.nBkgndIndex >= 0) {
        if (GetBpp() < 24)
            return GetPaletteColor(BYTE(m_info.nBkgndIndex));
        return m_info.nBkgndColor;
    }
    if (m_pDib)
        return GetPixelColor(0, 0, true);
    return c;
}

RGBQUAD PxImage::GetPixelColorUnchecked(long x, long y, bool getAlpha) const
{
    RGBQUAD c;
    if (m_head.biClrUsed) {
        c = GetPaletteColor(GetPixelIndexUnchecked(x, y));
    } else {
        const BYTE* p = m_pBits + size_t(y) * m_dwRowSize + size_t(x) * 3;
        c = RGBQUAD{p[0], p[1], p[2], 0};
    }
    if (getAlpha && m_pAlpha)
        c.rgbReserved = AlphaGetUnchecked(x, y);
    return c;
}

void PxImage::SetPixelColor(long x, long y, RGBQUAD c, bool setAlpha)
{
    if (!m_pDib || !IsInside(x, y))
        return;
    SetPixelColorUnchecked(x, y, c, setAlpha);
}

void PxImage::SetPixelColor(long x, long y, COLORREF cr)
{
    SetPixelColor(x, y, RGBQUADFromCOLORREF(cr), false);
}

// An indexed picture stores the closest palette entry, so reading the pixel back may give a
// different colour.
void PxImage::SetPixelColorUnchecked(long x, long y, RGBQUAD c, bool setAlpha)
{
    if (m_head.biClrUsed) {
        SetPixelIndexUnchecked(x, y, GetNearestIndex(c));
    } else {
        BYTE* p = m_pBits + size_t(y) * m_dwRowSize + size_t(x) * 3;
        p[0] = c.rgbBlue;
        p[1] = c.rgbGreen;
        p[2] = c.rgbRed;
    }
    if (setAlpha)
        AlphaSet(x, y, c.rgbReserved);
}

BYTE* PxImage::GetPixelAddress(long x, long y) const
{
    // Indexed pixels can share a byte, so only pictures without a palette have pixel addresses.
    // The coordinates are not checked.
    if (m_head.biClrUsed || !m_pBits)
        return nullptr;
    return m_pBits + size_t(y) * m_dwRowSize + size_t(x) * 3;
}

void PxImage::SwapRedBlueInRow(BYTE* buffer, long length) const
{
    if (!buffer || GetBpp() != 24 || m_head.biClrUsed)
        return;
    // length counts bytes, not pixels, and is held to both the row size and the width in bytes.
    if (length > long(m_dwRowSize))
        length = long(m_dwRowSize);
    if (length > long(GetWidth()) * 3)
        length = long(GetWidth()) * 3;
    // Stops before an incomplete pixel: with a length of 8, the pixels at 0 and 3 are swapped and
    // bytes 6 and 7 stay.
    for (long i = 0; i + 2 < length; i += 3) {
        const BYTE t = buffer[i];
        buffer[i] = buffer[i + 2];
        buffer[i + 2] = t;
    }
}

RGBQUAD PxImage::RGBQUADFromCOLORREF(COLORREF cr)
{
    // COLORREF keeps red in its lowest byte while RGBQUAD starts with blue: 0x00FF8040 becomes
    // blue 0xFF, green 0x80, red 0x40.
    return RGBQUAD{GetBValue(cr), GetGValue(cr), GetRValue(cr), 0};
}
