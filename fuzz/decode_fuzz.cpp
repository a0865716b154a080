// Feeds arbitrary bytes to every image reader through content detection, then to each typed
// reader, the way a downloaded or dropped file reaches them.
#include "PxFile.h"
#include "PxImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<BYTE> bytes(data, data + size);
    {
        PxMemFile file(bytes.data(), DWORD(bytes.size()));
        PxImage img;
        img.Decode(&file, PXIMAGE_FORMAT_UNKNOWN);
    }
    // A later frame of a multi-frame file takes other paths through the readers.
    bytes.assign(data, data + size);
    PxMemFile file(bytes.data(), DWORD(bytes.size()));
    PxImage img;
    img.SetFrame(2);
    img.Decode(&file, PXIMAGE_FORMAT_UNKNOWN);
    return 0;
}
