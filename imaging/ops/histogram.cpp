// PxImage histogram operations: counting, contrast stretch, equalisation, 1%-99% normalisation
// (of the pixels and of the alpha mask), and logarithmic and square-root brightening.
#include "PxImage.h"

#include "ColourMath.h"
#include "PixelArea.h"
#include "RowSplit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using colourmath::ClampByte;

long Lum(RGBQUAD c)
{
    return colourmath::Luminance(c.rgbRed, c.rgbGreen, c.rgbBlue);
}

// Counts one value per pixel (fn(colour) -> level) over the whole image; progress 0..50.
// False when escape stopped the count.
template <class Fn>
bool CountPixels(PxImage& img, long* counts, Fn&& fn)
{
    std::fill(counts, counts + 256, 0L);
    const long w = img.GetWidth(), h = img.GetHeight();
    const bool raw = img.GetBpp() == 24;
    for (long y = 0; y < h; ++y) {
        img.SetProgress(y * 50 / h);
        if (img.GetEscape())
            return false;
        if (raw) {
            const BYTE* p = img.GetBits(DWORD(y));
            for (long x = 0; x < w; ++x, p += 3)
                ++counts[fn(RGBQUAD{p[0], p[1], p[2], 0})];
        } else {
            for (long x = 0; x < w; ++x)
                ++counts[fn(img.GetPixelColorUnchecked(x, y, false))];
        }
    }
    return true;
}

// Rewrites every pixel through fn(colour) -> colour; progress 50..100, escape stops.
template <class Fn>
void RewritePixels(PxImage& img, Fn&& fn)
{
    const long w = img.GetWidth(), h = img.GetHeight();
    auto progress = [&](long p) { img.SetProgress(p); };
    auto escaped = [&] { return img.GetEscape() != 0; };
    if (img.GetBpp() != 24) {
        for (long y = 0; y < h; ++y) {
            progress(50 + y * 50 / h);
            if (escaped())
                return;
            for (long x = 0; x < w; ++x)
                img.SetPixelColorUnchecked(x, y, fn(img.GetPixelColorUnchecked(x, y, false)), false);
        }
        return;
    }
    rowsplit::ForLines(0, h, w * 8, [&](long y) {
        BYTE* p = img.GetBits(DWORD(y));
        for (long x = 0; x < w; ++x, p += 3) {
            const RGBQUAD c = fn(RGBQUAD{p[0], p[1], p[2], 0});
            p[0] = c.rgbBlue;
            p[1] = c.rgbGreen;
            p[2] = c.rgbRed;
        }
    }, progress, escaped, 50, 50);
}

// Rewrites the palette entries (fourth byte 0) of an indexed image, else every pixel.
template <class Fn>
void RewritePaletteOrPixels(PxImage& img, Fn&& fn)
{
    if (img.IsIndexed()) {
        for (DWORD i = 0; i < img.GetNumColors(); ++i) {
            RGBQUAD c = fn(img.GetPaletteColor(BYTE(i)));
            c.rgbReserved = 0;
            img.SetPaletteColor(BYTE(i), c);
        }
        return;
    }
    RewritePixels(img, fn);
}

// The colour with its Y (of YUV) passed through a table, U and V kept.
RGBQUAD MapY(RGBQUAD c, const BYTE* table)
{
    c.rgbReserved = 0;
    RGBQUAD yuv = colourmath::RGBtoYUV(c);
    yuv.rgbRed = table[yuv.rgbRed];
    return colourmath::YUVtoRGB(yuv);
}

// The first levels from either end whose count exceeds threshold times the highest count
// (level 255 left out of the highest).
void StretchBounds(const long* counts, double threshold, long& low, long& high)
{
    long maxh = 0;
    for (int i = 0; i < 255; ++i)
        maxh = std::max(maxh, counts[i]);
    const double t = threshold * double(maxh);
    low = 0;
    high = 255;
    while (low < 255 && !(double(counts[low]) > t))
        ++low;
    while (high > 0 && !(double(counts[high]) > t))
        --high;
}

// Steps 2-5 of the stretch on one histogram: false when nothing is to change.
bool StretchTable(const long* counts, double threshold, BYTE* table)
{
    long low, high;
    StretchBounds(counts, threshold, low, high);
    if ((low == 0 && high == 255) || low >= high)
        return false;
    for (long x = 0; x < 256; ++x)
        table[x] = ClampByte(255 * (x - low) / (high - low));
    return true;
}

// Per-channel stretch of method 2; false when the channel spans 0..255.
bool ChannelTable(const long* counts, double threshold, BYTE* table)
{
    long low, high;
    StretchBounds(counts, threshold, low, high);
    const long range = BYTE(high - low);
    for (long x = 0; x < 256; ++x)
        table[x] = range == 0 ? BYTE(x) : ClampByte(255 * (x - low) / range);
    return !(low == 0 && high == 255);
}

// Spreads the cumulative counts over 0..255; false when every pixel has one level.
bool EqualizeTable(const long* counts, BYTE* table)
{
    long cumulative[256];
    long sum = 0;
    for (int i = 0; i < 256; ++i)
        cumulative[i] = (sum += counts[i]);
    const long low = cumulative[0], high = cumulative[255];
    if (low == high)
        return false;
    for (int i = 0; i < 256; ++i)
        table[i] = ClampByte(long(double(cumulative[i] - low) * 255.0 / double(high - low)));
    return true;
}

// Levels low..high of the normalisation: first level whose running sum from either end exceeds
// the limit. False when they meet even at limit 0.
bool NormalizeTable(const long* counts, long pixels, BYTE* table)
{
    auto bounds = [&](long limit, long& low, long& high) {
        long sum = 0;
        for (low = 0; low < 255; ++low)
            if ((sum += counts[low]) > limit)
                break;
        sum = 0;
        for (high = 255; high > 0; --high)
            if ((sum += counts[high]) > limit)
                break;
    };
    long low, high;
    bounds(pixels / 100, low, high);
    if (low == high)
        bounds(0, low, high);
    if (low == high)
        return false;
    for (long k = 0; k < 256; ++k)
        table[k] = k < low ? 0 : (k > high ? 255 : ClampByte(254 * (k - low) / (high - low)));
    return true;
}

// Counts the bytes of one plane, w bytes a row from row(y), into counts; progress 0..50.
// False when escape stopped the count.
template <class Row>
bool CountBytes(PxImage& img, long* counts, Row&& row)
{
    std::fill(counts, counts + 256, 0L);
    const long w = img.GetWidth(), h = img.GetHeight();
    for (long y = 0; y < h; ++y) {
        img.SetProgress(y * 50 / h);
        if (img.GetEscape())
            return false;
        const BYTE* p = row(y);
        for (long x = 0; x < w; ++x)
            ++counts[p[x]];
    }
    return true;
}

// Passes red, green and blue of every pixel through a table each.
void RewriteChannels(PxImage& img, const BYTE* tr, const BYTE* tg, const BYTE* tb)
{
    RewritePixels(img, [&](RGBQUAD c) {
        c.rgbRed = tr[c.rgbRed];
        c.rgbGreen = tg[c.rgbGreen];
        c.rgbBlue = tb[c.rgbBlue];
        return c;
    });
}

// Passes the Y of the palette (or of every pixel) through the table.
void RewriteY(PxImage& img, const BYTE* table)
{
    RewritePaletteOrPixels(img, [&](RGBQUAD c) { return MapY(c, table); });
}

// Counts the luminance levels, lets make(counts, table) build a Y table from them and applies
// it. False when the image is empty or make finds nothing to spread; escape during the count
// leaves the image as it was.
template <class Make>
bool RemapLuminance(PxImage& img, Make&& make)
{
    if (!img.IsValid())
        return false;
    long counts[256];
    if (!CountPixels(img, counts, Lum))
        return true;
    BYTE table[256];
    if (!make(counts, table))
        return false;
    RewriteY(img, table);
    return true;
}

// The largest luminance (at least 1) of the palette or of every pixel.
long MaxLuminance(PxImage& img)
{
    long best = 1;
    if (img.IsIndexed()) {
        for (DWORD i = 0; i < img.GetNumColors(); ++i)
            best = std::max(best, Lum(img.GetPaletteColor(BYTE(i))));
        return best;
    }
    const long w = img.GetWidth(), h = img.GetHeight();
    for (long y = 0; y < h; ++y) {
        const BYTE* p = img.GetBits(DWORD(y));
        for (long x = 0; x < w; ++x, p += 3)
            best = std::max(best, colourmath::Luminance(p[2], p[1], p[0]));
    }
    return best;
}

}  // namespace

long PxImage::Histogram(int32_t* red, int32_t* green, int32_t* blue, int32_t* gray, long colorSpace)
{
    for (int32_t* t : {red, green, blue, gray})
        if (t)
            std::memset(t, 0, 256 * sizeof(int32_t));
    if (!IsValid())
        return 0;
    const pixelarea::Area area = pixelarea::Of(*this);
    for (long y = area.bottom; y < area.top; ++y) {
        const BYTE* sel = pixelarea::SelectionRow(*this, y);
        for (long x = area.left; x < area.right; ++x) {
            if (sel && !sel[x])
                continue;
            RGBQUAD c = GetPixelColorUnchecked(x, y, true);
            switch (colorSpace) {
            case 1: c = colourmath::HSLtoRGB(c); break;
            case 2: c = colourmath::YUVtoRGB(c); break;
            case 3: c = colourmath::YIQtoRGB(c); break;
            case 4: c = colourmath::XYZtoRGB(c); break;
            default: break;
            }
            if (red)
                ++red[c.rgbRed];
            if (green)
                ++green[c.rgbGreen];
            if (blue)
                ++blue[c.rgbBlue];
            if (gray)
                ++gray[Lum(c)];
        }
    }
    long best = 0;
    for (int32_t* t : {red, green, blue, gray})
        if (t)
            best = std::max<long>(best, *std::max_element(t, t + 256));
    return best;
}

bool PxImage::HistogramStretch(long method, double threshold)
{
    if (!IsValid())
        return false;
    const long w = GetWidth(), h = GetHeight();
    BYTE table[256];
    if (GetBpp() == 8 && IsGrayScale()) {
        long counts[256];
        if (!CountBytes(*this, counts, [this](long y) { return GetBits(DWORD(y)); }))
            return true;
        if (!StretchTable(counts, threshold, table))
            return true;
        rowsplit::ForLines(0, h, w, [&](long y) {
            BYTE* p = GetBits(DWORD(y));
            for (long x = 0; x < w; ++x)
                p[x] = table[p[x]];
        }, [this](long p) { SetProgress(p); }, [this] { return GetEscape() != 0; }, 50, 50);
        return true;
    }
    if (method == 1) {
        long counts[256] = {};
        long part[256];
        const bool done = CountPixels(*this, part, [&](RGBQUAD c) {
            ++counts[c.rgbRed];
            ++counts[c.rgbGreen];
            return c.rgbBlue;
        });
        if (!done)
            return true;
        for (int i = 0; i < 256; ++i)
            counts[i] += part[i];
        if (StretchTable(counts, threshold, table))
            RewriteChannels(*this, table, table, table);
        return true;
    }
    if (method == 2) {
        long cr[256] = {}, cg[256] = {}, cb[256];
        if (!CountPixels(*this, cb, [&](RGBQUAD c) {
                ++cr[c.rgbRed];
                ++cg[c.rgbGreen];
                return c.rgbBlue;
            }))
            return true;
        BYTE tr[256], tg[256], tb[256];
        const bool r = ChannelTable(cr, threshold, tr);
        const bool g = ChannelTable(cg, threshold, tg);
        const bool b = ChannelTable(cb, threshold, tb);
        if (r || g || b)
            RewriteChannels(*this, tr, tg, tb);
        return true;
    }
    long counts[256];
    if (!CountPixels(*this, counts, Lum))
        return true;
    if (StretchTable(counts, threshold, table))
        RewritePixels(*this, [&](RGBQUAD c) { return MapY(c, table); });
    return true;
}

bool PxImage::HistogramEqualize()
{
    return RemapLuminance(*this, EqualizeTable);
}

bool PxImage::HistogramNormalize()
{
    const long pixels = long(GetWidth()) * long(GetHeight());
    return RemapLuminance(*this,
                          [&](const long* counts, BYTE* table) { return NormalizeTable(counts, pixels, table); });
}

bool PxImage::AlphaNormalize()
{
    if (!IsValid() || !AlphaIsValid())
        return false;
    const long w = GetWidth(), h = GetHeight();
    long counts[256];
    if (!CountBytes(*this, counts, [this](long y) { return AlphaGetPointer(0, y); }))
        return true;
    BYTE table[256];
    if (!NormalizeTable(counts, w * h, table))
        return false;
    for (long y = 0; y < h; ++y) {
        SetProgress(50 + y * 50 / h);
        if (GetEscape())
            break;
        BYTE* a = AlphaGetPointer(0, y);
        for (long x = 0; x < w; ++x)
            a[x] = table[a[x]];
    }
    return true;
}

bool PxImage::HistogramLog()
{
    if (!IsValid())
        return false;
    const double k = 255.0 / std::log(double(MaxLuminance(*this)) + 1.0);
    BYTE table[256];
    // A Y one level above the measured luminance maximum may map past 255: clamped.
    for (int i = 0; i < 256; ++i)
        table[i] = ClampByte(long(std::log(double(i) + 1.0) * k));
    RewriteY(*this, table);
    return true;
}

bool PxImage::HistogramRoot()
{
    if (!IsValid())
        return false;
    const double k = 128.0 / std::log(double(MaxLuminance(*this)) + 1.0);
    BYTE table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = ClampByte(long(k * std::sqrt(double(i))));
    RewriteY(*this, table);
    return true;
}
