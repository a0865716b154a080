// Feeds arbitrary bytes to the clipboard's DIB and BMP-file converters: other programs put
// whatever they like on the clipboard.
#include "DibFile.h"
#include "PxImage.h"

#include <cstdint>
#include <vector>

namespace {

// A few bytes of RLE may rightly describe millions of rows; such pictures take seconds to make
// under the sanitizer and test nothing that a smaller one does not, so they are not made.
constexpr uint64_t kMaxPixels = uint64_t(1) << 22;

int32_t Le32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

bool TooLarge(const std::vector<uint8_t>& dib, size_t headerAt)
{
    if (dib.size() < headerAt + 12 || Le32(dib.data() + headerAt) < 40)
        return false;
    const int64_t w = Le32(dib.data() + headerAt + 4), h = Le32(dib.data() + headerAt + 8);
    return uint64_t(w < 0 ? -w : w) * uint64_t(h < 0 ? -h : h) > kMaxPixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    DibPixelOffset(bytes.data(), bytes.size());
    if (!TooLarge(bytes, 0)) {
        PxImage raw;
        raw.CreateFromHANDLE(bytes);
    }
    std::vector<uint8_t> file = DibToBmpFile(bytes);
    std::vector<uint8_t> dib = BmpFileToDib(bytes);
    // What the designer does with a clipboard picture: the DIB becomes an image.
    if (!dib.empty() && !TooLarge(dib, 0)) {
        PxImage image;
        image.CreateFromHANDLE(dib);
    }
    if (!file.empty() && BmpFileToDib(file).empty())
        __builtin_trap();   // a DIB we wrapped must unwrap again
    return 0;
}
