// ICO reading against icons written by ImageMagick and netpbm, and our icons read back by
// ImageMagick.
#include "PxFormats.h"
#include "PxImage.h"
#include "support/ToolImages.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

std::string Path(const std::string& name)
{
    return TestTempDir() + "/" + name;
}

// Tests of 256-pixel entries branch on this, because a build without the PNG codec can neither
// read nor write entries stored as PNG. A null lookup means the codec is absent.
bool HavePng()
{
    return PxFindFormatCodec(PXIMAGE_FORMAT_PNG) != nullptr;
}

// A 40x30 picture with a horizontal alpha ramp.
const std::string& AlphaSource()
{
    // The initialiser of a static local runs once, on the first call, so the picture is drawn a
    // single time and later callers get only its path.
    static const std::string path = [] {
        const std::string p = Path("alpha.png");
        // Column i has red and alpha i/40, so column 0 is fully transparent and column 39 reaches
        // only 39/40. The blue pattern repeats every 7 steps of i*j, which makes shifted or
        // swapped pixels show up.
        RunTool("/usr/bin/convert -size 40x30 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B "
                "-fx '((i*j)%7)/7' -channel A -fx 'i/w' +channel '" + p + "'");
        return p;
    }();
    return path;
}

// Pixels outside the mask square of a 16x16 picture made by netpbm's icon writer.
std::string NetpbmIcon(const char* name, const char* maskDraw)
{
    const std::string ppm = Path(std::string(name) + ".ppm"), pgm = Path(std::string(name) + ".pgm");
    const std::string ico = Path(std::string(name) + ".ico");
    RunTool("/usr/bin/convert -size 16x16 xc:red -fill blue -draw 'rectangle 4,4 11,11' -fill yellow "
            "-draw 'point 1,1' '" + ppm + "'");
    // The mask starts white, meaning opaque, and maskDraw paints black where the icon is to be
    // transparent. Coordinates here count from the top row.
    RunTool("/usr/bin/convert -size 16x16 xc:white -fill black -draw '" + std::string(maskDraw) + "' '" + pgm + "'");
    // The options pair one colour picture with one mask. The icon goes to standard output, hence
    // the redirection into the file.
    RunTool("ppmtowinicon -andpgms '" + ppm + "' '" + pgm + "' > '" + ico + "' 2>/dev/null");
    return ico;
}

TEST(IcoRead, MultiSizeIconOpensOneFramePerIcon)
{
    const std::string ico = Path("multi.ico");
    ASSERT_TRUE(RunTool("/usr/bin/convert '" + AlphaSource() + "' -define icon:auto-resize=16,32,48 '" + ico + "'"));
    const DWORD sizes[] = {16, 32, 48};
    for (long frame = 0; frame < 3; ++frame) {
        PxImage img;
        // The frame has to be chosen before Load, which decodes just that entry. Each pass uses a
        // new image, so nothing carries over from the previous size.
        img.SetFrame(frame);
        ASSERT_TRUE(img.Load(ico.c_str(), PXIMAGE_FORMAT_ICO)) << img.GetLastError();
        EXPECT_EQ(img.GetType(), PXIMAGE_FORMAT_ICO);
        EXPECT_EQ(img.GetNumFrames(), 3);
        EXPECT_EQ(img.GetWidth(), sizes[frame]);
        ASSERT_TRUE(img.AlphaIsValid());
        // The bracketed number is ImageMagick's selector for one picture in a file, so both sides
        // read the same entry. An empty result means no difference, here with a tolerance of 0.
        EXPECT_EQ(ComparePixels(ToolPixels(ico + "[" + std::to_string(frame) + "]"), OurPixels(img), 0, true), "");
    }
}

TEST(IcoRead, AFrameBeyondTheLastFailsButReportsTheCount)
{
    const std::string ico = Path("multi2.ico");
    ASSERT_TRUE(RunTool("/usr/bin/convert '" + AlphaSource() + "' -define icon:auto-resize=16,32,48 '" + ico + "'"));
    PxImage img;
    // Frames count from 0, so 3 is one past the last of three. The count must be set even though
    // the load fails, so that a caller can learn the valid range.
    img.SetFrame(3);
    EXPECT_FALSE(img.Load(ico.c_str(), PXIMAGE_FORMAT_ICO));
    EXPECT_EQ(img.GetNumFrames(), 3);
    EXPECT_FALSE(img.IsValid());
}

TEST(IcoRead, MaskedPixelsOfOneColourBecomeTheTransparentColour)
{
    // The mask covers exactly the blue square, columns and rows 4 to 11. As every masked pixel has
    // one colour, that palette entry can serve as the transparent index and no alpha layer is
    // needed.
    const std::string ico = NetpbmIcon("one_colour", "rectangle 4,4 11,11");
    PxImage img;
    ASSERT_TRUE(img.Load(ico.c_str(), PXIMAGE_FORMAT_ICO)) << img.GetLastError();
    EXPECT_EQ(img.GetBpp(), 4);
    EXPECT_FALSE(img.AlphaIsValid());
    ASSERT_TRUE(img.IsTransparent());
    const RGBQUAD trans = img.GetTransColor();
    EXPECT_EQ(trans.rgbBlue, 255);
    EXPECT_EQ(trans.rgbRed, 0);
    // Row 6 from the bottom is row 9 from the top in a 16-pixel picture, which lies inside the
    // masked square.
    EXPECT_EQ(img.GetPixelIndex(6, 6), img.GetTransIndex());
    EXPECT_EQ(ComparePixels(ToolPixels(ico), OurPixels(img)), "");
}

TEST(IcoRead, MaskedPixelsOfSeveralColoursGetTheHighestUnusedIndex)
{
    // This mask covers the top left quarter, which holds red, blue and the yellow point. No single
    // existing entry can stand for transparency, since unmasked red and blue pixels must stay
    // visible.
    const std::string ico = NetpbmIcon("several", "rectangle 0,0 7,7");
    PxImage img;
    ASSERT_TRUE(img.Load(ico.c_str(), PXIMAGE_FORMAT_ICO)) << img.GetLastError();
    EXPECT_FALSE(img.AlphaIsValid());
    ASSERT_TRUE(img.IsTransparent());
    const long unused = img.GetTransIndex();
    // The picture uses three colours, so an index above 2 shows that a spare entry was taken
    // instead of one already in use.
    EXPECT_GT(unused, 2);
    EXPECT_EQ(img.GetPixelIndex(1, 14), unused);   // the yellow point, masked (rows count from the bottom)
    // Row 12 from the bottom is row 3 from the top, but column 12 lies right of the mask, so this
    // pixel keeps its own index.
    EXPECT_NE(img.GetPixelIndex(12, 12), unused);
    // Unmasked pixels keep ImageMagick's colours.
    const RawImage tool = ToolPixels(ico), ours = OurPixels(img);
    // Steps of four bytes visit the red sample of each pixel, with alpha three bytes further on.
    // Masked pixels are skipped because the spare index has replaced their colour.
    for (size_t i = 0; i < tool.rgba.size(); i += 4) {
        if (tool.rgba[i + 3] == 255) {
            ASSERT_EQ(tool.rgba[i], ours.rgba[i]) << i;
        }
    }
}

TEST(IcoRead, BrokenFilesFailWithoutTouchingTheLastError)
{
    const std::string ico = Path("broken_src.ico");
    ASSERT_TRUE(RunTool("/usr/bin/convert '" + AlphaSource() + "' -define icon:auto-resize=16,32 '" + ico + "'"));
    const std::vector<uint8_t> good = ReadFileBytes(ico);
    // The bytes are taken by value, so each case damages its own copy. The error text is set
    // beforehand to reveal whether a failed decode overwrites it.
    auto decode = [](std::vector<uint8_t> f) {
        PxMemFile mem(f.data(), DWORD(f.size()));
        PxImage img;
        img.SetLastError("before");
        const bool ok = img.Decode(&mem, PXIMAGE_FORMAT_ICO);
        return std::make_pair(ok, std::string(img.GetLastError()));
    };
    std::vector<uint8_t> f = good;
    f[0] = 1;   // reserved
    EXPECT_EQ(decode(f), std::make_pair(false, std::string("before")));
    f = good;
    f[2] = 3;   // type
    EXPECT_FALSE(decode(f).first);
    f = good;
    // The count is a little-endian 16-bit field, so these two bytes claim 65535 entries in a file
    // that has room for two.
    f[4] = 0xFF;   // count beyond the directory
    f[5] = 0xFF;
    EXPECT_FALSE(decode(f).first);
    f = good;
    // The first directory entry starts at byte 6 and its last four bytes, 12 to 15, give the data
    // offset, lowest byte first. Setting the lowest and highest puts it above 0x7F000000, far past
    // the end.
    f[6 + 12] = 0xF0;   // data offset beyond the end
    f[6 + 15] = 0x7F;
    EXPECT_FALSE(decode(f).first);
    f = good;
    // The file header takes 6 bytes and two directory entries take 32, so the first bitmap header
    // begins at byte 38. Only 20 of its 40 bytes remain.
    f.resize(6 + 32 + 20);   // cut inside the first bitmap header
    EXPECT_FALSE(decode(f).first);
}

// An icon cut inside its colour pixels or its palette is refused, not filled with black rows.
TEST(IcoRead, ShortIconsAreReportedAsTruncated)
{
    struct { const char* name; const char* options; } kinds[] = {
        {"short32.ico", ""},                                   // 32-bit entries with alpha
        {"short8.ico", "-alpha off -colors 200 -type Palette"},
        {"short4.ico", "-alpha off -colors 12 -type Palette"},
    };
    for (auto& k : kinds) {
        const std::string ico = Path(k.name);
        ASSERT_TRUE(RunTool("/usr/bin/convert '" + AlphaSource() + "' " + k.options + " -compress None '" + ico + "'"));
        const std::vector<uint8_t> good = ReadFileBytes(ico);
        PxImage whole;
        // Loading the uncut file first proves that the reader accepts this kind, so the failures
        // below come from the cut alone.
        ASSERT_TRUE(whole.Load(ico.c_str(), PXIMAGE_FORMAT_ICO)) << k.name;
        // One icon means a 6-byte file header, one 16-byte directory entry and a 40-byte bitmap
        // header. Byte 62 therefore starts the palette or, in the 32-bit kind, the pixels.
        const size_t dataStart = 6 + 16 + 40;
        const size_t andMask = 8 * 30;   // rows of 40 bits padded to 32-bit words
        // The first cut leaves 20 bytes after the header: five palette entries, or five pixels of
        // the 32-bit kind. The second drops the mask, which comes last, and 60 bytes of colour
        // pixels before it.
        for (size_t keep : {dataStart + 20, good.size() - andMask - 60}) {   // palette or pixels cut
            std::vector<uint8_t> f(good.begin(), good.begin() + long(keep));
            PxMemFile mem(f.data(), DWORD(f.size()));
            PxImage img;
            EXPECT_FALSE(img.Decode(&mem, PXIMAGE_FORMAT_ICO)) << k.name << " " << keep;
            EXPECT_STREQ(img.GetLastError(), "truncated icon file") << k.name << " " << keep;
        }
    }
}

// An icon cut inside its transparency mask keeps every colour pixel but not its transparency:
// it is read, said to be only part of the picture; one whose mask is left out entirely is whole.
TEST(IcoRead, IconCutInsideItsMaskIsIncomplete)
{
    const std::string ico = Path("cut_mask.ico");
    ASSERT_TRUE(RunTool("/usr/bin/convert '" + AlphaSource() + "' -alpha off -colors 200 -type Palette -compress None '" +
                        ico + "'"));
    const std::vector<uint8_t> good = ReadFileBytes(ico);
    const size_t andMask = 8 * 30;   // rows of 40 bits padded to 32-bit words
    PxImage whole;
    ASSERT_TRUE(whole.Load(ico.c_str(), PXIMAGE_FORMAT_ICO));
    // The mask takes 240 bytes. Dropping 120 leaves 15 of its 30 rows, which counts as incomplete;
    // dropping all 240 leaves no mask, which is accepted as a whole picture.
    for (const auto& [keep, incomplete] : {std::pair{good.size() - andMask / 2, true}, {good.size() - andMask, false}}) {
        std::vector<uint8_t> f(good.begin(), good.begin() + long(keep));
        PxMemFile mem(f.data(), DWORD(f.size()));
        PxImage img;
        ASSERT_TRUE(img.Decode(&mem, PXIMAGE_FORMAT_ICO)) << keep << ": " << img.GetLastError();
        EXPECT_EQ(img.IsIncomplete(), incomplete) << keep;
        for (long y = 0; y < 30; ++y)
            for (long x = 0; x < 40; ++x) {
                // Colour pixels are stored before the mask, so both cuts must leave them equal to
                // those of the uncut icon. Alpha is left out of the comparison.
                const RGBQUAD a = img.GetPixelColor(x, y, false), b = whole.GetPixelColor(x, y, false);
                ASSERT_TRUE(a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue)
                    << keep << " at " << x << "," << y;
            }
    }
}

// A 256 x 256 entry says 0 x 0 whether it holds PNG or bitmap data: the data decides.
TEST(IcoRead, LargestEntriesHoldBitmapsOrPng)
{
    const std::string bmp = Path("big-bmp.ico");
    // The exclamation mark drops the aspect ratio; without it the 40x30 source would become
    // 256x192.
    ASSERT_TRUE(RunTool("/usr/bin/convert '" + AlphaSource() + "' -resize 256x256! -compress None '" + bmp + "'"));
    const std::vector<uint8_t> bytes = ReadFileBytes(bmp);
    ASSERT_GT(bytes.size(), 30u);
    // The directory has one byte for the width, which cannot hold 256, so 0 stands for it.
    ASSERT_EQ(bytes[6], 0);   // width byte of a 256-pixel entry
    // With a single entry the data begins at 6 + 16 = 22. The value 40 is the size field that
    // opens a bitmap header, whereas a PNG would begin with 0x89.
    ASSERT_EQ(bytes[22], 40);   // a bitmap header, no PNG signature
    PxImage img;
    ASSERT_TRUE(img.Load(bmp.c_str(), PXIMAGE_FORMAT_ICO)) << img.GetLastError();
    EXPECT_EQ(img.GetType(), PXIMAGE_FORMAT_ICO);
    EXPECT_EQ(img.GetWidth(), 256u);
    EXPECT_EQ(img.GetHeight(), 256u);
    EXPECT_EQ(ComparePixels(ToolPixels(bmp), OurPixels(img), 0, true), "");
    PxImage head;
    // Escape -1 asks for the header only: Load succeeds and sets the size, but the image has no
    // pixels, so IsValid is false.
    head.SetEscape(-1);
    ASSERT_TRUE(head.Load(bmp.c_str(), PXIMAGE_FORMAT_ICO));
    EXPECT_EQ(head.GetWidth(), 256u);
    EXPECT_FALSE(head.IsValid());
}

TEST(IcoRead, PngEntriesNeedThePngReader)
{
    const std::string ico = Path("big.ico");
    ASSERT_TRUE(RunTool("/usr/bin/convert '" + AlphaSource() + "' -resize 256x256! '" + ico + "'"));
    PxImage img;
    const bool ok = img.Load(ico.c_str(), PXIMAGE_FORMAT_ICO);
    // Without the codec the entry must be refused with the unknown-format error and leave no
    // pixels. The rest of the test needs a decoded picture, so it ends here.
    if (!HavePng()) {
        EXPECT_FALSE(ok);
        EXPECT_FALSE(img.IsValid());
        EXPECT_STREQ(img.GetLastError(), PXERR_DECODE_UNKNOWN);
        return;
    }
    ASSERT_TRUE(ok) << img.GetLastError();
    EXPECT_EQ(img.GetType(), PXIMAGE_FORMAT_ICO);
    EXPECT_EQ(img.GetWidth(), 256u);
    // ImageMagick stores the entry as a 16-bit PNG; our PNG reader keeps the high byte of each
    // sample where ImageMagick rounds, so the two may differ by one.
    EXPECT_EQ(ComparePixels(ToolPixels(ico), OurPixels(img), 1, true), "");
}

// ---- Writing ----

TEST(IcoWrite, ImageMagickReadsOurAlphaIcon)
{
    // Built directly: the PNG reader may not be there.
    PxImage pic(40, 30, 24);
    ASSERT_TRUE(pic.AlphaCreate(255));
    for (long y = 0; y < 30; ++y)
        for (long x = 0; x < 40; ++x)
            pic.SetPixelColor(x, y, RGBQUAD{BYTE(x * 6), BYTE(y * 8), BYTE(x * y), BYTE(x * 6)}, true);
    const std::string ico = Path("ours_alpha.ico");
    ASSERT_TRUE(pic.Save(ico.c_str(), PXIMAGE_FORMAT_ICO)) << pic.GetLastError();
    // Checking against ImageMagick before our own reader catches mistakes that our writer and
    // reader might share.
    EXPECT_EQ(ComparePixels(OurPixels(pic), ToolPixels(ico), 0, true), "");

    PxImage back;
    ASSERT_TRUE(back.Load(ico.c_str(), PXIMAGE_FORMAT_ICO));
    EXPECT_EQ(ComparePixels(OurPixels(pic), OurPixels(back), 0, true), "");
}

TEST(IcoWrite, TransparentIndexBecomesTheAndMask)
{
    PxImage pic(20, 10, 8);
    pic.SetStandardPalette();
    for (long y = 0; y < 10; ++y)
        for (long x = 0; x < 20; ++x)
            pic.SetPixelIndex(x, y, BYTE(x < 5 ? 249 : 12 + x));
    pic.SetTransIndex(249);
    const std::string ico = Path("ours_trans.ico");
    ASSERT_TRUE(pic.Save(ico.c_str(), PXIMAGE_FORMAT_ICO)) << pic.GetLastError();
    const RawImage tool = ToolPixels(ico), ours = OurPixels(pic);
    ASSERT_EQ(tool.width, 20);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            const size_t i = (size_t(y) * 20 + x) * 4;
            ASSERT_EQ(tool.rgba[i + 3], x < 5 ? 0 : 255) << x << "," << y;
            // Colour is compared only where the pixel is visible, as a masked pixel's colour has
            // no effect on the picture.
            if (x >= 5) {
                ASSERT_EQ(tool.rgba[i], ours.rgba[i]);
            }
        }
    }

    PxImage back;
    ASSERT_TRUE(back.Load(ico.c_str(), PXIMAGE_FORMAT_ICO));
    // Transparency has to come back as a palette index, the form it was saved from, and not as an
    // alpha layer.
    EXPECT_TRUE(back.IsTransparent());
    EXPECT_FALSE(back.AlphaIsValid());
}

TEST(IcoWrite, LargeIconsAreStoredAsPng)
{
    PxImage pic(256, 256, 24);
    pic.Clear(0x55);
    PxMemFile mem;
    mem.Open();
    const bool ok = pic.Encode(&mem, PXIMAGE_FORMAT_ICO);
    // A 256-pixel icon is written as PNG, so without the codec Encode must report failure.
    if (!HavePng()) {
        EXPECT_FALSE(ok);
        return;
    }
    ASSERT_TRUE(ok) << pic.GetLastError();
    const BYTE* b = mem.GetBuffer(false);
    // Width and height are one byte each in the directory, and 0 stands for 256.
    EXPECT_EQ(b[6], 0);
    EXPECT_EQ(b[7], 0);
    // Encoding leaves the position behind the last byte written, so the stream is rewound before
    // it is read back.
    mem.Seek(0, SEEK_SET);
    PxImage back;
    ASSERT_TRUE(back.Decode(&mem, PXIMAGE_FORMAT_ICO)) << back.GetLastError();
    EXPECT_EQ(back.GetWidth(), 256u);
}

} // namespace
