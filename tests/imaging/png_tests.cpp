// PNG reading and writing against ImageMagick's files and pixels, pngcheck, and hand-made
// chunks for the cases the tools do not write.
#include "support/CodecTools.h"
#include "PxImage.h"
#include "PxImagePNG.h"

#include <cstring>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace codectest;

namespace {

const char kConvert[] = "/usr/bin/convert ";

// ImageMagick options and the output file; options ending in a format prefix ("PNG8:") take
// the file name straight after them.
std::string Output(const std::string& options, const std::string& file)
{
    // The empty test comes first because back() on an empty string is undefined. "-alpha off
    // PNG24:" joins the path directly, while options ending in a plain value get a separating
    // space.
    return options + (!options.empty() && options.back() == ':' ? "" : " ") + file;
}

// A colourful source picture with soft edges, odd size and a transparent hole.
const std::string& SourceRgba()
{
    // The static is filled on the first call, so the picture is made once per test process and
    // each later call returns the same path.
    static const std::string path = [] {
        const std::string p = TempPath("png-source.png");
        // The rotated gradient measures 23x37, and the "!" forces it back to 37x23 regardless of
        // aspect so that the two layers cover each other. The -fx formula sets alpha by column i
        // and row j: 0 in the top left 8x6 block, half from column 31 to 36, and 1 elsewhere. The
        // single quotes keep the shell from acting on &&, < and >.
        Shell(std::string(kConvert) +
            "-size 37x23 gradient:red-blue \\( -size 37x23 gradient:yellow-green -rotate 90 -resize 37x23! \\) "
            "-compose multiply -composite -alpha set -channel A -fx 'i<8&&j<6?0:(i>30?0.5:1)' +channel " +
            "PNG32:" + p);
        return p;
    }();
    return path;
}

struct ToolCase {
    const char* name;
    const char* options;   // ImageMagick options that choose the PNG layout
    // This is the depth in memory, not the file's: 2-bit files are expected at 4, 16-bit samples
    // at 8 bits each, and an alpha channel adds nothing, so an RGBA file still counts as 24.
    int bpp;               // our depth after reading
    // Largest accepted difference per sample. It is 1 for the 16-bit cases, where two reductions
    // to 8 bits may round differently, and 0 where the samples need no such reduction.
    int tolerance;
};

class PngFromMagick : public ::testing::TestWithParam<ToolCase> {};

// The same file is decoded twice, by PxImage and by ImageMagick, and the pixels are compared, so
// no reference pictures have to be stored. The depth is checked apart from the pixels, because a
// picture widened to 24 bits would still show the right colours.
TEST_P(PngFromMagick, LoadsToImageMagicksPixels)
{
    const ToolCase& c = GetParam();
    const std::string file = TempPath(std::string(c.name) + ".png");
    ASSERT_TRUE(Shell(std::string(kConvert) + SourceRgba() + " " + Output(c.options, file)));

    PxImage img;
    ASSERT_TRUE(img.Load(file.c_str(), PXIMAGE_FORMAT_PNG)) << img.GetLastError();
    EXPECT_EQ(img.GetType(), PXIMAGE_FORMAT_PNG);
    EXPECT_EQ(img.GetBpp(), c.bpp);
    EXPECT_EQ(Compare(MagickPixels(file), OurPixels(img), c.tolerance, true), "");
}

// Each name serves both as the GoogleTest suffix and as the file name, so it must be unique and
// made of letters and digits, without dashes or spaces.
INSTANTIATE_TEST_SUITE_P(
    ColourTypesAndDepths, PngFromMagick,
    ::testing::Values(
        ToolCase{"grey1", "-alpha off -colorspace gray -threshold 50% -define png:color-type=0 -define png:bit-depth=1", 1, 0},
        ToolCase{"grey2", "-alpha off -colorspace gray -depth 2 -define png:color-type=0 -define png:bit-depth=2", 4, 0},
        ToolCase{"grey4", "-alpha off -colorspace gray -depth 4 -define png:color-type=0 -define png:bit-depth=4", 4, 0},
        ToolCase{"grey8", "-alpha off -colorspace gray -define png:color-type=0 -define png:bit-depth=8", 8, 0},
        ToolCase{"grey16", "-alpha off -colorspace gray -define png:color-type=0 -define png:bit-depth=16", 8, 1},
        ToolCase{"greyalpha8", "-colorspace gray -define png:color-type=4 -define png:bit-depth=8", 8, 0},
        ToolCase{"greyalpha16", "-colorspace gray -define png:color-type=4 -define png:bit-depth=16", 8, 1},
        ToolCase{"palette1", "-alpha off -colors 2 -define png:exclude-chunk=bKGD -define png:color-type=3 -define png:bit-depth=1", 1, 0},
        ToolCase{"palette2", "-alpha off -colors 4 -define png:color-type=3 -define png:bit-depth=2", 4, 0},
        ToolCase{"palette4", "-alpha off -colors 16 -define png:color-type=3 -define png:bit-depth=4", 4, 0},
        ToolCase{"palette8", "-alpha off -colors 200 PNG8:", 8, 0},
        ToolCase{"palette8trns", "-channel A -threshold 50% +channel -colors 64 PNG8:", 8, 0},
        ToolCase{"rgb8", "-alpha off PNG24:", 24, 0},
        ToolCase{"rgb16", "-alpha off PNG48:", 24, 1},
        ToolCase{"rgba8", "PNG32:", 24, 0},
        ToolCase{"rgba16", "PNG64:", 24, 1},
        ToolCase{"rgba8interlaced", "-interlace PNG PNG32:", 24, 0},
        ToolCase{"grey2interlaced", "-alpha off -colorspace gray -depth 2 -interlace PNG -define png:color-type=0 -define png:bit-depth=2", 4, 0},
        ToolCase{"palette8interlaced", "-alpha off -colors 100 -interlace PNG PNG8:", 8, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Hand-made files -----------------------------------------------------------------------

void PutChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    const uint32_t len = uint32_t(data.size());
    // PNG stores its numbers with the high byte first, so a length of 13 becomes 0, 0, 0, 13
    // whatever the byte order of the machine.
    const uint8_t lenBytes[4] = {uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len)};
    png.insert(png.end(), lenBytes, lenBytes + 4);
    // The position is kept as an index because the inserts below may reallocate the vector, which
    // would leave a pointer or iterator dangling.
    const size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length. For the empty IEND chunk that is
    // just the four type bytes.
    const uLong crc = crc32(0, &png[typeAt], uInt(4 + data.size()));
    const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    png.insert(png.end(), crcBytes, crcBytes + 4);
}

// An 8-bit PNG of the given colour type whose rows (without filter bytes) are given.
std::vector<uint8_t> MakePng(uint32_t w, uint32_t h, uint8_t depth, uint8_t colorType,
                             const std::vector<uint8_t>& rows, size_t rowBytes,
                             const std::vector<std::pair<const char*, std::vector<uint8_t>>>& extra)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // After the two big-endian sizes, depth and colour type come three zeros: deflate compression,
    // the standard filter method and no interlacing. The depth is the caller's, so 16-bit files
    // can be made too, with two bytes per sample in the rows.
    PutChunk(png, "IHDR",
             {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 24), uint8_t(h >> 16),
              uint8_t(h >> 8), uint8_t(h), depth, colorType, 0, 0, 0});
    // Extra chunks go between IHDR and IDAT, in the order given. PLTE, tRNS and pHYs must all
    // precede the pixel data, and a caller passing both PLTE and tRNS has to list PLTE first.
    for (const auto& [type, data] : extra)
        PutChunk(png, type, data);
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < h; y++) {
        // Every row starts with its filter type, and 0 means the bytes are stored unchanged. A
        // 2-byte row therefore takes 3 bytes before compression.
        raw.push_back(0);
        // The caller must supply at least h * rowBytes bytes, since nothing here checks the range
        // before the iterators are used.
        raw.insert(raw.end(), rows.begin() + long(y * rowBytes), rows.begin() + long((y + 1) * rowBytes));
    }
    // zlen goes in as the buffer's capacity, the worst case for this input, and compress()
    // overwrites it with the size really used. The resize then drops the unused tail, which would
    // otherwise end up inside the IDAT chunk.
    uLongf zlen = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(zlen);
    compress(z.data(), &zlen, raw.data(), uLong(raw.size()));
    z.resize(zlen);
    PutChunk(png, "IDAT", z);
    PutChunk(png, "IEND", {});
    return png;
}

// Taking the bytes by value gives the memory file a writable buffer even when the caller's vector
// is const, and that buffer lives until Decode has returned.
bool DecodeBytes(PxImage& img, std::vector<uint8_t> bytes, DWORD type = PXIMAGE_FORMAT_PNG)
{
    PxMemFile file(bytes.data(), DWORD(bytes.size()));
    return img.Decode(&file, type);
}

// A tRNS chunk may be shorter than the palette, and the entries it does not reach are opaque. Here
// one byte serves two entries, so entry 0 gets 128 and entry 1 must come out as 255.
TEST(PngRead, SingleTrnsEntryGivesIndexZeroItsOwnAlpha)
{
    const std::vector<uint8_t> png = MakePng(2, 1, 8, 3, {0, 1}, 2,
                                             {{"PLTE", {10, 20, 30, 40, 50, 60}}, {"tRNS", {128}}});
    PxImage img;
    ASSERT_TRUE(DecodeBytes(img, png)) << img.GetLastError();
    EXPECT_TRUE(img.GetInfo().bAlphaPaletteEnabled);
    EXPECT_EQ(img.GetPaletteColor(0).rgbReserved, 128);
    EXPECT_EQ(img.GetPaletteColor(1).rgbReserved, 255);
    EXPECT_FALSE(img.IsTransparent());   // half transparent is not "transparent"
}

TEST(PngRead, SixteenBitGreyTransparencyKeepsTheHighByte)
{
    // The single grey sample and the tRNS value are both 0x1234. As samples are cut to 8 bits on
    // reading, the transparent value has to shrink the same way, to 0x12, or it would no longer
    // match the pixel.
    const std::vector<uint8_t> png = MakePng(1, 1, 16, 0, {0x12, 0x34}, 2, {{"tRNS", {0x12, 0x34}}});
    PxImage img;
    ASSERT_TRUE(DecodeBytes(img, png)) << img.GetLastError();
    EXPECT_EQ(img.GetTransIndex(), 0x12);
}

TEST(PngRead, ResolutionComesFromPhys)
{
    PxImage img;
    // 0x0B13 is 2835, and 2835 x 0.0254 gives 72.009 dots per inch, expected as 72. The last byte,
    // 1, says the unit is the metre.
    const std::vector<uint8_t> pHYs = {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1};   // 2835 per metre
    ASSERT_TRUE(DecodeBytes(img, MakePng(1, 1, 8, 0, {7}, 1, {{"pHYs", pHYs}})));
    EXPECT_EQ(img.GetXDPI(), 72);
    EXPECT_EQ(img.GetYDPI(), 72);
    // The same object is decoded into again, this time without pHYs. Getting 96 shows that the
    // default returns and the 72 of the previous file does not linger.
    ASSERT_TRUE(DecodeBytes(img, MakePng(1, 1, 8, 0, {7}, 1, {})));
    EXPECT_EQ(img.GetXDPI(), 96);
}

TEST(PngRead, HeaderOnlyModeGivesTheSizeWithoutPixels)
{
    PxImage img;
    // The escape value has to be set before decoding. With -1 the decode still reports success and
    // fills in the size, but leaves no pixels, hence the false IsValid() below.
    img.SetEscape(-1);
    ASSERT_TRUE(DecodeBytes(img, MakePng(5, 3, 8, 2, std::vector<uint8_t>(45, 9), 15, {})));
    EXPECT_EQ(img.GetWidth(), 5u);
    EXPECT_EQ(img.GetHeight(), 3u);
    EXPECT_FALSE(img.IsValid());
}

TEST(PngRead, BrokenFilesFailWithLibpngsReason)
{
    std::vector<uint8_t> png = MakePng(40, 40, 8, 2, std::vector<uint8_t>(40 * 120, 77), 120, {});
    struct Broken {
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<uint8_t> badCrc = png;
    // The signature takes 8 bytes, and IHDR's length, type and data take 4 + 4 + 13, so offset 29
    // is the first CRC byte.
    badCrc[29] ^= 0xFF;   // inside the IHDR CRC
    // IHDR ends at byte 33, so the cut at 40 falls one byte short of a complete IDAT length and
    // type. The last case keeps the signature alone, which identifies the file but leaves no
    // header to read.
    const Broken cases[] = {{std::vector<uint8_t>(png.begin(), png.begin() + 40), "truncated PNG file"},
                            {badCrc, "IHDR: CRC error"},
                            {std::vector<uint8_t>(png.begin(), png.begin() + 8), "truncated PNG file"}};
    for (const Broken& b : cases) {
        PxImage img;
        EXPECT_FALSE(DecodeBytes(img, b.bytes));
        EXPECT_STREQ(img.GetLastError(), b.error);
        EXPECT_FALSE(img.IsValid());
    }
}

// --- Writing -------------------------------------------------------------------------------

struct WriteCase {
    const char* name;
    const char* prepare;   // ImageMagick options making the picture we read and write back
    bool interlace;
};

class PngWrite : public ::testing::TestWithParam<WriteCase> {};

// The output is judged by two outside programs, so a fault shared by our reader and writer cannot
// hide. The reference is the picture in memory rather than the source file, which keeps reading
// errors out of this test.
TEST_P(PngWrite, PassesPngcheckAndReadsBackInImageMagick)
{
    const WriteCase& c = GetParam();
    // The "w-" prefix keeps these files apart from those of the reading tests, which use some of
    // the same case names, such as palette1 and grey8.
    const std::string src = TempPath(std::string("w-") + c.name + "-src.png");
    const std::string out = TempPath(std::string("w-") + c.name + ".png");
    ASSERT_TRUE(Shell(std::string(kConvert) + SourceRgba() + " " + Output(c.prepare, src)));
    PxImage img;
    ASSERT_TRUE(img.Load(src.c_str(), PXIMAGE_FORMAT_PNG)) << img.GetLastError();
    // The option is set after loading and before Save, which is the call it has to affect: 1 asks
    // for an interlaced file, 0 for a plain one.
    img.SetCodecOption(c.interlace ? 1 : 0, PXIMAGE_FORMAT_PNG);
    ASSERT_TRUE(img.Save(out.c_str(), PXIMAGE_FORMAT_PNG)) << img.GetLastError();

    EXPECT_TRUE(Shell("pngcheck -q " + out + " >/dev/null"));
    EXPECT_EQ(Compare(OurPixels(img), MagickPixels(out), 0, true), "");
    if (c.interlace) {
        EXPECT_NE(Capture(std::string(kConvert) + out + " -format '%[interlace]' info:"), "None");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PngWrite,
    ::testing::Values(WriteCase{"rgb", "-alpha off PNG24:", false}, WriteCase{"rgba", "PNG32:", false},
                      WriteCase{"rgbaInterlaced", "PNG32:", true},
                      WriteCase{"grey8", "-alpha off -colorspace gray -define png:color-type=0", false},
                      WriteCase{"greyAlpha", "-colorspace gray -define png:color-type=4", false},
                      WriteCase{"palette1", "-alpha off -colors 2 -define png:exclude-chunk=bKGD -define png:color-type=3 -define png:bit-depth=1", false},
                      WriteCase{"palette4", "-alpha off -colors 12 -define png:color-type=3 -define png:bit-depth=4", false},
                      WriteCase{"grey4", "-alpha off -colorspace gray -depth 4 -define png:color-type=0 -define png:bit-depth=4", false},
                      WriteCase{"palette8", "-alpha off -colors 180 PNG8:", true},
                      WriteCase{"paletteTrns", "-channel A -threshold 50% +channel -colors 64 PNG8:", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PngWrite, TransparentIndexAndColourRoundTrip)
{
    PxImage pal(3, 2, 8, PXIMAGE_FORMAT_PNG);
    for (int i = 0; i < 256; i++)
        pal.SetPaletteColor(BYTE(i), BYTE(i), BYTE(255 - i), BYTE(i / 2));
    // The six pixels get the indexes 0, 40, 80, 120, 160 and 200. Index 80, made transparent next,
    // is thus used by exactly one pixel, at (2, 0).
    for (int i = 0; i < 6; i++)
        pal.SetPixelIndex(i % 3, i / 3, BYTE(i * 40));
    pal.SetTransIndex(80);
    const RGBQUAD before = pal.GetPaletteColor(0);

    PxImage rgb(3, 2, 24, PXIMAGE_FORMAT_PNG);
    rgb.Clear(0x40);
    // RGBQUAD lists blue first, so this is blue 1, green 2, red 3. The one pixel matches the
    // transparent colour set below, and the cleared background does not.
    rgb.SetPixelColor(1, 1, RGBQUAD{1, 2, 3, 0});
    rgb.SetTransColor(RGBQUAD{1, 2, 3, 0});
    rgb.SetTransIndex(0);

    for (PxImage* img : {&pal, &rgb}) {
        const std::string out = TempPath("trans.png");
        ASSERT_TRUE(img->Save(out.c_str(), PXIMAGE_FORMAT_PNG)) << img->GetLastError();
        EXPECT_TRUE(Shell("pngcheck -q " + out + " >/dev/null"));
        EXPECT_EQ(Compare(OurPixels(*img), MagickPixels(out), 0, true), "");
        PxImage back;
        ASSERT_TRUE(back.Load(out.c_str(), PXIMAGE_FORMAT_PNG));
        // ImageMagick has confirmed the file above; this second comparison checks that our own
        // reader restores the same transparency.
        EXPECT_EQ(Compare(OurPixels(*img), OurPixels(back), 0, true), "");
    }
    // Writing left the picture as it was: no palette entries swapped.
    EXPECT_EQ(pal.GetPaletteColor(0).rgbRed, before.rgbRed);
    // Together with the palette check this catches a writer that moves the transparent entry to
    // the front and fails to put both the palette and the pixels back.
    EXPECT_EQ(pal.GetPixelIndex(2, 0), 80);
}

TEST(PngWrite, AlphaOfTheTransparentColourGoesOutWithoutChangingTheMask)
{
    PxImage img(4, 1, 24, PXIMAGE_FORMAT_PNG);
    img.Clear(0x80);
    img.SetPixelColor(2, 0, RGBQUAD{9, 9, 9, 0});
    img.SetTransColor(RGBQUAD{9, 9, 9, 0});
    img.SetTransIndex(0);
    ASSERT_TRUE(img.AlphaCreate(200));
    PxImage ghost;
    ghost.Ghost(&img);   // the dispatch writes through a ghost of the document's picture

    const std::string out = TempPath("keyed.png");
    ASSERT_TRUE(img.Save(out.c_str(), PXIMAGE_FORMAT_PNG)) << img.GetLastError();
    const Rgba file = MagickPixels(out);
    // Four pixels of four bytes each. This must be an ASSERT, because the checks below index up to
    // byte 11.
    ASSERT_EQ(file.px.size(), 16u);
    EXPECT_EQ(file.px[3], 200);
    // Byte 11 is the alpha of pixel 2, the keyed one. The file must hold 0 there, although the
    // mask in memory says 200 for it and still does after saving.
    EXPECT_EQ(file.px[2 * 4 + 3], 0);
    EXPECT_EQ(img.AlphaGet(2, 0), 200);
}

// A PNG palette image has no alpha channel, so a colour palette combined with a per-pixel mask
// cannot be written as it stands. The greyAlpha case above does save, as PNG has a grey layout
// with alpha.
TEST(PngWrite, PaletteWithAlphaMaskIsRefused)
{
    PxImage img(2, 2, 8, PXIMAGE_FORMAT_PNG);
    img.SetStandardPalette();
    img.AlphaCreate(255);
    PxMemFile file;
    file.Open();
    EXPECT_FALSE(img.Encode(&file, PXIMAGE_FORMAT_PNG));
    EXPECT_STREQ(img.GetLastError(), "Error saving PNG file");
}

TEST(PngWrite, AlphaPaletteIsWrittenAsOneTrnsBytePerEntry)
{
    PxImage img(2, 1, 4, PXIMAGE_FORMAT_PNG);
    for (int i = 0; i < 16; i++)
        img.SetPaletteColor(BYTE(i), BYTE(i * 16), 0, 0, BYTE(255 - i));
    img.AlphaPaletteEnable(true);
    img.SetPixelIndex(1, 0, 3);
    const std::string out = TempPath("alphapal.png");
    ASSERT_TRUE(img.Save(out.c_str(), PXIMAGE_FORMAT_PNG));
    EXPECT_NE(Capture("pngcheck -v " + out).find("16 transparency entries"), std::string::npos);
    PxImage back;
    ASSERT_TRUE(back.Load(out.c_str(), PXIMAGE_FORMAT_PNG));
    EXPECT_EQ(back.GetPaletteColor(3).rgbReserved, 252);
}

// An error raised while the stream is being written must come back as a plain false, with the same
// general message as a refused picture.
TEST(PngWrite, FailingStreamEndsAsSavingError)
{
    PxImage img(64, 64, 24, PXIMAGE_FORMAT_PNG);
    img.Clear(1);
    FullDisk disk(100);
    EXPECT_FALSE(img.Encode(&disk, PXIMAGE_FORMAT_PNG));
    EXPECT_STREQ(img.GetLastError(), "Error saving PNG file");
}

}  // namespace
