// The one list of format classes. Content detection tries them in this order; a new format is
// one include and one line here (GIF, TIFF and MNG pass true last, like ICO: a failed read
// still reports how many frames the file holds). The readers over LibRaw, libtiff, libmng
// and OpenJPEG, libraries with a record of crashing on crafted files, pass true after
// that: they read in the decoder process (PxIsolatedDecoder).
#include "PxFormats.h"

#include "PxImageBMP.h"
#include "PxImageGIF.h"
#include "PxImageICO.h"
#include "PxImageJAS.h"
#include "PxImageJPG.h"
#include "PxImageMNG.h"
#include "PxImagePCX.h"
#include "PxImagePNG.h"
#include "PxImageRAW.h"
#include "PxImageSKA.h"
#include "PxImageTGA.h"
#include "PxImageTIF.h"
#include "PxImageWBMP.h"
#include "PxImageWMF.h"

namespace {

constexpr PxFormatCodec kCodecs[] = {
    PxCodecOf<PxImageBMP>(PXIMAGE_FORMAT_BMP, PXIMAGE_FORMAT_BMP, PXIMAGE_FORMAT_BMP),
    PxCodecOf<PxImageJPG>(PXIMAGE_FORMAT_JPG, PXIMAGE_FORMAT_JPG, PXIMAGE_FORMAT_JPG),
    PxCodecOf<PxImageICO>(PXIMAGE_FORMAT_ICO, PXIMAGE_FORMAT_ICO, PXIMAGE_FORMAT_ICO, true),
    PxCodecOf<PxImageGIF>(PXIMAGE_FORMAT_GIF, PXIMAGE_FORMAT_GIF, PXIMAGE_FORMAT_GIF, true),
    PxCodecOf<PxImagePNG>(PXIMAGE_FORMAT_PNG, PXIMAGE_FORMAT_PNG, PXIMAGE_FORMAT_PNG),
    PxCodecOf<PxImageTIF>(PXIMAGE_FORMAT_TIF, PXIMAGE_FORMAT_TIF, PXIMAGE_FORMAT_TIF, true, true),
    PxCodecOf<PxImageMNG>(PXIMAGE_FORMAT_MNG, PXIMAGE_FORMAT_MNG, PXIMAGE_FORMAT_MNG, true, true),
    PxCodecOf<PxImageTGA>(PXIMAGE_FORMAT_TGA, PXIMAGE_FORMAT_TGA, PXIMAGE_FORMAT_TGA),
    PxCodecOf<PxImagePCX>(PXIMAGE_FORMAT_PCX, PXIMAGE_FORMAT_PCX, PXIMAGE_FORMAT_PCX),
    PxCodecOf<PxImageWBMP>(PXIMAGE_FORMAT_WBMP, PXIMAGE_FORMAT_WBMP, PXIMAGE_FORMAT_WBMP),
    PxCodecOf<PxImageWMF>(PXIMAGE_FORMAT_WMF, PXIMAGE_FORMAT_WMF, PXIMAGE_FORMAT_WMF),
    PxCodecOf<PxImageJAS>(PXIMAGE_FORMAT_JP2, PXIMAGE_FORMAT_RAS, PXIMAGE_FORMAT_UNKNOWN, false, true),
    PxCodecOf<PxImageSKA>(PXIMAGE_FORMAT_SKA, PXIMAGE_FORMAT_SKA, PXIMAGE_FORMAT_SKA),
    PxCodecOf<PxImageRAW>(PXIMAGE_FORMAT_RAW, PXIMAGE_FORMAT_RAW, PXIMAGE_FORMAT_RAW, false, true),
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
