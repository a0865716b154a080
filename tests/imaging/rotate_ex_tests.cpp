// Interpolated rotation and skew: ImageMagick's trimmed size, the layer kept in place, the
// right-angle shortcuts, and the skew's identity.
#include "PixelOpsTestUtil.h"

#include <cstring>
#include <fstream>
#include <sstream>

using pxtest::Rgb;

namespace {

// Width and height of ImageMagick's -background none -rotate result, trimmed to its pixels that
// are at least half opaque: ImageMagick leaves a one-pixel antialiased rim of faint pixels on
// every side, which our interpolation does not produce.
bool MagickRotatedSize(long w, long h, double angle, long& outW, long& outH)
{
    const std::string out = pxtest::TempPath("size.txt");
    const std::string cmd = "/usr/bin/convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                            " xc:red -background none -rotate " + std::to_string(angle) +
                            " -channel A -threshold 50% +channel -trim -format '%w %h' info: > " + out;
    if (std::system(cmd.c_str()) != 0)
        return false;
    std::ifstream f(out);
    f >> outW >> outH;
    std::remove(out.c_str());
    return bool(f);
}

}  // namespace

TEST(RotateEx, TrimmedSizeMatchesMagickAndLayerKeepsItsCentre)
{
    if (!pxtest::HaveMagick())
        GTEST_SKIP() << "ImageMagick is not installed";
    long mw = 0, mh = 0;
    ASSERT_TRUE(MagickRotatedSize(100, 50, 45.0, mw, mh));

    PxImage img;
    pxtest::MakeRgb(img, 100, 50, [](long x, long y) { return Rgb(int(x * 2), int(y * 4), 90); });
    img.SetLeftTop(300, 200, 200, 100);   // display size twice the pixel size
    img.SetShowZoom(2.0);
    RECT before{};
    img.GetLayerRect(before, false, true);
    const PxTextInfo textBefore = *img.GetTextInfo();
    ASSERT_TRUE(img.RotateEx(45.0f, nullptr, PXI_BILINEAR, PXOF_TRANSPARENT));
    EXPECT_NEAR(long(img.GetWidth()), mw, 1);
    EXPECT_NEAR(long(img.GetHeight()), mh, 1);
    RECT after{};
    img.GetLayerRect(after, false, true);
    EXPECT_EQ(after.right - after.left, long(2 * 2 * img.GetWidth()));   // ratio 2, zoom 2
    EXPECT_DOUBLE_EQ(img.GetShowZoom(), 2.0);
    EXPECT_NEAR((after.left + after.right) / 2, (before.left + before.right) / 2, 1);
    EXPECT_NEAR((after.top + after.bottom) / 2, (before.top + before.bottom) / 2, 1);
    EXPECT_EQ(std::memcmp(&textBefore, img.GetTextInfo(), sizeof(PxTextInfo)), 0);
    // The corners came from outside the picture: transparent.
    EXPECT_EQ(img.AlphaGet(0, 0), 0);
    EXPECT_GE(img.AlphaGet(long(img.GetWidth()) / 2, long(img.GetHeight()) / 2), 250);
}

TEST(RotateEx, RightAnglesTakeTheExactTurns)
{
    PxImage img;
    pxtest::MakeRgb(img, 7, 4, [](long x, long y) { return Rgb(int(x * 30), int(y * 60), 5); });
    img.SetLeftTop(11, 12, 0, 0);
    PxImage turned(img), right(img);
    ASSERT_TRUE(turned.RotateEx(90.0f));
    ASSERT_TRUE(right.RotateRight(nullptr));
    EXPECT_EQ(pxtest::RawTopDown(turned, 3), pxtest::RawTopDown(right, 3));
    int left = 0, top = 0;
    turned.GetLeftTop(left, top);
    EXPECT_EQ(left, 11);
    EXPECT_EQ(top, 12);
    PxImage same(img);
    ASSERT_TRUE(same.RotateEx(0.0f));
    EXPECT_EQ(pxtest::RawTopDown(same, 3), pxtest::RawTopDown(img, 3));
}

TEST(RotateEx, KeepSizeFillsTheCornersWithTheOverflow)
{
    PxImage img;
    pxtest::MakeRgb(img, 40, 30, [](long, long) { return Rgb(200, 10, 10); });
    RGBQUAD blue = Rgb(0, 0, 255);
    ASSERT_TRUE(img.RotateEx(30.0f, nullptr, PXI_BILINEAR, PXOF_COLOR, &blue, true, true));
    EXPECT_EQ(img.GetWidth(), 40u);
    EXPECT_EQ(img.GetHeight(), 30u);
    EXPECT_EQ(img.GetPixelColor(0, 0).rgbBlue, 255);
    EXPECT_EQ(img.GetPixelColor(20, 15).rgbRed, 200);
}

TEST(RotateEx, EscapeLeavesDefinedRows)
{
    PxImage img;
    pxtest::MakeRgb(img, 40, 30, [](long, long) { return Rgb(200, 100, 50); });
    img.AlphaCreate(255);
    img.SetEscape(1);
    ASSERT_TRUE(img.RotateEx(30.0f, nullptr, PXI_BILINEAR, PXOF_TRANSPARENT));
    // Nothing was turned: the rows are defined, black and transparent.
    for (long y = 0; y < long(img.GetHeight()); ++y)
        for (long x = 0; x < long(img.GetWidth()); ++x) {
            ASSERT_EQ(img.GetPixelColor(x, y, false).rgbRed, 0);
            ASSERT_EQ(img.AlphaGet(x, y), 0);
        }
}

TEST(Skew, ZeroGainsChangeNothing)
{
    PxImage img;
    pxtest::MakeRgb(img, 20, 10, [](long x, long y) { return Rgb(int(x * 9), int(y * 20), 3); });
    PxImage skewed(img);
    ASSERT_TRUE(skewed.Skew(0.0f, 0.0f, 3, 4, false));
    EXPECT_EQ(pxtest::RawTopDown(skewed, 3), pxtest::RawTopDown(img, 3));
    // A horizontal gain of 1 about row 0 shifts row y by y columns.
    ASSERT_TRUE(skewed.Skew(1.0f, 0.0f, 0, 0, false));
    EXPECT_EQ(skewed.GetPixelColor(2, 5).rgbRed, img.GetPixelColor(7, 5).rgbRed);
    PxImage smooth(img);
    ASSERT_TRUE(smooth.Skew(0.0f, 0.0f, 0, 0, true));
    EXPECT_EQ(pxtest::RawTopDown(smooth, 3), pxtest::RawTopDown(img, 3));
}
