// TGA, PCX, WBMP and SKA: files made by ImageMagick and netpbm load to the tools' pixels, ours
// are read back by the tools, and broken files give their errors.
#include "FormatTestKit.h"

#include <gtest/gtest.h>

using namespace fmtkit;

namespace {

std::string PatternFile()
{
    // The 19 and 7 come back as literals in the gradient of AlphaPatternFile and in the size that
    // HeaderOnly expects, so a change here has to be made there too.
    return PatternPpm(19, 7);   // odd width: row padding everywhere
}

// A pattern with a horizontal alpha ramp, as a PNG for ImageMagick to convert from.
std::string AlphaPatternFile()
{
    // The initialiser of the static runs the lambda once per process, on the first call. Later
    // calls just return the stored path, so the alpha cases all convert from the same PNG.
    static const std::string path = [] {
        const std::string p = Scratch("pattern-alpha.png");
        // ImageMagick's gradient runs from top to bottom, so it is rotated to run sideways. That
        // leaves it 7x19, and the "!" in the resize forces it back to 19x7 without keeping the
        // proportions. CopyOpacity then takes the grey values of the ramp as the alpha of the
        // pattern.
        Sh("convert '" + PatternFile() + "' \\( -size 19x7 gradient:white-black -rotate 90 -resize 19x7! \\) "
           "-alpha off -compose CopyOpacity -composite '" + p + "'");
        return p;
    }();
    return path;
}

// One file for a tool to make and what our reader must report for it. The name is also the scratch
// file's name, and for the convert commands its extension chooses the output format, so it can't
// be changed freely.
struct ToolCase {
    const char* name;
    const char* command;   // %s stands for the source and %o for the output
    DWORD type;
    // The depth after loading, which may differ from the one in the file: a 32-bit TGA is expected
    // as 24 bits plus a separate alpha plane, and the three-plane PCX as 4 bits.
    WORD bpp;
    bool alpha;
};

class ToolMadeFile : public ::testing::TestWithParam<ToolCase> {};

// The tool writes the file, our reader loads it, and the result is compared with the reference
// pixels of that same file. The source pattern is not the yardstick, since a palette or monochrome
// conversion may already have changed the colours; a difference of 0 therefore asks for an exact
// decode.
TEST_P(ToolMadeFile, LoadsToTheToolsPixels)
{
    const ToolCase& c = GetParam();
    const std::string src = c.alpha ? AlphaPatternFile() : PatternFile();
    const std::string out = Scratch(c.name);
    ASSERT_EQ(Sh(Expand(c.command, src, out)), 0) << c.command;
    PxImage img;
    ASSERT_TRUE(Loads(img, out, c.type));
    EXPECT_EQ(img.GetType(), c.type);
    EXPECT_EQ(img.GetBpp(), c.bpp);
    EXPECT_EQ(MaxDiff(FromImage(img), ReferencePixels(out)), 0);
    if (c.alpha) {
        // This has to stop the test when there is no alpha plane, because the next line reads it.
        ASSERT_TRUE(img.AlphaIsValid());
        EXPECT_EQ(MaxDiff(AlphaOf(img), ReferenceAlpha(out)), 0);
    }
}

// Each layout a reader has to tell apart gets its own row: plain and run-length TGA, and PCX with
// its pixels packed or split into planes. planar4 and packed4 both load as 4 bits but reach that
// depth by different ways through the file. A row with alpha set starts from the PNG with the ramp
// instead of the PPM.
INSTANTIATE_TEST_SUITE_P(
    Tools, ToolMadeFile,
    ::testing::Values(
        ToolCase{"im24.tga", "convert %s -compress None %o", PXIMAGE_FORMAT_TGA, 24, false},
        ToolCase{"im24rle.tga", "convert %s -compress RLE %o", PXIMAGE_FORMAT_TGA, 24, false},
        ToolCase{"im8.tga", "convert %s -type Palette -compress None %o", PXIMAGE_FORMAT_TGA, 8, false},
        ToolCase{"im8rle.tga", "convert %s -type Palette -compress RLE %o", PXIMAGE_FORMAT_TGA, 8, false},
        ToolCase{"grey.tga", "convert %s -type Grayscale -compress RLE %o", PXIMAGE_FORMAT_TGA, 8, false},
        ToolCase{"im32.tga", "convert %s -compress RLE %o", PXIMAGE_FORMAT_TGA, 24, true},
        ToolCase{"pnm.tga", "ppmtotga -rgb -norle %s > %o", PXIMAGE_FORMAT_TGA, 24, false},
        ToolCase{"im24.pcx", "convert %s %o", PXIMAGE_FORMAT_PCX, 24, false},
        ToolCase{"im8.pcx", "convert %s -type Palette %o", PXIMAGE_FORMAT_PCX, 8, false},
        ToolCase{"im32.pcx", "convert %s %o", PXIMAGE_FORMAT_PCX, 24, true},
        ToolCase{"planar4.pcx", "pnmquant 16 %s | ppmtopcx -planes 4 > %o", PXIMAGE_FORMAT_PCX, 4, false},
        ToolCase{"planar3.pcx", "pnmquant 8 %s | ppmtopcx -planes 3 > %o", PXIMAGE_FORMAT_PCX, 4, false},
        ToolCase{"packed4.pcx", "pnmquant 16 %s | ppmtopcx -packed > %o", PXIMAGE_FORMAT_PCX, 4, false},
        ToolCase{"pnm8.pcx", "ppmtopcx -8bit %s > %o", PXIMAGE_FORMAT_PCX, 8, false},
        ToolCase{"pnm24.pcx", "ppmtopcx -24bit %s > %o", PXIMAGE_FORMAT_PCX, 24, false},
        ToolCase{"mono.pcx", "ppmtopgm %s | pamthreshold | pamtopnm | ppmtopcx > %o", PXIMAGE_FORMAT_PCX, 1, false},
        ToolCase{"im.wbmp", "convert %s -monochrome %o", PXIMAGE_FORMAT_WBMP, 1, false},
        ToolCase{"pnm.wbmp", "ppmtopgm %s | pamthreshold | pamtopnm | pbmtowbmp > %o", PXIMAGE_FORMAT_WBMP, 1, false}),
    ByCaseName());

struct WriteCase {
    const char* name;
    DWORD type;
    WORD bpp;        // depth of the picture we write
    bool alpha;
    bool invertedPalette;   // 1-bit picture whose entry 0 is white
};

// A picture of the given depth made from the pattern (palettes: a grey ramp or white/black).
PxImage MakePicture(const WriteCase& c)
{
    return PatternPicture(19, 7, c.bpp, c.invertedPalette, c.alpha ? 13 : 0);
}

class OurFile : public ::testing::TestWithParam<WriteCase> {};

// A picture built in memory is saved, then checked three times against one snapshot: after the
// save itself, as the tools read the file, and as our own reader does.
TEST_P(OurFile, ReadsBackInTheToolsAndInOurReader)
{
    const WriteCase& c = GetParam();
    PxImage img = MakePicture(c);
    // Taken before Save, so that a writer which altered its source could not move the yardstick
    // along with it.
    const Raster before = FromImage(img);
    const std::string out = Scratch(c.name);
    ASSERT_TRUE(img.Save(out.c_str(), c.type)) << img.GetLastError();
    EXPECT_EQ(MaxDiff(FromImage(img), before), 0) << "the writer changed the picture";

    // The tools' reading is what catches an error that our writer and reader share; in the round
    // trip further down such an error would cancel out.
    EXPECT_EQ(MaxDiff(ReferencePixels(out), before), 0);
    if (c.alpha) {
        EXPECT_EQ(MaxDiff(ReferenceAlpha(out), AlphaOf(img)), 0);
    }

    PxImage back;
    ASSERT_TRUE(Loads(back, out, c.type));
    EXPECT_EQ(MaxDiff(FromImage(back), before), 0);
    if (c.alpha) {
        EXPECT_EQ(MaxDiff(AlphaOf(back), AlphaOf(img)), 0);
    }
}

// The inverted cases guard against writing palette indices as if they were colours. WBMP has no
// palette and a set bit means white, so a picture whose entry 0 is white must have its bits turned
// round on the way out, or it comes back as a negative.
INSTANTIATE_TEST_SUITE_P(Writers, OurFile,
                         ::testing::Values(WriteCase{"w24.tga", PXIMAGE_FORMAT_TGA, 24, false, false},
                                           WriteCase{"w32.tga", PXIMAGE_FORMAT_TGA, 24, true, false},
                                           WriteCase{"w8.tga", PXIMAGE_FORMAT_TGA, 8, false, false},
                                           WriteCase{"w24.pcx", PXIMAGE_FORMAT_PCX, 24, false, false},
                                           WriteCase{"w32.pcx", PXIMAGE_FORMAT_PCX, 24, true, false},
                                           WriteCase{"w8.pcx", PXIMAGE_FORMAT_PCX, 8, false, false},
                                           WriteCase{"w4.pcx", PXIMAGE_FORMAT_PCX, 4, false, false},
                                           WriteCase{"w1.pcx", PXIMAGE_FORMAT_PCX, 1, false, false},
                                           WriteCase{"w1inv.pcx", PXIMAGE_FORMAT_PCX, 1, false, true},
                                           WriteCase{"w1.wbmp", PXIMAGE_FORMAT_WBMP, 1, false, false},
                                           WriteCase{"w1inv.wbmp", PXIMAGE_FORMAT_WBMP, 1, false, true}),
                         ByCaseName());

TEST(Tga, DescriptorBitsTurnTheRowsAndColumns)
{
    const std::string plain = Scratch("orient.tga");
    ASSERT_EQ(Sh("convert '" + PatternFile() + "' -compress None '" + plain + "'"), 0);
    const Raster ref = ReferencePixels(plain);
    std::vector<unsigned char> bytes = ReadBytes(plain);
    struct { BYTE bits; Raster expected; } cases[] = {
        {0x20, Flipped(ref)}, {0x10, Mirrored(ref)}, {0x30, Flipped(Mirrored(ref))}};
    for (auto& c : cases) {
        // Byte 17, the last of the 18 header bytes, holds the orientation: 0x20 for rows stored
        // top-down, 0x10 for columns stored right to left. The pixel bytes stay as they are, so
        // the decoded picture itself must turn. The whole byte is replaced on each pass, so the
        // cases don't build on each other.
        bytes[17] = c.bits;
        PxImage img;
        ASSERT_TRUE(DecodeBytes(img, bytes, PXIMAGE_FORMAT_TGA)) << img.GetLastError();
        EXPECT_EQ(MaxDiff(FromImage(img), c.expected), 0) << int(c.bits);
    }
}

// Builds the 18 header bytes with no ID field and no colour map. Width and height are
// little-endian: 300 becomes 44, 1. The caller appends the pixel data.
std::vector<unsigned char> TgaHeader(BYTE type, WORD w, WORD h, BYTE depth, BYTE descriptor = 0)
{
    return {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, BYTE(w), BYTE(w >> 8), BYTE(h), BYTE(h >> 8), depth, descriptor};
}

TEST(Tga, RunsCrossingLineEndsDecodeLikeTheirPlainTwin)
{
    // 3x2 picture: one run of four pixels crosses the end of the first line, then two raw.
    std::vector<unsigned char> rle = TgaHeader(10, 3, 2, 24);
    // In a packet byte the high bit marks a run and the low seven bits hold the count less one.
    // 0x83 is thus a run of 4 pixels of (10, 20, 30), and 0x01 announces 2 raw pixels: 4 + 2 = 6,
    // the whole 3x2 picture. The fourth pixel of the run belongs to the second line, so a reader
    // has to carry the rest of a packet over.
    for (unsigned char b : {0x83, 10, 20, 30, 0x01, 1, 2, 3, 4, 5, 6})
        rle.push_back(b);
    std::vector<unsigned char> raw = TgaHeader(2, 3, 2, 24);
    for (unsigned char b : {10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30, 1, 2, 3, 4, 5, 6})
        raw.push_back(b);
    PxImage a, b;
    ASSERT_TRUE(DecodeBytes(a, rle, PXIMAGE_FORMAT_TGA)) << a.GetLastError();
    ASSERT_TRUE(DecodeBytes(b, raw, PXIMAGE_FORMAT_TGA)) << b.GetLastError();
    EXPECT_EQ(MaxDiff(FromImage(a), FromImage(b)), 0);
}

TEST(Tga, SixteenBitWhiteReadsAs248)
{
    std::vector<unsigned char> f = TgaHeader(2, 1, 1, 16);
    // The two bytes form 0x7FFF, low byte first: three channels of five bits, each at 31. The
    // expected value is the plain shift, 31 * 8 = 248; repeating the high bits in the low ones
    // would give 255 instead.
    f.push_back(0xFF);
    f.push_back(0x7F);
    PxImage img;
    ASSERT_TRUE(DecodeBytes(img, f, PXIMAGE_FORMAT_TGA)) << img.GetLastError();
    const RGBQUAD c = img.GetPixelColor(0, 0);
    EXPECT_EQ(c.rgbRed, 248);
    EXPECT_EQ(c.rgbGreen, 248);
    EXPECT_EQ(c.rgbBlue, 248);
}

TEST(Tga, ColourMapHonoursItsFirstIndexAndEntrySize)
{
    // Two 32-bit map entries starting at index 5; the pixels use indices 5 and 6.
    std::vector<unsigned char> f = {0, 1, 1, 5, 0, 2, 0, 32, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0};
    // Eight bytes of map, each entry in the order blue, green, red, alpha, then the two pixels.
    // Pixel 5 less the first index 5 is entry 0, (10, 20, 30), and pixel 6 is entry 1. Stepping
    // through the map by three bytes would put the second colour out of place.
    for (unsigned char b : {10, 20, 30, 255, 40, 50, 60, 255, 5, 6})
        f.push_back(b);
    PxImage img;
    ASSERT_TRUE(DecodeBytes(img, f, PXIMAGE_FORMAT_TGA)) << img.GetLastError();
    const RGBQUAD a = img.GetPixelColor(0, 0), b = img.GetPixelColor(1, 0);
    EXPECT_EQ((std::vector<int>{a.rgbBlue, a.rgbGreen, a.rgbRed}), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ((std::vector<int>{b.rgbBlue, b.rgbGreen, b.rgbRed}), (std::vector<int>{40, 50, 60}));
}

TEST(Tga, BrokenFilesGiveTheirErrors)
{
    // The length bytes 1, 1 mean 257 entries, one more than an 8-bit index can reach.
    std::vector<unsigned char> longMap = {0, 1, 1, 0, 0, 1, 1, 24, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0};
    // First index 200 and length 100 each fit in 256 on their own; only their sum, 300, runs past
    // the end.
    std::vector<unsigned char> mapPastEnd = {0, 1, 1, 200, 0, 100, 0, 24, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0};
    std::vector<unsigned char> truncated = TgaHeader(2, 4, 4, 24);
    // A 4x4 picture at 24 bits needs 48 bytes of pixels, and only 20 follow the header.
    truncated.resize(truncated.size() + 20, 7);
    struct { std::vector<unsigned char> bytes; const char* error; } cases[] = {
        {{0, 0, 2}, "Not a TGA"},
        {TgaHeader(5, 2, 2, 24), "Unknown TGA image type"},
        {longMap, "bad TGA header"},
        {mapPastEnd, "bad TGA header"},
        {TgaHeader(2, 0, 2, 24), "bad TGA header"},
        {TgaHeader(2, 2, 2, 12), "bad TGA header"},
        {TgaHeader(1, 2, 2, 8), "bad TGA header"},   // colour-mapped without a map
        {truncated, "truncated TGA file"},
    };
    for (auto& c : cases)
        EXPECT_TRUE(FailsWith(c.bytes, PXIMAGE_FORMAT_TGA, c.error));
    // The writer has its limits too: a 1-bit picture is refused here, whereas the SKA writer
    // widens it.
    PxImage oneBit(4, 4, 1);
    PxMemFile out;
    out.Open();
    EXPECT_FALSE(oneBit.Encode(&out, PXIMAGE_FORMAT_TGA));
    EXPECT_STREQ(oneBit.GetLastError(), "Bit depth must be 8 or 24");
}

TEST(Pcx, BrokenFilesGiveTheirErrors)
{
    const std::string good8 = Scratch("broken8.pcx");
    ASSERT_EQ(Sh("convert '" + PatternFile() + "' -type Palette '" + good8 + "'"), 0);
    const std::vector<unsigned char> bytes = ReadBytes(good8);

    std::vector<unsigned char> noSignature = bytes;
    // An 8-bit PCX ends with a marker byte and 256 * 3 = 768 palette bytes, so the marker sits 769
    // bytes from the end.
    noSignature[noSignature.size() - 769] = 0;
    // 140 bytes keep the whole 128-byte header and 12 bytes of data, so reading fails in the
    // pixels. The 100-byte case in the table ends inside the header and has a different error.
    std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + 140);
    std::vector<unsigned char> notPcx = bytes;
    notPcx[0] = 11;
    std::vector<unsigned char> encoding = bytes;
    encoding[2] = 0;
    std::vector<unsigned char> narrow = bytes;   // bytes per line below the width
    // Bytes 66 and 67 are the line length, low byte first. At 8 bits the 19 pixels need at least
    // 19 bytes, so 4 can't hold a line.
    narrow[66] = 4;
    narrow[67] = 0;
    std::vector<unsigned char> planes = bytes;
    planes[65] = 5;
    std::vector<unsigned char> runPastEnd(bytes.begin(), bytes.begin() + 128);
    // Bytes 8 to 11 hold the last column and the last row, both inclusive, which is why zeros
    // stand for a picture of one pixel.
    runPastEnd[8] = 0;   // 1x1 picture, then a run of 2
    runPastEnd[9] = 0;
    runPastEnd[10] = 0;
    runPastEnd[11] = 0;
    runPastEnd[66] = 1;
    runPastEnd[67] = 0;
    // The two top bits of 0xC2 mark a run and the other six give its length, 2, for the value 5.
    // The picture has room for one byte, so the run must be refused before its second byte is
    // stored.
    for (unsigned char b : {0xC2, 0x05})
        runPastEnd.push_back(b);
    struct { std::vector<unsigned char> bytes; const char* error; } cases[] = {
        {noSignature, "bad color map signature"},
        {cut, "truncated PCX file"},
        {std::vector<unsigned char>(bytes.begin(), bytes.begin() + 100), "Can't read PCX image"},
        {notPcx, "Error: Not a PCX file"},
        {encoding, "PCX file has unknown encoding scheme"},
        {narrow, "corrupted PCX"},
        {planes, "Can't handle image with more than 4 planes"},
        {runPastEnd, "repeat count spans end of image"},
    };
    for (auto& c : cases)
        EXPECT_TRUE(FailsWith(c.bytes, PXIMAGE_FORMAT_PCX, c.error));
}

TEST(Wbmp, SizesUseMultiByteIntegers)
{
    PxImage img(200, 1, 1);
    img.SetGrayRamp();
    PxMemFile out;
    out.Open();
    ASSERT_TRUE(img.Encode(&out, PXIMAGE_FORMAT_WBMP));
    const BYTE* b = out.GetBuffer(false);
    // After the type and the fixed header byte, sizes come in groups of seven bits, with the high
    // bit set on all but the last. 200 = 1 * 128 + 72 gives 0x81, 0x48, and the height 1 fits in a
    // single byte.
    EXPECT_EQ((std::vector<int>{b[0], b[1], b[2], b[3], b[4]}), (std::vector<int>{0, 0, 0x81, 0x48, 1}));
}

TEST(Wbmp, BrokenFilesGiveTheirErrors)
{
    // Telling "Not a WBMP" from the other errors matters, because an SKA header can also begin
    // with a zero byte. In the last case 512 is stored as 0, 2 and 384 as 0x80, 1: the first byte
    // passes for WBMP type 0, and it is the 2 after it that gives the file away.
    struct { std::vector<unsigned char> bytes; const char* error; } cases[] = {
        {{0, 0, 8}, "Not a WBMP"},
        {{1, 0, 8, 1, 0}, "Unsupported WBMP type"},
        {{0, 0, 0, 1, 0}, "Corrupted WBMP"},
        {{0, 0, 8, 4, 0xFF, 0xFF}, "truncated WBMP file"},   // four rows announced, two present
        {{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1}, "Not a WBMP"},   // width beyond 31 bits
        {{0, 0x20, 8, 1, 0}, "Not a WBMP"},   // extension headers are no part of type 0
        {{0, 2, 0x80, 1, 3, 0, 0, 0}, "Not a WBMP"},   // the start of a 512 x 384 SKA
    };
    for (auto& c : cases)
        EXPECT_TRUE(FailsWith(c.bytes, PXIMAGE_FORMAT_WBMP, c.error));
    PxImage grey(4, 4, 8);
    PxMemFile out;
    out.Open();
    EXPECT_FALSE(grey.Encode(&out, PXIMAGE_FORMAT_WBMP));
    EXPECT_STREQ(grey.GetLastError(), "Can't save this image as WBMP");
}

TEST(Ska, RoundTripsAndWidensSmallDepthsToEightBits)
{
    for (WORD bpp : {1, 4, 8}) {
        // The name stays empty because this test encodes to memory and needs no scratch file.
        PxImage img = MakePicture(WriteCase{"", PXIMAGE_FORMAT_SKA, bpp, false, false});
        PxMemFile out;
        out.Open();
        ASSERT_TRUE(img.Encode(&out, PXIMAGE_FORMAT_SKA)) << img.GetLastError();
        // 9 header bytes, 256 * 3 = 768 for the palette and one byte per pixel without row
        // padding: 9 + 768 + 133 = 910. The sum is the same at each depth, since 1 and 4 bits are
        // widened before they are written.
        EXPECT_EQ(out.Size(), 9 + 768 + 19 * 7);
        PxImage back;
        // Encoding leaves the position at the end of the data, so it has to be wound back before
        // each decode.
        out.Seek(0, 0);
        ASSERT_TRUE(back.Decode(&out, PXIMAGE_FORMAT_SKA));
        EXPECT_EQ(back.GetBpp(), 8);
        EXPECT_EQ(MaxDiff(FromImage(back), FromImage(img)), 0) << bpp;
        out.Seek(0, 0);
        PxImage detected;
        ASSERT_TRUE(detected.Decode(&out, PXIMAGE_FORMAT_UNKNOWN));
        EXPECT_EQ(detected.GetType(), PXIMAGE_FORMAT_SKA);
    }
    PxImage rgb(3, 3, 24);
    PxMemFile out;
    out.Open();
    EXPECT_FALSE(rgb.Encode(&out, PXIMAGE_FORMAT_SKA));
    EXPECT_STREQ(rgb.GetLastError(), "SKA Images must be 8 bit or less");
}

TEST(Ska, WrongHeaderOrShortDataIsRefused)
{
    std::vector<unsigned char> f = {2, 0, 2, 0, 3, 0, 0, 0, 1};
    // Fills the palette and the 2 * 2 = 4 pixels with ones, giving exactly the size the header
    // calls for. This file must load first, so that the two refusals below can only come from the
    // one byte changed or dropped.
    f.resize(9 + 768 + 4, 1);
    PxImage ok;
    EXPECT_TRUE(DecodeBytes(ok, f, PXIMAGE_FORMAT_SKA));
    std::vector<unsigned char> badByte = f;
    badByte[4] = 2;
    std::vector<unsigned char> shortData(f.begin(), f.end() - 1);
    for (auto& bytes : {badByte, shortData}) {
        PxImage img;
        EXPECT_FALSE(DecodeBytes(img, bytes, PXIMAGE_FORMAT_SKA));
    }
}

// An SKA file put together byte by byte: header, a palette whose entry i is (i, 255 - i, 7), or
// a grey ramp, and rows top-down whose first pixel holds the row number.
std::vector<unsigned char> SkaFile(unsigned w, unsigned h, bool greyRamp = false)
{
    // Width and height are little-endian and are followed by the same five bytes that the test
    // above uses in its valid header.
    std::vector<unsigned char> f = {BYTE(w), BYTE(w >> 8), BYTE(h), BYTE(h >> 8), 3, 0, 0, 0, 1};
    for (int i = 0; i < 256; ++i)
        f.insert(f.end(), {BYTE(i), BYTE(greyRamp ? i : 255 - i), BYTE(greyRamp ? i : 7)});
    // The row number is cut to a byte, so in a 512-row file row 256 starts with 0 again. The
    // second pixel of the top row is (1 + 0) % 251 = 1, a value the next test relies on.
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            f.push_back(BYTE(x == 0 ? y : (x + y) % 251));
    return f;
}

TEST(Ska, EveryWidthIsFoundByContent)
{
    // The header's first bytes also parse as other formats' starts: a width of 128 or a multiple
    // of 256 begins like a WBMP, small heights like a TGA image type.
    struct { unsigned w, h; } sizes[] = {{1, 1},   {3, 5},   {19, 7},  {127, 2}, {128, 1}, {128, 3},
                                         {128, 256}, {128, 512}, {128, 128}, {129, 3}, {255, 1},
                                         {256, 3}, {384, 2}, {512, 384}, {768, 2}, {10, 1}, {1, 10}};
    // The type is passed as unknown, so the reader has to be picked from the bytes alone. Size,
    // row order and palette are checked as well, since a file could be given the right type and
    // still be read badly.
    for (auto s : sizes) {
        const std::vector<unsigned char> f = SkaFile(s.w, s.h);
        PxImage img;
        ASSERT_TRUE(DecodeBytes(img, f, PXIMAGE_FORMAT_UNKNOWN)) << s.w << "x" << s.h;
        EXPECT_EQ(img.GetType(), PXIMAGE_FORMAT_SKA) << s.w << "x" << s.h;
        EXPECT_EQ(img.GetWidth(), s.w);
        EXPECT_EQ(img.GetHeight(), s.h);
        ASSERT_EQ(img.GetBpp(), 8);
        // Top row of the file is the top row of the picture.
        const long last = long(s.h) - 1;
        EXPECT_EQ(img.GetPixelIndex(0, last), 0) << s.w;
        // Here y counts from the bottom, so row 0 is the last one in the file. With a height of
        // 512 its first pixel is 511 cut to a byte, 255, on both sides of the comparison.
        EXPECT_EQ(img.GetPixelIndex(0, 0), BYTE(last)) << s.w;
        if (s.w > 1) {
            EXPECT_EQ(img.GetPixelIndex(1, last), 1) << s.w;
        }
        // Entry 200 was written as (200, 255 - 200, 7). Three different values show up any swap of
        // channels.
        const RGBQUAD c = img.GetPaletteColor(200);
        EXPECT_EQ((std::vector<int>{c.rgbRed, c.rgbGreen, c.rgbBlue}), (std::vector<int>{200, 55, 7}));
    }
}

TEST(Ska, EveryHeaderIsFoundByContentInHeaderOnlyMode)
{
    // Every low byte with a few high bytes, for the width and for the height, under two palettes.
    std::vector<unsigned> values;
    // Four high bytes by 256 low ones, less the size 0, make 1023 values up to 0x7FFF. With five
    // partners, both orders and two palettes that comes to 20460 headers.
    for (unsigned hi : {0u, 1u, 2u, 0x7Fu})
        for (unsigned lo = 0; lo < 256; ++lo)
            if (hi || lo)
                values.push_back(hi << 8 | lo);
    int wrong = 0;
    for (bool grey : {false, true})
        for (unsigned v : values)
            for (unsigned other : {1u, 3u, 128u, 256u, 513u}) {
                for (auto [w, h] : {std::pair{v, other}, std::pair{other, v}}) {
                    // The body is that of a 1x1 file whatever size is patched into the header.
                    // That keeps the loop fast and works only because header-only mode stops
                    // before the pixels; a full decode would find the data too short.
                    std::vector<unsigned char> f = SkaFile(1, 1, grey);
                    f[0] = BYTE(w), f[1] = BYTE(w >> 8), f[2] = BYTE(h), f[3] = BYTE(h >> 8);
                    PxImage head;
                    head.SetEscape(-1);
                    const bool ok = DecodeBytes(head, f, PXIMAGE_FORMAT_UNKNOWN);
                    if (!ok || head.GetType() != PXIMAGE_FORMAT_SKA || head.GetWidth() != w || head.GetHeight() != h) {
                        // Only the first ten failures are printed, so that one broken rule doesn't
                        // flood the log. The counter goes on, and the check at the end reports the
                        // total.
                        if (++wrong <= 10)
                            ADD_FAILURE() << w << "x" << h << (grey ? " grey" : "") << " read as type " << head.GetType()
                                          << " " << head.GetWidth() << "x" << head.GetHeight();
                    }
                }
            }
    EXPECT_EQ(wrong, 0);
}

TEST(HeaderOnly, ReadersStopAfterTheSize)
{
    struct { const char* name; const char* command; DWORD type; } cases[] = {
        {"h.tga", "convert %s %o", PXIMAGE_FORMAT_TGA},
        {"h.pcx", "convert %s %o", PXIMAGE_FORMAT_PCX},
        {"h.wbmp", "convert %s -monochrome %o", PXIMAGE_FORMAT_WBMP},
    };
    for (auto& c : cases) {
        const std::string out = Scratch(c.name);
        ASSERT_EQ(Sh(Expand(c.command, PatternFile(), out)), 0);
        PxImage img;
        // An escape value of -1 asks the readers for the header alone and has to be set before
        // loading. Load still succeeds and fills in size and type, but the image stays invalid
        // because it has no pixels.
        img.SetEscape(-1);
        ASSERT_TRUE(img.Load(out.c_str(), c.type)) << c.name;
        EXPECT_FALSE(img.IsValid());
        EXPECT_EQ(img.GetWidth(), 19u);
        EXPECT_EQ(img.GetHeight(), 7u);
        EXPECT_EQ(img.GetType(), c.type);
    }
}

} // namespace
