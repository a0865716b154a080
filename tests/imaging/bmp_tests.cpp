// BMP reading against files written by ImageMagick and netpbm, our BMPs read back by
// ImageMagick, and broken files.
#include "PxImage.h"
#include "PxImageBMP.h"
#include "support/ToolImages.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// The temporary folder is the whole program's: the names are ours alone (the ICO tests make an
// alpha.png of their own there).
std::string Path(const std::string& name)
{
    // The path comes back without quotes. Load and WriteFileBytes take it as it is; in tool
    // commands it is put between single quotes.
    return TestTempDir() + "/bmp-" + name;
}

// The pictures the tools convert: odd width (row padding), many colours, and one with alpha.
void MakeSources()
{
    // Tests call this at their start, in whatever order they run or are filtered, and the tools do
    // the work once per process.
    static bool made = false;
    if (made)
        return;
    // Set before the tools run, so a failing tool is reported by the first caller only. The
    // ASSERTs leave just this function; the calling test carries on.
    made = true;
    // Red follows the column, green the row, and blue repeats with the product of both, so swapped
    // channels and misplaced rows show up. At 37 pixels a 24-bit row has 111 bytes and needs one
    // byte of padding.
    const std::string im = "/usr/bin/convert -size 37x23 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' "
                           "-channel B -fx '((i*j)%13)/13' +channel ";
    ASSERT_TRUE(RunTool(im + "'" + Path("rich.ppm") + "'"));
    // The clone becomes a grey ramp, and with its alpha off the composition takes that grey as the
    // opacity. Alpha therefore runs from 0 in the first column to 36/37 of full in the last.
    ASSERT_TRUE(RunTool("/usr/bin/convert '" + Path("rich.ppm") + "' \\( +clone -fx 'i/w' \\) -alpha off "
                        "-compose copy_opacity -composite '" + Path("alpha.png") + "'"));
}

// Fills the placeholders of a tool command with quoted paths. Each loop searches from the start
// until nothing is found, so a path must not contain a placeholder itself, and a single quote in
// it would end the quoting early.
std::string Expand(std::string command, const std::string& out)
{
    for (size_t p; (p = command.find("$SRC")) != std::string::npos;)
        command.replace(p, 4, "'" + Path("rich.ppm") + "'");
    for (size_t p; (p = command.find("$ALPHA")) != std::string::npos;)
        command.replace(p, 6, "'" + Path("alpha.png") + "'");
    for (size_t p; (p = command.find("$OUT")) != std::string::npos;)
        command.replace(p, 4, "'" + out + "'");
    return command;
}

// The depth is that of the loaded picture, not of the file: 16-bit and 32-bit files arrive as 24
// bits, with alpha kept apart in its mask. The tolerance of 7 comes from full intensity at 5 bits:
// 31 shifted gives 248, repeated bits give 255.
struct ToolCase {
    const char* name;
    const char* command;
    WORD bpp;
    int tolerance;      // 16-bit files: ImageMagick widens 5 bits by repeating them, we shift
    bool alpha;
};

class BmpFromTools : public ::testing::TestWithParam<ToolCase> {};

// The reference is the tool's reading of the BMP just written, not the source picture. Colours
// lost while the tool reduced the palette or depth are then missing on both sides and do not count
// as differences.
TEST_P(BmpFromTools, LoadsToTheToolsPixels)
{
    MakeSources();
    const ToolCase& c = GetParam();
    const std::string file = Path(std::string(c.name) + ".bmp");
    ASSERT_TRUE(RunTool(Expand(c.command, file))) << c.command;

    PxImage img;
    ASSERT_TRUE(img.Load(file.c_str(), PXIMAGE_FORMAT_BMP)) << img.GetLastError();
    EXPECT_EQ(img.GetType(), PXIMAGE_FORMAT_BMP);
    EXPECT_EQ(img.GetBpp(), c.bpp);
    EXPECT_EQ(img.AlphaIsValid(), c.alpha);
    // The comparison answers with text that is empty for a match, so a failure prints its own
    // explanation.
    EXPECT_EQ(ComparePixels(ToolPixels(file), OurPixels(img), c.tolerance, c.alpha), "");
}

// The BMP3 and BMP2 prefixes ask ImageMagick for the Windows 3 and OS/2 headers, plain BMP for its
// newer ones. Reducing to 12 colours leads to 4-bit files and 200 to 8-bit ones, as 16 and 256 are
// the most those depths can index.
INSTANTIATE_TEST_SUITE_P(
    Writers, BmpFromTools,
    ::testing::Values(
        ToolCase{"im_mono", "/usr/bin/convert $SRC -monochrome BMP3:$OUT", 1, 0, false},
        ToolCase{"im_pal4", "/usr/bin/convert $SRC -colors 12 -compress none BMP3:$OUT", 4, 0, false},
        ToolCase{"im_pal8", "/usr/bin/convert $SRC -colors 200 -compress none BMP3:$OUT", 8, 0, false},
        ToolCase{"im_rle8", "/usr/bin/convert $SRC -colors 200 -compress RLE BMP3:$OUT", 8, 0, false},
        ToolCase{"im_rgb24", "/usr/bin/convert $SRC BMP3:$OUT", 24, 0, false},
        ToolCase{"im_v5_rgb24", "/usr/bin/convert $SRC BMP:$OUT", 24, 0, false},
        ToolCase{"im_v5_pal4", "/usr/bin/convert $SRC -colors 12 -compress none BMP:$OUT", 4, 0, false},
        ToolCase{"im_v5_rle8", "/usr/bin/convert $SRC -colors 100 -compress RLE BMP:$OUT", 8, 0, false},
        ToolCase{"im_os2_rgb24", "/usr/bin/convert $SRC BMP2:$OUT", 24, 0, false},
        ToolCase{"im_os2_pal4", "/usr/bin/convert $SRC -colors 12 BMP2:$OUT", 4, 0, false},
        ToolCase{"im_rgb565", "/usr/bin/convert $SRC -define bmp:subtype=RGB565 BMP:$OUT", 24, 7, false},
        ToolCase{"im_rgb555", "/usr/bin/convert $SRC -define bmp:subtype=RGB555 BMP:$OUT", 24, 7, false},
        ToolCase{"im_argb32_bmp3", "/usr/bin/convert $ALPHA -define bmp3:alpha=true BMP3:$OUT", 24, 0, true},
        ToolCase{"im_argb32_v5", "/usr/bin/convert $ALPHA BMP:$OUT", 24, 0, true},
        ToolCase{"nb_mono", "ppmtopgm $SRC | pgmtopbm | ppmtobmp -windows > $OUT 2>/dev/null", 1, 0, false},
        ToolCase{"nb_pal4", "pnmquant 12 $SRC 2>/dev/null | ppmtobmp -bpp 4 > $OUT 2>/dev/null", 4, 0, false},
        ToolCase{"nb_pal8", "pnmquant 200 $SRC 2>/dev/null | ppmtobmp -bpp 8 > $OUT 2>/dev/null", 8, 0, false},
        ToolCase{"nb_rgb24", "ppmtobmp -windows -bpp 24 $SRC > $OUT 2>/dev/null", 24, 0, false},
        ToolCase{"nb_os2_pal8", "pnmquant 200 $SRC 2>/dev/null | ppmtobmp -os2 -bpp 8 > $OUT 2>/dev/null", 8, 0,
                 false},
        ToolCase{"nb_os2_rgb24", "ppmtobmp -os2 -bpp 24 $SRC > $OUT 2>/dev/null", 24, 0, false}),
    [](const ::testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.name); });

// ---- Files patched by hand, with ImageMagick as the reference reader ----

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    // BMP numbers are stored low byte first: 0x01020304 goes in as 04 03 02 01, whatever the
    // machine's own order. The four bytes must already exist, as the vector is not enlarged.
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    // Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the
    // sign of an int. Signed fields come back as their bit pattern: a height of -23 reads as
    // 0xFFFFFFE9 until the caller casts it.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A 4-bit file with RLE4 data: runs, literals with and without padding, end of line and of bitmap.
std::vector<uint8_t> Rle4File()
{
    // Each of the four rows comes to exactly 10 pixels. In the first, 5 and 0x12 give 1 2 1 2 1,
    // and the literal gives 3 4 5 6 7, leaving the low half of 0x70 unused; a zero byte then pads
    // the literal to an even length. The rows are stored from the bottom of the picture up.
    const uint8_t runs[] = {
        5, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0,   // run, odd literal (3 bytes + pad), end of line
        10, 0xAB, 0, 0,                             // full row
        0, 4, 0x01, 0x23, 6, 0xFF, 0, 0,            // even literal, run
        3, 0xC0, 0, 7, 0x9A, 0xBC, 0xDE, 0xF0, 0, 1 // run, literal of 7 nibbles, end of bitmap
    };
    // File header, info header and 16 palette entries of 4 bytes: 118 bytes in all, after which
    // the runs begin. The vector starts out zeroed, so fields not set below are 0.
    std::vector<uint8_t> f(14 + 40 + 64);
    f[0] = 'B';
    f[1] = 'M';
    Put32(f, 10, 14 + 40 + 64);
    Put32(f, 14, 40);
    Put32(f, 18, 10);   // width
    Put32(f, 22, 4);    // height
    // One plane, then 4 bits per pixel. Both fields are 16 bits wide, and their high bytes keep
    // the zero they were created with.
    f[26] = 1;
    f[28] = 4;
    Put32(f, 30, BI_RLE4);
    Put32(f, 34, sizeof(runs));
    Put32(f, 46, 16);
    // Sixteen different colours, so a wrong index shows up as a wrong colour. Entry 15, for
    // example, has blue 240, green 15 and red 105.
    for (int i = 0; i < 16; ++i) {
        f[54 + 4 * i] = uint8_t(i * 16);           // blue
        f[54 + 4 * i + 1] = uint8_t(255 - i * 16); // green
        f[54 + 4 * i + 2] = uint8_t(i * 7);        // red
    }
    f.insert(f.end(), runs, runs + sizeof(runs));
    // The total length is known only once the runs are appended: 118 + 32 = 150 bytes.
    Put32(f, 2, uint32_t(f.size()));
    return f;
}

// The rows of an uncompressed file reversed and its height negated.
std::vector<uint8_t> TopDown(std::vector<uint8_t> f)
{
    const uint32_t off = Get32(f, 10);
    const int32_t w = int32_t(Get32(f, 18)), h = int32_t(Get32(f, 22));
    const int bpp = f[28];
    // Rows are rounded up to whole groups of 32 bits. With 37 pixels at 4 bits, (148 + 31) / 32 =
    // 5 groups make 20 bytes; at 24 bits, 28 groups make 112.
    const size_t row = ((size_t(w) * bpp + 31) / 32) * 4;
    // The rows are read from this copy. Reversing them in place would, from the middle on, fetch
    // rows that had already been overwritten.
    std::vector<uint8_t> copy(f);
    for (int32_t y = 0; y < h; ++y)
        memcpy(&f[off + y * row], &copy[off + (h - 1 - y) * row], row);
    // A negative height marks rows stored from the top: 23 becomes 0xFFFFFFE9. The height must be
    // positive on entry, because it also counts the rows in the loop.
    Put32(f, 22, uint32_t(-h));
    return f;
}

TEST(BmpPatched, Rle4MatchesImageMagick)
{
    const std::string file = Path("rle4.bmp");
    ASSERT_TRUE(WriteFileBytes(file, Rle4File()));
    PxImage img;
    ASSERT_TRUE(img.Load(file.c_str(), PXIMAGE_FORMAT_BMP)) << img.GetLastError();
    EXPECT_EQ(img.GetBpp(), 4);
    EXPECT_EQ(ComparePixels(ToolPixels(file), OurPixels(img)), "");
}

TEST(BmpPatched, TopDownFilesReadUpright)
{
    MakeSources();
    // The three commands cover 24-bit, 32-bit and 4-bit rows, each with its own row length.
    for (const char* cmd : {"/usr/bin/convert $SRC BMP3:$OUT", "/usr/bin/convert $ALPHA -define bmp3:alpha=true BMP3:$OUT",
                            "/usr/bin/convert $SRC -colors 12 -compress none BMP3:$OUT"}) {
        const std::string bottomUp = Path("bottom_up.bmp"), topDown = Path("top_down.bmp");
        ASSERT_TRUE(RunTool(Expand(cmd, bottomUp)));
        ASSERT_TRUE(WriteFileBytes(topDown, TopDown(ReadFileBytes(bottomUp))));
        PxImage img;
        ASSERT_TRUE(img.Load(topDown.c_str(), PXIMAGE_FORMAT_BMP)) << img.GetLastError();
        EXPECT_EQ(ComparePixels(ToolPixels(topDown), OurPixels(img), 0, img.AlphaIsValid()), "") << cmd;
        // The reading of the top-down file alone would also match if both readers ignored the sign
        // of the height. Comparing with the untouched file as well proves that the picture is
        // upright.
        EXPECT_EQ(ComparePixels(ToolPixels(bottomUp), OurPixels(img), 0, img.AlphaIsValid()), "") << cmd;
    }
}

TEST(BmpPatched, SixteenBitsWithoutMasksReadAs555)
{
    MakeSources();
    const std::string masked = Path("masked555.bmp"), plain = Path("plain555.bmp");
    ASSERT_TRUE(RunTool(Expand("/usr/bin/convert $SRC -define bmp:subtype=RGB555 BMP:$OUT", masked)));
    // Only the compression field is changed and the pixel words stay as they were, so the reader
    // has to fall back on five bits per channel by itself.
    std::vector<uint8_t> f = ReadFileBytes(masked);
    Put32(f, 30, BI_RGB);   // the masks stay inside the header, unused
    ASSERT_TRUE(WriteFileBytes(plain, f));
    PxImage img;
    ASSERT_TRUE(img.Load(plain.c_str(), PXIMAGE_FORMAT_BMP)) << img.GetLastError();
    EXPECT_EQ(ComparePixels(ToolPixels(plain), OurPixels(img), 7), "");
    // White at 5 bits per channel reads as 248 (shifted, not widened).
    PxImage white(1, 1, 24);
    // Stored low byte first, this is 0x7FFF, with all fifteen colour bits set. Each mask then
    // yields 31, and 31 shifted left by 3 is 248. The two zero bytes fill the row up to 4 bytes.
    const BYTE word[4] = {0xFF, 0x7F, 0, 0};
    white.ConvertBitfields(word, 0x7C00, 0x03E0, 0x001F, 16);
    EXPECT_EQ(white.GetPixelColor(0, 0).rgbRed, 248);
    EXPECT_EQ(white.GetPixelColor(0, 0).rgbBlue, 248);
}

TEST(BmpPatched, BareBitmapWithoutFileHeaderReads)
{
    MakeSources();
    const std::string full = Path("full.bmp");
    ASSERT_TRUE(RunTool(Expand("/usr/bin/convert $SRC -colors 12 -compress none BMP3:$OUT", full)));
    std::vector<uint8_t> f = ReadFileBytes(full);
    // Dropping the first 14 bytes also drops the offset of the pixels, so the reader must work out
    // their place from the info header and the palette behind it.
    std::vector<uint8_t> bare(f.begin() + 14, f.end());
    PxMemFile mem(bare.data(), DWORD(bare.size()));
    PxImage img;
    ASSERT_TRUE(img.Decode(&mem, PXIMAGE_FORMAT_BMP)) << img.GetLastError();
    EXPECT_EQ(ComparePixels(ToolPixels(full), OurPixels(img)), "");
}

TEST(BmpPatched, ThirtyTwoBitsWithZeroFourthBytesAreOpaque)
{
    MakeSources();
    const std::string file = Path("zero_alpha.bmp");
    ASSERT_TRUE(RunTool(Expand("/usr/bin/convert $ALPHA -define bmp3:alpha=true BMP3:$OUT", file)));
    std::vector<uint8_t> f = ReadFileBytes(file);
    // Starts at the fourth byte of the first pixel. Rows of 32-bit pixels have no padding, so
    // steps of 4 meet the alpha byte of each pixel and nothing else.
    for (size_t i = Get32(f, 10) + 3; i < f.size(); i += 4)
        f[i] = 0;
    PxMemFile mem(f.data(), DWORD(f.size()));
    PxImage img;
    ASSERT_TRUE(img.Decode(&mem, PXIMAGE_FORMAT_BMP));
    ASSERT_TRUE(img.AlphaIsValid());
    // Taken literally, zeros throughout would make the whole picture transparent. The reader is
    // expected to treat them as an unused byte and give 255 everywhere.
    for (long y = 0; y < 23; ++y)
        for (long x = 0; x < 37; ++x)
            ASSERT_EQ(img.AlphaGet(x, y), 255);
}

TEST(BmpRle, RunsLongerThanTheRowStopAtItsEnd)
{
    std::vector<uint8_t> f = Rle4File();
    // Turns the 4-bit header into one for 8-bit runs and keeps the size of 10 x 4 and the pixel
    // offset of 118.
    f[28] = 8;
    Put32(f, 30, BI_RLE8);
    // Cuts off the 4-bit runs so that the new ones start exactly at the stored offset.
    f.resize(14 + 40 + 64);
    // A run of 20 in a 10-pixel row, then rows that address beyond the picture.
    const uint8_t runs[] = {20, 7, 0, 0, 3, 9, 0, 2, 50, 50, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 200, 1, 0, 1};
    // After the long run and an end of line, three 9s start the second row. The code 0, 2, 50, 50
    // then moves 50 right and 50 up, out of the picture; the run of 4s, four more line ends and a
    // run of 200 must all be swallowed without being written.
    f.insert(f.end(), runs, runs + sizeof(runs));
    PxMemFile mem(f.data(), DWORD(f.size()));
    PxImage img;
    ASSERT_TRUE(img.Decode(&mem, PXIMAGE_FORMAT_BMP)) << img.GetLastError();
    for (long x = 0; x < 10; ++x)
        EXPECT_EQ(img.GetPixelIndex(x, 0), 7);
    EXPECT_EQ(img.GetPixelIndex(0, 1), 9);
    // This pixel was never addressed, so it keeps index 0. Had the ten surplus 7s of the first run
    // flowed on into this row, one of them would still be here behind the three 9s.
    EXPECT_EQ(img.GetPixelIndex(3, 1), 0);
}

// ---- Broken files ----

struct BrokenCase {
    // The patch works on a copy of a good file in memory. It is a plain function pointer, so the
    // lambdas in the table cannot capture anything.
    const char* name;
    void (*patch)(std::vector<uint8_t>&);
    const char* error;
};

class BmpBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BmpBroken, FailsWithTheReadersText)
{
    MakeSources();
    const std::string file = Path("broken_src.bmp");
    // The tool writes the source once per process. Each case reads it afresh before patching, so
    // the damage done by one case does not reach the next.
    static bool made = RunTool(Expand("/usr/bin/convert $SRC -colors 12 -compress none BMP3:$OUT", file));
    ASSERT_TRUE(made);
    std::vector<uint8_t> f = ReadFileBytes(file);
    GetParam().patch(f);
    PxMemFile mem(f.data(), DWORD(f.size()));
    PxImage img;
    EXPECT_FALSE(img.Decode(&mem, PXIMAGE_FORMAT_BMP));
    EXPECT_STREQ(img.GetLastError(), GetParam().error);
    // A refused file must also leave no half-read picture behind.
    EXPECT_FALSE(img.IsValid());
}

// The patched offsets are 14 for the header size, 18 for the width, 22 for the height, 28 for the
// bits per pixel and 30 for the compression. A height of 0x80000000 is the one negative number
// whose sign cannot be turned in 32 bits. Cutting at 54 + 10 leaves two and a half palette
// entries.
INSTANTIATE_TEST_SUITE_P(
    Files, BmpBroken,
    ::testing::Values(
        BrokenCase{"cut_file_header", [](std::vector<uint8_t>& f) { f.resize(10); }, "Not a BMP"},
        BrokenCase{"cut_info_header", [](std::vector<uint8_t>& f) { f.resize(30); }, "Error reading BMP info"},
        BrokenCase{"odd_header_size", [](std::vector<uint8_t>& f) { Put32(f, 14, 33); }, "Error reading BMP info"},
        BrokenCase{"negative_width", [](std::vector<uint8_t>& f) { Put32(f, 18, uint32_t(-5)); },
                   "Error reading BMP info"},
        BrokenCase{"huge_size", [](std::vector<uint8_t>& f) { Put32(f, 18, 0x7FFFFFFF); Put32(f, 22, 0x7FFFFFFF); },
                   PXERR_MAX_MEMORY},
        BrokenCase{"zero_height_after_sign",
                   [](std::vector<uint8_t>& f) { Put32(f, 22, 0x80000000u); }, "Error reading BMP info"},
        BrokenCase{"cut_palette", [](std::vector<uint8_t>& f) { f.resize(54 + 10); }, "truncated BMP file"},
        BrokenCase{"pal_compression_5", [](std::vector<uint8_t>& f) { Put32(f, 30, 5); },
                   "compression type not supported"},
        BrokenCase{"rgb24_compressed",
                   [](std::vector<uint8_t>& f) {
                       // The two changes belong together: the depth leaves the palette formats,
                       // and the run-length code left in the header has no meaning for 24-bit
                       // pixels.
                       f[28] = 24;
                       Put32(f, 30, BI_RLE8);
                   },
                   "unknown compression"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

TEST(BmpRead, HugePaletteCountsAndOffsetsStayInBounds)
{
    MakeSources();
    const std::string file = Path("pal_src.bmp");
    ASSERT_TRUE(RunTool(Expand("/usr/bin/convert $SRC -colors 12 -compress none BMP3:$OUT", file)));
    std::vector<uint8_t> f = ReadFileBytes(file);
    // Four bits can address 16 colours, so the count must be held to that whatever the header
    // claims. Multiplied by 4 bytes per entry, this number would not even fit into 32 bits.
    Put32(f, 46, 0xFFFFFFF0u);       // colours used
    Put32(f, 34, 0xFFFFFFFFu);       // image size
    PxMemFile mem(f.data(), DWORD(f.size()));
    PxImage img;
    EXPECT_TRUE(img.Decode(&mem, PXIMAGE_FORMAT_BMP)) << img.GetLastError();
    EXPECT_EQ(img.GetNumColors(), 16u);

    // Added to the two false counts above, which the reader has just accepted. The new failure can
    // therefore only come from the offset.
    Put32(f, 10, 0x7FFFFFF0u);       // pixel offset far beyond the end
    PxMemFile far(f.data(), DWORD(f.size()));
    PxImage none;
    EXPECT_FALSE(none.Decode(&far, PXIMAGE_FORMAT_BMP));
    EXPECT_STREQ(none.GetLastError(), "truncated BMP file");
}

// A file that ends before the pixels its header announces is refused at every depth, not
// filled with black rows.
TEST(BmpRead, ShortFilesAreReportedAsTruncated)
{
    MakeSources();
    // One file for each way of storing uncompressed pixels, with both row orders for the netpbm
    // file.
    struct { const char* name; const char* command; bool topDown; } kinds[] = {
        {"short24.bmp", "/usr/bin/convert $SRC BMP3:$OUT", false},
        {"short8.bmp", "/usr/bin/convert $SRC -colors 200 -compress none BMP3:$OUT", false},
        {"short1.bmp", "/usr/bin/convert $SRC -monochrome BMP3:$OUT", false},
        {"short16.bmp", "/usr/bin/convert $SRC -define bmp:subtype=RGB565 BMP:$OUT", false},
        {"short32.bmp", "/usr/bin/convert $ALPHA BMP:$OUT", false},
        {"shortnetpbm.bmp", "ppmtobmp $SRC > $OUT", false},
        {"shorttopdown.bmp", "ppmtobmp $SRC > $OUT", true},
    };
    for (auto& k : kinds) {
        const std::string file = Path(k.name);
        ASSERT_TRUE(RunTool(Expand(k.command, file))) << k.name;
        std::vector<uint8_t> f = ReadFileBytes(file);
        if (k.topDown) {
            // The rows themselves are not reordered, so the picture reads upside down; that does
            // not matter here, where only the length is tested.
            Put32(f, 22, uint32_t(-23));   // the same rows read from the top
            WriteFileBytes(file, f);
        }
        PxImage whole;
        // The uncut file has to load first. Otherwise the refusal below could have some cause
        // other than the missing bytes.
        ASSERT_TRUE(whole.Load(file.c_str(), PXIMAGE_FORMAT_BMP)) << k.name;
        // Five bytes are more than the row padding at each of these depths, so real pixels are
        // lost. An 8-bit row of 37 has 3 bytes of padding and loses 2 pixels; a 24-bit row has 1
        // and loses 4 bytes of colour.
        f.resize(f.size() - 5);
        PxMemFile mem(f.data(), DWORD(f.size()));
        PxImage img;
        EXPECT_FALSE(img.Decode(&mem, PXIMAGE_FORMAT_BMP)) << k.name;
        EXPECT_STREQ(img.GetLastError(), "truncated BMP file") << k.name;
    }
}

// Run-length files cut inside their runs fail as the uncompressed ones do; a file whose runs
// fill every row reads even without its end-of-bitmap code.
TEST(BmpRead, CutRunLengthFilesAreReportedAsTruncated)
{
    const std::string rle8 = Path("cut_rle8.bmp");
    ASSERT_TRUE(RunTool(Expand("/usr/bin/convert rose: -type palette BMP3:$OUT", rle8)));
    struct { const char* name; std::vector<uint8_t> bytes; } files[] = {
        {"rle8", ReadFileBytes(rle8)},
        {"rle4", Rle4File()},
    };
    for (auto& k : files) {
        // Makes sure that the tool really chose run-length coding, since the command does not ask
        // for it. The fourth letter of the name tells which code to expect.
        ASSERT_EQ(Get32(k.bytes, 30), k.name[3] == '8' ? BI_RLE8 : BI_RLE4) << k.name;
        const size_t runsAt = Get32(k.bytes, 10);
        std::vector<uint8_t> f = k.bytes;
        // Keeps two thirds of the run data. For the 4-bit file that is 21 of 32 bytes, which ends
        // halfway through the third row's end-of-line code, with the fourth row missing entirely.
        f.resize(runsAt + (f.size() - runsAt) * 2 / 3);
        PxMemFile mem(f.data(), DWORD(f.size()));
        PxImage img;
        EXPECT_FALSE(img.Decode(&mem, PXIMAGE_FORMAT_BMP)) << k.name;
        EXPECT_STREQ(img.GetLastError(), "truncated BMP file") << k.name;
    }
    std::vector<uint8_t> noEnd = Rle4File();
    // Removes just the closing 0, 1. The last literal has already completed the fourth row, so no
    // pixel is missing.
    noEnd.resize(noEnd.size() - 2);
    PxMemFile mem(noEnd.data(), DWORD(noEnd.size()));
    PxImage img;
    EXPECT_TRUE(img.Decode(&mem, PXIMAGE_FORMAT_BMP)) << img.GetLastError();
}

TEST(BmpRead, HeaderOnlyModeReturnsTheSize)
{
    MakeSources();
    const std::string file = Path("header_only.bmp");
    ASSERT_TRUE(RunTool(Expand("/usr/bin/convert $SRC BMP3:$OUT", file)));
    PxImage img;
    // Has to be set before loading: -1 asks the reader to stop once it knows the dimensions.
    img.SetEscape(-1);
    ASSERT_TRUE(img.Load(file.c_str(), PXIMAGE_FORMAT_BMP));
    EXPECT_EQ(img.GetWidth(), 37u);
    EXPECT_EQ(img.GetHeight(), 23u);
    EXPECT_FALSE(img.IsValid());
    // Load reports success here although there is no picture, and this text is what tells the two
    // kinds of success apart.
    EXPECT_STREQ(img.GetLastError(), PXERR_DIMENSIONS_ONLY);
}

TEST(BmpRead, ResolutionComesFromPixelsPerMetre)
{
    MakeSources();
    const std::string file = Path("dpi.bmp");
    ASSERT_TRUE(RunTool(Expand("/usr/bin/convert $SRC -units PixelsPerInch -density 300 BMP3:$OUT", file)));
    PxImage img;
    ASSERT_TRUE(img.Load(file.c_str(), PXIMAGE_FORMAT_BMP));
    // The file holds whole pixels per metre: 300 / 0.0254 is stored as 11811, which converts back
    // to 299.9997. The reader must round, as cutting off the fraction would give 299.
    EXPECT_EQ(img.GetXDPI(), 300);
    EXPECT_EQ(img.GetYDPI(), 300);
}

// ---- Writing: ImageMagick reads our files back to our pixels ----

struct WriteCase {
    // The depth is what the source must have after loading. The picture with alpha counts as 24
    // bits, because its mask is separate.
    const char* name;
    const char* source;   // a tool command making the picture we load and write again
    WORD bpp;
};

class BmpWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(BmpWrite, ImageMagickReadsOurPixels)
{
    MakeSources();
    const std::string src = Path(std::string(GetParam().name) + "_src.bmp");
    const std::string ours = Path(std::string(GetParam().name) + "_ours.bmp");
    ASSERT_TRUE(RunTool(Expand(GetParam().source, src)));
    PxImage img;
    ASSERT_TRUE(img.Load(src.c_str(), PXIMAGE_FORMAT_BMP)) << img.GetLastError();
    // Guards the case itself: if the tool chose another depth, the test would pass without trying
    // the one it is named for.
    ASSERT_EQ(img.GetBpp(), GetParam().bpp);
    ASSERT_TRUE(img.Save(ours.c_str(), PXIMAGE_FORMAT_BMP)) << img.GetLastError();
    // Both checks start from the picture in memory, so they judge the writer alone and not how
    // faithfully the source was loaded. The second one also compares alpha when there is a mask.
    EXPECT_EQ(ToolDifferentPixels(OurPixels(img), ours), 0);
    EXPECT_EQ(ComparePixels(OurPixels(img), ToolPixels(ours), 0, img.AlphaIsValid()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Depths, BmpWrite,
    ::testing::Values(WriteCase{"mono", "/usr/bin/convert $SRC -monochrome BMP3:$OUT", 1},
                      WriteCase{"pal4", "/usr/bin/convert $SRC -colors 12 -compress none BMP3:$OUT", 4},
                      WriteCase{"pal8", "/usr/bin/convert $SRC -colors 200 -compress RLE BMP3:$OUT", 8},
                      WriteCase{"rgb24", "/usr/bin/convert $SRC BMP3:$OUT", 24},
                      WriteCase{"argb", "/usr/bin/convert $ALPHA -define bmp3:alpha=true BMP3:$OUT", 24}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(BmpWrite, AlphaGoesOutAsThirtyTwoBitsAtOffset54)
{
    PxImage img(5, 3, 24);
    img.Clear(0x80);
    ASSERT_TRUE(img.AlphaCreate(255));
    img.AlphaSet(1, 1, 17);
    PxMemFile mem;
    mem.Open();
    ASSERT_TRUE(img.Encode(&mem, PXIMAGE_FORMAT_BMP));
    const BYTE* b = mem.GetBuffer(false);
    // The pixels follow directly after the headers of 14 and 40 bytes, with no palette or channel
    // masks between them. Reading single bytes is enough here, as both values are below 256 and
    // stored low byte first.
    EXPECT_EQ(b[10], 54);
    EXPECT_EQ(b[28], 32);
    // Five pixels of 4 bytes need no padding, so three rows take 60 bytes and the file has 114.
    EXPECT_EQ(mem.Size(), 54 + 5 * 3 * 4);
    // Decoding has to begin at the file header, so the stream is wound back after writing.
    mem.Seek(0, SEEK_SET);
    PxImage back;
    ASSERT_TRUE(back.Decode(&mem, PXIMAGE_FORMAT_BMP));
    // One value that differs from the 255 around it shows that the mask itself was stored, not
    // merely an opaque default.
    EXPECT_EQ(back.AlphaGet(1, 1), 17);
    EXPECT_EQ(back.AlphaGet(0, 0), 255);
}

} // namespace
