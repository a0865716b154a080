// Numbers from outside (NaN, infinities, values far beyond any picture) reaching the public
// operations: each is refused and leaves the picture as it was, or is brought into range and
// gives what the nearest sensible call gives.
#include "PixelOpsTestUtil.h"

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

using pxtest::Rgb;

namespace {

// NaN answers false to every ordered comparison, so a range check written as "too small or too
// large" lets it pass. That is why it has cases of its own beside the infinities.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Op = std::function<bool(PxImage&)>;

// One row of the table. Both calls run on separate pictures with the same content, and their
// results are brought to bool so that they can be compared; operations that return a number or
// pointer are wrapped with "!= 0".
struct ArgCase {
    const char* name;
    Op extreme;
    Op sensible;   // null: the call must be refused and change nothing
};

// Builds the same picture at each call, which lets two calls stand for "before" and "expected".
// Red grows by 11 per column up to 242 and green by 15 per row up to 240, so a shifted or mirrored
// result differs from the original.
PxImage Picture()
{
    PxImage img;
    pxtest::MakeRgb(img, 23, 17, [](long x, long y) {
        return Rgb(int(x * 11), int(y * 15), int((x * y) % 256));
    });
    return img;
}

// Compares size, depth and the three colours. The fourth byte of a colour and the alpha mask take
// no part in the result.
bool SamePixels(const PxImage& a, const PxImage& b)
{
    // The sizes have to agree before the loop, because it reads both pictures at coordinates taken
    // from the first.
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetBpp() != b.GetBpp())
        return false;
    for (long y = 0; y < long(a.GetHeight()); ++y)
        for (long x = 0; x < long(a.GetWidth()); ++x) {
            const RGBQUAD p = a.GetPixelColor(x, y, false), q = b.GetPixelColor(x, y, false);
            if (p.rgbRed != q.rgbRed || p.rgbGreen != q.rgbGreen || p.rgbBlue != q.rgbBlue)
                return false;
        }
    return true;
}

// Nine equal weights for a 3 x 3 kernel; with the divisor 9 they give the mean. The case that
// passes LONG_MAX as the size still has only these nine, so it must be refused before the kernel
// is read.
const int32_t kBox[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};

// Where a twin is given, it uses numbers that are still far outside the 23 x 17 picture but fit
// ordinary arithmetic, such as 100000 for LONG_MAX as a coordinate. ShiftRGB shows the limits
// directly: LONG_MAX, LONG_MIN and 300 must act as 255, -255 and 255.
const ArgCase kCases[] = {
    {"RotateExNaN", [](PxImage& i) { return i.RotateEx(kNaN); }, nullptr},
    {"RotateExInfinity", [](PxImage& i) { return i.RotateEx(-kInf); }, nullptr},
    {"GaussianBlurNaN", [](PxImage& i) { return i.GaussianBlur(kNaN); }, nullptr},
    {"GaussianBlurInfinity", [](PxImage& i) { return i.GaussianBlur(kInf); }, nullptr},
    {"GaussianBlurHuge", [](PxImage& i) { return i.GaussianBlur(1e30f); },
     [](PxImage& i) { return i.GaussianBlur(2000.0f); }},
    {"FilterHugeKernel", [](PxImage& i) { return i.Filter(kBox, LONG_MAX, 1, 0); }, nullptr},
    {"FilterHugeOffset", [](PxImage& i) { return i.Filter(kBox, 3, 9, LONG_MIN); },
     [](PxImage& i) { return i.Filter(kBox, 3, 9, -100000); }},
    {"CropRotatedNaN", [](PxImage& i) { return i.CropRotatedRectangle(2, 2, 8, 6, kNaN); }, nullptr},
    {"CropRotatedHugeSize", [](PxImage& i) { return i.CropRotatedRectangle(2, 2, LONG_MAX, LONG_MAX, 0.3f); },
     nullptr},
    {"CropRotatedHugeCorner", [](PxImage& i) { return i.CropRotatedRectangle(LONG_MIN, 2, 8, 6, 0.3f); }, nullptr},
    {"DistortNaN", [](PxImage& i) { return i.Distort(2, 0, kNaN); }, nullptr},
    {"DistortHugeRadius", [](PxImage& i) { return i.Distort(1, LONG_MAX, 1.0f); },
     [](PxImage& i) { return i.Distort(1, 1L << 28, 1.0f); }},
    {"SkewNaN", [](PxImage& i) { return i.Skew(kNaN, 0.0f, 3, 4, false); }, nullptr},
    {"SkewInfinityInterpolated", [](PxImage& i) { return i.Skew(0.5f, kInf, 3, 4, true); }, nullptr},
    {"SkewHugeGainAndPivot", [](PxImage& i) { return i.Skew(3e30f, 0.0f, LONG_MIN, 0, false); },
     [](PxImage& i) { return i.Skew(float(1L << 28), 0.0f, -(1L << 28), 0, false); }},
    {"RedEyeFarAway", [](PxImage& i) { return i.RedEyeRemove(LONG_MAX, LONG_MIN, 5) != 0; },
     [](PxImage& i) { return i.RedEyeRemove(100000, -100000, 5) != 0; }},
    {"SpotFarAway", [](PxImage& i) { return i.SpotRemove(LONG_MAX, 3, 5) != 0; },
     [](PxImage& i) { return i.SpotRemove(100000, 3, 5) != 0; }},
    {"BlurBrushFarAwayNaN", [](PxImage& i) { return i.BlurBrush(LONG_MIN, 4, 5, std::nan("")) != 0; },
     [](PxImage& i) { return i.BlurBrush(-100000, 4, 5, 0.0) != 0; }},
    {"BlurBrushHugeStrength", [](PxImage& i) { return i.BlurBrush(10, 8, 4, 1e300) != 0; },
     [](PxImage& i) { return i.BlurBrush(10, 8, 4, 2.0) != 0; }},
    {"AlphaBrushFarAway", [](PxImage& i) { return i.AlphaBrush(LONG_MAX, LONG_MIN, 5, -1, 2); },
     [](PxImage& i) { return i.AlphaBrush(100000, -100000, 5, -1, 2); }},
    {"ColorizeNaN", [](PxImage& i) { return i.Colorize(40, 200, kNaN); }, nullptr},
    {"LightHuge", [](PxImage& i) { return i.Light(LONG_MAX, LONG_MAX); },
     [](PxImage& i) { return i.Light(1L << 24, 1L << 24); }},
    {"LightHugeNegative", [](PxImage& i) { return i.Light(LONG_MIN, LONG_MIN); },
     [](PxImage& i) { return i.Light(-(1L << 24), -(1L << 24)); }},
    {"SaturateHugeHsl", [](PxImage& i) { return i.Saturate(LONG_MAX, 1); },
     [](PxImage& i) { return i.Saturate(255, 1); }},
    {"SaturateHugeYuv", [](PxImage& i) { return i.Saturate(LONG_MAX, 2); },
     [](PxImage& i) { return i.Saturate(1L << 24, 2); }},
    {"ShiftRGBHuge", [](PxImage& i) { return i.ShiftRGB(LONG_MAX, LONG_MIN, 300); },
     [](PxImage& i) { return i.ShiftRGB(255, -255, 255); }},
};

class OutlandishArguments : public ::testing::TestWithParam<ArgCase> {};

TEST_P(OutlandishArguments, AreRefusedOrClamped)
{
    const ArgCase& c = GetParam();
    PxImage img = Picture();
    // Copied before the call, since a refused operation is judged by the picture it leaves behind.
    const PxImage before(img);
    const bool changed = c.extreme(img);
    // A std::function made from nullptr tests as false. Calling it would throw, so this branch has
    // to return before the comparison below.
    if (!c.sensible) {
        EXPECT_FALSE(changed);
        EXPECT_TRUE(SamePixels(img, before));
        return;
    }
    PxImage expected = Picture();
    // The return values must agree too, whichever they are: if the sensible call reports false,
    // the extreme one has to do the same.
    EXPECT_EQ(changed, c.sensible(expected));
    EXPECT_TRUE(SamePixels(img, expected));
}

// The case name becomes the end of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Operations, OutlandishArguments, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
