// TIFF: files made by ImageMagick and tiffcp load upright to ImageMagick's pixels, ours pass
// tiffinfo and read back in ImageMagick, pages, alpha, resolution and compression choices.
#include "FormatTestKit.h"
#include "PxImageTIF.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

using namespace fmtkit;

namespace {

// The source pictures, made once: colour, colour with an alpha ramp, and a bilevel picture.
std::string Source(const std::string& kind)
{
    const std::string ppm = PatternPpm(37, 21);   // odd sizes: padding, partial strips and tiles
    // The kind is part of the file name, so tests that ask for the same kind get the same path and
    // can share one file.
    const std::string out = Scratch("tsrc-" + kind + ".tif");
    std::string cmd;
    if (kind == "rgb")
        cmd = "convert '" + ppm + "' -compress None '" + out + "'";
    else if (kind == "rgba")
        cmd = "convert '" + ppm + "' \\( -size 21x37 gradient:white-black -rotate 90 \\) -alpha off "
              "-compose CopyOpacity -composite -compress None '" + out + "'";
    else if (kind == "bilevel")
        cmd = "ppmtopgm '" + ppm + "' | pamthreshold | pamtopnm | pamtotiff > '" + out + "'";
    else if (kind == "grey")
        cmd = "convert '" + ppm + "' -colorspace Gray -type Grayscale -compress None '" + out + "'";
    // The file's presence serves as the cache: the command runs on the first request only, and
    // while the file exists a change to the commands above has no effect. The check is EXPECT
    // because ASSERT needs a function returning void, so after a failed command the path is still
    // returned.
    if (!std::filesystem::exists(out)) {
        EXPECT_EQ(Sh(cmd), 0) << cmd;
    }
    return out;
}

// One row of the reader table. Rows are filled by position, so a field inserted in the middle
// shifts the meaning of the values after it; only a last field with a default can be left out of a
// row.
struct TiffCase {
    // Doubles as the name of the output in the scratch folder, so two rows with one name would
    // write the same file.
    const char* name;
    const char* source;    // kind of source picture, or "" when the command makes the file
    // %o may occur more than once and with a suffix, as in the miniswhite row, which builds a side
    // file %o.neg.tif.
    const char* command;   // %s the source, %o the output
    // Depth of the loaded picture, not of the file: 16-bit grey is expected at 8, 16-bit colour at
    // 24.
    WORD bpp;
    int tolerance;         // from ImageMagick's pixels, as Near takes it
    bool alpha;
    int alphaTolerance = 0;   // half floats round to 8 bits one way or the other
};

// Adds nothing to the gtest base; it only ties the row type to the test and to the table below.
class TiffFromTools : public ::testing::TestWithParam<TiffCase> {};

// The reference is ImageMagick's reading of the very file under test, not of the source picture.
// What a lossy step such as tiffcp -c jpeg:90 loses is therefore in both sides, and the tolerance
// covers only the difference between two decoders.
TEST_P(TiffFromTools, LoadsUprightToImageMagicksPixels)
{
    const TiffCase& c = GetParam();
    // An empty source string has its terminator as first character, which selects the PPM pattern
    // as the command's input; convert then makes the TIFF from it directly.
    const std::string src = *c.source ? Source(c.source) : PatternPpm(37, 21);
    const std::string out = Scratch(c.name);
    // Fatal, because without the output the checks below would only report a tool failure as a
    // reader failure.
    ASSERT_EQ(Sh(Expand(c.command, src, out)), 0) << c.command;
    PxImage img;
    ASSERT_TRUE(Loads(img, out, PXIMAGE_FORMAT_TIF));
    EXPECT_EQ(img.GetBpp(), c.bpp);
    EXPECT_TRUE(Near(FromImage(img), ReferencePixels(out), c.tolerance));
    EXPECT_EQ(img.AlphaIsValid(), c.alpha);
    // Whether a mask exists is checked for both kinds of row above; its values can be compared
    // only where one is expected.
    if (c.alpha) {
        EXPECT_TRUE(Near(AlphaOf(img), ReferenceAlpha(out), c.alphaTolerance));
    }
}

// Reading a row: g4.tif takes the bilevel source, recompresses it with tiffcp -c g4, and must load
// at 1 bit per pixel with tolerance 0 and no alpha. The miniswhite row works in steps: tiffset
// puts 0 (white is zero) in tag 262, the photometric interpretation, so the unchanged samples now
// mean the opposite shades; convert negates them into the side file, and tiffcp copies that back
// over the output.
INSTANTIATE_TEST_SUITE_P(
    Tools, TiffFromTools,
    ::testing::Values(
        TiffCase{"plain.tif", "rgb", "cp %s %o", 24, 0, false},
        TiffCase{"g4.tif", "bilevel", "tiffcp -c g4 %s %o", 1, 0, false},
        TiffCase{"g3.tif", "bilevel", "tiffcp -c g3:2d %s %o", 1, 0, false},
        TiffCase{"lzw2.tif", "rgb", "tiffcp -c lzw:2 %s %o", 24, 0, false},
        TiffCase{"jpeg.tif", "rgb", "tiffcp -c jpeg:90 %s %o", 24, 2, false},
        TiffCase{"zip.tif", "rgb", "tiffcp -c zip %s %o", 24, 0, false},
        TiffCase{"packbits.tif", "grey", "tiffcp -c packbits %s %o", 8, 0, false},
        TiffCase{"tiles.tif", "rgb", "tiffcp -t -w 16 -l 16 %s %o", 24, 0, false},
        TiffCase{"greytiles.tif", "grey", "tiffcp -t -w 16 -l 16 -c lzw %s %o", 8, 0, false},
        TiffCase{"separate.tif", "rgb", "tiffcp -p separate %s %o", 24, 0, false},
        TiffCase{"rgba.tif", "rgba", "tiffcp -c lzw %s %o", 24, 0, true},
        TiffCase{"rgbatiles.tif", "rgba", "tiffcp -t -w 16 -l 16 %s %o", 24, 0, true},
        TiffCase{"rgb16.tif", "", "convert %s -depth 16 -compress None %o", 24, 1, false},
        TiffCase{"grey16.tif", "", "convert %s -colorspace Gray -depth 16 -compress Zip %o", 8, 1, false},
        TiffCase{"palette.tif", "", "convert %s -type Palette -compress LZW %o", 8, 1, false},
        TiffCase{"grey4.tif", "", "convert %s -colorspace Gray -depth 4 -compress None %o", 4, 0, false},
        TiffCase{"greyalpha.tif", "rgba", "convert %s -colorspace Gray -compress None %o", 8, 0, true},
        TiffCase{"lab.tif", "", "convert %s -colorspace Lab -compress None %o", 24, -3, false},
        // Ink wider than 8 bits and 32-bit colour, which libtiff's RGBA interface refuses.
        TiffCase{"cmyk8.tif", "", "convert %s -colorspace CMYK -depth 8 -compress None %o", 24, 1, true},
        TiffCase{"cmyk16.tif", "", "convert %s -colorspace CMYK -depth 16 -compress None %o", 24, 2, true},
        TiffCase{"cmyk16lzw.tif", "", "convert %s -colorspace CMYK -depth 16 -compress LZW %o", 24, 2, true},
        TiffCase{"rgb32.tif", "", "convert %s -depth 32 -compress None %o", 24, 1, false},
        TiffCase{"rgb32float.tif", "", "convert %s -depth 32 -define quantum:format=floating-point -compress Zip %o", 24, 1, false},
        // Half floats, with the floating-point predictor.
        TiffCase{"rgb16half.tif", "", "convert %s -depth 16 -define quantum:format=floating-point -compress Zip %o", 24, 1, false},
        TiffCase{"grey16half.tif", "", "convert %s -colorspace Gray -depth 16 -define quantum:format=floating-point -compress Zip %o", 8, 1, false},
        TiffCase{"rgba16half.tif", "rgba", "convert %s -depth 16 -define quantum:format=floating-point -compress LZW %o", 24, 1, true, 1},
        TiffCase{"rgba32.tif", "rgba", "convert %s -depth 32 -compress Zip %o", 24, 1, true},
        TiffCase{"miniswhite.tif", "grey", "tiffcp %s %o && tiffset -s 262 0 %o && convert %o -negate %o.neg.tif && "
                                           "tiffcp %o.neg.tif %o", 8, 0, false}),
    ByCaseName());

TEST(TiffRead, OrientationTagsComeOutUpright)
{
    // Tag 274 is the orientation, with 1 to 8 as its defined values. tiffset changes the tag alone
    // and leaves the stored rows as they were, so the loader itself has to turn the picture.
    // Values 5 to 8 swap the sides: the stored 37 x 21 comes out as 21 x 37.
    for (const char* kind : {"grey", "rgb"}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const std::string out = Scratch(std::string("orient-") + kind + std::to_string(orientation) + ".tif");
            ASSERT_EQ(Sh("tiffcp '" + Source(kind) + "' '" + out + "' && tiffset -s 274 " +
                         std::to_string(orientation) + " '" + out + "'"), 0);
            // ImageMagick applies the tag only when told to by -auto-orient, so the upright
            // reference is written to its own PPM rather than read from the TIFF.
            const std::string ref = out + ".upright.ppm";
            ASSERT_EQ(Sh("convert '" + out + "' -auto-orient -depth 8 ppm:'" + ref + "'"), 0);
            PxImage img;
            ASSERT_TRUE(Loads(img, out, PXIMAGE_FORMAT_TIF));
            EXPECT_EQ(MaxDiff(FromImage(img), ReadPnm(ref)), 0) << kind << " orientation " << orientation;
        }
    }
}

TEST(TiffRead, MultiPageFileOpensOnePagePerFrame)
{
    const std::string out = Scratch("pages.tif");
    // tiffcp writes its inputs as consecutive pages in argument order, which is the order of the
    // depths below.
    ASSERT_EQ(Sh("tiffcp '" + Source("rgb") + "' '" + Source("grey") + "' '" + Source("bilevel") + "' '" + out + "'"), 0);
    const WORD depths[] = {24, 8, 1};
    for (long page = 0; page < 3; ++page) {
        PxImage img;
        // The page has to be chosen before loading, since Load decodes just that one. Frames count
        // from 0, as does ImageMagick's [n] suffix used for the reference.
        img.SetFrame(page);
        ASSERT_TRUE(Loads(img, out, PXIMAGE_FORMAT_TIF));
        EXPECT_EQ(img.GetNumFrames(), 3);
        EXPECT_EQ(img.GetBpp(), depths[page]);
        EXPECT_EQ(MaxDiff(FromImage(img), ReferencePixels(out + "[" + std::to_string(page) + "]")), 0);
    }
    // Frames 0 to 2 exist, so 3 is the first one past the end. The load fails, yet the page count
    // is still reported, so a caller can learn the valid range from the failed attempt.
    PxImage img;
    img.SetFrame(3);
    EXPECT_FALSE(img.Load(out.c_str(), PXIMAGE_FORMAT_TIF));
    EXPECT_STREQ(img.GetLastError(), "Error: page not present in TIFF file");
    EXPECT_EQ(img.GetNumFrames(), 3);
}

TEST(TiffRead, ResolutionInCentimetresBecomesDotsPerInch)
{
    const std::string out = Scratch("dpcm.tif");
    // 118 dots per centimetre times 2.54 is 299.72, so the expected 300 also shows that the result
    // is rounded; cutting off the fraction would give 299.
    ASSERT_EQ(Sh("convert '" + Source("grey") + "' -units PixelsPerCentimeter -density 118 '" + out + "'"), 0);
    PxImage img;
    ASSERT_TRUE(Loads(img, out, PXIMAGE_FORMAT_TIF));
    EXPECT_EQ(img.GetXDPI(), 300);
    EXPECT_EQ(img.GetYDPI(), 300);
}

// Points the strips from `first` on past the end of a little-endian TIFF's first directory's
// data by rewriting its StripOffsets array in place.
bool MoveStripsAway(std::vector<unsigned char>& b, uint32_t first)
{
    // Low byte first: the bytes 11 01 (hex) give 0x0111, which is 273, the StripOffsets tag.
    auto u16 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (b.size() < 8 || b[0] != 'I')
        return false;
    const size_t ifd = u32(4);
    for (uint32_t i = 0, n = u16(ifd); i < n; ++i) {
        // A directory is a 2-byte entry count followed by 12-byte entries: tag at 0, type at 2,
        // value count at 4, value or offset at 8. Entry 2, for example, starts 26 bytes into the
        // directory.
        const size_t e = ifd + 2 + 12 * i;
        // The type matters as much as the tag: offsets stored as 2-byte SHORTs would be overrun by
        // the 4-byte writes below, so such a file is left alone and the function returns false.
        if (u16(e) != 273 || u16(e + 2) != 4)   // StripOffsets as LONG
            continue;
        const uint32_t count = u32(e + 4);
        // A single LONG fits in the entry's own 4-byte value field; with more strips that field
        // holds the offset of the array instead.
        const size_t at = count == 1 ? e + 8 : u32(e + 8);
        // Stores 0x7FFF0000 low byte first, as 00 00 FF 7F, an offset just under 2 GB and so far
        // beyond these small files. Strips before the first one named keep their offsets.
        for (uint32_t k = first; k < count; ++k)
            for (int j = 0; j < 4; ++j)
                b[at + 4 * k + j] = BYTE((0x7FFF0000u >> (8 * j)) & 0xFF);
        // True only if at least one offset was rewritten; asking for strip 6 of 6 changes nothing
        // and returns false, which stops the calling test.
        return count > first;
    }
    return false;
}

TEST(TiffRead, HeaderOnlyAndBrokenFiles)
{
    PxImage head;
    // Set before Load, the escape value -1 ends the read once the size is known. The load counts
    // as a success although no pixels are there, and the last-error text carries a notice rather
    // than a failure.
    head.SetEscape(-1);
    ASSERT_TRUE(head.Load(Source("rgb").c_str(), PXIMAGE_FORMAT_TIF));
    EXPECT_FALSE(head.IsValid());
    EXPECT_EQ(head.GetWidth(), 37u);
    EXPECT_EQ(head.GetHeight(), 21u);
    EXPECT_STREQ(head.GetLastError(), "output dimensions returned");

    // 64520 x 6 pixels of 16129 samples each (a fuzzer's find): a row of samples would take a
    // gigabyte, and the page is refused before any of it is allocated.
    PxImage manySamples;
    EXPECT_FALSE(manySamples.Load((std::string(TESVAN_FIXTURES) + "/many-samples.tif").c_str(), PXIMAGE_FORMAT_TIF));
    EXPECT_STREQ(manySamples.GetLastError(), "PxImageTIF can't allocate memory");

    // Floats of 24 and 64 bits are refused with their width named, not read as integers.
    for (int bits : {24, 64}) {
        const std::string path = Scratch("float" + std::to_string(bits) + ".tif");
        ASSERT_EQ(Sh("convert '" + PatternPpm(37, 21) + "' -depth " + std::to_string(bits) +
                     " -define quantum:format=floating-point -compress Zip '" + path + "'"), 0);
        PxImage floats;
        EXPECT_FALSE(floats.Load(path.c_str(), PXIMAGE_FORMAT_TIF));
        EXPECT_EQ(std::string(floats.GetLastError()),
                  "Unsupported TIFF floating-point samples of " + std::to_string(bits) + " bits");
    }

    std::vector<unsigned char> bytes = ReadBytes(Source("grey"));
    PxImage notTiff;
    // The byte-order mark II is right, but the next two bytes read as 0x0201 where a TIFF has 42,
    // so the file is refused on opening.
    EXPECT_FALSE(DecodeBytes(notTiff, {'I', 'I', 1, 2, 3}, PXIMAGE_FORMAT_TIF));
    EXPECT_STREQ(notTiff.GetLastError(), "Error encountered while opening TIFF file");
    // Strips 3 to 5 point past the end of the file: the rows of strips 0 to 2 are kept, the
    // rest stay black, and the read succeeds, said to hold only part of the picture.
    const std::string lzw = Scratch("cut-lzw.tif");
    // With 4 rows to a strip the 21 rows make 6 strips, numbered 0 to 5, the last holding a single
    // row.
    ASSERT_EQ(Sh("tiffcp -c lzw -r 4 '" + Source("grey") + "' '" + lzw + "'"), 0);
    // Taken from the file on disk, which stays whole; only the copy in memory is damaged below.
    const Raster whole = ReferencePixels(lzw, 1);
    bytes = ReadBytes(lzw);
    ASSERT_TRUE(MoveStripsAway(bytes, 3));
    PxImage cut;
    ASSERT_TRUE(DecodeBytes(cut, bytes, PXIMAGE_FORMAT_TIF)) << cut.GetLastError();
    EXPECT_TRUE(cut.IsIncomplete());
    const Raster got = FromImage(cut, 1);
    // These are fatal because the loop below indexes the pixels by a fixed 37 x 21.
    ASSERT_EQ(got.w, 37);
    ASSERT_EQ(got.h, 21);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) {
            // Strips 0 to 2 cover 3 x 4 = 12 rows, so row 11 is the last one compared with the
            // whole picture and row 12 the first expected to be 0.
            const int expected = y < 12 ? whole.px[size_t(y * 37 + x)] : 0;
            ASSERT_EQ(got.px[size_t(y * 37 + x)], expected) << x << "," << y;
        }
}

// One row of the writer table, filled by position. It pairs the compression asked for with the one
// that must end up in the file, and the two may differ.
struct WriteCase {
    const char* name;
    WORD bpp;
    bool alpha;
    // At 8 bits this also makes MakePicture replace the palette with coloured entries, so the
    // picture cannot pass for a grey one.
    bool invertedPalette;
    DWORD compression;   // codec option; 0 for the default of the depth
    const char* expectCompression;   // as tiffinfo names it
    int tolerance;
};

PxImage MakePicture(const WriteCase& c)
{
    PxImage img = PatternPicture(37, 21, c.bpp, c.invertedPalette, c.alpha ? 7 : 0);
    // The three components run differently, the last one wrapping at 256: entry 40 gets 40, 215
    // and 280 - 256 = 24.
    if (c.bpp == 8 && c.invertedPalette)
        for (int i = 0; i < 256; ++i)
            img.SetPaletteColor(BYTE(i), BYTE(i), BYTE(255 - i), BYTE(i * 7));
    // The option is filed under the TIFF format, where Save with that format finds it.
    img.SetCodecOption(c.compression, PXIMAGE_FORMAT_TIF);
    return img;
}

class TiffWrite : public ::testing::TestWithParam<WriteCase> {};

// The picture's pixels are captured before saving and serve as the yardstick for the checks after
// it: the picture itself once saved, ImageMagick's reading of the file, and our own reader's.
TEST_P(TiffWrite, PassesTiffinfoAndReadsBackInImageMagick)
{
    const WriteCase& c = GetParam();
    PxImage img = MakePicture(c);
    const Raster before = FromImage(img);
    // Copied as raw bytes, with the palette size as a byte count. Comparing colours alone would
    // miss a writer that inverted both the palette and the indices, since the two changes cancel
    // out.
    const std::vector<BYTE> palette(reinterpret_cast<const BYTE*>(img.GetPalette()),
                                    reinterpret_cast<const BYTE*>(img.GetPalette()) + img.GetPaletteSize());
    const std::string out = Scratch(c.name);
    ASSERT_TRUE(img.Save(out.c_str(), PXIMAGE_FORMAT_TIF)) << img.GetLastError();
    EXPECT_EQ(MaxDiff(FromImage(img), before), 0) << "the writer changed the picture";
    EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<const BYTE*>(img.GetPalette()),
                                reinterpret_cast<const BYTE*>(img.GetPalette()) + img.GetPaletteSize()),
              palette);

    // With -D tiffinfo also decodes the image data, so damaged strips are reported along with bad
    // tags.
    const std::string info = ShOut("tiffinfo -D '" + out + "'");
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.expectCompression), std::string::npos) << info;
    if (c.alpha) {
        // Unassociated alpha tells readers that the colours are not multiplied by the alpha, so
        // they are to be taken as stored.
        EXPECT_NE(info.find("Extra Samples: 1<unassoc-alpha>"), std::string::npos) << info;
    }

    EXPECT_TRUE(Near(ReferencePixels(out), before, c.tolerance));
    if (c.alpha) {
        EXPECT_TRUE(Near(ReferenceAlpha(out), AlphaOf(img), c.tolerance));
    }

    PxImage back;
    ASSERT_TRUE(Loads(back, out, PXIMAGE_FORMAT_TIF));
    EXPECT_TRUE(Near(FromImage(back), before, c.tolerance));
}

// Option 0 shows the default for a depth: JPEG at 24 bits, LZW at 8, CCITT Group 4 at 1. A request
// that does not suit the picture falls back to a lossless scheme or to the default: 7 (JPEG)
// becomes LZW when there is alpha or a colour palette, 4 (Group 4) becomes LZW at 8 bits, and 6
// (old-style JPEG) is written as JPEG.
INSTANTIATE_TEST_SUITE_P(
    Writers, TiffWrite,
    ::testing::Values(WriteCase{"w24.tif", 24, false, false, 0, "JPEG", -3},
                      WriteCase{"w24lzw.tif", 24, false, false, 5, "LZW", 0},
                      WriteCase{"w32.tif", 24, true, false, 5, "LZW", 0},
                      WriteCase{"w32jpeg.tif", 24, true, false, 7, "LZW", 0},
                      WriteCase{"w8grey.tif", 8, false, false, 0, "LZW", 0},
                      WriteCase{"w8pal.tif", 8, false, true, 0, "LZW", 0},
                      WriteCase{"w8alpha.tif", 8, true, false, 8, "AdobeDeflate", 0},
                      WriteCase{"w4.tif", 4, false, false, 32773, "PackBits", 0},
                      WriteCase{"w1.tif", 1, false, false, 0, "CCITT Group 4", 0},
                      WriteCase{"w1inv.tif", 1, false, true, 0, "CCITT Group 4", 0},
                      // Compressions carried over from a source that cannot write this picture.
                      WriteCase{"ojpeg.tif", 24, false, false, 6, "JPEG", -3},
                      WriteCase{"jpegpal.tif", 8, false, true, 7, "LZW", 0},
                      WriteCase{"g4grey.tif", 8, false, false, 4, "LZW", 0},
                      WriteCase{"thunder.tif", 1, false, false, 32809, "CCITT Group 4", 0}),
    ByCaseName());

TEST(TiffWrite, OneBitPicturesAreMinIsWhite)
{
    // MakePicture reads only the depth, alpha, palette and compression fields, so the name and the
    // expectations can stay blank.
    PxImage img = MakePicture(WriteCase{"", 1, false, false, 0, "", 0});
    const std::string out = Scratch("minwhite.tif");
    ASSERT_TRUE(img.Save(out.c_str(), PXIMAGE_FORMAT_TIF));
    EXPECT_NE(ShOut("tiffinfo '" + out + "'").find("min-is-white"), std::string::npos);
}

TEST(TiffWrite, PagesAppendAndTheMultiPageWriterNamesThem)
{
    // LZW (5) is asked for because the 24-bit default is JPEG, which would break the exact
    // comparison of pages below; the defaults of the other two depths are lossless.
    PxImage a = MakePicture(WriteCase{"", 24, false, false, 5, "", 0});
    PxImage b = MakePicture(WriteCase{"", 8, false, true, 0, "", 0});
    PxImage c = MakePicture(WriteCase{"", 1, false, false, 0, "", 0});
    PxImage* pages[] = {&a, &b, &c};
    const std::string out = Scratch("written-pages.tif");
    FILE* fp = fopen(out.c_str(), "w+b");
    ASSERT_NE(fp, nullptr);
    PxImageTIF writer;
    ASSERT_TRUE(writer.Encode(fp, pages, 3)) << writer.GetLastError();
    // Closing flushes the buffered output, which tiffinfo and the reader need, as they open the
    // file by name.
    fclose(fp);

    const std::string info = ShOut("tiffinfo '" + out + "'");
    // tiffinfo prints the page's number and then the total, so 3-3 on the last of three pages
    // shows that stored numbers start at 1, while SetFrame below counts from 0.
    EXPECT_NE(info.find("Page Number: 3-3"), std::string::npos) << info;
    EXPECT_NE(info.find("PageName: Page 2"), std::string::npos) << info;
    for (long page = 0; page < 3; ++page) {
        PxImage img;
        img.SetFrame(page);
        ASSERT_TRUE(Loads(img, out, PXIMAGE_FORMAT_TIF));
        EXPECT_EQ(img.GetNumFrames(), 3);
        EXPECT_EQ(MaxDiff(FromImage(img), FromImage(*pages[page])), 0);
    }

    PxImageTIF empty;
    PxImage none;
    PxImage* bad[] = {&a, &none};
    // Both branches are null; the conditional has the type FILE*, which selects that overload over
    // the one taking the memory file. The second page is empty as well, so the message also shows
    // that the file is checked before the pages.
    EXPECT_FALSE(empty.Encode(fp ? static_cast<FILE*>(nullptr) : nullptr, bad, 2));
    EXPECT_STREQ(empty.GetLastError(), "invalid file pointer");
    PxMemFile mem;
    mem.Open();
    EXPECT_FALSE(empty.Encode(&mem, bad, 0));
    EXPECT_STREQ(empty.GetLastError(), "multipage TIFF, no images!");
    // The first page is valid, yet the call fails: one empty picture is enough to refuse the set.
    EXPECT_FALSE(empty.Encode(&mem, bad, 2));
    EXPECT_STREQ(empty.GetLastError(), "Empty image");
}

TEST(TiffWrite, ReadCompressionIsKeptOnSave)
{
    const std::string src = Scratch("keep-lzw.tif");
    ASSERT_EQ(Sh("convert '" + PatternPpm(37, 21) + "' -type Palette -compress LZW '" + src + "'"), 0);
    PxImage img;
    ASSERT_TRUE(Loads(img, src, PXIMAGE_FORMAT_TIF));
    // The loader records the file's compression (5 is LZW) as the codec option, and Save picks it
    // up from there. An 8-bit palette picture would be written as LZW by default too, so it is
    // this check that ties the value to the file read.
    EXPECT_EQ(img.GetCodecOption(PXIMAGE_FORMAT_TIF), 5u);
    const std::string out = Scratch("keep-lzw-out.tif");
    ASSERT_TRUE(img.Save(out.c_str(), PXIMAGE_FORMAT_TIF));
    EXPECT_NE(ShOut("tiffinfo '" + out + "'").find("Compression Scheme: LZW"), std::string::npos);
}

} // namespace
