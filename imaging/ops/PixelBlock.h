// Storage of an image's pixel block. A large block is mapped on its own, in whole huge pages and
// marked for them before anything is written, so that filling it costs one page fault every
// 2 MB instead of one every 4 KB; a small one comes from the heap. Either way it starts as zero
// bytes without being written.
#pragma once

#include <cstddef>

namespace pxmem {

// A zero-filled block of at least size bytes, aligned for any pixel type; null when there is no room.
void* AllocateZeroed(size_t size);

// A block as AllocateZeroed's, whose bytes the caller writes all at once (a copy): a block the
// heap hands back is not cleared first.
void* Allocate(size_t size);

// Gives back a block of AllocateZeroed or Allocate (null is ignored).
void Release(void* block);

}  // namespace pxmem
