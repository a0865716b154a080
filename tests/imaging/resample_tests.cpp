// Resampling and interpolation: resizes against ImageMagick's filters, and the sampling rules
// (kernels, outside points, area averages) on small hand-checked pictures.
#include "PxImage.h"
#include "support/MagickPicture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

// A smooth picture (gradients and waves) with a little noise, so kernels are compared on
// content where they agree rather than on clamping of wild overshoots.
PxImage Smooth(long w, long h, bool alpha = false)
{
    PxImage img(DWORD(w), DWORD(h), 24);
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 rng(3);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            // The amplitudes keep each channel within a byte, so the casts below do not wrap: red
            // stays in 38 to 218, green below 255, and blue between 20 and 214 with its noise of 0
            // to 4.
            const double r = 128 + 90 * std::sin(x * 0.31) * std::cos(y * 0.17);
            const double g = 255.0 * x / w;
            const double b = 40 + 150.0 * y / h + 20 * std::sin((x + y) * 0.5);
            img.SetPixelColor(x, y, RGBQUAD{BYTE(b + rng() % 5), BYTE(g), BYTE(r), 0});
        }
    // Unlike the colours, alpha is not smooth: it wraps at 256, so in row 0 it goes from 252 at x
    // = 36 to 3 at x = 37. Kernels therefore meet hard steps in this channel.
    if (alpha) {
        img.AlphaCreate(255);
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x)
                img.AlphaSet(x, y, BYTE((x * 7 + y * 3) & 255));
    }
    return img;
}

PxImage Noise(long w, long h)
{
    PxImage img(DWORD(w), DWORD(h), 24);
    std::mt19937 rng(11);
    // The braces fix the order of the draws: blue, green, then red for each pixel, row by row.
    // Reordering them would change the picture.
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            img.SetPixelColor(x, y, RGBQUAD{BYTE(rng()), BYTE(rng()), BYTE(rng()), 0});
    return img;
}

MagickPicture Magick(const PxImage& img, const std::string& args)
{
    MagickPicture out;
    std::string error;
    // A fatal assertion needs a function returning void, so a failed conversion is only recorded
    // here. The caller still gets the picture and goes on to compare it.
    EXPECT_TRUE(MagickConvert(PictureOf(img), args, out, error)) << error;
    return out;
}

// ---- Against ImageMagick ----

TEST(Resample, AreaHalvingMatchesBoxFilter)
{
    const PxImage src = Noise(64, 46);
    const MagickPicture box = Magick(src, "-filter Box -resize 50%");
    // Without a destination the resize replaces the picture itself, so each call gets its own copy
    // of the source.
    PxImage area(src), areaEx(src);
    ASSERT_TRUE(area.Resample(32, 23, 0));
    // One level of slack covers truncation against rounding: a block summing to 403 has the mean
    // 100.75, which gives 100 here and 101 in ImageMagick.
    EXPECT_LE(LargestDifference(area, box), 1);
    // A cubic method is named, yet the result is held to the plain box average: when reducing,
    // ResampleEx averages the area under each pixel.
    ASSERT_TRUE(areaEx.ResampleEx(32, 23, PXI_BICUBIC2, PXOF_EDGE));
    EXPECT_LE(LargestDifference(areaEx, box), 1);
}

TEST(Resample, AreaThirdMatchesBoxFilter)
{
    const PxImage src = Noise(63, 45);
    // The exclamation mark forces the exact size. Both factors are 3, so each result pixel covers
    // one whole 3x3 block.
    const MagickPicture box = Magick(src, "-filter Box -resize 21x15!");
    PxImage area(src);
    ASSERT_TRUE(area.Resample(21, 15, 0));
    EXPECT_LE(LargestDifference(area, box), 1);
}

TEST(Resample, AreaAverageIsTheTruncatedBlockMean)
{
    PxImage img = Noise(100, 100);
    // The resize below overwrites img, so the block sums need this untouched copy.
    const PxImage src(img);
    ASSERT_TRUE(img.Resample(50, 50, 0));
    for (long y = 0; y < 50; ++y)
        for (long x = 0; x < 50; ++x) {
            int sum = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    sum += src.GetPixelColor(2 * x + dx, 2 * y + dy).rgbGreen;
            // Integer division drops the fraction, so a sum of 403 must give 100. Equality is
            // required, and rounding to nearest would fail here.
            ASSERT_EQ(img.GetPixelColor(x, y).rgbGreen, sum * 1000 / 4000) << x << "," << y;
        }
}

// Enlarging by 2 with each method against the ImageMagick filter of the same weights.
// ImageMagick renormalises its weights at the edges where we repeat the edge pixel, so
// `border` destination pixels along each edge are left out; our sums truncate, its round.
struct FilterCase {
    // Becomes the suffix of the generated test name, so it must be unique among the cases and made
    // of letters and digits.
    const char* name;
    PxInterpolation method;
    // ImageMagick settings placed before the resize operator, since they affect only the operators
    // after them.
    const char* filter;
    long border;
    // Largest difference allowed in a channel, in levels of 0 to 255.
    int tolerance;
};

class EnlargeLikeMagick : public ::testing::TestWithParam<FilterCase> {};

TEST_P(EnlargeLikeMagick, WithinTolerance)
{
    const FilterCase& c = GetParam();
    PxImage img = Smooth(48, 36);
    // Must be computed before ResampleEx, which replaces the 48x36 picture that ImageMagick has to
    // start from.
    const MagickPicture expected = Magick(img, std::string(c.filter) + " -resize 96x72!");
    ASSERT_TRUE(img.ResampleEx(96, 72, c.method, PXOF_EDGE));
    const int diff = LargestDifference(img, expected, c.border);
    // A negative result would pass the upper bound below, so it is ruled out separately.
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, c.tolerance);
}

// Borders count destination pixels: a six-lobed Lanczos reaches 6 source pixels, which is 12 after
// doubling. Box has tolerance 0 because it copies single pixels and has nothing to round. The
// half-strength cubic and Catmull-Rom have the same weights, so both are compared with Catrom.
INSTANTIATE_TEST_SUITE_P(
    Methods, EnlargeLikeMagick,
    ::testing::Values(FilterCase{"Bilinear", PXI_BILINEAR, "-filter Triangle", 0, 1},
                      FilterCase{"BSpline", PXI_BSPLINE, "-filter Spline", 0, 1},
                      FilterCase{"CubicA1", PXI_BICUBIC, "-filter Cubic -define filter:b=0 -define filter:c=1", 2, 1},
                      FilterCase{"CubicHalf", PXI_BICUBIC2, "-filter Catrom", 0, 1},
                      FilterCase{"Lanczos6", PXI_LANCZOS, "-filter Lanczos -define filter:lobes=6", 12, 1},
                      FilterCase{"Box", PXI_BOX, "-filter Box", 0, 0},
                      FilterCase{"Hermite", PXI_HERMITE, "-filter Hermite", 0, 1},
                      FilterCase{"Gaussian", PXI_GAUSSIAN, "-filter Gaussian", 0, 1},
                      FilterCase{"Quadratic", PXI_QUADRATIC, "-filter Quadratic", 0, 1},
                      FilterCase{"Mitchell", PXI_MITCHELL, "-filter Mitchell", 0, 1},
                      FilterCase{"CatmullRom", PXI_CATROM, "-filter Catrom", 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResampleEx, LargePicturesOnSeveralThreadsGiveTheSamplesOfOnePoint)
{
    // The row paths must give exactly what sampling each point on its own gives.
    const PxImage src = Smooth(300, 220, true);
    for (PxInterpolation m : {PXI_BILINEAR, PXI_BICUBIC, PXI_LANCZOS}) {
        PxImage big;
        // The result goes to big, so src keeps its pixels for the point samples below and for the
        // next method.
        ASSERT_TRUE(const_cast<PxImage&>(src).ResampleEx(700, 500, m, PXOF_MIRROR, &big));
        // These stay floats because the comparison is byte for byte, and a scale of other
        // precision could move a sample slightly.
        const float xs = 300.0f / 700.0f, ys = 220.0f / 500.0f;
        for (long y : {0L, 1L, 7L, 250L, 498L, 499L})
            for (long x : {0L, 2L, 350L, 697L, 699L}) {
                // Pixel centres map to pixel centres. Column 0 reads 0.5 * 0.4286 - 0.5 = -0.286
                // and column 699 reads 299.286, past the last column 299, so the first and last
                // samples also exercise the mirror rule.
                const RGBQUAD e = src.GetPixelColorInterpolated((x + 0.5f) * xs - 0.5f, (y + 0.5f) * ys - 0.5f, m,
                                                                PXOF_MIRROR);
                const RGBQUAD g = big.GetPixelColor(x, y);
                ASSERT_EQ(0, memcmp(&e, &g, 4)) << int(m) << " at " << x << "," << y;
            }
    }
}

TEST(ResampleEx, ReductionsStayWithinOneLevelOfTheAreaAverageOfEachPoint)
{
    // Whole and fractional factors, on a picture large enough to split over threads, under each
    // repeating rule; the last columns and rows reach the edge.
    const PxImage src = Noise(601, 433);
    struct Case {
        long w, h;
        PxOverflow of;
    };
    // The last case shrinks about 16.2 times across but only 1.005 times down, so the two axes
    // need very different areas.
    for (const Case c : {Case{300, 216, PXOF_EDGE}, Case{200, 144, PXOF_WRAP}, Case{223, 160, PXOF_MIRROR},
                         Case{37, 431, PXOF_EDGE}}) {
        PxImage small;
        ASSERT_TRUE(const_cast<PxImage&>(src).ResampleEx(c.w, c.h, PXI_BICUBIC, c.of, &small));
        const float xs = 601.0f / float(c.w), ys = 433.0f / float(c.h);
        // The largest difference is collected and checked once per case, so a failure gives one
        // message instead of one per pixel.
        int worst = 0;
        for (long y = 0; y < c.h; ++y)
            for (long x = 0; x < c.w; ++x) {
                // The area is centred on the mapped pixel centre and is one destination pixel in
                // size. For 601 to 300 columns, column 0 is centred at 0.502 and is 2.003 wide.
                const RGBQUAD e = src.GetAreaColorInterpolated((x + 0.5f) * xs - 0.5f, (y + 0.5f) * ys - 0.5f, xs,
                                                               ys, PXI_BICUBIC, c.of);
                const RGBQUAD g = small.GetPixelColor(x, y);
                worst = std::max({worst, std::abs(e.rgbBlue - g.rgbBlue), std::abs(e.rgbGreen - g.rgbGreen),
                                  std::abs(e.rgbRed - g.rgbRed)});
            }
        EXPECT_LE(worst, 1) << c.w << "x" << c.h;
    }
}

TEST(Interpolation, NeighbourhoodsLeavingThePictureReadWhatTheRuleRepeats)
{
    // A picture padded by 8 pixels that hold what each repeating rule puts there: sampling the
    // padded picture inside must give what sampling the small one across its border gives.
    const long w = 23, h = 17, pad = 8;
    const PxImage src = Smooth(w, h, true);
    for (PxOverflow rule : {PXOF_WRAP, PXOF_EDGE, PXOF_MIRROR}) {
        // The padding must hold the widest neighbourhood used. Six-lobed Lanczos at x = 23.25
        // reads columns 18 to 29, and at y = -1.625 it starts at row -7; the padded picture spans
        // columns -8 to 30 and rows -8 to 24. Wider kernels or farther points need more.
        PxImage padded(DWORD(w + 2 * pad), DWORD(h + 2 * pad), 24);
        padded.AlphaCreate(255);
        for (long y = -pad; y < h + pad; ++y)
            for (long x = -pad; x < w + pad; ++x) {
                // MapOutsidePoint changes both coordinates in place. Each axis goes through its
                // own call with a partner of 0, which is inside the picture, so x and y are mapped
                // independently.
                long mx = x, ty = 0, sx = 0, my = y;
                src.MapOutsidePoint(mx, ty, rule);
                src.MapOutsidePoint(sx, my, rule);
                padded.SetPixelColor(x + pad, y + pad, src.GetPixelColor(mx, my));
                padded.AlphaSet(x + pad, y + pad, src.AlphaGet(mx, my));
            }
        for (PxInterpolation m : {PXI_BICUBIC, PXI_MITCHELL, PXI_LANCZOS})
            // Exact after adding pad, and each neighbourhood meets the picture in both directions
            // (one wholly outside moves the point itself instead).
            for (float y : {-1.625f, 0.25f, 8.5f, 15.75f, 17.5f})
                for (float x : {-1.375f, -0.5f, 0.0f, 11.125f, 21.875f, 23.25f}) {
                    const RGBQUAD e = padded.GetPixelColorInterpolated(x + pad, y + pad, m, rule);
                    const RGBQUAD g = src.GetPixelColorInterpolated(x, y, m, rule);
                    // All four bytes are compared, so alpha must follow the same outside rule as
                    // the colours.
                    ASSERT_EQ(0, memcmp(&e, &g, 4)) << int(rule) << " " << int(m) << " at " << x << "," << y;
                }
    }
}

// ---- Resizes ----

TEST(Resample, SameSizeAndBadSizes)
{
    PxImage img = Noise(8, 6);
    const PxImage before(img);
    EXPECT_TRUE(img.Resample(8, 6, 0));
    EXPECT_EQ(0, memcmp(img.GetBits(), before.GetBits(), before.GetHeader().biSizeImage));
    PxImage copy;
    // With a destination, an unchanged size must still produce a picture there.
    EXPECT_TRUE(img.Resample(8, 6, 0, &copy));
    EXPECT_EQ(copy.GetWidth(), 8u);
    EXPECT_FALSE(img.Resample(0, 6, 0));
    EXPECT_FALSE(img.Resample(-4, 6, 0));
    // Reads the error left by the negative width just above, so no other call may come between
    // them.
    EXPECT_STREQ(img.GetLastError(), PXERR_MAX_MEMORY);
    EXPECT_FALSE(img.ResampleEx(-4, 6));
    // The refused sizes must leave the picture as it was.
    EXPECT_EQ(img.GetWidth(), 8u);
    PxImage empty;
    EXPECT_FALSE(empty.Resample(4, 4, 0));
}

TEST(Resample, NearestAndAlphaFromTheNearestPixel)
{
    PxImage img(2, 2, 24);
    img.SetPixelColor(0, 0, RGB(10, 0, 0));
    img.SetPixelColor(1, 0, RGB(20, 0, 0));
    img.SetPixelColor(0, 1, RGB(30, 0, 0));
    img.SetPixelColor(1, 1, RGB(40, 0, 0));
    img.AlphaCreate(0);
    img.AlphaSet(1, 1, 99);
    // Alpha is 99 in one corner and 0 elsewhere, so any blending would show as a value in between.
    // The two alpha checks hold for every mode.
    for (int mode : {0, 1, 2}) {
        PxImage big;
        ASSERT_TRUE(img.Resample(4, 4, mode, &big));
        EXPECT_EQ(big.AlphaGet(3, 3), 99) << mode;
        EXPECT_EQ(big.AlphaGet(1, 1), 0) << mode;
        if (mode == 1) {
            // Nearest halves the coordinates and drops the fraction: (1, 2) reads (0, 1), which is
            // 30, and (3, 1) reads (1, 0), which is 20.
            EXPECT_EQ(big.GetPixelColor(1, 2).rgbRed, 30);
            EXPECT_EQ(big.GetPixelColor(3, 1).rgbRed, 20);
        }
    }
    // Bilinear on pixel corners: x = 1 lies half-way between columns 0 and 1.
    PxImage corners;
    ASSERT_TRUE(img.Resample(4, 4, 0, &corners));
    EXPECT_EQ(corners.GetPixelColor(1, 0).rgbRed, 15);
    // Half-way on both axes: (10 + 20 + 30 + 40) / 4 = 25.
    EXPECT_EQ(corners.GetPixelColor(1, 1).rgbRed, 25);
    // Position 1.5 lies past the last column and row, so the edge pixel is repeated and 40 comes
    // back unmixed.
    EXPECT_EQ(corners.GetPixelColor(3, 3).rgbRed, 40);
}

TEST(Resample, IndexedPicturesKeepTheirPalette)
{
    PxImage img(6, 6, 8);
    img.SetGrayRamp();
    for (long y = 0; y < 6; ++y)
        for (long x = 0; x < 6; ++x)
            img.SetPixelIndex(x, y, BYTE(x * 40));
    ASSERT_TRUE(img.Resample(3, 3, 0));
    EXPECT_EQ(img.GetBpp(), 8);
    EXPECT_TRUE(img.IsGrayScale());
    // Column 1 takes the index of column 2, 2 * 40 = 80. Averaging columns 2 and 3 would give 100,
    // so this shows that indices are picked and not mixed.
    EXPECT_EQ(img.GetPixelIndex(1, 1), 80);
    ASSERT_TRUE(img.ResampleEx(6, 6, PXI_BILINEAR, PXOF_EDGE));
    EXPECT_EQ(img.GetBpp(), 8);
}

TEST(Resample, ResultDropsLayersAndKeepsLayerFields)
{
    PxImage img = Noise(10, 10);
    img.LayerCreate(-1);
    img.SetLeftTop(3, 4, 50, 60);
    ASSERT_TRUE(img.ResampleEx(5, 5, PXI_BICUBIC, PXOF_EDGE));
    EXPECT_EQ(img.GetNumLayers(), 0);
    // The display width stays at 50 although the picture is now 5 pixels wide.
    EXPECT_EQ(img.GetInfo().nShowWidth, 50);
    ASSERT_TRUE(img.Resample(20, 20, 1));
    EXPECT_EQ(img.GetInfo().nLeft, 3);
}

TEST(ResampleEx, EnlargingTwoByTwoRepeatsOrMixesTheEdge)
{
    PxImage img(2, 2, 24);
    img.FillColor(RGB(0, 0, 0));
    PxImage edge, white;
    ASSERT_TRUE(img.ResampleEx(4, 4, PXI_BILINEAR, PXOF_EDGE, &edge));
    // No colour is passed, so the outside counts as white.
    ASSERT_TRUE(img.ResampleEx(4, 4, PXI_BILINEAR, PXOF_COLOR, &white));
    EXPECT_EQ(edge.GetPixelColor(0, 0).rgbRed, 0);
    // Sample -0.25 has a quarter of its weight on the white outside, in each direction.
    const RGBQUAD corner = white.GetPixelColor(0, 0);
    // The black inside keeps 0.75 * 0.75 = 0.5625 of the weight, leaving 255 * 0.4375 = 111.56 for
    // white, truncated to 111.
    EXPECT_EQ(corner.rgbRed, BYTE(255.0f * (1.0f - 0.75f * 0.75f)));
    // Pixel 1 samples at 0.25, between columns 0 and 1, so no white is mixed in.
    EXPECT_EQ(white.GetPixelColor(1, 1).rgbRed, 0);
}

// ---- Sampling ----

TEST(Interpolated, IntegerPositions)
{
    PxImage img = Noise(9, 9);
    const RGBQUAD p = img.GetPixelColor(4, 4);
    const RGBQUAD bilinear = img.GetPixelColorInterpolated(4.0f, 4.0f, PXI_BILINEAR, PXOF_EDGE);
    EXPECT_EQ(0, memcmp(&p, &bilinear, 3));
    const RGBQUAD lanczos = img.GetPixelColorInterpolated(4.0f, 4.0f, PXI_LANCZOS, PXOF_EDGE);
    // Sinc weights at whole distances are zero only up to float rounding, so one level of slack is
    // allowed.
    EXPECT_NEAR(lanczos.rgbRed, p.rgbRed, 1);
    const RGBQUAD hann = img.GetPixelColorInterpolated(4.0f, 4.0f, PXI_HANNING, PXOF_EDGE);
    EXPECT_EQ(hann.rgbRed, p.rgbRed);

    // Cubic B-spline at a pixel: weights 1/6, 4/6, 1/6 on each axis.
    float expected = 0.0f;
    // The weights sum to 1. The middle pixel gets 4/9 of the total and each corner 1/36.
    const float w[3] = {1.0f / 6, 4.0f / 6, 1.0f / 6};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            expected += w[j] * w[i] * img.GetPixelColor(3 + i, 3 + j).rgbGreen;
    EXPECT_NEAR(img.GetPixelColorInterpolated(4.0f, 4.0f, PXI_BSPLINE, PXOF_EDGE).rgbGreen, expected, 1.0);
}

struct OutsideCase {
    PxOverflow overflow;
    long x, y;        // a point outside
    long sx, sy;      // the pixel it reads
};

class Outside : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(Outside, ReadsTheMappedPixel)
{
    const OutsideCase& c = GetParam();
    PxImage img = Noise(5, 4);
    const RGBQUAD a = img.GetPixelColorAnywhere(c.x, c.y, c.overflow);
    const RGBQUAD b = img.GetPixelColor(c.sx, c.sy);
    EXPECT_EQ(0, memcmp(&a, &b, 3));
    // The nearest-pixel sample rounds by trunc(x + 0.5), which takes -1 to 0: only points past
    // the far edges read the same place.
    if (c.x >= 0 && c.y >= 0) {
        const RGBQUAD n = img.GetPixelColorInterpolated(float(c.x), float(c.y), PXI_NEAREST, c.overflow);
        EXPECT_EQ(0, memcmp(&n, &b, 3));
    }
}

// On the 5x4 picture, wrap takes column 12 to 2 and row -5 to 3. Mirror differs by side: before
// the start, -1 reads 1 and -2 reads 2, without repeating pixel 0; past the end, column 5 reads 4
// and 7 reads 2, so the last column is repeated.
INSTANTIATE_TEST_SUITE_P(Overflow, Outside,
                         ::testing::Values(OutsideCase{PXOF_WRAP, -1, 0, 4, 0}, OutsideCase{PXOF_WRAP, 12, -5, 2, 3},
                                           OutsideCase{PXOF_EDGE, -3, 9, 0, 3}, OutsideCase{PXOF_MIRROR, -1, 0, 1, 0},
                                           OutsideCase{PXOF_MIRROR, 5, 4, 4, 3}, OutsideCase{PXOF_MIRROR, 7, -2, 2, 2}));

TEST(Outside, ColourBackgroundAndTransparent)
{
    PxImage img = Noise(5, 4);
    // The fields run blue, green, red, reserved: this is pure red with 7 in the alpha byte.
    const RGBQUAD red = {0, 0, 255, 7};
    RGBQUAD c = img.GetPixelColorAnywhere(-1, 2, PXOF_COLOR, &red);
    EXPECT_EQ(c.rgbRed, 255);
    EXPECT_EQ(c.rgbReserved, 7);
    c = img.GetPixelColorAnywhere(-1, 2, PXOF_BACKGROUND);   // no transparent index: white
    EXPECT_EQ(c.rgbGreen, 255);
    EXPECT_EQ(c.rgbReserved, 0);
    img.SetTransIndex(0);
    img.SetTransColor(RGBQUAD{1, 2, 3, 0});
    // With a transparent index set, the background is the transparent colour, whose red is 3, and
    // no longer white.
    c = img.GetPixelColorAnywhere(9, 9, PXOF_BACKGROUND);
    EXPECT_EQ(c.rgbRed, 3);
    img.AlphaCreate(255);
    c = img.GetPixelColorAnywhere(9, 9, PXOF_TRANSPARENT, &red);
    EXPECT_EQ(c.rgbRed, 255);
    // The supplied colour is kept, but its alpha of 7 is replaced by 0.
    EXPECT_EQ(c.rgbReserved, 0);
    // Far outside, the kernels answer with the rule's colour.
    c = img.GetPixelColorInterpolated(-50.0f, 2.0f, PXI_CATROM, PXOF_TRANSPARENT, &red);
    EXPECT_EQ(c.rgbReserved, 0);
    // The results of these last two calls are not compared. They only have to return for positions
    // beyond the range of an integer and for a position that is not a number.
    c = img.GetPixelColorInterpolated(1e30f, -1e30f, PXI_BILINEAR, PXOF_WRAP);
    c = img.GetPixelColorInterpolated(NAN, 2.0f, PXI_LANCZOS, PXOF_MIRROR);
}

TEST(AreaColor, SmallAreaIsOneSampleAndThreeByThreeIsTheMean)
{
    PxImage img = Noise(9, 9);
    const RGBQUAD one = img.GetAreaColorInterpolated(3.3f, 4.6f, 1.0f, 1.0f, PXI_BILINEAR, PXOF_EDGE);
    const RGBQUAD sample = img.GetPixelColorInterpolated(3.3f, 4.6f, PXI_BILINEAR, PXOF_EDGE);
    EXPECT_EQ(0, memcmp(&one, &sample, 4));
    int sum = 0;
    for (int j = 3; j <= 5; ++j)
        for (int i = 3; i <= 5; ++i)
            sum += img.GetPixelColor(i, j).rgbBlue;
    // A 3x3 area centred on pixel 4 spans 2.5 to 5.5, which is exactly pixels 3 to 5 on each axis.
    EXPECT_NEAR(img.GetAreaColorInterpolated(4.0f, 4.0f, 3.0f, 3.0f, PXI_BILINEAR, PXOF_EDGE).rgbBlue, sum / 9.0, 1.0);
}

TEST(Geometry, PointsAndRectangles)
{
    EXPECT_FLOAT_EQ(PxPointF(0, 0).Distance(PxPointF(3, 4)), 5.0f);
    const PxRectF a(0, 0, 4, 2), b(1, 1, 6, 6);
    const PxRectF c = a.CrossSection(b);
    // The overlap runs from (1, 1) to (4, 2), so its surface is 3 * 1 and its centre has x = 2.5.
    EXPECT_FLOAT_EQ(c.Surface(), 3.0f);
    EXPECT_FLOAT_EQ(c.Center().x, 2.5f);
    // These rectangles are apart on both axes. Plain subtraction would give sides of -1 and -3,
    // whose product is a false surface of 3, so an empty overlap has to be recognised.
    EXPECT_FLOAT_EQ(a.CrossSection(PxRectF(5, 5, 6, 6)).Surface(), 0.0f);
}

TEST(Accumulate, AddsWeightedChannels)
{
    // Red starts at 1 to show that the call adds to the totals and does not overwrite them: 1 +
    // 0.5 * 30 = 16.
    float r = 1, g = 0, b = 0, a = 0;
    PxImage::AccumulateWeightedColor(RGBQUAD{10, 20, 30, 40}, 0.5f, r, g, b, a);
    EXPECT_FLOAT_EQ(r, 16.0f);
    EXPECT_FLOAT_EQ(g, 10.0f);
    EXPECT_FLOAT_EQ(b, 5.0f);
    EXPECT_FLOAT_EQ(a, 20.0f);
}

} // namespace
