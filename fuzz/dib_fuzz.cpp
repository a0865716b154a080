// Feeds arbitrary bytes to the clipboard's DIB and BMP-file converters: other programs put
// whatever they like on the clipboard.
#include "DibFile.h"
#include "PxImage.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    DibPixelOffset(bytes.data(), bytes.size());
    {
        PxImage raw;
        raw.CreateFromHANDLE(bytes);
    }
    std::vector<uint8_t> file = DibToBmpFile(bytes);
    std::vector<uint8_t> dib = BmpFileToDib(bytes);
    // What the designer does with a clipboard picture: the DIB becomes an image.
    if (!dib.empty()) {
        PxImage image;
        image.CreateFromHANDLE(dib);
    }
    if (!file.empty() && BmpFileToDib(file).empty())
        __builtin_trap();   // a DIB we wrapped must unwrap again
    return 0;
}
