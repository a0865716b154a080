// Retouch brushes, selection-edge smoothing, levels and the radial distortions.
#include "PixelOpsTestUtil.h"

#include <vector>

#include <cmath>

using pxtest::Rgb;

TEST(RedEyeRemove, CentreOnlyAndWeighted)
{
    PxImage img;
    pxtest::MakeRgb(img, 40, 40, [](long, long) { return Rgb(220, 60, 90); });
    EXPECT_EQ(img.RedEyeRemove(20, 20, 10), 1);
    EXPECT_EQ(img.GetPixelColor(20, 20).rgbRed, 60);
    EXPECT_EQ(img.GetPixelColor(20, 20).rgbGreen, 60);
    EXPECT_EQ(img.GetPixelColor(29, 20).rgbRed, 220);   // r from the centre (within the circle)
    EXPECT_EQ(img.GetPixelColor(31, 20).rgbRed, 220);   // outside the circle
    const BYTE mid = img.GetPixelColor(24, 20).rgbRed;
    EXPECT_GT(mid, 60);
    EXPECT_LT(mid, 220);
    PxImage empty;
    EXPECT_EQ(empty.RedEyeRemove(1, 1, 1), 0);
}

TEST(SpotRemove, ReplacesOnlyWhatDiffers)
{
    PxImage img;
    pxtest::MakeRgb(img, 30, 30, [](long x, long y) { return Rgb(180 + int(x % 2), 140, 120); });
    const PxImage flat(img);
    EXPECT_EQ(img.SpotRemove(15, 15, 6), 1);
    EXPECT_EQ(pxtest::RawTopDown(img, 3), pxtest::RawTopDown(flat, 3));

    img.SetPixelColor(15, 15, Rgb(40, 20, 20));
    img.SetPixelColor(16, 14, Rgb(40, 20, 20));
    EXPECT_EQ(img.SpotRemove(15, 15, 6), 1);
    EXPECT_EQ(img.GetPixelColor(15, 15).rgbRed, 180);   // the border average, (180+181)/2 truncated
    EXPECT_EQ(img.GetPixelColor(16, 14).rgbGreen, 140);
    EXPECT_EQ(img.GetPixelColor(3, 3).rgbRed, flat.GetPixelColor(3, 3).rgbRed);
}

TEST(BlurBrush, StrengthPicksTheKernelAndSelectionEndsEmpty)
{
    PxImage img;
    pxtest::MakeRgb(img, 30, 30, [](long x, long y) { return Rgb(int((x * 37 + y * 11) % 256), 90, 90); });
    const PxImage before(img);
    img.SelectionAddRect(RECT{0, 0, 29, 29});
    EXPECT_EQ(img.BlurBrush(15, 15, 5, 0.0), 1);
    EXPECT_EQ(pxtest::RawTopDown(img, 3), pxtest::RawTopDown(before, 3));
    ASSERT_TRUE(img.SelectionIsValid());
    RECT box;
    img.SelectionGetBox(box);
    EXPECT_EQ(box.right, 0);   // empty box

    // Strength 5.9 uses the 7x7 kernel of truncation 5, only inside the circle.
    PxImage brushed(before), reference(before);
    EXPECT_EQ(brushed.BlurBrush(15, 15, 5, 5.9), 1);
    int32_t k[49];
    for (int i = 0; i < 49; ++i)
        k[i] = 1;
    const int32_t first[7] = {0, 1, 2, 3, 2, 1, 0};
    std::copy(first, first + 7, k);
    ASSERT_TRUE(reference.Filter(k, 7, 49, 0));
    EXPECT_EQ(brushed.GetPixelColor(15, 15).rgbRed, reference.GetPixelColor(15, 15).rgbRed);
    EXPECT_EQ(brushed.GetPixelColor(12, 17).rgbRed, reference.GetPixelColor(12, 17).rgbRed);
    EXPECT_EQ(brushed.GetPixelColor(2, 2).rgbRed, before.GetPixelColor(2, 2).rgbRed);
}

TEST(SmoothSelectionEdge, ChangesOnlyNearTheEdge)
{
    PxImage img;
    pxtest::MakeRgb(img, 40, 40, [](long x, long y) { return Rgb(int((x * 53 + y * 29) % 256), 10, 200); });
    const PxImage before(img);
    EXPECT_FALSE(img.SmoothSelectionEdge(2));   // no selection
    img.SelectionAddRect(RECT{10, 10, 29, 29});
    ASSERT_TRUE(img.SmoothSelectionEdge(2));
    // Far inside and far outside stay; the edge column is the mean of its 3x3 neighbourhood.
    EXPECT_EQ(img.GetPixelColor(20, 20).rgbRed, before.GetPixelColor(20, 20).rgbRed);
    EXPECT_EQ(img.GetPixelColor(2, 2).rgbRed, before.GetPixelColor(2, 2).rgbRed);
    long sum = 0;
    for (long y = 19; y <= 21; ++y)
        for (long x = 9; x <= 11; ++x)
            sum += before.GetPixelColor(x, y).rgbRed;
    EXPECT_EQ(img.GetPixelColor(10, 20).rgbRed, sum / 9);
    EXPECT_TRUE(img.SelectionIsValid());
}

TEST(AdjustLevels, TableAndProgress)
{
    PxImage img;
    pxtest::MakeRgb(img, 256, 1, [](long x, long) { return Rgb(int(x), int(x), int(255 - x)); });
    const PxImage before(img);
    img.AdjustLevels(0, 255, 0, 255);
    EXPECT_EQ(pxtest::RawTopDown(img, 3), pxtest::RawTopDown(before, 3));
    EXPECT_LE(img.GetProgress(), 50);
    img.AdjustLevels(100, 100, 0, 255);
    EXPECT_EQ(img.GetPixelColor(99, 0).rgbRed, 0);
    EXPECT_EQ(img.GetPixelColor(100, 0).rgbRed, 255);
    PxImage mid(before);
    mid.AdjustLevels(50, 150, 20, 220);
    EXPECT_EQ(mid.GetPixelColor(100, 0).rgbGreen, 120);
    EXPECT_EQ(mid.GetPixelColor(10, 0).rgbGreen, 20);
    EXPECT_EQ(mid.GetPixelColor(200, 0).rgbGreen, 220);
}

// Every pixel of every effect against the source point worked out from its formula: distance
// d from the centre along the pixel's own angle (punch r^2 / R, pinch sqrt(R r), twirl r with the
// angle turned by r / amount), the cylinder's unrolled angle and radius, the bathroom's column
// shift; points at or beyond the radius read the outside point (-1, -1).
TEST(Distort, EveryTypeReadsItsSourcePoint)
{
    PxImage src;
    pxtest::MakeRgb(src, 64, 48, [](long x, long y) { return Rgb(int(x * 3), int(y * 5), int((x + y) % 200)); });
    const long cx = 32, cy = 24;
    struct { long type, radius; float amount; } cases[] = {
        {0, 0, 100.0f}, {0, 20, 100.0f}, {1, 0, 100.0f}, {2, 0, 100.0f}, {2, 25, 7.0f},
        {3, 0, 100.0f}, {3, 30, 100.0f}, {4, 0, 1.0f}, {-1, 0, 1.0f},
    };
    for (auto k : cases) {
        PxImage img(src);
        ASSERT_TRUE(img.Distort(k.type, k.radius, k.amount));
        const double R = k.radius ? double(k.radius) : double(long(std::sqrt(32.0 * 32.0 + 24.0 * 24.0)));
        for (long y = 0; y < 48; ++y)
            for (long x = 0; x < 64; ++x) {
                const double dx = double(cx - x), dy = double(cy - y), r = std::sqrt(dx * dx + dy * dy);
                long tx = -1, ty = -1;
                if (k.type >= 4) {
                    tx = x + x % 32 - 16;
                    ty = y;
                } else if (r < R) {
                    double a = std::atan2(dy, dx);
                    if (k.type == 3) {
                        tx = long(std::fabs(a * 64.0 * 0.15915494580678602));
                        ty = long(std::fabs(48.0 * r / R));
                    } else {
                        const double d = k.type == 0 ? r * r / R : k.type == 1 ? std::sqrt(R * r)
                                                               : k.type == 2 ? r : 1.0;
                        if (k.type == 2)
                            a += r / k.amount;
                        tx = cx - long(d * std::cos(a));
                        ty = cy - long(d * std::sin(a));
                    }
                }
                const RGBQUAD want = src.GetPixelColor(tx, ty, false), got = img.GetPixelColor(x, y, false);
                ASSERT_EQ((std::vector<int>{got.rgbRed, got.rgbGreen, got.rgbBlue}),
                          (std::vector<int>{want.rgbRed, want.rgbGreen, want.rgbBlue}))
                    << "type " << k.type << " radius " << k.radius << " at " << x << "," << y;
            }
    }
}

TEST(Distort, RadiusBathroomAndIdentityTwirl)
{
    // Bathroom: column x reads column x + (x mod 32) - 16 of the same row.
    PxImage img;
    pxtest::MakeRgb(img, 200, 100, [](long x, long y) { return Rgb(int(x), int(y), 7); });
    PxImage bath(img);
    ASSERT_TRUE(bath.Distort(4, 0, 1.0f));
    EXPECT_EQ(bath.GetPixelColor(16, 50).rgbRed, 16);
    EXPECT_EQ(bath.GetPixelColor(31, 50).rgbRed, 46);
    EXPECT_EQ(bath.GetPixelColor(40, 50).rgbRed, 32);
    EXPECT_EQ(bath.GetPixelColor(40, 50).rgbGreen, 50);

    // A twirl whose turn is negligible maps every pixel inside the radius onto itself (within
    // the one pixel that truncating d cos and d sin can cost): neither mirrored nor shifted.
    PxImage twirl(img);
    ASSERT_TRUE(twirl.Distort(2, 0, 1e9f));
    long same = 0;
    for (long y = 0; y < 100; ++y)
        for (long x = 0; x < 200; ++x)
            same += std::abs(twirl.GetPixelColor(x, y).rgbRed - int(x)) <= 1 &&
                    std::abs(twirl.GetPixelColor(x, y).rgbGreen - int(y)) <= 1;
    EXPECT_GT(same, 200 * 100 * 95 / 100);

    // Pinch with the automatic radius trunc(sqrt(100^2 + 50^2)) = 111 keeps the centre.
    PxImage pinch(img);
    ASSERT_TRUE(pinch.Distort(1, 0, 0.0f));
    EXPECT_EQ(pinch.GetPixelColor(100, 50).rgbRed, 100);
    EXPECT_NE(pxtest::RawTopDown(pinch, 3), pxtest::RawTopDown(img, 3));
    PxImage empty;
    EXPECT_FALSE(empty.Distort(0));
}
