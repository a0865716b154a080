// Camera RAW: a small DNG written here with libtiff decodes through LibRaw close to dcraw's
// picture; other files are refused with their texts, and RAW is never written.
#include "FormatTestKit.h"

#include <gtest/gtest.h>
#include <tiffio.h>

using namespace fmtkit;

namespace {

// A 16-bit Bayer (RGGB) DNG of a smooth colour scene; orientation 6 turns it on display.
std::string MakeDng(const std::string& name, int orientation)
{
    const std::string path = Scratch(name);
    const uint32_t w = 96, h = 64;
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return {};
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
    TIFFSetField(t, TIFFTAG_MAKE, "Tesvan");
    TIFFSetField(t, TIFFTAG_MODEL, "Test Camera");
    const uint16_t dim[2] = {2, 2};
    TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, dim);
    const uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(t, TIFFTAG_CFAPATTERN, 4, pattern);
    const uint8_t version[4] = {1, 4, 0, 0};
    TIFFSetField(t, TIFFTAG_DNGVERSION, version);
    TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, "Tesvan Test Camera");
    const float matrix[9] = {1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 1.0f};
    TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    const float neutral[3] = {1.0f, 1.0f, 1.0f};
    TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    std::vector<uint16_t> row(w);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const int c = (y % 2) + (x % 2);   // 0 red, 1 green, 2 blue
            const double scene[3] = {2000.0 + 500.0 * x, 3000.0 + 700.0 * y, 40000.0 - 300.0 * (x + y)};
            row[x] = uint16_t(scene[c]);
        }
        TIFFWriteScanline(t, row.data(), y, 0);
    }
    TIFFClose(t);
    return path;
}

TEST(Raw, SmallDngDecodesCloseToDcraw)
{
    const std::string dng = MakeDng("scene.dng", 1);
    ASSERT_FALSE(dng.empty());
    const std::string ref = Scratch("scene-dcraw.ppm");
    ASSERT_EQ(Sh("dcraw -q 0 -c '" + dng + "' > '" + ref + "'"), 0);
    const Raster expected = ReadPnm(ref);
    ASSERT_GT(expected.w, 0);
    PxImage img;
    ASSERT_TRUE(Loads(img, dng, PXIMAGE_FORMAT_UNKNOWN));   // found by content
    EXPECT_EQ(img.GetType(), PXIMAGE_FORMAT_RAW);
    EXPECT_EQ(img.GetBpp(), 24);
    EXPECT_TRUE(Near(FromImage(img), expected, -3));
}

TEST(Raw, TurnedCameraSwapsWidthAndHeight)
{
    const std::string dng = MakeDng("turned.dng", 6);
    PxImage head;
    head.SetEscape(-1);
    ASSERT_TRUE(head.Load(dng.c_str(), PXIMAGE_FORMAT_RAW)) << head.GetLastError();
    EXPECT_EQ(head.GetWidth(), 64u);
    EXPECT_EQ(head.GetHeight(), 96u);
    EXPECT_FALSE(head.IsValid());
    PxImage img;
    ASSERT_TRUE(Loads(img, dng, PXIMAGE_FORMAT_RAW));
    EXPECT_EQ(img.GetWidth(), 64u);
    EXPECT_EQ(img.GetHeight(), 96u);
    const std::string ref = Scratch("turned-dcraw.ppm");
    ASSERT_EQ(Sh("dcraw -q 0 -c '" + dng + "' > '" + ref + "'"), 0);
    EXPECT_TRUE(Near(FromImage(img), ReadPnm(ref), -3));
}

TEST(Raw, OtherFilesAreRefusedAndRawIsNeverWritten)
{
    const std::string jpg = Scratch("plain.jpg");
    ASSERT_EQ(Sh("convert -size 40x30 gradient:red-blue '" + jpg + "'"), 0);
    PxImage img;
    EXPECT_FALSE(DecodeBytes(img, ReadBytes(jpg), PXIMAGE_FORMAT_RAW));
    EXPECT_STREQ(img.GetLastError(), "PxImageRAW: not a raw image");

    PxImage pic(4, 4, 24);
    PxMemFile out;
    out.Open();
    EXPECT_FALSE(pic.Encode(&out, PXIMAGE_FORMAT_RAW));
    EXPECT_STREQ(pic.GetLastError(), "Save RAW not supported");
}

} // namespace
