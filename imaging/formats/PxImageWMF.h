// PxImageWMF: reads Windows metafiles (placeable WMF) and enhanced metafiles, both played by
// PxEmfPlayer, into a 24-bit picture; writing is refused.
#pragma once

#include "PxImage.h"

#include <vector>

class PxImageWMF : public PxImage {
public:
    PxImageWMF() : PxImage(PXIMAGE_FORMAT_WMF) {}

    bool Decode(PxFile* file);
    // Non-zero sizes replace the metafile's own size.
    bool Decode(PxFile* file, int maxWidth, int maxHeight);
    bool Encode(PxFile* file);

private:
    bool ReadPlaceable(PxFile* file, std::vector<BYTE>& data, long& width, long& height);
    bool ReadEnhanced(PxFile* file, std::vector<BYTE>& data, long& width, long& height);
    bool RenderWmf(const std::vector<BYTE>& data, long width, long height);
    bool RenderEmf(const std::vector<BYTE>& data, long width, long height);
};
