// PxImage resampling: the two resizes, sampling at fractional positions with eighteen
// interpolation kernels, the rules for points outside the image, and area averaging.
#include "PxImage.h"
#include "RebuiltImage.h"
#include "RowSplit.h"
#include "PointSampler.h"

#include <algorithm>
#include <cstdint>
#include <emmintrin.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Four float sums (blue, green, red, alpha); each lane is computed exactly as a scalar would be.
using v4f = float __attribute__((vector_size(16)));

constexpr float kPi = 3.1415927f;
constexpr RGBQUAD kWhiteTransparent = {255, 255, 255, 0};

// ---- Weight functions of the interpolation methods (distance t in pixels) ----

float Cube(float u)
{
    return u > 0.0f ? u * u * u : 0.0f;
}

float Sinc(float u)
{
    const float x = kPi * u;
    return std::sin(x) / x;
}

float KernelBSpline(float t)
{
    if (t > 2.0f)
        return 0.0f;
    return (Cube(t + 2.0f) - 4.0f * Cube(t + 1.0f) + 6.0f * Cube(t) - 4.0f * Cube(t - 1.0f)) / 6.0f;
}

float KernelCubic(float t)   // cubic convolution, a = -1
{
    const float at = std::fabs(t), t2 = t * t, at3 = at * at * at;
    if (at < 1.0f)
        return 1.0f - 2.0f * t2 + at3;
    if (at < 2.0f)
        return 4.0f - 8.0f * at + 5.0f * t2 - at3;
    return 0.0f;
}

float KernelGeneralizedCubic(float t)   // cubic convolution, a = -0.5
{
    constexpr float a = -0.5f;
    const float at = std::fabs(t), t2 = t * t, at3 = at * at * at;
    if (at < 1.0f)
        return (a + 2.0f) * at3 - (a + 3.0f) * t2 + 1.0f;
    if (at < 2.0f)
        return a * at3 - 5.0f * a * t2 + 8.0f * a * at - 4.0f * a;
    return 0.0f;
}

float KernelLanczos(float t)   // radius 6
{
    if (std::fabs(t) > 6.0f)
        return 0.0f;
    if (t == 0.0f)
        return 1.0f;
    return Sinc(t / 6.0f) * Sinc(t);
}

float KernelBox(float t)
{
    return (t >= -0.5f && t < 0.5f) ? 1.0f : 0.0f;
}

float KernelHermite(float t)
{
    const float at = std::fabs(t);
    if (at < 1.0f)
        return 2.0f * at * at * at - 3.0f * t * t + 1.0f;
    return 0.0f;
}

float KernelFlatHermite(float t)
{
    const float at = std::fabs(t);
    if (at < 1.0f)
        return 0.92f * (2.0f * at * at * at - 3.0f * t * t) + 1.0f;
    return 0.0f;
}

float KernelSinc(float t)
{
    return t == 0.0f ? 1.0f : Sinc(t);
}

float KernelBlackman(float t)
{
    return 0.42f + 0.5f * std::cos(kPi * t) + 0.08f * std::cos(2.0f * kPi * t);
}

float KernelBessel(float t)
{
    if (t == 0.0f)
        return kPi / 4.0f;
    return float(::j1(double(kPi * t))) / (2.0f * t);
}

float KernelGaussian(float t)
{
    return std::exp(-2.0f * t * t) * 0.7978846f;
}

float KernelQuadratic(float t)
{
    const float at = std::fabs(t);
    if (at < 0.5f)
        return 0.75f - t * t;
    if (at < 1.5f) {
        const float u = at - 1.5f;
        return u * u / 2.0f;
    }
    return 0.0f;
}

float KernelMitchell(float t)   // B = C = 1/3
{
    const float at = std::fabs(t), t2 = t * t, at3 = at * at * at;
    if (at < 1.0f)
        return 1.1666666f * at3 - 2.0f * t2 + 0.8888889f;
    if (at < 2.0f)
        return -0.3888889f * at3 + 2.0f * t2 - 3.3333333f * at + 1.7777778f;
    return 0.0f;
}

float KernelCatmullRom(float t)
{
    const float at = std::fabs(t), t2 = t * t, at3 = at * at * at;
    if (at < 1.0f)
        return (3.0f * at3 - 5.0f * t2 + 2.0f) / 2.0f;
    if (at < 2.0f)
        return (-at3 + 5.0f * t2 - 8.0f * at + 4.0f) / 2.0f;
    return 0.0f;
}

float KernelHanning(float t)
{
    if (std::fabs(t) > 1.0f)
        return 0.0f;
    if (t == 0.0f)
        return 1.0f;
    return Sinc(t) * (0.5f + 0.5f * std::cos(kPi * t));
}

float KernelPower(float t)
{
    if (std::fabs(t) > 1.0f)
        return 0.0f;
    return 1.0f - std::fabs(t * t);
}

using Kernel = float (*)(float);

// The weight function of a method from 3 to 18 for the resize's column tables.
Kernel KernelFor(int method)
{
    switch (method) {
    case PXI_BSPLINE: return KernelBSpline;
    case PXI_BICUBIC: return KernelCubic;
    case PXI_BICUBIC2: return KernelGeneralizedCubic;
    case PXI_LANCZOS: return KernelLanczos;
    case PXI_BOX: return KernelBox;
    case PXI_HERMITE: return KernelHermite;
    case PXI_FLAT_HERMITE: return KernelFlatHermite;
    case PXI_SINC: return KernelSinc;
    case PXI_BLACKMAN: return KernelBlackman;
    case PXI_BESSEL: return KernelBessel;
    case PXI_GAUSSIAN: return KernelGaussian;
    case PXI_QUADRATIC: return KernelQuadratic;
    case PXI_MITCHELL: return KernelMitchell;
    case PXI_CATROM: return KernelCatmullRom;
    case PXI_HANNING: return KernelHanning;
    default: return KernelPower;
    }
}

// Methods outside 1..18 sample as bilinear.
int NormalMethod(int method)
{
    return method < PXI_NEAREST || method > PXI_POWER ? PXI_BILINEAR : method;
}

// Truncation toward zero of a coordinate, kept to a range that a long holds whatever the
// caller passes (points that far out are outside any image).
long TruncCoord(double v)
{
    if (!(v > -1.0e9))
        return -1000000000L;
    if (v > 1.0e9)
        return 1000000000L;
    return long(v);
}

// trunc(v), minus 1 when v < 0.
long FloorIndex(float v)
{
    const long i = TruncCoord(v);
    return v < 0.0f ? i - 1 : i;
}

inline v4f Quad(RGBQUAD c)
{
    return v4f{float(c.rgbBlue), float(c.rgbGreen), float(c.rgbRed), float(c.rgbReserved)};
}

inline v4f Pixel(const BYTE* p, float alpha)
{
    return v4f{float(p[0]), float(p[1]), float(p[2]), alpha};
}

// The same four values as Pixel(p, alpha) from the three bytes and a byte of alpha, widened
// and converted in the vector unit at once.
inline v4f PixelBytes(const BYTE* p, BYTE alpha)
{
#if defined(__SSE2__)
    uint16_t lo;
    std::memcpy(&lo, p, 2);
    const int packed = int(lo) | int(p[2]) << 16 | int(alpha) << 24;
    const __m128i zero = _mm_setzero_si128();
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), zero), zero);
    return v4f(_mm_cvtepi32_ps(wide));
#else
    return Pixel(p, float(alpha));
#endif
}

inline BYTE ClampToByte(float v)
{
    return BYTE(v <= 0.0f ? 0 : v >= 255.0f ? 255 : long(v));
}

// Sums clamped to 0..255 and truncated; the alpha lane only counts with an alpha mask.
inline RGBQUAD ClampedQuad(v4f s, bool alpha)
{
    return RGBQUAD{ClampToByte(s[0]), ClampToByte(s[1]), ClampToByte(s[2]), alpha ? ClampToByte(s[3]) : BYTE(0)};
}

// Sums of weighted samples as bytes: a sum that float rounding left a hair below a whole number
// counts as that number (an opaque or white neighbourhood sums to 254.9999 as often as to 255,
// and truncation would show every other pixel a step darker or faintly transparent).
inline RGBQUAD WeightedQuad(v4f s, bool alpha)
{
    constexpr float kSlack = 1.0f / 256.0f;
    return ClampedQuad(s + v4f{kSlack, kSlack, kSlack, kSlack}, alpha);
}

// The weighted sum over an N x N neighbourhood: rows outer, columns inner, weight ky * kx.
template <int N, class Fetch>
inline v4f KernelSum(const float* kx, const float* ky, Fetch fetch)
{
    v4f s = {0.0f, 0.0f, 0.0f, 0.0f};
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j)
#pragma GCC unroll 16
        for (int i = 0; i < N; ++i)
            s += fetch(i, j) * (ky[j] * kx[i]);
    return s;
}

// KernelSum without the taps whose weight is zero: adding a zero product leaves a sum as it is,
// so the result is the same. A point on a pixel column or row (one an edge rule clamps to, as a
// rule) meets whole rows or columns of zero weights with most 4 x 4 kernels.
template <int N, class Fetch>
inline v4f SparseKernelSum(const float* kx, const float* ky, Fetch fetch)
{
    int cols[N], n = 0;
    for (int i = 0; i < N; ++i)
        if (kx[i] != 0.0f)
            cols[n++] = i;
    bool denseRows = true;
    for (int j = 0; j < N; ++j)
        denseRows = denseRows && ky[j] != 0.0f;
    if (n == N && denseRows)
        return KernelSum<N>(kx, ky, fetch);
    v4f s = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int j = 0; j < N; ++j) {
        if (ky[j] == 0.0f)
            continue;
        for (int c = 0; c < n; ++c)
            s += fetch(cols[c], j) * (ky[j] * kx[cols[c]]);
    }
    return s;
}

// Direct reads of a true-colour image whose whole neighbourhood lies inside.
struct DirectRows {
    const BYTE* bits;
    DWORD rowSize;
    const BYTE* alpha;
    long width;

    v4f At(long x, long y) const
    {
        return PixelBytes(bits + size_t(y) * rowSize + size_t(x) * 3, alpha ? alpha[size_t(y) * width + x] : 0);
    }
};

// Source rows of a true-colour image as float quadruples, each converted once and kept while
// the following destination rows still read it; the values are exactly those DirectRows gives.
class FloatRows {
public:
    FloatRows(const DirectRows& src, int slots)
        : m_src(src), m_slots(slots), m_held(size_t(slots), -1), m_rows(size_t(slots) * size_t(src.width))
    {
    }

    const v4f* Row(long y)
    {
        const size_t slot = size_t(y % m_slots);
        v4f* row = &m_rows[slot * size_t(m_src.width)];
        if (m_held[slot] != y) {
            const BYTE* p = m_src.bits + size_t(y) * m_src.rowSize;
            const BYTE* a = m_src.alpha ? m_src.alpha + size_t(y) * m_src.width : nullptr;
            for (long x = 0; x < m_src.width; ++x)
                row[x] = Pixel(p + 3 * x, a ? float(a[x]) : 0.0f);
            m_held[slot] = y;
        }
        return row;
    }

private:
    DirectRows m_src;
    int m_slots;
    std::vector<long> m_held;
    std::vector<v4f> m_rows;
};

// Bilinear sample in 8-bit fixed point of a true-colour image, (ix, iy) and (ix+1, iy+1) inside.
inline RGBQUAD BilinearFixed(const DirectRows& d, long ix, long iy, unsigned wt1, unsigned wt2)
{
    const unsigned wdd = (wt1 * wt2) >> 8, wb = wt1 - wdd, wc = wt2 - wdd, wa = 256 - wt1 - wc;
    const BYTE* p0 = d.bits + size_t(iy) * d.rowSize + size_t(ix) * 3;
    const BYTE* p1 = p0 + d.rowSize;
    RGBQUAD out;
    out.rgbBlue = BYTE((wa * p0[0] + wb * p0[3] + wc * p1[0] + wdd * p1[3]) >> 8);
    out.rgbGreen = BYTE((wa * p0[1] + wb * p0[4] + wc * p1[1] + wdd * p1[4]) >> 8);
    out.rgbRed = BYTE((wa * p0[2] + wb * p0[5] + wc * p1[2] + wdd * p1[5]) >> 8);
    out.rgbReserved = 0;
    if (d.alpha) {
        const BYTE* a0 = d.alpha + size_t(iy) * d.width + ix;
        const BYTE* a1 = a0 + d.width;
        out.rgbReserved = BYTE((wa * a0[0] + wb * a0[1] + wc * a1[0] + wdd * a1[1]) >> 8);
    }
    return out;
}

inline unsigned FixedWeight(float frac)
{
    return unsigned(uint16_t(frac * 256.0f));
}

// Lanczos weights of the 12 taps around x (ix = floor(x)). For x >= 0 the weights depend only on
// the fraction x - ix, which is then exact, so a thread keeps the weights of the fractions it met
// last, one per slot, instead of taking 24 sines for every sample.
void LanczosWeights(long ix, float x, float* k)
{
    struct Entry {
        float fraction;
        float w[12];
    };
    constexpr int kSlots = 1 << 14;
    thread_local std::unique_ptr<Entry[]> memo;
    const bool keyed = x >= 0.0f && x < 4194304.0f;
    const float f = x - float(ix);
    Entry* e = nullptr;
    if (keyed) {
        if (!memo) {
            memo.reset(new Entry[kSlots]);
            for (int i = 0; i < kSlots; ++i)
                memo[i].fraction = -1.0f;
        }
        e = &memo[std::min(kSlots - 1, int(f * float(kSlots)))];
        if (e->fraction == f) {
            std::memcpy(k, e->w, sizeof(e->w));
            return;
        }
    }
    for (int i = 0; i < 12; ++i)
        k[i] = KernelLanczos(float(ix - 5 + i) - x);
    if (e) {
        e->fraction = f;
        std::memcpy(e->w, k, sizeof(e->w));
    }
}

// The taps of a neighbourhood that reaches outside a true-colour image, each row and column
// mapped once: by the overflow rule where it repeats the picture, else to the replacement.
template <int N>
struct MappedTaps {
    const BYTE* row[N];
    const BYTE* alphaRow[N];
    long col[N];
    v4f outside;

    v4f At(int i, int j) const
    {
        if (!row[j] || col[i] < 0)
            return outside;
        return Inside(i, j);
    }

    // A tap of a neighbourhood mapped by a repeating rule, which lands inside.
    v4f Inside(int i, int j) const { return PixelBytes(row[j] + 3 * col[i], alphaRow[j] ? alphaRow[j][col[i]] : 0); }
};

// Where a row or column index outside 0..n-1 goes by a repeating overflow rule: what
// MapOutsidePoint does to each coordinate.
inline long RepeatIndex(long v, long n, PxOverflow of)
{
    if (v >= 0 && v < n)
        return v;
    switch (of) {
    case PXOF_WRAP:
        v %= n;
        return v < 0 ? v + n : v;
    case PXOF_EDGE: return v < 0 ? 0 : n - 1;
    default: return v < 0 ? (-v) % n : n - (v % n) - 1;   // mirror
    }
}

// Maps the N x N neighbourhood from (x0, y0) of a true-colour image: rows and columns inside
// stay, those outside go where the overflow rule sends them (each axis maps on its own) or, for
// the rules that give one colour outside, to that colour.
template <int N>
MappedTaps<N> MapTaps(const DirectRows& d, long h, long x0, long y0, PxOverflow of, v4f outside)
{
    MappedTaps<N> t;
    const bool repeats = of == PXOF_WRAP || of == PXOF_EDGE || of == PXOF_MIRROR;
    t.outside = outside;
    for (int j = 0; j < N; ++j) {
        long py = y0 + j;
        if (repeats)
            py = RepeatIndex(py, h, of);
        const bool in = py >= 0 && py < h;
        t.row[j] = in ? d.bits + size_t(py) * d.rowSize : nullptr;
        t.alphaRow[j] = in && d.alpha ? d.alpha + size_t(py) * size_t(d.width) : nullptr;
    }
    for (int i = 0; i < N; ++i) {
        long px = x0 + i;
        if (repeats)
            px = RepeatIndex(px, d.width, of);
        t.col[i] = px >= 0 && px < d.width ? px : -1;
    }
    return t;
}

// The area averaging of GetAreaColorInterpolated for w > 1 and h > 1: corners, then the
// edges, then the inner pixels, each with the share of it that the area covers.
template <class Fetch>
v4f AreaSum(const PxRectF& area, long x1, long y1, long x2, long y2, Fetch fetch)
{
    const PxRectF lo = area.CrossSection(PxRectF(x1 - 0.5f, y1 - 0.5f, x1 + 0.5f, y1 + 0.5f));
    const PxRectF hi = area.CrossSection(PxRectF(x2 - 0.5f, y2 - 0.5f, x2 + 0.5f, y2 + 0.5f));
    const float wL = lo.Width(), hB = lo.Height(), wR = hi.Width(), hT = hi.Height();
    v4f s = {0.0f, 0.0f, 0.0f, 0.0f};
    s += fetch(x1, y1) * (wL * hB);
    s += fetch(x2, y1) * (wR * hB);
    s += fetch(x1, y2) * (wL * hT);
    s += fetch(x2, y2) * (wR * hT);
    for (long x = x1 + 1; x < x2; ++x) {
        s += fetch(x, y1) * hB;
        s += fetch(x, y2) * hT;
    }
    for (long y = y1 + 1; y < y2; ++y) {
        s += fetch(x1, y) * wL;
        s += fetch(x2, y) * wR;
    }
    for (long y = y1 + 1; y < y2; ++y)
        for (long x = x1 + 1; x < x2; ++x)
            s += fetch(x, y);
    return s;
}

} // namespace

// ---- Outside points ----

void PxImage::MapOutsidePoint(long& x, long& y, PxOverflow ofMethod) const
{
    const long w = long(GetWidth()), h = long(GetHeight());
    if (w <= 0 || h <= 0 || IsInside(x, y))
        return;
    switch (ofMethod) {
    case PXOF_WRAP:
        x %= w;
        if (x < 0)
            x += w;
        y %= h;
        if (y < 0)
            y += h;
        break;
    case PXOF_EDGE:
        x = std::clamp(x, 0L, w - 1);
        y = std::clamp(y, 0L, h - 1);
        break;
    case PXOF_MIRROR:
        if (x < 0)
            x = (-x) % w;
        else if (x >= w)
            x = w - (x % w) - 1;
        if (y < 0)
            y = (-y) % h;
        else if (y >= h)
            y = h - (y % h) - 1;
        break;
    default:
        break;
    }
}

void PxImage::MapOutsidePoint(float& x, float& y, PxOverflow ofMethod) const
{
    const float w = float(GetWidth()), h = float(GetHeight());
    if (w <= 0.0f || h <= 0.0f || (x >= 0.0f && x < w && y >= 0.0f && y < h))
        return;
    switch (ofMethod) {
    case PXOF_WRAP:
        x = std::fmod(x, w);
        if (x < 0.0f)
            x += w;
        y = std::fmod(y, h);
        if (y < 0.0f)
            y += h;
        break;
    case PXOF_EDGE:
        x = std::clamp(x, 0.0f, w - 1.0f);
        y = std::clamp(y, 0.0f, h - 1.0f);
        break;
    case PXOF_MIRROR:
        if (x < 0.0f)
            x = std::fmod(-x, w);
        else if (x >= w)
            x = w - (std::fmod(x, w) + 1.0f);
        if (y < 0.0f)
            y = std::fmod(-y, h);
        else if (y >= h)
            y = h - (std::fmod(y, h) + 1.0f);
        break;
    default:
        break;
    }
}

RGBQUAD PxImage::GetPixelColorAnywhere(long x, long y, PxOverflow ofMethod, const RGBQUAD* rplColor) const
{
    if (m_pDib && IsInside(x, y))
        return GetPixelColor(x, y, true);
    const RGBQUAD replacement = rplColor ? *rplColor : kWhiteTransparent;
    if (!m_pDib)
        return replacement;
    switch (ofMethod) {
    case PXOF_BACKGROUND:
        return m_info.nBkgndIndex >= 0 ? GetTransColor() : replacement;
    case PXOF_TRANSPARENT:
        if (m_pAlpha) {
            RGBQUAD c = replacement;
            c.rgbReserved = 0;
            return c;
        }
        return m_info.nBkgndIndex >= 0 ? GetTransColor() : replacement;
    case PXOF_WRAP:
    case PXOF_EDGE:
    case PXOF_MIRROR:
        MapOutsidePoint(x, y, ofMethod);
        return GetPixelColor(x, y, true);
    default:
        return replacement;
    }
}

void PxImage::AccumulateWeightedColor(RGBQUAD c, float weight, float& r, float& g, float& b, float& a)
{
    r += c.rgbRed * weight;
    g += c.rgbGreen * weight;
    b += c.rgbBlue * weight;
    a += c.rgbReserved * weight;
}

// ---- Sampling ----

namespace {

// What sampling reads of an image, gathered once for any number of points.
struct SampleSource {
    const PxImage& img;
    DirectRows rows;
    long w, h;
    PxOverflow of;
    const RGBQUAD* rpl;
    bool indexed;

    RGBQUAD outside;   // the colour of points outside under the one-colour rules

    SampleSource(const PxImage& image, PxOverflow overflow, const RGBQUAD* replacement)
        : img(image),
          rows{image.GetBits(0), image.GetRowSize(), image.AlphaGetPointer(0, 0), long(image.GetWidth())},
          w(long(image.GetWidth())), h(long(image.GetHeight())), of(overflow), rpl(replacement),
          indexed(image.IsIndexed()), outside(image.GetPixelColorAnywhere(-999, -999, overflow, replacement))
    {
    }

    bool OneColourOutside() const { return of == PXOF_COLOR || of == PXOF_BACKGROUND || of == PXOF_TRANSPARENT; }
    v4f Anywhere(long x, long y) const { return Quad(img.GetPixelColorAnywhere(x, y, of, rpl)); }
};

// Where the neighbourhood ix + lo .. ix + hi (and the same in y) lies wholly outside, the point
// goes where the overflow rule sends it; false when it has the one outside colour instead.
template <int lo, int hi>
bool PlacePoint(const SampleSource& s, float& x, float& y, long& ix, long& iy)
{
    ix = FloorIndex(x);
    iy = FloorIndex(y);
    if (ix + hi < 0 || ix + lo >= s.w || iy + hi < 0 || iy + lo >= s.h) {
        if (s.OneColourOutside())
            return false;
        s.img.MapOutsidePoint(x, y, s.of);
        ix = FloorIndex(x);
        iy = FloorIndex(y);
    }
    return true;
}

RGBQUAD SampleNearest(const SampleSource& s, float x, float y)
{
    return s.img.GetPixelColorAnywhere(TruncCoord(double(x) + 0.5), TruncCoord(double(y) + 0.5), s.of, s.rpl);
}

RGBQUAD SampleBilinear(const SampleSource& s, float x, float y)
{
    long ix, iy;
    if (!PlacePoint<0, 1>(s, x, y, ix, iy))
        return s.outside;
    if (!s.indexed && ix >= 0 && ix + 1 < s.w && iy >= 0 && iy + 1 < s.h)
        return BilinearFixed(s.rows, ix, iy, FixedWeight(x - float(ix)), FixedWeight(y - float(iy)));
    const float t1 = x - float(ix), t2 = y - float(iy);
    const float d = t1 * t2, b = t1 - d, c = t2 - d, a = 1.0f - t1 - c;
    const v4f sum = s.Anywhere(ix, iy) * a + s.Anywhere(ix + 1, iy) * b + s.Anywhere(ix, iy + 1) * c +
                    s.Anywhere(ix + 1, iy + 1) * d;
    return WeightedQuad(sum, s.rows.alpha != nullptr);
}

// The weighted sum over the N x N neighbourhood from ix - 1 (4 taps) or ix - 5 (12 taps).
template <int N, class Weights>
inline RGBQUAD SampleKernel(const SampleSource& s, float x, float y, Weights weights)
{
    constexpr int lo = N == 12 ? -5 : -1, hi = lo + N - 1;
    long ix, iy;
    if (!PlacePoint<lo, hi>(s, x, y, ix, iy))
        return s.outside;
    float kx[N], ky[N];
    weights(ix, x, kx);
    weights(iy, y, ky);
    v4f sum;
    if (!s.indexed && ix + lo >= 0 && ix + hi < s.w && iy + lo >= 0 && iy + hi < s.h) {
        sum = SparseKernelSum<N>(kx, ky, [&](int i, int j) { return s.rows.At(ix + lo + i, iy + lo + j); });
    } else if (s.indexed) {
        sum = KernelSum<N>(kx, ky, [&](int i, int j) { return s.Anywhere(ix + lo + i, iy + lo + j); });
    } else {
        const MappedTaps<N> taps = MapTaps<N>(s.rows, s.h, ix + lo, iy + lo, s.of, Quad(s.outside));
        if (s.OneColourOutside())
            sum = SparseKernelSum<N>(kx, ky, [&](int i, int j) { return taps.At(i, j); });
        else
            sum = SparseKernelSum<N>(kx, ky, [&](int i, int j) { return taps.Inside(i, j); });
    }
    // Alpha is a coverage: it is taken relative to the kernel's own weight, so a kernel whose
    // weights do not sum to one (sinc, Gaussian, Bessel) leaves an opaque neighbourhood opaque.
    if (!Weights::kUnitSum && s.rows.alpha) {
        float wx = 0.0f, wy = 0.0f;
        for (int i = 0; i < N; ++i) {
            wx += kx[i];
            wy += ky[i];
        }
        const float weight = wx * wy;
        if (weight > 0.01f)
            sum[3] /= weight;
    }
    return WeightedQuad(sum, s.rows.alpha != nullptr);
}

// Weight tables as types, so that each method's sampler is compiled with its weights inline.
// kUnitSum: the weights at any fraction sum to one. Lanczos weights come within a hair of one
// on either side, which is enough to take an opaque pixel's alpha down a step: its alpha is
// taken relative to the weights too.
template <Kernel K>
struct Weights4 {
    static constexpr bool kUnitSum = K != KernelSinc && K != KernelBlackman && K != KernelBessel &&
                                     K != KernelGaussian && K != KernelHanning && K != KernelPower &&
                                     K != KernelFlatHermite;
    void operator()(long i0, float x, float* k) const
    {
        for (int i = 0; i < 4; ++i)
            k[i] = K(float(i0 - 1 + i) - x);
    }
};

struct Weights12 {
    static constexpr bool kUnitSum = false;
    void operator()(long i0, float x, float* k) const { LanczosWeights(i0, x, k); }
};

template <Kernel K>
auto Sampler4(const SampleSource& s)
{
    return [&s](float x, float y) { return SampleKernel<4>(s, x, y, Weights4<K>{}); };
}

// Calls fn once with the sampler of a method (1..18): a callable (x, y) -> colour.
template <class Fn>
void WithSampler(int method, const SampleSource& s, Fn&& fn)
{
    switch (method) {
    case PXI_NEAREST: fn([&s](float x, float y) { return SampleNearest(s, x, y); }); return;
    case PXI_BILINEAR: fn([&s](float x, float y) { return SampleBilinear(s, x, y); }); return;
    case PXI_LANCZOS: fn([&s](float x, float y) { return SampleKernel<12>(s, x, y, Weights12{}); }); return;
    case PXI_BSPLINE: fn(Sampler4<KernelBSpline>(s)); return;
    case PXI_BICUBIC: fn(Sampler4<KernelCubic>(s)); return;
    case PXI_BICUBIC2: fn(Sampler4<KernelGeneralizedCubic>(s)); return;
    case PXI_BOX: fn(Sampler4<KernelBox>(s)); return;
    case PXI_HERMITE: fn(Sampler4<KernelHermite>(s)); return;
    case PXI_FLAT_HERMITE: fn(Sampler4<KernelFlatHermite>(s)); return;
    case PXI_SINC: fn(Sampler4<KernelSinc>(s)); return;
    case PXI_BLACKMAN: fn(Sampler4<KernelBlackman>(s)); return;
    case PXI_BESSEL: fn(Sampler4<KernelBessel>(s)); return;
    case PXI_GAUSSIAN: fn(Sampler4<KernelGaussian>(s)); return;
    case PXI_QUADRATIC: fn(Sampler4<KernelQuadratic>(s)); return;
    case PXI_MITCHELL: fn(Sampler4<KernelMitchell>(s)); return;
    case PXI_CATROM: fn(Sampler4<KernelCatmullRom>(s)); return;
    case PXI_HANNING: fn(Sampler4<KernelHanning>(s)); return;
    default: fn(Sampler4<KernelPower>(s)); return;
    }
}

} // namespace

RGBQUAD PxImage::GetPixelColorInterpolated(float x, float y, PxInterpolation inMethod, PxOverflow ofMethod,
                                           const RGBQUAD* rplColor) const
{
    if (!m_pDib)
        return GetPixelColorAnywhere(0, 0, ofMethod, rplColor);
    const SampleSource s(*this, ofMethod, rplColor);
    RGBQUAD c{};
    WithSampler(NormalMethod(inMethod), s, [&](auto sample) { c = sample(x, y); });
    return c;
}

void pointsample::SamplePoints(const PxImage& img, PxInterpolation method, PxOverflow overflow,
                               const RGBQUAD* replacement, const float* xs, const float* ys, long count, RGBQUAD* out)
{
    if (!img.IsValid()) {
        for (long i = 0; i < count; ++i)
            out[i] = img.GetPixelColorInterpolated(xs[i], ys[i], method, overflow, replacement);
        return;
    }
    const SampleSource s(img, overflow, replacement);
    WithSampler(NormalMethod(method), s, [&](auto sample) {
        for (long i = 0; i < count; ++i)
            out[i] = sample(xs[i], ys[i]);
    });
}

// ---- Fixed-point sampling of many points ----

namespace {

// Weights of a 4-tap kernel whose weights sum to one, at fractions in steps of 1/kSteps, in
// 14-bit fixed point; each set sums to exactly one so that a flat neighbourhood keeps its value.
struct FixedTable4 {
    static constexpr int kSteps = 1024;
    static constexpr int kBits = 14;
    int16_t w[kSteps + 1][4];

    explicit FixedTable4(Kernel k)
    {
        for (int q = 0; q <= kSteps; ++q) {
            const float f = float(q) / float(kSteps);
            int sum = 0, biggest = 0;
            for (int i = 0; i < 4; ++i) {
                w[q][i] = int16_t(std::lround(k(float(i - 1) - f) * float(1 << kBits)));
                sum += w[q][i];
                if (w[q][i] > w[q][biggest])
                    biggest = i;
            }
            w[q][biggest] = int16_t(w[q][biggest] + (1 << kBits) - sum);
        }
    }
};

template <Kernel K>
const FixedTable4* TableOf()
{
    static const FixedTable4 table(K);
    return &table;
}

// The table of the methods whose 4 weights are smooth in the fraction and sum to one; null for
// the others, which keep exact sampling.
const FixedTable4* FixedTableFor(int method)
{
    switch (method) {
    case PXI_BSPLINE: return TableOf<KernelBSpline>();
    case PXI_BICUBIC: return TableOf<KernelCubic>();
    case PXI_BICUBIC2: return TableOf<KernelGeneralizedCubic>();
    case PXI_HERMITE: return TableOf<KernelHermite>();
    case PXI_QUADRATIC: return TableOf<KernelQuadratic>();
    case PXI_MITCHELL: return TableOf<KernelMitchell>();
    case PXI_CATROM: return TableOf<KernelCatmullRom>();
    default: return nullptr;
    }
}

// Two weights side by side in every pair of 16-bit lanes, for _mm_madd_epi16.
inline __m128i WeightPair(int16_t a, int16_t b)
{
    return _mm_set1_epi32(int(uint32_t(uint16_t(a)) | uint32_t(uint16_t(b)) << 16));
}

// The weighted sum across one row of four taps (pixels as B, G, R, A bytes), as four 32-bit sums.
inline __m128i FixedAcross(__m128i taps, __m128i w01, __m128i w23)
{
    const __m128i zero = _mm_setzero_si128();
    // Channels of taps 0 and 1 interleaved (B0 B1 G0 G1 ...), then those of taps 2 and 3.
    const __m128i t01 = _mm_unpacklo_epi8(_mm_unpacklo_epi8(taps, _mm_srli_si128(taps, 4)), zero);
    const __m128i t23 = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_srli_si128(taps, 8), _mm_srli_si128(taps, 12)), zero);
    return _mm_add_epi32(_mm_madd_epi16(t01, w01), _mm_madd_epi16(t23, w23));
}

// A 4 x 4 neighbourhood, rows[j] its taps of row j: each row summed across, kept to 6 fraction
// bits, then the rows down. The result's four bytes are B, G, R, A.
inline uint32_t FixedSum(const int16_t* wx, const int16_t* wy, const __m128i* rows)
{
    constexpr int kAcross = FixedTable4::kBits - 6, kDown = FixedTable4::kBits + 6;
    const __m128i w01 = WeightPair(wx[0], wx[1]), w23 = WeightPair(wx[2], wx[3]);
    const __m128i half = _mm_set1_epi32(1 << (kAcross - 1));
    __m128i r[4];
    for (int j = 0; j < 4; ++j) {
        const __m128i across = _mm_srai_epi32(_mm_add_epi32(FixedAcross(rows[j], w01, w23), half), kAcross);
        r[j] = _mm_packs_epi32(across, across);
    }
    const __m128i down = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r[0], r[1]), WeightPair(wy[0], wy[1])),
                                       _mm_madd_epi16(_mm_unpacklo_epi16(r[2], r[3]), WeightPair(wy[2], wy[3])));
    // Like the float sums, a value a hair below a whole number counts as that number.
    const __m128i v = _mm_srai_epi32(_mm_add_epi32(down, _mm_set1_epi32(1 << (kDown - 8))), kDown);
    const __m128i words = _mm_packs_epi32(v, v);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

// Four alpha bytes moved to the top byte of four 32-bit lanes.
inline __m128i AlphaLanes(uint32_t four)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero), zero);
    return _mm_slli_epi32(wide, 24);
}

// Four neighbouring 3-byte pixels from p as B, G, R, 0 lanes; reads exactly 12 bytes.
inline __m128i FourPixels(const BYTE* p)
{
    uint64_t q0;
    uint32_t q1;
    std::memcpy(&q0, p, 8);
    std::memcpy(&q1, p + 8, 4);
    const uint32_t p0 = uint32_t(q0) & 0xFFFFFF, p1 = uint32_t(q0 >> 24) & 0xFFFFFF;
    const uint32_t p2 = uint32_t(q0 >> 48) | (q1 & 0xFF) << 16, p3 = q1 >> 8;
    return _mm_set_epi32(int(p3), int(p2), int(p1), int(p0));
}

inline RGBQUAD QuadOf(uint32_t bgra)
{
    RGBQUAD c;
    std::memcpy(&c, &bgra, 4);
    return c;
}

inline const int16_t* FixedWeights(const FixedTable4& table, float fraction)
{
    return table.w[std::min(FixedTable4::kSteps, int(fraction * float(FixedTable4::kSteps) + 0.5f))];
}

} // namespace

void pointsample::SamplePointsNear(const PxImage& img, PxInterpolation method, PxOverflow overflow,
                                   const RGBQUAD* replacement, const float* xs, const float* ys, long count,
                                   RGBQUAD* out)
{
    const FixedTable4* table = FixedTableFor(NormalMethod(method));
    if (!table || !img.IsValid() || img.IsIndexed()) {
        SamplePoints(img, method, overflow, replacement, xs, ys, count, out);
        return;
    }
    const SampleSource s(img, overflow, replacement);
    const long w = s.w, h = s.h;
    const size_t rowSize = s.rows.rowSize, width = size_t(w);
    const bool repeats = overflow == PXOF_WRAP || overflow == PXOF_EDGE || overflow == PXOF_MIRROR;
    WithSampler(NormalMethod(method), s, [&](auto sample) {
        for (long i = 0; i < count; ++i) {
            const float x = xs[i], y = ys[i];
            __m128i taps[4];
            if (x >= 1.0f && x < float(w - 2) && y >= 1.0f && y < float(h - 2)) {
                const long ix = long(x), iy = long(y);
                const BYTE* p = s.rows.bits + size_t(iy - 1) * rowSize + size_t(ix - 1) * 3;
                for (int j = 0; j < 4; ++j)
                    taps[j] = FourPixels(p + size_t(j) * rowSize);
                if (s.rows.alpha) {
                    const BYTE* a = s.rows.alpha + size_t(iy - 1) * width + size_t(ix - 1);
                    for (int j = 0; j < 4; ++j) {
                        uint32_t four;
                        std::memcpy(&four, a + size_t(j) * width, 4);
                        taps[j] = _mm_or_si128(taps[j], AlphaLanes(four));
                    }
                }
                out[i] = QuadOf(FixedSum(FixedWeights(*table, x - float(ix)), FixedWeights(*table, y - float(iy)), taps));
                continue;
            }
            // Near the edge under the one-colour rules, and NaN, take the exact rules.
            if (!repeats || x != x || y != y) {
                out[i] = sample(x, y);
                continue;
            }
            // A neighbourhood leaving the picture reads what the repeating rule puts there; one wholly
            // outside is first moved to where the rule sends its point.
            float px = x, py = y;
            long ix = FloorIndex(px), iy = FloorIndex(py);
            if (ix + 2 < 0 || ix - 1 >= w || iy + 2 < 0 || iy - 1 >= h) {
                img.MapOutsidePoint(px, py, overflow);
                ix = FloorIndex(px);
                iy = FloorIndex(py);
            }
            size_t col[4];
            for (int k = 0; k < 4; ++k)
                col[k] = size_t(RepeatIndex(ix - 1 + k, w, overflow));
            for (int j = 0; j < 4; ++j) {
                const size_t r = size_t(RepeatIndex(iy - 1 + j, h, overflow));
                uint32_t px4[4];
                for (int k = 0; k < 4; ++k) {
                    const BYTE* q = s.rows.bits + r * rowSize + 3 * col[k];
                    px4[k] = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 |
                             (s.rows.alpha ? uint32_t(s.rows.alpha[r * width + col[k]]) << 24 : 0u);
                }
                taps[j] = _mm_set_epi32(int(px4[3]), int(px4[2]), int(px4[1]), int(px4[0]));
            }
            out[i] = QuadOf(FixedSum(FixedWeights(*table, px - float(ix)), FixedWeights(*table, py - float(iy)), taps));
        }
    });
}

RGBQUAD PxImage::GetAreaColorInterpolated(float xc, float yc, float w, float h, PxInterpolation inMethod,
                                          PxOverflow ofMethod, const RGBQUAD* rplColor) const
{
    if (w <= 1.0f && h <= 1.0f)
        return GetPixelColorInterpolated(xc, yc, inMethod, ofMethod, rplColor);
    const PxRectF area(xc - w / 2.0f, yc - h / 2.0f, xc + w / 2.0f, yc + h / 2.0f);
    const long x1 = TruncCoord(area.x1 + 0.5f), y1 = TruncCoord(area.y1 + 0.5f);
    const long x2 = TruncCoord(area.x2 + 0.5f), y2 = TruncCoord(area.y2 + 0.5f);
    const bool alpha = m_pAlpha != nullptr;

    v4f s = {0.0f, 0.0f, 0.0f, 0.0f};
    if (w > 1.0f && h > 1.0f) {
        if (m_pDib && !IsIndexed() && x1 >= 0 && y1 >= 0 && x2 < long(GetWidth()) && y2 < long(GetHeight())) {
            const DirectRows rows{m_pBits, m_dwRowSize, m_pAlpha, long(GetWidth())};
            s = AreaSum(area, x1, y1, x2, y2, [&](long px, long py) { return rows.At(px, py); });
        } else {
            s = AreaSum(area, x1, y1, x2, y2,
                        [&](long px, long py) { return Quad(GetPixelColorAnywhere(px, py, ofMethod, rplColor)); });
        }
    } else {
        for (long y = y1; y <= y2; ++y)
            for (long x = x1; x <= x2; ++x) {
                const PxRectF part = area.CrossSection(PxRectF(x - 0.5f, y - 0.5f, x + 0.5f, y + 0.5f));
                const PxPointF c = part.Center();
                s += Quad(GetPixelColorInterpolated(c.x, c.y, inMethod, ofMethod, rplColor)) * part.Surface();
            }
    }
    return WeightedQuad(s * (1.0f / area.Surface()), alpha);
}

// ---- Resizes ----

namespace {

using rebuilt::BuildSized;

// Source column or row of a destination index under nearest sampling, kept inside the image.
std::vector<long> NearestIndexes(long n, float scale, long limit)
{
    std::vector<long> out(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i)
        out[size_t(i)] = std::min(long(float(i) * scale), limit - 1);
    return out;
}

// A resize to the same size: iDst (when given) gets a copy and the image stays as it is.
bool KeepSize(const PxImage& img, long newx, long newy, PxImage* iDst)
{
    if (newx != long(img.GetWidth()) || newy != long(img.GetHeight()))
        return false;
    if (iDst)
        iDst->Copy(img);
    return true;
}

// Fills the alpha of dst from the nearest source point of src, xs and ys source pixels a
// target pixel; with report the progress of src counts the rows.
void NearestAlpha(PxImage& src, PxImage& dst, float xs, float ys, bool report)
{
    const long w = long(src.GetWidth()), h = long(src.GetHeight());
    const long newx = long(dst.GetWidth()), newy = long(dst.GetHeight());
    const std::vector<long> sx = NearestIndexes(newx, xs, w);
    for (long y = 0; y < newy; ++y) {
        if (report)
            src.SetProgress(100 * y / newy);
        const BYTE* sa = src.AlphaGetPointer(0, std::min(long(float(y) * ys), h - 1));
        BYTE* da = dst.AlphaGetPointer(0, y);
        for (long x = 0; x < newx; ++x)
            da[x] = sa[sx[size_t(x)]];
    }
}

// How one source row or column of an integer area average is shared: weight `cur` (out of
// 1000) goes to destination index `index`, weight `next` to index + 1.
struct AreaShare {
    long index;
    int cur;
    int next;
};

std::vector<AreaShare> AreaShares(long n, float step)
{
    std::vector<AreaShare> out(static_cast<size_t>(n));
    float end = step - 1.0f;
    long index = 0;
    for (long i = 0; i < n; ++i) {
        if (float(i) < end) {
            out[size_t(i)] = AreaShare{index, 1000, 0};
            continue;
        }
        const int split = std::clamp(int((float(i) - end) * 1000.0f), 0, 1000);
        out[size_t(i)] = AreaShare{index, 1000 - split, split};
        ++index;
        end += step;
    }
    return out;
}

// Integer area averaging of a 24-bit reduction with an accuracy of 1000: every source pixel is
// shared between at most two destination columns and two destination rows, the share of a
// pixel split both ways being the product of its two weights divided by 1000, and every
// destination pixel is its sum divided by trunc(1000 xs ys). Destination rows are independent.
void AreaAverage24(const BYTE* sBits, DWORD sRow, long sw, long sh, BYTE* dBits, DWORD dRow, long dw, long dh,
                   float xs, float ys, PxSharedLong* progress)
{
    const std::vector<AreaShare> cols = AreaShares(sw, xs), rows = AreaShares(sh, ys);
    const int64_t scale = std::max<int64_t>(1, int64_t(1000.0f * xs * ys));

    // For every destination column: its first source column and the weights of its columns,
    // which are the column split off the previous one and then the columns of its own.
    std::vector<long> firstOf(size_t(dw) + 2, -1), lastOf(size_t(dw) + 2, -1);
    for (long x = 0; x < sw; ++x) {
        const size_t d = size_t(std::min(cols[size_t(x)].index, dw + 1));
        if (firstOf[d] < 0)
            firstOf[d] = x;
        lastOf[d] = x;
    }
    std::vector<long> colFirst(static_cast<size_t>(dw), 0), colCount(size_t(dw), 0), colOffset(size_t(dw), 0);
    std::vector<int> colWeights;
    for (long dx = 0; dx < dw; ++dx) {
        colOffset[size_t(dx)] = long(colWeights.size());
        const long start = dx > 0 && lastOf[size_t(dx - 1)] >= 0 ? lastOf[size_t(dx - 1)] : firstOf[size_t(dx)];
        const long end = lastOf[size_t(dx)] >= 0 ? lastOf[size_t(dx)] : start;
        if (start < 0)
            continue;
        colFirst[size_t(dx)] = start;
        for (long x = start; x <= end; ++x) {
            const AreaShare& c = cols[size_t(x)];
            colWeights.push_back(c.index == dx ? c.cur : c.index + 1 == dx ? c.next : 0);
            ++colCount[size_t(dx)];
        }
    }
    // For every destination row: the source rows that add to it.
    std::vector<long> rowFirst(static_cast<size_t>(dh), sh), rowLast(size_t(dh), -1);
    for (long y = 0; y < sh; ++y) {
        const AreaShare& r = rows[size_t(y)];
        for (long d : {r.index, r.next > 0 ? r.index + 1 : -1}) {
            if (d < 0 || d >= dh)
                continue;
            rowFirst[size_t(d)] = std::min(rowFirst[size_t(d)], y);
            rowLast[size_t(d)] = std::max(rowLast[size_t(d)], y);
        }
    }

    rowsplit::ForBlocks(dh, size_t(sw) * size_t(std::max(1.0f, ys)), rowsplit::Fields{progress, nullptr},
                            [&](long first, long last) {
        std::vector<int64_t> acc(size_t(dw) * 3);
        std::vector<int> scaled(colWeights.size());
        for (long d = first; d < last; ++d) {
            std::fill(acc.begin(), acc.end(), 0);
            for (long y = rowFirst[size_t(d)]; y <= rowLast[size_t(d)]; ++y) {
                const AreaShare& r = rows[size_t(y)];
                const int rw = r.index == d ? r.cur : r.index + 1 == d ? r.next : 0;
                if (rw == 0)
                    continue;
                const int* wts = colWeights.data();
                if (rw != 1000) {
                    for (size_t i = 0; i < colWeights.size(); ++i)
                        scaled[i] = colWeights[i] * rw / 1000;
                    wts = scaled.data();
                }
                const BYTE* s = sBits + size_t(y) * sRow;
                for (long dx = 0; dx < dw; ++dx) {
                    const BYTE* p = s + size_t(colFirst[size_t(dx)]) * 3;
                    const int* wt = wts + colOffset[size_t(dx)];
                    int64_t b = 0, g = 0, rr = 0;
                    for (long k = 0; k < colCount[size_t(dx)]; ++k, p += 3) {
                        b += int64_t(wt[k]) * p[0];
                        g += int64_t(wt[k]) * p[1];
                        rr += int64_t(wt[k]) * p[2];
                    }
                    acc[size_t(dx) * 3] += b;
                    acc[size_t(dx) * 3 + 1] += g;
                    acc[size_t(dx) * 3 + 2] += rr;
                }
            }
            BYTE* out = dBits + size_t(d) * dRow;
            for (size_t i = 0; i < acc.size(); ++i)
                out[i] = BYTE(std::min<int64_t>(255, acc[i] / scale));
        }
    });
}


// The source taps of every destination column (or row) of an area average: the pixels the area
// of width `size` centred on (d + 0.5) size - 0.5 covers, each with the share it covers divided by
// the area's width, in 14-bit fixed point summing to one. Indexes outside go where the repeating
// overflow rule sends them.
struct AreaTaps {
    static constexpr int kBits = 14;
    std::vector<long> first;     // first tap of each destination index
    std::vector<long> count;
    std::vector<long> index;     // source index of each tap, mapped inside
    std::vector<int32_t> weight;
};

AreaTaps AreaTapsOf(long dn, long sn, float size, PxOverflow of)
{
    AreaTaps t;
    t.first.resize(size_t(dn));
    t.count.resize(size_t(dn));
    std::vector<float> shares;
    for (long d = 0; d < dn; ++d) {
        const float c = (float(d) + 0.5f) * size - 0.5f;
        const float a1 = c - size / 2.0f, a2 = c + size / 2.0f;
        const long i1 = TruncCoord(a1 + 0.5f), i2 = TruncCoord(a2 + 0.5f);
        shares.clear();
        for (long i = i1; i <= i2; ++i) {
            const float lo = std::max(a1, float(i) - 0.5f), hi = std::min(a2, float(i) + 0.5f);
            shares.push_back(hi > lo ? hi - lo : 0.0f);
        }
        t.first[size_t(d)] = long(t.index.size());
        const float scale = float(1 << AreaTaps::kBits) / (a2 - a1);
        int32_t sum = 0;
        size_t biggest = t.weight.size();
        for (long i = i1; i <= i2; ++i) {
            const int32_t q = int32_t(std::lround(shares[size_t(i - i1)] * scale));
            if (q == 0)
                continue;
            if (biggest == t.weight.size() || q > t.weight[biggest])
                biggest = t.weight.size();
            t.index.push_back(RepeatIndex(i, sn, of));
            t.weight.push_back(q);
            sum += q;
        }
        // Rounding leftovers go to the largest share, so a flat area keeps its value exactly.
        if (biggest < t.weight.size())
            t.weight[biggest] += (1 << AreaTaps::kBits) - sum;
        t.count[size_t(d)] = long(t.index.size()) - t.first[size_t(d)];
    }
    return t;
}

// Area averaging of a true-colour reduction (both scales above 1) in two passes: each source row
// a block needs is averaged across into 16-bit values with 8 fraction bits, then those rows are
// averaged down. Rows of the result are independent, so blocks of them run on several cores.
void AreaAverageSeparable(const BYTE* sBits, DWORD sRow, long sw, long sh, BYTE* dBits, DWORD dRow, long dw,
                          long dh, float xs, float ys, PxOverflow of, const rowsplit::Fields& report)
{
    const AreaTaps cols = AreaTapsOf(dw, sw, xs, of), rows = AreaTapsOf(dh, sh, ys, of);
    constexpr int kDown = AreaTaps::kBits + 8;   // fraction bits of a sum of the down pass
    rowsplit::ForBlocks(dh, long(sw) * long(std::max(1.0f, ys)) * 3, report, [&](long first, long last) {
        // The taps of consecutive destination rows follow each other in the row table.
        const long t0 = rows.first[size_t(first)];
        const long t1 = rows.first[size_t(last - 1)] + rows.count[size_t(last - 1)];
        std::vector<uint16_t> across(size_t(std::max(0L, t1 - t0)) * size_t(dw) * 3);
        for (long t = t0; t < t1; ++t) {
            const BYTE* s = sBits + size_t(rows.index[size_t(t)]) * sRow;
            uint16_t* o = &across[size_t(t - t0) * size_t(dw) * 3];
            for (long dx = 0; dx < dw; ++dx) {
                const long f = cols.first[size_t(dx)], n = cols.count[size_t(dx)];
                const long* ix = &cols.index[size_t(f)];
                const int32_t* wt = &cols.weight[size_t(f)];
                int32_t b = 0, g = 0, r = 0;
                for (long k = 0; k < n; ++k) {
                    const BYTE* p = s + 3 * ix[k];
                    b += wt[k] * p[0];
                    g += wt[k] * p[1];
                    r += wt[k] * p[2];
                }
                constexpr int32_t half = 1 << (AreaTaps::kBits - 8 - 1);
                o[3 * dx] = uint16_t(std::min((b + half) >> (AreaTaps::kBits - 8), 65535));
                o[3 * dx + 1] = uint16_t(std::min((g + half) >> (AreaTaps::kBits - 8), 65535));
                o[3 * dx + 2] = uint16_t(std::min((r + half) >> (AreaTaps::kBits - 8), 65535));
            }
        }
        std::vector<uint32_t> acc(size_t(dw) * 3);
        for (long d = first; d < last; ++d) {
            std::fill(acc.begin(), acc.end(), 0u);
            const long f = rows.first[size_t(d)], n = rows.count[size_t(d)];
            for (long k = 0; k < n; ++k) {
                const uint32_t w = uint32_t(rows.weight[size_t(f + k)]);
                const uint16_t* a = &across[size_t(f + k - t0) * size_t(dw) * 3];
                for (size_t i = 0; i < acc.size(); ++i)
                    acc[i] += w * a[i];
            }
            // Like the float average, a sum a hair below a whole number counts as that number.
            constexpr uint32_t slack = 1u << (kDown - 8);
            BYTE* out = dBits + size_t(d) * dRow;
            for (size_t i = 0; i < acc.size(); ++i)
                out[i] = BYTE(std::min<uint32_t>(255, (acc[i] + slack) >> kDown));
        }
    });
}

} // namespace

bool PxImage::Resample(long newx, long newy, int mode, PxImage* iDst)
{
    if (newx == 0 || newy == 0 || !m_pDib)
        return false;
    const long w = long(GetWidth()), h = long(GetHeight());
    if (KeepSize(*this, newx, newy, iDst))
        return true;
    PxImage result;
    if (!BuildSized(result, *this, newx, newy))
        return Fail(result.GetLastError());
    const float xs = float(w) / float(newx), ys = float(h) / float(newy);
    const bool indexed = IsIndexed();
    const rowsplit::Fields report{&m_info.nProgress, &m_info.nEscape};
    BYTE* const dBits = result.m_pBits;
    const DWORD dRow = result.m_dwRowSize;
    // Indexed results store colours through the shared nearest-colour cache: one thread.
    auto eachRow = [&](auto&& body) {
        rowsplit::ForBlocks(newy, size_t(newx), report,
                                [&](long first, long last) {
                                    for (long y = first; y < last; ++y)
                                        body(y);
                                },
                                !indexed);
    };

    if (mode == 1) {
        const std::vector<long> sx = NearestIndexes(newx, xs, w);
        eachRow([&](long y) {
            const long sy = std::min(long(float(y) * ys), h - 1);
            BYTE* d = dBits + size_t(y) * dRow;
            const BYTE* s = m_pBits + size_t(sy) * m_dwRowSize;
            for (long x = 0; x < newx; ++x) {
                if (indexed)
                    result.SetPixelColorUnchecked(x, y, GetPixelColorUnchecked(sx[size_t(x)], sy, false), false);
                else
                    memcpy(d + 3 * x, s + 3 * sx[size_t(x)], 3);
            }
        });
    } else if (mode == 2) {
        // Cubic B-spline over the 4 x 4 neighbourhood, edges repeated.
        std::vector<long> cols(static_cast<size_t>(newx) * 4);
        std::vector<float> bx(static_cast<size_t>(newx) * 4);
        for (long x = 0; x < newx; ++x) {
            const float fx = float(x) * xs - 0.5f;
            const long ix = long(std::floor(fx));
            const float b = fx - float(ix);
            for (int n = -1; n <= 2; ++n) {
                bx[size_t(x) * 4 + size_t(n + 1)] = KernelBSpline(b - float(n));
                cols[size_t(x) * 4 + size_t(n + 1)] = std::clamp(ix + n, 0L, w - 1);
            }
        }
        const DirectRows direct{m_pBits, m_dwRowSize, nullptr, w};
        rowsplit::ForBlocks(newy, size_t(newx) * 16, report, [&](long first, long last) {
            std::unique_ptr<FloatRows> cache;
            if (!indexed)
                cache = std::make_unique<FloatRows>(direct, 4);
            for (long y = first; y < last; ++y) {
                const float fy = float(y) * ys - 0.5f;
                const long iy = long(std::floor(fy));
                const float a = fy - float(iy);
                float r1[4];
                long srow[4];
                const v4f* frow[4] = {};
                for (int m = -1; m <= 2; ++m) {
                    r1[m + 1] = KernelBSpline(float(m) - a);
                    srow[m + 1] = std::clamp(iy + m, 0L, h - 1);
                    if (cache)
                        frow[m + 1] = cache->Row(srow[m + 1]);
                }
                BYTE* d = dBits + size_t(y) * dRow;
                for (long x = 0; x < newx; ++x) {
                    const long* cx = &cols[size_t(x) * 4];
                    const float* wx = &bx[size_t(x) * 4];
                    v4f s = {0.0f, 0.0f, 0.0f, 0.0f};
                    for (int m = 0; m < 4; ++m)
                        for (int n = 0; n < 4; ++n) {
                            const v4f c = indexed ? Quad(GetPixelColorUnchecked(cx[n], srow[m], false)) : frow[m][cx[n]];
                            s += c * (r1[m] * wx[n]);
                        }
                    const RGBQUAD out = ClampedQuad(s, false);
                    if (indexed) {
                        result.SetPixelColorUnchecked(x, y, out, false);
                    } else {
                        d[3 * x] = out.rgbBlue;
                        d[3 * x + 1] = out.rgbGreen;
                        d[3 * x + 2] = out.rgbRed;
                    }
                }
            }
        }, !indexed);
    } else if (newx < w && newy < h && GetBpp() == 24) {
        AreaAverage24(m_pBits, m_dwRowSize, w, h, dBits, dRow, newx, newy, xs, ys, &m_info.nProgress);
    } else {
        // Bilinear on pixel corners.
        std::vector<long> ix(static_cast<size_t>(newx)), ix1(static_cast<size_t>(newx));
        std::vector<float> dxs(static_cast<size_t>(newx));
        for (long x = 0; x < newx; ++x) {
            const float fx = float(x) * xs;
            ix[size_t(x)] = std::min(long(fx), w - 1);
            ix1[size_t(x)] = std::min(w - 1, ix[size_t(x)] + 1);
            dxs[size_t(x)] = fx - float(ix[size_t(x)]);
        }
        eachRow([&](long y) {
            const float fy = float(y) * ys;
            const long iy = std::min(long(fy), h - 1), iy1 = std::min(h - 1, iy + 1);
            const float dy = fy - float(iy);
            const BYTE* r0 = m_pBits + size_t(iy) * m_dwRowSize;
            const BYTE* r1 = m_pBits + size_t(iy1) * m_dwRowSize;
            BYTE* d = dBits + size_t(y) * dRow;
            for (long x = 0; x < newx; ++x) {
                const long a = ix[size_t(x)], b = ix1[size_t(x)];
                const float dx = dxs[size_t(x)];
                v4f c1, c2, c3, c4;
                if (indexed) {
                    c1 = Quad(GetPixelColorUnchecked(a, iy, false));
                    c2 = Quad(GetPixelColorUnchecked(b, iy, false));
                    c3 = Quad(GetPixelColorUnchecked(a, iy1, false));
                    c4 = Quad(GetPixelColorUnchecked(b, iy1, false));
                } else {
                    c1 = Pixel(r0 + 3 * a, 0.0f);
                    c2 = Pixel(r0 + 3 * b, 0.0f);
                    c3 = Pixel(r1 + 3 * a, 0.0f);
                    c4 = Pixel(r1 + 3 * b, 0.0f);
                }
                const v4f m1 = c1 + (c3 - c1) * dy, m2 = c2 + (c4 - c2) * dy;
                const RGBQUAD out = ClampedQuad(m1 + (m2 - m1) * dx, false);
                if (indexed)
                    result.SetPixelColorUnchecked(x, y, out, false);
                else {
                    d[3 * x] = out.rgbBlue;
                    d[3 * x + 1] = out.rgbGreen;
                    d[3 * x + 2] = out.rgbRed;
                }
            }
        });
    }

    if (m_pAlpha) {
        if (!result.AlphaCreate(255))
            return false;
        NearestAlpha(*this, result, xs, ys, false);
    }
    return (iDst ? iDst : this)->Transfer(result);
}

bool PxImage::ResampleEx(long newx, long newy, PxInterpolation inMethod, PxOverflow ofMethod, PxImage* iDst,
                         bool disableAveraging)
{
    if (newx <= 0 || newy <= 0 || !m_pDib)
        return false;
    const long w = long(GetWidth()), h = long(GetHeight());
    if (KeepSize(*this, newx, newy, iDst))
        return true;
    PxImage result;
    if (!BuildSized(result, *this, newx, newy))
        return Fail(result.GetLastError());
    if (m_pAlpha && !result.AlphaCreate(255))
        return Fail(result.GetLastError());

    const float xs = float(w) / float(newx), ys = float(h) / float(newy);
    const bool indexed = IsIndexed();
    const bool pointwise = (xs <= 1.0f && ys <= 1.0f) || disableAveraging;
    const int method = NormalMethod(inMethod);
    std::vector<float> sxs(static_cast<size_t>(newx));
    for (long x = 0; x < newx; ++x)
        sxs[size_t(x)] = (float(x) + 0.5f) * xs - 0.5f;

    // Per-column state of the direct kernel paths: floor index and its weights.
    const int taps = method == PXI_BILINEAR ? 2 : method == PXI_LANCZOS ? 12 : 4;
    const int lo = method == PXI_BILINEAR ? 0 : method == PXI_LANCZOS ? -5 : -1;
    const Kernel kernel = method == PXI_BILINEAR || method == PXI_NEAREST ? nullptr : KernelFor(method);
    std::vector<long> ixs(static_cast<size_t>(newx));
    std::vector<float> kxs;
    std::vector<unsigned> wt1s(static_cast<size_t>(newx));
    if (pointwise && !indexed) {
        if (kernel)
            kxs.resize(size_t(newx) * size_t(taps));
        for (long x = 0; x < newx; ++x) {
            const float sx = sxs[size_t(x)];
            const long ix = FloorIndex(sx);
            ixs[size_t(x)] = ix;
            wt1s[size_t(x)] = FixedWeight(sx - float(ix));
            for (int i = 0; kernel && i < taps; ++i)
                kxs[size_t(x) * size_t(taps) + size_t(i)] = kernel(float(ix + lo + i) - sx);
        }
    }

    const rowsplit::Fields report{&m_info.nProgress, &m_info.nEscape};
    const bool repeats = ofMethod == PXOF_WRAP || ofMethod == PXOF_EDGE || ofMethod == PXOF_MIRROR;
    if (!pointwise && !indexed && repeats && xs > 1.0f && ys > 1.0f) {
        AreaAverageSeparable(m_pBits, m_dwRowSize, w, h, result.m_pBits, result.m_dwRowSize, newx, newy, xs, ys,
                             ofMethod, report);
        if (m_pAlpha)
            NearestAlpha(*this, result, xs, ys, true);
        return (iDst ? iDst : this)->Transfer(result);
    }

    const DirectRows rows{m_pBits, m_dwRowSize, m_pAlpha, w};
    auto sampleRow = [&](long y, FloatRows* cache) {
        const float sy = (float(y) + 0.5f) * ys - 0.5f;
        BYTE* d = result.m_pBits + size_t(y) * result.m_dwRowSize;
        BYTE* da = result.m_pAlpha ? result.m_pAlpha + size_t(y) * newx : nullptr;
        if (!pointwise) {
            for (long x = 0; x < newx; ++x) {
                const RGBQUAD c = GetAreaColorInterpolated(sxs[size_t(x)], sy, xs, ys, inMethod, ofMethod, nullptr);
                if (indexed) {
                    result.SetPixelColorUnchecked(x, y, c, true);
                } else {
                    d[3 * x] = c.rgbBlue;
                    d[3 * x + 1] = c.rgbGreen;
                    d[3 * x + 2] = c.rgbRed;
                }
            }
            return;
        }
        if (indexed) {
            for (long x = 0; x < newx; ++x)
                result.SetPixelColorUnchecked(
                    x, y, GetPixelColorInterpolated(sxs[size_t(x)], sy, inMethod, ofMethod, nullptr), true);
            return;
        }
        const long iy = FloorIndex(sy);
        const bool rowInside = iy + lo >= 0 && iy + lo + taps - 1 < h;
        float ky[12];
        for (int j = 0; kernel && j < taps; ++j)
            ky[j] = kernel(float(iy + lo + j) - sy);
        const unsigned wt2 = FixedWeight(sy - float(iy));
        const v4f* frows[12] = {};
        if (kernel && rowInside)
            for (int j = 0; j < taps; ++j)
                frows[j] = cache->Row(iy + lo + j);
        for (long x = 0; x < newx; ++x) {
            const long ix = ixs[size_t(x)];
            RGBQUAD c;
            if (method != PXI_NEAREST && rowInside && ix + lo >= 0 && ix + lo + taps - 1 < w) {
                if (!kernel) {
                    c = BilinearFixed(rows, ix, iy, wt1s[size_t(x)], wt2);
                } else {
                    const float* kx = &kxs[size_t(x) * size_t(taps)];
                    const long x0 = ix + lo;
                    const v4f s = taps == 4 ? KernelSum<4>(kx, ky, [&](int i, int j) { return frows[j][x0 + i]; })
                                            : KernelSum<12>(kx, ky, [&](int i, int j) { return frows[j][x0 + i]; });
                    c = ClampedQuad(s, m_pAlpha != nullptr);
                }
            } else {
                c = GetPixelColorInterpolated(sxs[size_t(x)], sy, inMethod, ofMethod, nullptr);
            }
            d[3 * x] = c.rgbBlue;
            d[3 * x + 1] = c.rgbGreen;
            d[3 * x + 2] = c.rgbRed;
            if (da)
                da[x] = c.rgbReserved;
        }
    };
    rowsplit::ForBlocks(newy, size_t(newx) * size_t(pointwise ? taps * taps : 4),
                            rowsplit::Fields{&m_info.nProgress, &m_info.nEscape},
                            [&](long first, long last) {
                                std::unique_ptr<FloatRows> cache;
                                if (pointwise && kernel && !indexed)
                                    cache = std::make_unique<FloatRows>(rows, taps);
                                for (long y = first; y < last; ++y)
                                    sampleRow(y, cache.get());
                            },
                            !indexed);

    // Only the direct true-colour path samples alpha; otherwise it comes from the nearest pixel.
    if (m_pAlpha && (!pointwise || indexed))
        NearestAlpha(*this, result, xs, ys, true);
    return (iDst ? iDst : this)->Transfer(result);
}
