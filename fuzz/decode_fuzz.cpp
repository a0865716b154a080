// Feeds arbitrary bytes to every image reader through content detection, the way a downloaded
// or dropped file reaches them.
#include "PxFile.h"
#include "PxImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<BYTE> bytes(data, data + size);
    PxMemFile file(bytes.data(), DWORD(bytes.size()));
    PxImage img;
    // The last byte picks the frame to read, so later frames of multi-frame files are reached.
    img.SetFrame(size ? long(data[size - 1] % 4) : 0);
    img.Decode(&file, PXIMAGE_FORMAT_UNKNOWN);
    return 0;
}
