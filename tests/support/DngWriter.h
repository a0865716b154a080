// Writes small camera files with libtiff for the RAW tests and benchmarks: the first directory
// of a DNG (camera tags) and a 16-bit Bayer mosaic of a smooth colour scene.
#pragma once

#include <cstdint>
#include <string>
#include <tiffio.h>
#include <vector>

namespace dngwriter {

// The tags every DNG carries in its first directory.
inline void CameraTags(TIFF* t)
{
    TIFFSetField(t, TIFFTAG_MAKE, "Tesvan");
    TIFFSetField(t, TIFFTAG_MODEL, "Test Camera");
    const uint8_t version[4] = {1, 4, 0, 0};
    TIFFSetField(t, TIFFTAG_DNGVERSION, version);
    TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, "Tesvan Test Camera");
    const float matrix[9] = {1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 1.0f};
    TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    const float neutral[3] = {1.0f, 1.0f, 1.0f};
    TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
}

// The 16-bit Bayer (RGGB) mosaic of a smooth colour scene.
inline void WriteMosaic(TIFF* t, uint32_t w, uint32_t h, int orientation)
{
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, 32803);   // colour filter array
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
    const uint16_t dim[2] = {2, 2};
    TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, dim);
    const uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(t, TIFFTAG_CFAPATTERN, 4, pattern);
    std::vector<uint16_t> row(w);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const int c = (y % 2) + (x % 2);   // 0 red, 1 green, 2 blue
            const double scene[3] = {2000.0 + 500.0 * x, 3000.0 + 700.0 * y, 40000.0 - 300.0 * (x + y)};
            row[x] = uint16_t(scene[c]);
        }
        TIFFWriteScanline(t, row.data(), y, 0);
    }
}

// A DNG of the given size with the mosaic in its first directory; orientation 6 turns it on
// display. False when the file cannot be written.
inline bool WriteDng(const std::string& path, uint32_t w, uint32_t h, int orientation)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    WriteMosaic(t, w, h, orientation);
    CameraTags(t);
    TIFFClose(t);
    return true;
}

} // namespace dngwriter
