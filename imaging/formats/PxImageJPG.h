// JPEG format class: decodes and encodes JPEG files through libjpeg over PxFile streams and
// keeps the EXIF summary of the last file it read.
#pragma once

#include "PxImage.h"

#include <cstdio>

// Codec-option bits of the JPEG format (PxImage::GetCodecOption(PXIMAGE_FORMAT_JPG)).
constexpr DWORD JPG_OPT_BASELINE = 0x1;
constexpr DWORD JPG_OPT_ARITHMETIC = 0x2;
constexpr DWORD JPG_OPT_GRAY_ENCODE = 0x4;
constexpr DWORD JPG_OPT_OPTIMIZE = 0x8;
constexpr DWORD JPG_OPT_PROGRESSIVE = 0x10;
constexpr DWORD JPG_OPT_SMOOTHING = 0x40;
constexpr DWORD JPG_OPT_GRAY_DECODE = 0x80;
constexpr DWORD JPG_OPT_QUANTIZE = 0x100;
constexpr DWORD JPG_OPT_DITHER = 0x200;
constexpr DWORD JPG_OPT_ONEPASS = 0x400;
constexpr DWORD JPG_OPT_NOSMOOTH = 0x800;
constexpr DWORD JPG_OPT_SUBSAMPLE_422 = 0x1000;
constexpr DWORD JPG_OPT_SUBSAMPLE_444 = 0x2000;

// What the EXIF block and the frame header of a JPEG file say about the picture.
struct PxExifSummary {
    char Version[5];
    char CameraMake[32];
    char CameraModel[40];
    char DateTime[20];
    int Height;
    int Width;
    int Orientation;
    int IsColor;
    int Process;
    int FlashUsed;
    float FocalLength;
    float ExposureTime;
    float ApertureFNumber;
    float Distance;
    float CCDWidth;
    float ExposureBias;
    int Whitebalance;
    int MeteringMode;
    int ExposureProgram;
    int ISOequivalent;
    int CompressionLevel;
    float FocalplaneXRes;
    float FocalplaneYRes;
    float FocalplaneUnits;
    float Xresolution;
    float Yresolution;
    float ResolutionUnit;
    float Brightness;
    char Comments[1000];
    unsigned char* ThumbnailPointer;
    unsigned ThumbnailSize;
    bool IsExif;
};

class PxImageJPG : public PxImage {
public:
    class PxExifInfo;
    class PxFileJpg;

    PxImageJPG();
    ~PxImageJPG() override;

    PxImageJPG(const PxImageJPG&) = delete;
    PxImageJPG& operator=(const PxImageJPG&) = delete;

    bool Decode(PxFile* hFile);
    bool Encode(PxFile* hFile);
    bool DecodeExif(PxFile* hFile);
    bool Decode(FILE* hFile);
    bool Encode(FILE* hFile);
    bool DecodeExif(FILE* hFile);

    const PxExifSummary& GetExifInfo() const { return m_exifinfo; }

    // Encoder smoothing factor (JPG_OPT_SMOOTHING) and decoder dither mode (JPG_OPT_DITHER).
    int m_nSmoothing = 0;
    int m_nDither = 0;

private:
    // The parts that hold libjpeg's jump target; decodeJob is the file's JpgDecodeJob, errmgr
    // the encoder's PxJpgErrorMgr.
    bool DecodeRows(void* decodeJob, PxFileJpg* src, bool bExif);
    bool EncodeRows(struct jpeg_compress_struct& cinfo, PxFileJpg* dest, void* errmgr);
    void SetResolution(const struct jpeg_decompress_struct& cinfo, bool bExif);

    PxExifInfo* m_exif = nullptr;
    PxExifSummary m_exifinfo{};
};
