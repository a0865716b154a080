// PxImageJAS: picks the codec of the JPEG-2000 family for a stream or a format id and maps
// between component pictures and PxImage.
#include "PxImageJAS.h"

#include "PxJasImage.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Moves pictures between PxImage and PxJasImage, a set of separate sample planes that the format
// readers and writers work on. Decode trusts the stream's signature, not the caller's format id,
// has the matching reader fill the planes, and then builds one colour picture or picks one plane
// as a grey frame. Encode goes the other way: it checks that the format can hold the picture,
// splits it into planes and calls the writer for the id given. PNM is first offered to a direct
// routine and takes the plane route only if that declines. Readers and writers report failure by a
// non-empty error string.
constexpr char kUnknownFormat[] = "error: unknowm format";
constexpr char kCannotLoad[] = "error: cannot load image data";
constexpr char kTooManyComponents[] = "error: too many components";
constexpr char kWrongFrame[] = "wrong frame!";
constexpr char kOnlyRgbOrGrey[] = "JasPer can save only RGB or GrayScale images";
constexpr char kPgxOnlyGrey[] = "PGX can save only GrayScale images";
constexpr char kCannotEncode[] = "error: cannot encode image";

// A sample as an unsigned value of its precision.
inline int32_t Unsigned(const PxJasComponent& c, int32_t v)
{
    // Worked in 64 bits: a signed 32-bit sample's offset does not fit 32.
    const int precision = std::clamp(int(c.precision), 1, 32);
    // Signed samples are centred on 0 and are moved up by half the range: at 8 bits -128 becomes 0
    // and 127 becomes 255.
    int64_t u = v;
    if (c.isSigned)
        u += int64_t(1) << (precision - 1);
    // From 31 bits on, the limit is the largest value the return type can hold.
    const int64_t top = precision >= 31 ? INT32_MAX : (int64_t(1) << precision) - 1;
    return int32_t(std::clamp<int64_t>(u, 0, top));
}

// A sample scaled to the given number of bits: wider ones keep their top bits, narrower ones
// are stretched over the range.
inline BYTE Scaled(const PxJasComponent& c, int32_t v, int bits)
{
    const int32_t u = Unsigned(c, v);
    // 12 bits to 8 is a shift by 4, so 4095 becomes 255.
    if (c.precision > bits)
        return BYTE(u >> (c.precision - bits));
    if (c.precision == bits)
        return BYTE(u);
    // Scaling by the two maxima makes full scale land on full scale, which a left shift would not:
    // for 4 bits to 8, 15 gives 255 and 7 gives 7 * 255 / 15 = 119. The product needs 64 bits when
    // the target is wide.
    return BYTE(int64_t(u) * ((1 << bits) - 1) / ((int64_t(1) << c.precision) - 1));
}

// Colour difference components (possibly subsampled) become full-size red, green and blue.
void YccToRgb(PxJasImage& jas)
{
    PxJasComponent& y = jas.comps[0];
    const PxJasComponent cb = jas.comps[1], cr = jas.comps[2];
    // The midpoint and maximum of the first component's range, 128 and 255 at 8 bits.
    const double off = double(int64_t(1) << (y.precision - 1));
    const double top = double((int64_t(1) << y.precision) - 1);
    PxJasComponent r = y, g = y, b = y;
    // The copies take their size and precision from the first component, but the results run from
    // 0 to the maximum and no longer carry a sign offset.
    r.isSigned = g.isSigned = b.isSigned = false;
    auto at = [](const PxJasComponent& c, uint32_t x, uint32_t yy) {
        // Positions arrive in the common grid and are divided by the component's own step. With a
        // step of 2, columns 4 and 5 both read sample 2; the limit keeps the last columns inside a
        // plane that was rounded down.
        const uint32_t cx = std::min(x / c.dx, c.width - 1), cy = std::min(yy / c.dy, c.height - 1);
        return double(c.data[size_t(cy) * c.width + cx]) + (c.isSigned ? double(int64_t(1) << (c.precision - 1)) : 0);
    };
    for (uint32_t row = 0; row < y.height; ++row) {
        for (uint32_t x = 0; x < y.width; ++x) {
            const size_t i = size_t(row) * y.width + x;
            const double Y = y.data[i] + (y.isSigned ? off : 0);
            const double Cb = at(cb, x * y.dx, row * y.dy) - off, Cr = at(cr, x * y.dx, row * y.dy) - off;
            // The 0.5 makes the cast round to nearest, and clamping comes first so that it never
            // sees a value out of range. At 8 bits, Y 100 with Cb 128 and Cr 178 gives 100 + 1.402
            // * 50 + 0.5 = 170.6, so red is 170.
            r.data[i] = int32_t(std::clamp(Y + 1.402 * Cr + 0.5, 0.0, top));
            g.data[i] = int32_t(std::clamp(Y - 0.344136 * Cb - 0.714136 * Cr + 0.5, 0.0, top));
            b.data[i] = int32_t(std::clamp(Y + 1.772 * Cb + 0.5, 0.0, top));
        }
    }
    jas.comps[0] = std::move(r);
    jas.comps[1] = std::move(g);
    jas.comps[2] = std::move(b);
    jas.colour = PxJasColour::Rgb;
}

bool SameGrid(const PxJasComponent& a, const PxJasComponent& b)
{
    // Precision is part of the test, so planes of equal size but different depth do not count as
    // one colour picture.
    return a.width == b.width && a.height == b.height && a.precision == b.precision;
}

} // namespace

bool PxImageJAS::Decode(PxFile* file, DWORD imagetype)
{
    if (!file)
        return false;
    const long start = file->Tell();
    // Sniffing uses up bytes, so the stream is put back before a reader sees it.
    const unsigned format = PxJasSniff(file);
    file->Seek(start, SEEK_SET);
    if (format == 0)
        return Fail(kUnknownFormat);

    const bool headerOnly = GetEscape() == -1;
    // The direct reader can decline after having read some of the stream, hence the rewind before
    // the general route. A call for the header only goes straight to that route.
    if (format == PXIMAGE_FORMAT_PNM && !headerOnly) {
        bool declined = false;
        const bool ok = DecodePnm(file, declined);
        if (!declined)
            return ok;
        file->Seek(start, SEEK_SET);
    }
    PxJasImage jas;
    jas.format = format;
    std::string error;
    switch (format) {
    case PXIMAGE_FORMAT_JP2:
    case PXIMAGE_FORMAT_JPC: error = PxJasReadOpenJpeg(file, jas, headerOnly); break;
    case PXIMAGE_FORMAT_PGX: error = PxJasReadPgx(file, jas, headerOnly); break;
    case PXIMAGE_FORMAT_PNM: error = PxJasReadPnm(file, jas, headerOnly); break;
    default: error = PxJasReadRas(file, jas, headerOnly); break;
    }
    if (!error.empty())
        return Fail(error.c_str());
    if (jas.comps.empty())
        return Fail(kCannotLoad);
    // This succeeds, yet leaves an error code that tells the caller no pixels were read. The size
    // is that of the first component.
    if (headerOnly) {
        m_head.biWidth = LONG(jas.comps[0].width);
        m_head.biHeight = LONG(jas.comps[0].height);
        m_info.dwType = format;
        SetLastError(PXERR_DIMENSIONS_ONLY);
        return true;
    }
    if (jas.comps.size() > 64)
        return Fail(kTooManyComponents);
    (void)imagetype;   // the stream says what it is

    const size_t n = jas.comps.size();
    // Done before the grid test below: subsampled colour planes would fail it, while the converted
    // ones match.
    if (jas.colour == PxJasColour::Ycc && n >= 3)
        YccToRgb(jas);
    // Three colour components, and a fourth of the same grid as alpha.
    const bool colour = n >= 3 && n <= 4 && jas.colour != PxJasColour::Cmyk && jas.colour != PxJasColour::Grey &&
                        SameGrid(jas.comps[0], jas.comps[1]) && SameGrid(jas.comps[0], jas.comps[2]) &&
                        (n == 3 || (jas.comps[3].width == jas.comps[0].width &&
                                    jas.comps[3].height == jas.comps[0].height));
    // Whatever is not one colour picture becomes grey frames, so a CMYK stream gives its planes
    // one by one. An alpha plane may differ from the colours in precision, as each is scaled by
    // its own.
    return colour ? ToColour(jas, format) : ToGreyFrame(jas, format);
}

bool PxImageJAS::ToColour(const PxJasImage& jas, DWORD type)
{
    const PxJasComponent& r = jas.comps[0];
    if (!Create(r.width, r.height, 24, type))
        return Fail("");
    const bool alpha = jas.comps.size() == 4;
    if (alpha)
        AlphaCreate(255);
    for (uint32_t y = 0; y < r.height; ++y) {
        // Component rows run from the top down and picture rows from the bottom up: with a height
        // of 4, row 0 goes to row 3. Pixels are stored blue, green, red.
        BYTE* dst = GetBits(r.height - 1 - y);
        for (uint32_t x = 0; x < r.width; ++x) {
            const size_t i = size_t(y) * r.width + x;
            dst[x * 3 + 2] = Scaled(r, r.data[i], 8);
            dst[x * 3 + 1] = Scaled(jas.comps[1], jas.comps[1].data[i], 8);
            dst[x * 3] = Scaled(jas.comps[2], jas.comps[2].data[i], 8);
            if (alpha)
                AlphaSet(long(x), long(r.height - 1 - y), Scaled(jas.comps[3], jas.comps[3].data[i], 8));
        }
    }
    return true;
}

// Components that are not one colour picture are frames of grey; a grey component followed by
// its alpha is one grey picture with alpha.
bool PxImageJAS::ToGreyFrame(const PxJasImage& jas, DWORD type)
{
    const bool greyAlpha = jas.comps.size() == 2 && jas.comps[1].isAlpha &&
                           jas.comps[1].width == jas.comps[0].width && jas.comps[1].height == jas.comps[0].height;
    // Set before the frame check, so the count is known even when the frame asked for does not
    // exist.
    m_nNumFrames = greyAlpha ? 1 : long(jas.comps.size());
    if (GetFrame() < 0 || GetFrame() >= m_nNumFrames)
        return Fail(kWrongFrame);
    const PxJasComponent& c = jas.comps[size_t(GetFrame())];
    // Kept in a local and put back after Create, so the count does not depend on what Create does
    // to the field.
    const long frames = m_nNumFrames;
    if (!Create(c.width, c.height, DWORD(std::min(c.precision, 8)), type))
        return Fail("");
    m_nNumFrames = frames;
    SetGrayRamp();
    // Taken from the picture as created, not from the sample precision, so the samples fill the
    // range of the depth it really has. Alpha is scaled to 8 bits regardless.
    const int bits = GetBpp();
    if (greyAlpha)
        AlphaCreate(255);
    for (uint32_t y = 0; y < c.height; ++y) {
        const long row = long(c.height - 1 - y);
        for (uint32_t x = 0; x < c.width; ++x) {
            const size_t i = size_t(y) * c.width + x;
            SetPixelIndexUnchecked(long(x), row, Scaled(c, c.data[i], bits));
            if (greyAlpha)
                AlphaSet(long(x), row, Scaled(jas.comps[1], jas.comps[1].data[i], 8));
        }
    }
    return true;
}

// Our picture as 8-bit components: red, green and blue, or the indices of a grey palette.
bool PxImageJAS::FromImage(PxJasImage& jas)
{
    const uint32_t w = GetWidth(), h = GetHeight();
    const size_t count = IsIndexed() ? 1 : 3;
    jas.colour = IsIndexed() ? PxJasColour::Grey : PxJasColour::Rgb;
    jas.comps.assign(count, PxJasComponent{});
    for (PxJasComponent& c : jas.comps) {
        c.width = w;
        c.height = h;
        c.data.resize(size_t(w) * h);
    }
    for (uint32_t y = 0; y < h; ++y) {
        const long row = long(h - 1 - y);
        for (uint32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            if (count == 1) {
                // The index itself is stored as the grey level, with no palette lookup; Encode
                // turns away indexed pictures that are not grey before it comes here.
                jas.comps[0].data[i] = GetPixelIndexUnchecked(long(x), row);
            } else {
                const RGBQUAD c = GetPixelColorUnchecked(long(x), row, false);
                jas.comps[0].data[i] = c.rgbRed;
                jas.comps[1].data[i] = c.rgbGreen;
                jas.comps[2].data[i] = c.rgbBlue;
            }
        }
    }
    return true;
}

bool PxImageJAS::Encode(PxFile* file, DWORD imagetype)
{
    if (EncodeSafeCheck(file))
        return false;
    // Checked before anything is written, so a refused picture leaves the file untouched.
    if (IsIndexed() && !IsGrayScale())
        return Fail(kOnlyRgbOrGrey);
    if (imagetype == PXIMAGE_FORMAT_PGX && !IsIndexed())
        return Fail(kPgxOnlyGrey);
    if (imagetype == PXIMAGE_FORMAT_PNM) {
        // Unless it declines, the direct writer's result is final, failure included.
        bool declined = false;
        const bool ok = EncodePnm(file, declined);
        if (!declined)
            return ok;
    }
    PxJasImage jas;
    jas.format = imagetype;
    FromImage(jas);
    std::string error;
    switch (imagetype) {
    case PXIMAGE_FORMAT_JP2:
    // Quality is handed over as a fraction, so 75 becomes 0.75.
    case PXIMAGE_FORMAT_JPC: error = PxJasWriteOpenJpeg(file, jas, m_info.fQuality / 100.0); break;
    case PXIMAGE_FORMAT_PGX: error = PxJasWritePgx(file, jas); break;
    case PXIMAGE_FORMAT_PNM: error = PxJasWritePnm(file, jas); break;
    case PXIMAGE_FORMAT_RAS: error = PxJasWriteRas(file, jas); break;
    // The id comes from the caller here, so an unknown one is possible and ends as an error.
    default: error = kCannotEncode; break;
    }
    return error.empty() ? true : Fail(error.c_str());
}

unsigned PxJasSniff(PxFile* file)
{
    BYTE b[12] = {};
    // The read moves the stream and nothing here restores it; that is left to the caller. Each
    // test below checks the number of bytes read first, so a very short file falls through to 0.
    const size_t n = file->Read(b, 1, sizeof(b));
    static const BYTE jp2[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    if (n >= 12 && memcmp(b, jp2, 12) == 0)
        return PXIMAGE_FORMAT_JP2;
    if (n >= 4 && b[0] == 0xFF && b[1] == 0x4F && b[2] == 0xFF && b[3] == 0x51)
        return PXIMAGE_FORMAT_JPC;
    if (n >= 2 && b[0] == 'P' && b[1] == 'G')
        return PXIMAGE_FORMAT_PGX;
    // The digit and the white space after it are both required, so text that merely starts with P
    // is not taken for a picture.
    if (n >= 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6' && isspace(b[2]))
        return PXIMAGE_FORMAT_PNM;
    if (n >= 4 && b[0] == 0x59 && b[1] == 0xA6 && b[2] == 0x6A && b[3] == 0x95)
        return PXIMAGE_FORMAT_RAS;
    return 0;
}
