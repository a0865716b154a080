// Feeds arbitrary bytes to one image reader, chosen when the harness is built
// (TESVAN_FUZZ_FORMAT): each reader gets the whole run to itself instead of a share of a
// search through all of them.
#include "PxImage.h"
#include "PxIsolatedDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// OpenJPEG sets up every tile's coding parameters while it reads the header: a 1 x 1 tile grid
// over a large picture costs hundreds of megabytes before anything is decoded. Streams whose
// image and tile size (SIZ, right after the codestream's start) give more tiles than this are
// skipped; the tile paths are the same for a few tiles as for thousands.
constexpr uint64_t kMaxTiles = 4096;

#if TESVAN_FUZZ_FORMAT == 11 || TESVAN_FUZZ_FORMAT == 12
uint32_t Big32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool TooManyTiles(const uint8_t* data, size_t size)
{
    static const uint8_t start[] = {0xFF, 0x4F, 0xFF, 0x51};
    const void* at = memmem(data, size, start, sizeof start);
    if (!at)
        return false;
    const uint8_t* siz = static_cast<const uint8_t*>(at) + sizeof start;
    if (size_t(data + size - siz) < 2 + 2 + 8 * 4)
        return false;
    const uint32_t width = Big32(siz + 4), height = Big32(siz + 8);
    const uint32_t tileWidth = Big32(siz + 20), tileHeight = Big32(siz + 24);
    const uint32_t tileX = Big32(siz + 28), tileY = Big32(siz + 32);
    if (tileWidth == 0 || tileHeight == 0 || width <= tileX || height <= tileY)
        return false;
    const uint64_t across = (uint64_t(width - tileX) + tileWidth - 1) / tileWidth;
    const uint64_t down = (uint64_t(height - tileY) + tileHeight - 1) / tileHeight;
    return across * down > kMaxTiles;
}
#endif
}

// Inputs run one at a time: a team of OpenMP threads (LibRaw's demosaicing) would only spin
// between the small pictures and take the processor from the run.
// The readers over outside libraries run here, not in a decoder process: faults of ours in
// their glue are found as fast as anywhere else.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("OMP_NUM_THREADS", "1", 0);
    PxIsolatedDecoder::SetEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The stream writes into a caller's block in place; a copy keeps the input read-only.
#if TESVAN_FUZZ_FORMAT == 11 || TESVAN_FUZZ_FORMAT == 12
    if (TooManyTiles(data, size))
        return 0;
#endif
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
