// The octree quantizer and PxImage::QuantizeTo256.
#include "CColorQuantizer.h"
#include "PxImage.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// A 24-bit picture of the given colours (blue, green, red), one pixel each, in a row.
PxImage Row24(const std::vector<RGBQUAD>& colours)
{
    PxImage img(DWORD(colours.size()), 1, 24);
    for (size_t x = 0; x < colours.size(); x++)
        img.SetPixelColor(long(x), 0, colours[x]);
    return img;
}

// The header pointer leads into the picture's own memory, so it is valid just as long as that
// picture lives and must not be freed.
const BITMAPINFOHEADER* Dib(const PxImage& img)
{
    return reinterpret_cast<const BITMAPINFOHEADER*>(img.GetDIB());
}

// rgbReserved is left out on purpose, so that the colour checks do not depend on the alpha the
// quantizer stores.
bool SameRgb(const RGBQUAD& a, const RGBQUAD& b)
{
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

// The pixels come as white, red, black, green, and the palette must not follow that order. At the
// top bit their child numbers are 7, 4, 0 and 2, so walking the tree yields black, green, red,
// white.
TEST(ColorQuantizer, DistinctColoursComeOutInDepthFirstOrder)
{
    const PxImage img = Row24({{255, 255, 255, 0}, {0, 0, 255, 0}, {0, 0, 0, 0}, {0, 255, 0, 0}});
    CColorQuantizer q(256, 7);
    ASSERT_TRUE(q.AddImage(Dib(img)));
    RGBQUAD pal[256] = {};
    q.BuildPalette(pal);
    EXPECT_EQ(q.GetLeafCount(), 4u);
    // child order 4 x red + 2 x green + blue: black, green, red, white
    const RGBQUAD want[] = {{0, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}};
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(SameRgb(pal[i], want[i])) << i;
}

TEST(ColorQuantizer, ColourBitsDecideWhichColoursShareALeaf)
{
    const PxImage img = Row24({{0, 0, 0, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}});
    // Levels 0 and 1 differ in their lowest bit alone: seven bits put them in one leaf, eight keep
    // them apart. Requests above 8, even UINT(-1), must act like 8, since a sample has no more
    // bits.
    const struct {
        UINT bits;
        UINT leaves;
    } cases[] = {{7, 1}, {8, 2}, {12, 2}, {UINT(-1), 2}};
    for (const auto& c : cases) {
        CColorQuantizer q(256, c.bits);
        q.AddImage(Dib(img));
        EXPECT_EQ(q.GetLeafCount(), c.leaves) << c.bits;
        if (c.leaves == 1) {
            RGBQUAD pal[256] = {};
            q.BuildPalette(pal);
            // The sum 2 over 3 pixels is cut down to 0; rounding to the nearest value would give
            // 1.
            EXPECT_EQ(pal[0].rgbRed, 0);   // (0 + 1 + 1) / 3
        }
    }
}

TEST(ColorQuantizer, FewColoursMergeNeighbouringLeavesByPixelCount)
{
    // 16 grey levels 16 apart, level k appearing k + 1 times.
    std::vector<RGBQUAD> colours;
    for (int k = 0; k < 16; k++)
        for (int n = 0; n <= k; n++)
            colours.push_back(RGBQUAD{BYTE(k * 16), BYTE(k * 16), BYTE(k * 16), 0});
    const PxImage img = Row24(colours);
    CColorQuantizer q(8, 8);
    ASSERT_TRUE(q.AddImage(Dib(img)));
    // The limit of 8 does not hold while pixels are being added: all 16 leaves are still there,
    // and BuildPalette does the merging. It must then stay within the 8 entries of pal.
    EXPECT_EQ(q.GetLeafCount(), 16u);
    RGBQUAD pal[8] = {};
    q.BuildPalette(pal);
    for (int k = 0; k < 8; k++) {
        const int a = 2 * k, b = 2 * k + 1;
        // Levels 2k and 2k + 1 share their top three bits, which makes them neighbours in the
        // tree. The mean is weighted by pixels and cut to an integer: for k = 0 it is (0 x 1 + 16
        // x 2) / 3 = 10, for k = 7 it is 7200 / 31 = 232.
        const int want = (a * 16 * (a + 1) + b * 16 * (b + 1)) / (a + 1 + b + 1);
        EXPECT_EQ(pal[k].rgbGreen, want) << k;
    }
}

TEST(ColorQuantizer, IndexedPicturesAddTheirPaletteColoursAndOtherDepthsAreRefused)
{
    PxImage img(5, 3, 4);
    img.SetPaletteColor(3, 10, 20, 30, 40);
    // At 4 bits a byte holds two pixels, so 0x33 gives both of them index 3, the one entry with a
    // known colour.
    img.Clear(0x33);
    CColorQuantizer q(256, 8);
    ASSERT_TRUE(q.AddImage(Dib(img)));
    RGBQUAD pal[256] = {};
    q.BuildPalette(pal);
    EXPECT_EQ(q.GetLeafCount(), 1u);
    EXPECT_EQ(pal[0].rgbRed, 10);
    EXPECT_EQ(pal[0].rgbReserved, 40);

    // Just the header is copied, with no palette or pixels behind it, so AddImage has to refuse on
    // the bit count before it reads any further.
    BITMAPINFOHEADER odd = *Dib(img);
    odd.biBitCount = 16;
    EXPECT_FALSE(q.AddImage(&odd));
}

TEST(ColorQuantizer, LargeFlatAreasAverageWithoutOverflow)
{
    // More than 2^32 / 255 pixels of one colour in one leaf.
    PxImage img(4300, 4000, 24);
    img.Clear(0xFF);
    CColorQuantizer q(256, 7);
    ASSERT_TRUE(q.AddImage(Dib(img)));
    RGBQUAD pal[256] = {};
    q.BuildPalette(pal);
    EXPECT_TRUE(SameRgb(pal[0], RGBQUAD{255, 255, 255, 0}));
}

// The nearest entry as the plain search of PxImage::GetNearestIndex defines it.
BYTE Nearest(const RGBQUAD* pal, RGBQUAD c)
{
    // The largest possible distance is 3 x 255 x 255 = 195,075, so the first entry always beats
    // this start value. The strict comparison below keeps the lowest index on a tie, which matters
    // when the palette repeats a colour.
    long best = 200000;
    BYTE idx = 0;
    for (int i = 0; i < 256; i++) {
        const long d = (pal[i].rgbRed - c.rgbRed) * (pal[i].rgbRed - c.rgbRed) +
                       (pal[i].rgbGreen - c.rgbGreen) * (pal[i].rgbGreen - c.rgbGreen) +
                       (pal[i].rgbBlue - c.rgbBlue) * (pal[i].rgbBlue - c.rgbBlue);
        if (d < best) {
            best = d;
            idx = BYTE(i);
        }
    }
    return idx;
}

TEST(QuantizeTo256, EveryPixelTakesItsNearestPaletteEntry)
{
    for (DWORD w : {37u, 400u}) {   // small pictures are searched directly, large ones through a cache
        PxImage img(w, 300, 24);
        uint32_t seed = 99;
        for (long y = 0; y < 300; y++) {
            for (long x = 0; x < long(w); x++) {
                // A fixed seed and wrapping 32-bit arithmetic give the same noisy picture on every
                // run, with far more than 256 colours.
                seed = seed * 1664525 + 1013904223;
                img.SetPixelColor(x, y, RGBQUAD{BYTE(seed >> 24), BYTE(x), BYTE((seed >> 8) & 0xF0), 0});
            }
        }
        // QuantizeTo256 works in place, so the true colours have to be copied before the call.
        PxImage original(img);
        img.QuantizeTo256();
        ASSERT_EQ(img.GetBpp(), 8);
        // Nearest() reads 256 entries without checking, so a shorter palette has to stop the test
        // here.
        ASSERT_EQ(img.GetNumColors(), 256u);
        for (long y = 0; y < 300; y += 7) {
            for (long x = 0; x < long(w); x++) {
                const RGBQUAD c = original.GetPixelColor(x, y);
                ASSERT_EQ(img.GetPixelIndex(x, y), Nearest(img.GetPalette(), c)) << x << "," << y;
            }
        }
    }
}

TEST(QuantizeTo256, TransparentColourBecomesTheNearestIndexAndAlphaPaletteIsOff)
{
    PxImage img = Row24({{0, 0, 250, 0}, {0, 250, 0, 0}, {250, 0, 0, 0}, {9, 9, 9, 0}});
    // This green is not in the picture. Its nearest colour is pixel 1, ten levels away, so the
    // transparent index must become that pixel's index.
    img.SetTransColor(RGBQUAD{0, 240, 0, 0});
    img.SetTransIndex(0);
    img.AlphaPaletteEnable(true);
    ASSERT_TRUE(img.AlphaCreate(77));
    img.QuantizeTo256();
    EXPECT_EQ(img.GetBpp(), 8);
    EXPECT_EQ(img.GetTransIndex(), img.GetPixelIndex(1, 0));
    EXPECT_FALSE(img.GetInfo().bAlphaPaletteEnabled);
    EXPECT_EQ(img.AlphaGet(2, 0), 77);
}

}  // namespace
