// Layers of a design: the layer list, the frame-layer index, layer rectangles, blending and
// replacing pictures.
#include "PxImage.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// A container with `count` layers, each marked by its left coordinate (its original index).
PxImage Design(long count, long frame = -1)
{
    // Appending keeps index and mark equal: pass i creates layer i and marks it with left
    // coordinate i. The frame index is set after the loop, so a test starts from exactly the value
    // it passed. It is not checked against the layer count; one move case passes 7 with four
    // layers.
    PxImage img;
    for (long i = 0; i < count; ++i) {
        EXPECT_TRUE(img.LayerCreate(-1));
        img.GetLayer(i)->SetLeftTop(int(i), 0, 0, 0);
    }
    img.SetFrameLayer(frame);
    return img;
}

std::vector<int> Order(const PxImage& img)
{
    std::vector<int> out;
    // Reads the marks from the bottom layer, index 0, to the top. A layer that a test inserts
    // without marking it reads as 0, the same as original layer 0.
    for (long i = 0; i < img.GetNumLayers(); ++i) {
        int left, top;
        img.GetLayer(i)->GetLeftTop(left, top);
        out.push_back(left);
    }
    return out;
}

PxImage Solid(long w, long h, BYTE b, BYTE g, BYTE r)
{
    // The parameters run blue, green, red, while RGB takes red first, so Solid(6, 4, 1, 2, 3) has
    // a red value of 3. The picture starts without an alpha mask; tests that need one add it.
    PxImage img(DWORD(w), DWORD(h), 24);
    img.FillColor(RGB(r, g, b));
    return img;
}

TEST(LayerCreate, PositionsClampToTheEnds)
{
    PxImage img = Design(3);
    ASSERT_TRUE(img.LayerCreate(-1));
    // A position past the end appends just as -1 does: with four layers, 9 puts the new one at
    // index 4.
    ASSERT_TRUE(img.LayerCreate(img.GetNumLayers() + 5));
    EXPECT_EQ(img.GetNumLayers(), 5);
    img.GetLayer(3)->SetLeftTop(7, 0, 0, 0);
    img.GetLayer(4)->SetLeftTop(8, 0, 0, 0);
    ASSERT_TRUE(img.LayerCreate(0));
    // The first 0 is the layer just inserted, still unmarked, and the second is original layer 0.
    // The marks 7 and 8 show that the two earlier calls both appended, in that order.
    EXPECT_EQ(Order(img), (std::vector<int>{0, 0, 1, 2, 7, 8}));
    EXPECT_EQ(img.GetLayer(0)->GetParent(), &img);
    EXPECT_EQ(img.GetLayer(0)->GetFrameLayer(), -1);
    EXPECT_FALSE(img.GetLayer(0)->IsValid());
}

TEST(GetLayer, NegativeIsTheTopAndCountIsNone)
{
    PxImage img = Design(3);
    EXPECT_EQ(img.GetLayer(-1), img.GetLayer(2));
    // Only a negative index has a special meaning here. An index equal to the count is not clamped
    // to the top, unlike the position given to LayerCreate.
    EXPECT_EQ(img.GetLayer(3), nullptr);
    PxImage empty;
    EXPECT_EQ(empty.GetLayer(-1), nullptr);
}

TEST(LayerDelete, RemovesOneAndKeepsTheOrder)
{
    PxImage empty;
    // With no layers, -1 has no top layer to stand for, so the call fails.
    EXPECT_FALSE(empty.LayerDelete(-1));
    PxImage img = Design(4);
    EXPECT_FALSE(img.LayerDelete(4));
    ASSERT_TRUE(img.LayerDelete(1));
    EXPECT_EQ(Order(img), (std::vector<int>{0, 2, 3}));
    // Here -1 is the top layer: of {0, 2, 3} it removes 3.
    ASSERT_TRUE(img.LayerDelete(-1));
    EXPECT_EQ(Order(img), (std::vector<int>{0, 2}));
    img.LayerDeleteAll();
    EXPECT_EQ(img.GetNumLayers(), 0);
    PxImage one = Design(1);
    ASSERT_TRUE(one.LayerDelete(0));
    EXPECT_EQ(one.GetNumLayers(), 0);
}

struct MoveCase {
    // Both positions are indexes into the four-layer list, and `to` is where the moved layer ends
    // up, not a gap between layers. Moving 1 to 3 therefore gives {0, 2, 3, 1}.
    long to, from, frameBefore;
    std::vector<int> order;
    long frameAfter;
};

class LayerMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(LayerMove, ReordersSelectsAndKeepsTheFrameLayer)
{
    const MoveCase& c = GetParam();
    PxImage img = Design(4, c.frameBefore);
    ASSERT_TRUE(img.LayerMove(c.to, c.from));
    EXPECT_EQ(Order(img), c.order);
    // The selection follows the moved layer to its new index, although the test selected nothing
    // beforehand.
    EXPECT_EQ(img.GetSelLayerID(), c.to);
    EXPECT_EQ(img.GetFrameLayer(), c.frameAfter);
}

// The frame index has to keep naming the same layer. Moving down (from > to) raises a frame index
// in [to, from) by one; moving up lowers one in (from, to] by one. With to 3 and from 1, frame
// layer 3 slides to index 2. If the frame layer itself moves, its index becomes `to`.
INSTANTIATE_TEST_SUITE_P(FourLayers, LayerMove,
                         ::testing::Values(MoveCase{0, 1, 3, {1, 0, 2, 3}, 3},    // frame above: untouched
                                           MoveCase{0, 1, 0, {1, 0, 2, 3}, 1},    // frame pushed up
                                           MoveCase{3, 1, 3, {0, 2, 3, 1}, 2},    // frame pulled down
                                           MoveCase{3, 1, 1, {0, 2, 3, 1}, 3},    // the frame layer itself
                                           MoveCase{1, 3, -1, {0, 3, 1, 2}, -1},  // no frame layer
                                           MoveCase{2, 0, 7, {1, 2, 0, 3}, 7}));  // invalid index left alone

TEST(LayerMove, RefusesWithoutChangingTheSelection)
{
    PxImage img = Design(4);
    img.SetSelLayerID(1);
    // A move onto itself counts as a refusal, not as a success without effect. The other two calls
    // test the bounds: 4 is one past the last index, and -1 is not taken as the top layer here.
    EXPECT_FALSE(img.LayerMove(2, 2));
    EXPECT_FALSE(img.LayerMove(4, 0));
    EXPECT_FALSE(img.LayerMove(0, -1));
    EXPECT_EQ(img.GetSelLayerID(), 1);
}

TEST(MoveToBottomLayer, PictureBecomesLayerZero)
{
    PxImage empty = Design(2);
    // Without pixels there is nothing to move down, and the call must not leave an extra empty
    // layer behind.
    EXPECT_FALSE(empty.MoveToBottomLayer());
    EXPECT_EQ(empty.GetNumLayers(), 2);

    PxImage img = Solid(6, 4, 1, 2, 3);
    img.AlphaCreate(200);
    img.LayerCreate(-1);
    img.SetFrameLayer(0);
    img.SetSelLayerID(0);
    ASSERT_TRUE(img.MoveToBottomLayer());
    // The picture is moved, not copied: the container keeps its 6 x 4 size but loses both its
    // pixels and its alpha mask.
    EXPECT_FALSE(img.IsValid());
    EXPECT_FALSE(img.AlphaIsValid());
    EXPECT_EQ(img.GetWidth(), 6u);
    EXPECT_EQ(img.GetHeight(), 4u);
    EXPECT_EQ(img.GetNumLayers(), 2);
    // The new layer goes in below the old layer 0, so the frame index rises from 0 to 1. The
    // selection index still reads 0, which now names the picture's layer.
    EXPECT_EQ(img.GetFrameLayer(), 1);
    EXPECT_EQ(img.GetSelLayerID(), 0);
    PxImage* layer = img.GetLayer(0);
    ASSERT_TRUE(layer->IsValid());
    EXPECT_EQ(layer->GetPixelColor(5, 3).rgbRed, 3);
    EXPECT_EQ(layer->AlphaGet(2, 2), 200);
    EXPECT_EQ(layer->GetParent(), &img);
}

TEST(LayerCreateRectPath, InsertsAtTheSelectionOrUnderAnAlphaLayer)
{
    // Frame layer 2 lies above the insertion point 1, so it must become 3 for the index to keep
    // naming the same layer.
    PxImage img = Design(3, 2);
    img.ResizeHeader(120, 90);
    img.SetShowZoom(0.5);
    img.SetSelLayerID(1);
    img.LayerCreateRectPath();
    EXPECT_EQ(Order(img), (std::vector<int>{0, 0, 1, 2}));
    EXPECT_EQ(img.GetSelLayerID(), 1);
    EXPECT_EQ(img.GetFrameLayer(), 3);
    // The zoom was set before this layer existed, so creation itself has to hand the container's
    // zoom to it.
    EXPECT_EQ(img.GetLayer(1)->GetShowZoom(), 0.5);

    PxImage alpha = Design(3);
    PxImage pic = Solid(2, 2, 0, 0, 0);
    pic.AlphaCreate(255);
    alpha.GetLayer(0)->Copy(pic);
    alpha.SetSelLayerID(2);
    alpha.LayerCreateRectPath();
    // Layer 0 has an alpha mask, so the new layer goes beneath it even though layer 2 was
    // selected. Index 0 having no pixels shows that it is the new layer and not the copied
    // picture.
    EXPECT_EQ(alpha.GetSelLayerID(), 0);
    EXPECT_FALSE(alpha.GetLayer(0)->IsValid());
}

struct RectCase {
    // A display size counts only when width and height are both nonzero; otherwise the pixel size
    // is used. zoomOne works as if the zoom were 1. With scale off, the position is still zoomed
    // but the display size is not.
    int left, top, showW, showH;
    double zoom;
    bool zoomOne, scale;
    RECT expected;
};

class LayerRect : public ::testing::TestWithParam<RectCase> {};

TEST_P(LayerRect, PositionAndSizeAtZoom)
{
    const RectCase& c = GetParam();
    PxImage layer(40, 30, 24);
    layer.SetLeftTop(c.left, c.top, c.showW, c.showH);
    layer.SetShowZoom(c.zoom);
    RECT r;
    layer.GetLayerRect(r, c.zoomOne, c.scale);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayerRect,
                         ::testing::Values(RectCase{10, 20, 0, 0, 1.0, false, true, {10, 20, 50, 50}},
                                           RectCase{10, 20, 200, 0, 1.0, false, true, {10, 20, 50, 50}},  // one size 0
                                           RectCase{10, 20, 200, 100, 1.0, false, true, {10, 20, 210, 120}},
                                           RectCase{10, 21, 200, 100, 0.5, false, true, {5, 10, 105, 60}},
                                           RectCase{10, 21, 200, 100, 0.5, false, false, {5, 10, 205, 110}},
                                           RectCase{10, 21, 200, 100, 0.5, true, true, {10, 21, 210, 121}},
                                           RectCase{-7, 3, 0, 0, 1.5, false, true, {-10, 4, 50, 49}}));

TEST(SetShowZoom, ReachesEveryLayerBelow)
{
    PxImage img = Design(2);
    // A layer inside a layer shows that the zoom is passed down through the levels, not just to
    // direct children.
    img.GetLayer(1)->LayerCreate(-1);
    img.SetShowZoom(2.5);
    EXPECT_EQ(img.GetLayer(0)->GetShowZoom(), 2.5);
    EXPECT_EQ(img.GetLayer(1)->GetLayer(0)->GetShowZoom(), 2.5);
}

TEST(ResizeHeader, OnlyWithoutPixels)
{
    PxImage holder;
    holder.ResizeHeader(30, 20);
    EXPECT_EQ(holder.GetWidth(), 30u);
    EXPECT_EQ(holder.GetHeight(), 20u);
    PxImage pic(5, 5, 24);
    // For an image that has pixels the call is ignored, since a new header size would no longer
    // match the pixel data.
    pic.ResizeHeader(30, 20);
    EXPECT_EQ(pic.GetWidth(), 5u);
}

// MixFrom on one pixel pair: destination colour and alpha before, source alpha and whole-layer
// transparencies, and what the destination holds after.
struct MixCase {
    // This becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    int srcAlpha;      // -1: no alpha mask
    int srcFade;
    int dstAlpha;      // -1: no alpha mask
    int dstFade;
    BYTE red;
    int alphaAfter;    // -1: no alpha mask
};

class MixFrom : public ::testing::TestWithParam<MixCase> {};

TEST_P(MixFrom, BlendsOnePixel)
{
    const MixCase& c = GetParam();
    PxImage dst = Solid(1, 1, 0, 0, 100), src = Solid(1, 1, 0, 0, 200);
    // No mask and a mask of 255 are different inputs, so a mask is created only when the case asks
    // for one.
    if (c.srcAlpha >= 0)
        src.AlphaCreate(BYTE(c.srcAlpha));
    if (c.dstAlpha >= 0)
        dst.AlphaCreate(BYTE(c.dstAlpha));
    src.SetImageAlpha(c.srcFade);
    dst.SetImageAlpha(c.dstFade);
    ASSERT_TRUE(dst.MixFrom(0, 0, 1, 1, &src));
    EXPECT_EQ(dst.GetPixelColor(0, 0).rgbRed, c.red);
    if (c.alphaAfter >= 0) {
        EXPECT_EQ(dst.AlphaGet(0, 0), c.alphaAfter);
    }
}

// The source counts with its alpha less its fade, not below 0: 200 - 72 = 128, and 10 - 72 gives
// 0. Colours mix by that weight: (200 * 128 + 100 * 127) / 255 = 150. A target whose own alpha
// less fade is 0 takes the source's colour and alpha unmixed. Otherwise an existing target mask
// ends at 255, even under an invisible source.
INSTANTIATE_TEST_SUITE_P(
    Cases, MixFrom,
    ::testing::Values(MixCase{"OpaqueOverOpaque", -1, 0, -1, 0, 200, -1},
                      MixCase{"InvisibleSourceKeepsColours", -1, 255, 255, 0, 100, 255},
                      MixCase{"InvisibleSourceMakesVisibleOpaque", -1, 255, 90, 0, 100, 255},
                      MixCase{"HalfSource", 128, 0, -1, 0, (200 * 128 + 100 * 127) / 255, -1},
                      MixCase{"FadeSubtractsFromAlpha", 200, 72, -1, 0, (200 * 128 + 100 * 127) / 255, -1},
                      MixCase{"FadeNeverBelowZero", 10, 72, 255, 0, 100, 255},
                      MixCase{"TransparentTargetTakesTheSource", 128, 0, 0, 0, 200, 128},
                      MixCase{"TargetFadedToNothingTakesTheSource", 128, 0, 50, 50, 200, 128}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MixFrom, PlacesTheSourceTopDownAndClipsIt)
{
    PxImage dst = Solid(10, 8, 0, 0, 0), src = Solid(4, 3, 0, 0, 250);
    src.SetPixelColor(0, 2, RGB(7, 0, 0));   // the source's top-left pixel (rows bottom-up)
    ASSERT_TRUE(dst.MixFrom(8, 6, 12, 9, &src));
    // Source (0, 0) top-down lands on (8, 6) top-down = row 8 - 1 - 6 = 1 bottom-up.
    EXPECT_EQ(dst.GetPixelColor(8, 1).rgbRed, 7);
    // Of the 4 x 3 source only columns 8 and 9 and the two lowest rows fit on the target. This is
    // the corner pixel; the two checks after it are the neighbours just left of and just above the
    // placed area.
    EXPECT_EQ(dst.GetPixelColor(9, 0).rgbRed, 250);
    EXPECT_EQ(dst.GetPixelColor(7, 1).rgbRed, 0);
    EXPECT_EQ(dst.GetPixelColor(8, 2).rgbRed, 0);
}

TEST(MixFrom, ZeroHeightRectangleStillBlends)
{
    PxImage dst = Solid(4, 4, 0, 0, 0), src = Solid(2, 2, 0, 0, 90);
    ASSERT_TRUE(dst.MixFrom(0, 0, 2, 0, &src));
    // The rectangle's bottom equals its top, yet the top row, row 3 counted from below, is
    // blended.
    EXPECT_EQ(dst.GetPixelColor(0, 3).rgbRed, 90);
    EXPECT_FALSE(dst.MixFrom(0, 0, 1, 1, nullptr));
}

TEST(MixFrom, LargePicturesOnSeveralThreadsMatchOnePixelRule)
{
    PxImage dst(700, 500, 24), src(600, 450, 24);
    for (long y = 0; y < 500; ++y)
        for (long x = 0; x < 700; ++x)
            dst.SetPixelColor(x, y, RGBQUAD{BYTE(x), BYTE(y), BYTE(x + y), 0});
    src.FillColor(RGB(255, 255, 255));
    src.AlphaCreate(51);
    ASSERT_TRUE(dst.MixFrom(50, 25, 650, 475, &src));
    // The values sit on both sides of each edge of the rectangle, with one point well inside, so a
    // row or column too many or too few shows up.
    for (long y : {24L, 25L, 300L, 474L, 475L})
        for (long x : {49L, 50L, 400L, 649L, 650L}) {
            const bool inside = x >= 50 && x < 650 && y >= 25 && y < 475;
            const BYTE before = BYTE(x);
            // Blue holds x modulo 256, so at x = 400 it is 144 before blending. White at alpha 51
            // then gives (255 * 51 + 144 * 204) / 255 = 166.
            const BYTE expected = inside ? BYTE((255 * 51 + before * 204) / 255) : before;
            EXPECT_EQ(dst.GetPixelColor(x, 499 - y).rgbBlue, expected) << x << "," << y;
        }
}

TEST(ReplacePixelsFrom, NewPictureUnderTheSameLayer)
{
    PxImage layer = Solid(10, 10, 0, 0, 1);
    // Position, display size, zoom, fade, frame index, text and child layers belong to the layer
    // and must survive. Pixels, alpha mask and resolution come from the new picture.
    layer.SetLeftTop(5, 6, 70, 80);
    layer.SetShowZoom(2.0);
    layer.SetImageAlpha(40);
    layer.SetFrameLayer(3);
    std::strcpy(layer.GetTextInfo()->text, "标题");
    layer.LayerCreate(-1);
    PxImage pic = Solid(3, 2, 0, 0, 9);
    pic.AlphaCreate(77);
    pic.SetXDPI(300);
    ASSERT_TRUE(layer.ReplacePixelsFrom(&pic));
    EXPECT_EQ(layer.GetWidth(), 3u);
    EXPECT_EQ(layer.GetPixelColor(2, 1).rgbRed, 9);
    EXPECT_EQ(layer.AlphaGet(0, 0), 77);
    EXPECT_EQ(layer.GetXDPI(), 300);
    int left, top;
    layer.GetLeftTop(left, top);
    EXPECT_EQ(left, 5);
    EXPECT_EQ(layer.GetInfo().nShowHeight, 80);
    EXPECT_EQ(layer.GetShowZoom(), 2.0);
    EXPECT_EQ(layer.GetImageAlpha(), 40);
    EXPECT_EQ(layer.GetFrameLayer(), 3);
    EXPECT_STREQ(layer.GetTextInfo()->text, "标题");
    EXPECT_EQ(layer.GetNumLayers(), 1);
}

TEST(ReplacePixelsFrom, EmptySourceFailsWithTheCreateText)
{
    PxImage layer = Solid(4, 4, 0, 0, 1);
    PxImage empty;
    EXPECT_FALSE(layer.ReplacePixelsFrom(&empty));
    EXPECT_STREQ(layer.GetLastError(), PXERR_CREATE_SIZE);
    // A failed replacement does not keep the old picture: the layer is left without pixels, so a
    // caller that still needs them must copy them first.
    EXPECT_FALSE(layer.IsValid());
    EXPECT_FALSE(layer.ReplacePixelsFrom(nullptr));
}

TEST(CopyRectFrom, CutsAPieceTopDown)
{
    PxImage src(8, 6, 24);
    for (long y = 0; y < 6; ++y)
        for (long x = 0; x < 8; ++x)
            src.SetPixelColor(x, y, RGBQUAD{BYTE(x), BYTE(5 - y), 0, 0});   // green = top-down row
    src.AlphaCreate(10);
    PxImage piece;
    // The rectangle is left, top, right, bottom, with right and bottom excluded: 5 - 2 = 3 columns
    // and 3 - 1 = 2 rows. Reading the result is bottom-up again, so its top-left pixel is (0, 1).
    piece.CopyRectFrom(&src, 2, 1, 5, 3);
    ASSERT_EQ(piece.GetWidth(), 3u);
    ASSERT_EQ(piece.GetHeight(), 2u);
    const RGBQUAD topLeft = piece.GetPixelColor(0, 1);
    EXPECT_EQ(topLeft.rgbBlue, 2);
    EXPECT_EQ(topLeft.rgbGreen, 1);
    EXPECT_EQ(piece.AlphaGet(2, 0), 10);

    PxImage edge;
    edge.CopyRectFrom(&src, 6, 4, 10, 8);   // half outside: the rest stays as created
    EXPECT_EQ(edge.GetPixelColor(0, 3).rgbBlue, 6);
    // The piece is 4 x 4, but only source columns 6 and 7 and rows 4 and 5 exist. Bottom-up row 1
    // is the third from the top, source row 6, so it stays black, and the alpha outside stays 255.
    EXPECT_EQ(edge.GetPixelColor(0, 1).rgbBlue, 0);
    EXPECT_EQ(edge.AlphaGet(3, 0), 255);
}

TEST(FillColor, EveryPixelAlphaUntouched)
{
    PxImage img(3, 3, 24);
    img.AlphaCreate(42);
    ASSERT_TRUE(img.FillColor(RGB(10, 20, 30)));
    const RGBQUAD c = img.GetPixelColor(2, 2);
    EXPECT_EQ(c.rgbRed, 10);
    EXPECT_EQ(c.rgbBlue, 30);
    // GetPixelColor returns the pixel's alpha in rgbReserved, so 42 shows that the fill left the
    // mask alone.
    EXPECT_EQ(c.rgbReserved, 42);
}

} // namespace
