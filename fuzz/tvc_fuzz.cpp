// Feeds arbitrary bytes to the layered-file reader; whatever it accepts must store and load
// again, and storing must then be stable.
#include "PxImage.h"
#include "TvcObject.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool StoreImage(PxImage& img, std::vector<uint8_t>& out)
{
    CTvcObject tvc;
    tvc.m_pImage = &img;
    TvcArchive ar;
    if (!tvc.Serialize(ar))
        return false;
    out = ar.Buffer();
    return true;
}

bool LoadImage(const std::vector<uint8_t>& bytes, PxImage& img)
{
    CTvcObject tvc;
    tvc.m_pImage = &img;
    TvcArchive ar(bytes.data(), bytes.size());
    return tvc.Serialize(ar);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PxImage img;
    CTvcObject tvc;
    tvc.m_pImage = &img;
    TvcArchive ar(data, size);
    if (!tvc.Serialize(ar))
        return 0;
    std::vector<uint8_t> first, second;
    PxImage again;
    if (!StoreImage(img, first) || !LoadImage(first, again) || !StoreImage(again, second) ||
        first != second)
        std::abort();
    return 0;
}
