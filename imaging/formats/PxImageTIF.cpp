// PxImageTIF: TIFF reader and writer over libtiff's client procedures on a PxFile.
#include "PxImageTIF.h"

#include "PxCodecHelpers.h"
#include "PxLazyLibrary.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// libtiff, opened at the first TIFF read or write: it brings the WebP, JBIG, LERC, Zstandard
// and LZMA libraries under it, which a program that never touches a TIFF should not map at
// every start.
#define PX_TIFF_FUNCTIONS(X) \
    X(TIFFClientOpenExt) \
    X(TIFFClose) \
    X(TIFFComputeStrip) \
    X(TIFFDefaultStripSize) \
    X(TIFFFlush) \
    X(TIFFGetField) \
    X(TIFFGetFieldDefaulted) \
    X(TIFFIsCODECConfigured) \
    X(TIFFIsTiled) \
    X(TIFFNumberOfDirectories) \
    X(TIFFOpenOptionsAlloc) \
    X(TIFFOpenOptionsFree) \
    X(TIFFOpenOptionsSetErrorHandlerExtR) \
    X(TIFFOpenOptionsSetMaxSingleMemAlloc) \
    X(TIFFOpenOptionsSetWarningHandlerExtR) \
    X(TIFFReadEncodedStrip) \
    X(TIFFReadRGBAImage) \
    X(TIFFReadRGBAStrip) \
    X(TIFFReadRGBATile) \
    X(TIFFReadTile) \
    X(TIFFSetDirectory) \
    X(TIFFSetField) \
    X(TIFFTileRowSize) \
    X(TIFFTileSize) \
    X(TIFFWriteDirectory) \
    X(TIFFWriteScanline)

struct TiffLibrary {
#define PX_TIFF_POINTER(f) decltype(&::f) f = nullptr;
    PX_TIFF_FUNCTIONS(PX_TIFF_POINTER)
#undef PX_TIFF_POINTER
    bool loaded = false;
};

const TiffLibrary& Tiff()
{
    static const TiffLibrary library = [] {
        static const PxLazyLibrary so(TESVAN_TIFF_SONAME);
        TiffLibrary lib;
        lib.loaded = so.IsOpen();
#define PX_TIFF_RESOLVE(f) lib.loaded = so.Resolve(#f, lib.f) && lib.loaded;
        PX_TIFF_FUNCTIONS(PX_TIFF_RESOLVE)
#undef PX_TIFF_RESOLVE
        return lib;
    }();
    return library;
}


constexpr char kOpenFailed[] = "Error encountered while opening TIFF file";
constexpr char kNoLibrary[] = "无法载入TIFF编解码库 (libtiff)";
constexpr char kNoPage[] = "Error: page not present in TIFF file";
constexpr char kCancelled[] = "Cancelled";
constexpr char kCantCreate[] = "PxImageTIF can't create image";
constexpr char kNoRaster[] = "No space for raster buffer";
constexpr char kCorrupted[] = "Corrupted TIFF file!";
constexpr char kCorruptedTiles[] = "Corrupted tiled TIFF file!";
constexpr char kBigPalette[] = "Too big palette to handle";
constexpr char kNoMemory[] = "PxImageTIF can't allocate memory";
constexpr char kUnsupported[] = "Unsupported TIFF sample layout";
constexpr char kUnsupportedFloat[] = "Unsupported TIFF floating-point samples";
constexpr char kCameraRaw[] = "TIFF holds a camera raw mosaic";
constexpr uint16_t kPhotometricCfa = 32803;
constexpr uint16_t kPhotometricLinearRaw = 34892;
constexpr char kInitFailed[] = "initialization fail";
constexpr char kSaveFailed[] = "Error saving TIFF file";
constexpr char kSaveDirFailed[] = "Error saving TIFF directory";
constexpr char kBadFile[] = "invalid file pointer";
constexpr char kNoImages[] = "multipage TIFF, no images!";
constexpr char kBadImage[] = "Bad image pointer";
constexpr char kEmptyImage[] = "Empty image";

// Work buffers beyond the picture itself are bounded; a page that needs more is refused.
constexpr uint64_t kMaxBuffer = 512ull << 20;

// ---- Client procedures over PxFile ----

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t size)
{
    return tmsize_t(static_cast<PxFile*>(h)->Read(buf, 1, size_t(size)));
}

tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t size)
{
    return tmsize_t(static_cast<PxFile*>(h)->Write(buf, 1, size_t(size)));
}

toff_t SeekProc(thandle_t h, toff_t off, int whence)
{
    PxFile* f = static_cast<PxFile*>(h);
    if (off == toff_t(-1) || (off > toff_t(0x7FFFFFFF) && whence == SEEK_SET))
        return toff_t(-1);
    if (!f->Seek(long(off), whence))
        return toff_t(-1);
    return toff_t(f->Tell());
}

int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t h)
{
    const long size = static_cast<PxFile*>(h)->Size();
    return size < 0 ? 0 : toff_t(size);
}

int MapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff's own messages are not shown anywhere.
int Quiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

TIFF* TiffOpenOnFile(PxFile* file, const char* mode)
{
    if (!Tiff().loaded)
        return nullptr;
    TIFFOpenOptions* opts = Tiff().TIFFOpenOptionsAlloc();
    if (!opts)
        return nullptr;
    Tiff().TIFFOpenOptionsSetErrorHandlerExtR(opts, Quiet, nullptr);
    Tiff().TIFFOpenOptionsSetWarningHandlerExtR(opts, Quiet, nullptr);
    Tiff().TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(kMaxBuffer));
    TIFF* tif = Tiff().TIFFClientOpenExt("TIFF IMAGE", mode, file, ReadProc, WriteProc, SeekProc, CloseProc,
                                         SizeProc, MapProc, UnmapProc, opts);
    Tiff().TIFFOpenOptionsFree(opts);
    return tif;
}

struct TiffCloser {
    void operator()(TIFF* t) const { Tiff().TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Names the width of float samples that are not read.
std::string FloatWidthText(int bits)
{
    return std::string(kUnsupportedFloat) + " of " + std::to_string(bits) + " bits";
}

// A float sample from 0 to 1 as 8 bits; NaN gives 0.
BYTE FloatSample(float v)
{
    return v > 0.0f ? BYTE(std::min(v, 1.0f) * 255.0f + 0.5f) : 0;
}

// An IEEE half float: sign, five exponent bits, ten mantissa bits.
float HalfToFloat(uint16_t h)
{
    const int exponent = (h >> 10) & 0x1F;
    const int mantissa = h & 0x3FF;
    float v;
    if (exponent == 0)
        v = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        v = mantissa ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else
        v = std::ldexp(float(mantissa | 0x400), exponent - 25);
    return (h & 0x8000) ? -v : v;
}

// One sample as 8 bits: small widths keep their value, wider ones their top 8 bits.
// Samples of 16 and 32 bits come in host order from libtiff; other widths are packed
// most significant bit first. Float samples (half or single) run from 0 to 1.
void UnpackSamples(BYTE* dst, const BYTE* src, size_t count, int bits, bool floats = false)
{
    if (bits == 32 && floats) {
        for (size_t i = 0; i < count; ++i) {
            float v;
            memcpy(&v, src + 4 * i, 4);
            dst[i] = FloatSample(v);
        }
        return;
    }
    if (bits == 16 && floats) {
        for (size_t i = 0; i < count; ++i) {
            uint16_t v;
            memcpy(&v, src + 2 * i, 2);
            dst[i] = FloatSample(HalfToFloat(v));
        }
        return;
    }
    if (bits == 8) {
        memcpy(dst, src, count);
        return;
    }
    if (bits == 16) {
        for (size_t i = 0; i < count; ++i) {
            uint16_t v;
            memcpy(&v, src + 2 * i, 2);
            dst[i] = BYTE(v >> 8);
        }
        return;
    }
    if (bits == 32) {
        for (size_t i = 0; i < count; ++i) {
            uint32_t v;
            memcpy(&v, src + 4 * i, 4);
            dst[i] = BYTE(v >> 24);
        }
        return;
    }
    size_t bit = 0;
    for (size_t i = 0; i < count; ++i, bit += size_t(bits)) {
        uint32_t v = 0;
        for (int k = 0; k < bits; ++k) {
            const size_t b = bit + size_t(k);
            v = (v << 1) | ((src[b >> 3] >> (7 - (b & 7))) & 1u);
        }
        dst[i] = bits <= 8 ? BYTE(v) : BYTE(v >> (bits - 8));
    }
}

// Palette indices wider than 8 bits (packed most significant bit first, 16 in host order).
void UnpackPaletteSamples(BYTE* bgr, const BYTE* src, size_t count, int bits, const std::vector<RGBQUAD>& pal)
{
    size_t bit = 0;
    for (size_t i = 0; i < count; ++i, bit += size_t(bits)) {
        uint32_t v = 0;
        if (bits == 16) {
            uint16_t w;
            memcpy(&w, src + 2 * i, 2);
            v = w;
        } else {
            for (int k = 0; k < bits; ++k) {
                const size_t b = bit + size_t(k);
                v = (v << 1) | ((src[b >> 3] >> (7 - (b & 7))) & 1u);
            }
        }
        const RGBQUAD c = v < pal.size() ? pal[v] : RGBQUAD{};
        bgr[i * 3] = c.rgbBlue;
        bgr[i * 3 + 1] = c.rgbGreen;
        bgr[i * 3 + 2] = c.rgbRed;
    }
}

BYTE LabToByte(double c)
{
    c = c > 0.00304 ? 1.055 * std::pow(c, 0.41667) - 0.055 : 12.92 * c;
    const double v = c * 255.0;
    return BYTE(v < 0 ? 0 : (v > 255 ? 255 : int(v)));
}

void LabToBgr(BYTE L, signed char a, signed char b, BYTE* bgr)
{
    const double p = (L / 2.55 + 16.0) / 116.0;
    const double X = std::pow(p + a * 0.002, 3) * 0.95047;
    const double Y = p * p * p;
    const double Z = std::pow(p - b * 0.005, 3) * 1.0883;
    bgr[2] = LabToByte(3.240479 * X - 1.53715 * Y - 0.498535 * Z);
    bgr[1] = LabToByte(-0.969256 * X + 1.875992 * Y + 0.041556 * Z);
    bgr[0] = LabToByte(0.055648 * X - 0.204043 * Y + 1.057311 * Z);
}

} // namespace

// What one page holds, as its tags say.
struct PxImageTIF::Page {
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    uint16_t spp = 1, bps = 1, photometric = 0, orientation = 1, planar = PLANARCONFIG_CONTIG;
    uint16_t extraKind = EXTRASAMPLE_UNSPECIFIED;   // the first extra sample
    bool rgbaKind = false;     // decoded through libtiff's RGBA interface
    bool straightRgb = false;  // RGB with unassociated alpha, read sample by sample
    bool widePalette = false;  // palette indices wider than 8 bits: a 24-bit picture
    bool lab = false;
    bool cmyk = false;         // ink wider than 8 bits, read sample by sample
    bool floats = false;       // 32-bit samples are IEEE floats from 0 to 1
    bool associated = false;   // colours are stored multiplied by alpha
};

PxImageTIF::~PxImageTIF()
{
    CloseKeptHandle();
}

void PxImageTIF::CloseKeptHandle()
{
    if (m_tif)
        Tiff().TIFFClose(m_tif);
    m_tif = nullptr;
    m_bMultiPage = false;
    m_nPages = 0;
}

// ---- Reading ----

bool PxImageTIF::Decode(FILE* fp)
{
    PxIOFile file(fp);
    return Decode(fp ? &file : nullptr);
}

bool PxImageTIF::Decode(PxFile* file)
{
    if (!file)
        return Fail(PXERR_NULL_FILE);
    TiffHandle tif(TiffOpenOnFile(file, "rm"));
    if (!tif)
        return Fail(Tiff().loaded ? kOpenFailed : kNoLibrary);
    m_nNumFrames = long(Tiff().TIFFNumberOfDirectories(tif.get()));
    if (GetFrame() < 0 || GetFrame() >= m_nNumFrames || !Tiff().TIFFSetDirectory(tif.get(), tdir_t(GetFrame())))
        return Fail(kNoPage);
    return DecodePage(tif.get());
}

bool PxImageTIF::DecodePage(TIFF* tif)
{
    Page p;
    Tiff().TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
    Tiff().TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.spp);
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bps);
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &p.rowsPerStrip);
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planar);
    if (!Tiff().TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric))
        p.photometric = PHOTOMETRIC_MINISWHITE;
    if (!Tiff().TIFFGetField(tif, TIFFTAG_ORIENTATION, &p.orientation))
        p.orientation = ORIENTATION_TOPLEFT;
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (Tiff().TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0)
        p.extraKind = extra[0];

    // A sensor mosaic (DNG and the like) is left to the camera raw reader.
    if (p.photometric == kPhotometricCfa || p.photometric == kPhotometricLinearRaw)
        return Fail(kCameraRaw);
    if (GetEscape() == -1) {
        m_head.biWidth = LONG(p.width);
        m_head.biHeight = LONG(p.height);
        m_info.dwType = PXIMAGE_FORMAT_TIF;
        SetLastError(PXERR_DIMENSIONS_ONLY);
        return true;
    }
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    p.floats = sampleFormat == SAMPLEFORMAT_IEEEFP;
    // Float samples are read as halves and singles only; doubles are sound files, not broken ones.
    if (p.floats && p.bps != 16 && p.bps != 32)
        return Fail(FloatWidthText(p.bps).c_str());
    if (p.width == 0 || p.height == 0 || p.spp == 0 || p.bps == 0 || p.bps > 32)
        return Fail(kCorrupted);

    uint16_t unit = RESUNIT_INCH;
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    float res = 0;
    if (Tiff().TIFFGetField(tif, TIFFTAG_XRESOLUTION, &res) && std::isfinite(res) && res < 1e7f)
        SetXDPI(long(unit == RESUNIT_CENTIMETER ? res * 2.54 + 0.5 : res));
    if (Tiff().TIFFGetField(tif, TIFFTAG_YRESOLUTION, &res) && std::isfinite(res) && res < 1e7f)
        SetYDPI(long(unit == RESUNIT_CENTIMETER ? res * 2.54 + 0.5 : res));
    float pos = 0;
    if (Tiff().TIFFGetField(tif, TIFFTAG_XPOSITION, &pos) && std::isfinite(pos) && std::fabs(pos) < 1e9f)
        m_info.xOffset = long(pos);
    if (Tiff().TIFFGetField(tif, TIFFTAG_YPOSITION, &pos) && std::isfinite(pos) && std::fabs(pos) < 1e9f)
        m_info.yOffset = long(pos);
    m_info.nBkgndIndex = -1;
    if (p.rowsPerStrip == 0 || p.rowsPerStrip > p.height)
        p.rowsPerStrip = p.height;

    switch (p.photometric) {
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_SEPARATED:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV:
        p.rgbaKind = true;
        break;
    default:
        break;
    }
    // Plain RGB of 8 or 16 bits is read sample by sample: libtiff's RGBA interface multiplies
    // the colours by unassociated alpha and refuses uncompressed tiles.
    if (p.photometric == PHOTOMETRIC_RGB && p.spp >= 3 && p.extraKind != EXTRASAMPLE_ASSOCALPHA &&
        (p.bps == 8 || p.bps == 16)) {
        p.rgbaKind = false;
        p.straightRgb = true;
    }
    // libtiff's RGBA interface takes neither 32-bit RGB nor ink wider than 8 bits: both are read
    // sample by sample, cut to their top 8 bits, the ink converted as libtiff does 8-bit ink.
    uint16_t inkSet = INKSET_CMYK;
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
    if (p.photometric == PHOTOMETRIC_RGB && p.spp >= 3 && p.bps == 32) {
        p.rgbaKind = false;
        p.straightRgb = true;
        p.associated = p.spp >= 4 && p.extraKind == EXTRASAMPLE_ASSOCALPHA;
    }
    if (p.photometric == PHOTOMETRIC_SEPARATED && inkSet == INKSET_CMYK && p.spp >= 4 && (p.bps == 16 || p.bps == 32)) {
        p.rgbaKind = false;
        p.cmyk = true;
    }
    // Floats are read as halves and singles of grey or colour; other widths or kinds would come
    // out as integers, a dark picture reported as read.
    if (p.floats && (p.photometric == PHOTOMETRIC_PALETTE || p.rgbaKind))
        return Fail(kUnsupportedFloat);
    p.lab = !p.rgbaKind && !p.straightRgb && !p.cmyk && p.spp >= 3;
    p.widePalette = p.photometric == PHOTOMETRIC_PALETTE && p.bps > 8 && !p.lab;

    DWORD bpp;
    if (p.rgbaKind || p.straightRgb || p.cmyk || p.widePalette || p.lab)
        bpp = 24;
    else if ((p.photometric <= PHOTOMETRIC_PALETTE) && p.bps == 1)
        bpp = 1;
    else if (p.bps == 4)
        bpp = 4;
    else
        bpp = 8;
    if (GetEscape())
        return Fail(kCancelled);
    if (!Create(p.width, p.height, bpp, PXIMAGE_FORMAT_TIF))
        return Fail(kCantCreate);
    Clear(0);
    if (p.spp == 4 || (p.spp == 2 && p.bps == 8 && !p.lab))
        AlphaCreate(255);
    uint16_t compression = COMPRESSION_NONE;
    Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    SetCodecOption(compression, PXIMAGE_FORMAT_TIF);

    if (p.rgbaKind)
        return ReadRgba(tif, p);
    if (!ReadSamples(tif, p))
        return false;
    return Orient(p.orientation);
}

// One row of libtiff's RGBA raster into picture row y (counted from the top).
void PxImageTIF::StoreRgbaRow(const Page& p, const uint32_t* src, uint32_t y)
{
    const bool associated = p.spp >= 4 && p.extraKind == EXTRASAMPLE_ASSOCALPHA;
    const DWORD dibRow = GetHeight() - 1 - y;
    BYTE* row = GetBits(dibRow);
    for (uint32_t x = 0; x < p.width; ++x) {
        const uint32_t v = src[x];
        BYTE r = BYTE(TIFFGetR(v)), g = BYTE(TIFFGetG(v)), b = BYTE(TIFFGetB(v));
        const BYTE a = BYTE(TIFFGetA(v));
        // Our alpha is straight: colours stored multiplied by alpha are divided back.
        if (associated && a > 0 && a < 255) {
            r = BYTE(std::min(255, (r * 255 + a / 2) / a));
            g = BYTE(std::min(255, (g * 255 + a / 2) / a));
            b = BYTE(std::min(255, (b * 255 + a / 2) / a));
        }
        row[x * 3] = b;
        row[x * 3 + 1] = g;
        row[x * 3 + 2] = r;
        if (p.spp >= 4)
            AlphaSet(long(x), long(dibRow), a);
    }
}

// Colour pages through libtiff's RGBA interface. An upright page is read a strip or a row of
// tiles at a time straight into the picture; any other orientation is turned by libtiff,
// which needs the whole raster.
bool PxImageTIF::ReadRgba(TIFF* tif, const Page& p)
{
    const bool tiled = Tiff().TIFFIsTiled(tif);
    uint32_t bandW = p.width, bandH = p.height;
    if (p.orientation == ORIENTATION_TOPLEFT) {
        if (tiled) {
            Tiff().TIFFGetField(tif, TIFFTAG_TILEWIDTH, &bandW);
            Tiff().TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandH);
        } else {
            bandH = std::min(p.rowsPerStrip ? p.rowsPerStrip : p.height, p.height);
        }
    }
    const bool whole = bandW == p.width && bandH == p.height;
    const uint64_t count = uint64_t(bandW) * bandH;
    if (bandW == 0 || bandH == 0 || count * 4 > kMaxBuffer)
        return Fail(kNoRaster);
    std::vector<uint32_t> raster;
    try {
        raster.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        return Fail(kNoRaster);
    }
    if (whole) {
        // The raster comes bottom row first, as the picture's rows.
        if (!Tiff().TIFFReadRGBAImage(tif, p.width, p.height, raster.data(), 1))
            return Fail(kCorrupted);
        for (uint32_t y = 0; y < p.height; ++y) {
            if (GetEscape())
                return Fail(kCancelled);
            StoreRgbaRow(p, &raster[size_t(p.height - 1 - y) * p.width], y);
        }
        return true;
    }
    for (uint32_t top = 0; top < p.height; top += bandH) {
        if (GetEscape())
            return Fail(kCancelled);
        const uint32_t rows = std::min(bandH, p.height - top);
        if (!tiled) {
            // A strip comes bottom row first.
            if (!Tiff().TIFFReadRGBAStrip(tif, top, raster.data()))
                return Fail(kCorrupted);
            for (uint32_t r = 0; r < rows; ++r)
                StoreRgbaRow(p, &raster[size_t(rows - 1 - r) * p.width], top + r);
            continue;
        }
        // A tile fills its whole raster bottom row first, also at the picture's edges; the
        // tiles of one band are gathered into its rows.
        std::vector<uint32_t> band;
        try {
            band.resize(size_t(p.width) * rows);
        } catch (const std::bad_alloc&) {
            return Fail(kNoRaster);
        }
        for (uint32_t left = 0; left < p.width; left += bandW) {
            if (!Tiff().TIFFReadRGBATile(tif, left, top, raster.data()))
                return Fail(kCorrupted);
            const uint32_t cols = std::min(bandW, p.width - left);
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(&band[size_t(r) * p.width + left], &raster[size_t(bandH - 1 - r) * bandW],
                            cols * sizeof(uint32_t));
        }
        for (uint32_t r = 0; r < rows; ++r)
            StoreRgbaRow(p, &band[size_t(r) * p.width], top + r);
    }
    return true;
}

// Sets the palette of grey and palette pages; a palette wider than 8 bits is kept in wide
// for the conversion to 24 bits.
bool PxImageTIF::SetUpPalette(TIFF* tif, const Page& p, std::vector<RGBQUAD>& wide)
{
    if (p.lab || p.straightRgb || p.cmyk)
        return true;
    if (p.photometric == PHOTOMETRIC_PALETTE && p.bps > 16)
        return Fail(kBigPalette);
    const int d = std::min<int>(p.bps, 8);
    const size_t entries = p.widePalette ? (size_t(1) << p.bps) : 256;
    std::vector<RGBQUAD> pal(entries, RGBQUAD{});
    if (p.photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!Tiff().TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
            return Fail(kCorrupted);
        const size_t n = size_t(1) << p.bps;
        bool sixteen = p.widePalette;
        for (size_t i = 0; i < n && !sixteen; ++i)
            sixteen = red[i] > 255 || green[i] > 255 || blue[i] > 255;
        for (size_t i = 0; i < n && i < entries; ++i) {
            auto conv = [&](uint16_t v) { return BYTE(sixteen ? (uint32_t(v) * 255 + 32767) / 65535 : v & 255); };
            pal[i] = RGBQUAD{conv(blue[i]), conv(green[i]), conv(red[i]), 0};
        }
    } else if (p.bps == 1) {
        const int white = p.photometric == PHOTOMETRIC_MINISWHITE ? 0 : 1;
        pal[size_t(white)] = RGBQUAD{255, 255, 255, 0};
    } else {
        const int top = (1 << d) - 1;
        for (int i = 0; i <= top; ++i) {
            BYTE v = BYTE(i * (255 / top));
            if (p.photometric == PHOTOMETRIC_MINISWHITE)
                v = BYTE(255 - v);
            pal[size_t(i)] = RGBQUAD{v, v, v, 0};
        }
    }
    if (p.widePalette)
        wide = std::move(pal);
    else
        SetPalette(pal.data(), DWORD(std::min<size_t>(size_t(1) << d, GetNumColors())));
    return true;
}

// Reads the page's strips or tiles, a band of rows at a time, as interleaved samples.
bool PxImageTIF::ReadSamples(TIFF* tif, const Page& p)
{
    std::vector<RGBQUAD> wide;
    if (!SetUpPalette(tif, p, wide))
        return false;
    const bool separate = p.planar == PLANARCONFIG_SEPARATE && p.spp > 1;
    if (separate && p.bps % 8 != 0)
        return Fail(kUnsupported);
    const uint64_t lineBytes = (uint64_t(p.spp) * p.bps * p.width + 7) / 8;
    const uint64_t planeLine = separate ? (uint64_t(p.bps) * p.width + 7) / 8 : lineBytes;
    const int planes = separate ? p.spp : 1;
    const int sampleBytes = p.bps / 8;

    const bool tiled = Tiff().TIFFIsTiled(tif);
    uint32_t tileW = 0, tileL = 0, band = p.rowsPerStrip;
    tmsize_t tileSize = 0, tileRow = 0;
    if (tiled) {
        Tiff().TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileW);
        Tiff().TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileL);
        tileSize = Tiff().TIFFTileSize(tif);
        tileRow = Tiff().TIFFTileRowSize(tif);
        if (tileW == 0 || tileL == 0 || tileSize <= 0 || tileRow <= 0 || uint64_t(tileSize) > kMaxBuffer)
            return Fail(kCorruptedTiles);
        band = tileL;
    }
    // A row's samples, one byte each, are bounded too: a forged sample count makes a row of
    // gigabytes out of a picture of a few rows.
    const uint64_t rowSamples = uint64_t(p.width) * std::max<int>(p.spp, 3) + 16;
    if (lineBytes * band * 2 > kMaxBuffer || rowSamples > kMaxBuffer / 8)
        return Fail(kNoMemory);
    std::vector<BYTE> buf, plane, tile, samples;
    std::vector<int> shifts;
    try {
        buf.resize(size_t(lineBytes * band));
        plane.resize(separate ? size_t(planeLine * band) : 0);
        tile.resize(tiled ? size_t(tileSize) : 0);
        samples.resize(size_t(rowSamples));
    } catch (const std::bad_alloc&) {
        return Fail(kNoMemory);
    }

    // One band of rows into buf: 1 read, 0 a strip that cannot be read (the picture ends
    // there, keeping the rows read so far), -1 a failure already reported.
    auto readBand = [&](uint32_t ys, uint32_t rows) {
        for (int s = 0; s < planes; ++s) {
            BYTE* dst = separate ? plane.data() : buf.data();
            if (tiled) {
                for (uint32_t x = 0; x < p.width; x += tileW) {
                    if (Tiff().TIFFReadTile(tif, tile.data(), x, ys, 0, uint16_t(s)) < 0) {
                        Fail(kCorruptedTiles);
                        return -1;
                    }
                    const uint64_t offset = (uint64_t(x) * p.bps * (separate ? 1 : p.spp)) / 8;
                    const uint64_t take = std::min<uint64_t>(uint64_t(tileRow), planeLine - offset);
                    for (uint32_t r = 0; r < rows; ++r)
                        memcpy(dst + r * planeLine + offset, tile.data() + uint64_t(r) * tileRow, size_t(take));
                }
            } else if (Tiff().TIFFReadEncodedStrip(tif, Tiff().TIFFComputeStrip(tif, ys, uint16_t(s)), dst,
                                            tmsize_t(planeLine * rows)) < 0) {
                return 0;
            }
            if (separate) {
                for (uint32_t r = 0; r < rows; ++r)
                    for (uint32_t x = 0; x < p.width; ++x)
                        memcpy(&buf[size_t(r * lineBytes + (uint64_t(x) * p.spp + s) * sampleBytes)],
                               &plane[size_t(r * planeLine + uint64_t(x) * sampleBytes)], size_t(sampleBytes));
            }
        }
        return 1;
    };

    for (uint32_t ys = 0; ys < p.height; ys += band) {
        if (GetEscape())
            return Fail(kCancelled);
        const uint32_t rows = std::min(band, p.height - ys);
        const int got = readBand(ys, rows);
        if (got < 0)
            return false;
        if (got == 0) {
            SetIncomplete(true);
            SetLastError(PXWARN_INCOMPLETE);
            break;
        }
        for (uint32_t r = 0; r < rows; ++r)
            StoreRow(p, buf.data() + r * lineBytes, long(ys + r), wide, samples, shifts);
    }
    if (p.bps == 16 && p.spp == 1 && !p.widePalette && !p.floats)
        EvenOutShifts(shifts);
    return true;
}

// Puts one row of interleaved samples into picture row y (counted from the top).
void PxImageTIF::StoreRow(const Page& p, const BYTE* line, long y, const std::vector<RGBQUAD>& wide,
                          std::vector<BYTE>& samples, std::vector<int>& shifts)
{
    const long row = long(GetHeight()) - 1 - y;
    BYTE* dst = GetBits(DWORD(row));
    const size_t width = p.width;

    if (p.widePalette) {
        UnpackPaletteSamples(dst, line, width, p.bps, wide);
        return;
    }
    if (p.spp == 1 && p.bps == 16 && !p.floats) {
        // Sixteen-bit grey is scaled so its brightest row fills the top bits; all rows then
        // share the smallest scale.
        BYTE high = 0;
        for (size_t x = 0; x < width; ++x) {
            uint16_t v;
            memcpy(&v, line + 2 * x, 2);
            high = std::max(high, BYTE(v >> 8));
        }
        const int s = high == 0 ? 8 : std::countl_zero(high);
        for (size_t x = 0; x < width; ++x) {
            uint16_t v;
            memcpy(&v, line + 2 * x, 2);
            dst[x] = BYTE(v >> (8 - s));
        }
        shifts.resize(GetHeight(), 8);
        shifts[size_t(row)] = s;
        return;
    }
    if (p.spp == 1 && p.bps == GetBpp()) {
        memcpy(dst, line, std::min<size_t>(GetRowSize(), (width * p.bps + 7) / 8));
        return;
    }
    UnpackSamples(samples.data(), line, width * p.spp, p.bps, p.floats);
    if (p.spp == 1) {
        memcpy(dst, samples.data(), width);
        return;
    }
    if (p.cmyk) {
        for (size_t x = 0; x < width; ++x) {
            const BYTE* s = &samples[x * p.spp];
            const int k = 255 - s[3];
            dst[x * 3] = BYTE(k * (255 - s[2]) / 255);
            dst[x * 3 + 1] = BYTE(k * (255 - s[1]) / 255);
            dst[x * 3 + 2] = BYTE(k * (255 - s[0]) / 255);
        }
        return;
    }
    if (p.straightRgb || p.lab) {
        for (size_t x = 0; x < width; ++x) {
            const BYTE* s = &samples[x * p.spp];
            if (p.straightRgb) {
                const BYTE a = p.spp >= 4 ? s[3] : 255;
                auto straight = [&](BYTE c) {
                    return p.associated && a > 0 && a < 255 ? BYTE(std::min(255, (c * 255 + a / 2) / a)) : c;
                };
                dst[x * 3] = straight(s[2]);
                dst[x * 3 + 1] = straight(s[1]);
                dst[x * 3 + 2] = straight(s[0]);
            } else {
                LabToBgr(s[0], static_cast<signed char>(s[1]), static_cast<signed char>(s[2]), dst + x * 3);
            }
            if (p.spp >= 4)
                AlphaSet(long(x), row, s[3]);
        }
        return;
    }
    // Two samples: index and alpha.
    if (!AlphaIsValid())
        AlphaCreate(255);
    for (size_t x = 0; x < width; ++x) {
        SetPixelIndex(long(x), row, samples[x * p.spp]);
        AlphaSet(long(x), row, samples[x * p.spp + 1]);
    }
}

void PxImageTIF::EvenOutShifts(const std::vector<int>& shifts)
{
    if (shifts.empty())
        return;
    const int least = *std::min_element(shifts.begin(), shifts.end());
    for (DWORD row = 0; row < GetHeight() && row < shifts.size(); ++row) {
        const int by = shifts[row] - least;
        if (by <= 0)
            continue;
        BYTE* bits = GetBits(row);
        for (DWORD x = 0; x < GetWidth(); ++x)
            bits[x] = BYTE(bits[x] >> by);
    }
}

// Turns a page upright from its orientation tag (row 0 and column 0 as stored).
bool PxImageTIF::Orient(int orientation)
{
    if (orientation < 2 || orientation > 8)
        return true;
    const long frames = m_nNumFrames;
    bool ok = true;
    switch (orientation) {
    case 2: ok = Mirror(); break;
    case 3: ok = Rotate180(); break;
    case 4: ok = Flip(); break;
    case 5: ok = RotateRight() && Mirror(); break;   // rows and columns swapped
    case 6: ok = RotateRight(); break;
    case 7: ok = RotateLeft() && Mirror(); break;    // swapped and turned half round
    case 8: ok = RotateLeft(); break;
    }
    m_nNumFrames = frames;
    return ok || Fail("");
}

// ---- Writing ----

bool PxImageTIF::Encode(FILE* fp, bool append)
{
    PxIOFile file(fp);
    return Encode(fp ? &file : nullptr, append);
}

bool PxImageTIF::Encode(FILE* fp, PxImage** images, int count)
{
    PxIOFile file(fp);
    return Encode(fp ? &file : nullptr, images, count);
}

bool PxImageTIF::Encode(PxFile* file, bool append)
{
    if (!file)
        return Fail(PXERR_NULL_FILE);
    if (!IsValid())
        return Fail(PXERR_NULL_IMAGE);
    if (!m_tif) {
        m_tif = TiffOpenOnFile(file, append ? "a" : "w");
        if (!m_tif)
            return Fail(Tiff().loaded ? kInitFailed : kNoLibrary);
    }
    if (append || m_nPages > 0)
        m_bMultiPage = true;
    ++m_nPages;
    if (!EncodeBody(m_tif, m_bMultiPage, m_nPages, m_nPages)) {
        CloseKeptHandle();
        return Fail(kSaveFailed);
    }
    if (append) {
        if (!Tiff().TIFFWriteDirectory(m_tif)) {
            CloseKeptHandle();
            return Fail(kSaveDirFailed);
        }
        return true;
    }
    const bool flushed = Tiff().TIFFFlush(m_tif) == 1;
    CloseKeptHandle();
    return flushed ? true : Fail(kSaveFailed);
}

bool PxImageTIF::Encode(PxFile* file, PxImage** images, int count)
{
    if (!file)
        return Fail(kBadFile);
    if (!images || count <= 0)
        return Fail(kNoImages);
    for (int i = 0; i < count; ++i) {
        if (!images[i])
            return Fail(kBadImage);
        if (!images[i]->IsValid())
            return Fail(kEmptyImage);
    }
    PxImageTIF writer;
    for (int i = 0; i < count; ++i) {
        writer.Ghost(images[i]);
        if (!writer.Encode(file, true))
            return Fail(kSaveFailed);
    }
    writer.CloseKeptHandle();
    return true;
}

namespace {

// Whether libtiff can write the picture with this compression.
bool CanEncode(uint16_t compression, int bpp, bool plain)
{
    if (!Tiff().TIFFIsCODECConfigured(compression))
        return false;
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_ZSTD:
    case COMPRESSION_LZMA:
        return true;
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        return bpp == 1;
    case COMPRESSION_JPEG:
        // Only plain grey or RGB: other readers take a four-channel JPEG page apart wrongly,
        // and alpha would come back altered.
        return plain && (bpp == 8 || bpp == 24);
    default:
        return false;   // old-style JPEG, NeXT, ThunderScan, SGILog and the like only decode
    }
}

uint16_t DefaultCompression(int bpp, bool alpha)
{
    switch (bpp) {
    case 1: return COMPRESSION_CCITTFAX4;
    case 4:
    case 8: return COMPRESSION_LZW;
    case 24: return alpha ? COMPRESSION_LZW : COMPRESSION_JPEG;
    default: return COMPRESSION_NONE;
    }
}

} // namespace

bool PxImageTIF::EncodeBody(TIFF* tif, bool multipage, int page, int pagecount)
{
    const int bpp = GetBpp();
    const bool alpha = AlphaIsValid() && (bpp == 24 || bpp == 8);
    const uint16_t spp = bpp == 24 ? (alpha ? 4 : 3) : (alpha ? 2 : 1);
    const uint16_t bps = bpp == 24 ? 8 : uint16_t(bpp);

    // 1-bit pages are min-is-white; a palette whose first entry is the darker one is written
    // with inverted bits (the picture itself is not touched).
    bool invert = false;
    uint16_t photometric;
    if (bpp == 1) {
        photometric = PHOTOMETRIC_MINISWHITE;
        invert = CompareLuminance(GetPaletteColor(0), GetPaletteColor(1)) < 0;
    } else if (bpp == 24) {
        photometric = PHOTOMETRIC_RGB;
    } else {
        photometric = PHOTOMETRIC_MINISBLACK;
        for (DWORD i = 0; i < GetNumColors(); ++i) {
            const RGBQUAD c = GetPaletteColor(BYTE(i));
            if (c.rgbRed != i || c.rgbGreen != i || c.rgbBlue != i) {
                photometric = PHOTOMETRIC_PALETTE;
                break;
            }
        }
    }

    Tiff().TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, GetWidth());
    Tiff().TIFFSetField(tif, TIFFTAG_IMAGELENGTH, GetHeight());
    Tiff().TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    Tiff().TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bps);
    Tiff().TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    Tiff().TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    Tiff().TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    Tiff().TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    Tiff().TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(GetXDPI()));
    Tiff().TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(GetYDPI()));
    if (alpha) {
        // Our alpha is straight, so other programs must not multiply the colours by it.
        const uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        Tiff().TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    if (multipage) {
        char name[32];
        snprintf(name, sizeof(name), "Page %d", page);
        Tiff().TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        Tiff().TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(pagecount));
        Tiff().TIFFSetField(tif, TIFFTAG_PAGENAME, name);
    } else {
        Tiff().TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    }
    if (photometric == PHOTOMETRIC_PALETTE) {
        std::vector<uint16_t> r(256), g(256), b(256);
        for (DWORD i = 0; i < 256; ++i) {
            const RGBQUAD c = i < GetNumColors() ? GetPaletteColor(BYTE(i)) : RGBQUAD{};
            r[i] = uint16_t(c.rgbRed * 257);
            g[i] = uint16_t(c.rgbGreen * 257);
            b[i] = uint16_t(c.rgbBlue * 257);
        }
        Tiff().TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }

    // The compression of the file the picture came from is kept when it can write this
    // picture; otherwise the usual one for the depth.
    uint16_t compression = uint16_t(GetCodecOption(PXIMAGE_FORMAT_TIF));
    const bool plain = !alpha && (photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_MINISBLACK);
    if (compression == 0 || !CanEncode(compression, bpp, plain))
        compression = DefaultCompression(bpp, alpha);
    if (!CanEncode(compression, bpp, plain))
        compression = bpp == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
    Tiff().TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    uint32_t rowsPerStrip = Tiff().TIFFDefaultStripSize(tif, 0);
    if (compression == COMPRESSION_LZW && bps >= 8)
        Tiff().TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (compression == COMPRESSION_JPEG) {
        Tiff().TIFFSetField(tif, TIFFTAG_JPEGQUALITY, int(GetJpegQuality()));
        rowsPerStrip = (rowsPerStrip + 7) / 8 * 8;
    }
    Tiff().TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);

    const DWORD width = GetWidth();
    const size_t lineBytes = bpp == 24 ? size_t(width) * spp : (bpp == 8 ? size_t(width) * spp : GetRowSize());
    std::vector<BYTE> line(lineBytes + 4);
    for (DWORD y = 0; y < GetHeight(); ++y) {
        const DWORD row = GetHeight() - 1 - y;
        const BYTE* src = GetBits(row);
        if (bpp == 24) {
            for (DWORD x = 0; x < width; ++x) {
                BYTE* d = &line[size_t(x) * spp];
                d[0] = src[x * 3 + 2];
                d[1] = src[x * 3 + 1];
                d[2] = src[x * 3];
                if (alpha)
                    d[3] = AlphaGetUnchecked(long(x), long(row));
            }
        } else if (bpp == 8 && alpha) {
            for (DWORD x = 0; x < width; ++x) {
                line[x * 2] = src[x];
                line[x * 2 + 1] = AlphaGetUnchecked(long(x), long(row));
            }
        } else {
            memcpy(line.data(), src, GetRowSize());
            if (invert)
                for (size_t i = 0; i < GetRowSize(); ++i)
                    line[i] = BYTE(~line[i]);
        }
        if (Tiff().TIFFWriteScanline(tif, line.data(), y, 0) < 0)
            return false;
    }
    return true;
}
