// Feeds arbitrary bytes to one image reader, chosen when the harness is built
// (TESVAN_FUZZ_FORMAT): each reader gets the whole run to itself instead of a share of a
// search through all of them.
#include "PxImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
// Pictures larger than this are only read header-first: the readers' paths do not depend on
// the size, and huge allocations would only slow the run down. JPEG 2000 pictures are held
// smaller: OpenJPEG clears whole tiles of every component (up to 64) before it decodes a
// code block, so a megapixel of empty stream would cost as much as a real picture.
#if TESVAN_FUZZ_FORMAT == 11 || TESVAN_FUZZ_FORMAT == 12
constexpr uint64_t kMaxPixels = uint64_t(1) << 16;
#else
constexpr uint64_t kMaxPixels = uint64_t(1) << 20;
#endif
}

// Inputs run one at a time: a team of OpenMP threads (LibRaw's demosaicing) would only spin
// between the small pictures and take the processor from the run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("OMP_NUM_THREADS", "1", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The stream writes into a caller's block in place; a copy keeps the input read-only.
    std::vector<BYTE> bytes(data, data + size);
    {
        PxMemFile file(bytes.data(), DWORD(bytes.size()));
        PxImage header;
        header.SetEscape(-1);
        if (header.Decode(&file, TESVAN_FUZZ_FORMAT) &&
            uint64_t(header.GetWidth()) * header.GetHeight() > kMaxPixels)
            return 0;
    }
    PxMemFile file(bytes.data(), DWORD(bytes.size()));
    PxImage image;
    // The last byte picks the frame to read, so later frames of animations are reached too.
    image.SetFrame(size ? long(data[size - 1] % 4) : 0);
    image.Decode(&file, TESVAN_FUZZ_FORMAT);
    return 0;
}
