// Cut-out matting: the HSV and Lab conversions against outside references, colour keying of a
// green-screen photo, the one-colour and selection modes, feathering and the alpha brush.
#include "GroundFill.h"
#include "PxImage.h"
#include "support/CanvasTestKit.h"
#include "support/CodecTools.h"

#include <climits>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using testkit::MakeSolid;

namespace {

// Reference values: HSV from Python's colorsys (degrees and percent), Lab from the CIE
// definitions (sRGB, D65 white 95.047 / 100 / 108.883), both computed outside this code base.
struct Reference {
    int r, g, b;
    double h, s, v;
    double L, a, bb;
};
const Reference kReferences[] = {
    {0, 0, 0, 0.0, 0.0, 0.0, 0.00, 0.00, 0.00},
    {255, 255, 255, 0.0, 0.0, 100.0, 100.00, -0.00, 0.00},
    {128, 128, 128, 0.0, 0.0, 50.2, 53.59, -0.00, 0.00},
    {255, 0, 0, 0.0, 100.0, 100.0, 53.24, 80.09, 67.20},
    {0, 255, 0, 120.0, 100.0, 100.0, 87.73, -86.18, 83.18},
    {0, 0, 255, 240.0, 100.0, 100.0, 32.30, 79.19, -107.86},
    {255, 255, 0, 60.0, 100.0, 100.0, 97.14, -21.55, 94.48},
    {0, 255, 255, 180.0, 100.0, 100.0, 91.11, -48.09, -14.13},
    {255, 0, 255, 300.0, 100.0, 100.0, 60.32, 98.23, -60.82},
    {30, 180, 60, 132.0, 83.3, 70.6, 64.36, -60.99, 49.04},
    {220, 170, 140, 22.5, 36.4, 86.3, 73.46, 14.31, 22.52},
    {12, 34, 200, 233.0, 94.0, 78.4, 27.82, 55.85, -83.81},
    {200, 100, 5, 29.2, 97.5, 78.4, 53.39, 35.19, 60.75},
    {90, 10, 60, 322.5, 88.9, 35.3, 18.88, 38.77, -9.16},
};

// Blocks of 9 x 9 pixels side by side; the tests read the middle of each block, which the
// feathering of a matched area's edge does not reach.
constexpr long kBlock = 9;

void FillBlock(PxImage& img, long block, COLORREF c, BYTE alpha)
{
    for (long y = 0; y < kBlock; ++y)
        for (long x = block * kBlock; x < (block + 1) * kBlock; ++x) {
            img.SetPixelColor(x, y, c);
            img.AlphaSet(x, y, alpha);
        }
}

BYTE MidAlpha(const PxImage& img, long block)
{
    return img.AlphaGet(block * kBlock + kBlock / 2, kBlock / 2);
}

RGBQUAD MidColour(const PxImage& img, long block)
{
    return img.GetPixelColor(block * kBlock + kBlock / 2, kBlock / 2, false);
}

}  // namespace

TEST(ColourConversions, AgreeWithOutsideReferences)
{
    for (const Reference& ref : kReferences) {
        double h, s, v;
        PxImage::RGBtoHSV(ref.r, ref.g, ref.b, &h, &s, &v);
        EXPECT_NEAR(h, ref.h, 1.0) << ref.r << "," << ref.g << "," << ref.b;
        EXPECT_NEAR(s, ref.s, 1.0) << ref.r << "," << ref.g << "," << ref.b;
        EXPECT_NEAR(v, ref.v, 1.0) << ref.r << "," << ref.g << "," << ref.b;
        EXPECT_EQ(h, std::round(h));   // rounded to whole numbers

        double r, g, b;
        PxImage::HSVtoRGB(ref.h, ref.s, ref.v, &r, &g, &b);
        EXPECT_NEAR(r, ref.r, 1.0) << ref.h;
        EXPECT_NEAR(g, ref.g, 1.0) << ref.h;
        EXPECT_NEAR(b, ref.b, 1.0) << ref.h;

        double L, a, bb;
        PxImage::RGBtoLab(ref.r, ref.g, ref.b, &L, &a, &bb);
        EXPECT_NEAR(L, ref.L, 1.0) << ref.r << "," << ref.g << "," << ref.b;
        EXPECT_NEAR(a, ref.a, 1.0) << ref.r << "," << ref.g << "," << ref.b;
        EXPECT_NEAR(bb, ref.bb, 1.0) << ref.r << "," << ref.g << "," << ref.b;
    }
    EXPECT_DOUBLE_EQ(PxImage::ColorDistance(1, 2, 3, 4, 6, 3), 5.0);
}

TEST(KeyOutColor, GreenScreenPhotoLeavesTheSubjectOpaque)
{
    // A photo: a noisy green background with a skin-coloured face and a blue shirt in front.
    const long w = 160, h = 120;
    PxImage photo(w, h, 24);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> jitter(-12, 12);
    auto isSubject = [](long x, long y) {
        const double fx = (x - 80) / 30.0, fy = (y - 75) / 28.0;
        return fx * fx + fy * fy <= 1.0 || (x >= 40 && x < 120 && y < 45);
    };
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            COLORREF c;
            if (!isSubject(x, y))
                c = RGB(BYTE(40 + jitter(rng)), BYTE(190 + jitter(rng)), BYTE(60 + jitter(rng)));
            else if (y >= 45)
                c = RGB(BYTE(220 + jitter(rng) / 3), BYTE(170 + jitter(rng) / 3), BYTE(140 + jitter(rng) / 3));
            else
                c = RGB(BYTE(30 + jitter(rng) / 3), BYTE(50 + jitter(rng) / 3), BYTE(170 + jitter(rng) / 3));
            photo.SetPixelColor(x, y, c);
        }
    PxImage original(photo);
    photo.AlphaCreate(255);

    double kh, ks, kv;
    PxImage::RGBtoHSV(40, 190, 60, &kh, &ks, &kv);
    photo.KeyOutColor(RGB(40, 190, 60), long(kh), 80, 160, 30, 100, 30, 100, 20, 60, 2, false);

    long background = 0, subject = 0;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            // Only points four pixels from the subject's outline and three from the picture's
            // edge are judged (the feathering runs along the whole bottom row).
            if (x < 3 || y < 3 || x >= w - 3 || y >= h - 3)
                continue;
            bool near = false;
            for (long dy = -4; dy <= 4 && !near; ++dy)
                for (long dx = -4; dx <= 4 && !near; ++dx)
                    near = isSubject(x + dx, y + dy) != isSubject(x, y);
            if (near)
                continue;
            if (isSubject(x, y)) {
                ++subject;
                ASSERT_EQ(photo.AlphaGet(x, y), 255) << x << "," << y;
                RGBQUAD a = photo.GetPixelColor(x, y, false), b = original.GetPixelColor(x, y, false);
                ASSERT_EQ(std::memcmp(&a, &b, 3), 0);
            } else {
                ++background;
                ASSERT_EQ(photo.AlphaGet(x, y), 0) << x << "," << y;
            }
        }
    EXPECT_GT(subject, 3000);
    EXPECT_GT(background, 8000);
    EXPECT_FALSE(photo.SelectionIsValid());   // the temporary selection is gone again
}

TEST(KeyOutColor, RangesStrengthAndOpacityRules)
{
    // Blocks of hue 5, hue 350, pure green and a half-transparent blue.
    PxImage img(4 * kBlock, kBlock, 24);
    img.AlphaCreate(255);
    FillBlock(img, 0, RGB(255, 21, 0), 255);
    FillBlock(img, 1, RGB(255, 0, 42), 255);
    FillBlock(img, 2, RGB(0, 255, 0), 255);
    FillBlock(img, 3, RGB(0, 0, 255), 100);

    // A red key accepts both ends of the hue circle whatever range is given; green is outside.
    PxImage red(img);
    red.KeyOutColor(RGB(255, 0, 0), 0, 100, 200, 0, 100, 0, 100, 500, 500, 0, false);
    EXPECT_EQ(MidAlpha(red, 0), 0);
    EXPECT_EQ(MidAlpha(red, 1), 0);
    EXPECT_EQ(MidAlpha(red, 2), 255);

    // Equal strength bounds with every distance above them: 255, and no division by zero.
    // A pixel at alpha 100 never becomes more opaque.
    PxImage step(img);
    step.KeyOutColor(RGB(128, 128, 128), 200, 0, 360, 0, 100, 0, 100, 10, 10, 0, false);
    EXPECT_EQ(MidAlpha(step, 2), 255);
    EXPECT_EQ(MidAlpha(step, 3), 100);

    // Between the bounds the alpha rises with the distance.
    PxImage ramp(img);
    double L1, a1, b1, L2, a2, b2;
    PxImage::RGBtoLab(0, 255, 0, &L1, &a1, &b1);
    PxImage::RGBtoLab(0, 0, 0, &L2, &a2, &b2);
    const double d = PxImage::ColorDistance(L1, a1, b1, L2, a2, b2);
    ramp.KeyOutColor(RGB(0, 0, 0), 200, 0, 360, 0, 100, 0, 100, long(d) - 51, long(d) + 51, 0, false);
    EXPECT_NEAR(MidAlpha(ramp, 2), 127, 3);

    // Grey turns matched pixels grey; a selection limits the work and survives it.
    PxImage grey(img);
    grey.SelectionCreate();
    RECT green{2 * kBlock, kBlock - 1, 3 * kBlock - 1, 0};
    grey.SelectionAddRect(green);
    grey.KeyOutColor(RGB(0, 0, 0), 200, 0, 360, 0, 100, 0, 100, 1000, 2000, 0, true);
    EXPECT_EQ(MidColour(grey, 2).rgbRed, (255 * 601) >> 10);
    EXPECT_EQ(MidColour(grey, 0).rgbGreen, 21);
    EXPECT_EQ(MidAlpha(grey, 2), 0);
    EXPECT_EQ(MidAlpha(grey, 0), 255);
    ASSERT_TRUE(grey.SelectionIsValid());
    EXPECT_TRUE(grey.SelectionIsInside(2 * kBlock, 0));
    EXPECT_FALSE(grey.SelectionIsInside(2 * kBlock - 1, 0));

    PxImage noAlpha(4, 1, 24);
    noAlpha.KeyOutColor(RGB(0, 0, 0), 0, 0, 360, 0, 100, 0, 100, 0, 0, 0, false);
    EXPECT_FALSE(noAlpha.AlphaIsValid());
}

TEST(ColourModes, AlphaFromDistanceAndSelectionByColour)
{
    PxImage img(4 * kBlock, kBlock, 24);
    img.AlphaCreate(255);
    FillBlock(img, 0, RGB(255, 255, 255), 255);
    FillBlock(img, 1, RGB(128, 128, 128), 255);
    FillBlock(img, 2, RGB(0, 0, 255), 255);
    FillBlock(img, 3, RGB(250, 250, 250), 10);

    PxImage dist(img);
    dist.AlphaFromColorDistance(RGB(255, 255, 255));
    EXPECT_EQ(MidAlpha(dist, 0), 0);
    EXPECT_NEAR(MidAlpha(dist, 1), 46, 1);   // white to grey 128: 100 - 53.59 in L
    PxImage green(img);
    green.AlphaFromColorDistance(RGB(0, 255, 0));
    EXPECT_EQ(MidAlpha(green, 2), 255);   // green to blue lies about 258 apart

    PxImage sel(img);
    sel.SelectionAddColor(RGB(255, 255, 255), 10);
    EXPECT_TRUE(sel.SelectionIsInside(0, 0));
    EXPECT_FALSE(sel.SelectionIsInside(kBlock, 0));
    EXPECT_FALSE(sel.SelectionIsInside(3 * kBlock, 0));   // near white, but alpha below 16
    RECT box;
    sel.SelectionGetBox(box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, kBlock);
}

TEST(AlphaEdges, FeatherSoftenAndSelectionToAlpha)
{
    PxImage img;
    MakeSolid(img, 30, 10, RGB(0, 0, 255));
    EXPECT_FALSE(img.SelectionToAlpha(0, 20, true));   // no selection
    img.SelectionAddRect(RECT{10, 7, 19, 3});
    ASSERT_TRUE(img.SelectionToAlpha(0, 20, true));    // feathered with radius min(20, 15)
    EXPECT_EQ(img.AlphaGet(0, 0), 0);
    EXPECT_EQ(img.AlphaGet(29, 9), 0);
    long between = 0;
    for (long x = 0; x < 30; ++x)
        between += img.AlphaGet(x, 5) > 0 && img.AlphaGet(x, 5) < 255;
    EXPECT_GT(between, 4);

    // Softening lowers only partial alpha values.
    PxImage soft;
    MakeSolid(soft, 3, 1, 0, 255);
    soft.AlphaSet(1, 0, 50);
    soft.AlphaSet(2, 0, 0);
    soft.AlphaSoftenEdge(30, 0);
    EXPECT_EQ(soft.AlphaGet(0, 0), 255);
    EXPECT_EQ(soft.AlphaGet(1, 0), 20);
    soft.AlphaSoftenEdge(30, 0);
    EXPECT_EQ(soft.AlphaGet(1, 0), 0);

    // A negative amount raises partial alpha and stops at opaque; it never wraps round.
    struct { long amount; BYTE before, after; } raised[] = {
        {-10, 100, 110}, {-10, 250, 255}, {-300, 1, 255}, {LONG_MIN, 200, 255}, {LONG_MAX, 200, 0},
    };
    for (auto r : raised) {
        soft.AlphaSet(1, 0, r.before);
        soft.AlphaSoftenEdge(r.amount, 0);
        EXPECT_EQ(soft.AlphaGet(1, 0), r.after) << r.amount << " from " << int(r.before);
        EXPECT_EQ(soft.AlphaGet(2, 0), 0);
    }

    PxImage noSel;
    MakeSolid(noSel, 3, 3, 0, 255);
    EXPECT_FALSE(noSel.AlphaFeather(2));
}

TEST(AlphaBrush, LightenDeepenRestoreAndSizeCheck)
{
    PxImage img;
    MakeSolid(img, 40, 40, RGB(0, 0, 255), 254);
    ASSERT_TRUE(img.AlphaBrush(20, 20, 10, -2, 0));
    EXPECT_EQ(img.AlphaGet(20, 20), 255);
    EXPECT_EQ(img.AlphaGet(2, 2), 254);   // outside the brush
    img.AlphaCreate(255);
    for (long y = 0; y < 40; ++y)
        for (long x = 0; x < 40; ++x)
            img.AlphaSet(x, y, 1);
    ASSERT_TRUE(img.AlphaBrush(20, 20, 10, -1, 0));
    EXPECT_EQ(img.AlphaGet(20, 20), 0);

    // Restoring brings the colours of the restore picture back at full alpha.
    PxImage original;
    MakeSolid(original, 40, 40, RGB(255, 0, 0));
    ASSERT_TRUE(img.AlphaBrush(20, 20, 10, 255, 3, &original));
    EXPECT_EQ(testkit::TopDownPixel(img, 20, 20), RGB(255, 0, 0));
    EXPECT_EQ(img.AlphaGet(20, 20), 255);
    EXPECT_EQ(testkit::TopDownPixel(img, 2, 2), RGB(0, 0, 255));

    // A restore picture of another size is refused, and nothing changes.
    PxImage small;
    MakeSolid(small, 10, 10, RGB(0, 255, 0));
    PxImage before(img);
    EXPECT_FALSE(img.AlphaBrush(30, 30, 8, 255, 2, &small));
    EXPECT_EQ(std::memcmp(img.AlphaGetBuffer(), before.AlphaGetBuffer(), 40 * 40), 0);
    EXPECT_EQ(testkit::TopDownPixel(img, 30, 9), RGB(0, 0, 255));

    PxImage noAlpha;
    MakeSolid(noAlpha, 5, 5, 0);
    EXPECT_FALSE(noAlpha.SmoothCircleRim(2, 2, 2, 1));
    PxImage empty;
    EXPECT_FALSE(empty.AlphaBrush(0, 0, 3, 0, 0));
}

TEST(SelectionCopyToImage, DetailGrabWithMargin)
{
    PxImage img;
    MakeSolid(img, 200, 120, RGB(0, 200, 0), 255);
    img.SelectionAddRect(RECT{20, 79, 119, 30});   // 100 x 50
    PxImage detail;
    img.SelectionCopyToImage(&detail, 10);
    ASSERT_EQ(detail.GetWidth(), 120u);
    ASSERT_EQ(detail.GetHeight(), 70u);
    EXPECT_TRUE(detail.SelectionIsInside(10, 10));
    EXPECT_FALSE(detail.SelectionIsInside(9, 10));
    EXPECT_EQ(detail.GetPixelColor(60, 35, false).rgbGreen, 200);
    EXPECT_EQ(detail.AlphaGet(60, 35), 255);
    EXPECT_EQ(detail.AlphaGet(0, 0), 0);   // outside the copied selection
    PxImage none;
    img.SelectionDelete();
    img.SelectionCopyToImage(&none, 10);
    EXPECT_FALSE(none.IsValid());
}

TEST(AlphaCrop, CropsToTheVisiblePartUnlessItNearlyFillsThePicture)
{
    PxImage img;
    MakeSolid(img, 100, 80, RGB(0, 0, 255), 0);
    // Visible: columns 10..50 and rows 10..40 counted from the top, last pixel included.
    for (long y = 10; y <= 40; ++y)
        for (long x = 10; x <= 50; ++x)
            img.AlphaSet(x, 79 - y, 255);
    img.SetPixelColor(10, 79 - 10, RGB(255, 0, 0));
    img.SetLeftTop(7, 9, 0, 0);
    img.SetLineColor(RGB(1, 2, 3));
    img.AlphaCrop();
    ASSERT_EQ(img.GetWidth(), 41u);
    ASSERT_EQ(img.GetHeight(), 31u);
    EXPECT_EQ(testkit::TopDownPixel(img, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(img.AlphaGet(0, 0), 255);
    EXPECT_EQ(img.GetLineColor(), RGB(1, 2, 3));

    // Visible within 5 pixels of every edge: left alone.
    PxImage full;
    MakeSolid(full, 60, 60, 0, 0);
    for (long y = 4; y < 56; ++y)
        for (long x = 5; x < 56; ++x)
            full.AlphaSet(x, y, 9);
    full.AlphaCrop();
    EXPECT_EQ(full.GetWidth(), 60u);
    // Nothing visible: the box is the whole picture, so nothing happens either.
    PxImage clear;
    MakeSolid(clear, 30, 30, 0, 0);
    clear.AlphaCrop();
    EXPECT_EQ(clear.GetWidth(), 30u);
}

TEST(AlphaCrop, KeepPositionLeavesTheLayerCentredWhereItWasShown)
{
    PxImage layer;
    MakeSolid(layer, 100, 80, RGB(0, 0, 255), 0);
    for (long y = 10; y < 50; ++y)
        for (long x = 20; x < 60; ++x)
            layer.AlphaSet(x, 79 - y, 255);
    layer.SetShowZoom(2.0);
    layer.SetLeftTop(100, 50, 0, 0);
    const POINT path[2] = {{1, 2}, {300, 400}};
    layer.SetPathPoints(path, 2);
    layer.SetPathType(PXPATH_ELLIPSE);
    PxImage::TextInfoSetText(*layer.GetTextInfo(), "文字");
    layer.AlphaCropKeepPosition();
    ASSERT_EQ(layer.GetWidth(), 40u);
    ASSERT_EQ(layer.GetHeight(), 40u);
    // Shown at (200, 100)-(400, 260) before: centre (300, 180); now 80 x 80 on screen.
    int left = 0, top = 0;
    layer.GetLeftTop(left, top);
    EXPECT_EQ(left, 130);
    EXPECT_EQ(top, 70);
    EXPECT_DOUBLE_EQ(layer.GetShowZoom(), 2.0);
    EXPECT_EQ(layer.GetPathPointCount(), 2);
    EXPECT_EQ(layer.GetPathPoints()[1].y, 400);
    EXPECT_EQ(layer.GetPathType(), PXPATH_ELLIPSE);
    EXPECT_EQ(PxImage::TextInfoGetText(*layer.GetTextInfo()), "文字");
}

namespace {

// A product shot 260 x 300, rows from the top: the product a 175 x 220 rectangle (38,500
// pixels) at (40, 40) on a ground whose colour runs from top to bottom.
constexpr long kShotW = 260, kShotH = 300;

bool InProduct(long x, long y)
{
    return x >= 40 && x < 215 && y >= 40 && y < 260;
}

PxImage ProductShot(COLORREF top, COLORREF bottom, COLORREF product)
{
    PxImage shot(kShotW, kShotH, 24);
    for (long y = 0; y < kShotH; ++y) {
        const double t = double(y) / double(kShotH - 1);
        auto mix = [t](int a, int b) { return BYTE(std::lround(a + (b - a) * t)); };
        const COLORREF ground = RGB(mix(GetRValue(top), GetRValue(bottom)), mix(GetGValue(top), GetGValue(bottom)),
                                    mix(GetBValue(top), GetBValue(bottom)));
        for (long x = 0; x < kShotW; ++x)
            shot.SetPixelColor(x, kShotH - 1 - y, InProduct(x, y) ? product : ground);
    }
    shot.AlphaCreate(255);
    return shot;
}

// The ground keyed from one click at (x, y) (rows from the top) with the settings the editor
// ships for light grounds: the clicked colour as the key, every hue, strength 20..21,
// softening 2.
void ClickGround(PxImage& shot, long x, long y)
{
    const RGBQUAD c = shot.GetPixelColor(x, long(shot.GetHeight()) - 1 - y, false);
    const POINT seed{LONG(x), LONG(long(shot.GetHeight()) - 1 - y)};
    pxground::KeyOutGround(shot, seed, seed, RGB(c.rgbRed, c.rgbGreen, c.rgbBlue), 0, 0, 360, 0, 100, 0, 100, 20, 21,
                           2, false);
}

struct CutCount {
    long product = 0, opaque = 0;   // product pixels, and those left fully opaque
    long ground = 0, left = 0;      // ground pixels beyond the margin from the product, and those left visible
};

// `isProduct` tells product from ground (rows from the top). Ground within the margin of the
// product is not judged: the softening feathers it.
template <typename IsProduct>
CutCount CountCut(const PxImage& keyed, IsProduct isProduct, long margin = 3)
{
    CutCount n;
    const long w = long(keyed.GetWidth()), h = long(keyed.GetHeight());
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const BYTE a = keyed.AlphaGet(x, h - 1 - y);
            if (isProduct(x, y)) {
                n.product++;
                n.opaque += a == 255;
                continue;
            }
            bool near = false;
            for (long dy = -margin; dy <= margin && !near; ++dy)
                for (long dx = -margin; dx <= margin && !near; ++dx)
                    near = x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h && isProduct(x + dx, y + dy);
            if (!near) {
                n.ground++;
                n.left += a != 0;
            }
        }
    return n;
}

}  // namespace

// One click on the ground with the light-ground settings: pale goods whose colour lies within
// the key's tolerance of the ground (pastels at Lab 11..17 from white) stay whole, as the
// light products and grounds the settings are made for still do, shading and sweeps included.
TEST(GroundKeyOut, OneClickKeepsPaleGoodsAndClearsTheGround)
{
    const struct {
        const char* name;
        COLORREF top, bottom, product;
        bool withinTolerance;   // the whole-picture key-out takes the product too
    } shots[] = {
        {"baby blue on white", RGB(255, 255, 255), RGB(255, 255, 255), RGB(0xdd, 0xe8, 0xf5), true},
        {"lavender on white", RGB(255, 255, 255), RGB(255, 255, 255), RGB(0xe6, 0xe6, 0xfa), true},
        {"mint on white", RGB(255, 255, 255), RGB(255, 255, 255), RGB(0xd5, 0xf5, 0xe3), true},
        {"baby pink on white", RGB(255, 255, 255), RGB(255, 255, 255), RGB(0xf8, 0xd7, 0xe0), true},
        {"baby blue on a studio sweep", RGB(255, 255, 255), RGB(0xd8, 0xd8, 0xd8), RGB(0xdd, 0xe8, 0xf5), true},
        {"cream mug on white", RGB(255, 255, 255), RGB(255, 255, 255), RGB(0xe8, 0xd8, 0xb0), false},
        {"pale pink box on white", RGB(255, 255, 255), RGB(255, 255, 255), RGB(0xf0, 0xc8, 0xd0), false},
        {"silver box on white", RGB(255, 255, 255), RGB(255, 255, 255), RGB(0xb0, 0xb0, 0xb0), false},
        {"blue vase on warm grey", RGB(0xf4, 0xf4, 0xf2), RGB(0xf4, 0xf4, 0xf2), RGB(0x20, 0x50, 0xb0), false},
        {"green tin on off-white", RGB(0xf5, 0xf0, 0xe6), RGB(0xf5, 0xf0, 0xe6), RGB(0x30, 0x90, 0x40), false},
        {"dark bottle on white", RGB(255, 255, 255), RGB(255, 255, 255), RGB(0x30, 0x30, 0x30), false},
        {"blue vase on a studio sweep", RGB(255, 255, 255), RGB(0xc8, 0xc8, 0xc8), RGB(0x20, 0x50, 0xb0), false},
        {"silver box on a studio sweep", RGB(255, 255, 255), RGB(0xc8, 0xc8, 0xc8), RGB(0xb0, 0xb0, 0xb0), false},
    };
    for (const auto& s : shots) {
        PxImage keyed = ProductShot(s.top, s.bottom, s.product);
        ClickGround(keyed, 120, 10);
        const CutCount n = CountCut(keyed, InProduct);
        ASSERT_EQ(n.product, 38500) << s.name;
        EXPECT_GE(n.opaque, n.product * 95 / 100) << s.name << ": product pixels left opaque";
        EXPECT_EQ(n.left, 0) << s.name << ": ground pixels left of " << n.ground;

        // The fixture means it: keyed over the whole picture, the same key takes a pastel away.
        PxImage whole = ProductShot(s.top, s.bottom, s.product);
        const RGBQUAD c = whole.GetPixelColor(120, kShotH - 11, false);
        whole.KeyOutColor(RGB(c.rgbRed, c.rgbGreen, c.rgbBlue), 0, 0, 360, 0, 100, 0, 100, 20, 21, 2, false);
        EXPECT_EQ(CountCut(whole, InProduct).opaque < n.product / 2, s.withinTolerance) << s.name;
    }
}

// The same goods as a photo comes: drawn anti-aliased with rounded corners on their soft grey
// shadow by ImageMagick and written as a JPEG at quality 75, whose rims step through several
// colours.
TEST(GroundKeyOut, JpegPastelPhotosKeepTheirRims)
{
    for (const char* colour : {"#dde8f5", "#e6e6fa", "#d5f5e3", "#f8d7e0"}) {
        const std::string draw = std::string("-fill '#e4e4e4' -draw 'ellipse 128,268 95,12 0,360' -blur 0x4 -fill '") +
                                 colour + "' -draw 'roundrectangle 40,40 214,259 24,24'";
        const std::string photo = codectest::TempPath("pastel.jpg"), shape = codectest::TempPath("pastel-shape.png");
        ASSERT_TRUE(codectest::Shell("convert -size 260x300 xc:white " + draw + " -quality 75 " + photo));
        ASSERT_TRUE(codectest::Shell("convert -size 260x300 xc:white +antialias -fill white -draw 'ellipse 128,268 "
                                     "95,12 0,360' -fill black -draw 'roundrectangle 40,40 214,259 24,24' PNG24:" +
                                     shape));
        const codectest::Rgba mask = codectest::MagickPixels(shape);
        ASSERT_EQ(mask.width, kShotW);
        auto isProduct = [&](long x, long y) { return mask.px[size_t(y * kShotW + x) * 4] < 128; };
        PxImage keyed;
        ASSERT_TRUE(keyed.Load(photo.c_str(), PXIMAGE_FORMAT_JPG));
        keyed.AlphaCreate(255);
        ClickGround(keyed, 10, 10);
        // A JPEG rim is two pixels wider than a drawn one, and the feather follows it.
        const CutCount n = CountCut(keyed, isProduct, 5);
        EXPECT_GE(n.opaque, n.product * 95 / 100) << colour << ": product pixels left opaque of " << n.product;
        EXPECT_LE(n.left, n.ground / 100) << colour << ": ground pixels left of " << n.ground;
    }
}

// Only the ground that the click reaches goes: a hole inside a ring stays until clicked itself,
// a click on a colour the key does not take changes nothing, and a selection bounds the spread.
TEST(GroundKeyOut, KeepsToTheGroundTheClickReaches)
{
    PxImage ring = ProductShot(RGB(255, 255, 255), RGB(255, 255, 255), RGB(0x30, 0x30, 0x30));
    for (long y = 100; y < 200; ++y)
        for (long x = 90; x < 165; ++x)
            ring.SetPixelColor(x, kShotH - 1 - y, RGB(255, 255, 255));
    ClickGround(ring, 10, 10);
    EXPECT_EQ(ring.AlphaGet(10, kShotH - 11), 0);
    EXPECT_EQ(ring.AlphaGet(127, kShotH - 151), 255);   // the hole
    ClickGround(ring, 127, 150);
    EXPECT_EQ(ring.AlphaGet(127, kShotH - 151), 0);
    EXPECT_EQ(ring.AlphaGet(60, kShotH - 61), 255);     // the ring itself

    PxImage onProduct = ProductShot(RGB(255, 255, 255), RGB(255, 255, 255), RGB(0x30, 0x30, 0x30));
    const POINT seed{120, kShotH - 11};
    pxground::KeyOutGround(onProduct, seed, seed, RGB(0x30, 0x30, 0x30), 0, 0, 360, 0, 100, 0, 100, 5, 6, 2,
                           false);
    EXPECT_EQ(CountCut(onProduct, InProduct).left, CountCut(onProduct, InProduct).ground);

    PxImage bounded = ProductShot(RGB(255, 255, 255), RGB(255, 255, 255), RGB(0x30, 0x30, 0x30));
    bounded.SelectionCreate();
    RECT top{0, LONG(kShotH), LONG(kShotW), LONG(kShotH - 20)};
    bounded.SelectionAddRect(top);
    ClickGround(bounded, 120, 10);
    EXPECT_EQ(bounded.AlphaGet(120, kShotH - 11), 0);
    EXPECT_EQ(bounded.AlphaGet(120, kShotH - 31), 255);
    EXPECT_TRUE(bounded.SelectionIsValid());
}

namespace {

// A product photo drawn anti-aliased by ImageMagick on a 260 x 300 ground.
struct GoodsShot {
    const char* name;
    const char* ground;    // ImageMagick's start picture
    const char* shadow;    // a drawing blurred under the product, or ""
    const char* colour;    // the product's colour
    const char* shape;     // the product's drawing
    bool pale;             // within or near the key's tolerance of the ground
};

struct GroundLeft {
    long product = 0, opaque = 0;   // product pixels, and those left fully opaque
    long ground = 0, left = 0;      // ground pixels within Lab 20 of the key, and those left opaque
    long unlike = 0;                // pixels whose alpha differs from the whole-picture key's
};

// The shot drawn losslessly with its product's crisp outline beside it, then written as a JPEG
// of the given quality or (quality 0) as a PNG, read back, keyed by a click at (10, 10) and
// judged against the outline right up to the product's edge.
GroundLeft KeyDrawnShot(const GoodsShot& s, int quality)
{
    const std::string drawn = codectest::TempPath(std::string(s.name) + ".png");
    const std::string outline = codectest::TempPath(std::string(s.name) + "-outline.png");
    const std::string file = codectest::TempPath(quality ? "goods.jpg" : "goods.png");
    GroundLeft n;
    if (!codectest::ReadBytes(drawn).size() &&
        (!codectest::Shell(std::string("convert -size 260x300 ") + s.ground + (*s.shadow ? " " : "") + s.shadow +
                           (*s.shadow ? " -blur 0x4" : "") + " -fill '" + s.colour + "' -draw '" + s.shape +
                           "' PNG24:'" + drawn + "'") ||
         !codectest::Shell(std::string("convert -size 260x300 xc:white +antialias -fill black -draw '") + s.shape +
                           "' PNG24:'" + outline + "'")))
        return n;
    if (!codectest::Shell("convert '" + drawn + "' " +
                          (quality ? "-quality " + std::to_string(quality) + " " : "PNG24:") + file))
        return n;
    const codectest::Rgba mask = codectest::MagickPixels(outline);
    PxImage keyed;
    if (mask.width != kShotW || !keyed.Load(file.c_str(), quality ? PXIMAGE_FORMAT_JPG : PXIMAGE_FORMAT_PNG))
        return n;
    keyed.AlphaCreate(255);
    const PxImage photo = keyed;
    ClickGround(keyed, 10, 10);
    const RGBQUAD k = photo.GetPixelColor(10, kShotH - 11, false);
    PxImage whole = photo;
    whole.KeyOutColor(RGB(k.rgbRed, k.rgbGreen, k.rgbBlue), 0, 0, 360, 0, 100, 0, 100, 20, 21, 2, false);
    double kl, ka, kb;
    PxImage::RGBtoLab(k.rgbRed, k.rgbGreen, k.rgbBlue, &kl, &ka, &kb);
    for (long y = 0; y < kShotH; ++y)
        for (long x = 0; x < kShotW; ++x) {
            const BYTE a = keyed.AlphaGet(x, kShotH - 1 - y);
            n.unlike += a != whole.AlphaGet(x, kShotH - 1 - y);
            if (mask.px[size_t(y * kShotW + x) * 4] < 128) {
                n.product++;
                n.opaque += a == 255;
                continue;
            }
            const RGBQUAD c = photo.GetPixelColor(x, kShotH - 1 - y, false);
            double l, ca, cb;
            PxImage::RGBtoLab(c.rgbRed, c.rgbGreen, c.rgbBlue, &l, &ca, &cb);
            if (PxImage::ColorDistance(l, ca, cb, kl, ka, kb) <= 20) {
                n.ground++;
                n.left += a == 255;
            }
        }
    return n;
}

}  // namespace

// One click on the ground of photos as shops have them, saturated and pale goods, JPEGs of
// quality 70 to 95 and PNGs: the ground goes right up to the product's edge, where a JPEG blurs
// the product's colour into it, and the product stays whole. Beside goods the key would not
// take anyway, the result is that of the whole-picture key, its soft edge included.
TEST(GroundKeyOut, TakesTheGroundUpToTheEdgeOfJpegAndPngGoods)
{
    const char* box = "roundrectangle 40,40 214,259 24,24";
    const char* vase = "ellipse 128,150 70,110 0,360";
    const char* shadow = "-fill '#e4e4e4' -draw 'ellipse 128,268 95,12 0,360'";
    const GoodsShot goods[] = {
        {"red box on white", "xc:white", "", "#d01818", box, false},
        {"red box with a shadow", "xc:white", shadow, "#d01818", box, false},
        {"blue vase on a studio sweep", "gradient:white-'#c8c8c8'", "", "#2050b0", vase, false},
        {"dark bottle on off-white", "xc:'#f5f0e6'", "", "#303030", vase, false},
        {"baby blue with a shadow", "xc:white", shadow, "#dde8f5", box, true},
        {"lavender on white", "xc:white", "", "#e6e6fa", box, true},
        {"mint on white", "xc:white", "", "#d5f5e3", box, true},
        {"baby pink on a studio sweep", "gradient:white-'#d8d8d8'", "", "#f8d7e0", box, true},
        {"cream mug on white", "xc:white", "", "#e8d8b0", vase, true},
    };
    for (const auto& g : goods)
        for (int quality : {70, 80, 90, 95, 0}) {
            const GroundLeft n = KeyDrawnShot(g, quality);
            const std::string name = std::string(g.name) + (quality ? " at quality " + std::to_string(quality) : " as PNG");
            ASSERT_GT(n.product, 20000) << name;
            EXPECT_GE(n.opaque, n.product * 95 / 100) << name << ": product pixels left opaque of " << n.product;
            EXPECT_LE(n.left, 250) << name << ": ground pixels within Lab 20 of the key left opaque of " << n.ground;
            // Around goods the key leaves whole, the click cuts and feathers as the key does.
            if (!g.pale) {
                EXPECT_LE(n.unlike, 250) << name << ": pixels keyed unlike the whole-picture key";
            }
        }
}
