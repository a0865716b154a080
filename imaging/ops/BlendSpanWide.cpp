// BlendSpanPacked eight pixels at a time on processors with AVX2, chosen once at run time. The
// arithmetic is Blend4's lane for lane, so both give the same bytes.
#include "BlendSpan.h"

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#include <immintrin.h>
// Takes a run of packed pixels down one of two paths. With AVX2, whole groups of eight go through
// the wide loop, which hands the remainder to BlendSpanPacked; otherwise BlendSpanPacked does the
// entire run. The macro exists only for GCC on x86-64, so other builds compile just the plain
// call.
#define PX_WIDE_BLEND 1
#endif

namespace pxblend {

#if defined(PX_WIDE_BLEND)
namespace {

// The target attribute allows AVX2 instructions in this function alone, so it must be called only
// after HasAvx2 has said yes; a processor without them would fault here.
__attribute__((target("avx2"))) void BlendSpanPackedAvx2(uint8_t* out, const uint32_t* src, long n, int sub,
                                                         unsigned scale)
{
    // The clamp also keeps take and give within the low byte of each lane, where the mask value
    // sits; a larger number would spill into the bytes above.
    sub = std::clamp(sub, -255, 255);
    long i = 0;
    if (scale >= 1 && scale <= 256) {
        const __m256i take = _mm256_set1_epi32(std::max(sub, 0));
        const __m256i give = _mm256_set1_epi32(std::max(-sub, 0));
        const __m256i s32 = _mm256_set1_epi32(int(scale));
        const __m256i full = _mm256_set1_epi32(255), zero = _mm256_setzero_si256();
        const __m256i full16 = _mm256_set1_epi16(255);
        const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
        // Each pixel's coverage (the low byte of its lane) spread over the four 16-bit
        // channels of the pixel after unpacking: the first two pixels of each 128-bit half,
        // then the last two.
        const __m256i spreadLo = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1, 0, -1, 0,
                                                  -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1);
        const __m256i spreadHi = _mm256_setr_epi8(8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1, 8, -1,
                                                  8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1);
        for (; i + 8 <= n; i += 8) {
            __m256i* p = reinterpret_cast<__m256i*>(out + 4 * i);
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
            const __m256i held = _mm256_adds_epu8(_mm256_subs_epu8(_mm256_srli_epi32(s, 24), take), give);
            // The product is at most 255 * 256 = 65280, which fits an unsigned 16-bit lane. Mask
            // 200 with sub 40 and scale 128 gives 160 * 128 >> 8 = 80.
            const __m256i a = _mm256_srli_epi16(_mm256_mullo_epi16(held, s32), 8);
            const __m256i all = _mm256_cmpeq_epi32(a, full), none = _mm256_cmpeq_epi32(a, zero);
            if (_mm256_movemask_epi8(all) == -1) {
                _mm256_storeu_si256(p, _mm256_or_si256(s, opaque));
                continue;
            }
            const __m256i d = _mm256_loadu_si256(p);
            if (_mm256_movemask_epi8(none) == -1) {
                _mm256_storeu_si256(p, _mm256_or_si256(d, opaque));
                continue;
            }
            // Shuffle, unpack and pack all work within each 128-bit half, so the pixels come back
            // in order without a permute; an index of -1 writes a zero byte.
            const __m256i aLo = _mm256_shuffle_epi8(a, spreadLo), aHi = _mm256_shuffle_epi8(a, spreadHi);
            const __m256i lo = _mm256_srli_epi16(
                _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), aLo),
                                 _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(full16, aLo))),
                8);
            const __m256i hi = _mm256_srli_epi16(
                _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), aHi),
                                 _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(full16, aHi))),
                8);
            // Lanes at coverage 255 or 0 are replaced by the exact source or canvas colour,
            // because the formula would darken them: 200 * 255 >> 8 is 199.
            __m256i mixed = _mm256_andnot_si256(_mm256_or_si256(all, none), _mm256_packus_epi16(lo, hi));
            mixed = _mm256_or_si256(mixed, _mm256_or_si256(_mm256_and_si256(all, s), _mm256_and_si256(none, d)));
            _mm256_storeu_si256(p, _mm256_or_si256(mixed, opaque));
        }
    }
    // Finishes the last 0 to 7 pixels, or the whole run when scale lies outside 1..256 and the
    // loop above was skipped.
    BlendSpanPacked(out + 4 * i, src + i, n - i, sub, scale);
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

}  // namespace
#endif

void BlendSpanPackedWide(uint8_t* out, const uint32_t* src, long n, int sub, unsigned scale)
{
#if defined(PX_WIDE_BLEND)
    if (HasAvx2()) {
        BlendSpanPackedAvx2(out, src, n, sub, scale);
        return;
    }
#endif
    BlendSpanPacked(out, src, n, sub, scale);
}

}  // namespace pxblend
