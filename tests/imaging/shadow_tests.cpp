// Layer shadows: the bordered mask, the blur that softens only the outline, and drawing it.
#include "PxImage.h"
#include "support/CanvasTestKit.h"

#include <gtest/gtest.h>

using testkit::MakeSolid;

namespace {

BYTE MaskAt(const PxImage& img, long x, long y)
{
    const long w2 = long(img.GetWidth()) + 2 * img.YYMaskGetMargin();
    return img.YYMaskGetPointer()[y * w2 + x];
}

}  // namespace

TEST(Shadow, RefusedWithoutPixelsAlphaOrWithANegativeSize)
{
    PxImage empty;
    EXPECT_FALSE(empty.CreateShadow(5, 0, 5, 9, 0));

    PxImage noAlpha;
    MakeSolid(noAlpha, 10, 10, RGB(0, 0, 255));
    EXPECT_FALSE(noAlpha.CreateShadow(3, 7, 8, 1, RGB(1, 2, 3)));
    EXPECT_EQ(noAlpha.GetYYSize(), 5);   // settings unchanged
    EXPECT_EQ(noAlpha.GetYYType(), 9);
    EXPECT_FALSE(noAlpha.YYMaskIsValid());

    PxImage img;
    MakeSolid(img, 10, 10, RGB(0, 0, 255), 255);
    EXPECT_FALSE(img.CreateShadow(-2, 0, 5, 9, 0));
    EXPECT_FALSE(img.YYMaskIsValid());
}

TEST(Shadow, SolidRectangleIsSolidInsideAndSoftOnlyNearItsOutline)
{
    PxImage img;
    MakeSolid(img, 40, 30, RGB(0, 0, 255), 255);
    const int n = 5;
    ASSERT_TRUE(img.CreateShadow(n, 20, 6, 3, RGB(10, 20, 30)));
    ASSERT_TRUE(img.YYMaskIsValid());
    EXPECT_EQ(img.GetInfo().bYYEnabled, 1);
    EXPECT_EQ(img.GetYYAlpha(), 20);
    EXPECT_EQ(img.GetYYPos(), 6);
    EXPECT_EQ(img.GetYYType(), 3);
    EXPECT_EQ(img.GetYYColor(), RGB(10, 20, 30));
    EXPECT_EQ(img.YYMaskGetMargin(), n);

    const long w2 = 40 + 2 * n, h2 = 30 + 2 * n;
    for (long y = 0; y < h2; ++y)
        for (long x = 0; x < w2; ++x) {
            // Chebyshev distance into the shape (positive) or out of it (negative).
            long inside = std::min({x - n, w2 - n - 1 - x, y - n, h2 - n - 1 - y});
            if (inside > n) {
                ASSERT_EQ(MaskAt(img, x, y), 255) << x << "," << y;
            }
        }
    // Across the left edge the values fall from full to none.
    const long mid = h2 / 2;
    EXPECT_EQ(MaskAt(img, 2 * n + 2, mid), 255);
    EXPECT_GT(MaskAt(img, n, mid), 30);
    EXPECT_LT(MaskAt(img, n, mid), 230);
    EXPECT_LT(MaskAt(img, 1, mid), MaskAt(img, n, mid));
    EXPECT_LT(MaskAt(img, 0, 0), 40);
    for (long x = 0; x < n + 2; ++x)
        EXPECT_LE(MaskAt(img, x, mid), MaskAt(img, x + 1, mid)) << x;
}

TEST(Shadow, SizeZeroOnlyTouchesEdgePoints)
{
    PxImage img;
    MakeSolid(img, 12, 12, RGB(0, 0, 255), 0);
    for (long y = 3; y < 9; ++y)
        for (long x = 3; x < 9; ++x)
            img.AlphaSet(x, y, 200);
    ASSERT_TRUE(img.CreateShadow(0, 0, 0, 5, 0));
    // No border: the mask has the picture's size. Points away from every edge keep their alpha.
    EXPECT_EQ(img.YYMaskGetMargin(), 0);
    EXPECT_EQ(MaskAt(img, 5, 5), 200);
    EXPECT_EQ(MaskAt(img, 1, 6), 0);
    // The first visible pixel of a row is an edge point: set to 0, then the mean of its
    // neighbours, so it ends between the two sides.
    EXPECT_GT(MaskAt(img, 3, 5), 0);
    EXPECT_LT(MaskAt(img, 3, 5), 200);
    EXPECT_EQ(MaskAt(img, 4, 5), 200);   // inside a run, with visible rows above and below
}

TEST(Shadow, EscapeKeepsTheBorderedCopyAndMaskTravelsWithAlpha)
{
    PxImage img;
    MakeSolid(img, 8, 6, RGB(0, 0, 255), 255);
    img.SetEscape(1);
    ASSERT_TRUE(img.CreateShadow(2, 0, 0, 5, 0));
    EXPECT_EQ(MaskAt(img, 2, 2), 255);   // unblurred
    EXPECT_EQ(MaskAt(img, 1, 1), 0);
    img.SetEscape(0);

    PxImage copy(img);
    ASSERT_TRUE(copy.YYMaskIsValid());
    EXPECT_EQ(MaskAt(copy, 2, 2), 255);
    copy.AlphaDelete();
    EXPECT_FALSE(copy.YYMaskIsValid());
    EXPECT_EQ(copy.GetInfo().bYYEnabled, 0);
    img.YYMaskDelete();
    EXPECT_FALSE(img.YYMaskIsValid());
}

TEST(Shadow, DrawBlendsTheColourThroughTheMask)
{
    PxImage img;
    MakeSolid(img, 20, 10, RGB(0, 0, 255), 255);
    ASSERT_TRUE(img.CreateShadow(3, 0, 0, 5, RGB(255, 0, 0)));
    const long w2 = 26, h2 = 16;

    struct Case {
        int transparency;
        BYTE alphaMax;
        COLORREF centre;
    };
    // a = (255 - t) * (max + 1) / 256; channel = (255 * (255 - a) + colour * a) / 256
    const Case cases[] = {
        {0, 255, RGB(255, 0, 0)},
        {255, 255, RGB(255, 255, 255)},
        {125, 255, RGB((255 * 125 + 255 * 130) >> 8, (255 * 125) >> 8, (255 * 125) >> 8)},
        {0, 127, RGB((255 * 128 + 255 * 127) >> 8, (255 * 128) >> 8, (255 * 128) >> 8)},
        {-50, 255, RGB(255, 0, 0)},   // a negative transparency stays at full strength
    };
    for (const Case& c : cases) {
        GdiCanvas canvas(60, 40);
        canvas.Clear(RGB(255, 255, 255));
        img.SetYYAlpha(c.transparency);
        img.SetAlphaMax(c.alphaMax);
        EXPECT_EQ(img.DrawShadow(&canvas, 5, 7), 1);
        EXPECT_EQ(canvas.GetPixel(5 + w2 / 2, 7 + h2 / 2), c.centre) << c.transparency;
        EXPECT_EQ(canvas.GetPixel(4, 7 + h2 / 2), RGB(255, 255, 255));
        EXPECT_EQ(canvas.GetPixel(5 + w2, 7), RGB(255, 255, 255));
    }
    img.SetYYAlpha(0);
    img.SetAlphaMax(255);

    // Stretched to twice the size, the solid middle still shows the full colour.
    GdiCanvas canvas(80, 50);
    canvas.Clear(RGB(255, 255, 255));
    RECT dest{0, 0, 2 * w2, 2 * h2};
    EXPECT_EQ(img.DrawShadow(&canvas, dest), 1);
    EXPECT_EQ(canvas.GetPixel(w2, h2), RGB(255, 0, 0));
    EXPECT_EQ(canvas.GetPixel(2 * w2 + 1, h2), RGB(255, 255, 255));

    EXPECT_EQ(img.DrawShadow(nullptr, 0, 0), 0);
    EXPECT_EQ(img.DrawShadow(&canvas, 0, 0, 0, 10), 0);
    PxImage plain;
    MakeSolid(plain, 4, 4, 0, 255);
    EXPECT_EQ(plain.DrawShadow(&canvas, 0, 0), 0);   // no shadow mask
}
