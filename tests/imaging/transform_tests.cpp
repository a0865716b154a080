// Geometric transforms: pixels against ImageMagick, and what each keeps of masks, layers and
// the layer attributes of a design.
#include "PxImage.h"
#include "support/MagickPicture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// A picture of noise at the given depth (indexed depths get a colour palette), odd-sized so
// row padding and the 1- and 4-bit packing are exercised.
PxImage Noise(DWORD bpp, long w = 37, long h = 23, bool alpha = false, unsigned seed = 7)
{
    PxImage img(DWORD(w), DWORD(h), bpp);
    std::mt19937 rng(seed);
    if (img.IsIndexed()) {
        for (DWORD i = 0; i < img.GetNumColors(); ++i)
            img.SetPaletteColor(BYTE(i), BYTE(rng()), BYTE(rng()), BYTE(rng()));
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x)
                img.SetPixelIndex(x, y, BYTE(rng()));
    } else {
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x)
                img.SetPixelColor(x, y, RGBQUAD{BYTE(rng()), BYTE(rng()), BYTE(rng()), 0});
    }
    if (alpha) {
        img.AlphaCreate(255);
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x)
                img.AlphaSet(x, y, BYTE(rng()));
    }
    return img;
}

struct MagickCase {
    const char* name;
    const char* args;
    std::function<bool(PxImage&)> op;
};

const MagickCase kMagickCases[] = {
    {"Flip", "-flip", [](PxImage& i) { return i.Flip(false, true); }},
    {"Mirror", "-flop", [](PxImage& i) { return i.Mirror(false, true); }},
    {"RotateRight", "-rotate 90", [](PxImage& i) { return i.RotateRight(); }},
    {"RotateLeft", "-rotate 270", [](PxImage& i) { return i.RotateLeft(); }},
    {"Rotate180", "-rotate 180", [](PxImage& i) { return i.Rotate180(); }},
    {"Negative", "-negate", [](PxImage& i) { return i.Negative(); }},
    {"Crop", "-crop 20x14+5+3 +repage", [](PxImage& i) { return i.Crop(5, 3, 25, 17); }},
    {"CropClamped", "-crop 30x30+20+10 +repage", [](PxImage& i) { return i.Crop(20, 10, 50, 40); }},
};

class MagickSame : public ::testing::TestWithParam<std::tuple<MagickCase, DWORD>> {};

TEST_P(MagickSame, ByteIdenticalToImageMagick)
{
    const auto& [c, bpp] = GetParam();
    // Alpha rides along on true colour; ImageMagick negates colours only (-negate leaves alpha).
    PxImage img = Noise(bpp, 37, 23, bpp == 24);
    MagickPicture expected;
    std::string error;
    ASSERT_TRUE(MagickConvert(PictureOf(img), c.args, expected, error)) << error;
    ASSERT_TRUE(c.op(img));
    EXPECT_EQ(LargestDifference(img, expected), 0);
}

INSTANTIATE_TEST_SUITE_P(Transforms, MagickSame,
                         ::testing::Combine(::testing::ValuesIn(kMagickCases), ::testing::Values(1u, 4u, 8u, 24u)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "bpp";
                         });

// A layer carrying every attribute a transform must leave alone.
void DecorateLayer(PxImage& img)
{
    img.SetLeftTop(11, 12, 80, 40);
    img.SetShowZoom(1.5);
    img.SetImageAlpha(33);
    img.SetFrameLayer(2);
    std::strcpy(img.GetTextInfo()->text, "文字");
    img.GetTextInfo()->nRot = 15;
}

TEST(Rotate, LeftThenRightRestoresPixelsMasksAndAttributes)
{
    PxImage img = Noise(24, 37, 23, true);
    img.SelectionAddRect(RECT{3, 4, 20, 15});
    DecorateLayer(img);
    const PxImage before(img);

    ASSERT_TRUE(img.RotateLeft());
    EXPECT_EQ(img.GetWidth(), 23u);
    int left, top;
    img.GetLeftTop(left, top);
    EXPECT_EQ(left, 11);
    EXPECT_EQ(top, 12);
    ASSERT_TRUE(img.RotateRight());

    ASSERT_EQ(img.GetWidth(), before.GetWidth());
    ASSERT_EQ(img.GetHeight(), before.GetHeight());
    EXPECT_EQ(0, memcmp(img.GetBits(), before.GetBits(), before.GetHeader().biSizeImage));
    EXPECT_EQ(0, memcmp(img.AlphaGetPointer(), before.AlphaGetPointer(), 37 * 23));
    EXPECT_EQ(0, memcmp(img.SelectionGetPointer(), before.SelectionGetPointer(), 37 * 23));
    RECT a, b;
    img.SelectionGetBox(a);
    before.SelectionGetBox(b);
    EXPECT_EQ(0, memcmp(&a, &b, sizeof(RECT)));
    const PxImageInfo& i = img.GetInfo();
    EXPECT_EQ(i.nShowWidth, 80);
    EXPECT_EQ(i.nShowHeight, 40);
    EXPECT_EQ(i.fShowZoom, 1.5);
    EXPECT_EQ(img.GetImageAlpha(), 33);
    EXPECT_EQ(img.GetFrameLayer(), 2);
    EXPECT_STREQ(img.GetTextInfo()->text, "文字");
}

TEST(Rotate, SelectionBoxTurnsWithTheMask)
{
    PxImage img = Noise(8, 10, 6);
    img.SelectionAddRect(RECT{1, 1, 3, 4});   // columns 1..3, rows 1..4 (bottom-up)
    ASSERT_TRUE(img.RotateLeft());
    RECT box;
    img.SelectionGetBox(box);
    // Rebuilding the box from the turned mask must give the turned box.
    img.SelectionRebuildBox();
    RECT rebuilt;
    img.SelectionGetBox(rebuilt);
    EXPECT_EQ(0, memcmp(&box, &rebuilt, sizeof(RECT)));
    ASSERT_TRUE(img.RotateRight());
    img.SelectionGetBox(box);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.right, 4);
    EXPECT_EQ(box.bottom, 1);
    EXPECT_EQ(box.top, 5);
}

TEST(Rotate, ByAngleNearestPixel)
{
    PxImage img = Noise(24, 40, 20, true);
    PxImage turned;
    ASSERT_TRUE(img.Rotate(90.0f, &turned));
    // The turn is about pixel corners: at 90 degrees destination (x, y) reads source
    // (40 - y, x), so the bottom row reads from outside the source.
    ASSERT_EQ(turned.GetWidth(), 20u);
    ASSERT_EQ(turned.GetHeight(), 40u);
    for (long y = 1; y < 40; ++y)
        for (long x = 0; x < 20; ++x) {
            const RGBQUAD p = turned.GetPixelColor(x, y), q = img.GetPixelColor(40 - y, x);
            ASSERT_EQ(0, memcmp(&p, &q, 4)) << x << "," << y;
        }
    EXPECT_EQ(turned.AlphaGet(5, 0), 0);
    // Corners of a 30-degree turn come from outside: alpha 0 there.
    ASSERT_TRUE(img.Rotate(30.0f));
    EXPECT_EQ(img.GetWidth(), 45u);   // floor(0.5 + 40 cos 30 + 20 sin 30)
    EXPECT_EQ(img.GetHeight(), 37u);
    EXPECT_EQ(img.AlphaGet(0, 0), 0);
    EXPECT_EQ(img.AlphaGet(44, 36), 0);
}

// Reach into the parts of an image no public setter fills: the animation frames a multi-frame
// read leaves behind.
struct FramesAccess : PxImage {
    static constexpr std::vector<PxImage*> PxImage::*frames = &FramesAccess::m_frames;
    static constexpr long PxImage::*count = &FramesAccess::m_nNumFrames;
};

void GiveAnimationFrames(PxImage& img, int n)
{
    for (int i = 0; i < n; ++i)
        (img.*FramesAccess::frames).push_back(new PxImage(3, 3, 24));
    img.*FramesAccess::count = n;
}

// A photo frame as the jobs attach it: a picture without pixels of its own whose eight layers
// are the frame pieces.
PxImage* PhotoFrame()
{
    auto* frame = new PxImage(40, 30, 24, PXIMAGE_FORMAT_UNKNOWN, false);
    for (int i = 0; i < 8; ++i) {
        frame->LayerCreate(-1);
        PxImage* piece = frame->GetLayer(i);
        piece->Create(4, 4, 24);
        piece->Clear(BYTE(10 * i + 5));
    }
    return frame;
}

struct KeepCase {
    const char* name;
    std::function<bool(PxImage&)> op;
    long layersAfter;
    bool frameKept;   // the attached photo frame with its pieces
};

class LayersKept : public ::testing::TestWithParam<KeepCase> {};

TEST_P(LayersKept, LayersFramesAndAnimationSurviveOnlyWhereTheyShould)
{
    PxImage img = Noise(24, 16, 12);
    img.LayerCreate(-1);
    img.LayerCreate(-1);
    img.SetSubImage(PhotoFrame());
    img.SetFrameKind(PXFRAME_ATTACHED);
    img.GetFrameGeometry().rcInset = RECT{1, 2, 3, 4};
    GiveAnimationFrames(img, 2);
    const bool inPlace = std::string(GetParam().name) == "Flip" || std::string(GetParam().name) == "Negative";

    ASSERT_TRUE(GetParam().op(img));
    EXPECT_EQ(img.GetNumLayers(), GetParam().layersAfter);
    // Every operation that replaces the picture frees the old animation frames.
    EXPECT_EQ(img.GetNumFrames(), inPlace ? 2 : 0);
    if (GetParam().frameKept) {
        ASSERT_NE(img.GetSubImage(), nullptr);
        EXPECT_EQ(img.GetSubImage()->GetNumLayers(), 8);
        EXPECT_EQ(img.GetSubImage()->GetLayer(7)->GetBits(0)[0], 75);
        EXPECT_EQ(img.GetFrameKind(), PXFRAME_ATTACHED);
        EXPECT_EQ(img.GetFrameGeometry().rcInset.bottom, 4);
    } else {
        EXPECT_EQ(img.GetSubImage(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Transforms, LayersKept,
    ::testing::Values(
        KeepCase{"Flip", [](PxImage& i) { return i.Flip(); }, 2, true},
        KeepCase{"Negative", [](PxImage& i) { return i.Negative(); }, 2, true},
        KeepCase{"Mirror", [](PxImage& i) { return i.Mirror(); }, 2, true},
        KeepCase{"Crop", [](PxImage& i) { return i.Crop(1, 1, 5, 5); }, 2, false},
        KeepCase{"CropRotatedRectangle", [](PxImage& i) { return i.CropRotatedRectangle(4, 1, 6, 4, 0.3f); }, 0,
                 false},
        KeepCase{"RotateLeft", [](PxImage& i) { return i.RotateLeft(); }, 0, true},
        KeepCase{"RotateRight", [](PxImage& i) { return i.RotateRight(); }, 0, true},
        KeepCase{"Rotate180", [](PxImage& i) { return i.Rotate180(); }, 0, true},
        KeepCase{"Rotate", [](PxImage& i) { return i.Rotate(10.0f); }, 0, true},
        KeepCase{"RotateEx", [](PxImage& i) { return i.RotateEx(10.0f, nullptr, PXI_BILINEAR, PXOF_BACKGROUND); }, 0,
                 true},
        KeepCase{"Skew", [](PxImage& i) { return i.Skew(0.2f, 0.0f, 0, 0, true); }, 2, true},
        KeepCase{"Distort", [](PxImage& i) { return i.Distort(2, 0, 1.0f); }, 2, true},
        // Depth changes rebuild the picture the way the rotations do.
        KeepCase{"GrayScale", [](PxImage& i) { return i.GrayScale(); }, 0, true},
        KeepCase{"DecreaseBpp", [](PxImage& i) { return i.DecreaseBpp(4, false); }, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Undo steps and layer copies are plain copies: a photo frame on a layer comes along whole.
TEST(Copy, PhotoFrameOfTheDesignAndOfItsLayersIsCopied)
{
    PxImage design = Noise(24, 16, 12);
    design.SetSubImage(PhotoFrame());
    design.SetFrameKind(PXFRAME_ATTACHED);
    design.LayerCreate(-1);
    PxImage* layer = design.GetLayer(0);
    layer->Create(5, 5, 24);
    layer->SetSubImage(PhotoFrame());
    layer->SetFrameKind(PXFRAME_ATTACHED);

    const PxImage undo(design);
    ASSERT_NE(undo.GetSubImage(), nullptr);
    EXPECT_NE(undo.GetSubImage(), design.GetSubImage());
    EXPECT_EQ(undo.GetSubImage()->GetNumLayers(), 8);
    EXPECT_FALSE(undo.GetSubImage()->IsValid());
    ASSERT_NE(undo.GetLayer(0)->GetSubImage(), nullptr);
    EXPECT_EQ(undo.GetLayer(0)->GetSubImage()->GetNumLayers(), 8);

    PxImage layerCopy;
    layerCopy.Copy(*layer);
    ASSERT_NE(layerCopy.GetSubImage(), nullptr);
    EXPECT_EQ(layerCopy.GetSubImage()->GetLayer(3)->GetBits(0)[0], 35);
}

TEST(Flip, FlagsChooseWhichMasksMove)
{
    PxImage img = Noise(24, 6, 5, true);
    img.SelectionAddRect(RECT{0, 0, 2, 0});   // bottom row only
    const PxImage before(img);
    ASSERT_TRUE(img.Flip(false, false));
    EXPECT_EQ(0, memcmp(img.AlphaGetPointer(), before.AlphaGetPointer(), 30));
    EXPECT_TRUE(img.SelectionIsInside(0, 0));
    // The middle of an odd number of rows stays.
    EXPECT_EQ(0, memcmp(img.GetBits(2), before.GetBits(2), img.GetRowSize()));
    ASSERT_TRUE(img.Flip(true, true));
    ASSERT_TRUE(img.Flip(true, true));
    EXPECT_TRUE(img.SelectionIsInside(0, 0));
}

TEST(Negative, TrueColourInvertsFillBytesAndTheTransparentColour)
{
    PxImage img(5, 2, 24);   // 15 bytes a row, one fill byte
    img.Clear(0x10);
    img.SetTransColor(RGBQUAD{1, 2, 3, 0});
    ASSERT_TRUE(img.Negative());
    EXPECT_EQ(img.GetBits(0)[15], 0xEF);
    const RGBQUAD t = img.GetTransColor();
    EXPECT_EQ(t.rgbBlue, 254);
    EXPECT_EQ(t.rgbRed, 252);
}

TEST(Negative, ColourPaletteImageChangesOnlyThePalette)
{
    PxImage img = Noise(8, 4, 4);
    const BYTE index = img.GetPixelIndex(1, 1);
    const RGBQUAD c = img.GetPaletteColor(index);
    ASSERT_TRUE(img.Negative());
    EXPECT_EQ(img.GetPixelIndex(1, 1), index);
    EXPECT_EQ(img.GetPaletteColor(index).rgbGreen, 255 - c.rgbGreen);
}

TEST(Negative, SelectionLimitsTheChange)
{
    PxImage img(4, 4, 24);
    img.Clear(0);
    img.SelectionAddRect(RECT{1, 1, 2, 2});
    ASSERT_TRUE(img.Negative());
    EXPECT_EQ(img.GetPixelColor(1, 1).rgbRed, 255);
    EXPECT_EQ(img.GetPixelColor(0, 0).rgbRed, 0);
    EXPECT_EQ(img.GetPixelColor(3, 2).rgbRed, 0);
}

TEST(Crop, EmptyRectangleFails)
{
    PxImage img = Noise(24, 8, 8);
    EXPECT_FALSE(img.Crop(3, 1, 3, 6));
    EXPECT_FALSE(img.Crop(-5, 1, -1, 6));   // clamped to nothing
    EXPECT_EQ(img.GetWidth(), 8u);
}

TEST(Crop, KeepsLayerFieldsAndMovesChildLayers)
{
    PxImage img = Noise(24, 20, 20, true);
    DecorateLayer(img);
    img.SetXDPI(300);
    img.LayerCreate(-1);
    img.GetLayer(0)->SetLeftTop(4, 6, 0, 0);
    ASSERT_TRUE(img.Crop(-3, 2, 10, 12));
    EXPECT_EQ(img.GetWidth(), 10u);   // the left edge clamps to 0, the offsets do not
    EXPECT_EQ(img.GetHeight(), 10u);
    int left, top;
    img.GetLayer(0)->GetLeftTop(left, top);
    EXPECT_EQ(left, 7);
    EXPECT_EQ(top, 4);
    img.GetLeftTop(left, top);
    EXPECT_EQ(left, 11);
    EXPECT_EQ(top, 12);
    EXPECT_EQ(img.GetInfo().nShowWidth, 0);
    EXPECT_EQ(img.GetInfo().fShowZoom, 1.5);
    EXPECT_EQ(img.GetXDPI(), 96);
    EXPECT_TRUE(img.AlphaIsValid());
    EXPECT_STREQ(img.GetTextInfo()->text, "文字");
}

TEST(Crop, PlaceholderWithoutPixelsChangesItsSize)
{
    PxImage holder;
    holder.LayerCreate(-1);
    holder.ResizeHeader(100, 80);
    holder.LayerCreateRectPath();
    PxImage* layer = holder.GetLayer(0);
    layer->ResizeHeader(50, 40);
    ASSERT_TRUE(layer->Crop(0, 0, 20, 10));
    EXPECT_FALSE(layer->IsValid());
    EXPECT_EQ(layer->GetWidth(), 20u);
    EXPECT_EQ(layer->GetHeight(), 10u);
}

TEST(CropRotatedRectangle, TinyAngleIsAPlainCrop)
{
    PxImage a = Noise(24, 30, 20), b(a);
    ASSERT_TRUE(a.CropRotatedRectangle(4, 3, 12, 9, 0.0001f));
    ASSERT_TRUE(b.Crop(4, 3, 16, 12));
    ASSERT_EQ(a.GetWidth(), b.GetWidth());
    EXPECT_EQ(0, memcmp(a.GetBits(), b.GetBits(), a.GetHeader().biSizeImage));
}

TEST(CropRotatedRectangle, TurnedRectangleInsideTheImage)
{
    // Each pixel names its own column and row (top-down) in red and green.
    PxImage img(60, 60, 24);
    for (long y = 0; y < 60; ++y)
        for (long x = 0; x < 60; ++x)
            img.SetPixelColor(x, 59 - y, RGBQUAD{0, BYTE(y * 4), BYTE(x * 4), 0});
    const long x0 = 20, y0 = 5, w = 20, h = 10;
    const float angle = 0.3f;
    ASSERT_TRUE(img.CropRotatedRectangle(x0, y0, w, h, angle));
    ASSERT_EQ(img.GetWidth(), 20u);
    ASSERT_EQ(img.GetHeight(), 10u);

    // The three steps worked on coordinates alone. The box around the turned rectangle, top-down:
    const double s = std::sin(double(angle)), c = std::cos(double(angle));
    const long boxLeft = std::min(x0, x0 - long(s * h)), boxRight = x0 + long(c * w);
    const long boxBottom = y0 + long(s * w + c * h), boxW = boxRight - boxLeft, boxH = boxBottom - y0;
    // the box turned back by the angle to the nearest pixel, about its bottom-left corner:
    const double a = -double(float(-double(angle) * 57.29577951308232)) * std::acos(0.0) / 90.0;
    const double rc = std::cos(a), rs = std::sin(a);
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    const std::pair<double, double> corners[] = {{0.0, 0.0}, {double(boxW), 0.0}, {0.0, double(boxH)},
                                                 {double(boxW), double(boxH)}};
    for (const auto& [px, py] : corners) {
        const float tx = float(px * rc - py * rs), ty = float(px * rs + py * rc);
        minX = std::min(minX, tx);
        maxX = std::max(maxX, tx);
        minY = std::min(minY, ty);
        maxY = std::max(maxY, ty);
    }
    const long turnedW = long(std::floor(0.5 + maxX - minX)), turnedH = long(std::floor(0.5 + maxY - minY));
    // and the middle w x h of the turned box kept.
    const long firstCol = (turnedW - w) / 2, firstRow = turnedH - (h + turnedH) / 2;   // bottom-up
    long checked = 0;
    for (long v = 0; v < h; ++v)
        for (long u = 0; u < w; ++u) {
            const double tx = double(long(minX) + firstCol + u), ty = double(long(minY) + firstRow + (h - 1 - v));
            const long bx = long(tx * rc + ty * rs + 0.5), by = long(ty * rc - tx * rs + 0.5);   // bottom-up in the box
            if (bx < 0 || by < 0 || bx >= boxW || by >= boxH)
                continue;   // the turn reads outside the box here
            const long sx = boxLeft + bx, sy = boxBottom - 1 - by;   // top-down in the source
            const RGBQUAD got = img.GetPixelColor(u, h - 1 - v, false);
            ASSERT_EQ((std::vector<int>{got.rgbRed / 4, got.rgbGreen / 4}), (std::vector<int>{int(sx), int(sy)}))
                << u << "," << v;
            // The turned rectangle itself: the width along the angle, the height at a right angle.
            EXPECT_NEAR(double(sx), x0 + u * c - v * s, 1.6) << u << "," << v;
            EXPECT_NEAR(double(sy), y0 + u * s + v * c, 1.6) << u << "," << v;
            ++checked;
        }
    EXPECT_GT(checked, w * h * 9 / 10);
    PxImage small = Noise(24, 10, 10);
    EXPECT_FALSE(small.CropRotatedRectangle(5, 5, 20, 20, 0.3f));   // reaches outside
}

TEST(Transforms, NoPixelsNoChange)
{
    PxImage empty;
    EXPECT_FALSE(empty.Flip());
    EXPECT_FALSE(empty.Mirror());
    EXPECT_FALSE(empty.RotateLeft());
    EXPECT_FALSE(empty.Rotate180());
    EXPECT_FALSE(empty.Rotate(12.0f));
    EXPECT_FALSE(empty.Negative());
    EXPECT_FALSE(empty.CropRotatedRectangle(0, 0, 1, 1, 0.5f));
}

} // namespace

namespace {

// An operation stopped by the escape field still replaces the picture with what it has.
struct EscapeCase {
    const char* name;
    std::function<bool(PxImage&)> op;
    DWORD width;
};

class Escape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, StoppedResultStillReplacesThePicture)
{
    PxImage img = Noise(24, 700, 400);
    img.SetEscape(1);
    EXPECT_TRUE(GetParam().op(img));
    EXPECT_EQ(img.GetWidth(), GetParam().width);
    // Nothing was computed: the new pixels are as they were created (black).
    const RGBQUAD c = img.GetPixelColor(long(img.GetWidth()) / 2, long(img.GetHeight()) / 2, false);
    EXPECT_EQ(c.rgbRed + c.rgbGreen + c.rgbBlue, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, Escape,
    ::testing::Values(EscapeCase{"Rotate", [](PxImage& i) { return i.Rotate(90.0f); }, 400},
                      EscapeCase{"ResampleEx", [](PxImage& i) { return i.ResampleEx(350, 200, PXI_CATROM, PXOF_EDGE); }, 350},
                      EscapeCase{"ResampleNearest", [](PxImage& i) { return i.Resample(1400, 800, 1); }, 1400},
                      EscapeCase{"DecreaseBpp", [](PxImage& i) { return i.DecreaseBpp(8, true); }, 700},
                      EscapeCase{"Dither", [](PxImage& i) { return i.Dither(0); }, 700}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
