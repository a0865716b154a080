// Colour adjustments: the worked examples of brightness/contrast, gamma, saturation, threshold,
// colorize, channel shift, lookup tables and the false-colour palette.
#include "PixelOpsTestUtil.h"

using pxtest::Rgb;

namespace {

// Column x holds the value x in row 0, so a test can read the input off the coordinate. Row 1 is
// coloured: red rises, green falls and blue wraps, as in 7 * 36 = 252 followed by 259 & 255 = 3.
void Ramp(PxImage& img)
{
    pxtest::MakeRgb(img, 256, 2, [](long x, long y) {
        return y ? Rgb(int(x), int(255 - x), int((x * 7) & 255)) : Rgb(int(x), int(x), int(x));
    });
}

}  // namespace

TEST(Light, IdentityAndDoubledContrast)
{
    PxImage img;
    Ramp(img);
    const PxImage before(img);
    ASSERT_TRUE(img.Light(0, 0));
    EXPECT_EQ(pxtest::RawTopDown(img, 3), pxtest::RawTopDown(before, 3));
    // Contrast 100 doubles the distance from 128: 64 lands exactly on 0, 200 would become 272 and
    // is clamped to 255, and 128 stays put.
    ASSERT_TRUE(img.Light(0, 100));
    EXPECT_EQ(img.GetPixelColor(64, 0).rgbRed, 0);
    EXPECT_EQ(img.GetPixelColor(200, 0).rgbRed, 255);
    EXPECT_EQ(img.GetPixelColor(128, 0).rgbRed, 128);
    EXPECT_EQ(img.GetPixelColor(100, 0).rgbRed, 72);   // 2 * (100 - 128) + 128
}

TEST(Gamma, IdentityAndRefusal)
{
    PxImage img;
    Ramp(img);
    const PxImage before(img);
    ASSERT_TRUE(img.Gamma(1.0f));
    EXPECT_EQ(pxtest::RawTopDown(img, 3), pxtest::RawTopDown(before, 3));
    // The refused call must also leave the pixels alone, because the next one starts from them.
    // There 64 gives about 127.7, which is cut to 127, not rounded.
    EXPECT_FALSE(img.Gamma(0.0f));
    ASSERT_TRUE(img.Gamma(2.0f));
    EXPECT_EQ(img.GetPixelColor(64, 0).rgbRed, 127);   // sqrt(64 / 255) * 255
    EXPECT_EQ(img.GetPixelColor(255, 0).rgbRed, 255);
}

TEST(Saturate, SpacesAndGrey)
{
    PxImage img;
    Ramp(img);
    EXPECT_FALSE(img.Saturate(10, 3));
    EXPECT_STREQ(img.GetLastError(), "Saturate: wrong colorspace");
    ASSERT_TRUE(img.Saturate(-100, 2));
    // Row 1 is the coloured one; row 0 would pass without any change.
    for (long x = 0; x < 256; ++x) {
        const RGBQUAD c = img.GetPixelColor(x, 1);
        ASSERT_EQ(c.rgbRed, c.rgbGreen) << x;
        ASSERT_EQ(c.rgbGreen, c.rgbBlue) << x;
    }
    PxImage hsl;
    pxtest::MakeRgb(hsl, 2, 1, [](long, long) { return Rgb(200, 100, 100); });
    // Lightness is the mean of the largest and smallest channel, (200 + 100) / 2 = 150. A plain
    // average of the three would give 133.
    ASSERT_TRUE(hsl.Saturate(-255, 1));
    const RGBQUAD c = hsl.GetPixelColor(0, 0);
    EXPECT_EQ(c.rgbRed, c.rgbBlue);
    EXPECT_EQ(c.rgbRed, 150);   // L of (200, 100, 100)
}

TEST(Threshold, MakesANewBlackAndWhiteLayer)
{
    PxImage img;
    pxtest::MakeGrey(img, 256, 2, [](long x, long) { return BYTE(x); });
    // Offset, selection and alpha are all set beforehand, so their absence afterwards shows that
    // the result does not inherit them.
    img.SetLeftTop(30, 40, 500, 60);
    img.SelectionAddRect(RECT{0, 0, 10, 1});
    img.AlphaCreate(200);
    ASSERT_TRUE(img.Threshold(128));
    EXPECT_EQ(img.GetBpp(), 1);
    EXPECT_FALSE(img.AlphaIsValid());
    EXPECT_FALSE(img.SelectionIsValid());
    int left = -1, top = -1;
    img.GetLeftTop(left, top);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    // Only values above the level turn white, so 128 itself stays black.
    EXPECT_EQ(img.GetPixelIndex(128, 0), 0);
    EXPECT_EQ(img.GetPixelIndex(129, 0), 1);
    EXPECT_EQ(img.GetPaletteColor(1).rgbGreen, 255);
    EXPECT_TRUE(img.Threshold(3));   // already one bit: left alone
}

TEST(Colorize, BlendIsClamped)
{
    PxImage img;
    Ramp(img);
    const PxImage before(img);
    // A blend of -1 acts as 0 and changes nothing, and 2 below acts as 1.
    ASSERT_TRUE(img.Colorize(20, 200, -1.0f));
    EXPECT_EQ(pxtest::RawTopDown(img, 3), pxtest::RawTopDown(before, 3));
    PxImage full(before), two(before);
    ASSERT_TRUE(full.Colorize(20, 200, 1.0f));
    ASSERT_TRUE(two.Colorize(20, 200, 2.0f));
    EXPECT_EQ(pxtest::RawTopDown(full, 3), pxtest::RawTopDown(two, 3));
    // rgbRed carries the hue and rgbGreen the saturation here. The tolerance absorbs the rounding
    // of going to 8-bit RGB and back.
    const RGBQUAD hsl = PxImage::RGBtoHSL(full.GetPixelColor(100, 1));
    EXPECT_NEAR(hsl.rgbRed, 20, 2);
    EXPECT_NEAR(hsl.rgbGreen, 200, 3);

    // Indexed pictures change their palette only.
    PxImage pal;
    pxtest::MakeGrey(pal, 4, 4, [](long x, long) { return BYTE(x * 60); });
    ASSERT_TRUE(pal.Colorize(0, 255, 1.0f));
    // Column 2 was filled with 2 * 60 = 120; the index stays while the colour behind it turns
    // reddish, as hue 0 is red.
    EXPECT_EQ(pal.GetPixelIndex(2, 0), 120);
    EXPECT_GT(pal.GetPaletteColor(120).rgbRed, pal.GetPaletteColor(120).rgbBlue);
}

TEST(ShiftRGB, ClampsPerChannel)
{
    PxImage img;
    Ramp(img);
    ASSERT_TRUE(img.ShiftRGB(100, -100, 0));
    // 200 + 100 stops at 255 and 50 - 100 stops at 0, with no wrapping around.
    EXPECT_EQ(img.GetPixelColor(200, 0).rgbRed, 255);
    EXPECT_EQ(img.GetPixelColor(50, 0).rgbGreen, 0);
    EXPECT_EQ(img.GetPixelColor(50, 0).rgbBlue, 50);
    PxImage empty;
    EXPECT_FALSE(empty.ShiftRGB(1, 1, 1));
}

TEST(ApplyLookupTable, PathsBySelectionAndDepth)
{
    BYTE invert[256];
    for (int i = 0; i < 256; ++i)
        invert[i] = BYTE(255 - i);
    PxImage grey;
    pxtest::MakeGrey(grey, 8, 8, [](long x, long y) { return BYTE(x * 30 + y); });
    ASSERT_TRUE(grey.SelectionCreate());   // empty selection: the box has no area
    EXPECT_FALSE(grey.ApplyLookupTable(invert));
    // Columns 0 to 3 are selected, so column 1 is inverted and column 5 keeps its 157.
    grey.SelectionAddRect(RECT{0, 0, 3, 7});
    ASSERT_TRUE(grey.ApplyLookupTable(invert));
    EXPECT_EQ(grey.GetPixelIndex(1, 7), 255 - 37);   // top-down row 0 is bottom-up row 7
    EXPECT_EQ(grey.GetPixelIndex(5, 7), 5 * 30 + 7);
    // The palette must stay as it was, since unselected pixels use it too.
    EXPECT_EQ(grey.GetPaletteColor(7).rgbRed, 7);

    PxImage rgb;
    Ramp(rgb);
    ASSERT_TRUE(rgb.ApplyLookupTable(invert));
    EXPECT_EQ(rgb.GetPixelColor(10, 0).rgbGreen, 245);
    EXPECT_FALSE(rgb.ApplyLookupTable(nullptr));
}

TEST(HuePalette, GreyLevelBecomesHue)
{
    PxImage img;
    pxtest::MakeGrey(img, 2, 2, [](long, long) { return BYTE(0); });
    img.HuePalette(1.0f);
    // Entry i gets hue i, so a grey pixel of level 85 is shown with hue 85.
    EXPECT_EQ(PxImage::RGBtoHSL(img.GetPaletteColor(85)).rgbRed, 85);
    EXPECT_EQ(img.GetPaletteColor(0).rgbReserved, 0);
}

TEST(Threshold, ColourPicturesThroughDepthChanges)
{
    PxImage rgb;
    pxtest::MakeRgb(rgb, 64, 3, [](long x, long) { return Rgb(int(x * 4), int(x * 4), int(x * 4)); });
    ASSERT_TRUE(rgb.Threshold(128));
    EXPECT_EQ(rgb.GetBpp(), 1);
    // Column 32 holds 32 * 4 = 128 and column 33 holds 132, on either side of the limit.
    EXPECT_EQ(rgb.GetPixelIndex(32, 1), 0);   // grey 128 is not above the level
    EXPECT_EQ(rgb.GetPixelIndex(33, 1), 1);

    // An 8-bit colour-palette picture comes back from the blur as 8 bits with its palette.
    PxImage pal;
    ASSERT_NE(pal.Create(20, 20, 8), nullptr);
    pal.SetStandardPalette();
    for (long y = 0; y < 20; ++y)
        for (long x = 0; x < 20; ++x)
            pal.SetPixelIndex(x, y, BYTE(x < 10 ? 9 : 12));
    // No pixel uses entry 200, so finding it again shows that the whole palette came back, not
    // just the colours in use.
    const RGBQUAD entry = pal.GetPaletteColor(200);
    // Radius 0 should mix no neighbours, so both halves must return to their own indexes, 9 and
    // 12.
    ASSERT_TRUE(pal.GaussianBlur(0.0f));
    EXPECT_EQ(pal.GetBpp(), 8);
    EXPECT_EQ(pal.GetPaletteColor(200).rgbRed, entry.rgbRed);
    EXPECT_EQ(pal.GetPixelIndex(3, 3), 9);
    EXPECT_EQ(pal.GetPixelIndex(15, 3), 12);
}
