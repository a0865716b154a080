// Selection and alpha masks: boxes, rectangles, polygons, flips and the layer mask.
#include "PxImage.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The selection as text, top row first: '#' selected, '.' not.
std::string Picture(const PxImage& img)
{
    std::string s;
    // Row 0 is the bottom row, so the top one is read first. The cast to long matters: an unsigned
    // y would never fall below 0 and the loop would not end.
    for (long y = long(img.GetHeight()) - 1; y >= 0; --y) {
        for (long x = 0; x < long(img.GetWidth()); ++x)
            s += img.SelectionIsInside(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

void ExpectBox(const PxImage& img, LONG left, LONG top, LONG right, LONG bottom)
{
    // The box follows the bottom-up rows, so top is normally the larger number. Left and bottom
    // are included, right and top are one past the last selected pixel.
    RECT r;
    img.SelectionGetBox(r);
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

TEST(Selection, NoMaskMeansEverythingInsideIsSelected)
{
    PxImage img(4, 4, 24);
    EXPECT_TRUE(img.SelectionIsInside(3, 3));
    EXPECT_FALSE(img.SelectionIsInside(-1, 0));
    ASSERT_TRUE(img.SelectionCreate());
    // Creating a mask turns the meaning round: without one every pixel inside the image is
    // selected, with a fresh one none is.
    EXPECT_FALSE(img.SelectionIsInside(0, 0));
    img.SelectionSet(1, 2, 9);
    EXPECT_EQ(img.SelectionGetUnchecked(1, 2), 9);
    img.SelectionClear(0);
    EXPECT_TRUE(img.SelectionIsValid());
    // An empty selection has its box inside out: left and bottom at the image size, right and top
    // at 0. Clearing to 0 keeps the mask, so this is not the same as deleting it.
    ExpectBox(img, 4, 0, 0, 4);
    img.SelectionClear(255);
    ExpectBox(img, 0, 4, 4, 0);
    img.SelectionDelete();
    EXPECT_TRUE(img.SelectionIsInside(0, 0));
}

TEST(Selection, RectangleOrdersItsCorners)
{
    PxImage img(10, 10, 24);
    // The corners come in any order and both are included: columns 1 to 5 and rows 2 to 8. The box
    // therefore ends at 6 and 9.
    ASSERT_TRUE(img.SelectionAddRect(RECT{5, 2, 1, 8}));
    ExpectBox(img, 1, 9, 6, 2);
    EXPECT_TRUE(img.SelectionIsInside(1, 2));
    EXPECT_TRUE(img.SelectionIsInside(5, 8));
    EXPECT_FALSE(img.SelectionIsInside(6, 8));
    EXPECT_FALSE(img.SelectionIsInside(5, 9));
    // Rebuilding the box from the mask must agree with the one kept while adding the rectangle.
    img.SelectionRebuildBox();
    ExpectBox(img, 1, 9, 6, 2);
}

TEST(Selection, RectangleBeyondTheImageIsClipped)
{
    PxImage img(6, 4, 8);
    // Clipping leaves columns 0 to 5 and rows 0 and 1, which are the two lowest lines of the text
    // picture.
    ASSERT_TRUE(img.SelectionAddRect(RECT{-5, -3, 20, 1}));
    ExpectBox(img, 0, 2, 6, 0);
    EXPECT_EQ(Picture(img), "......\n......\n######\n######\n");
}

TEST(Selection, TriangleSelectsEdgesAndInterior)
{
    PxImage img(10, 10, 24);
    const POINT tri[3] = {{2, 2}, {8, 2}, {5, 8}};
    ASSERT_TRUE(img.SelectionAddPolygon(tri, 3));
    // Both edges drop their fraction: on row 5 they cross at 3.5 and 6.5, so pixels 3 to 6 are
    // selected. The vertices belong to the selection.
    EXPECT_EQ(Picture(img), "..........\n"
                            ".....#....\n"
                            "....##....\n"
                            "....###...\n"
                            "...####...\n"
                            "...#####..\n"
                            "..######..\n"
                            "..#######.\n"
                            "..........\n"
                            "..........\n");
    // For a polygon the box has one spare pixel on each side. The selected pixels alone would give
    // 2, 9, 9, 2.
    ExpectBox(img, 1, 10, 10, 1);
}

TEST(Selection, SeveralPolygonsAreSeparatedByMinusOne)
{
    PxImage img(20, 10, 24);
    // The entry {-1, 0} ends the first triangle and is not a vertex, but it counts toward the 7
    // points passed.
    const POINT pts[7] = {{2, 2}, {8, 2}, {5, 8}, {-1, 0}, {12, 1}, {18, 1}, {15, 7}};
    ASSERT_TRUE(img.SelectionAddPolygon(pts, 7));
    EXPECT_TRUE(img.SelectionIsInside(5, 4));
    EXPECT_TRUE(img.SelectionIsInside(15, 3));
    EXPECT_FALSE(img.SelectionIsInside(10, 4));
}

TEST(Selection, TwoPointsChangeNothing)
{
    PxImage img(4, 4, 24);
    const POINT line[2] = {{0, 0}, {3, 3}};
    EXPECT_FALSE(img.SelectionAddPolygon(line, 2));
    // The refusal must come before a mask is made, since a new empty mask would deselect the whole
    // image.
    EXPECT_FALSE(img.SelectionIsValid());
}

TEST(Selection, PolygonReachingOutsideKeepsItsInterior)
{
    PxImage img(10, 10, 24);
    // A lasso dragged past the left and bottom edges.
    const POINT pts[4] = {{-5, -5}, {6, -5}, {6, 6}, {-5, 6}};
    ASSERT_TRUE(img.SelectionAddPolygon(pts, 4));
    for (long y = 0; y <= 6; ++y)
        for (long x = 0; x <= 6; ++x)
            EXPECT_TRUE(img.SelectionIsInside(x, y)) << x << "," << y;
    EXPECT_FALSE(img.SelectionIsInside(7, 3));
    EXPECT_FALSE(img.SelectionIsInside(3, 7));
    // The spare pixel is cut off at the image border: left and bottom stay at 0, while right and
    // top are 6 + 1 + 1 = 8.
    ExpectBox(img, 0, 8, 8, 0);

    // Wholly outside: nothing is selected.
    PxImage other(10, 10, 24);
    const POINT away[3] = {{20, 20}, {30, 20}, {25, 30}};
    // The call succeeds and leaves an empty mask, so nothing is selected rather than everything.
    ASSERT_TRUE(other.SelectionAddPolygon(away, 3));
    for (long y = 0; y < 10; ++y)
        for (long x = 0; x < 10; ++x)
            ASSERT_FALSE(other.SelectionIsInside(x, y));
}

TEST(Selection, FlipAndMirrorMoveMaskAndBox)
{
    PxImage img(6, 4, 24);
    // Included corners make this the two pixels (0, 0) and (1, 0). Flipping takes row 0 to 3, and
    // mirroring takes columns 0 and 1 to 5 and 4; the box has to move along each time.
    img.SelectionAddRect(RECT{0, 0, 1, 0});
    ASSERT_TRUE(img.SelectionFlip());
    EXPECT_TRUE(img.SelectionIsInside(0, 3));
    ExpectBox(img, 0, 4, 2, 3);
    ASSERT_TRUE(img.SelectionMirror());
    EXPECT_TRUE(img.SelectionIsInside(5, 3));
    EXPECT_FALSE(img.SelectionIsInside(0, 3));
    ExpectBox(img, 4, 4, 6, 3);

    PxImage copy(6, 4, 8);
    EXPECT_TRUE(copy.SelectionCopy(img));
    EXPECT_TRUE(copy.SelectionIsInside(4, 3));
    PxImage other(5, 4, 8);
    // Copying a selection needs equal width and height; the differing colour depth above did not
    // matter.
    EXPECT_FALSE(other.SelectionCopy(img));
}

TEST(Alpha, CreateKeepsAnExistingMask)
{
    PxImage img(3, 3, 24);
    ASSERT_TRUE(img.AlphaCreate(10));
    // A second create succeeds without refilling the mask, so its level applies only when there
    // was none.
    EXPECT_TRUE(img.AlphaCreate(255));
    EXPECT_EQ(img.AlphaGet(1, 1), 10);
    EXPECT_EQ(img.AlphaGet(3, 0), 0);
    EXPECT_EQ(img.AlphaGetPointer(-1, 0), nullptr);
    img.AlphaInvert();
    EXPECT_EQ(img.AlphaGet(0, 0), 245);
    img.AlphaSet(2, 2, 1);
    ASSERT_TRUE(img.AlphaFlip());
    // The marked pixel goes from (2, 2) to (2, 0) by the flip, then to (0, 0) by the mirror.
    EXPECT_EQ(img.AlphaGet(2, 0), 1);
    ASSERT_TRUE(img.AlphaMirror());
    EXPECT_EQ(img.AlphaGet(0, 0), 1);
    img.AlphaClear();
    EXPECT_EQ(img.AlphaGetUnchecked(1, 1), 0);

    PxImage empty;
    EXPECT_FALSE(empty.AlphaCreate(255));
    EXPECT_FALSE(empty.AlphaFlip());
}

TEST(Alpha, DeleteAlsoRemovesTheShadow)
{
    struct Shadowed : PxImage {
        Shadowed() : PxImage(4, 4, 24)
        {
            AlphaCreate(255);
            m_nYYMaskMargin = 5;
            // The buffer covers the image plus the margin on every side: 4 + 2 * 5 = 14.
            m_pYYMask = static_cast<BYTE*>(calloc(14 * 14, 1));
            m_info.bYYEnabled = 1;
        }
    } img;
    ASSERT_NE(img.YYMaskGetPointer(), nullptr);
    PxImage copy(img);
    EXPECT_NE(copy.YYMaskGetPointer(), nullptr);
    EXPECT_EQ(copy.YYMaskGetMargin(), 5);
    img.AlphaDelete();
    EXPECT_EQ(img.YYMaskGetPointer(), nullptr);
    // The flag has to go with the buffer, or it would announce a mask that no longer exists.
    EXPECT_EQ(img.GetInfo().bYYEnabled, 0);
}

TEST(Alpha, PaletteAlphaAndCopy)
{
    PxImage img(2, 2, 8);
    EXPECT_FALSE(img.AlphaPaletteIsValid());
    // The fourth value is the entry's rgbReserved, which holds its alpha. One nonzero entry is
    // enough for the palette to count as having alpha.
    img.SetPaletteColor(9, RGBQUAD{0, 0, 0, 3});
    EXPECT_TRUE(img.AlphaPaletteIsValid());

    PxImage a(2, 2, 24), b(2, 2, 24);
    a.AlphaCreate(44);
    a.SetAlphaMax(100);
    // The target had no mask, so the copy creates one and also brings the maximum along.
    EXPECT_TRUE(b.AlphaCopy(a));
    EXPECT_EQ(b.AlphaGet(1, 1), 44);
    EXPECT_EQ(b.GetAlphaMax(), 100);
}

// ---- Layer mask ----

PxImage GreyMask(DWORD w, DWORD h, BYTE level)
{
    PxImage m(w, h, 8);
    // With the grey ramp each index equals its grey level, so clearing to an index gives that
    // grey.
    m.SetGrayRamp();
    m.Clear(level);
    return m;
}

TEST(LayerMask, ModesCombineGreyAndAlpha)
{
    struct Case {
        int mode;
        BYTE grey;
        int maskAlpha;   // -1: the mask has no alpha
        BYTE before;
        BYTE after;
    };
    // Modes up to 1 replace the alpha by the grey. Mode 2 weighs by the grey g: ((255 - g) *
    // before + g * g) / 255, here 23001 / 255 = 90. Modes 3 and 4 use the inverted mask alpha, 255
    // - 40 = 215, the first as it is and the second in mode 2's formula, giving 196.
    const Case cases[] = {
        {-1, 90, -1, 200, 90},
        {0, 90, -1, 200, 90},
        {1, 90, -1, 200, 90},
        {2, 51, -1, 100, (204 * 100 + 51 * 51) / 255},
        {3, 0, 40, 100, 215},
        {4, 0, 40, 100, (40 * 100 + 215 * 215) / 255},
        {3, 0, -1, 100, 0},     // no mask alpha counts as opaque
        {4, 0, -1, 100, 100},
        {7, 0, -1, 100, 100},   // unknown mode: alpha created, left alone
    };
    for (const Case& c : cases) {
        PxImage img(3, 2, 24);
        img.AlphaCreate(c.before);
        PxImage mask = GreyMask(3, 2, c.grey);
        if (c.maskAlpha >= 0)
            mask.AlphaCreate(BYTE(c.maskAlpha));
        ASSERT_TRUE(img.AlphaApplyMask(mask, c.mode)) << c.mode;
        EXPECT_EQ(img.AlphaGet(2, 1), c.after) << "mode " << c.mode << " mask alpha " << c.maskAlpha;
    }
}

TEST(LayerMask, OtherSizesNeedAModeOfOneOrMore)
{
    PxImage img(8, 6, 24);
    PxImage small = GreyMask(4, 3, 200);
    EXPECT_FALSE(img.AlphaApplyMask(small, 0));
    // The refused call must not leave a new alpha mask behind.
    EXPECT_FALSE(img.AlphaIsValid());
    ASSERT_TRUE(img.AlphaApplyMask(small, 1));
    // The mask passed in is itself resized to the image, so a caller that needs the original must
    // pass a copy.
    EXPECT_EQ(small.GetWidth(), 8u);
    EXPECT_EQ(img.AlphaGet(7, 5), 200);
}

TEST(LayerMask, ColourMasksAreMadeGrey)
{
    PxImage img(4, 4, 24);
    PxImage mask(4, 4, 24);
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 4; ++x)
            mask.SetPixelColor(x, y, RGB(255, 0, 0));
    ASSERT_TRUE(img.AlphaApplyMask(mask, 1));
    // The conversion to grey also happens in the caller's mask.
    EXPECT_TRUE(mask.IsGrayScale());
    EXPECT_EQ(img.AlphaGet(0, 0), 76);   // 255 * 306 >> 10

    // A larger colour mask is averaged down.
    PxImage big(8, 8, 24);
    for (long y = 0; y < 8; ++y)
        for (long x = 0; x < 8; ++x)
            big.SetPixelColor(x, y, (x + y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0));
    ASSERT_TRUE(img.AlphaApplyMask(big, 1));
    // Black and white alternate in equal number, so their average is 127.5; the tolerance allows
    // rounding either way.
    EXPECT_NEAR(img.AlphaGet(1, 2), 127, 1);
}

} // namespace
