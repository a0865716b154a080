// Cut-out matting and its helpers: colour keying by hue, saturation, value and Lab distance,
// alpha from one colour, selection by colour, feathering and softening alpha edges, the
// circular alpha brush and its rim, cropping to the visible part, and detail grabs.
#include "PxImage.h"

#include "ArgumentLimits.h"
#include "GdiRegion.h"
#include "GroundFill.h"
#include "RingSmooth.h"
#include "SelectionEdge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A distance cut to hundredths, as the tools compare it.
double Hundredths(double d)
{
    // Cuts towards zero instead of rounding: 12.349 becomes 12.34.
    return std::trunc(d * 100.0) / 100.0;
}

struct Lab {
    double l = 0, a = 0, b = 0;
};

Lab LabOf(double r, double g, double b)
{
    Lab lab;
    PxImage::RGBtoLab(r, g, b, &lab.l, &lab.a, &lab.b);
    return lab;
}

double Distance(const Lab& p, const Lab& q)
{
    return PxImage::ColorDistance(p.l, p.a, p.b, q.l, q.a, q.b);
}

// Feathers the alpha edge along a mask that stands in for the selection meanwhile; the
// selection (or its absence) is put back afterwards.
void FeatherThroughMask(PxImage& img, const std::vector<BYTE>& mask, long radius)
{
    const size_t size = size_t(img.GetWidth()) * img.GetHeight();
    const bool hadSelection = img.SelectionIsValid();
    std::vector<BYTE> saved;
    // The selection buffer holds one byte per pixel with no row padding, the same layout as the
    // mask, so both are copied whole.
    if (hadSelection)
        saved.assign(img.SelectionGetPointer(), img.SelectionGetPointer() + size);
    // Without a selection one is created just to carry the mask. If that fails the alpha stays
    // unfeathered, and callers are not told.
    if (!hadSelection && !img.SelectionCreate())
        return;
    std::memcpy(img.SelectionGetPointer(), mask.data(), size);
    // The memcpy goes past the selection's own methods, so the box must be rebuilt from the new
    // bytes before AlphaFeather reads it. The same holds when the saved bytes are put back.
    img.SelectionRebuildBox();
    // AlphaFeather takes a short: a radius of 40000 would not fit one, so it is held to 32767.
    img.AlphaFeather(short(std::clamp(radius, 0L, 32767L)));
    if (hadSelection) {
        std::memcpy(img.SelectionGetPointer(), saved.data(), size);
        img.SelectionRebuildBox();
    } else {
        img.SelectionDelete();
    }
}

}  // namespace

bool PxImage::HasAlpha() const
{
    return m_pAlpha != nullptr;
}

BYTE* PxImage::AlphaGetBuffer() const
{
    return m_pAlpha;
}

// Takes channels of 0 to 255 and gives whole numbers: hue in degrees, saturation and value in
// percent. For (255, 128, 0) the spread is 255, so saturation is 100, hue is 128 / 255 * 60 =
// 30.1, rounded to 30, and value is 100. Black and greys have no hue and report 0.
void PxImage::RGBtoHSV(double r, double g, double b, double* h, double* s, double* v)
{
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double hue = 0, sat = 0;
    if (mx != 0) {
        const double d = mx - mn;
        sat = d / mx * 100.0;
        if (sat != 0) {
            if (r == mx)
                hue = (g - b) / d * 60.0;
            else if (g == mx)
                hue = (b - r) / d * 60.0 + 120.0;
            else
                hue = (r - g) / d * 60.0 + 240.0;
            // A red with more blue than green comes out negative and is moved to the top of the
            // circle: (255, 0, 1) gives -0.24, then 359.76, which rounds to 360.
            if (hue < 0)
                hue += 360.0;
        }
    }
    *h = std::round(hue);
    *s = std::round(sat);
    *v = std::round(mx * 0.39215686274509803);
}

// The hue picks one of six 60-degree sectors, and f is the position inside it. Hue 30 with
// saturation and value 100 falls in sector 0 with f = 0.5, so p = 0 and t = 0.5, and the result is
// (255, 128, 0).
void PxImage::HSVtoRGB(double h, double s, double v, double* r, double* g, double* b)
{
    const double i = std::floor(h / 60.0), f = h / 60.0 - i;
    s /= 100.0;
    v /= 100.0;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double rr, gg, bb;
    switch (long(i)) {
    case 0: rr = v, gg = t, bb = p; break;
    case 1: rr = q, gg = v, bb = p; break;
    case 2: rr = p, gg = v, bb = t; break;
    case 3: rr = p, gg = q, bb = v; break;
    case 4: rr = t, gg = p, bb = v; break;
    default: rr = v, gg = p, bb = q; break;
    }
    *r = std::round(rr * 255.0);
    *g = std::round(gg * 255.0);
    *b = std::round(bb * 255.0);
}

// Plain Euclidean distance in Lab, the unit in which the key strengths and selection tolerances of
// this file are measured.
double PxImage::ColorDistance(double l1, double a1, double b1, double l2, double a2, double b2)
{
    return std::sqrt((l1 - l2) * (l1 - l2) + (a1 - a2) * (a1 - a2) + (b1 - b2) * (b1 - b2));
}

namespace {

// What a key-out run takes, and how transparent it makes a colour it takes.
struct KeyTest {
    Lab keyLab;
    double kh = 0, ks = 0, kv = 0;
    bool redKey = false;
    // All bounds are inclusive. Hue is in degrees, saturation and value in percent, as RGBtoHSV
    // returns them; strength is a distance in Lab.
    long hueLow, hueHigh, satLow, satHigh, valLow, valHigh, strengthLow, strengthHigh;
    // Alpha gained per unit of Lab distance above strengthLow: bounds 10 and 60 give 255 / 50 =
    // 5.1.
    double ramp = 0;

    // The key's own hue, kh, is worked out from its colour; keyHue is used only to decide whether
    // this is a red key.
    KeyTest(COLORREF key, long keyHue, long hueLo, long hueHi, long satLo, long satHi, long valLo, long valHi,
            long strengthLo, long strengthHi)
        : hueLow(hueLo), hueHigh(hueHi), satLow(satLo), satHigh(satHi), valLow(valLo), valHigh(valHi),
          strengthLow(strengthLo), strengthHigh(strengthHi)
    {
        const double kr = GetRValue(key), kg = GetGValue(key), kb = GetBValue(key);
        keyLab = LabOf(kr, kg, kb);
        PxImage::RGBtoHSV(kr, kg, kb, &kh, &ks, &kv);
        // Equal strength bounds make a step: at or below the bound 0, above it 255.
        ramp = strengthHigh > strengthLow ? 255.0 / double(strengthHigh - strengthLow) : 0.0;
        // A red key takes both ends of the hue circle, whatever range was asked for.
        redKey = ((keyHue >= 0 && keyHue <= 10) || (keyHue >= 330 && keyHue <= 360)) && ks >= 10 && kv >= 10;
    }

    bool HueMatches(long h) const
    {
        // Red straddles the 0/360 seam, which a single low-to-high range cannot express, so two
        // bands are tested. The limit 360 is included because RGBtoHSV can round up to it.
        if (redKey)
            return (h >= 0 && h <= 10) || (h >= 330 && h <= 360);
        return h >= hueLow && h <= hueHigh;
    }

    // The alpha the key gives the colour, or -1 when the colour lies outside the ranges.
    long AlphaFor(const RGBQUAD& c) const
    {
        double ph, ps, pv;
        PxImage::RGBtoHSV(c.rgbRed, c.rgbGreen, c.rgbBlue, &ph, &ps, &pv);
        // RGBtoHSV has already rounded these, so the casts lose nothing.
        const long ih = long(ph), is = long(ps), iv = long(pv);
        if (!HueMatches(ih) || is < satLow || is > satHigh || iv < valLow || iv > valHigh)
            return -1;
        // The Lab conversion comes after the range test, so colours outside the ranges don't pay
        // for it.
        const double d = Distance(LabOf(c.rgbRed, c.rgbGreen, c.rgbBlue), keyLab);
        // Two ways to vanish entirely: a Lab distance within the lower strength bound, or
        // closeness to the key in hue, saturation and value at once, even where the Lab distance
        // is larger.
        if (d <= strengthLow || (std::abs(ph - kh) <= 5 && std::abs(ps - ks) <= 10 && std::abs(pv - kv) <= 15))
            return 0;
        // With strengths 10 and 60, a distance of 35 gives 25 * 5.1 = 127.5, cut to 127.
        if (d <= strengthHigh)
            return std::clamp(long(std::trunc((d - strengthLow) * ramp)), 0L, 255L);
        // Distinct from -1: the colour is within the ranges, so the caller still marks it as
        // matched, but it loses no opacity.
        return 255;
    }
};

// Keys the picture out (within the region when one is given: width x height bytes, non-zero
// inside) and feathers the border of what it took.
void KeyOutWithin(PxImage& img, const BYTE* region, const KeyTest& test, long softRadius, bool grey, long progressFrom)
{
    const long w = long(img.GetWidth()), h = long(img.GetHeight());
    // The callers have already made sure that the alpha mask exists; it is indexed with w bytes
    // per row.
    BYTE* alphas = img.AlphaGetBuffer();
    const bool selection = img.SelectionIsValid();
    std::vector<BYTE> matched(size_t(w) * size_t(h), 0);
    for (long y = 0; y < h; ++y) {
        // Callers that did work beforehand pass the percentage already used up, and this loop
        // covers the rest up to 100.
        img.SetProgress(progressFrom + (100 - progressFrom) * y / h);
        for (long x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            BYTE& alpha = alphas[i];
            // Pixels that are already fully transparent are left out of the match mask too, so
            // they do not count as taken when the border is feathered.
            if ((selection && !img.SelectionIsInsideUnchecked(x, y)) || alpha == 0)
                continue;
            RGBQUAD c = img.GetPixelColorUnchecked(x, y, false);
            long next = test.AlphaFor(c);
            if (next < 0)
                continue;
            matched[i] = 255;
            // Beyond the region the key matches but takes nothing, as beyond its strength range:
            // the feather follows where the key's ranges end, not where the region does.
            if (region && !region[i])
                continue;
            if (grey) {
                // The weights add up to 1024, so the shift by 10 divides them out and white stays
                // 255. The alpha was taken from the colour before this change.
                BYTE luma = BYTE((c.rgbGreen * 601 + c.rgbRed * 306 + c.rgbBlue * 117) >> 10);
                c.rgbRed = c.rgbGreen = c.rgbBlue = luma;
            }
            // Matting never makes a pixel more opaque than it was.
            if (alpha < 255 && alpha < next)
                next = alpha;
            img.SetPixelColorUnchecked(x, y, c, false);
            alpha = BYTE(next);
        }
    }
    // Feathering must wait until the loop is done: it needs the complete match mask and changes
    // the same alpha bytes the loop reads.
    FeatherThroughMask(img, matched, softRadius);
}

}  // namespace

// Works on the whole picture, with the selection as the only limit. Without an alpha mask it does
// nothing; the caller has to create one first.
void PxImage::KeyOutColor(COLORREF key, long keyHue, long hueLow, long hueHigh, long satLow, long satHigh,
                          long valLow, long valHigh, long strengthLow, long strengthHigh, long softRadius, bool grey)
{
    if (!IsValid() || !m_pAlpha)
        return;
    const KeyTest test(key, keyHue, hueLow, hueHigh, satLow, satHigh, valLow, valHigh, strengthLow, strengthHigh);
    KeyOutWithin(*this, nullptr, test, softRadius, grey, 0);
}

namespace pxground {

// Works in three passes: sort the pixels into ground and goods (progress 0 to 30), grow the ground
// from the seed rectangle (30 to 60), then key out within what was grown (60 to 100). Colours
// matching the key that the growth does not reach keep their opacity in the last pass, apart from
// the feathering.
void KeyOutGround(PxImage& picture, POINT seedFrom, POINT seedTo, COLORREF key, long keyHue, long hueLow,
                  long hueHigh, long satLow, long satHigh, long valLow, long valHigh, long strengthLow,
                  long strengthHigh, long softRadius, bool grey)
{
    BYTE* alphas = picture.AlphaGetBuffer();
    if (!picture.IsValid() || !alphas)
        return;
    const KeyTest test(key, keyHue, hueLow, hueHigh, satLow, satHigh, valLow, valHigh, strengthLow, strengthHigh);
    const long w = long(picture.GetWidth()), h = long(picture.GetHeight());
    const bool selection = picture.SelectionIsValid();
    // Ground is what the key would make see-through at least in part, inside the selection and
    // not cut away already.
    LabPlane lab(w, h);
    std::vector<BYTE> open(size_t(w) * size_t(h), 0), solid(open.size(), 0);
    for (long y = 0; y < h; ++y) {
        picture.SetProgress(30 * y / h);
        for (long x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const RGBQUAD c = picture.GetPixelColorUnchecked(x, y, false);
            const Lab p = LabOf(c.rgbRed, c.rgbGreen, c.rgbBlue);
            // Set ahead of the skip below, so the plane handed to GrowGround holds a value for
            // each pixel, including those cut away or outside the selection.
            lab.Set(i, p.l, p.a, p.b);
            if (alphas[i] == 0 || (selection && !picture.SelectionIsInsideUnchecked(x, y)))
                continue;
            const long alpha = test.AlphaFor(c);
            // Both -1 (outside the ranges) and 255 (matched, but left whole) fail this test.
            // Skipped pixels are neither open nor solid.
            open[i] = alpha >= 0 && alpha < 255;
            solid[i] = !open[i];   // goods the key leaves whole
        }
    }
    std::vector<size_t> seeds;
    // The two seed points may be any opposite corners, and the rectangle is clipped to the
    // picture. At width 100, x values 120 and 90 give columns 90 to 99; a rectangle wholly outside
    // yields no seeds.
    const long x0 = std::max(0L, long(std::min(seedFrom.x, seedTo.x)));
    const long x1 = std::min(w - 1, long(std::max(seedFrom.x, seedTo.x)));
    const long y0 = std::max(0L, long(std::min(seedFrom.y, seedTo.y)));
    const long y1 = std::min(h - 1, long(std::max(seedFrom.y, seedTo.y)));
    for (long y = y0; y <= y1; ++y)
        for (long x = x0; x <= x1; ++x)
            seeds.push_back(size_t(y) * size_t(w) + size_t(x));
    const std::vector<BYTE> ground =
        GrowGround(lab, open, seeds, [&picture](long p) { picture.SetProgress(30 + p * 30 / 100); }, solid);
    KeyOutWithin(picture, ground.data(), test, softRadius, grey, 60);
}

}  // namespace pxground

// The Lab distance itself becomes the alpha: a pixel of the key colour turns to 0, one at distance
// 37.8 to 37. The old alpha matters only when it is 0, which is kept; other values are replaced
// and may rise.
void PxImage::AlphaFromColorDistance(COLORREF key)
{
    if (!IsValid() || !m_pAlpha)
        return;
    const Lab keyLab = LabOf(GetRValue(key), GetGValue(key), GetBValue(key));
    const long w = long(GetWidth()), h = long(GetHeight());
    for (long y = 0; y < h; ++y) {
        SetProgress(100 * y / h);
        for (long x = 0; x < w; ++x) {
            BYTE& alpha = m_pAlpha[size_t(y) * size_t(w) + size_t(x)];
            if ((m_pSelection && !SelectionIsInsideUnchecked(x, y)) || alpha == 0)
                continue;
            const RGBQUAD c = GetPixelColorUnchecked(x, y, false);
            const double d = Hundredths(Distance(LabOf(c.rgbRed, c.rgbGreen, c.rgbBlue), keyLab));
            alpha = BYTE(std::min(255.0, std::floor(d)));
        }
    }
}

void PxImage::SelectionAddColor(COLORREF colour, long tolerance)
{
    if (!IsValid())
        return;
    // Each call starts from an empty selection, so the result holds this colour alone and not the
    // union with an earlier one.
    if (m_pSelection)
        SelectionClear(0);
    else if (!SelectionCreate())
        return;
    const Lab target = LabOf(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    const long w = long(GetWidth()), h = long(GetHeight());
    for (long y = 0; y < h; ++y) {
        SetProgress(100 * y / h);
        if (GetEscape())
            break;
        for (long x = 0; x < w; ++x) {
            // Pixels with alpha below 16 are close to invisible and are not selected, whatever
            // colour they hold.
            if (m_pAlpha && m_pAlpha[size_t(y) * size_t(w) + size_t(x)] < 16)
                continue;
            const RGBQUAD c = GetPixelColorUnchecked(x, y, false);
            // The comparison is strict: tolerance 0 selects nothing, not even the exact colour,
            // and tolerance 1 takes distances up to 0.99.
            if (double(tolerance) > Hundredths(Distance(LabOf(c.rgbRed, c.rgbGreen, c.rgbBlue), target)))
                m_pSelection[size_t(y) * size_t(w) + size_t(x)] = 255;
        }
    }
    // The loop writes the selection bytes directly, so the box has to catch up. This also runs
    // after an escape, to fit the rows finished by then.
    SelectionRebuildBox();
}

void PxImage::AlphaSoftenEdge(long amount, long radius)
{
    if (!IsValid() || !m_pAlpha)
        return;
    const long w = long(GetWidth()), h = long(GetHeight());
    // Rows count upwards from bottom to top here, and right and top are exclusive, so this box
    // covers the whole picture.
    RECT box{0, LONG(h), LONG(w), 0};
    if (m_pSelection)
        box = m_info.rSelectionBox;
    // A negative amount raises the partial alpha; either way it stays a byte.
    amount = std::clamp(amount, -255L, 255L);
    for (long y = std::max(0L, long(box.bottom)); y < std::min(h, long(box.top)); ++y)
        for (long x = std::max(0L, long(box.left)); x < std::min(w, long(box.right)); ++x) {
            BYTE& a = m_pAlpha[size_t(y) * size_t(w) + size_t(x)];
            // Only partial alpha moves: with amount 30, 100 becomes 70, while 0 and 255 stay.
            if (a != 0 && a != 255 && (!m_pSelection || SelectionIsInsideUnchecked(x, y)))
                a = BYTE(std::clamp(long(a) - amount, 0L, 255L));
        }
    if (radius <= 0)
        return;
    // Built after the shift above, so a pixel that a negative amount has just raised to 255 counts
    // as opaque here.
    std::vector<BYTE> opaque(size_t(w) * size_t(h), 0);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            if (m_pAlpha[size_t(y) * size_t(w) + size_t(x)] == 255 && (!m_pSelection || SelectionIsInsideUnchecked(x, y)))
                opaque[size_t(y) * size_t(w) + size_t(x)] = 255;
    FeatherThroughMask(*this, opaque, radius);
}

// Smooths the alpha around each pixel that ForSelectionEdge reports. It needs both a mask and a
// selection, and returns true even when an escape cut it short.
bool PxImage::AlphaFeather(short radius)
{
    if (!IsValid() || !m_pAlpha || !m_pSelection)
        return false;
    const long w = long(GetWidth()), h = long(GetHeight());
    const RECT box = m_info.rSelectionBox;
    pxselect::ForSelectionEdge(*this, [&](long y) {
        // An empty box would make the divisor zero.
        if (box.top > box.bottom)
            SetProgress((y - box.bottom) * 100 / (box.top - box.bottom));
        return GetEscape() == 0;
    }, [&](long x, long y) { pxring::RingSmooth(m_pAlpha, w, h, x, y, radius); });
    return true;
}

bool PxImage::SelectionToAlpha(BYTE level, short radius, bool outside)
{
    if (!IsValid() || !m_pSelection)
        return false;
    if (!AlphaCreate(255))
        return false;
    const long w = long(GetWidth()), h = long(GetHeight());
    // With outside set, the pixels to write may lie anywhere, so the whole picture is scanned
    // instead of the selection box.
    const RECT box = outside ? RECT{0, LONG(h), LONG(w), 0} : m_info.rSelectionBox;
    // Limits the radius to half the longer side: 800 x 600 with radius 500 gives 400.
    const long r = std::min<long>(radius, std::max(w, h) / 2);
    for (long x = box.left; x < box.right; ++x) {
        SetProgress((x - box.left) * 100 / (box.right - box.left));
        for (long y = box.bottom; y < box.top; ++y) {
            if (!IsInside(x, y))
                continue;
            const bool selected = SelectionIsInsideUnchecked(x, y);
            // Writes the selected pixels when outside is false and the unselected ones when it is
            // true.
            if (selected != outside)
                m_pAlpha[size_t(y) * size_t(w) + size_t(x)] = level;
        }
    }
    AlphaFeather(short(r));
    return true;
}

// Level -1 lowers the alpha by 2 and -2 raises it by 2; other levels set it, clamped to 0 to 255.
// Colours are copied back from the restore picture only at level 255.
bool PxImage::AlphaBrush(long x, long y, short radius, short level, short rimRadius, PxImage* restore)
{
    if (!IsValid())
        return false;
    const bool restoring = restore && restore->IsValid() && level == 255;
    // The restore picture is read at this image's coordinates, so it must have this size.
    if (restoring && (restore->GetWidth() != GetWidth() || restore->GetHeight() != GetHeight()))
        return Fail("AlphaBrush: the restore picture differs in size");
    if (!AlphaCreate(255))
        return false;
    // Brush centres far outside the picture touch nothing; keep their arithmetic in range.
    x = arglimits::Clamp(x, arglimits::kPosition);
    y = arglimits::Clamp(y, arglimits::kPosition);
    const long r = radius;
    const long w = long(GetWidth());
    const GdiRegion brush = GdiRegion::Ellipse(x - r, y - r, x + r, y + r);
    for (long col = x - r; col < x + r; ++col) {
        if (r > 0)
            SetProgress(100 * (col - (x - r)) / (2 * r));
        if (GetEscape())
            break;
        for (long row = y - r; row < y + r; ++row) {
            // IsInside has to come first: the selection test and the alpha index below do no
            // bounds checking.
            if (!IsInside(col, row) || (m_pSelection && !SelectionIsInsideUnchecked(col, row)) || !brush.Contains(col, row))
                continue;
            BYTE& a = m_pAlpha[size_t(row) * size_t(w) + size_t(col)];
            long next;
            if (level == -2)
                next = a >= 254 ? 255 : a + 2;
            else if (level == -1)
                next = a <= 1 ? 0 : a - 2;
            else
                next = std::clamp<long>(level, 0, 255);
            if (restoring)
                SetPixelColorUnchecked(col, row, restore->GetPixelColorUnchecked(col, row, false), false);
            a = BYTE(next);
        }
    }
    // Smooths the rim after the disc is filled, with a smoothing radius no larger than the brush.
    SmoothCircleRim(x, y, radius, short(std::min(radius, rimRadius)));
    return true;
}

bool PxImage::SmoothCircleRim(long x, long y, short radius, short smoothRadius)
{
    if (!IsValid() || !m_pAlpha)
        return false;
    const long w = long(GetWidth()), h = long(GetHeight());
    const long r = radius;
    // Keeps the smoothing radius below the circle's: radius 10 with smoothing 10 uses 9.
    const long n = smoothRadius < r ? smoothRadius : r - 1;
    auto selected = [&](long px, long py) { return !m_pSelection || SelectionIsInsideUnchecked(px, py); };
    // Start values that no rim pixel can equal, so the first one is not taken for a repeat.
    long lastX = LONG_MIN, lastY = LONG_MIN;
    // Walks the circle in steps of 0.01 radian, and 628 steps come to just under a full turn. On
    // small circles many steps in a row land on the same pixel, which the comparison with the last
    // one skips so that it is not smoothed over and over.
    for (int i = 0; i <= 628; ++i) {
        const double a = i * 0.01;
        SetProgress(long(a * 15.89825119236884));
        if (GetEscape())
            break;
        const long px = long(std::trunc(r * std::cos(a) + x)), py = long(std::trunc(r * std::sin(a) + y));
        if (px == lastX && py == lastY)
            continue;
        if (IsInside(px, py) && selected(px, py))
            pxring::RingSmooth(m_pAlpha, w, h, px, py, n, selected);
        lastX = px;
        lastY = py;
    }
    return true;
}

void PxImage::AlphaCrop()
{
    if (!IsValid() || !m_pAlpha)
        return;
    const long w = long(GetWidth()), h = long(GetHeight());
    // Each limit starts past the opposite end, so the first visible pixel sets all four. A lastCol
    // still at -1 means that none was found.
    long firstCol = w, lastCol = -1, firstRow = h, lastRow = -1;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            if (m_pAlpha[size_t(y) * size_t(w) + size_t(x)]) {
                firstCol = std::min(firstCol, x);
                lastCol = std::max(lastCol, x);
                firstRow = std::min(firstRow, y);
                lastRow = std::max(lastRow, y);
            }
    // A fully transparent picture takes its full extent as the limits, and so ends uncropped at
    // the margin test below.
    if (lastCol < 0) {
        firstCol = firstRow = 0;
        lastCol = w - 1;
        lastRow = h - 1;
    }
    // Mask rows count from the bottom, Crop's from the top, with right and bottom exclusive. At
    // height 100, visible rows 10 to 69 give top 30 and bottom 90.
    const long left = firstCol, right = lastCol + 1, top = h - 1 - lastRow, bottom = h - firstRow;
    if (right <= left || bottom <= top)
        return;
    // When at most 5 pixels would go on each side, the picture is left alone.
    if (left <= 5 && top <= 5 && right >= w - 5 && bottom >= h - 5)
        return;
    Crop(left, top, right, bottom);
}

void PxImage::AlphaCropKeepPosition()
{
    if (!m_pAlpha)
        return;
    RECT r0;
    // Must be measured before the crop, while the layer still has its old size.
    GetLayerRect(r0, false, true);
    const double zoom = m_info.fShowZoom;
    const COLORREF line = m_info.crLine, fill = m_info.crFill;
    POINT points[PXPATH_MAX_POINTS];
    std::copy(m_ptPath, m_ptPath + PXPATH_MAX_POINTS, points);
    const int count = m_nPathPoints, type = m_nPathType, corner = m_nCornerRadius;
    const BYTE outside = m_bFrameOutside;
    const PxTextInfo text = m_textInfo;
    AlphaCrop();
    m_info.fShowZoom = zoom;
    m_info.crLine = line;
    m_info.crFill = fill;
    std::copy(points, points + PXPATH_MAX_POINTS, m_ptPath);
    m_nPathPoints = count;
    m_nPathType = type;
    m_nCornerRadius = corner;
    m_bFrameOutside = outside;
    m_textInfo = text;

    // The offset is zeroed before the new rectangle is measured, so that r1 gives the size of the
    // cropped layer without the old placement.
    SetLeftTop(0, 0, 0, 0);
    RECT r1;
    GetLayerRect(r1, false, true);
    // The cropped layer stays centred where the uncropped one was shown.
    const long cx = r0.left + (r0.right - r0.left) / 2, cy = r0.top + (r0.bottom - r0.top) / 2;
    // If r0 spans 100 to 500 and the cropped layer is 200 wide, the centre is 300 and left is 200.
    // At zoom 2 the stored offset is then 100. A zoom of 0 skips the division.
    double left = double(cx - (r1.right - r1.left) / 2), top = double(cy - (r1.bottom - r1.top) / 2);
    if (zoom != 0) {
        left /= zoom;
        top /= zoom;
    }
    SetLeftTop(int(std::trunc(left)), int(std::trunc(top)), 0, 0);
}

void PxImage::SelectionCopyToImage(PxImage* dest, long margin)
{
    if (!dest || !IsValid() || !m_pSelection)
        return;
    const RECT box = m_info.rSelectionBox;
    // The margin is added on both sides: a 100 x 50 box with margin 10 makes a 120 x 70 picture. A
    // negative margin shrinks it, and the copy loop drops what no longer fits.
    const long dw = (box.right - box.left) + 2 * margin, dh = (box.top - box.bottom) + 2 * margin;
    if (dw <= 0 || dh <= 0 || !dest->Create(DWORD(dw), DWORD(dh), GetBpp(), GetType()))
        return;
    // An indexed destination needs its palette before the loop writes colours into it.
    if (IsIndexed())
        dest->SetPalette(GetPalette(), GetNumColors());
    dest->m_info.fShowZoom = m_info.fShowZoom;
    if (!dest->SelectionCreate() || !dest->AlphaCreate(255))
        return;
    dest->m_info.rSelectionBox = RECT{0, LONG(dh), LONG(dw), 0};
    for (long y = box.bottom; y < box.top; ++y)
        for (long x = box.left; x < box.right; ++x) {
            const long tx = x - box.left + margin, ty = y - box.bottom + margin;
            if (!IsInside(x, y) || !dest->IsInside(tx, ty))
                continue;
            RGBQUAD c = GetPixelColorUnchecked(x, y, false);
            // The alpha travels in the reserved byte; a source without a mask counts as opaque.
            c.rgbReserved = m_pAlpha ? AlphaGetUnchecked(x, y) : 255;
            dest->SetPixelColorUnchecked(tx, ty, c, true);
            dest->SelectionSet(tx, ty, SelectionGetUnchecked(x, y));
        }
    // Clears the alpha of everything unselected and feathers the border by the margin, which is
    // the room that was added around the box for it.
    dest->SelectionToAlpha(0, short(std::clamp(margin, 0L, 32767L)), true);
}
