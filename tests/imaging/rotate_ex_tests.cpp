// Interpolated rotation and skew: ImageMagick's trimmed size, the layer kept in place, the
// right-angle shortcuts, and the skew's identity.
#include "PixelOpsTestUtil.h"
#include "ops/PointSampler.h"

#include <cmath>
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

// An opaque picture turned with a transparent outside: every pixel whose whole neighbourhood
// comes from inside the picture stays fully opaque, whatever the interpolation. Inside means
// here: every pixel within 7 of it (the widest kernel reaches 6) is at least half covered.
TEST(RotateEx, InteriorOfAnOpaquePictureStaysOpaque)
{
    for (const SIZE size : {SIZE{90, 70}, SIZE{388, 244}})
    for (int method = PXI_NEAREST; method <= PXI_POWER; ++method) {
        PxImage img;
        pxtest::MakeRgb(img, size.cx, size.cy, [](long x, long y) {
            return Rgb(pxtest::Texture(x, y, 0), 255, pxtest::Texture(x, y, 2));
        });
        ASSERT_TRUE(img.RotateEx(30.0f, nullptr, PxInterpolation(method), PXOF_TRANSPARENT));
        const long w = long(img.GetWidth()), h = long(img.GetHeight());
        auto covered = [&](long x, long y) { return x >= 0 && y >= 0 && x < w && y < h && img.AlphaGet(x, y) >= 128; };
        long interior = 0, below = 0, notWhite = 0;
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                bool inside = true;
                for (long dy = -7; dy <= 7 && inside; ++dy)
                    for (long dx = -7; dx <= 7 && inside; ++dx)
                        inside = covered(x + dx, y + dy);
                if (!inside)
                    continue;
                ++interior;
                below += img.AlphaGet(x, y) != 255;
                notWhite += img.GetPixelColor(x, y, false).rgbGreen != 255;
            }
        EXPECT_GT(interior, 1500) << method;
        EXPECT_EQ(below, 0) << "interpolation " << method << " at " << size.cx << "x" << size.cy
                            << ": interior pixels below full alpha";
        // Sinc, Bessel, Gaussian and Hanning weights do not sum to one: their colours keep the
        // plain weighted sum; every other kernel keeps a full channel full.
        const bool unitWeights = method != PXI_SINC && method != PXI_BESSEL && method != PXI_GAUSSIAN &&
                                 method != PXI_HANNING;
        if (unitWeights) {
            EXPECT_EQ(notWhite, 0) << "interpolation " << method << " at " << size.cx << "x" << size.cy
                                   << ": a full channel came out below 255";
        }
    }
}

// A 30-degree turn in place against ImageMagick's distortion with the same cubic, pixel by pixel
// wherever the whole neighbourhood lies inside the picture (ImageMagick rounds, this library
// truncates: one step apart at most). The turn in place goes about the point half the size away
// from the centre of the bottom-left pixel: (31, 23) in ImageMagick's top-down pixel-edge terms.
TEST(RotateEx, ThirtyDegreesMatchMagicksCubicDistortion)
{
    if (!pxtest::HaveMagick())
        GTEST_SKIP() << "ImageMagick is not installed";
    const long w = 61, h = 47;
    PxImage src;
    pxtest::MakeRgb(src, w, h, [](long x, long y) {
        return Rgb(int(x * 4), int(y * 5), int(128 + 100 * std::sin(double(x + y) / 5.0)));
    });
    const std::vector<BYTE> magick =
        pxtest::Magick(src, 3, "-virtual-pixel black -interpolate catrom -filter point -distort SRT '31,23 1 30'");
    ASSERT_EQ(magick.size(), size_t(w * h * 3));
    PxImage img(src);
    RGBQUAD black = Rgb(0, 0, 0);
    ASSERT_TRUE(img.RotateEx(30.0f, nullptr, PXI_CATROM, PXOF_COLOR, &black, false, true));
    ASSERT_EQ(long(img.GetWidth()), w);
    ASSERT_EQ(long(img.GetHeight()), h);
    const std::vector<BYTE> ours = pxtest::RawTopDown(img, 3);
    // Inside: source point at least 2 pixels from every edge.
    const double a = 30.0 * std::acos(-1.0) / 180.0, cx = 31.0, cy = 23.0;
    long compared = 0, worst = 0;
    for (long row = 0; row < h; ++row)
        for (long x = 0; x < w; ++x) {
            const double dx = x + 0.5 - cx, dy = row + 0.5 - cy;
            const double sx = cx + dx * std::cos(a) + dy * std::sin(a), sy = cy - dx * std::sin(a) + dy * std::cos(a);
            if (sx < 2.5 || sy < 2.5 || sx > w - 2.5 || sy > h - 2.5)
                continue;
            ++compared;
            for (int c = 0; c < 3; ++c) {
                const size_t i = size_t((row * w + x) * 3 + c);
                worst = std::max(worst, long(std::abs(int(ours[i]) - int(magick[i]))));
            }
        }
    EXPECT_GT(compared, 1000);
    EXPECT_LE(worst, 1);
}

// Fixed-point sampling against the exact rules: points inside, on the edges, beyond them and far
// out, under every rule, with and without alpha, for each kernel it takes.
TEST(SamplePointsNear, WithinOneLevelOfExactSampling)
{
    for (bool withAlpha : {false, true}) {
        PxImage src;
        pxtest::MakeRgb(src, 37, 23, [](long x, long y) {
            return Rgb(pxtest::Texture(x, y, 0), pxtest::Texture(x, y, 1), pxtest::Texture(x, y, 2));
        });
        if (withAlpha) {
            src.AlphaCreate(255);
            for (long y = 0; y < 23; ++y)
                for (long x = 0; x < 37; ++x)
                    src.AlphaSet(x, y, BYTE((x * 29 + y * 13) & 255));
        }
        std::vector<float> xs, ys;
        for (float y = -6.3f; y < 30.0f; y += 0.77f)
            for (float x = -5.1f; x < 44.0f; x += 0.61f) {
                xs.push_back(x);
                ys.push_back(y);
            }
        xs.push_back(-4000.7f);
        ys.push_back(9000.2f);
        const RGBQUAD grey = Rgb(90, 90, 90);
        for (PxInterpolation m : {PXI_BICUBIC, PXI_BICUBIC2, PXI_BSPLINE, PXI_CATROM, PXI_MITCHELL, PXI_HERMITE,
                                  PXI_QUADRATIC})
            for (PxOverflow of : {PXOF_EDGE, PXOF_WRAP, PXOF_MIRROR, PXOF_COLOR, PXOF_TRANSPARENT}) {
                std::vector<RGBQUAD> exact(xs.size()), near(xs.size());
                pointsample::SamplePoints(src, m, of, &grey, xs.data(), ys.data(), long(xs.size()), exact.data());
                pointsample::SamplePointsNear(src, m, of, &grey, xs.data(), ys.data(), long(xs.size()), near.data());
                int worst = 0;
                for (size_t i = 0; i < xs.size(); ++i) {
                    const BYTE* a = &exact[i].rgbBlue;
                    const BYTE* b = &near[i].rgbBlue;
                    for (int c = 0; c < (withAlpha ? 4 : 3); ++c)
                        worst = std::max(worst, std::abs(int(a[c]) - int(b[c])));
                }
                EXPECT_LE(worst, 1) << "method " << int(m) << " rule " << int(of) << " alpha " << withAlpha;
            }
    }
}
