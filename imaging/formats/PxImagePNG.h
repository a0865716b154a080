// PNG format class: reads every PNG colour type into a 1-, 4-, 8- or 24-bit image with optional
// alpha, and writes grey, palette or RGB PNGs with optional alpha, through libpng over PxFile.
#pragma once

#include "PxImage.h"

#include <png.h>

#include <functional>

class PxImagePNG : public PxImage {
public:
    PxImagePNG() : PxImage(PXIMAGE_FORMAT_PNG) {}
    ~PxImagePNG() override = default;

    bool Decode(PxFile* hFile);
    bool Encode(PxFile* hFile);

    // With a sink, Decode keeps no picture: it hands each row (BGR or BGRA, 8 bits a sample,
    // top row first) to the sink. Only RGB and RGBA pictures that are not interlaced are read so.
    using RowSink = std::function<void(const BYTE* row, int channels, DWORD y)>;
    void SetRowSink(RowSink sink) { m_rowSink = std::move(sink); }

    static void ReadCallback(png_structp png_ptr, png_bytep data, png_size_t length);
    static void WriteCallback(png_structp png_ptr, png_bytep data, png_size_t length);
    static void FlushCallback(png_structp png_ptr);
    static void ErrorCallback(png_structp png_ptr, png_const_charp message);
    // Widens a row of 2-bit pixels in place into 4-bit pixels, last pixel first.
    static void Expand2BitRow(BYTE* row, DWORD width);

private:
    struct ReadJob;
    struct WriteJob;
    bool DecodeWithJump(ReadJob& job);
    bool KeepRowsRead(ReadJob& job);
    bool EncodeWithJump(WriteJob& job);
    void ReadHeaderInfo(ReadJob& job);
    void StoreRow(const ReadJob& job, const BYTE* src, DWORD y);
    void GatherRow(const ReadJob& job, BYTE* out, DWORD y) const;
    void BuildAlphaRow(DWORD y, BYTE* dst) const;

    RowSink m_rowSink;
};
