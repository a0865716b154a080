// Neighbourhood filters: ImageMagick agreement on interior pixels, and the exact small cases.
#include "PixelOpsTestUtil.h"

#include "PxRandom.h"

#include <functional>
#include <algorithm>
#include <cstring>
#include <vector>

using pxtest::Rgb;

namespace {

// Large enough that the loops split their rows across cores.
constexpr long W = 301, H = 247;

void Busy(PxImage& img)
{
    pxtest::MakeRgb(img, W, H, [](long x, long y) {
        return Rgb(pxtest::Texture(x, y, 0), pxtest::Texture(x, y, 1), pxtest::Texture(x, y, 2));
    });
}

void BusyGrey(PxImage& img)
{
    pxtest::MakeGrey(img, W, H, [](long x, long y) { return pxtest::Texture(x, y, 1); });
}

// Compares our picture with ImageMagick's raw output on the pixels at least `margin` from every
// edge: each byte must lie within lo..hi of ours (magick - ours).
void ExpectInterior(const PxImage& ours, const std::vector<BYTE>& magick, int bytes, long margin, int lo, int hi)
{
    const std::vector<BYTE> mine = pxtest::RawTopDown(ours, bytes);
    ASSERT_EQ(mine.size(), magick.size());
    const long w = ours.GetWidth(), h = ours.GetHeight();
    long bad = 0;
    for (long row = margin; row < h - margin; ++row)
        for (long x = margin; x < w - margin; ++x)
            for (int c = 0; c < bytes; ++c) {
                const size_t i = size_t((row * w + x) * bytes + c);
                const int d = int(magick[i]) - int(mine[i]);
                if ((d < lo || d > hi) && bad++ < 5)
                    ADD_FAILURE() << "row " << row << " x " << x << " channel " << c << ": magick "
                                  << int(magick[i]) << " ours " << int(mine[i]);
            }
    EXPECT_EQ(bad, 0);
}

struct MagickCase {
    const char* name;
    int bytes;                     // 1 grey, 3 colour
    std::function<bool(PxImage&)> ours;
    const char* magick;
    long margin;
    int lo, hi;
};

class FilterVsMagick : public testing::TestWithParam<MagickCase> {};

const int32_t kLaplaceSharpen[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
const int32_t kGauss3[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
const int32_t kGauss5[25] = {0, 1, 2, 1, 0, 1, 3, 4, 3, 1, 2, 4, 8, 4, 2, 1, 3, 4, 3, 1, 0, 1, 2, 1, 0};

}  // namespace

TEST_P(FilterVsMagick, InteriorAgrees)
{
    if (!pxtest::HaveMagick())
        GTEST_SKIP() << "ImageMagick is not installed";
    const MagickCase& c = GetParam();
    PxImage img;
    if (c.bytes == 1)
        BusyGrey(img);
    else
        Busy(img);
    const std::vector<BYTE> magick = pxtest::Magick(img, c.bytes, c.magick);
    ASSERT_TRUE(c.ours(img)) << img.GetLastError();
    ExpectInterior(img, magick, c.bytes, c.margin, c.lo, c.hi);
}

// ImageMagick rounds a divided sum where we truncate, hence 0..1 for the kernels with a divisor.
INSTANTIATE_TEST_SUITE_P(Kernels, FilterVsMagick, testing::Values(
    MagickCase{"SharpenColour", 3, [](PxImage& i) { return i.Filter(kLaplaceSharpen, 3, 1, 0); },
               "-morphology Convolve '3x3: 0,-1,0 -1,5,-1 0,-1,0'", 1, 0, 0},
    MagickCase{"SharpenGrey", 1, [](PxImage& i) { return i.Filter(kLaplaceSharpen, 3, 1, 0); },
               "-morphology Convolve '3x3: 0,-1,0 -1,5,-1 0,-1,0'", 1, 0, 0},
    MagickCase{"Gauss3", 3, [](PxImage& i) { return i.Filter(kGauss3, 3, 16, 0); },
               "-define convolve:scale=! -morphology Convolve '3x3: 1,2,1 2,4,2 1,2,1'", 1, 0, 1},
    MagickCase{"Gauss5Grey", 1, [](PxImage& i) { return i.Filter(kGauss5, 5, 52, 0); },
               "-define convolve:scale=! -morphology Convolve "
               "'5x5: 0,1,2,1,0 1,3,4,3,1 2,4,8,4,2 1,3,4,3,1 0,1,2,1,0'", 2, 0, 1},
    MagickCase{"Erode", 3, [](PxImage& i) { return i.Erode(3); }, "-morphology Erode Square:1", 1, 0, 0},
    MagickCase{"DilateGrey", 1, [](PxImage& i) { return i.Dilate(3); }, "-morphology Dilate Square:1", 1, 0, 0},
    MagickCase{"MedianGrey", 1, [](PxImage& i) { return i.Median(3); }, "-statistic Median 3x3", 1, 0, 0},
    MagickCase{"GaussianBlur5", 3, [](PxImage& i) { return i.GaussianBlur(5.0f); }, "-gaussian-blur 5x2.75", 5, -2, 2},
    MagickCase{"GaussianBlur20Grey", 1, [](PxImage& i) { return i.GaussianBlur(20.0f); },
               "-gaussian-blur 20x10.25", 20, -2, 2}),
    [](const testing::TestParamInfo<MagickCase>& info) { return std::string(info.param.name); });

TEST(Filter, RenormalisesAtTheBorder)
{
    const int32_t ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    PxImage one;
    pxtest::MakeRgb(one, 1, 1, [](long, long) { return Rgb(10, 130, 250); });
    ASSERT_TRUE(one.Filter(ones, 3, 9, 0));
    EXPECT_EQ(one.GetPixelColor(0, 0).rgbRed, 10);
    EXPECT_EQ(one.GetPixelColor(0, 0).rgbBlue, 250);

    // Bottom-left corner: the four neighbours inside are each weighted by their own entry.
    const int32_t k[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};   // first row weights the row below
    for (int grey = 0; grey < 2; ++grey) {
        PxImage img;
        auto v = [](long x, long y) { return BYTE(10 + x * 20 + y * 50); };
        if (grey)
            pxtest::MakeGrey(img, 4, 4, v);
        else
            pxtest::MakeRgb(img, 4, 4, [&](long x, long y) { return Rgb(v(x, y), v(x, y), v(x, y)); });
        ASSERT_TRUE(img.Filter(k, 3, 3, 0));
        // Inside: (0,0) entry 5, (1,0) entry 6, (0,1) entry 8, (1,1) entry 9; Ksumcur 28, Ksumtot 45.
        const long sum = 5 * 10 + 6 * 30 + 8 * 60 + 9 * 80;
        EXPECT_EQ(img.GetPixelColor(0, 0).rgbGreen, BYTE(std::min(255L, (sum * 45) / (28 * 3)))) << grey;
    }
}

TEST(Filter, KernelRowsRunBottomUp)
{
    // Emboss: 127 on flat ground, 127 + upper-left - lower-right on an edge.
    const int32_t emboss[9] = {0, 0, -1, 0, 0, 0, 1, 0, 0};
    PxImage img;
    auto v = [](long x, long y) { return BYTE(x * 9 + y * 31); };
    pxtest::MakeGrey(img, 6, 6, v);
    ASSERT_TRUE(img.Filter(emboss, 3, 0, 127));
    // Upper-left as seen is (x - 1, y + 1) in bottom-up rows, lower-right (x + 1, y - 1).
    EXPECT_EQ(img.GetPixelIndex(2, 2), 127 + v(1, 3) - v(3, 1));

    PxImage flat;
    pxtest::MakeRgb(flat, 5, 5, [](long, long) { return Rgb(90, 90, 90); });
    PxImage edge(flat);
    ASSERT_TRUE(flat.Filter(emboss, 3, 0, 127));
    EXPECT_EQ(flat.GetPixelColor(2, 2).rgbRed, 127);
    const int32_t edgeKernel[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
    ASSERT_TRUE(edge.Filter(edgeKernel, 3, -1, 255));
    for (long y = 0; y < 5; ++y)
        for (long x = 0; x < 5; ++x)
            ASSERT_EQ(edge.GetPixelColor(x, y).rgbGreen, 255);
}

TEST(Filter, SelectionLimitsTheChange)
{
    PxImage img;
    Busy(img);
    const PxImage before(img);
    RECT r{10, 10, 20, 20};   // top-down rows 10..20 of the picture
    ASSERT_TRUE(img.SelectionAddRect(r));
    ASSERT_TRUE(img.Median(3));
    long changedInside = 0;
    for (long y = 0; y < H; ++y)
        for (long x = 0; x < W; ++x) {
            const bool in = img.SelectionIsInside(x, y);
            const bool same = img.GetPixelColor(x, y).rgbRed == before.GetPixelColor(x, y).rgbRed;
            if (!in)
                ASSERT_TRUE(same) << x << "," << y;
            else
                changedInside += !same;
        }
    EXPECT_GT(changedInside, 0);
    EXPECT_TRUE(img.SelectionIsValid());
}

TEST(Filter, SmallWindows)
{
    // Erode size 2: the pixel, its left neighbour and the two pixels below them.
    PxImage img;
    pxtest::MakeGrey(img, 3, 3, [](long, long) { return BYTE(200); });
    img.SetPixelIndex(0, 0, 5);   // below-left of (1, 1)
    img.SetPixelIndex(2, 2, 7);   // upper-right: outside the window of (1, 1)
    ASSERT_TRUE(img.Erode(2));
    EXPECT_EQ(img.GetPixelIndex(1, 1), 5);
    EXPECT_EQ(img.GetPixelIndex(1, 2), 200);
    EXPECT_EQ(img.GetPixelIndex(2, 2), 7);

    // Median of the four pixels at a corner: count 4, position 2, the third darkest.
    PxImage corner;
    const BYTE levels[2][2] = {{40, 10}, {30, 20}};
    pxtest::MakeRgb(corner, 5, 5, [&](long x, long y) {
        const BYTE v = x < 2 && y < 2 ? levels[y][x] : 250;
        return Rgb(v, v, v);
    });
    ASSERT_TRUE(corner.Median(3));
    EXPECT_EQ(corner.GetPixelColor(0, 0).rgbRed, 30);

    PxImage flat;
    pxtest::MakeRgb(flat, 6, 4, [](long, long) { return Rgb(33, 66, 99); });
    ASSERT_TRUE(flat.Contour());
    EXPECT_EQ(flat.GetPixelColor(3, 2).rgbBlue, 255);
    PxImage step;
    pxtest::MakeGrey(step, 6, 4, [](long x, long) { return BYTE(x < 3 ? 50 : 200); });
    ASSERT_TRUE(step.Contour());
    EXPECT_EQ(step.GetPixelIndex(2, 1), 255 - 150);
    EXPECT_EQ(step.GetPixelIndex(3, 1), 255);
    ASSERT_TRUE(step.Edge(3));
}

// Every pixel of Erode, Dilate, Edge and Contour against the window rule worked out here: the
// offsets run from -(size div 2) to size - (size div 2) - 1, rows counted from the bottom, and
// neighbours outside the picture are skipped.
TEST(Filter, WindowOperationsOnEveryPixel)
{
    PxImage src;
    pxtest::MakeRgb(src, 29, 19, [](long x, long y) {
        return Rgb(int((x * 37 + y * 11) % 256), int((x * x + 3 * y) % 256), int((x * y * 5 + 17) % 256));
    });
    struct WindowCase {
        const char* name;
        long size;
        std::function<bool(PxImage&)> op;
        std::function<int(int self, int lo, int hi, int rise)> value;
    };
    const WindowCase cases[] = {
        {"Erode2", 2, [](PxImage& i) { return i.Erode(2); }, [](int, int lo, int, int) { return lo; }},
        {"Erode3", 3, [](PxImage& i) { return i.Erode(3); }, [](int, int lo, int, int) { return lo; }},
        {"Dilate2", 2, [](PxImage& i) { return i.Dilate(2); }, [](int, int, int hi, int) { return hi; }},
        {"Dilate4", 4, [](PxImage& i) { return i.Dilate(4); }, [](int, int, int hi, int) { return hi; }},
        {"Edge2", 2, [](PxImage& i) { return i.Edge(2); }, [](int, int lo, int hi, int) { return 255 - (hi - lo); }},
        {"Edge3", 3, [](PxImage& i) { return i.Edge(3); }, [](int, int lo, int hi, int) { return 255 - (hi - lo); }},
        {"Contour", 3, [](PxImage& i) { return i.Contour(); }, [](int, int, int, int rise) { return 255 - rise; }},
    };
    const long w = 29, h = 19;
    for (const WindowCase& c : cases) {
        PxImage img(src);
        ASSERT_TRUE(c.op(img)) << c.name;
        const long k2 = c.size / 2;
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    auto channel = [&](long px, long py) {
                        const RGBQUAD q = src.GetPixelColor(px, py, false);
                        return int(ch == 0 ? q.rgbRed : ch == 1 ? q.rgbGreen : q.rgbBlue);
                    };
                    const int self = channel(x, y);
                    int lo = 255, hi = 0, rise = 0;
                    for (long dy = -k2; dy < c.size - k2; ++dy)
                        for (long dx = -k2; dx < c.size - k2; ++dx) {
                            if (x + dx < 0 || y + dy < 0 || x + dx >= w || y + dy >= h)
                                continue;
                            const int v = channel(x + dx, y + dy);
                            lo = std::min(lo, v);
                            hi = std::max(hi, v);
                            rise = std::max(rise, v - self);
                        }
                    const RGBQUAD got = img.GetPixelColor(x, y, false);
                    const int g = ch == 0 ? got.rgbRed : ch == 1 ? got.rgbGreen : got.rgbBlue;
                    ASSERT_EQ(g, c.value(self, lo, hi, rise)) << c.name << " at " << x << "," << y << " channel " << ch;
                }
    }
}

TEST(Filter, JitterAndNoise)
{
    PxImage img;
    Busy(img);
    const PxImage before(img);
    ASSERT_TRUE(img.Jitter(0));
    for (long y = 0; y < H; ++y)
        for (long x = 0; x < W; ++x)
            ASSERT_EQ(img.GetPixelColor(x, y).rgbGreen, before.GetPixelColor(x, y).rgbGreen);

    // Every pixel takes the one two draws of the generator point at, rows from the bottom; alpha
    // travels with the pixel, and a point outside the picture keeps the pixel.
    PxImage moved(before);
    moved.AlphaCreate(255);
    for (long y = 0; y < H; ++y)
        for (long x = 0; x < W; ++x)
            moved.AlphaSet(x, y, BYTE(x * 7 + y));
    const PxImage unmoved(moved);
    const float unit = 3.0518509e-5f;
    PxSrand(1);
    ASSERT_TRUE(moved.Jitter(2));
    PxSrand(1);
    for (long y = 0; y < H; ++y)
        for (long x = 0; x < W; ++x) {
            const int r1 = PxRand(), r2 = PxRand();
            long nx = x + long((float(r1) * unit - 0.5f) * 2.0f * 2.0f);
            long ny = y + long((float(r2) * unit - 0.5f) * 2.0f * 2.0f);
            if (nx < 0 || ny < 0 || nx >= W || ny >= H) {
                nx = x;
                ny = y;
            }
            const RGBQUAD want = unmoved.GetPixelColor(nx, ny, false), got = moved.GetPixelColor(x, y, false);
            ASSERT_EQ((std::vector<int>{got.rgbRed, got.rgbGreen, got.rgbBlue}),
                      (std::vector<int>{want.rgbRed, want.rgbGreen, want.rgbBlue})) << x << "," << y;
            ASSERT_EQ(moved.AlphaGet(x, y), unmoved.AlphaGet(nx, ny)) << x << "," << y;
        }

    // Noise: one draw each for red, green and blue, scaled by the level and clamped.
    PxImage noisy(before);
    PxSrand(5);
    ASSERT_TRUE(noisy.Noise(50));
    PxSrand(5);
    auto shake = [&](int v) {
        const long d = long((float(PxRand()) * unit - 0.5f) * 50.0f);
        return int(std::clamp(long(v) + d, 0L, 255L));
    };
    long changed = 0;
    for (long y = 0; y < H; ++y)
        for (long x = 0; x < W; ++x) {
            const RGBQUAD c = before.GetPixelColor(x, y, false), got = noisy.GetPixelColor(x, y, false);
            const int r = shake(c.rgbRed), g = shake(c.rgbGreen), b = shake(c.rgbBlue);
            ASSERT_EQ((std::vector<int>{got.rgbRed, got.rgbGreen, got.rgbBlue}), (std::vector<int>{r, g, b}))
                << x << "," << y;
            changed += got.rgbRed != c.rgbRed;
        }
    EXPECT_GT(changed, W * H / 2);
}

TEST(GaussianBlur, KernelAndLine)
{
    PxImage img;
    float* k = nullptr;
    EXPECT_EQ(img.GaussianKernel(0.0f, &k), 1);
    EXPECT_FLOAT_EQ(k[0], 1.0f);
    delete[] k;
    const long n = img.GaussianKernel(5.0f, &k);
    EXPECT_EQ(n, 11);
    float sum = 0.0f;
    for (long i = 0; i < n; ++i)
        sum += k[i];
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(k[0], k[10]);

    // The blur of a picture equals BlurLine run over its rows and then its columns.
    PxImage pic;   // large enough for both passes to run on several cores
    const long pw = 400, ph = 300;
    pxtest::MakeRgb(pic, pw, ph, [](long x, long y) {
        return Rgb(pxtest::Texture(x, y, 0), pxtest::Texture(x, y, 1), pxtest::Texture(x, y, 2));
    });
    float* table = pic.GaussianLookupTable(k, n);
    std::vector<BYTE> rows(size_t(pic.GetRowSize()) * ph);
    for (long y = 0; y < ph; ++y)
        pic.BlurLine(table, k, n, pic.GetBits(DWORD(y)), rows.data() + y * pic.GetRowSize(), pw, 3);
    ASSERT_TRUE(pic.GaussianBlur(5.0f));
    std::vector<BYTE> col(ph * 3), out(ph * 3);
    for (long x = 0; x < pw; ++x) {
        for (long y = 0; y < ph; ++y)
            std::memcpy(&col[size_t(y) * 3], rows.data() + y * pic.GetRowSize() + x * 3, 3);
        pic.BlurLine(table, k, n, col.data(), out.data(), ph, 3);
        for (long y = 0; y < ph; ++y)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(pic.GetBits(DWORD(y))[x * 3 + c], out[size_t(y) * 3 + c]) << x << "," << y;
    }
    delete[] table;
    delete[] k;
}

TEST(GaussianBlur, RadiusZeroAndEscape)
{
    PxImage img;
    Busy(img);
    const PxImage before(img);
    ASSERT_TRUE(img.GaussianBlur(0.0f));
    EXPECT_EQ(pxtest::RawTopDown(img, 3), pxtest::RawTopDown(before, 3));

    // An escape before the first row leaves every pixel as it was, not undefined.
    img.SetEscape(1);
    ASSERT_TRUE(img.GaussianBlur(4.0f));
    EXPECT_EQ(pxtest::RawTopDown(img, 3), pxtest::RawTopDown(before, 3));

    PxImage dest;
    PxImage src(before);
    ASSERT_TRUE(src.GaussianBlur(3.0f, &dest));
    EXPECT_EQ(pxtest::RawTopDown(src, 3), pxtest::RawTopDown(before, 3));
    EXPECT_NE(pxtest::RawTopDown(dest, 3), pxtest::RawTopDown(before, 3));
}

TEST(SelectiveBlur, ThresholdDecidesWhatIsBlurred)
{
    PxImage img;
    Busy(img);
    PxImage wide(img), plain(img);
    ASSERT_TRUE(wide.SelectiveBlur(3.0f, 128));
    ASSERT_TRUE(plain.GaussianBlur(3.0f));
    EXPECT_EQ(pxtest::RawTopDown(wide, 3), pxtest::RawTopDown(plain, 3));
    EXPECT_FALSE(wide.SelectionIsValid());

    // Threshold 0: only pixels whose high-pass value is exactly 128 stay selected. Left half flat,
    // right half a checkerboard: the checkers keep their values (away from the picture's edge,
    // where the renormalised high-pass of this kernel lands on 128), flat pixels by the border
    // between the halves are blurred with them.
    PxImage half;
    pxtest::MakeRgb(half, 30, 20, [](long x, long y) {
        const BYTE v = x < 15 ? 100 : ((x + y) % 2 ? 255 : 0);
        return Rgb(v, v, v);
    });
    const PxImage original(half);
    ASSERT_TRUE(half.SelectiveBlur(2.0f, 0));
    long flatChanged = 0;
    for (long y = 0; y < 20; ++y)
        for (long x = 0; x < 30; ++x) {
            const BYTE now = half.GetPixelColor(x, y).rgbRed, was = original.GetPixelColor(x, y).rgbRed;
            if (x >= 15 && x < 29 && y > 0 && y < 19)
                ASSERT_EQ(now, was) << x << "," << y;
            else if (x < 15)
                flatChanged += now != was;
        }
    EXPECT_GT(flatChanged, 0);
}

// The blur of a working copy reports to the image the caller watches and stops on that image's
// escape; a selective blur stopped by its escape leaves the picture as it was.
TEST(SelectiveBlur, ReportsToAndStopsForTheWatchedImage)
{
    PxImage owner, copy;
    Busy(owner);
    Busy(copy);
    const auto original = pxtest::RawTopDown(copy, 3);
    owner.SetProgress(-1);
    copy.SetProgress(-1);
    ASSERT_TRUE(copy.GaussianBlurFor(owner, 3.0f));
    EXPECT_GE(owner.GetProgress(), 0);
    EXPECT_EQ(copy.GetProgress(), -1);
    EXPECT_NE(pxtest::RawTopDown(copy, 3), original);

    PxImage stopped;
    Busy(stopped);
    owner.SetEscape(1);
    stopped.GaussianBlurFor(owner, 3.0f);
    EXPECT_EQ(pxtest::RawTopDown(stopped, 3), original);

    PxImage picture;
    Busy(picture);
    picture.SetEscape(1);
    EXPECT_FALSE(picture.SelectiveBlur(3.0f, 128));
    EXPECT_EQ(pxtest::RawTopDown(picture, 3), original);
}
