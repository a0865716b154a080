// The one list of format classes. Content detection tries them in this order; a new format is
// one include and one line here (GIF, TIFF and MNG pass true last, like ICO: a failed read
// still reports how many frames the file holds).
#include "PxFormats.h"

#include "PxImageBMP.h"
#include "PxImageGIF.h"
#include "PxImageICO.h"
#include "PxImageJPG.h"
#include "PxImagePNG.h"

namespace {

constexpr PxFormatCodec kCodecs[] = {
    PxCodecOf<PxImageBMP>(PXIMAGE_FORMAT_BMP, PXIMAGE_FORMAT_BMP, PXIMAGE_FORMAT_BMP),
    PxCodecOf<PxImageJPG>(PXIMAGE_FORMAT_JPG, PXIMAGE_FORMAT_JPG, PXIMAGE_FORMAT_JPG),
    PxCodecOf<PxImageICO>(PXIMAGE_FORMAT_ICO, PXIMAGE_FORMAT_ICO, PXIMAGE_FORMAT_ICO, true),
    PxCodecOf<PxImageGIF>(PXIMAGE_FORMAT_GIF, PXIMAGE_FORMAT_GIF, PXIMAGE_FORMAT_GIF, true),
    PxCodecOf<PxImagePNG>(PXIMAGE_FORMAT_PNG, PXIMAGE_FORMAT_PNG, PXIMAGE_FORMAT_PNG),
    // TIFF (frames), MNG (frames), TGA, PCX, WBMP, WMF,
    // JasPer (ids 11..15, detected with id 0), SKA, RAW
};

} // namespace

std::span<const PxFormatCodec> PxFormatCodecs()
{
    return kCodecs;
}

const PxFormatCodec* PxFindFormatCodec(DWORD id)
{
    if (id == PXIMAGE_FORMAT_UNKNOWN || PxImage::GetTypeIndexFromId(id) == 0)
        return nullptr;
    for (const PxFormatCodec& codec : kCodecs) {
        if (id >= codec.firstId && id <= codec.lastId)
            return &codec;
    }
    return nullptr;
}
