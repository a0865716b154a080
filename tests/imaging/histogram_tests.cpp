// Histogram operations: counting, the three stretches, equalisation, normalisation and the
// logarithmic and square-root brightening, on the worked examples.
#include "PixelOpsTestUtil.h"

using pxtest::Rgb;

TEST(Histogram, CountsInsideTheSelection)
{
    PxImage img;
    pxtest::MakeRgb(img, 10, 10, [](long, long) { return Rgb(255, 0, 0); });
    int32_t grey[256];
    EXPECT_EQ(img.Histogram(nullptr, nullptr, nullptr, grey), 100);
    EXPECT_EQ(grey[76], 100);
    img.SelectionAddRect(RECT{0, 0, 3, 4});
    EXPECT_EQ(img.Histogram(nullptr, nullptr, nullptr, grey), 4 * 5);

    // Space 2: the pixels hold YUV quadruples and count as the colours they stand for.
    PxImage yuv;
    const RGBQUAD q = PxImage::RGBtoYUV(Rgb(30, 160, 90));
    pxtest::MakeRgb(yuv, 3, 3, [&](long, long) { return Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue); });
    int32_t red[256], green[256];
    EXPECT_EQ(yuv.Histogram(red, green, nullptr, nullptr, 2), 9);
    const RGBQUAD back = PxImage::YUVtoRGB(q);
    EXPECT_EQ(red[back.rgbRed], 9);
    EXPECT_EQ(green[back.rgbGreen], 9);
    PxImage empty;
    EXPECT_EQ(empty.Histogram(red), 0);
}

TEST(HistogramStretch, GreyAndColourMethods)
{
    PxImage full;
    pxtest::MakeGrey(full, 256, 1, [](long x, long) { return BYTE(x); });
    const PxImage fullBefore(full);
    ASSERT_TRUE(full.HistogramStretch(0, 0));
    EXPECT_EQ(pxtest::RawTopDown(full, 1), pxtest::RawTopDown(fullBefore, 1));

    PxImage grey;
    pxtest::MakeGrey(grey, 151, 1, [](long x, long) { return BYTE(50 + x); });
    ASSERT_TRUE(grey.HistogramStretch(1, 0));
    EXPECT_EQ(grey.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(grey.GetPixelIndex(150, 0), 255);
    EXPECT_EQ(grey.GetPixelIndex(75, 0), 127);

    // Red spans 50..200, green 0..255: method 2 stretches red alone, method 1 nothing.
    PxImage colour;
    pxtest::MakeRgb(colour, 256, 1, [](long x, long) { return Rgb(int(50 + x * 150 / 255), int(x), 77); });
    const PxImage colourBefore(colour);
    ASSERT_TRUE(colour.HistogramStretch(1, 0));
    EXPECT_EQ(pxtest::RawTopDown(colour, 3), pxtest::RawTopDown(colourBefore, 3));
    ASSERT_TRUE(colour.HistogramStretch(2, 0));
    EXPECT_EQ(colour.GetPixelColor(0, 0).rgbRed, 0);
    EXPECT_EQ(colour.GetPixelColor(255, 0).rgbRed, 255);
    EXPECT_EQ(colour.GetPixelColor(100, 0).rgbGreen, 100);
    EXPECT_EQ(colour.GetPixelColor(100, 0).rgbBlue, 77);   // a single level keeps its value

    // Luminance method on a dull colour picture widens its brightness.
    PxImage dull;
    pxtest::MakeRgb(dull, 64, 4, [](long x, long) { return Rgb(int(80 + x), int(90 + x), int(70 + x)); });
    ASSERT_TRUE(dull.HistogramStretch(0, 0));
    EXPECT_LT(dull.GetPixelColor(0, 0).rgbGreen, 20);
    EXPECT_GT(dull.GetPixelColor(63, 0).rgbGreen, 230);
}

TEST(HistogramEqualize, SpreadsAndRefusesBlack)
{
    PxImage black;
    pxtest::MakeRgb(black, 8, 8, [](long, long) { return Rgb(0, 0, 0); });
    EXPECT_FALSE(black.HistogramEqualize());

    PxImage img;
    pxtest::MakeGrey(img, 100, 1, [](long x, long) { return BYTE(x < 50 ? 10 : 20 + x); });
    ASSERT_TRUE(img.HistogramEqualize());
    // Indexed: only the palette changes. Level 10 holds half the pixels, so it maps to the
    // middle; level 70 has 51 % below or at it, the top level 119 maps to white.
    EXPECT_EQ(img.GetPixelIndex(0, 0), 10);
    EXPECT_EQ(img.GetPaletteColor(10).rgbRed, 127);
    EXPECT_EQ(img.GetPaletteColor(70).rgbRed, 130);
    EXPECT_EQ(img.GetPaletteColor(119).rgbRed, 255);
    EXPECT_EQ(img.GetPaletteColor(200).rgbRed, 255);
}

TEST(HistogramNormalize, OnePercentBoundsAndSecondSearch)
{
    PxImage even;
    pxtest::MakeGrey(even, 256, 4, [](long x, long) { return BYTE(x); });
    ASSERT_TRUE(even.HistogramNormalize());
    // 1024 pixels, limit 10: low = 2, high = 253; 253 maps to 254, above it 255.
    EXPECT_EQ(even.GetPaletteColor(1).rgbRed, 0);
    EXPECT_EQ(even.GetPaletteColor(253).rgbRed, 254);
    EXPECT_EQ(even.GetPaletteColor(254).rgbRed, 255);

    PxImage two;
    pxtest::MakeRgb(two, 1000, 1, [](long x, long) { return x < 995 ? Rgb(10, 10, 10) : Rgb(200, 200, 200); });
    ASSERT_TRUE(two.HistogramNormalize());
    EXPECT_EQ(two.GetPixelColor(0, 0).rgbGreen, 0);
    EXPECT_EQ(two.GetPixelColor(999, 0).rgbGreen, 254);

    PxImage flat;
    pxtest::MakeRgb(flat, 5, 5, [](long, long) { return Rgb(40, 40, 40); });
    EXPECT_FALSE(flat.HistogramNormalize());
}

TEST(AlphaNormalize, NeedsAnAlphaMask)
{
    PxImage img;
    pxtest::MakeRgb(img, 10, 10, [](long, long) { return Rgb(1, 2, 3); });
    EXPECT_FALSE(img.AlphaNormalize());
    img.AlphaCreate(0);
    for (long x = 0; x < 10; ++x)
        for (long y = 0; y < 10; ++y)
            img.AlphaSet(x, y, BYTE(100 + x * 10));
    ASSERT_TRUE(img.AlphaNormalize());
    EXPECT_EQ(img.AlphaGet(0, 0), 0);
    EXPECT_EQ(img.AlphaGet(9, 0), 254);
    EXPECT_EQ(img.GetPixelColor(0, 0).rgbBlue, 3);
}

TEST(HistogramLogRoot, PaletteOnlyAndClamped)
{
    PxImage pal;
    pxtest::MakeGrey(pal, 16, 16, [](long x, long y) { return BYTE(x * 16 + y); });
    ASSERT_TRUE(pal.HistogramLog());
    EXPECT_EQ(pal.GetPixelIndex(3, 3), 51);
    EXPECT_EQ(pal.GetPaletteColor(0).rgbRed, 0);
    EXPECT_GT(pal.GetPaletteColor(10).rgbRed, 100);

    // The brightest luminance is 254 while Y reaches 255: the log maps past 255 and is clamped.
    PxImage rgb;
    pxtest::MakeRgb(rgb, 2, 1, [](long x, long) { return x ? Rgb(255, 255, 255) : Rgb(3, 3, 3); });
    ASSERT_TRUE(rgb.HistogramLog());
    EXPECT_EQ(rgb.GetPixelColor(1, 0).rgbRed, 255);

    PxImage root;
    pxtest::MakeGrey(root, 4, 1, [](long x, long) { return BYTE(x * 80); });
    ASSERT_TRUE(root.HistogramRoot());
    EXPECT_EQ(root.GetPixelIndex(2, 0), 160);
}
