// JPEG reading and writing against libjpeg-turbo's own programs, ImageMagick and exiftool, and
// the EXIF parser against hostile blocks.
#include "PxImage.h"
#include "PxImageJPG.h"
#include "support/CodecTools.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace codectest;

namespace {

const char kConvert[] = "/usr/bin/convert ";

// Path of the shared 67 by 45 source picture. The static lambda builds it on first use and later
// calls get the same path. Neither side is a multiple of 8, so the last blocks of the rows and
// columns are only partly filled.
const std::string& SourcePpm()
{
    static const std::string path = [] {
        const std::string p = TempPath("jpeg-source.ppm");
        Shell(std::string(kConvert) +
              "-size 67x45 gradient:red-blue \\( -size 67x45 gradient:yellow-black -rotate 90 -resize 67x45! \\) "
              "-compose multiply -composite -swirl 120 -depth 8 " + p);
        return p;
    }();
    return path;
}

// Runs a command that writes a JPEG to standard output and returns the path it was stored under.
// SRC and BASE in the command stand for the source PPM and a baseline JPEG of it. The name alone
// decides the path, so a second call with the same name overwrites the first file.
std::string MakeJpeg(const std::string& name, const std::string& command)
{
    const std::string path = TempPath(name + ".jpg");
    std::string cmd = command;
    for (size_t at; (at = cmd.find("SRC")) != std::string::npos;)
        cmd.replace(at, 3, SourcePpm());
    for (size_t at; (at = cmd.find("BASE")) != std::string::npos;)
        cmd.replace(at, 4, TempPath("base.jpg"));
    // Written before the command runs, since jpegtran needs a JPEG as its input.
    Shell("cjpeg -quality 90 " + SourcePpm() + " > " + TempPath("base.jpg"));
    Shell(cmd + " > " + path);
    return path;
}

// The source picture as a PNG, for the tests that start from our own image.
const std::string& SourcePng()
{
    static const std::string path = [] {
        const std::string p = TempPath("jpeg-source.png");
        // PNG24: forces three 8-bit channels, where convert might otherwise pick a palette.
        Shell(std::string(kConvert) + SourcePpm() + " PNG24:" + p);
        return p;
    }();
    return path;
}

// By value: the memory file is given the copy's own buffer, which stays alive until Decode has
// returned, and the caller's bytes stay as they were.
bool DecodeBytes(PxImage& img, std::vector<uint8_t> bytes)
{
    PxMemFile file(bytes.data(), DWORD(bytes.size()));
    return img.Decode(&file, PXIMAGE_FORMAT_JPG);
}

struct ToolCase {
    const char* name;
    const char* command;   // writes the JPEG to standard output
    int bpp;
};

class JpegFromTools : public ::testing::TestWithParam<ToolCase> {};

TEST_P(JpegFromTools, DecodesWithinOneOfDjpeg)
{
    const std::string file = MakeJpeg(GetParam().name, GetParam().command);
    PxImage img;
    ASSERT_TRUE(img.Load(file.c_str(), PXIMAGE_FORMAT_JPG)) << img.GetLastError();
    EXPECT_EQ(img.GetType(), PXIMAGE_FORMAT_JPG);
    EXPECT_EQ(img.GetBpp(), GetParam().bpp);
    EXPECT_EQ(Compare(PnmFromCommand("djpeg -pnm " + file), OurPixels(img), 1), "");
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, JpegFromTools,
    ::testing::Values(ToolCase{"baseline", "cjpeg -quality 90 SRC", 24},
                      ToolCase{"progressive", "cjpeg -progressive SRC", 24},
                      ToolCase{"greyscale", "cjpeg -grayscale SRC", 8},
                      ToolCase{"restart", "cjpeg -restart 1 SRC", 24},
                      ToolCase{"arithmetic", "cjpeg -arithmetic SRC", 24},
                      ToolCase{"sample444", "cjpeg -sample 1x1 SRC", 24},
                      ToolCase{"jpegtranProgressive", "jpegtran -progressive BASE", 24},
                      ToolCase{"jpegtranArithmetic", "jpegtran -arithmetic BASE", 24},
                      ToolCase{"magick", "/usr/bin/convert SRC -quality 75 -sampling-factor 2x1 jpg:-", 24},
                      ToolCase{"magickCmyk", "/usr/bin/convert SRC -colorspace CMYK jpg:-", 24}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JpegRead, ScaleDenominatorsMatchDjpeg)
{
    const std::string file = MakeJpeg("scaled", "cjpeg SRC");
    // 0 is full size: libjpeg-turbo itself would read it as a scale of two.
    const struct {
        BYTE denom;
        const char* scale;
    } cases[] = {{0, "1/1"}, {1, "1/1"}, {2, "1/2"}, {4, "1/4"}, {8, "1/8"}};
    for (const auto& c : cases) {
        PxImage img;
        img.SetJpegScale(c.denom);
        ASSERT_TRUE(img.Load(file.c_str(), PXIMAGE_FORMAT_JPG)) << img.GetLastError();
        EXPECT_EQ(Compare(PnmFromCommand(std::string("djpeg -pnm -scale ") + c.scale + " " + file), OurPixels(img), 1), "")
            << "denominator " << int(c.denom);
    }
}

TEST(JpegRead, DecodeOptionsMatchDjpeg)
{
    const std::string file = MakeJpeg("options", "cjpeg SRC");
    const struct {
        DWORD options;
        const char* djpeg;
        int bpp;
    } cases[] = {{JPG_OPT_GRAY_DECODE, "-grayscale", 8},
                 {JPG_OPT_QUANTIZE, "-colors 85", 8},   // the JPEG quality (85) is the colour count
                 {JPG_OPT_QUANTIZE | JPG_OPT_ONEPASS, "-colors 85 -onepass", 8},
                 {JPG_OPT_NOSMOOTH, "-nosmooth", 24}};
    for (const auto& c : cases) {
        PxImage img;
        img.SetCodecOption(c.options, PXIMAGE_FORMAT_JPG);
        ASSERT_TRUE(img.Load(file.c_str(), PXIMAGE_FORMAT_JPG)) << img.GetLastError();
        EXPECT_EQ(img.GetBpp(), c.bpp) << c.djpeg;
        EXPECT_EQ(Compare(PnmFromCommand(std::string("djpeg -pnm ") + c.djpeg + " " + file), OurPixels(img)), "")
            << c.djpeg;
    }
}

TEST(JpegRead, TruncatedFilesAreCompletedLikeDjpegDoesAndMarkedIncomplete)
{
    // Larger than the shared source, so that a cut at 60 percent falls well inside the coded data
    // and not in the headers.
    const std::string big = TempPath("big.ppm");
    ASSERT_TRUE(Shell(std::string(kConvert) + SourcePpm() + " -resize 640x400! -depth 8 " + big));
    // The two codings lose different things: a cut baseline file lacks its lower rows, a cut
    // progressive one lacks later scans that refine the whole picture.
    for (const char* cmd : {"cjpeg BIG", "cjpeg -progressive BIG"}) {
        std::string c = cmd;
        c.replace(c.find("BIG"), 3, big);
        const std::string whole = MakeJpeg("whole", c);
        PxImage sound;
        ASSERT_TRUE(sound.Load(whole.c_str(), PXIMAGE_FORMAT_JPG)) << sound.GetLastError();
        EXPECT_FALSE(sound.IsIncomplete()) << cmd;
        std::vector<uint8_t> bytes = ReadBytes(whole);
        bytes.resize(bytes.size() * 6 / 10);
        const std::string cut = TempPath("cut.jpg");
        WriteBytes(cut, bytes);
        PxImage img;
        // A cut file still loads: the result is true, the missing part is filled in, and the
        // last-error text holds a warning, so callers have to ask IsIncomplete to notice.
        ASSERT_TRUE(img.Load(cut.c_str(), PXIMAGE_FORMAT_JPG)) << img.GetLastError();
        EXPECT_EQ(Compare(PnmFromCommand("djpeg -pnm " + cut + " 2>/dev/null"), OurPixels(img), 1), "") << cmd;
        EXPECT_TRUE(img.IsIncomplete()) << cmd;
        EXPECT_STREQ(img.GetLastError(), PXWARN_INCOMPLETE) << cmd;
        // A later read of a sound file into the same image clears the mark.
        ASSERT_TRUE(img.Load(whole.c_str(), PXIMAGE_FORMAT_JPG));
        EXPECT_FALSE(img.IsIncomplete()) << cmd;
    }
}

TEST(JpegRead, LargeMultiScanFilesMatchDjpegExactly)
{
    // Large enough that every component's coefficients span several bands, which go back while
    // the output moves down; colour quantizing reads them twice and must find them all.
    const std::string big = TempPath("multiscan.ppm");
    // Noise keeps the coefficients from compressing away. It is random, so the file differs from
    // run to run, but both decoders read the same one and the comparison stays valid.
    ASSERT_TRUE(Shell(std::string(kConvert) + SourcePpm() +
                      " -resize 1210x830! -attenuate 0.5 +noise Gaussian -depth 8 " + big));
    // The sampling options change how many coefficients the chroma components have: as many as
    // luma with 1x1, half with 2x1 and a quarter with cjpeg's default of 2x2.
    const struct {
        const char* cjpeg;
        DWORD options;
        const char* djpeg;
    } cases[] = {{"-progressive -sample 1x1", 0, ""},
                 {"-progressive -sample 1x1 -quality 100", 0, ""},
                 {"-progressive", 0, ""},
                 {"-progressive", JPG_OPT_NOSMOOTH, "-nosmooth"},
                 {"-progressive -sample 2x1", JPG_OPT_QUANTIZE, "-colors 85"},
                 {"-progressive -grayscale", 0, ""},
                 {"-arithmetic -progressive", 0, ""}};
    for (const auto& c : cases) {
        const std::string file = MakeJpeg("multiscan", std::string("cjpeg ") + c.cjpeg + " " + big);
        PxImage img;
        img.SetCodecOption(c.options, PXIMAGE_FORMAT_JPG);
        ASSERT_TRUE(img.Load(file.c_str(), PXIMAGE_FORMAT_JPG)) << img.GetLastError() << " " << c.cjpeg;
        EXPECT_EQ(Compare(PnmFromCommand(std::string("djpeg -pnm ") + c.djpeg + " " + file), OurPixels(img)), "")
            << c.cjpeg << " " << c.djpeg;
    }
}

TEST(JpegRead, PhotoInABlockOfItsOwnMatchesDjpegExactly)
{
    // Some megabytes of pixels: the block is mapped apart from the heap and read in large chunks.
    const std::string big = TempPath("photo.ppm");
    ASSERT_TRUE(Shell(std::string(kConvert) + SourcePpm() +
                      " -resize 2048x1536! -attenuate 0.3 +noise Gaussian -depth 8 " + big));
    const std::string file = MakeJpeg("photo", "cjpeg -quality 90 " + big);
    PxImage img;
    ASSERT_TRUE(img.Load(file.c_str(), PXIMAGE_FORMAT_JPG)) << img.GetLastError();
    EXPECT_EQ(Compare(PnmFromCommand("djpeg -pnm " + file), OurPixels(img)), "");
}

TEST(JpegRead, BrokenInputGivesLibjpegsText)
{
    PxImage img;
    EXPECT_FALSE(DecodeBytes(img, {}));
    EXPECT_STREQ(img.GetLastError(), "Empty input file");
    EXPECT_FALSE(DecodeBytes(img, {'G', 'I', 'F', '8', '9', 'a'}));
    EXPECT_STREQ(img.GetLastError(), "Not a JPEG file: starts with 0x47 0x49");
    EXPECT_FALSE(img.IsValid());
}

TEST(JpegRead, HeaderOnlyModeGivesTheScaledSize)
{
    std::vector<uint8_t> bytes = ReadBytes(MakeJpeg("header", "cjpeg SRC"));
    PxImage img;
    // Header only: the load succeeds with the size filled in but no pixels, and the size already
    // takes the scale into account.
    img.SetEscape(-1);
    img.SetJpegScale(2);
    ASSERT_TRUE(DecodeBytes(img, bytes));
    // Halves are rounded up, as libjpeg does when scaling: 67 / 2 = 33.5 becomes 34 and 45 / 2 =
    // 22.5 becomes 23.
    EXPECT_EQ(img.GetWidth(), 34u);
    EXPECT_EQ(img.GetHeight(), 23u);
    EXPECT_FALSE(img.IsValid());
}

TEST(JpegRead, ResolutionFromJfifDensity)
{
    // JFIF density unit 2 (per centimetre) with 28: floor(28 x 2.54 + 0.5) = 71.
    const std::string cm = MakeJpeg("cm", "/usr/bin/convert SRC -units PixelsPerCentimeter -density 28 jpg:-");
    PxImage img;
    ASSERT_TRUE(img.Load(cm.c_str(), PXIMAGE_FORMAT_JPG));
    EXPECT_EQ(img.GetXDPI(), 71);

    // Unit 0 (aspect only) with densities 1:2 doubles the vertical resolution.
    std::vector<uint8_t> bytes = ReadBytes(MakeJpeg("aspect", "cjpeg SRC"));
    // Two bytes of SOI, 2 of APP0 marker, 2 of length, 5 of JFIF with its zero and 2 of version
    // put the unit at offset 13, the horizontal density at 14 and the vertical at 16, high byte
    // first. Setting byte 17 to 2 therefore makes the pair 1:2.
    ASSERT_EQ(bytes[13], 0);   // cjpeg writes unit 0, densities 1:1
    bytes[17] = 2;
    PxImage aspect;
    ASSERT_TRUE(DecodeBytes(aspect, bytes));
    // The unit gives no real resolution, so the horizontal value is the default 96 and the
    // vertical one is 96 x 2 / 1.
    EXPECT_EQ(aspect.GetXDPI(), 96);
    EXPECT_EQ(aspect.GetYDPI(), 192);
}

// --- EXIF ----------------------------------------------------------------------------------

struct ExifCase {
    const char* byteOrder;
};

class ExifFromExiftool : public ::testing::TestWithParam<ExifCase> {};

TEST_P(ExifFromExiftool, TagsReadBackIntoTheSummary)
{
    const std::string file = MakeJpeg(std::string("exif") + GetParam().byteOrder, "cjpeg SRC");
    // A # after a tag name makes exiftool take the raw number instead of a description, so
    // Orientation#=6 stores 6.
    ASSERT_TRUE(Shell(std::string("exiftool -q -overwrite_original -ExifByteOrder=") + GetParam().byteOrder +
                      " -Make=Canon -Model='EOS 5D Mark II' -DateTimeOriginal='2010:04:25 10:11:12' -Orientation#=6"
                      " -XResolution=72 -YResolution=72 -ResolutionUnit=inches -ISO=2 -FNumber=2.8"
                      " -ExposureTime=0.01 -FocalLength=50 -EXIF:Flash#=1 -MeteringMode#=5 -LightSource#=3"
                      " -ExposureProgram#=2 -ExposureCompensation=-0.5 -UserComment='hello exif'"
                      " -ExifImageWidth=3000 -FocalPlaneXResolution=1000 -FocalPlaneResolutionUnit=inches " + file));

    PxImageJPG jpg;
    ASSERT_TRUE(jpg.Load(file.c_str(), PXIMAGE_FORMAT_JPG));
    FILE* fp = fopen(file.c_str(), "rb");
    ASSERT_TRUE(fp);
    EXPECT_TRUE(jpg.DecodeExif(fp));
    // The parser must leave the file at its start, so the same handle can be used for a decode
    // next.
    EXPECT_EQ(ftell(fp), 0);
    fclose(fp);

    const PxExifSummary& e = jpg.GetExifInfo();
    EXPECT_STREQ(e.CameraMake, "Canon");
    EXPECT_STREQ(e.CameraModel, "EOS 5D Mark II");
    EXPECT_STREQ(e.DateTime, "2010:04:25 10:11:12");
    EXPECT_STREQ(e.Version, "0232");
    // The stored value starts with an 8-byte character code, which must not show up in the text.
    EXPECT_STREQ(e.Comments, "hello exif");
    EXPECT_EQ(e.Orientation, 6);
    EXPECT_EQ(e.ISOequivalent, 400);   // below 50: the old cameras' scale
    EXPECT_EQ(e.FlashUsed, 1);
    EXPECT_EQ(e.MeteringMode, 5);
    EXPECT_EQ(e.Whitebalance, 3);
    EXPECT_EQ(e.ExposureProgram, 2);
    EXPECT_FLOAT_EQ(e.ApertureFNumber, 2.8f);
    EXPECT_FLOAT_EQ(e.ExposureTime, 0.01f);
    EXPECT_FLOAT_EQ(e.FocalLength, 50.0f);
    EXPECT_FLOAT_EQ(e.ExposureBias, -0.5f);
    // Image width over focal plane resolution: 3000 pixels at 1000 per inch are 3. The width used
    // is the one in the tag, not the 67 of the file.
    EXPECT_FLOAT_EQ(e.CCDWidth, 3.0f);
    // Size, colour and process describe the JPEG frame itself and not the tags: ExifImageWidth
    // said 3000. 0xC0 is the marker of a baseline frame.
    EXPECT_EQ(e.Width, 67);
    EXPECT_EQ(e.Height, 45);
    EXPECT_EQ(e.IsColor, 1);
    EXPECT_EQ(e.Process, 0xC0);

    PxImage img;
    ASSERT_TRUE(img.Load(file.c_str(), PXIMAGE_FORMAT_JPG));
    EXPECT_EQ(img.GetXDPI(), 72);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ExifFromExiftool, ::testing::Values(ExifCase{"II"}, ExifCase{"MM"}),
                         [](const auto& info) { return std::string(info.param.byteOrder); });

// A camera file: the picture's directory says 300 dpi, the thumbnail's directory linked after it
// says 72 dpi and holds a small JPEG.
class ExifThumbnail : public ::testing::TestWithParam<ExifCase> {};

TEST_P(ExifThumbnail, PicturesOwnResolutionWinsAndTheThumbnailIsFound)
{
    const std::string order = GetParam().byteOrder;
    const std::string thumb = MakeJpeg("thumb" + order, std::string(kConvert) + "SRC -resize 16x11 jpg:-");
    const std::string file = MakeJpeg("camera" + order, "cjpeg SRC");
    // The directories are named explicitly, IFD0 for the picture and IFD1 for the thumbnail, as
    // each gets its own resolution. The quotes keep the shell from taking <= as a redirection.
    ASSERT_TRUE(Shell("exiftool -q -overwrite_original -ExifByteOrder=" + order +
                      " -IFD0:XResolution=300 -IFD0:YResolution=300 -IFD0:ResolutionUnit=inches"
                      " -IFD1:XResolution=72 -IFD1:YResolution=72 -IFD1:ResolutionUnit=inches"
                      " '-ThumbnailImage<=" + thumb + "' " + file));
    // Makes sure exiftool stored both values; otherwise the check that 300 wins over 72 could pass
    // with no 72 in the file.
    ASSERT_EQ(Capture("exiftool -s3 -IFD1:XResolution -IFD0:XResolution " + file), "72\n300\n");

    PxImage img;
    ASSERT_TRUE(img.Load(file.c_str(), PXIMAGE_FORMAT_JPG));
    EXPECT_EQ(img.GetXDPI(), 300);
    EXPECT_EQ(img.GetYDPI(), 300);

    PxImageJPG jpg;
    PxIOFile in;
    ASSERT_TRUE(in.Open(file.c_str(), "rb"));
    ASSERT_TRUE(jpg.DecodeExif(&in));
    const PxExifSummary& e = jpg.GetExifInfo();
    EXPECT_FLOAT_EQ(e.Xresolution, 300.0f);
    const std::vector<uint8_t> thumbBytes = ReadBytes(thumb);
    ASSERT_EQ(e.ThumbnailSize, thumbBytes.size());
    // Stops before memcmp, which must not be given a null pointer. The bytes must then equal the
    // thumbnail file's exactly, so an offset counted from the wrong place shows up.
    ASSERT_NE(e.ThumbnailPointer, nullptr);
    EXPECT_EQ(std::memcmp(e.ThumbnailPointer, thumbBytes.data(), thumbBytes.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ExifThumbnail, ::testing::Values(ExifCase{"II"}, ExifCase{"MM"}),
                         [](const auto& info) { return std::string(info.param.byteOrder); });

TEST(Exif, CentimetreResolutionAndOutOfRangeOrientation)
{
    const std::string file = MakeJpeg("exifcm", "cjpeg SRC");
    // Unit 3 is centimetres: 28.35 x 2.54 = 72.009, read as 72. Orientation only has the values 1
    // to 8, so 9 is dropped and 0 is reported.
    ASSERT_TRUE(Shell("exiftool -q -overwrite_original -XResolution=28.35 -YResolution=28.35 -ResolutionUnit#=3"
                      " -Orientation#=9 " + file));
    PxImageJPG jpg;
    ASSERT_TRUE(jpg.Load(file.c_str(), PXIMAGE_FORMAT_JPG));
    PxIOFile in;
    ASSERT_TRUE(in.Open(file.c_str(), "rb"));
    EXPECT_TRUE(jpg.DecodeExif(&in));
    EXPECT_EQ(jpg.GetExifInfo().Orientation, 0);
    PxImage img;
    ASSERT_TRUE(img.Load(file.c_str(), PXIMAGE_FORMAT_JPG));
    EXPECT_EQ(img.GetXDPI(), 72);
}

// A little-endian TIFF structure inside an APP1 block, put in front of a real JPEG.
class ExifBuilder {
public:
    // TIFF header of 8 bytes: II for little-endian, the number 42, and the offset 8 of the first
    // directory. That is where the next Put lands, so a case begins with the directory's entry
    // count.
    ExifBuilder() { m_tiff = {'I', 'I', 0x2A, 0, 8, 0, 0, 0}; }
    size_t Size() const { return m_tiff.size(); }
    void Put16(uint32_t v) { m_tiff.insert(m_tiff.end(), {uint8_t(v), uint8_t(v >> 8)}); }
    void Put32(uint32_t v) { m_tiff.insert(m_tiff.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
    // One 12-byte directory entry. A value of up to 4 bytes sits in the last field itself; a
    // longer one is stored elsewhere and the field is its offset from the start of the TIFF
    // header. Nothing is checked here, so a case can give counts and offsets that are not true.
    void Entry(uint16_t tag, uint16_t format, uint32_t count, uint32_t value)
    {
        Put16(tag);
        Put16(format);
        Put32(count);
        Put32(value);
    }
    void Bytes(const char* s, size_t n) { m_tiff.insert(m_tiff.end(), s, s + n); }

    std::vector<uint8_t> Jpeg(const std::vector<uint8_t>& picture) const
    {
        std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1};
        // The length counts its own 2 bytes and the 6 of the Exif signature but not the marker,
        // and is written high byte first whatever the TIFF order. It has to stay below 65536; the
        // largest case, with 40 entries, comes to 500.
        const size_t len = 2 + 6 + m_tiff.size();
        out.push_back(uint8_t(len >> 8));
        out.push_back(uint8_t(len));
        out.insert(out.end(), {'E', 'x', 'i', 'f', 0, 0});
        out.insert(out.end(), m_tiff.begin(), m_tiff.end());
        // The picture's own SOI is skipped, since one is already at the front.
        out.insert(out.end(), picture.begin() + 2, picture.end());
        return out;
    }

private:
    std::vector<uint8_t> m_tiff;
};

struct HostileCase {
    const char* name;
    void (*build)(ExifBuilder&);
    // What DecodeExif must return; false also for a block that is given up as damaged.
    bool isExif;
    const char* make;
};

class HostileExif : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileExif, ParsesWithinTheBlockAndThePictureStillDecodes)
{
    ExifBuilder exif;
    GetParam().build(exif);
    const std::vector<uint8_t> bytes = exif.Jpeg(ReadBytes(MakeJpeg("plain", "cjpeg SRC")));

    PxImageJPG jpg;
    std::vector<uint8_t> copy = bytes;
    PxMemFile file(copy.data(), DWORD(copy.size()));
    EXPECT_EQ(jpg.DecodeExif(&file), GetParam().isExif);
    EXPECT_STREQ(jpg.GetExifInfo().CameraMake, GetParam().make);

    PxImage img;
    // Damaged EXIF data must not cost the picture: the load succeeds whatever DecodeExif returned.
    ASSERT_TRUE(DecodeBytes(img, bytes)) << img.GetLastError();
    EXPECT_EQ(img.GetWidth(), 67u);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, HostileExif,
    ::testing::Values(
        // A value's text is copied no further than its own byte count.
        HostileCase{"InlineTextBoundedByItsCount",
                    [](ExifBuilder& e) {
                        e.Put16(1);
                        e.Entry(0x010F, 2, 3, 0x41424344);   // "DCBA" inline, count 3
                        e.Put16(0);
                    },
                    true, "DCB"},
        // offset + count wraps around 32 bits: still outside the block.
        HostileCase{"OffsetPlusCountWraps",
                    [](ExifBuilder& e) {
                        e.Put16(1);
                        // 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, which lies inside the 24-byte
                        // block, so a check on the sum alone would let the read through.
                        e.Entry(0x010F, 2, 0x20, 0xFFFFFFF0u);
                        e.Put16(0);
                    },
                    false, ""},
        HostileCase{"CountBeyondTheBlock",
                    [](ExifBuilder& e) {
                        e.Put16(1);
                        e.Entry(0x010F, 2, 0x40000000u, 8);
                        e.Put16(0);
                    },
                    false, ""},
        // The directory links to itself: the chain ends at the nesting limit.
        HostileCase{"NextDirectoryLoops",
                    [](ExifBuilder& e) {
                        e.Put16(1);
                        e.Entry(0x010F, 2, 4, 0x00584946);   // "FIX"
                        // The two halves form the 32-bit link to the next directory, offset 8,
                        // which is this directory again. The make read on the way must survive.
                        e.Put16(8);
                        e.Put16(0);
                    },
                    true, "FIX"},
        // Sub-directories that point at each other, many times over.
        HostileCase{"SubDirectoriesFanOut",
                    [](ExifBuilder& e) {
                        e.Put16(40);
                        // Each of the 40 entries names the directory at offset 8, the one that
                        // holds them, so visits multiply by 40 at each level: three levels down it
                        // is already 64,000. The parser has to stop long before the combinations
                        // run out.
                        for (int i = 0; i < 40; i++)
                            e.Entry(0x8769, 4, 1, 8);
                        e.Put16(8);
                    },
                    true, ""},
        // A sub-directory at the block's last byte has no room for its entry count.
        HostileCase{"SubDirectoryAtTheEnd",
                    [](ExifBuilder& e) {
                        e.Put16(1);
                        // 8 for the header, 2 for the count, 12 for the entry and 2 for what
                        // follows give 24, the offset of the byte added last. The count there
                        // would need two bytes.
                        e.Entry(0x8769, 4, 1, 8 + 2 + 12 + 2);
                        e.Put16(0);
                        e.Bytes("\x01", 1);
                    },
                    false, ""},
        HostileCase{"EntryCountBeyondTheBlock",
                    [](ExifBuilder& e) { e.Put16(0x7FFF); },
                    false, ""},
        HostileCase{"RationalWithoutItsBytes",
                    [](ExifBuilder& e) {
                        e.Put16(2);
                        // A rational takes 8 bytes, but a count of 0 supplies none. The entry must
                        // be passed over and the next one still read.
                        e.Entry(0x829D, 5, 0, 0);
                        e.Entry(0x010F, 2, 4, 0x00004B4F);   // "OK"
                        e.Put16(0);
                    },
                    true, "OK"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Exif, SummaryOfAnEarlierFileDoesNotLinger)
{
    const std::string tagged = MakeJpeg("tagged", "cjpeg SRC");
    ASSERT_TRUE(Shell("exiftool -q -overwrite_original -Make=Nikon " + tagged));
    const std::string plain = MakeJpeg("untagged", "cjpeg SRC");
    PxImageJPG jpg;
    PxIOFile a, b;
    ASSERT_TRUE(a.Open(tagged.c_str(), "rb") && b.Open(plain.c_str(), "rb"));
    EXPECT_TRUE(jpg.DecodeExif(&a));
    // Reusing the object must clear the summary even when the new file has no EXIF block and the
    // call returns false.
    EXPECT_FALSE(jpg.DecodeExif(&b));
    EXPECT_STREQ(jpg.GetExifInfo().CameraMake, "");
}

// --- Writing -------------------------------------------------------------------------------

TEST(JpegWrite, SameCodingAsCjpeg)
{
    PxImage img;
    ASSERT_TRUE(img.Load(SourcePng().c_str()));
    img.SetJpegQuality(90);
    // Copy of all rows with their padding, to show at the end that saving left the image's own
    // pixels alone.
    const std::vector<uint8_t> before(img.GetBits(0), img.GetBits(0) + img.GetRowSize() * img.GetHeight());
    const std::string ours = TempPath("ours.jpg");
    ASSERT_TRUE(img.Save(ours.c_str(), PXIMAGE_FORMAT_JPG)) << img.GetLastError();
    const std::string theirs = MakeJpeg("cjpeg90", "cjpeg -quality 90 SRC");
    // Both files go through djpeg, so a difference can only come from the encoding. Equal pixels
    // are what the same quantizing, sampling and colour conversion as cjpeg at quality 90 must
    // give.
    EXPECT_EQ(Compare(PnmFromCommand("djpeg -pnm " + theirs), PnmFromCommand("djpeg -pnm " + ours)), "");
    EXPECT_EQ(Capture(std::string(kConvert) + ours + " -format '%x' info:").substr(0, 2), "96");
    EXPECT_TRUE(std::equal(before.begin(), before.end(), img.GetBits(0)));
}

TEST(JpegWrite, OptionBitsReachTheFile)
{
    PxImage img;
    ASSERT_TRUE(img.Load(SourcePng().c_str()));
    const std::string out = TempPath("options.jpg");
    img.SetCodecOption(JPG_OPT_PROGRESSIVE | JPG_OPT_SUBSAMPLE_444, PXIMAGE_FORMAT_JPG);
    ASSERT_TRUE(img.Save(out.c_str(), PXIMAGE_FORMAT_JPG));
    // Interlace JPEG is how ImageMagick names a progressive file, and 1x1 for each component means
    // the chroma is stored at full size.
    EXPECT_EQ(Capture(std::string(kConvert) + out + " -format '%[interlace] %[jpeg:sampling-factor]' info:"),
              "JPEG 1x1,1x1,1x1");
    img.SetCodecOption(JPG_OPT_GRAY_ENCODE, PXIMAGE_FORMAT_JPG);
    ASSERT_TRUE(img.Save(out.c_str(), PXIMAGE_FORMAT_JPG));
    EXPECT_EQ(Capture(std::string(kConvert) + out + " -format '%[colorspace]' info:"), "Gray");
}

TEST(JpegWrite, GreyRampsAreWrittenAsOneComponentAndPalettesRefused)
{
    PxImage grey(9, 5, 8);
    grey.SetGrayRamp();
    for (int i = 0; i < 45; i++)
        grey.SetPixelIndex(i % 9, i / 9, BYTE(i * 5));
    PxImage grey4(9, 5, 4);
    // Grey level equals index, 0 to 15, and does not span the full range, so the encoder has to
    // write the palette's values and must not stretch them to 255.
    for (int i = 0; i < 16; i++)
        grey4.SetPaletteColor(BYTE(i), BYTE(i), BYTE(i), BYTE(i));
    for (int i = 0; i < 45; i++)
        grey4.SetPixelIndex(i % 9, i / 9, BYTE(i % 16));
    for (PxImage* img : {&grey, &grey4}) {
        const std::string out = TempPath("grey.jpg");
        img->SetJpegQuality(100);
        ASSERT_TRUE(img->Save(out.c_str(), PXIMAGE_FORMAT_JPG)) << img->GetLastError();
        const Rgba file = PnmFromCommand("djpeg -pnm " + out);
        // P5 is a PGM, which djpeg writes for a one-component file; a grey picture stored in
        // colour would give P6.
        EXPECT_EQ(Capture("djpeg -pnm " + out + " | head -c 2"), "P5");
        EXPECT_EQ(Compare(OurPixels(*img), file, 2), "");
    }

    PxImage colours(4, 4, 8);
    colours.SetStandardPalette();
    PxMemFile file;
    file.Open();
    EXPECT_FALSE(colours.Encode(&file, PXIMAGE_FORMAT_JPG));
    EXPECT_STREQ(colours.GetLastError(), "JPEG can save only RGB or GreyScale images");
    // The refusal has to come before anything is written, so that no stub is left behind.
    EXPECT_EQ(file.Size(), 0);
}

TEST(JpegWrite, FullDiskFailsWithLibjpegsText)
{
    PxImage img(200, 200, 24);
    img.Clear(0x55);
    FullDisk disk(1000);
    EXPECT_FALSE(img.Encode(&disk, PXIMAGE_FORMAT_JPG));
    EXPECT_STREQ(img.GetLastError(), "Output file write error --- out of disk space?");
}

TEST(JpegWrite, KeptExifIsWrittenBackByTheSameObject)
{
    const std::string src = MakeJpeg("keep", "cjpeg SRC");
    ASSERT_TRUE(Shell("exiftool -q -overwrite_original -Make=Pentax -Comment='a comment' " + src));
    PxImageJPG jpg;
    PxIOFile in;
    ASSERT_TRUE(in.Open(src.c_str(), "rb"));
    // Decode keeps the metadata sections in this PxImageJPG, and Encode on the same object writes
    // them back.
    ASSERT_TRUE(jpg.Decode(&in));
    const std::string out = TempPath("kept.jpg");
    PxIOFile o;
    ASSERT_TRUE(o.Open(out.c_str(), "w+b"));
    ASSERT_TRUE(jpg.Encode(&o));
    // Closed first so that everything is on disk before exiftool reads it.
    o.Close();
    EXPECT_EQ(Capture("exiftool -s3 -Make -Comment " + out), "Pentax\na comment\n");
    // Writing the kept sections back only adds them: the coded picture is the plain encoder's,
    // bit for bit.
    PxImage plain(jpg);
    const std::string plainOut = TempPath("kept-plain.jpg");
    ASSERT_TRUE(plain.Save(plainOut.c_str(), PXIMAGE_FORMAT_JPG));
    const std::vector<uint8_t> kept = ReadBytes(out), fresh = ReadBytes(plainOut);
    ASSERT_GT(kept.size(), fresh.size());
    auto scan = [](const std::vector<uint8_t>& b) {   // from the start of scan on
        for (size_t i = 0; i + 1 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == 0xDA)
                return std::vector<uint8_t>(b.begin() + long(i), b.end());
        return std::vector<uint8_t>();
    };
    // Two empty vectors would be equal, so at least one must be shown to hold a scan.
    EXPECT_FALSE(scan(fresh).empty());
    EXPECT_EQ(scan(kept), scan(fresh));
    // The scan says nothing about the quantization tables in front of it; equal decoded pixels
    // cover those.
    EXPECT_EQ(Compare(PnmFromCommand("djpeg -pnm " + out), PnmFromCommand("djpeg -pnm " + plainOut)), "");
}

}  // namespace
