// Asks the kernel for huge pages behind a large pixel block that was just allocated and not yet
// written, so that filling it costs a few page faults instead of one for every 4 KB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

namespace pxmem {

inline void AdviseHugePages(void* block, size_t size)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (!block || size < 4 * kHuge)
        return;
    const uintptr_t begin = (uintptr_t(block) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (uintptr_t(block) + size) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

} // namespace pxmem
