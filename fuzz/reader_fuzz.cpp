// Feeds arbitrary bytes to one image reader, chosen when the harness is built
// (TESVAN_FUZZ_FORMAT): each reader gets the whole run to itself instead of a share of a
// search through all of them.
#include "PxImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
// Pictures larger than this are only read header-first: the readers' paths do not depend on
// the size, and huge allocations would only slow the run down.
constexpr uint64_t kMaxPixels = uint64_t(1) << 20;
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
