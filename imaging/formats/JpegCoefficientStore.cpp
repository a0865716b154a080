#include "JpegCoefficientStore.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <sys/mman.h>

extern "C" {
#include <jerror.h>
}

namespace jpegcoef {

namespace {

// Bands of about this size: small enough to hand back often, large enough to be few.
constexpr size_t kBandBytes = size_t(1) << 20;
// A packed block: a mask of its non-zero coefficients, then each of them in one to three bytes.
constexpr size_t kMaxPackedBlock = 8 + DCTSIZE2 * 3;

Store& StoreOf(j_common_ptr cinfo)
{
    return *static_cast<Store*>(cinfo->client_data);
}

BlockArray* OwnArray(Store& store, jvirt_barray_ptr ptr)
{
    auto* p = reinterpret_cast<BlockArray*>(ptr);
    return p >= store.arrays && p < store.arrays + store.count ? p : nullptr;
}

size_t PageRound(size_t bytes)
{
    return (bytes + 4095) & ~size_t(4095);
}

void* Map(size_t bytes)
{
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// A zeroed band buffer, from the spares when one of the size is there.
void* TakeBuffer(Store& store, size_t bytes)
{
    for (int i = 0; i < store.spareCount; ++i) {
        if (store.spareBytes[i] != bytes)
            continue;
        void* p = store.spare[i];
        --store.spareCount;
        store.spare[i] = store.spare[store.spareCount];
        store.spareBytes[i] = store.spareBytes[store.spareCount];
        memset(p, 0, bytes);
        return p;
    }
    return Map(bytes);   // fresh anonymous pages read as zero
}

void GiveBuffer(Store& store, void* p, size_t bytes, bool keep)
{
    if (keep && store.spareCount < Store::kSpareBands) {
        store.spare[store.spareCount] = p;
        store.spareBytes[store.spareCount] = bytes;
        ++store.spareCount;
        return;
    }
    munmap(p, bytes);
}

void DropPacked(Band& band)
{
    if (band.packed)
        munmap(band.packed, band.packedMapped);
    band.packed = nullptr;
    band.packedBytes = band.packedMapped = 0;
}

// Zigzag-mapped samples below 0x80 take one byte, below 0x4000 two, the rest three.
unsigned char* PutCoefficient(unsigned char* out, JCOEF value)
{
    const auto v = uint16_t(value);
    const uint16_t z = uint16_t((v << 1) ^ (value < 0 ? 0xFFFF : 0));
    if (z < 0x80) {
        *out++ = uint8_t(z);
    } else if (z < 0x4000) {
        *out++ = uint8_t(0x80 | (z >> 8));
        *out++ = uint8_t(z);
    } else {
        *out++ = 0xC0;
        *out++ = uint8_t(z >> 8);
        *out++ = uint8_t(z);
    }
    return out;
}

const unsigned char* GetCoefficient(const unsigned char* in, JCOEF& value)
{
    uint16_t z;
    if (in[0] < 0x80) {
        z = in[0];
        in += 1;
    } else if (in[0] < 0xC0) {
        z = uint16_t((in[0] & 0x3F) << 8 | in[1]);
        in += 2;
    } else {
        z = uint16_t(in[1] << 8 | in[2]);
        in += 3;
    }
    value = JCOEF(int16_t(uint16_t((z >> 1) ^ (0 - (z & 1)))));
    return in;
}

// Bit k set where coefficient k is not zero.
inline uint64_t NonZeroMask(const JCOEF* c)
{
#if defined(__SSE2__)
    static_assert(sizeof(JCOEF) == 2 && DCTSIZE2 == 64);
    const __m128i zero = _mm_setzero_si128();
    uint64_t zeros = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16 * i)), zero);
        const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16 * i + 8)), zero);
        zeros |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_packs_epi16(a, b))) & 0xFFFF) << (16 * i);
    }
    return ~zeros;
#else
    uint64_t mask = 0;
    for (int k = 0; k < DCTSIZE2; ++k)
        mask |= uint64_t(c[k] != 0) << k;
    return mask;
#endif
}

size_t Pack(const JBLOCK* blocks, size_t count, unsigned char* out)
{
    unsigned char* const start = out;
    for (size_t b = 0; b < count; ++b) {
        const JCOEF* c = blocks[b];
        uint64_t mask = NonZeroMask(c);
        memcpy(out, &mask, 8);
        out += 8;
        while (mask) {
            const int k = __builtin_ctzll(mask);
            mask &= mask - 1;
            out = PutCoefficient(out, c[k]);
        }
    }
    return size_t(out - start);
}

// Fills zeroed blocks from packed data; false when the data runs out.
bool Unpack(const unsigned char* in, size_t length, JBLOCK* blocks, size_t count)
{
    const unsigned char* const end = in + length;
    for (size_t b = 0; b < count; ++b) {
        if (end - in < 8)
            return false;
        uint64_t mask;
        memcpy(&mask, in, 8);
        in += 8;
        JCOEF* c = blocks[b];
        while (mask) {
            if (in >= end)
                return false;
            const int k = __builtin_ctzll(mask);
            mask &= mask - 1;
            in = GetCoefficient(in, c[k]);
        }
    }
    return in <= end;
}

JDIMENSION RowsIn(const BlockArray& a, JDIMENSION band)
{
    const JDIMENSION first = band * a.rowsPerBand;
    return a.rows - first < a.rowsPerBand ? a.rows - first : a.rowsPerBand;
}

void SetRowPointers(BlockArray& a, JDIMENSION band, JBLOCKROW rows)
{
    if (!a.rowPointers)
        return;
    const JDIMENSION first = band * a.rowsPerBand;
    for (JDIMENSION r = 0; r < RowsIn(a, band); ++r)
        a.rowPointers[first + r] = rows ? rows + size_t(r) * a.blocksPerRow : nullptr;
}

// Packs a band libjpeg has left (when it changed since it was last packed) and lets its rows go.
void SetAside(j_common_ptr cinfo, Store& store, BlockArray& a, JDIMENSION band)
{
    Band& b = a.bands[band];
    if (!b.plain)
        return;
    if (b.dirty) {
        const size_t blocks = size_t(RowsIn(a, band)) * a.blocksPerRow;
        // The band is packed straight into pages of its own, mapped for the largest packing there
        // could be: that is only address space, as pages the packed data never reaches stay
        // untouched. They go back to the system the moment the band is done.
        if (!b.packed) {
            const size_t room = PageRound(blocks * kMaxPackedBlock);
            b.packed = static_cast<unsigned char*>(Map(room));
            if (!b.packed)
                ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 13);
            b.packedMapped = room;
        }
        b.packedBytes = Pack(b.plain, blocks, b.packed);
        b.dirty = false;
    }
    GiveBuffer(store, b.plain, a.bandBytes, true);
    b.plain = nullptr;
    SetRowPointers(a, band, nullptr);
}

void MakeWhole(j_common_ptr cinfo, Store& store, BlockArray& a, JDIMENSION band)
{
    Band& b = a.bands[band];
    if (b.plain)
        return;
    if (b.released)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    b.plain = static_cast<JBLOCKROW>(TakeBuffer(store, a.bandBytes));
    if (!b.plain)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 12);
    SetRowPointers(a, band, b.plain);
    if (b.packed && !Unpack(b.packed, b.packedBytes, b.plain, size_t(RowsIn(a, band)) * a.blocksPerRow))
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
}

void FreeBand(Store& store, BlockArray& a, JDIMENSION band)
{
    Band& b = a.bands[band];
    if (b.plain)
        GiveBuffer(store, b.plain, a.bandBytes, true);
    b.plain = nullptr;
    DropPacked(b);
    b.dirty = false;
    b.released = true;
    SetRowPointers(a, band, nullptr);
}

jvirt_barray_ptr Request(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION blocksPerRow, JDIMENSION rows,
                         JDIMENSION maxAccess)
{
    Store& store = StoreOf(cinfo);
    if (store.count >= Store::kMaxArrays || blocksPerRow == 0 || rows == 0)
        return store.request(cinfo, pool, preZero, blocksPerRow, rows, maxAccess);
    BlockArray& a = store.arrays[store.count++];
    a = BlockArray{};
    a.blocksPerRow = blocksPerRow;
    a.rows = rows;
    return reinterpret_cast<jvirt_barray_ptr>(&a);
}

// The arrays are laid out in bands; no band takes memory before libjpeg first touches it.
void Allocate(j_common_ptr cinfo, Store& store, BlockArray& a)
{
    const size_t rowBytes = size_t(a.blocksPerRow) * sizeof(JBLOCK);
    a.rowsPerBand = JDIMENSION(kBandBytes / rowBytes > 0 ? kBandBytes / rowBytes : 1);
    if (a.rowsPerBand > a.rows)
        a.rowsPerBand = a.rows;
    a.bandBytes = PageRound(rowBytes * a.rowsPerBand);
    a.bandCount = (a.rows + a.rowsPerBand - 1) / a.rowsPerBand;
    const size_t bytes = rowBytes * a.rows;
    if (store.totalBytes + bytes > store.limitBytes || bytes / rowBytes != a.rows)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    store.totalBytes += bytes;
    a.rowPointers = static_cast<JBLOCKROW*>(calloc(a.rows, sizeof(JBLOCKROW)));
    a.bands = static_cast<Band*>(calloc(a.bandCount, sizeof(Band)));
    if (!a.rowPointers || !a.bands)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 11);
}

void Realize(j_common_ptr cinfo)
{
    Store& store = StoreOf(cinfo);
    store.realize(cinfo);
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    // One output pass reads each band once, in order; buffered-image mode and two-pass colour
    // quantizing read them again.
    store.releaseBehindOutput = !d->buffered_image && !d->quantize_colors;
    for (int i = 0; i < store.count; ++i)
        if (!store.arrays[i].rowPointers)
            Allocate(cinfo, store, store.arrays[i]);
}

// libjpeg reads and writes one array through the rows of its latest access only (what its own
// memory manager, which may swap, promises): the bands of earlier accesses are packed away.
JBLOCKARRAY Access(j_common_ptr cinfo, jvirt_barray_ptr ptr, JDIMENSION start, JDIMENSION rows, boolean writable)
{
    Store& store = StoreOf(cinfo);
    BlockArray* a = OwnArray(store, ptr);
    if (!a)
        return store.access(cinfo, ptr, start, rows, writable);
    if (!a->rowPointers || rows == 0 || start >= a->rows || rows > a->rows - start)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    // The output pass moves down the picture and never reads above where it reads now.
    if (store.releaseBehindOutput && !writable && jpeg_input_complete(reinterpret_cast<j_decompress_ptr>(cinfo))) {
        while (a->bandsReleased < a->bandCount && (a->bandsReleased + 1) * a->rowsPerBand <= start)
            FreeBand(store, *a, a->bandsReleased++);
    }
    const JDIMENSION first = start / a->rowsPerBand, end = (start + rows - 1) / a->rowsPerBand + 1;
    for (JDIMENSION band = a->firstWhole; band < a->endWhole; ++band)
        if (band < first || band >= end)
            SetAside(cinfo, store, *a, band);
    a->firstWhole = first;
    a->endWhole = end;
    for (JDIMENSION band = first; band < end; ++band) {
        MakeWhole(cinfo, store, *a, band);
        if (writable)
            a->bands[band].dirty = true;
    }
    return a->rowPointers + start;
}

}  // namespace

void Install(j_decompress_ptr cinfo, Store& store, size_t limitBytes)
{
    store = Store{};
    store.limitBytes = limitBytes;
    jpeg_memory_mgr* mem = cinfo->mem;
    store.request = mem->request_virt_barray;
    store.realize = mem->realize_virt_arrays;
    store.access = mem->access_virt_barray;
    cinfo->client_data = &store;
    mem->request_virt_barray = Request;
    mem->realize_virt_arrays = Realize;
    mem->access_virt_barray = Access;
}

void Release(Store& store)
{
    for (int i = 0; i < store.count; ++i) {
        BlockArray& a = store.arrays[i];
        if (a.bands)
            for (JDIMENSION b = 0; b < a.bandCount; ++b)
                FreeBand(store, a, b);
        free(a.bands);
        free(a.rowPointers);
        a = BlockArray{};
    }
    for (int i = 0; i < store.spareCount; ++i)
        munmap(store.spare[i], store.spareBytes[i]);
    store.spareCount = 0;
    store.count = 0;
    store.totalBytes = 0;
}

}  // namespace jpegcoef
