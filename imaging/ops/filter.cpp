// PxImage neighbourhood filters: convolution, erode, dilate, edge, median, contour, jitter,
// noise, and the separable Gaussian and edge-preserving selective blurs.

// The tap loops below only vectorise with the full vectoriser (the default -O2 cost model
// declines loops that need a remainder), so this file asks for it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

#include "PxImage.h"
#include "ArgumentLimits.h"

#include "ColourMath.h"
#include "PixelArea.h"
#include "PxRandom.h"
#include "RowSplit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// The tap loops also get an AVX2 build chosen at load time where the processor has it. AVX2
// brings no fused multiply-add, so both builds round every sum the same way.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define PX_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PX_VECTOR_CLONES
#endif

namespace {

using colourmath::ClampByte;

// The square window of a size argument: offsets lo..hi, an even size reaching further down/left.
struct Window {
    long lo, hi;
    explicit Window(long size) : lo(-(size / 2)), hi(size - size / 2 - 1) {}
};

// Bytes per pixel of the raw-byte paths: 3 for true colour, 1 for 8-bit grey, 0 otherwise.
long ByteStep(const PxImage& img)
{
    if (img.GetBpp() == 24)
        return 3;
    if (img.GetBpp() == 8 && img.IsGrayScale())
        return 1;
    return 0;
}

bool CopyFailed(PxImage& self, const PxImage& copy)
{
    if (copy.IsValid())
        return false;
    self.SetLastError(copy.GetLastError());
    return true;
}

// Drives the rows of a working-copy filter: the area, progress and escape of the common frame.
// rowFn(y) writes row y of the copy; it runs on several cores when parallel is set.
template <class RowFn>
void ForAreaRows(PxImage& img, const pixelarea::Area& area, bool parallel, bool escape, RowFn&& rowFn)
{
    auto progress = [&](long p) { img.SetProgress(p); };
    auto escaped = [&] { return escape && img.GetEscape() != 0; };
    if (!parallel) {
        for (long y = area.bottom; y < area.top; ++y) {
            progress((y - area.bottom) * 100 / area.Height());
            if (escaped())
                return;
            rowFn(y);
        }
        return;
    }
    rowsplit::ForLines(area.bottom, area.top, area.Width() * 9, rowFn, progress, escaped);
}

long FinishConvolution(long sum, long cur, long tot, long factor, long offset)
{
    long v;
    if (factor == 0 || cur == 0)
        v = sum + offset;
    else if (cur == tot)
        v = sum / factor + offset;
    else
        v = (sum * tot) / (cur * factor) + offset;
    return ClampByte(v);
}

// acc[j] += e * src[j]: the interior taps of the convolution, one kernel entry at a time.
PX_VECTOR_CLONES void MultiplyAdd(int32_t* __restrict acc, const BYTE* __restrict src, int32_t e, long n)
{
    for (long j = 0; j < n; ++j)
        acc[j] += e * int32_t(src[j]);
}

// Interior results, whose windows hold the whole kernel: sum / factor + offset, clamped. The
// quotient of two integers in double precision truncates exactly as integer division does.
PX_VECTOR_CLONES void FinishRow(const int32_t* __restrict acc, BYTE* __restrict out, long n, long factor, long offset, long tot)
{
    const int32_t off = int32_t(offset);
    if (factor == 0 || tot == 0 || factor == 1) {
        for (long j = 0; j < n; ++j) {
            const int32_t v = acc[j] + off;
            out[j] = BYTE(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
        return;
    }
    const double f = double(factor);
    for (long j = 0; j < n; ++j) {
        const int32_t v = int32_t(double(acc[j]) / f) + off;
        out[j] = BYTE(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

// One convolved value at (x, y) of byte channel c, for pixels whose window leaves the image.
long ConvolveEdge(const PxImage& img, long b, long x, long y, long c, const int32_t* kernel,
                  long size, long factor, long offset, long tot)
{
    const Window win(size);
    const long w = img.GetWidth(), h = img.GetHeight();
    long sum = 0, cur = 0;
    for (long dy = win.lo; dy <= win.hi; ++dy) {
        const long yy = y + dy;
        if (yy < 0 || yy >= h)
            continue;
        const BYTE* row = img.GetBits(DWORD(yy));
        for (long dx = win.lo; dx <= win.hi; ++dx) {
            const long xx = x + dx;
            if (xx < 0 || xx >= w)
                continue;
            const long e = kernel[(dx - win.lo) + size * (dy - win.lo)];
            sum += e * row[xx * b + c];
            cur += e;
        }
    }
    return FinishConvolution(sum, cur, tot, factor, offset);
}

// Convolution on raw bytes (true colour, or the indexes of an identity grey palette).
void ConvolveBytes(PxImage& img, PxImage& out, const pixelarea::Area& area, long b,
                   const int32_t* kernel, long size, long factor, long offset, long tot)
{
    const Window win(size);
    const long w = img.GetWidth(), h = img.GetHeight();
    const long xIn0 = std::max(area.left, -win.lo), xIn1 = std::min(area.right, w - win.hi);
    ForAreaRows(img, area, true, true, [&](long y) {
        BYTE* dst = out.GetBits(DWORD(y));
        const BYTE* sel = pixelarea::SelectionRow(img, y);
        const bool rowInside = y + win.lo >= 0 && y + win.hi < h;
        long x0 = area.left, x1 = area.right;
        if (rowInside && xIn0 < xIn1) {
            const long j0 = xIn0 * b, j1 = xIn1 * b, n = j1 - j0;
            thread_local std::vector<int32_t> acc;
            thread_local std::vector<BYTE> res;
            acc.assign(size_t(n), 0);
            res.resize(size_t(n));
            for (long dy = win.lo; dy <= win.hi; ++dy) {
                const BYTE* src = img.GetBits(DWORD(y + dy)) + j0;
                for (long dx = win.lo; dx <= win.hi; ++dx) {
                    const int32_t e = kernel[(dx - win.lo) + size * (dy - win.lo)];
                    if (e != 0)
                        MultiplyAdd(acc.data(), src + dx * b, e, n);
                }
            }
            FinishRow(acc.data(), res.data(), n, factor, offset, tot);
            if (!sel) {
                std::memcpy(dst + j0, res.data(), size_t(n));
            } else {
                for (long x = xIn0; x < xIn1; ++x)
                    if (sel[x])
                        std::memcpy(dst + x * b, res.data() + (x - xIn0) * b, size_t(b));
            }
            x1 = xIn0;  // the left border; the right border follows below
            for (long x = xIn1; x < area.right; ++x)
                if (!sel || sel[x])
                    for (long c = 0; c < b; ++c)
                        dst[x * b + c] = BYTE(ConvolveEdge(img, b, x, y, c, kernel, size, factor, offset, tot));
        }
        for (long x = x0; x < x1; ++x)
            if (!sel || sel[x])
                for (long c = 0; c < b; ++c)
                    dst[x * b + c] = BYTE(ConvolveEdge(img, b, x, y, c, kernel, size, factor, offset, tot));
    });
}

// Convolution through colours, for palettes that are not an identity grey ramp and small depths.
void ConvolveColours(PxImage& img, PxImage& out, const pixelarea::Area& area, const int32_t* kernel,
                     long size, long factor, long offset, long tot)
{
    const Window win(size);
    const long w = img.GetWidth(), h = img.GetHeight();
    ForAreaRows(img, area, false, true, [&](long y) {
        for (long x = area.left; x < area.right; ++x) {
            if (!img.SelectionIsInsideUnchecked(x, y))
                continue;
            long sr = 0, sg = 0, sb = 0, cur = 0;
            for (long dy = win.lo; dy <= win.hi; ++dy) {
                for (long dx = win.lo; dx <= win.hi; ++dx) {
                    const long xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h)
                        continue;
                    const long e = kernel[(dx - win.lo) + size * (dy - win.lo)];
                    const RGBQUAD c = img.GetPixelColorUnchecked(xx, yy, false);
                    sr += e * c.rgbRed;
                    sg += e * c.rgbGreen;
                    sb += e * c.rgbBlue;
                    cur += e;
                }
            }
            RGBQUAD c{BYTE(FinishConvolution(sb, cur, tot, factor, offset)),
                      BYTE(FinishConvolution(sg, cur, tot, factor, offset)),
                      BYTE(FinishConvolution(sr, cur, tot, factor, offset)), 0};
            out.SetPixelColorUnchecked(x, y, c, false);
        }
    });
}

// mn[j] = min(mn[j], src[j]) and mx[j] = max(mx[j], src[j]) along one run of bytes.
PX_VECTOR_CLONES void MinMaxRun(BYTE* __restrict mn, BYTE* __restrict mx, const BYTE* __restrict src, long n)
{
    for (long j = 0; j < n; ++j) {
        mn[j] = std::min(mn[j], src[j]);
        mx[j] = std::max(mx[j], src[j]);
    }
}

// Per-channel minimum and maximum over the window of each pixel; fn(min, max) gives the result.
template <class Fn>
void MinMaxBytes(PxImage& img, PxImage& out, const pixelarea::Area& area, long b, long size, Fn&& fn)
{
    const Window win(size);
    const long w = img.GetWidth(), h = img.GetHeight();
    ForAreaRows(img, area, true, true, [&](long y) {
        thread_local std::vector<BYTE> lo, hi;
        const long j0 = area.left * b, j1 = area.right * b;
        lo.assign(size_t(j1 - j0), 255);
        hi.assign(size_t(j1 - j0), 0);
        BYTE* mn = lo.data() - j0;
        BYTE* mx = hi.data() - j0;
        const long xIn0 = std::max(area.left, -win.lo), xIn1 = std::min(area.right, w - win.hi);
        for (long dy = win.lo; dy <= win.hi; ++dy) {
            if (y + dy < 0 || y + dy >= h)
                continue;
            const BYTE* src = img.GetBits(DWORD(y + dy));
            for (long dx = win.lo; dx <= win.hi; ++dx) {
                if (xIn0 < xIn1)
                    MinMaxRun(mn + xIn0 * b, mx + xIn0 * b, src + dx * b + xIn0 * b, (xIn1 - xIn0) * b);
                for (long x = area.left; x < area.right; ++x) {
                    if (x >= xIn0 && x < xIn1)
                        continue;
                    const long xx = x + dx;
                    if (xx < 0 || xx >= w)
                        continue;
                    for (long c = 0; c < b; ++c) {
                        mn[x * b + c] = std::min(mn[x * b + c], src[xx * b + c]);
                        mx[x * b + c] = std::max(mx[x * b + c], src[xx * b + c]);
                    }
                }
            }
        }
        BYTE* dst = out.GetBits(DWORD(y));
        const BYTE* sel = pixelarea::SelectionRow(img, y);
        for (long x = area.left; x < area.right; ++x)
            if (!sel || sel[x])
                for (long c = 0; c < b; ++c)
                    dst[x * b + c] = fn(mn[x * b + c], mx[x * b + c]);
    });
}

template <class Fn>
void MinMaxColours(PxImage& img, PxImage& out, const pixelarea::Area& area, long size, Fn&& fn)
{
    const Window win(size);
    const long w = img.GetWidth(), h = img.GetHeight();
    ForAreaRows(img, area, false, true, [&](long y) {
        for (long x = area.left; x < area.right; ++x) {
            if (!img.SelectionIsInsideUnchecked(x, y))
                continue;
            BYTE mn[3] = {255, 255, 255}, mx[3] = {0, 0, 0};
            for (long dy = win.lo; dy <= win.hi; ++dy)
                for (long dx = win.lo; dx <= win.hi; ++dx) {
                    const long xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h)
                        continue;
                    const RGBQUAD c = img.GetPixelColorUnchecked(xx, yy, false);
                    const BYTE v[3] = {c.rgbBlue, c.rgbGreen, c.rgbRed};
                    for (int k = 0; k < 3; ++k) {
                        mn[k] = std::min(mn[k], v[k]);
                        mx[k] = std::max(mx[k], v[k]);
                    }
                }
            RGBQUAD c{fn(mn[0], mx[0]), fn(mn[1], mx[1]), fn(mn[2], mx[2]), 0};
            out.SetPixelColorUnchecked(x, y, c, false);
        }
    });
}

// Sort key of the median: luminance first, the colour itself after it.
inline uint32_t MedianKey(RGBQUAD c)
{
    const uint32_t lum = uint32_t(colourmath::Luminance(c.rgbRed, c.rgbGreen, c.rgbBlue));
    return (lum << 24) | (uint32_t(c.rgbRed) << 16) | (uint32_t(c.rgbGreen) << 8) | c.rgbBlue;
}

inline RGBQUAD KeyColour(uint32_t k)
{
    return RGBQUAD{BYTE(k), BYTE(k >> 8), BYTE(k >> 16), 0};
}

inline void Order(uint32_t& a, uint32_t& b)
{
    const uint32_t lo = std::min(a, b), hi = std::max(a, b);
    a = lo;
    b = hi;
}

// The fifth smallest of nine keys by a fixed exchange network.
inline uint32_t MedianOf9(uint32_t* p)
{
    Order(p[1], p[2]); Order(p[4], p[5]); Order(p[7], p[8]);
    Order(p[0], p[1]); Order(p[3], p[4]); Order(p[6], p[7]);
    Order(p[1], p[2]); Order(p[4], p[5]); Order(p[7], p[8]);
    Order(p[0], p[3]); Order(p[5], p[8]); Order(p[4], p[7]);
    Order(p[3], p[6]); Order(p[1], p[4]); Order(p[2], p[5]);
    Order(p[4], p[7]); Order(p[4], p[2]); Order(p[6], p[4]);
    Order(p[4], p[2]);
    return p[4];
}

// Keys of one row for the median: a true-colour row or grey indexes.
void RowKeys(const PxImage& img, long y, long b, uint32_t* keys)
{
    const long w = img.GetWidth();
    const BYTE* row = img.GetBits(DWORD(y));
    if (b == 3) {
        for (long x = 0; x < w; ++x, row += 3)
            keys[x] = MedianKey(RGBQUAD{row[0], row[1], row[2], 0});
    } else if (b == 1) {
        for (long x = 0; x < w; ++x)
            keys[x] = MedianKey(RGBQUAD{row[x], row[x], row[x], 0});
    } else {
        for (long x = 0; x < w; ++x)
            keys[x] = MedianKey(img.GetPixelColorUnchecked(x, y, false));
    }
}

// GaussianBlur pass helpers. The interior sums run tap by tap from 0 in single precision, which
// gives exactly the sums of the weight-times-value table.
inline BYTE BlurByte(float sum)
{
    const long v = long(sum + 0.5f);
    return BYTE(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Positions whose window leaves the line: only the taps inside, renormalised by their weight.
inline BYTE BlurEdge(const float* kernel, long n, const BYTE* src, long stride, long pos, long len)
{
    const long m = n / 2;
    float s = 0.0f, wsum = 0.0f;
    for (long i = 0; i < n; ++i) {
        const long p = pos + i - m;
        if (p < 0 || p >= len)
            continue;
        s += float(src[p * stride]) * kernel[i];
        wsum += kernel[i];
    }
    return BlurByte(wsum != 0.0f ? s / wsum : 0.0f);
}

// One line of len pixels of b bytes, laid out contiguously.
PX_VECTOR_CLONES void BlurRow(const float* kernel, long n, const BYTE* src, BYTE* dst, long len, long b)
{
    const long m = n / 2;
    const long inner0 = n > len ? len : m, inner1 = n > len ? len : len - m;
    for (long p = 0; p < inner0; ++p)
        for (long c = 0; c < b; ++c)
            dst[p * b + c] = BlurEdge(kernel, n, src + c, b, p, len);
    if (inner1 > inner0) {
        thread_local std::vector<float> acc;
        const long j0 = inner0 * b, j1 = inner1 * b;
        if (acc.size() < size_t(j1 - j0))
            acc.resize(size_t(j1 - j0));
        float* a = acc.data() - j0;
        // The first tap sets the sums (0 + v is v exactly), the others add to them.
        for (long i = 0; i < n; ++i) {
            const float k = kernel[i];
            const BYTE* s = src + (i - m) * b;
            if (i == 0)
                for (long j = j0; j < j1; ++j)
                    a[j] = float(s[j]) * k;
            else
                for (long j = j0; j < j1; ++j)
                    a[j] += float(s[j]) * k;
        }
        for (long j = j0; j < j1; ++j)
            dst[j] = BlurByte(a[j]);
    }
    for (long p = std::max(inner1, inner0); p < len; ++p)
        for (long c = 0; c < b; ++c)
            dst[p * b + c] = BlurEdge(kernel, n, src + c, b, p, len);
}

// One output row of the column pass from the n row-blurred rows around it (null where a row
// lies outside the picture): the full window in strips that stay in the first-level cache,
// else the taps inside renormalised by their weight, as BlurEdge does down a column.
PX_VECTOR_CLONES void BlurColumnRow(const float* kernel, long n, const BYTE* const* taps, BYTE* dst, long bytes)
{
    bool whole = true;
    for (long i = 0; i < n; ++i)
        whole = whole && taps[i];
    if (!whole) {
        for (long j = 0; j < bytes; ++j) {
            float s = 0.0f, wsum = 0.0f;
            for (long i = 0; i < n; ++i) {
                if (!taps[i])
                    continue;
                s += float(taps[i][j]) * kernel[i];
                wsum += kernel[i];
            }
            dst[j] = BlurByte(wsum != 0.0f ? s / wsum : 0.0f);
        }
        return;
    }
    constexpr long kStrip = 1024;
    float acc[kStrip];
    for (long j0 = 0; j0 < bytes; j0 += kStrip) {
        const long width = std::min(kStrip, bytes - j0);
        for (long j = 0; j < width; ++j)
            acc[j] = float(taps[0][j0 + j]) * kernel[0];
        for (long i = 1; i < n; ++i) {
            const float k = kernel[i];
            const BYTE* s = taps[i] + j0;
            for (long j = 0; j < width; ++j)
                acc[j] += float(s[j]) * k;
        }
        for (long j = 0; j < width; ++j)
            dst[j0 + j] = BlurByte(acc[j]);
    }
}

// The two passes of GaussianBlur fused over bands of rows: each band keeps the row-blurred rows
// its column sums need in a ring, so no whole-picture intermediate exists. The target may be
// the source itself: a band writes a row only after the rows it still reads, and the rows it
// reads of its neighbours are saved before any band starts.
class BandBlur {
public:
    BandBlur(const float* kernel, long n, const PxImage& src, PxImage& dst)
        : m_kernel(kernel), m_n(n), m_m(n / 2), m_src(src), m_dst(dst), m_h(long(src.GetHeight())),
          m_w(long(src.GetWidth())), m_b(long(src.GetBpp()) / 8), m_bytes(m_w * m_b)
    {
    }

    // Splits the rows into bands for `workers` threads and saves the source rows each band
    // reads beyond its own when the blur writes over its source.
    void Plan(int workers)
    {
        const long minRows = std::max(4 * m_n, 16L);
        m_bands = std::clamp(m_h / minRows, 1L, long(workers) * 3);
        m_inPlace = &m_src == &m_dst;
        if (!m_inPlace || m_bands == 1)
            return;
        m_halo.assign(size_t(m_bands) * size_t(2 * m_m) * size_t(m_bytes), 0);
        for (long band = 0; band < m_bands; ++band) {
            const long a = First(band), b = First(band + 1);
            for (long k = 0; k < m_m; ++k) {
                if (a - m_m + k >= 0)
                    std::memcpy(Halo(band, k), m_src.GetBits(DWORD(a - m_m + k)), size_t(m_bytes));
                if (b + k < m_h)
                    std::memcpy(Halo(band, m_m + k), m_src.GetBits(DWORD(b + k)), size_t(m_bytes));
            }
        }
    }

    long Bands() const { return m_bands; }
    long First(long band) const { return band * m_h / m_bands; }

    // Blurs the rows of one band into the target; sel (may be null) keeps unselected pixels.
    void Run(long band, const PxImage* selectionOf)
    {
        const long a = First(band), b = First(band + 1);
        std::vector<BYTE> ring(size_t(m_n) * size_t(m_bytes));
        std::vector<BYTE> out(selectionOf ? size_t(m_bytes) : 0);
        std::vector<const BYTE*> taps(static_cast<size_t>(m_n));
        const size_t rowSize = m_dst.GetRowSize();
        auto slot = [&](long y) { return ring.data() + size_t(y % m_n) * size_t(m_bytes); };
        // Row-blurred rows from a - m up to y + m are in the ring when row y is written.
        for (long y = std::max(0L, a - m_m); y < std::min(m_h, a + m_m); ++y)
            BlurRow(m_kernel, m_n, SourceRow(band, a, b, y), slot(y), m_w, m_b);
        for (long y = a; y < b; ++y) {
            if (y + m_m < m_h)
                BlurRow(m_kernel, m_n, SourceRow(band, a, b, y + m_m), slot(y + m_m), m_w, m_b);
            for (long i = 0; i < m_n; ++i) {
                const long t = y + i - m_m;
                taps[size_t(i)] = t >= 0 && t < m_h ? slot(t) : nullptr;
            }
            BYTE* row = m_dst.GetBits(DWORD(y));
            if (!selectionOf) {
                BlurColumnRow(m_kernel, m_n, taps.data(), row, m_bytes);
            } else {
                BlurColumnRow(m_kernel, m_n, taps.data(), out.data(), m_bytes);
                const BYTE* sel = pixelarea::SelectionRow(*selectionOf, y);
                const BYTE* src = m_src.GetBits(DWORD(y));
                for (long x = 0; x < m_w; ++x)
                    std::memcpy(row + x * m_b, sel[x] ? out.data() + x * m_b : src + x * m_b, size_t(m_b));
            }
            std::memset(row + m_bytes, 0, rowSize - size_t(m_bytes));
        }
    }

private:
    BYTE* Halo(long band, long k) { return m_halo.data() + (size_t(band) * size_t(2 * m_m) + size_t(k)) * size_t(m_bytes); }

    const BYTE* SourceRow(long band, long a, long b, long y)
    {
        if (m_inPlace && m_bands > 1) {
            if (y < a)
                return Halo(band, y - (a - m_m));
            if (y >= b)
                return Halo(band, m_m + (y - b));
        }
        return m_src.GetBits(DWORD(y));
    }

    const float* m_kernel;
    long m_n, m_m;
    const PxImage& m_src;
    PxImage& m_dst;
    long m_h, m_w, m_b, m_bytes;
    long m_bands = 1;
    bool m_inPlace = false;
    std::vector<BYTE> m_halo;
};

// A copy with the image's fields, masks, layers and palette whose pixel rows are left for the
// caller to fill.
bool BlankCopy(PxImage& src, PxImage& copy)
{
    copy.Copy(src, false, true, true, true, true);
    if (copy.IsValid())
        return true;
    src.SetLastError(copy.GetLastError());
    return false;
}

enum class MinMax { Min, Max, Spread };

// Erode, dilate and edge: one working copy, the per-channel extremes of each window.
bool MinMaxFilter(PxImage& img, long size, MinMax kind)
{
    if (!img.IsValid() || size <= 0)
        return false;
    PxImage copy;
    if (!pixelarea::WorkingCopy(img, copy))
        return false;
    const pixelarea::Area area = pixelarea::Of(img);
    auto pick = [kind](BYTE mn, BYTE mx) -> BYTE {
        return kind == MinMax::Min ? mn : (kind == MinMax::Max ? mx : BYTE(255 - (mx - mn)));
    };
    if (const long b = ByteStep(img))
        MinMaxBytes(img, copy, area, b, size, pick);
    else
        MinMaxColours(img, copy, area, size, pick);
    img.Transfer(copy, false);
    return true;
}

}  // namespace

bool PxImage::Filter(const int32_t* kernel, long Ksize, long Kfactor, long Koffset)
{
    if (!IsValid() || !kernel || Ksize <= 0)
        return false;
    if (Ksize > arglimits::kKernelSide)
        return Fail(arglimits::kBadArgument);
    Koffset = arglimits::Clamp(Koffset, arglimits::kAmount);
    PxImage copy;
    if (!pixelarea::WorkingCopy(*this, copy))
        return false;
    long tot = 0;
    for (long i = 0; i < Ksize * Ksize; ++i)
        tot += kernel[i];
    long reach = 0;
    for (long i = 0; i < Ksize * Ksize; ++i)
        reach += std::labs(long(kernel[i]));
    const pixelarea::Area area = pixelarea::Of(*this);
    const long b = ByteStep(*this);
    // The fast interior sums run in 32 bits; kernels that could overflow them take the slow path.
    if (b && reach <= 0x7FFFFFFFL / 255 - std::labs(Koffset))
        ConvolveBytes(*this, copy, area, b, kernel, Ksize, Kfactor, Koffset, tot);
    else
        ConvolveColours(*this, copy, area, kernel, Ksize, Kfactor, Koffset, tot);
    Transfer(copy, false);
    return true;
}

bool PxImage::Erode(long Ksize)
{
    return MinMaxFilter(*this, Ksize, MinMax::Min);
}

bool PxImage::Dilate(long Ksize)
{
    return MinMaxFilter(*this, Ksize, MinMax::Max);
}

bool PxImage::Edge(long Ksize)
{
    return MinMaxFilter(*this, Ksize, MinMax::Spread);
}

bool PxImage::Median(long Ksize)
{
    if (!IsValid() || Ksize <= 0)
        return false;
    PxImage copy;
    if (!pixelarea::WorkingCopy(*this, copy))
        return false;
    const pixelarea::Area area = pixelarea::Of(*this);
    const Window win(Ksize);
    const long w = GetWidth(), h = GetHeight();
    const long b = ByteStep(*this);
    // Keys of every row once: the window then only compares numbers.
    std::unique_ptr<uint32_t[]> keys(new uint32_t[size_t(w) * h]);
    rowsplit::ForLines(0, h, w * 4, [&](long y) { RowKeys(*this, y, b, keys.get() + size_t(y) * w); },
                       [](long) {}, [] { return false; });
    auto medianAt = [&](long x, long y, uint32_t* buf) -> uint32_t {
        long n = 0;
        if (Ksize == 3 && x > 0 && y > 0 && x + 1 < w && y + 1 < h) {
            for (long dy = -1; dy <= 1; ++dy) {
                const uint32_t* k = keys.get() + size_t(y + dy) * w + x;
                buf[n++] = k[-1];
                buf[n++] = k[0];
                buf[n++] = k[1];
            }
            return MedianOf9(buf);
        }
        for (long dy = win.lo; dy <= win.hi; ++dy)
            for (long dx = win.lo; dx <= win.hi; ++dx) {
                const long xx = x + dx, yy = y + dy;
                if (xx >= 0 && yy >= 0 && xx < w && yy < h)
                    buf[n++] = keys[size_t(yy) * w + xx];
            }
        std::nth_element(buf, buf + n / 2, buf + n);
        return buf[n / 2];
    };
    const bool raw = b != 0;
    ForAreaRows(*this, area, raw, true, [&](long y) {
        std::vector<uint32_t> buf(size_t(Ksize * Ksize));
        BYTE* dst = copy.GetBits(DWORD(y));
        const BYTE* sel = pixelarea::SelectionRow(*this, y);
        for (long x = area.left; x < area.right; ++x) {
            if (sel && !sel[x])
                continue;
            const RGBQUAD c = KeyColour(medianAt(x, y, buf.data()));
            if (b == 3) {
                dst[x * 3] = c.rgbBlue;
                dst[x * 3 + 1] = c.rgbGreen;
                dst[x * 3 + 2] = c.rgbRed;
            } else if (b == 1) {
                dst[x] = c.rgbRed;
            } else {
                copy.SetPixelColor(x, y, c, false);
            }
        }
    });
    Transfer(copy, false);
    return true;
}

bool PxImage::Contour()
{
    if (!IsValid())
        return false;
    PxImage copy;
    if (!pixelarea::WorkingCopy(*this, copy))
        return false;
    const pixelarea::Area area = pixelarea::Of(*this);
    const long w = GetWidth(), h = GetHeight();
    const long b = ByteStep(*this);
    ForAreaRows(*this, area, b != 0, true, [&](long y) {
        for (long x = area.left; x < area.right; ++x) {
            if (!SelectionIsInsideUnchecked(x, y))
                continue;
            const RGBQUAD self = GetPixelColorUnchecked(x, y, false);
            long rise[3] = {0, 0, 0};
            for (long dy = -1; dy <= 1; ++dy)
                for (long dx = -1; dx <= 1; ++dx) {
                    const long xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h)
                        continue;
                    const RGBQUAD c = GetPixelColorUnchecked(xx, yy, false);
                    rise[0] = std::max(rise[0], long(c.rgbBlue) - self.rgbBlue);
                    rise[1] = std::max(rise[1], long(c.rgbGreen) - self.rgbGreen);
                    rise[2] = std::max(rise[2], long(c.rgbRed) - self.rgbRed);
                }
            RGBQUAD out{BYTE(255 - rise[0]), BYTE(255 - rise[1]), BYTE(255 - rise[2]), 0};
            if (b == 3) {
                BYTE* p = copy.GetBits(DWORD(y)) + x * 3;
                p[0] = out.rgbBlue;
                p[1] = out.rgbGreen;
                p[2] = out.rgbRed;
            } else if (b == 1) {
                copy.GetBits(DWORD(y))[x] = out.rgbRed;
            } else {
                copy.SetPixelColorUnchecked(x, y, out, false);
            }
        }
    });
    Transfer(copy, false);
    return true;
}

bool PxImage::Jitter(long radius)
{
    if (!IsValid())
        return false;
    PxImage copy;
    if (!pixelarea::WorkingCopy(*this, copy))
        return false;
    const pixelarea::Area area = pixelarea::Of(*this);
    const bool indexed = IsIndexed(), alpha = AlphaIsValid();
    const float unit = 3.0518509e-5f;
    ForAreaRows(*this, area, false, true, [&](long y) {
        for (long x = area.left; x < area.right; ++x) {
            if (!SelectionIsInsideUnchecked(x, y))
                continue;
            const int r1 = PxRand(), r2 = PxRand();
            long nx = x + long((float(r1) * unit - 0.5f) * 2.0f * float(radius));
            long ny = y + long((float(r2) * unit - 0.5f) * 2.0f * float(radius));
            if (!IsInside(nx, ny)) {
                nx = x;
                ny = y;
            }
            if (indexed)
                copy.SetPixelIndexUnchecked(x, y, GetPixelIndexUnchecked(nx, ny));
            else
                copy.SetPixelColorUnchecked(x, y, GetPixelColorUnchecked(nx, ny, false), false);
            if (alpha)
                copy.AlphaSet(x, y, AlphaGetUnchecked(nx, ny));
        }
    });
    Transfer(copy, false);
    return true;
}

bool PxImage::Noise(long level)
{
    if (!IsValid())
        return false;
    const pixelarea::Area area = pixelarea::Of(*this);
    const float unit = 3.0518509e-5f;
    auto shake = [&](BYTE v) {
        return ClampByte(long(v) + long((float(PxRand()) * unit - 0.5f) * float(level)));
    };
    ForAreaRows(*this, area, false, false, [&](long y) {
        for (long x = area.left; x < area.right; ++x) {
            if (!SelectionIsInsideUnchecked(x, y))
                continue;
            RGBQUAD c = GetPixelColorUnchecked(x, y, false);
            c.rgbRed = shake(c.rgbRed);
            c.rgbGreen = shake(c.rgbGreen);
            c.rgbBlue = shake(c.rgbBlue);
            SetPixelColorUnchecked(x, y, c, false);
        }
    });
    return true;
}

long PxImage::GaussianKernel(float radius, float** kernel)
{
    const double s = std::fabs(double(radius) * 0.5) + 0.25;
    const double reach = 2.0 * s;
    long n = 2 * long(std::ceil(reach - 0.5)) + 1;
    if (n < 1)
        n = 1;
    const long m = n / 2;
    const double twoS2 = 2.0 * s * s;
    std::unique_ptr<float[]> k(new float[size_t(n)]);
    for (long i = m + 1; i < n; ++i) {
        SetProgress((i - m) * 100 / std::max(1L, n - m));
        const double base = double(i - m) - 0.5;
        double sum = 0.0;
        for (int j = 1; j <= 50 && base + 0.02 * j <= reach; ++j)
            sum += std::exp(-(base + 0.02 * j) * (base + 0.02 * j) / twoS2);
        k[size_t(i)] = float(sum * 0.02);
    }
    for (long j = 0; j < m; ++j)
        k[size_t(j)] = k[size_t(n - 1 - j)];
    double centre = 0.0;
    for (int j = 0; j <= 50; ++j)
        centre += std::exp(-(0.5 + 0.02 * j) * (0.5 + 0.02 * j) / twoS2);
    k[size_t(m)] = float(centre / 51.0);
    double total = 0.0;
    for (long i = 0; i < n; ++i)
        total += k[size_t(i)];
    for (long i = 0; i < n; ++i)
        k[size_t(i)] = float(k[size_t(i)] / total);
    *kernel = k.release();
    return n;
}

float* PxImage::GaussianLookupTable(const float* kernel, long length)
{
    float* table = new float[size_t(length) * 256];
    for (long i = 0; i < length; ++i) {
        SetProgress(i * 100 / std::max(1L, length));
        for (long v = 0; v < 256; ++v)
            table[i * 256 + v] = float(v) * kernel[i];
    }
    return table;
}

void PxImage::BlurLine(const float* table, const float* kernel, long length, const BYTE* src, BYTE* dst,
                       long len, long bytes)
{
    const long m = length / 2;
    for (long p = 0; p < len; ++p) {
        const bool inside = length <= len && p >= m && p < len - m;
        for (long c = 0; c < bytes; ++c) {
            if (!inside) {
                dst[p * bytes + c] = BlurEdge(kernel, length, src + c, bytes, p, len);
                continue;
            }
            float sum = 0.0f;
            for (long i = 0; i < length; ++i)
                sum += table[i * 256 + src[(p + i - m) * bytes + c]];
            dst[p * bytes + c] = BlurByte(sum);
        }
    }
}

bool PxImage::GaussianBlur(float radius, PxImage* destination)
{
    return GaussianBlurFor(*this, radius, destination);
}

bool PxImage::GaussianBlurFor(PxImage& owner, float radius, PxImage* destination)
{
    if (!IsValid())
        return false;
    if (!arglimits::Finite(radius))
        return Fail(arglimits::kBadArgument);
    radius = arglimits::Clamp(radius, arglimits::kRadius);
    const DWORD oldBpp = GetBpp();
    std::vector<RGBQUAD> palette;
    if (oldBpp != 24 && !(oldBpp == 8 && IsGrayScale())) {
        palette.assign(GetPalette(), GetPalette() + GetNumColors());
        if (!IncreaseBpp(24))
            return false;
    }
    float* rawKernel = nullptr;
    const long n = owner.GaussianKernel(radius, &rawKernel);
    std::unique_ptr<float[]> kernel(rawKernel);
    const long h = GetHeight();

    // Blurred in place, or into a copy with this image's fields, masks and layers that goes to
    // the destination. Bands an escape leaves undone keep their old pixels.
    PxImage copy;
    if (destination && !BlankCopy(*this, copy))
        return false;
    PxImage& target = destination ? copy : *this;
    BandBlur blur(kernel.get(), n, *this, target);
    blur.Plan(rowsplit::UsableCores());
    std::vector<char> bandDone(size_t(blur.Bands()), 0);
    const PxImage* selection = SelectionIsValid() ? this : nullptr;
    rowsplit::ForLines(0, blur.Bands(), GetWidth() * 3 * n * (h / blur.Bands()), [&](long band) {
        blur.Run(band, selection);
        bandDone[size_t(band)] = 1;
    }, [&owner](long p) { owner.SetProgress(p); }, [&owner] { return owner.GetEscape() != 0; });
    if (destination)
        for (long band = 0; band < blur.Bands(); ++band)
            if (!bandDone[size_t(band)])
                for (long y = blur.First(band); y < blur.First(band + 1); ++y)
                    std::memcpy(copy.GetBits(DWORD(y)), GetBits(DWORD(y)), GetRowSize());

    if (!palette.empty()) {
        target.DecreaseBpp(oldBpp, false, palette.data());
        if (destination)
            DecreaseBpp(oldBpp, false, palette.data());
    }
    if (destination)
        destination->Transfer(copy, false);
    return true;
}

bool PxImage::SelectiveBlur(float radius, BYTE threshold, PxImage* destination)
{
    if (!IsValid())
        return false;
    PxImage t(*this);
    if (CopyFailed(*this, t))
        return false;
    const DWORD oldBpp = t.GetBpp();
    std::vector<RGBQUAD> palette;
    if (oldBpp != 24 && !(oldBpp == 8 && t.IsGrayScale())) {
        palette.assign(t.GetPalette(), t.GetPalette() + t.GetNumColors());
        if (!t.IncreaseBpp(24))
            return false;
    }
    PxImage d(t);
    if (CopyFailed(*this, d) || GetEscape())
        return false;
    const long lower = threshold <= 128 ? 128 - threshold : 0;
    const long upper = threshold < 128 ? 128 + threshold : 255;
    static const int32_t highPass[9] = {-100, -100, -100, -100, 801, -100, -100, -100, -100};
    // The working copy's rows stop on this image's escape too.
    t.FollowEscapeOf(this);
    const bool filtered = t.Filter(highPass, 3, 800, 128);
    t.FollowEscapeOf(nullptr);
    if (!filtered) {
        Fail(t.GetLastError());
        return false;
    }
    if (GetEscape())
        return false;
    if (!t.SelectionIsValid()) {
        t.SelectionCreate();
        t.SelectionClear(255);
    }
    const pixelarea::Area area = pixelarea::Of(t);
    for (long y = area.bottom; y < area.top; ++y) {
        SetProgress((y - area.bottom) * 100 / std::max(1L, area.Height()));
        if (GetEscape())
            break;
        for (long x = area.left; x < area.right; ++x) {
            if (!t.SelectionIsInsideUnchecked(x, y))
                continue;
            const RGBQUAD c = t.GetPixelColorUnchecked(x, y, false);
            const bool steep = c.rgbRed < lower || c.rgbRed > upper || c.rgbGreen < lower ||
                               c.rgbGreen > upper || c.rgbBlue < lower || c.rgbBlue > upper;
            if (steep)
                t.SelectionSet(x, y, 0);
        }
    }
    d.SelectionCopy(t);
    // Each phase reports to this image and stops on its escape; a stopped blur leaves the
    // image as it was.
    if (GetEscape())
        return false;
    if (!d.GaussianBlurFor(*this, radius, nullptr)) {
        Fail(d.GetLastError());
        return false;
    }
    if (GetEscape())
        return false;
    if (SelectionIsValid())
        d.SelectionCopy(*this);
    else
        d.SelectionDelete();
    if (!palette.empty())
        d.DecreaseBpp(oldBpp, false, palette.data());
    if (destination)
        destination->Transfer(d, false);
    else
        Transfer(d, false);
    return true;
}
