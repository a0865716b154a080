// A header in front of every block records how it was obtained, so that Release needs nothing
// but the pointer: blocks move between images without their origin travelling with them.
#include "PixelBlock.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace pxmem {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Below this the heap serves the block: a mapping rounded to huge pages would waste too much.
constexpr size_t kMapFrom = 4 * kHugePage;
// Keeps the pixels 64-byte aligned in a mapping; holds the mapping's length, 0 for the heap.
constexpr size_t kHeader = 64;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeBlocks = false;   // the sanitizer watches heap blocks only
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif
#else
constexpr bool kMapLargeBlocks = true;
#endif

void* Mapped(size_t size)
{
    // A length of whole huge pages also lets the kernel place the mapping on a huge-page boundary,
    // so that its first and last pages are huge too. The advice must come before the first write:
    // a page written before it stays small.
    const size_t length = (size + kHeader + kHugePage - 1) & ~(kHugePage - 1);
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(base, length, MADV_HUGEPAGE);
#endif
    *static_cast<size_t*>(base) = length;
    return static_cast<unsigned char*>(base) + kHeader;
}

}  // namespace

void* AllocateZeroed(size_t size)
{
    if (size > SIZE_MAX - kHeader - kHugePage)
        return nullptr;
    if (kMapLargeBlocks && size >= kMapFrom) {
        if (void* block = Mapped(size))
            return block;
    }
    void* base = calloc(1, size + kHeader);   // the header reads 0: a heap block
    return base ? static_cast<unsigned char*>(base) + kHeader : nullptr;
}

void* Allocate(size_t size)
{
    if (size > SIZE_MAX - kHeader - kHugePage)
        return nullptr;
    // A fresh mapping is cleared by the kernel as it is first written; only the heap's blocks
    // differ from AllocateZeroed's.
    if (kMapLargeBlocks && size >= kMapFrom)
        return AllocateZeroed(size);
    auto* base = static_cast<unsigned char*>(malloc(size + kHeader));
    if (!base)
        return nullptr;
    *reinterpret_cast<size_t*>(base) = 0;   // a heap block
    return base + kHeader;
}

void Release(void* block)
{
    if (!block)
        return;
    unsigned char* base = static_cast<unsigned char*>(block) - kHeader;
    const size_t length = *reinterpret_cast<size_t*>(base);
    if (length)
        munmap(base, length);
    else
        free(base);
}

}  // namespace pxmem
