#include "JpegCoefficientStore.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

extern "C" {
#include <jerror.h>
}

namespace jpegcoef {

namespace {

// Bands of about one huge page: small enough to hand back often, large enough to be few.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kBandBytes = kHugePage;

// A band of half a huge page or more is mapped as one whole huge page, advised before its first
// write, so that filling it faults once instead of once every 4 KB; a small picture's bands stay
// in small pages, where a huge page would mostly hold nothing.
bool InHugePage(size_t bandBytes)
{
    return bandBytes >= kHugePage / 2;
}

size_t MappedBytes(size_t bandBytes)
{
    return InHugePage(bandBytes) ? (bandBytes + kHugePage - 1) & ~(kHugePage - 1) : bandBytes;
}

Store& StoreOf(j_common_ptr cinfo)
{
    return *static_cast<Store*>(cinfo->client_data);
}

BlockArray* OwnArray(Store& store, jvirt_barray_ptr ptr)
{
    auto* p = reinterpret_cast<BlockArray*>(ptr);
    return p >= store.arrays && p < store.arrays + store.count ? p : nullptr;
}

void FreeBand(BlockArray& a, JDIMENSION band)
{
    if (!a.bands[band])
        return;
    munmap(a.bands[band], MappedBytes(a.bandBytes));
    a.bands[band] = nullptr;
    const JDIMENSION first = band * a.rowsPerBand;
    for (JDIMENSION r = first; r < a.rows && r < first + a.rowsPerBand; ++r)
        a.rowPointers[r] = nullptr;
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

// Fresh anonymous pages read as zero, which is what libjpeg asks of these arrays.
void Allocate(j_common_ptr cinfo, Store& store, BlockArray& a)
{
    const size_t rowBytes = size_t(a.blocksPerRow) * sizeof(JBLOCK);
    a.rowsPerBand = JDIMENSION(kBandBytes / rowBytes > 0 ? kBandBytes / rowBytes : 1);
    if (a.rowsPerBand > a.rows)
        a.rowsPerBand = a.rows;
    a.bandBytes = rowBytes * a.rowsPerBand;
    a.bandCount = (a.rows + a.rowsPerBand - 1) / a.rowsPerBand;
    const size_t bytes = rowBytes * a.rows;
    if (store.totalBytes + bytes > store.limitBytes || bytes / rowBytes != a.rows)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    store.totalBytes += bytes;
    a.rowPointers = static_cast<JBLOCKROW*>(calloc(a.rows, sizeof(JBLOCKROW)));
    a.bands = static_cast<void**>(calloc(a.bandCount, sizeof(void*)));
    if (!a.rowPointers || !a.bands)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 11);
    for (JDIMENSION b = 0; b < a.bandCount; ++b) {
        const size_t length = MappedBytes(a.bandBytes);
        void* band = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (band == MAP_FAILED)
            ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 12);
#ifdef MADV_HUGEPAGE
        if (InHugePage(a.bandBytes))
            madvise(band, length, MADV_HUGEPAGE);
#endif
        a.bands[b] = band;
        auto* row = static_cast<JBLOCKROW>(band);
        for (JDIMENSION r = b * a.rowsPerBand; r < a.rows && r < (b + 1) * a.rowsPerBand; ++r, row += a.blocksPerRow)
            a.rowPointers[r] = row;
    }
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
            FreeBand(*a, a->bandsReleased++);
    }
    if (!a->rowPointers[start] || !a->rowPointers[start + rows - 1])
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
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
                FreeBand(a, b);
        free(a.bands);
        free(a.rowPointers);
        a = BlockArray{};
    }
    store.count = 0;
    store.totalBytes = 0;
}

}  // namespace jpegcoef
