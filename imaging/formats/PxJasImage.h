// PxJasImage: the component picture that the JPEG-2000 family codecs read into and write from,
// and the codecs themselves (OpenJPEG for JP2 and JPC; our own PGX, PNM and Sun raster code).
#pragma once

#include "PxFile.h"

#include <cstdint>
#include <string>
#include <vector>

struct PxJasComponent {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t dx = 1;             // subsampling against the picture grid
    uint32_t dy = 1;
    int precision = 8;           // bits per sample
    bool isSigned = false;
    bool isAlpha = false;
    std::vector<int32_t> data;   // rows top-down
};

enum class PxJasColour { Unknown, Rgb, Grey, Ycc, Cmyk };

struct PxJasImage {
    unsigned format = 0;         // 11 JP2, 12 JPC, 13 PGX, 14 PNM, 15 RAS
    PxJasColour colour = PxJasColour::Unknown;
    std::vector<PxJasComponent> comps;
};

// Pictures larger than this many samples per component are refused before any allocation.
constexpr uint64_t kPxJasMaxSamples = uint64_t(1) << 28;

// The format a stream holds, from its first bytes: 11..15, or 0 when none of ours.
unsigned PxJasSniff(PxFile* file);

// Each reader and writer answers an empty text on success, else the reason. With headerOnly a
// reader fills the component sizes without their samples.
std::string PxJasReadOpenJpeg(PxFile* file, PxJasImage& image, bool headerOnly);
std::string PxJasWriteOpenJpeg(PxFile* file, const PxJasImage& image, double rate);
std::string PxJasReadPnm(PxFile* file, PxJasImage& image, bool headerOnly);
std::string PxJasWritePnm(PxFile* file, const PxJasImage& image);
std::string PxJasReadPgx(PxFile* file, PxJasImage& image, bool headerOnly);
std::string PxJasWritePgx(PxFile* file, const PxJasImage& image);
std::string PxJasReadRas(PxFile* file, PxJasImage& image, bool headerOnly);
std::string PxJasWriteRas(PxFile* file, const PxJasImage& image);
