// PxImage retouch brushes (red eye, spot, smoothing), selection-edge smoothing and levels.
#include "PxImage.h"
#include "ArgumentLimits.h"

#include "ColourMath.h"
#include "PixelArea.h"
#include "RowSplit.h"
#include "SelectionEdge.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The brush circle: the ellipse inscribed in the square x-r .. x+r (right and top excluded),
// tested at pixel centres.
bool InBrush(long px, long py, long x, long y, long r)
{
    // Adding 0.5 moves from the pixel's corner to its centre. With r = 1 at (5, 5) the offsets are
    // -0.5 and 0.5, so the four pixels 4..5 by 4..5 are covered.
    const double dx = double(px) + 0.5 - double(x);
    const double dy = double(py) + 0.5 - double(y);
    return dx * dx + dy * dy < double(r) * double(r);
}

// Calls fn(px, py) for every point of the brush circle that lies inside the image.
template <class Fn>
void ForBrush(const PxImage& img, long x, long y, long r, Fn&& fn)
{
    // Clipping here is what lets the callbacks use unchecked pixel access. A zero or negative r
    // leaves both ranges empty, so fn is not called.
    const long x0 = std::max(0L, x - r), x1 = std::min(long(img.GetWidth()), x + r);
    const long y0 = std::max(0L, y - r), y1 = std::min(long(img.GetHeight()), y + r);
    for (long py = y0; py < y1; ++py)
        for (long px = x0; px < x1; ++px)
            if (InBrush(px, py, x, y, r))
                fn(px, py);
}

// Straight-line distance in Lab space. The reference colour arrives already converted, so a caller
// testing many pixels converts it just once.
double LabDistance(RGBQUAD c, double l, double a, double b)
{
    double cl, ca, cb;
    PxImage::RGBtoLab(c.rgbRed, c.rgbGreen, c.rgbBlue, &cl, &ca, &cb);
    return std::sqrt((cl - l) * (cl - l) + (ca - a) * (ca - a) + (cb - b) * (cb - b));
}

// Square kernel with size * size weights in entries. BlurBrush hands all three fields to Filter,
// so they must be changed together.
struct BrushKernel {
    long size;
    long divisor;
    std::vector<int32_t> entries;
};

BrushKernel KernelForStrength(long strength)
{
    switch (strength) {
    // The weights add up to the divisor, 1+2+1+2+4+2+1+2+1 = 16, so the weighted mean of a flat
    // area is its own colour.
    case 1: return {3, 16, {1, 2, 1, 2, 4, 2, 1, 2, 1}};
    case 3: return {5, 52, {0, 1, 2, 1, 0, 1, 3, 4, 3, 1, 2, 4, 8, 4, 2, 1, 3, 4, 3, 1, 0, 1, 2, 1, 0}};
    case 4: return {5, 25, std::vector<int32_t>(25, 1)};
    case 5: {
        BrushKernel k{7, 49, std::vector<int32_t>(49, 1)};
        const int32_t first[7] = {0, 1, 2, 3, 2, 1, 0};
        std::copy(first, first + 7, k.entries.begin());
        return k;
    }
    case 6: return {7, 49, std::vector<int32_t>(49, 1)};
    // Strength 2 and values outside 1..6, negative ones included, get the plain 3x3 mean.
    default: return {3, 9, std::vector<int32_t>(9, 1)};
    }
}

// Mean colour of the 3x3 neighbourhood inside the image.
RGBQUAD Mean3x3(const PxImage& img, long x, long y)
{
    const long w = img.GetWidth(), h = img.GetHeight();
    // n counts the pixels really read: 9 in the interior, but 4 in the corner of a 10x10 picture.
    // Dividing by a fixed 9 would darken the borders.
    long r = 0, g = 0, b = 0, n = 0;
    for (long yy = std::max(0L, y - 1); yy <= std::min(h - 1, y + 1); ++yy)
        for (long xx = std::max(0L, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
            const RGBQUAD c = img.GetPixelColorUnchecked(xx, yy, false);
            r += c.rgbRed;
            g += c.rgbGreen;
            b += c.rgbBlue;
            ++n;
        }
    return RGBQUAD{colourmath::ClampByte(b / n), colourmath::ClampByte(g / n), colourmath::ClampByte(r / n), 0};
}

}  // namespace

int PxImage::RedEyeRemove(long x, long y, long radius, double /*strength*/)
{
    if (!IsValid())
        return 0;
    // Brush centres far outside the picture touch nothing; keep their arithmetic in range.
    x = arglimits::Clamp(x, arglimits::kPosition);
    y = arglimits::Clamp(y, arglimits::kPosition);
    const long r = short(radius);
    // Squared brush diameter. It is 0 for r = 0, but ForBrush then visits no pixel and the
    // division below does not happen.
    const float span = float(2 * r) * float(2 * r);
    ForBrush(*this, x, y, r, [&](long px, long py) {
        const long dx = px - x, dy = py - y;
        // The weight is 1 at the centre and falls with the squared distance, reaching 0 at about
        // 0.89 r, so the effect fades out before the rim. With r = 10, a pixel 4 columns away gets
        // 1 - 5 * 16 / 400 = 0.8.
        float wgt = 1.0f - 5.0f * float(dx * dx + dy * dy) / span;
        if (wgt < 0.0f)
            wgt = 0.0f;
        RGBQUAD c = GetPixelColorUnchecked(px, py, false);
        // Red is pulled toward the smaller of green and blue. At weight 1 it becomes that value,
        // which leaves no red excess; green and blue stay as they are.
        const BYTE m = std::min(c.rgbGreen, c.rgbBlue);
        c.rgbRed = BYTE(long((1.0f - wgt) * float(c.rgbRed) + wgt * float(m)));
        SetPixelColorUnchecked(px, py, c, false);
    });
    return 1;
}

int PxImage::SpotRemove(long x, long y, long radius, double /*strength*/)
{
    if (!IsValid())
        return 0;
    // Brush centres far outside the picture touch nothing; keep their arithmetic in range.
    x = arglimits::Clamp(x, arglimits::kPosition);
    y = arglimits::Clamp(y, arglimits::kPosition);
    const long r = short(radius);
    long sr = 0, sg = 0, sb = 0, n = 0;
    // Gathers one sample of the square outline around the brush. Points off the image are skipped
    // and not counted, so a brush over the border averages only what exists.
    auto add = [&](long px, long py) {
        if (!IsInside(px, py))
            return;
        const RGBQUAD c = GetPixelColorUnchecked(px, py, false);
        sr += c.rgbRed;
        sg += c.rgbGreen;
        sb += c.rgbBlue;
        ++n;
    };
    for (long col = x - r; col < x + r; ++col) {
        add(col, y - r);
        add(col, y + r);
    }
    for (long row = y - r; row < y + r; ++row) {
        add(x - r, row);
        add(x + r, row);
    }
    // Nothing was sampled: the radius is not positive, or the whole outline lies off the image.
    // There is no colour to paint with, and the call still reports success.
    if (n == 0)
        return 1;
    // RGBQUAD stores blue first, hence the order. The average is complete before any painting,
    // because the brush may overwrite pixels that were sampled.
    const RGBQUAD avg{BYTE(sb / n), BYTE(sg / n), BYTE(sr / n), 0};
    double l, a, b;
    RGBtoLab(avg.rgbRed, avg.rgbGreen, avg.rgbBlue, &l, &a, &b);
    ForBrush(*this, x, y, r, [&](long px, long py) {
        // Pixels already within 6 Lab units of the average are left alone, so the surroundings
        // keep their texture and only the differing spot is painted over.
        if (LabDistance(GetPixelColorUnchecked(px, py, false), l, a, b) >= 6.0)
            SetPixelColorUnchecked(px, py, avg, false);
    });
    return 1;
}

int PxImage::BlurBrush(long x, long y, long radius, double strength)
{
    if (!IsValid())
        return 0;
    // Brush centres far outside the picture touch nothing; keep their arithmetic in range.
    x = arglimits::Clamp(x, arglimits::kPosition);
    y = arglimits::Clamp(y, arglimits::kPosition);
    const long r = short(radius);
    // The selection serves as the brush mask, so it must start empty. A selection the caller had
    // is lost, since the mask is also cleared at the end.
    if (SelectionIsValid())
        SelectionClear(0);
    else
        SelectionCreate();
    ForBrush(*this, x, y, r, [&](long px, long py) { SelectionSet(px, py, 255); });
    SelectionRebuildBox();
    // Clamping before the conversion keeps the value within a long, and a non-finite strength
    // counts as 0. Fractions are cut off, so 0.9 also becomes 0 and skips the filter.
    const long level = arglimits::Finite(strength) ? long(std::clamp(strength, -100.0, 100.0)) : 0;
    if (level != 0) {
        const BrushKernel k = KernelForStrength(level);
        Filter(k.entries.data(), k.size, k.divisor, 0);
    }
    SelectionClear(0);
    return 1;
}

bool PxImage::SmoothSelectionEdge(short radius)
{
    if (!IsValid() || !SelectionIsValid())
        return false;
    PxImage copy;
    if (!pixelarea::WorkingCopy(*this, copy))
        return false;
    const long w = GetWidth(), h = GetHeight();
    RECT box;
    SelectionGetBox(box);
    // At least 1, because the progress calculation divides by it.
    const long boxHeight = std::max(1L, long(box.top - box.bottom));
    // Mark the squares around the edge points first: every marked point takes the mean of its
    // neighbourhood in this image, so each is computed once however many squares cover it.
    std::vector<BYTE> marked(size_t(w) * h, 0);
    const long n = radius;
    pxselect::ForSelectionEdge(*this, [&](long y) {
        SetProgress((y - box.bottom) * 100 / boxHeight);
        return GetEscape() == 0;
    }, [&](long ex, long ey) {
        // Each square runs from -n to n - 1 around its edge point, clipped to the image: n = 2 at
        // ex = 1 marks columns 0..2. The nested max keeps the fill's end from falling before its
        // start.
        for (long yy = std::max(0L, ey - n); yy < std::min(h, ey + n); ++yy)
            std::fill(marked.begin() + yy * w + std::max(0L, ex - n),
                      marked.begin() + yy * w + std::max(std::max(0L, ex - n), std::min(w, ex + n)), BYTE(1));
    });
    // Reads this image and writes only row y of copy. Means therefore never include smoothed
    // neighbours, and rows can be done in any order.
    auto smoothRow = [&](long y) {
        const BYTE* m = marked.data() + size_t(y) * w;
        for (long x = 0; x < w; ++x)
            if (m[x])
                copy.SetPixelColorUnchecked(x, y, Mean3x3(*this, x, y), false);
    };
    if (IsIndexed()) {
        // Indexed writes go through the nearest-colour cache: one thread.
        for (long y = 0; y < h; ++y)
            smoothRow(y);
    } else {
        rowsplit::ForLines(0, h, w, smoothRow, [](long) {}, [] { return false; });
    }
    Transfer(copy, false);
    return true;
}

void PxImage::AdjustLevels(BYTE inLow, BYTE inHigh, BYTE outLow, BYTE outHigh)
{
    if (!IsValid())
        return;
    // One lookup per possible byte value, shared by all three channels, so the formula runs at
    // most 256 times whatever the image size.
    BYTE table[256];
    for (long i = 0; i <= inLow; ++i)
        table[i] = outLow;
    // Linear between the two input levels, rounded to nearest. For input 50..150 and output
    // 0..255, i = 100 gives floor(0.5 * 255 + 0.5) = 128. If inHigh is not above inLow the loop is
    // empty, so the divisor is never 0.
    for (long i = inLow + 1; i < inHigh; ++i)
        table[i] = colourmath::ClampByte(
            outLow + long(std::floor(double(i - inLow) / double(inHigh - inLow) * double(outHigh - outLow) + 0.5)));
    for (long i = inHigh; i < 256; ++i)
        table[i] = outHigh;
    const long w = GetWidth(), h = GetHeight();
    auto escaped = [this] { return GetEscape() != 0; };
    if (GetBpp() != 24) {
        for (long y = 0; y < h; ++y) {
            // Progress ends at 50, matching the 0, 50 range given to ForLines below. Pixels change
            // in place, so an escape leaves the earlier rows adjusted.
            SetProgress(50 * y / h);
            if (escaped())
                return;
            for (long x = 0; x < w; ++x) {
                RGBQUAD c = GetPixelColorUnchecked(x, y, false);
                c.rgbRed = table[c.rgbRed];
                c.rgbGreen = table[c.rgbGreen];
                c.rgbBlue = table[c.rgbBlue];
                SetPixelColorUnchecked(x, y, c, false);
            }
        }
        return;
    }
    rowsplit::ForLines(0, h, w * 3, [&](long y) {
        BYTE* p = GetBits(DWORD(y));
        // Every colour byte takes the same table, so channel order does not matter. Stopping at w
        // * 3 leaves any row padding untouched.
        for (long j = 0; j < w * 3; ++j)
            p[j] = table[p[j]];
    }, [this](long p) { SetProgress(p); }, escaped, 0, 50);
}
