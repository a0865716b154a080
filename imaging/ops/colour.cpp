// PxImage colour adjustments: threshold, false colour, colorize, channel shift, lookup tables,
// brightness/contrast, gamma and saturation.
#include "PxImage.h"
#include "ArgumentLimits.h"

#include "ColourMath.h"
#include "PixelArea.h"
#include "RowSplit.h"

#include <cmath>
#include <cstring>

namespace {

// Changes an image's colours in place, pixel by pixel or through its palette. Colorize, ShiftRGB
// and most lookup tables rewrite the palette of an indexed image, which recolours the whole
// picture whatever is selected; 24-bit pixels are changed only inside the selection, if there is
// one. Light and Gamma just build a 256-entry table and hand it to ApplyLookupTable, while
// Colorize, ShiftRGB and Saturate pass a colour function to MapArea. Threshold instead fills a
// second, 1-bit image and takes it over at the end.
constexpr const char* kWrongColorspace = "Saturate: wrong colorspace";

using colourmath::ClampByte;

// Runs fn(colour) -> colour over the selected pixels of the area. 24-bit rows are split across
// cores; indexed images go one pixel at a time through the nearest palette index.
template <class Fn>
void MapArea(PxImage& img, const pixelarea::Area& area, bool withProgress, Fn&& fn)
{
    // Used as a divisor only inside the row loop, so an area without rows never divides by zero.
    const long rows = area.Height();
    auto progress = [&](long p) {
        if (withProgress)
            img.SetProgress(p);
    };
    // Rows finished before an escape keep their new colours.
    auto escaped = [&] { return withProgress && img.GetEscape() != 0; };
    if (img.IsIndexed()) {
        for (long y = area.bottom; y < area.top; ++y) {
            progress((y - area.bottom) * 100 / rows);
            if (escaped())
                break;
            const BYTE* sel = pixelarea::SelectionRow(img, y);
            for (long x = area.left; x < area.right; ++x) {
                if (sel && !sel[x])
                    continue;
                img.SetPixelColorUnchecked(x, y, fn(img.GetPixelColorUnchecked(x, y, true)), false);
            }
        }
        return;
    }
    // Counting 16 bytes of work per pixel lets a 128 x 128 area (262144) just reach the size at
    // which rows are shared out. fn may then run on several threads at once, so it must only read
    // what it captures.
    rowsplit::ForLines(area.bottom, area.top, area.Width() * 16, [&](long y) {
        BYTE* p = img.GetBits(DWORD(y)) + area.left * 3;
        const BYTE* sel = pixelarea::SelectionRow(img, y);
        for (long x = area.left; x < area.right; ++x, p += 3) {
            if (sel && !sel[x])
                continue;
            // Pixels are stored blue, green, red. The fourth byte has no place in a 24-bit row: fn
            // sees 0 there and whatever it returns in it is dropped.
            RGBQUAD c{p[0], p[1], p[2], 0};
            c = fn(c);
            p[0] = c.rgbBlue;
            p[1] = c.rgbGreen;
            p[2] = c.rgbRed;
        }
    }, progress, escaped);
}

// An HSL colour travels in an RGBQUAD with hue in rgbRed, saturation in rgbGreen and lightness in
// rgbBlue, so only the pixel's own lightness survives here.
RGBQUAD ColorizeFull(RGBQUAD c, BYTE hue, BYTE saturation)
{
    RGBQUAD hsl = colourmath::RGBtoHSL(c);
    hsl.rgbRed = hue;
    hsl.rgbGreen = saturation;
    return colourmath::HSLtoRGB(hsl);
}

// Takes the lightness from the weighted luminance of the colour, not from its HSL conversion as
// ColorizeFull does, so the two can differ for the same pixel.
RGBQUAD ColorizeTarget(RGBQUAD c, BYTE hue, BYTE saturation)
{
    const long lum = colourmath::Luminance(c.rgbRed, c.rgbGreen, c.rgbBlue);
    return colourmath::HSLtoRGB(colourmath::Quad(hue, saturation, lum));
}

}  // namespace

bool PxImage::Threshold(BYTE level)
{
    if (!IsValid())
        return false;
    if (GetBpp() == 1)
        return true;
    // Must come first: the loop below takes each byte of a row as one pixel's grey value.
    if (!GrayScale())
        return false;
    const long width = GetWidth(), height = GetHeight();
    PxImage bw;
    if (!bw.Create(DWORD(width), DWORD(height), 1, 0, true, true)) {
        Fail(bw.GetLastError());
        return false;
    }
    const DWORD rowSize = bw.GetRowSize();
    // The loop only sets bits, so pixels at or below the level rely on this clearing to come out
    // as 0.
    std::memset(bw.GetBits(0), 0, size_t(rowSize) * height);
    rowsplit::ForLines(0, height, width, [&](long y) {
        const BYTE* src = GetBits(DWORD(y));
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Each row has its own
        // bytes, so threads never share one.
        BYTE* dst = bw.GetBits(DWORD(y));
        for (long x = 0; x < width; ++x)
            if (src[x] > level)
                dst[x >> 3] |= BYTE(0x80 >> (x & 7));
    }, [this](long p) { SetProgress(p); }, [this] { return GetEscape() != 0; });
    bw.SetPaletteColor(0, RGBQUAD{0, 0, 0, 0});
    bw.SetPaletteColor(1, RGBQUAD{255, 255, 255, 0});
    // The loop reads this image's grey rows, so bw can replace them only now.
    Transfer(bw, false);
    return true;
}

void PxImage::HuePalette(float correction)
{
    const DWORD n = GetNumColors();
    if (!IsValid() || n == 0)
        return;
    // A one-entry palette has no spread of hues to share out.
    const long step = n > 1 ? 255 / long(n - 1) : 0;
    for (DWORD i = 0; i < n; ++i) {
        // With 16 entries the step is 17 and the hues run 0, 17, ... 255 at correction 1. Larger
        // products wrap round: entry 8 at correction 2 gives 272, stored as 16.
        const BYTE hue = BYTE(long(float(step) * float(i) * correction));
        SetPaletteColor(BYTE(i), colourmath::HSLtoRGB(colourmath::Quad(hue, 240, 120)));
    }
}

bool PxImage::Colorize(BYTE hue, BYTE saturation, float blend)
{
    if (!IsValid())
        return false;
    // A NaN fails both comparisons of the clamp below and would reach the conversion to long.
    if (std::isnan(blend))
        return Fail(arglimits::kBadArgument);
    blend = blend < 0.0f ? 0.0f : (blend > 1.0f ? 1.0f : blend);
    // The blend as a fraction of 256 for the integer mix of 24-bit pixels: 0.5 becomes 128, and
    // 1.0 becomes 256.
    const long a = long(blend * 256.0f);
    const bool full = blend > 0.999f;
    if (IsIndexed()) {
        for (DWORD i = 0; i < GetNumColors(); ++i) {
            RGBQUAD c = GetPaletteColor(BYTE(i));
            if (full) {
                c = ColorizeFull(c, hue, saturation);
            } else {
                const RGBQUAD t = ColorizeTarget(c, hue, saturation);
                c.rgbRed = BYTE(long((1.0f - blend) * c.rgbRed + blend * t.rgbRed));
                c.rgbGreen = BYTE(long((1.0f - blend) * c.rgbGreen + blend * t.rgbGreen));
                c.rgbBlue = BYTE(long((1.0f - blend) * c.rgbBlue + blend * t.rgbBlue));
            }
            SetPaletteColor(BYTE(i), c);
        }
        return true;
    }
    MapArea(*this, pixelarea::Of(*this), true, [&](RGBQUAD c) {
        if (full)
            return ColorizeFull(c, hue, saturation);
        const RGBQUAD t = ColorizeTarget(c, hue, saturation);
        // The weights add up to 256, so a blend of 0 returns the colour unchanged. Red 200 with
        // target 100 and a = 128 gives (25600 + 12800) >> 8 = 150.
        c.rgbRed = BYTE((c.rgbRed * (256 - a) + t.rgbRed * a) >> 8);
        c.rgbGreen = BYTE((c.rgbGreen * (256 - a) + t.rgbGreen * a) >> 8);
        c.rgbBlue = BYTE((c.rgbBlue * (256 - a) + t.rgbBlue * a) >> 8);
        return c;
    });
    return true;
}

bool PxImage::ShiftRGB(long r, long g, long b)
{
    if (!IsValid())
        return false;
    // A shift of 255 either way already takes every value to the end of the range.
    r = arglimits::Clamp(r, 255L);
    g = arglimits::Clamp(g, 255L);
    b = arglimits::Clamp(b, 255L);
    // One table per channel, clamped at both ends: a shift of 50 takes 230 to 255, and -50 takes
    // 20 to 0.
    BYTE tr[256], tg[256], tb[256];
    for (long i = 0; i < 256; ++i) {
        tr[i] = ClampByte(i + r);
        tg[i] = ClampByte(i + g);
        tb[i] = ClampByte(i + b);
    }
    if (IsIndexed()) {
        for (DWORD i = 0; i < GetNumColors(); ++i) {
            RGBQUAD c = GetPaletteColor(BYTE(i));
            c.rgbRed = tr[c.rgbRed];
            c.rgbGreen = tg[c.rgbGreen];
            c.rgbBlue = tb[c.rgbBlue];
            SetPaletteColor(BYTE(i), c);
        }
        return true;
    }
    // Passing false leaves the progress field unwritten and the escape field unwatched.
    MapArea(*this, pixelarea::Of(*this), false, [&](RGBQUAD c) {
        c.rgbRed = tr[c.rgbRed];
        c.rgbGreen = tg[c.rgbGreen];
        c.rgbBlue = tb[c.rgbBlue];
        return c;
    });
    return true;
}

bool PxImage::ApplyLookupTable(const BYTE* table)
{
    if (!IsValid() || !table)
        return false;
    const bool selection = SelectionIsValid();
    if (IsIndexed()) {
        // Here the pixel bytes are mapped and the palette is left alone, because a palette change
        // would also show outside the selection.
        if (selection && GetBpp() == 8 && IsGrayScale()) {
            const pixelarea::Area area = pixelarea::Of(*this);
            if (area.Empty())
                return false;
            const double step = 100.0 / double(area.Height());
            for (long y = area.bottom; y < area.top; ++y) {
                SetProgress(long(double(y - area.bottom) * step));
                BYTE* p = GetBits(DWORD(y));
                const BYTE* sel = pixelarea::SelectionRow(*this, y);
                for (long x = area.left; x < area.right; ++x)
                    if (!sel || sel[x])
                        p[x] = table[p[x]];
            }
            return true;
        }
        // Asked before the loop alters the palette, since the answer decides whether GrayScale
        // runs afterwards.
        const bool wasGrey = IsGrayScale();
        for (DWORD i = 0; i < GetNumColors(); ++i) {
            RGBQUAD c = GetPaletteColor(BYTE(i));
            c.rgbRed = table[c.rgbRed];
            c.rgbGreen = table[c.rgbGreen];
            c.rgbBlue = table[c.rgbBlue];
            SetPaletteColor(BYTE(i), c);
        }
        if (wasGrey)
            GrayScale();
        return true;
    }
    if (selection) {
        const pixelarea::Area area = pixelarea::Of(*this);
        if (area.Empty())
            return false;
        rowsplit::ForLines(area.bottom, area.top, area.Width() * 3, [&](long y) {
            BYTE* p = GetBits(DWORD(y)) + area.left * 3;
            const BYTE* sel = pixelarea::SelectionRow(*this, y);
            for (long x = area.left; x < area.right; ++x, p += 3) {
                if (!sel[x])
                    continue;
                p[0] = table[p[0]];
                p[1] = table[p[1]];
                p[2] = table[p[2]];
            }
        }, [this](long p) { SetProgress(p); }, [] { return false; });
        return true;
    }
    // Every byte of the buffer, row padding included.
    const long height = GetHeight();
    // All three channels use the same table, so bytes can be mapped without regard to where a
    // pixel begins.
    const DWORD rowSize = GetRowSize();
    rowsplit::ForLines(0, height, long(rowSize), [&](long y) {
        BYTE* p = GetBits(DWORD(y));
        for (DWORD i = 0; i < rowSize; ++i)
            p[i] = table[p[i]];
    }, [](long) {}, [] { return false; });
    return true;
}

bool PxImage::Light(long brightness, long contrast)
{
    brightness = arglimits::Clamp(brightness, arglimits::kAmount);
    contrast = arglimits::Clamp(contrast, arglimits::kAmount);
    // Contrast stretches values around 128, the zero of the loop's i. With brightness 10 and
    // contrast 50, value 200 has i = 72 and becomes 72 * 1.5 + 138 = 246.
    const float gain = float(contrast + 100) * 0.01f;
    BYTE table[256];
    for (long i = -128; i <= 127; ++i)
        table[i + 128] = ClampByte(long(double(float(i) * gain + float(brightness + 128)) + 0.5));
    return ApplyLookupTable(table);
}

bool PxImage::Gamma(float gamma)
{
    // Zero would divide by zero below, and a negative gamma would invert the curve.
    if (gamma <= 0.0f)
        return false;
    const double g = 1.0 / gamma;
    // Scales the curve so that its upper end falls on 255. Gamma 2 takes 64 to 8 * 255 / 15.97,
    // stored as 127, so values above 1 brighten the middle tones.
    const double top = std::pow(255.0, g);
    BYTE table[256];
    for (long i = 0; i < 256; ++i)
        table[i] = ClampByte(long(std::pow(double(i), g) * 255.0 / top));
    return ApplyLookupTable(table);
}

bool PxImage::Saturate(long amount, long colorSpace)
{
    if (!IsValid())
        return false;
    if (colorSpace != 1 && colorSpace != 2)
        return Fail(kWrongColorspace);
    amount = arglimits::Clamp(amount, arglimits::kAmount);
    // Unlike Colorize, an indexed image also goes through MapArea, so the selection holds there
    // and results are limited to colours the palette has.
    const pixelarea::Area area = pixelarea::Of(*this);
    if (area.Empty())
        return false;
    BYTE table[256];
    if (colorSpace == 1) {
        // In HSL the amount is added to the saturation, clamped to a byte.
        for (long i = 0; i < 256; ++i)
            table[i] = ClampByte(i + amount);
        MapArea(*this, area, true, [&](RGBQUAD c) {
            RGBQUAD hsl = colourmath::RGBtoHSL(c);
            hsl.rgbGreen = table[hsl.rgbGreen];
            return colourmath::HSLtoRGB(hsl);
        });
        return true;
    }
    // In YUV both colour components are scaled around their neutral value 128, which stays put.
    // Amount 50 takes 168 to 40 * 1.5 + 128.5, stored as 188; amount -100 turns every entry into
    // 128, leaving only brightness.
    for (long i = 0; i < 256; ++i)
        table[i] = ClampByte(long(double(i - 128) * double(amount + 100) * 0.01 + 128.5));
    MapArea(*this, area, true, [&](RGBQUAD c) {
        RGBQUAD yuv = colourmath::RGBtoYUV(c);
        yuv.rgbGreen = table[yuv.rgbGreen];
        yuv.rgbBlue = table[yuv.rgbBlue];
        RGBQUAD out = colourmath::YUVtoRGB(yuv);
        // The conversions work on a new RGBQUAD, so the fourth byte is carried over from the input
        // colour by hand.
        out.rgbReserved = c.rgbReserved;
        return out;
    });
    return true;
}
