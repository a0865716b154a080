// Colour-space conversions against independent references: Python's colorsys (HLS, YIQ),
// ImageMagick (YCbCr, linear XYZ) and published sRGB Lab values.
#include "PixelOpsTestUtil.h"

#include <algorithm>
#include <cmath>

using pxtest::Rgb;

namespace {

struct Rgb3 {
    int r, g, b;
};

// colorsys.rgb_to_hls scaled to bytes (h, s, l) and rgb_to_yiq (y, i + 128, q + 128 clamped).
struct ColorsysCase {
    Rgb3 rgb;
    double hsl[3];
    double yiq[3];
};

const ColorsysCase kColorsys[] = {
    {{255, 0, 0}, {0.00, 255.00, 127.50}, {76.50, 255.00, 182.31}},
    {{0, 255, 0}, {85.00, 255.00, 127.50}, {150.45, 57.29, 0.00}},
    {{0, 0, 255}, {170.00, 255.00, 127.50}, {28.05, 45.97, 207.59}},
    {{255, 255, 0}, {42.50, 255.00, 127.50}, {226.95, 210.03, 48.41}},
    {{0, 255, 255}, {127.50, 255.00, 127.50}, {178.50, 0.00, 73.69}},
    {{255, 0, 255}, {212.50, 255.00, 127.50}, {104.55, 198.71, 255.00}},
    {{255, 0, 50}, {246.67, 255.00, 127.50}, {82.00, 255.00, 197.92}},
    {{200, 120, 40}, {21.25, 170.00, 120.00}, {135.20, 201.66, 120.07}},
    {{30, 60, 200}, {162.50, 188.48, 115.00}, {66.40, 64.99, 165.30}},
    {{12, 200, 180}, {122.98, 226.13, 106.00}, {141.40, 21.82, 81.71}},
    {{250, 240, 230}, {21.25, 170.00, 240.00}, {241.90, 137.21, 127.01}},
    {{90, 10, 40}, {239.06, 204.00, 50.00}, {37.30, 166.27, 154.40}},
    {{128, 128, 255}, {170.00, 255.00, 191.50}, {141.97, 87.14, 167.64}},
    {{64, 32, 16}, {14.17, 153.00, 40.00}, {39.84, 152.32, 129.82}},
    {{180, 220, 90}, {55.58, 165.75, 155.00}, {193.70, 145.86, 78.91}},
    {{100, 100, 100}, {0.00, 0.00, 100.00}, {100.00, 128.00, 128.00}},
    {{0, 0, 0}, {0.00, 0.00, 0.00}, {0.00, 128.00, 128.00}},
    {{255, 255, 255}, {0.00, 0.00, 255.00}, {255.00, 128.00, 128.00}},
};

// ImageMagick 6.9: -colorspace YCbCr (Y, Cb, Cr; its offset is 127.5) and, reading the input as
// linear, -colorspace XYZ with Z scaled by 0.9184837 (-1 where ImageMagick clipped Z).
struct MagickCase {
    Rgb3 rgb;
    int yuv[3];
    double xyz[3];
};

const MagickCase kMagick[] = {
    {{255, 0, 0}, {76, 84, 255}, {105, 54, 3.67}},
    {{0, 255, 0}, {149, 43, 20}, {91, 182, 27.55}},
    {{0, 0, 255}, {29, 255, 106}, {46, 18, 222.27}},
    {{255, 255, 0}, {225, 0, 148}, {196, 236, 32.15}},
    {{0, 255, 255}, {178, 170, 0}, {137, 200, -1}},
    {{255, 0, 255}, {105, 211, 234}, {151, 72, 226.87}},
    {{255, 0, 50}, {81, 109, 250}, {114, 57, 47.76}},
    {{200, 120, 40}, {134, 74, 174}, {132, 131, 51.44}},
    {{30, 60, 200}, {67, 202, 101}, {69, 63, 180.94}},
    {{12, 200, 180}, {141, 149, 35}, {108, 158, 179.10}},
    {{250, 240, 230}, {241, 120, 133}, {230, 241, 231.46}},
    {{90, 10, 40}, {37, 129, 165}, {47, 29, 36.74}},
    {{128, 128, 255}, {142, 191, 117}, {144, 137, -1}},
    {{64, 32, 16}, {39, 114, 144}, {40, 37, 18.37}},
    {{180, 220, 90}, {193, 69, 118}, {169, 202, 105.63}},
    {{100, 100, 100}, {100, 127, 127}, {95, 100, 99.20}},
    {{0, 0, 0}, {0, 127, 127}, {0, 0, 0.00}},
    {{255, 255, 255}, {255, 127, 127}, {242, 255, -1}},
};

// The way back reads the byte hue as 360/255 degrees a step while the way there gave 42 steps
// to 60 degrees: near magenta the hue comes back up to three degrees off, a channel twelve levels.
constexpr int kHslRoundTrip = 12;
constexpr int kRoundTrip = 6;

// I and Q are clamped to a byte, so saturated colours cannot come back from YIQ; inside this
// range of channels they fit.
bool FitsYiq(int r, int g, int b)
{
    return std::min({r, g, b}) >= 40 && std::max({r, g, b}) <= 215;
}

int HueDistance(int a, double b)
{
    double d = std::fabs(a - b);
    return int(std::ceil(std::min(d, 256.0 - d) - 1e-9));
}

}  // namespace

TEST(ColourSpace, HslMatchesColorsys)
{
    for (const auto& c : kColorsys) {
        SCOPED_TRACE(testing::Message() << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b);
        const RGBQUAD hsl = PxImage::RGBtoHSL(Rgb(c.rgb.r, c.rgb.g, c.rgb.b));
        EXPECT_NEAR(hsl.rgbGreen, c.hsl[1], 1.0);
        EXPECT_NEAR(hsl.rgbBlue, c.hsl[2], 1.0);
        // The byte hue gives 42 steps to each sixth of the circle between sector starts at 0,
        // 85 and 170, so it strays up to 2 from a uniform 255-step scale near magenta.
        if (c.hsl[1] > 0) {
            EXPECT_LE(HueDistance(hsl.rgbRed, c.hsl[0]), 2);
        } else {
            EXPECT_EQ(hsl.rgbRed, 170);
        }
        const RGBQUAD back = PxImage::HSLtoRGB(hsl);
        EXPECT_NEAR(back.rgbRed, c.rgb.r, kHslRoundTrip);
        EXPECT_NEAR(back.rgbGreen, c.rgb.g, kHslRoundTrip);
        EXPECT_NEAR(back.rgbBlue, c.rgb.b, kHslRoundTrip);
    }
}

TEST(ColourSpace, YiqMatchesColorsys)
{
    for (const auto& c : kColorsys) {
        SCOPED_TRACE(testing::Message() << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b);
        // colorsys rounds the luma weights to 0.30, 0.59, 0.11 and we truncate: within 2.
        const RGBQUAD yiq = PxImage::RGBtoYIQ(Rgb(c.rgb.r, c.rgb.g, c.rgb.b));
        EXPECT_NEAR(yiq.rgbRed, c.yiq[0], 2.0);
        EXPECT_NEAR(yiq.rgbGreen, c.yiq[1], 2.0);
        EXPECT_NEAR(yiq.rgbBlue, c.yiq[2], 2.0);
    }
}

TEST(ColourSpace, YuvAndXyzMatchMagick)
{
    for (const auto& c : kMagick) {
        SCOPED_TRACE(testing::Message() << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b);
        // U and V start from the truncated Y, ImageMagick's offset is 127.5: within 2.
        const RGBQUAD yuv = PxImage::RGBtoYUV(Rgb(c.rgb.r, c.rgb.g, c.rgb.b));
        EXPECT_NEAR(yuv.rgbRed, c.yuv[0], 1);
        EXPECT_NEAR(yuv.rgbGreen, c.yuv[1], 2);
        EXPECT_NEAR(yuv.rgbBlue, c.yuv[2], 2);
        const RGBQUAD xyz = PxImage::RGBtoXYZ(Rgb(c.rgb.r, c.rgb.g, c.rgb.b));
        EXPECT_NEAR(xyz.rgbRed, c.xyz[0], 1.0);
        EXPECT_NEAR(xyz.rgbGreen, c.xyz[1], 1.0);
        if (c.xyz[2] >= 0) {
            EXPECT_NEAR(xyz.rgbBlue, c.xyz[2], 1.5);   // the reference was rounded before scaling
        }
    }
}

TEST(ColourSpace, RoundTripsStayClose)
{
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                const RGBQUAD c = Rgb(r, g, b);
                using Conv = RGBQUAD (*)(RGBQUAD);
                const std::pair<Conv, Conv> pairs[] = {{PxImage::RGBtoHSL, PxImage::HSLtoRGB},
                                                       {PxImage::RGBtoYUV, PxImage::YUVtoRGB},
                                                       {PxImage::RGBtoYIQ, PxImage::YIQtoRGB},
                                                       {PxImage::RGBtoXYZ, PxImage::XYZtoRGB}};
                for (const auto& pair : pairs) {
                    if (pair.first == pairs[2].first && !FitsYiq(r, g, b))
                        continue;
                    const int tol = pair.first == pairs[0].first ? kHslRoundTrip : kRoundTrip;
                    const RGBQUAD back = pair.second(pair.first(c));
                    ASSERT_NEAR(back.rgbRed, r, tol) << r << "," << g << "," << b;
                    ASSERT_NEAR(back.rgbGreen, g, tol) << r << "," << g << "," << b;
                    ASSERT_NEAR(back.rgbBlue, b, tol) << r << "," << g << "," << b;
                }
            }
}

TEST(ColourSpace, ExamplesHoldExactly)
{
    RGBQUAD hsl = PxImage::RGBtoHSL(Rgb(100, 100, 100));
    EXPECT_EQ(hsl.rgbRed, 170);
    EXPECT_EQ(hsl.rgbGreen, 0);
    EXPECT_EQ(hsl.rgbBlue, 100);
    RGBQUAD back = PxImage::HSLtoRGB(hsl);
    EXPECT_EQ(back.rgbRed, 100);
    EXPECT_EQ(back.rgbGreen, 100);
    EXPECT_EQ(back.rgbBlue, 100);
    back = PxImage::HSLtoRGB(PxImage::RGBtoHSL(Rgb(255, 255, 255)));
    EXPECT_EQ(back.rgbRed + back.rgbGreen + back.rgbBlue, 3 * 255);
    EXPECT_EQ(PxImage::RGBtoHSL(Rgb(255, 0, 50)).rgbRed, 248);   // -8 wraps modulo 256

    const RGBQUAD yuv = PxImage::RGBtoYUV(Rgb(255, 255, 255));
    EXPECT_EQ(yuv.rgbRed, 255);
    EXPECT_EQ(yuv.rgbGreen, 128);
    EXPECT_EQ(yuv.rgbBlue, 128);
    back = PxImage::YUVtoRGB(yuv);
    EXPECT_EQ(back.rgbRed + back.rgbGreen + back.rgbBlue, 3 * 255);
    EXPECT_EQ(yuv.rgbReserved, 0);

    // Every grey keeps its level as Y (no level lost to binary rounding before truncation).
    for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(PxImage::RGBtoYUV(Rgb(v, v, v)).rgbRed, v);
        ASSERT_EQ(PxImage::RGBtoYIQ(Rgb(v, v, v)).rgbRed, v);
    }

    EXPECT_FLOAT_EQ(PxImage::HueToRGB(0.2f, 0.8f, 400.0f), 0.2f + 0.6f * 40.0f / 60.0f);
    EXPECT_FLOAT_EQ(PxImage::HueToRGB(0.2f, 0.8f, -30.0f), 0.2f);
}

TEST(ColourSpace, LabMatchesPublishedSrgbValues)
{
    struct LabCase {
        double r, g, b, L, a, bb;
    };
    // CIE Lab (D65) of sRGB colours as published by colour-science references.
    const LabCase cases[] = {
        {0, 0, 0, 0.0, 0.0, 0.0},
        {255, 255, 255, 100.0, 0.0, 0.0},
        {255, 0, 0, 53.24, 80.09, 67.20},
        {0, 255, 0, 87.73, -86.18, 83.18},
        {0, 0, 255, 32.30, 79.19, -107.86},
        {128, 128, 128, 53.59, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        double L, a, b;
        PxImage::RGBtoLab(c.r, c.g, c.b, &L, &a, &b);
        EXPECT_NEAR(L, c.L, 0.1) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(a, c.a, 0.3) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(b, c.bb, 0.3) << c.r << "," << c.g << "," << c.b;
    }
    double L, a, b;
    PxImage::RGBtoLab(255, 255, 255, &L, &a, &b);
    EXPECT_NEAR(a, 0.0, 0.05);
    EXPECT_NEAR(b, 0.0, 0.05);
}

TEST(ColourSpace, ConvertImageThereAndBack)
{
    PxImage img;   // large enough for the rows to be split across cores
    pxtest::MakeRgb(img, 400, 300, [](long x, long y) {
        return Rgb(pxtest::Texture(x, y, 0), pxtest::Texture(x, y, 1), pxtest::Texture(x, y, 2));
    });
    const PxImage original(img);
    for (long space = 1; space <= 4; ++space) {
        PxImage work(original);
        ASSERT_TRUE(work.ConvertColorSpace(space, 0));
        const RGBQUAD expect = [&] {
            RGBQUAD c = original.GetPixelColor(7, 9, false);
            switch (space) {
            case 1: return PxImage::RGBtoHSL(c);
            case 2: return PxImage::RGBtoYUV(c);
            case 3: return PxImage::RGBtoYIQ(c);
            default: return PxImage::RGBtoXYZ(c);
            }
        }();
        const RGBQUAD got = work.GetPixelColor(7, 9, false);
        EXPECT_EQ(got.rgbRed, expect.rgbRed);
        EXPECT_EQ(got.rgbGreen, expect.rgbGreen);
        EXPECT_EQ(got.rgbBlue, expect.rgbBlue);
        ASSERT_TRUE(work.ConvertColorSpace(0, space));
        const int tol = space == 1 ? kHslRoundTrip : kRoundTrip;
        for (long y = 0; y < 300; ++y)
            for (long x = 0; x < 400; ++x) {
                const RGBQUAD a = original.GetPixelColor(x, y, false), b = work.GetPixelColor(x, y, false);
                if (space == 3 && !FitsYiq(a.rgbRed, a.rgbGreen, a.rgbBlue))
                    continue;
                ASSERT_NEAR(a.rgbRed, b.rgbRed, tol) << space;
                ASSERT_NEAR(a.rgbGreen, b.rgbGreen, tol) << space;
                ASSERT_NEAR(a.rgbBlue, b.rgbBlue, tol) << space;
            }
    }
}

TEST(ColourSpace, ConvertImageRefusals)
{
    PxImage empty;
    EXPECT_FALSE(empty.ConvertColorSpace(1, 0));

    PxImage img;
    pxtest::MakeRgb(img, 4, 4, [](long x, long y) { return Rgb(int(x * 60), int(y * 60), 9); });
    const PxImage original(img);
    EXPECT_TRUE(img.ConvertColorSpace(1, 1));
    EXPECT_TRUE(img.ConvertColorSpace(7, 7));
    EXPECT_FALSE(img.ConvertColorSpace(1, 5));
    EXPECT_STREQ(img.GetLastError(), "ConvertColorSpace: unknown source colorspace");
    EXPECT_FALSE(img.ConvertColorSpace(-1, 0));
    EXPECT_STREQ(img.GetLastError(), "ConvertColorSpace: unknown destination colorspace");
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 4; ++x)
            EXPECT_EQ(img.GetPixelColor(x, y, false).rgbRed, original.GetPixelColor(x, y, false).rgbRed);
}

TEST(ColourSpace, ConvertIndexedGoesThroughNearestEntry)
{
    PxImage img;
    ASSERT_NE(img.Create(4, 1, 8), nullptr);
    img.SetGrayRamp();
    for (long x = 0; x < 4; ++x)
        img.SetPixelIndex(x, 0, BYTE(x * 80));
    ASSERT_TRUE(img.ConvertColorSpace(2, 0));
    // Grey in YUV is (Y, 128, 128): the nearest grey entry of the ramp is (Y+128+128)/3 away
    // from the original index; all that matters is that the index now names that entry.
    for (long x = 0; x < 4; ++x) {
        const RGBQUAD yuv = PxImage::RGBtoYUV(Rgb(int(x * 80), int(x * 80), int(x * 80)));
        const int expect = (yuv.rgbRed + yuv.rgbGreen + yuv.rgbBlue + 1) / 3;
        EXPECT_NEAR(img.GetPixelIndex(x, 0), expect, 1);
    }
}
