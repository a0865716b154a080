// The system clipboard over wxClipboard: a DIB goes out as "image/bmp" (a BMP file) and
// "image/png"; either, or "image/jpeg" from another program, comes back in as a packed DIB.
#pragma once

#include "ClipboardImage.h"

class WxClipboardImage : public ClipboardImage {
public:
    static constexpr const char* kBmpMime = "image/bmp";
    static constexpr const char* kPngMime = "image/png";
    static constexpr const char* kJpegMime = "image/jpeg";

    bool HasImage() override;
    std::vector<uint8_t> GetDib() override;
    std::vector<uint8_t> GetPng() override;
    bool SetPicture(ClipboardPicture picture) override;
};
