// Drawing to the canvas and packed DIBs: plain and stretched drawing, the alpha view, clipboard
// blocks written by other encoders, and broken blocks.
#include "PxImage.h"
#include "ops/BlendSpan.h"
#include "support/CanvasTestKit.h"
#include "support/ToolImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

using testkit::MakeSolid;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// A picture with a different colour in every pixel.
void MakeRamp(PxImage& img, long w, long h)
{
    img.Create(DWORD(w), DWORD(h), 24);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            img.SetPixelColor(x, y, RGB(BYTE(x * 20), BYTE(y * 30), BYTE(255 - x - y)));
}

BITMAPINFOHEADER Header(LONG w, LONG h, WORD bpp, DWORD compression, DWORD colours = 0)
{
    return BITMAPINFOHEADER{40, w, h, 1, bpp, compression, 0, 2835, 2835, colours, 0};
}

std::vector<BYTE> Block(const BITMAPINFOHEADER& h, const std::vector<BYTE>& rest)
{
    std::vector<BYTE> b(sizeof h);
    std::memcpy(b.data(), &h, sizeof h);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

}  // namespace

TEST(Draw, NaturalSizeCopiesThePixelsAndStretchRepeatsThem)
{
    PxImage img;
    MakeRamp(img, 5, 4);
    GdiCanvas canvas(30, 30);
    canvas.Clear(kWhite);
    ASSERT_EQ(img.Draw(&canvas, 2, 3), 1);
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 5; ++x)
            ASSERT_EQ(canvas.GetPixel(2 + x, 3 + y), testkit::TopDownPixel(img, x, y)) << x << "," << y;
    EXPECT_EQ(canvas.GetPixel(7, 3), kWhite);

    canvas.Clear(kWhite);
    ASSERT_EQ(img.Draw(&canvas, RECT{0, 0, 15, 12}), 1);   // three times the size
    for (long y = 0; y < 12; ++y)
        for (long x = 0; x < 15; ++x)
            ASSERT_EQ(canvas.GetPixel(x, y), testkit::TopDownPixel(img, x / 3, y / 3)) << x << "," << y;

    // Smoothing blends neighbours: a pixel between two source columns lies between them.
    PxImage two(2, 1, 24);
    two.SetPixelColor(0, 0, RGB(0, 0, 0));
    two.SetPixelColor(1, 0, RGB(200, 200, 200));
    canvas.Clear(kWhite);
    ASSERT_EQ(two.Draw(&canvas, 0, 0, 8, 1, nullptr, true), 1);
    EXPECT_EQ(canvas.GetPixel(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(canvas.GetPixel(7, 0), RGB(200, 200, 200));
    BYTE mid = GetRValue(canvas.GetPixel(4, 0));
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 200);
}

TEST(Draw, ClipRectangleLimitsAndIsUndoneExactly)
{
    PxImage img;
    MakeSolid(img, 20, 20, RGB(255, 0, 0));
    GdiCanvas canvas(40, 40);
    canvas.Clear(kWhite);
    GdiRegion shaped = GdiRegion::Ellipse(0, 0, 40, 40);
    canvas.SelectClipRegion(&shaped, RGN_COPY);
    RECT miss{30, 30, 35, 35};
    EXPECT_EQ(img.Draw(&canvas, 0, 0, -1, -1, &miss), 1);   // paint box of size 0
    EXPECT_EQ(canvas.GetPixel(10, 10), kWhite);
    RECT clip{5, 5, 10, 10};
    EXPECT_EQ(img.Draw(&canvas, 0, 0, -1, -1, &clip), 1);
    EXPECT_EQ(canvas.GetPixel(7, 7), RGB(255, 0, 0));
    EXPECT_EQ(canvas.GetPixel(12, 12), kWhite);
    EXPECT_EQ(canvas.GetClipRegion(), shaped);   // still the ellipse, not its box

    PxImage empty;
    EXPECT_EQ(empty.Draw(&canvas, 0, 0), 0);
    EXPECT_EQ(img.Draw(nullptr, 0, 0), 0);
    EXPECT_EQ(img.Draw(&canvas, 0, 0, 5, 0), 0);
}

TEST(Draw, AlphaMaskShowsAsGrey)
{
    PxImage img;
    MakeSolid(img, 4, 4, RGB(255, 0, 0));
    GdiCanvas canvas(8, 8);
    EXPECT_EQ(img.DrawAlpha(&canvas, 0, 0), 0);   // no alpha mask
    img.AlphaCreate(128);
    img.AlphaSet(0, 3, 255);
    ASSERT_EQ(img.DrawAlpha(&canvas, 0, 0), 1);
    EXPECT_EQ(canvas.GetPixel(1, 1), RGB(128, 128, 128));
    EXPECT_EQ(canvas.GetPixel(0, 0), kWhite);
    img.SetAlphaMax(127);
    ASSERT_EQ(img.DrawAlpha(&canvas, 0, 0, 8, 8), 1);   // stretched, scaled by the maximum
    EXPECT_EQ(canvas.GetPixel(5, 5), RGB(64, 64, 64));
}

// The four-at-a-time pixel loops give the bytes of the one-pixel formulas: every coverage over
// canvas and source values from dark to light, runs of every length up to past a group of
// four, and coverage from every mask value for subtrahends and scales in and beyond range.
TEST(BlendSpan, GroupsOfFourMatchThePixelFormula)
{
    const uint8_t levels[] = {0, 1, 2, 127, 128, 200, 254, 255};
    std::vector<uint8_t> cover(256), canvas, expect;
    std::vector<uint32_t> colours(256);
    for (int i = 0; i < 256; ++i)
        cover[size_t(i)] = uint8_t(i);
    for (uint8_t c : levels)
        for (uint8_t d : levels) {
            for (int i = 0; i < 256; ++i)
                colours[size_t(i)] = uint32_t(c) | uint32_t(255 - c) << 8 | uint32_t(c ^ 0x5A) << 16 | uint32_t(i) << 24;
            for (bool oneColour : {false, true}) {
                canvas.assign(256 * 4, d);
                for (size_t i = 3; i < canvas.size(); i += 4)
                    canvas[i] = uint8_t(i);   // the canvas alpha ends 255 whatever it was
                expect = canvas;
                for (int i = 0; i < 256; ++i)
                    pxblend::BlendPixel(&expect[size_t(4 * i)], oneColour ? colours[0] : colours[size_t(i)], cover[size_t(i)]);
                if (oneColour)
                    pxblend::BlendSpanColour(canvas.data(), colours[0], cover.data(), 256);
                else
                    pxblend::BlendSpan(canvas.data(), colours.data(), cover.data(), 256);
                ASSERT_EQ(canvas, expect) << int(c) << " " << int(d) << " " << oneColour;
            }
        }
    for (long n = 0; n <= 9; ++n) {
        canvas.assign(size_t(4 * n + 4), 77);
        expect = canvas;
        for (long i = 0; i < n; ++i)
            pxblend::BlendPixel(&expect[size_t(4 * i)], colours[size_t(i)], cover[size_t(100 + 17 * i)]);
        std::vector<uint8_t> a(cover.begin() + 100, cover.end());
        for (long i = 0; i < n; ++i)
            a[size_t(i)] = cover[size_t(100 + 17 * i)];
        pxblend::BlendSpan(canvas.data(), colours.data(), a.data(), n);
        ASSERT_EQ(canvas, expect) << n;   // nothing past the run is touched
    }
    for (int sub : {-300, -255, -40, -1, 0, 1, 60, 255, 256}) {
        for (unsigned scale : {1u, 2u, 128u, 255u, 256u}) {
            std::vector<uint8_t> out(256);
            pxblend::CoverageSpan(cover.data(), out.data(), 256, sub, scale);
            for (int m = 0; m < 256; ++m) {
                const long a = std::clamp(long(m) - sub, 0L, 255L);
                ASSERT_EQ(out[size_t(m)], uint8_t((unsigned(a) * scale) >> 8)) << m << " " << sub << " " << scale;
            }
        }
    }
}

// Pixels that carry their mask value in the top byte blend as the coverage of that value and
// the one-pixel formula would, four and eight at a time: every mask value under subtrahends of
// both signs and in and beyond range, scales below and at full, over canvases dark to light,
// and runs of odd lengths that end inside a group without touching what follows.
TEST(BlendSpan, PackedPixelsCoverThroughTheirTopByte)
{
    std::vector<uint32_t> src(256);
    for (int i = 0; i < 256; ++i)
        src[size_t(i)] = uint32_t(i * 37 & 255) | uint32_t(255 - i) << 8 | uint32_t(i ^ 0x5A) << 16 | uint32_t(i) << 24;
    std::vector<uint8_t> canvas, expect;
    for (auto blend : {&pxblend::BlendSpanPacked, &pxblend::BlendSpanPackedWide}) {
        for (int sub : {-300, -255, -40, -1, 0, 1, 30, 255, 256})
            for (unsigned scale : {1u, 2u, 128u, 255u, 256u})
                for (uint8_t d : {uint8_t(0), uint8_t(1), uint8_t(128), uint8_t(200), uint8_t(255)}) {
                    canvas.assign(256 * 4, d);
                    for (size_t i = 2; i < canvas.size(); i += 4)
                        canvas[i] = uint8_t(i);   // a different canvas red under every pixel
                    expect = canvas;
                    for (int i = 0; i < 256; ++i)
                        pxblend::BlendPixel(&expect[size_t(4 * i)], src[size_t(i)],
                                            pxblend::Coverage(src[size_t(i)] >> 24, sub, scale));
                    blend(canvas.data(), src.data(), 256, sub, scale);
                    ASSERT_EQ(canvas, expect) << sub << " " << scale << " " << int(d);
                }
        const uint32_t* run = src.data() + 120;   // mask values 120.. over a light canvas
        for (auto [sub, scale] : {std::pair{40, 200u}, std::pair{-90, 230u}})
            for (long n = 0; n <= 19; ++n) {
                canvas.assign(size_t(4 * n + 8), 77);
                expect = canvas;
                for (long i = 0; i < n; ++i)
                    pxblend::BlendPixel(&expect[size_t(4 * i)], run[i], pxblend::Coverage(run[i] >> 24, sub, scale));
                blend(canvas.data(), run, n, sub, scale);
                ASSERT_EQ(canvas, expect) << n << " " << sub;
            }
    }
}

TEST(ClipboardDib, RoundTripsEveryDepth)
{
    for (DWORD bpp : {1u, 4u, 8u, 24u}) {
        PxImage img(13, 7, bpp);
        if (img.IsIndexed())
            img.SetStandardPalette();
        for (long y = 0; y < 7; ++y)
            for (long x = 0; x < 13; ++x)
                img.SetPixelIndex(x, y, BYTE((x * 7 + y) % (1 << std::min<DWORD>(bpp, 8))));
        if (bpp == 24)
            MakeRamp(img, 13, 7);
        img.SetXDPI(300);
        std::vector<BYTE> block = img.CopyToHandle();
        ASSERT_EQ(block.size(), img.GetSize());
        PxImage back;
        ASSERT_TRUE(back.CreateFromHANDLE(block)) << back.GetLastError();
        EXPECT_EQ(back.GetBpp(), bpp);
        EXPECT_EQ(back.GetXDPI(), 300);
        EXPECT_EQ(back.GetYDPI(), 96);
        EXPECT_EQ(std::memcmp(back.GetDIB() + 40, img.GetDIB() + 40, img.GetSize() - 40), 0) << bpp;
    }
    PxImage none;
    EXPECT_TRUE(none.CopyToHandle().empty());
}

struct EncoderCase {
    const char* name;
    const char* command;   // writes $F from a ramp picture
    int tolerance = 0;     // 16-bit channels are widened by shifting, ImageMagick scales them
};

class ClipboardDibFromEncoder : public ::testing::TestWithParam<EncoderCase> {};

// Another program's BMP file less its 14-byte file header is the packed DIB it would put on
// the clipboard; our pixels must be the ones ImageMagick reads from the same file.
TEST_P(ClipboardDibFromEncoder, ReadsThePixelsImageMagickReads)
{
    const std::string file = TestTempDir() + "/" + GetParam().name + ".bmp";
    std::string command = GetParam().command;
    command.replace(command.find("$F"), 2, file);
    ASSERT_TRUE(RunTool(command + " 2>/dev/null")) << command;
    std::vector<uint8_t> bmp = ReadFileBytes(file);
    ASSERT_GT(bmp.size(), 54u);
    const RawImage ref = ToolPixels(file);
    ASSERT_GT(ref.width, 0);

    PxImage img;
    ASSERT_TRUE(img.CreateFromHANDLE(bmp.data() + 14, bmp.size() - 14)) << img.GetLastError();
    EXPECT_EQ(ComparePixels(ref, OurPixels(img), GetParam().tolerance), "");
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, ClipboardDibFromEncoder,
    ::testing::Values(
        EncoderCase{"rgb24", "convert -size 13x7 gradient:red-blue -fill lime -draw 'point 0,0' BMP3:$F"},
        EncoderCase{"pal8", "convert -size 13x7 gradient:red-blue -colors 20 -type Palette BMP3:$F"},
        EncoderCase{"rle8", "convert -size 13x7 gradient:red-blue -colors 8 -type Palette -compress RLE BMP3:$F"},
        EncoderCase{"rgb565_v5", "convert -size 13x7 gradient:red-blue -define bmp:subtype=RGB565 $F", 7},
        EncoderCase{"argb32_v5", "convert -size 13x7 gradient:red-blue -type TrueColorAlpha BMP:$F"},
        EncoderCase{"pal4", "convert -size 13x7 gradient:red-blue -colors 9 ppm:- | ppmtobmp -bpp 4 > $F"},
        EncoderCase{"pal1", "convert -size 13x7 pattern:checkerboard -monochrome pbm:- | ppmtobmp -bpp 1 > $F"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClipboardDib, HandBuiltVariants)
{
    // Top-down 24 bits: rows come first-to-last from the top.
    std::vector<BYTE> rows = {0, 0, 255, 0, 255, 0, 0, 0,    // top: red, green
                              255, 0, 0, 255, 255, 255, 0, 0};   // bottom: blue, white
    PxImage img;
    ASSERT_TRUE(img.CreateFromHANDLE(Block(Header(2, -2, 24, BI_RGB), rows)));
    EXPECT_EQ(testkit::TopDownPixel(img, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(testkit::TopDownPixel(img, 1, 1), RGB(255, 255, 255));

    // 16 bits without bit fields: 5-5-5.
    std::vector<BYTE> p16 = {0x00, 0x7C, 0xE0, 0x03};   // red, green
    ASSERT_TRUE(img.CreateFromHANDLE(Block(Header(2, 1, 16, BI_RGB), p16)));
    EXPECT_EQ(testkit::TopDownPixel(img, 0, 0), RGB(248, 0, 0));
    EXPECT_EQ(testkit::TopDownPixel(img, 1, 0), RGB(0, 248, 0));
    // Another compression on 16 bits is read with the same masks.
    ASSERT_TRUE(img.CreateFromHANDLE(Block(Header(2, 1, 16, 4), p16)));
    EXPECT_EQ(testkit::TopDownPixel(img, 0, 0), RGB(248, 0, 0));

    // Top-down 16 bits: converted, then turned the right way up.
    std::vector<BYTE> down16 = {0x00, 0x7C, 0, 0, 0xE0, 0x03, 0, 0};   // top red, bottom green
    ASSERT_TRUE(img.CreateFromHANDLE(Block(Header(1, -2, 16, BI_RGB), down16)));
    EXPECT_EQ(testkit::TopDownPixel(img, 0, 0), RGB(248, 0, 0));
    EXPECT_EQ(testkit::TopDownPixel(img, 0, 1), RGB(0, 248, 0));

    // 32 bits without bit fields: blue, green, red in the first three bytes.
    std::vector<BYTE> p32 = {1, 2, 3, 99};
    ASSERT_TRUE(img.CreateFromHANDLE(Block(Header(1, 1, 32, BI_RGB), p32)));
    EXPECT_EQ(img.GetBpp(), 24);
    EXPECT_EQ(testkit::TopDownPixel(img, 0, 0), RGB(3, 2, 1));

    // An OS/2 core header with three-byte palette entries.
    std::vector<BYTE> core = {12, 0, 0, 0, 2, 0, 1, 0, 1, 0, 1, 0,   // 2 x 1, 1 bit
                              0, 0, 255, 255, 0, 0,                   // red, blue
                              0x40, 0, 0, 0};
    ASSERT_TRUE(img.CreateFromHANDLE(core.data(), core.size())) << img.GetLastError();
    EXPECT_EQ(testkit::TopDownPixel(img, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(testkit::TopDownPixel(img, 1, 0), RGB(0, 0, 255));
}

TEST(ClipboardDib, BrokenBlocksFailCleanly)
{
    struct Case {
        const char* what;
        std::vector<BYTE> block;
    };
    std::vector<BYTE> four(4 * 4, 7);
    const Case cases[] = {
        {"empty", {}},
        {"cut header", std::vector<BYTE>(20, 0)},
        {"header size 20", Block(BITMAPINFOHEADER{20, 2, 2, 1, 24, 0, 0, 0, 0, 0, 0}, four)},
        {"header size beyond block", Block(BITMAPINFOHEADER{4000, 2, 2, 1, 24, 0, 0, 0, 0, 0, 0}, four)},
        {"pixels cut short", Block(Header(4, 4, 24, BI_RGB), four)},
        {"palette beyond block", Block(Header(4, 1, 8, BI_RGB, 200), four)},
        {"palette larger than depth", Block(Header(1, 1, 8, BI_RGB, 300), four)},
        {"jpeg in 8 bits", Block(Header(1, 1, 8, 4), std::vector<BYTE>(1024 + 4))},
        {"rle in 24 bits", Block(Header(1, 1, 24, BI_RLE8), four)},
        {"jpeg in 32 bits", Block(Header(1, 1, 32, 4), four)},
        {"bit depth 7", Block(Header(1, 1, 7, BI_RGB), four)},
        {"width 0", Block(Header(0, 1, 24, BI_RGB), four)},
        {"huge", Block(Header(0x7FFFFFFF, 0x7FFFFFFF, 24, BI_RGB), four)},
        {"bit fields cut", Block(Header(1, 1, 32, BI_BITFIELDS), {0, 0})},
    };
    for (const Case& c : cases) {
        PxImage img;
        MakeSolid(img, 3, 3, 0, 255);
        EXPECT_FALSE(img.CreateFromHANDLE(c.block)) << c.what;
        EXPECT_NE(img.GetLastError()[0], 0) << c.what;
        EXPECT_FALSE(img.AlphaIsValid()) << c.what;
    }
    PxImage huge;
    huge.CreateFromHANDLE(cases[12].block);
    EXPECT_STREQ(huge.GetLastError(), PXERR_MAX_MEMORY);

    // Run-length data that ends early or jumps outside stays inside the picture.
    const std::vector<BYTE> runs = {
        200, 1,          // a run longer than the row
        0, 2, 250, 250,  // a delta far outside
        0, 9, 1, 2,      // a literal run cut short by the end of the data
    };
    std::vector<BYTE> pal(4 * 2, 0);
    pal[4] = 255;
    std::vector<BYTE> rest = pal;
    rest.insert(rest.end(), runs.begin(), runs.end());
    PxImage rle;
    ASSERT_TRUE(rle.CreateFromHANDLE(Block(Header(5, 3, 8, BI_RLE8, 2), rest))) << rle.GetLastError();
    EXPECT_EQ(rle.GetPixelIndex(4, 0), 1);
    EXPECT_EQ(rle.GetPixelIndex(0, 1), 0);
}

TEST(CanvasBitmap, BecomesA24BitPicture)
{
    GdiCanvas canvas(6, 3);
    canvas.Clear(RGB(1, 2, 3));
    canvas.SetPixel(5, 0, RGB(200, 100, 50));
    canvas.SetOrigin(10, 10);   // the origin does not move what is read
    PxImage img;
    ASSERT_TRUE(img.CreateFromHBITMAP(&canvas));
    EXPECT_EQ(img.GetBpp(), 24);
    EXPECT_EQ(img.GetWidth(), 6u);
    EXPECT_EQ(testkit::TopDownPixel(img, 5, 0), RGB(200, 100, 50));
    EXPECT_EQ(testkit::TopDownPixel(img, 0, 2), RGB(1, 2, 3));
    EXPECT_FALSE(img.CreateFromHBITMAP(nullptr));
    EXPECT_FALSE(img.IsValid());
}
