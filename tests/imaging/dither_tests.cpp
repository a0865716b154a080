// Bit-depth changes: grey scale, palette reduction with and without error diffusion, widening
// of indexed pictures and the black-and-white dithers.
#include "PxImage.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// The generator's seed is fixed, so a picture is the same on every run and a failing pixel can be
// reproduced. The braces matter as well: a braced list is evaluated left to right, so blue, green
// and red take successive draws in that order.
PxImage Noise(long w, long h, unsigned seed = 5)
{
    PxImage img(DWORD(w), DWORD(h), 24);
    std::mt19937 rng(seed);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            img.SetPixelColor(x, y, RGBQUAD{BYTE(rng()), BYTE(rng()), BYTE(rng()), 0});
    return img;
}

// Equal channels pass through the grey weights unchanged, because 117 + 601 + 306 = 1024: a grey
// of 128 gives 128 * 1024 >> 10 = 128. The ordered dither tests can therefore reason from the
// level given here.
PxImage Flat(long w, long h, BYTE grey)
{
    PxImage img(DWORD(w), DWORD(h), 24);
    img.FillColor(RGB(grey, grey, grey));
    return img;
}

// Diffused error can push a sum below 0 or above 255; holding it in range keeps the later casts to
// BYTE from wrapping.
int Clamp(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Each grey is (blue * 117 + green * 601 + red * 306) >> 10, rounded down. Pure red gives 255 *
// 306 = 78030, which shifts to 76; the third pixel gives 126770, which shifts to 123. The mask and
// the left offset have to outlive the change of depth.
TEST(GrayScale, TrueColourWeights)
{
    PxImage img(3, 1, 24);
    img.SetPixelColor(0, 0, RGB(255, 0, 0));
    img.SetPixelColor(1, 0, RGB(255, 255, 255));
    img.SetPixelColor(2, 0, RGB(10, 200, 30));
    img.AlphaCreate(9);
    img.SetLeftTop(4, 5, 0, 0);
    ASSERT_TRUE(img.GrayScale());
    EXPECT_EQ(img.GetBpp(), 8);
    EXPECT_TRUE(img.IsGrayScale());
    EXPECT_EQ(img.GetPixelIndex(0, 0), 76);
    EXPECT_EQ(img.GetPixelIndex(1, 0), 255);
    EXPECT_EQ(img.GetPixelIndex(2, 0), (30 * 117 + 200 * 601 + 10 * 306) >> 10);
    EXPECT_EQ(img.AlphaGet(1, 0), 9);
    EXPECT_EQ(img.GetInfo().nLeft, 4);
}

// Only entries 0 and 1 are used because a 1-bit picture has no others. Entry 1 turns into grey
// 127150 >> 10 = 124, so both the pixel and the transparent index must move from 1 to 124; an
// index left at 1 would mark a different grey as transparent.
TEST(GrayScale, IndexedKeepsTransparencyOnTheGreyOfItsEntry)
{
    for (DWORD bpp : {8u, 4u, 1u}) {
        PxImage img(5, 3, bpp);
        img.SetPaletteColor(0, 0, 0, 0);
        img.SetPaletteColor(1, 200, 100, 50);
        img.SetPixelIndex(2, 1, 1);
        img.SetTransIndex(1);
        ASSERT_TRUE(img.GrayScale()) << bpp;
        const int grey = (50 * 117 + 100 * 601 + 200 * 306) >> 10;
        EXPECT_EQ(img.GetBpp(), 8);
        EXPECT_EQ(img.GetPixelIndex(2, 1), grey) << bpp;
        EXPECT_EQ(img.GetPixelIndex(0, 0), 0);
        EXPECT_EQ(img.GetTransIndex(), grey);
        EXPECT_TRUE(img.IsGrayScale());
    }
}

// Asking for the depth the picture already has counts as success and leaves the pixels and palette
// as they were, while asking for a higher one fails with a message.
TEST(DecreaseBpp, RefusesAHigherDepthAndKeepsTheSameOne)
{
    PxImage img(4, 4, 8);
    img.SetGrayRamp();
    EXPECT_FALSE(img.DecreaseBpp(24, false));
    EXPECT_STREQ(img.GetLastError(), "DecreaseBpp: target BPP greater than source BPP");
    img.SetPixelIndex(1, 1, 77);
    EXPECT_TRUE(img.DecreaseBpp(8, false));
    EXPECT_EQ(img.GetPixelIndex(1, 1), 77);
    EXPECT_TRUE(img.IsGrayScale());
}

// Every pixel maps to the nearest entry of the standard palette, lowest index on ties; the
// image object's own search is the reference.
TEST(DecreaseBpp, WithoutDiffusionEachPixelTakesItsNearestEntry)
{
    const PxImage src = Noise(300, 250);
    PxImage img(src);
    ASSERT_TRUE(img.DecreaseBpp(8, false));
    // This small picture only carries the palette to search; its pixels are never read.
    PxImage ref(4, 4, 8);
    ref.SetStandardPalette();
    for (long y = 0; y < 250; y += 3)
        for (long x = 0; x < 300; ++x)
            ASSERT_EQ(img.GetPixelIndex(x, y), ref.GetNearestIndex(src.GetPixelColor(x, y, false))) << x << "," << y;
}

// The error of each pixel goes 7/16 right and 2/16, 4/16, 1/16 to the next row, each channel
// truncated and clamped; a straightforward run of that rule is the reference.
TEST(DecreaseBpp, DiffusionFollowsTheSevenTwoFourOneRule)
{
    // An odd width makes each 4-bit row end in a half-used byte, so the packing of the last pixel
    // is covered too.
    const long w = 61, h = 37;
    PxImage img = Noise(w, h);
    // Three ints per pixel, in the order blue, green, red. The values are copied out before
    // DecreaseBpp runs, since that call replaces the picture's pixels in place.
    std::vector<int> px(size_t(w * h) * 3);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const RGBQUAD c = img.GetPixelColor(x, y);
            px[size_t(y * w + x) * 3] = c.rgbBlue;
            px[size_t(y * w + x) * 3 + 1] = c.rgbGreen;
            px[size_t(y * w + x) * 3 + 2] = c.rgbRed;
        }
    PxImage ref(4, 4, 4);
    ref.SetStandardPalette();
    std::vector<BYTE> expected(size_t(w * h));
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            // These values already hold the error pushed here by earlier pixels, so the scan must
            // run left to right and by rising y; any other order gives different indices.
            int* p = &px[size_t(y * w + x) * 3];
            const BYTE i = ref.GetNearestIndex(RGBQUAD{BYTE(p[0]), BYTE(p[1]), BYTE(p[2]), 0});
            expected[size_t(y * w + x)] = i;
            const RGBQUAD q = ref.GetPaletteColor(i);
            // The error is signed, and the division below truncates towards zero: an error of -10
            // with weight 7 gives -70 / 16 = -4, where a right shift would give -5.
            const int e[3] = {p[0] - q.rgbBlue, p[1] - q.rgbGreen, p[2] - q.rgbRed};
            // The weights add up to 14 of 16, so an eighth of the error is dropped on purpose of
            // the rule being checked.
            const struct { int dx, dy, wt; } taps[] = {{1, 0, 7}, {-1, 1, 2}, {0, 1, 4}, {1, 1, 1}};
            for (const auto& t : taps) {
                const long nx = x + t.dx, ny = y + t.dy;
                // Error meant for a neighbour outside the picture is lost, not shared among the
                // others. No tap points upwards, so ny needs no lower bound.
                if (nx < 0 || nx >= w || ny >= h)
                    continue;
                for (int c = 0; c < 3; ++c)
                    px[size_t(ny * w + nx) * 3 + c] = Clamp(px[size_t(ny * w + nx) * 3 + c] + e[c] * t.wt / 16);
            }
        }
    ASSERT_TRUE(img.DecreaseBpp(4, true));
    EXPECT_EQ(img.GetBpp(), 4);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            ASSERT_EQ(img.GetPixelIndex(x, y), expected[size_t(y * w + x)]) << x << "," << y;
}

TEST(DecreaseBpp, GivenPaletteAndImportantColours)
{
    PxImage img = Flat(4, 4, 100);
    // Without a count the palette must hold 2^bits entries.
    std::vector<RGBQUAD> pal(256, RGBQUAD{0, 0, 0, 0});
    pal[1] = RGBQUAD{255, 255, 255, 0};
    pal[2] = RGBQUAD{100, 100, 100, 0};
    // The first call works on a copy because the second needs the 24-bit original again.
    PxImage a(img);
    // With a count of 2 the choice is black, 100 away in each channel, or white, 155 away, so
    // index 0 wins. Without the count the exact match at entry 2 is found.
    ASSERT_TRUE(a.DecreaseBpp(8, false, pal.data(), 2));
    EXPECT_EQ(a.GetImportantColors(), 2u);
    EXPECT_EQ(a.GetPixelIndex(0, 0), 0);   // only the first two entries count
    ASSERT_TRUE(img.DecreaseBpp(8, false, pal.data()));
    EXPECT_EQ(img.GetPixelIndex(3, 3), 2);
}

TEST(IncreaseBpp, Depths)
{
    PxImage img = Noise(5, 5);
    EXPECT_FALSE(img.IncreaseBpp(8));
    EXPECT_TRUE(img.IncreaseBpp(24));
    EXPECT_FALSE(img.IncreaseBpp(16));

    // Seven 4-bit pixels leave the last byte of a row half used, and pixel (6, 2) sits in that
    // half. Its index must survive the step to 8 bits and then turn into its palette colour at 24.
    PxImage four(7, 3, 4);
    four.SetStandardPalette();
    four.SetPixelIndex(6, 2, 9);
    four.SelectionAddRect(RECT{1, 1, 2, 2});
    ASSERT_TRUE(four.IncreaseBpp(8));
    EXPECT_EQ(four.GetBpp(), 8);
    EXPECT_EQ(four.GetPixelIndex(6, 2), 9);
    EXPECT_TRUE(four.SelectionIsInside(1, 1));
    ASSERT_TRUE(four.IncreaseBpp(24));
    EXPECT_EQ(four.GetPixelColor(6, 2).rgbRed, 255);
}

// The last argument of SetPaletteColor is the entry's alpha. Widening drops the palette, so each
// pixel must carry its entry's alpha into the mask, and the transparent index must become that
// entry's colour.
TEST(IncreaseBpp, PaletteAlphaBecomesTheMask)
{
    PxImage img(3, 1, 8);
    img.SetPaletteColor(0, 10, 20, 30, 0);
    img.SetPaletteColor(1, 40, 50, 60, 128);
    img.SetPixelIndex(1, 0, 1);
    img.SetTransIndex(1);
    ASSERT_TRUE(img.IncreaseBpp(24));
    ASSERT_TRUE(img.AlphaIsValid());
    EXPECT_EQ(img.AlphaGet(0, 0), 0);
    EXPECT_EQ(img.AlphaGet(1, 0), 128);
    EXPECT_EQ(img.GetTransColor().rgbRed, 40);
}

// A picture's own mask is its transparency: a palette without alpha must not wipe it.
TEST(IncreaseBpp, OwnAlphaMaskSurvives)
{
    PxImage img(3, 1, 8);
    img.SetGrayRamp();
    img.AlphaCreate(200);
    ASSERT_TRUE(img.IncreaseBpp(24));
    EXPECT_EQ(img.AlphaGet(2, 0), 200);
}

// Error diffusion to black and white by each method's table, run straightforwardly.
std::vector<BYTE> DiffuseReference(std::vector<int> grey, long w, long h, int divisor,
                                   const std::vector<std::array<int, 3>>& taps)
{
    // The grey values arrive by value, so the loop can add error to them without touching the
    // caller's copy.
    std::vector<BYTE> bits(grey.size());
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const int v = grey[size_t(y * w + x)];
            // 129 is the lowest white level; 128 is still black.
            bits[size_t(y * w + x)] = v >= 129;
            // The error is the distance from the level shown: 200 becomes white with an error of
            // -55, and a tap of 7/16 passes on -385 / 16 = -24, while 100 becomes black and passes
            // on its whole value.
            const int e = v >= 129 ? v - 255 : v;
            for (const auto& t : taps) {
                const long nx = x + t[0], ny = y + t[1];
                if (nx >= 0 && nx < w && ny < h)
                    grey[size_t(ny * w + nx)] = Clamp(grey[size_t(ny * w + nx)] + e * t[2] / divisor);
            }
        }
    return bits;
}

// Each tap is {dx, dy, weight}, the weight being taken over the divisor. In every table below the
// weights add up to the divisor, so error is lost only to truncation, clamping and the picture's
// edges.
struct DiffusionCase {
    long method;
    int divisor;
    std::vector<std::array<int, 3>> taps;
};

class DitherDiffusion : public ::testing::TestWithParam<DiffusionCase> {};

TEST_P(DitherDiffusion, FollowsTheMethodTable)
{
    const DiffusionCase& c = GetParam();
    const long w = 45, h = 29;
    // The method number doubles as the seed, so each method gets its own picture.
    PxImage img = Noise(w, h, unsigned(c.method));
    std::vector<int> grey(size_t(w * h));
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const RGBQUAD q = img.GetPixelColor(x, y);
            grey[size_t(y * w + x)] = (q.rgbBlue * 117 + q.rgbGreen * 601 + q.rgbRed * 306) >> 10;
        }
    const std::vector<BYTE> expected = DiffuseReference(grey, w, h, c.divisor, c.taps);
    ASSERT_TRUE(img.Dither(c.method));
    EXPECT_EQ(img.GetBpp(), 1);
    // Entry 1 must be white for the indices to compare directly with the reference's bits.
    EXPECT_EQ(img.GetPaletteColor(1).rgbGreen, 255);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            ASSERT_EQ(img.GetPixelIndex(x, y), expected[size_t(y * w + x)]) << x << "," << y;
}

// Test names are built from the method number, so a number may appear only once here. Methods 0
// and 9 are held to the same table.
INSTANTIATE_TEST_SUITE_P(
    Methods, DitherDiffusion,
    ::testing::Values(
        DiffusionCase{0, 16, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}},
        DiffusionCase{9, 16, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}},
        DiffusionCase{2, 32, {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}},
        DiffusionCase{3, 42, {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
                              {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}}},
        DiffusionCase{4, 48, {{1, 0, 7}, {2, 0, 5}, {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
                              {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}}},
        DiffusionCase{5, 32, {{1, 0, 5}, {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2},
                              {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}}},
        DiffusionCase{6, 200, {{2, 0, 32}, {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16}, {-2, 2, 12},
                               {0, 2, 26}, {2, 2, 12}, {-3, 3, 5}, {-1, 3, 12}, {1, 3, 12}, {3, 3, 5}}}),
    [](const auto& info) { return "method" + std::to_string(info.param.method); });

// A pixel is white only where its matrix cell lies strictly below the level, so a cell equal to
// the level stays black. The 8 x 8 picture for method 7 also shows the matrix repeating every four
// pixels.
TEST(Dither, OrderedMatricesOnFlatGrey)
{
    PxImage seven = Flat(8, 8, 128);
    ASSERT_TRUE(seven.Dither(7));
    const BYTE m7[4][4] = {{0, 192, 48, 240}, {128, 64, 176, 112}, {32, 224, 16, 208}, {160, 96, 144, 80}};
    int white = 0;
    for (long y = 0; y < 8; ++y)
        for (long x = 0; x < 8; ++x) {
            EXPECT_EQ(seven.GetPixelIndex(x, y), m7[y % 4][x % 4] < 128 ? 1 : 0);
            white += seven.GetPixelIndex(x, y);
        }
    EXPECT_EQ(white, 32);   // 8 in every 4 x 4 block

    PxImage one = Flat(4, 4, 128);   // level 128 * 16 / 255 = 8
    ASSERT_TRUE(one.Dither(1));
    const BYTE m1[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 4; ++x)
            EXPECT_EQ(one.GetPixelIndex(x, y), m1[y][x] < 8 ? 1 : 0);
    PxImage full = Flat(4, 4, 255);
    ASSERT_TRUE(full.Dither(1));
    EXPECT_EQ(full.GetPixelIndex(0, 0), 1);   // level 16 is white even where the matrix holds 15
}

// The first pixel has received no error yet, so 128 meets the threshold of 129 directly and comes
// out black. Dithering a 1-bit picture again succeeds without changing a byte, even by another
// method, and an empty picture is refused.
TEST(Dither, FloydSteinbergStartsBlackAtMidGreyAndOneBitStays)
{
    PxImage img = Flat(6, 6, 128);
    ASSERT_TRUE(img.Dither(0));
    EXPECT_EQ(img.GetPixelIndex(0, 0), 0);
    const PxImage before(img);
    EXPECT_TRUE(img.Dither(3));
    EXPECT_EQ(0, memcmp(img.GetBits(), before.GetBits(), before.GetHeader().biSizeImage));
    PxImage empty;
    EXPECT_FALSE(empty.Dither(0));
}

// The mask is read at the very last pixel, which shows that all of it came through the change to 1
// bit.
TEST(Dither, LargePictureKeepsAlphaAndSelection)
{
    PxImage img = Noise(640, 480);
    img.AlphaCreate(5);
    img.SelectionAddRect(RECT{10, 10, 20, 20});
    ASSERT_TRUE(img.Dither(4));
    EXPECT_EQ(img.AlphaGet(639, 479), 5);
    EXPECT_TRUE(img.SelectionIsInside(15, 15));
    EXPECT_EQ(img.GetNumLayers(), 0);
}

} // namespace
