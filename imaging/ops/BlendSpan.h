// The pixel loops of drawing onto the canvas, a run of pixels at a time: coverage from an alpha
// mask, and colours laid over canvas pixels (BGRA) through it. Four pixels go at once where
// the processor has SSE2; the plain loops give the same bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pxblend {

// One pixel: coverage 0 leaves the colour, 255 puts the source colour, anything between mixes
// them in eighths of a byte; the pixel ends opaque either way.
inline void BlendPixel(uint8_t* out, uint32_t src, unsigned a)
{
    if (a == 255) {
        out[0] = uint8_t(src);
        out[1] = uint8_t(src >> 8);
        out[2] = uint8_t(src >> 16);
    } else if (a != 0) {
        for (int c = 0; c < 3; ++c)
            out[c] = uint8_t((((src >> (8 * c)) & 255) * a + out[c] * (255 - a)) >> 8);
    }
    out[3] = 255;
}

// Coverage of one mask value: the mask less `sub` held to 0..255, times scale / 256.
inline uint8_t Coverage(unsigned mask, int sub, unsigned scale)
{
    const long a = std::clamp(long(mask) - long(sub), 0L, 255L);
    return uint8_t((unsigned(a) * scale) >> 8);
}

// out[i] = Coverage(in[i], sub, scale) for a scale of 1..256; in and out may be the same.
inline void CoverageSpan(const uint8_t* in, uint8_t* out, long n, int sub, unsigned scale)
{
    sub = std::clamp(sub, -255, 255);   // beyond these every value is held at 0 or 255 anyway
    long i = 0;
#if defined(__SSE2__)
    if (scale >= 1 && scale <= 256) {
        const __m128i take = _mm_set1_epi8(char(uint8_t(std::max(sub, 0))));
        const __m128i give = _mm_set1_epi8(char(uint8_t(std::max(-sub, 0))));
        const __m128i s16 = _mm_set1_epi16(short(scale));
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            v = _mm_adds_epu8(_mm_subs_epu8(v, take), give);
            if (scale != 256) {
                const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), s16), 8);
                const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), s16), 8);
                v = _mm_packus_epi16(lo, hi);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
        }
    }
#endif
    for (; i < n; ++i)
        out[i] = Coverage(in[i], sub, scale);
}

#if defined(__SSE2__)
// Four canvas pixels d under four source pixels s (BGRx) through the coverages in the low
// bytes of the 32-bit lanes of a32.
inline __m128i Blend4(__m128i d, __m128i s, __m128i a32)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i a16 = _mm_packs_epi32(a32, a32);            // a0 a1 a2 a3 a0 a1 a2 a3
    const __m128i pairs = _mm_unpacklo_epi16(a16, a16);       // a0 a0 a1 a1 a2 a2 a3 a3
    const __m128i aLo = _mm_unpacklo_epi32(pairs, pairs);     // a0 x4, a1 x4
    const __m128i aHi = _mm_unpackhi_epi32(pairs, pairs);     // a2 x4, a3 x4
    // s * a + d * (255 - a) stays below 65536.
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), aLo),
                                                    _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, aLo))),
                                      8);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), aHi),
                                                    _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, aHi))),
                                      8);
    __m128i mixed = _mm_packus_epi16(lo, hi);
    const __m128i all = _mm_cmpeq_epi32(a32, _mm_set1_epi32(255));
    const __m128i none = _mm_cmpeq_epi32(a32, zero);
    mixed = _mm_andnot_si128(_mm_or_si128(all, none), mixed);
    mixed = _mm_or_si128(mixed, _mm_or_si128(_mm_and_si128(all, s), _mm_and_si128(none, d)));
    return _mm_or_si128(mixed, _mm_set1_epi32(int(0xFF000000u)));
}

// The coverages a[0..3] in the low bytes of four 32-bit lanes.
inline __m128i Coverage4(const uint8_t* a)
{
    uint32_t four;
    std::memcpy(&four, a, 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero), zero);
}
#endif

// BlendPixel for n canvas pixels with source colours src (BGRx) and coverages a.
inline void BlendSpan(uint8_t* out, const uint32_t* src, const uint8_t* a, long n)
{
    long i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        __m128i* p = reinterpret_cast<__m128i*>(out + 4 * i);
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(p, Blend4(_mm_loadu_si128(p), s, Coverage4(a + i)));
    }
#endif
    for (; i < n; ++i)
        BlendPixel(out + 4 * i, src[i], a[i]);
}

// BlendPixel for n canvas pixels with one source colour (BGRx) and coverages a.
inline void BlendSpanColour(uint8_t* out, uint32_t colour, const uint8_t* a, long n)
{
    long i = 0;
#if defined(__SSE2__)
    const __m128i s = _mm_set1_epi32(int(colour));
    for (; i + 4 <= n; i += 4) {
        __m128i* p = reinterpret_cast<__m128i*>(out + 4 * i);
        _mm_storeu_si128(p, Blend4(_mm_loadu_si128(p), s, Coverage4(a + i)));
    }
#endif
    for (; i < n; ++i)
        BlendPixel(out + 4 * i, colour, a[i]);
}

#if defined(__SSE2__)
// The coverages of four canvas pixels whose top bytes hold mask values, in the low bytes of
// their 32-bit lanes, as Coverage gives them for a sub held to -255..255 and a scale of 1..256.
inline __m128i PackedCoverage4(__m128i s, __m128i take, __m128i give, __m128i scale)
{
    // Only the low byte of each lane is non-zero, and take and give reach no other byte.
    const __m128i held = _mm_adds_epu8(_mm_subs_epu8(_mm_srli_epi32(s, 24), take), give);
    return _mm_srli_epi16(_mm_mullo_epi16(held, scale), 8);
}
#endif

// BlendPixel for n canvas pixels src whose top bytes are mask values, each covering by
// Coverage(mask, sub, scale) for a scale of 1..256.
inline void BlendSpanPacked(uint8_t* out, const uint32_t* src, long n, int sub, unsigned scale)
{
    sub = std::clamp(sub, -255, 255);   // as in CoverageSpan
    long i = 0;
#if defined(__SSE2__)
    if (scale >= 1 && scale <= 256) {
        const __m128i take = _mm_set1_epi32(std::max(sub, 0));
        const __m128i give = _mm_set1_epi32(std::max(-sub, 0));
        const __m128i s32 = _mm_set1_epi32(int(scale));
        const __m128i full = _mm_set1_epi32(255), zero = _mm_setzero_si128();
        const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
        for (; i + 4 <= n; i += 4) {
            __m128i* p = reinterpret_cast<__m128i*>(out + 4 * i);
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const __m128i a = PackedCoverage4(s, take, give, s32);
            // A cut-out layer is mostly wholly covered or wholly clear: those pixels take the
            // bytes Blend4 gives them without its arithmetic.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, full)) == 0xFFFF)
                _mm_storeu_si128(p, _mm_or_si128(s, opaque));
            else if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF)
                _mm_storeu_si128(p, _mm_or_si128(_mm_loadu_si128(p), opaque));
            else
                _mm_storeu_si128(p, Blend4(_mm_loadu_si128(p), s, a));
        }
    }
#endif
    for (; i < n; ++i)
        BlendPixel(out + 4 * i, src[i], Coverage(src[i] >> 24, sub, scale));
}

// BlendSpanPacked with the processor's widest vectors where it has them: the same bytes.
void BlendSpanPackedWide(uint8_t* out, const uint32_t* src, long n, int sub, unsigned scale);

// The colour of a 24-bit pixel (blue, green, red) as BGRx; `more` says that at least one byte
// follows the pixel in its row, so that it can be read in one go.
inline uint32_t Colour24(const uint8_t* p, bool more)
{
    if (more) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v & 0x00FFFFFFu;
    }
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// The colours of the 24-bit pixels cols[0..n) of a row of w pixels.
inline void GatherColours(const uint8_t* row, long w, const long* cols, uint32_t* out, long n)
{
    for (long i = 0; i < n; ++i)
        out[i] = Colour24(row + 3 * cols[i], cols[i] < w - 1);
}

// Asks for the bytes [first, last) to be brought into the cache before they are read. A shrunk
// picture skips source rows, and each skip stops the processor's own look-ahead; asking for the
// next row while this one is drawn keeps the reads from waiting on memory.
inline void Prefetch(const uint8_t* first, const uint8_t* last)
{
    for (const uint8_t* p = first; p < last; p += 64)
        __builtin_prefetch(p);
    if (first < last)
        __builtin_prefetch(last - 1);
}

// Whether cols[0..n) are consecutive columns.
inline bool Consecutive(const long* cols, long n)
{
    return std::adjacent_find(cols, cols + n, [](long a, long b) { return b != a + 1; }) == cols + n;
}

}  // namespace pxblend
