// Layer shadows: the bordered mask, the blur that softens only the outline, and drawing it.
#include "PxImage.h"
#include "support/CanvasTestKit.h"

#include <gtest/gtest.h>
#include <vector>
#include <functional>
#include <algorithm>
#include <cstring>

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

// The shadow blur worked step by step on a plain array: the bordered copy, the edge points of
// each row, and for each one the mean of the 3x3 neighbourhood ring by ring inside its square.
std::vector<int> ReferenceShadow(const std::vector<int>& alpha, long w, long h, long n)
{
    const long w2 = w + 2 * n, h2 = h + 2 * n;
    std::vector<int> m(size_t(w2 * h2), 0);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            m[size_t((y + n) * w2 + x + n)] = alpha[size_t(y * w + x)];
    auto a = [&](long x, long y) { return alpha[size_t(y * w + x)]; };
    auto mean = [&](long x, long y) {
        int sum = 0, count = 0;
        for (long yy = y - 1; yy <= y + 1; ++yy)
            for (long xx = x - 1; xx <= x + 1; ++xx)
                if (xx >= 0 && yy >= 0 && xx < w2 && yy < h2) {
                    sum += m[size_t(yy * w2 + xx)];
                    ++count;
                }
        m[size_t(y * w2 + x)] = std::clamp(sum / count, 0, 255);
    };
    auto soften = [&](long r, long i) {
        m[size_t(i * w2 + r)] = 0;
        auto ringPoint = [&](long x, long y) {
            if (x >= 0 && y >= 0 && x < w2 && y < h2 && x >= r - n && x < r + n && y >= i - n && y < i + n)
                mean(x, y);
        };
        mean(r, i);
        for (long k = 1; k <= n; ++k) {
            for (long x = r - k; x <= r + k; ++x) {
                ringPoint(x, i - k);
                ringPoint(x, i + k);
            }
            for (long y = i - k + 1; y <= i + k - 1; ++y) {
                ringPoint(r - k, y);
                ringPoint(r + k, y);
            }
        }
    };
    for (long i = 0; i < h2; ++i) {
        long run = -1;
        for (long j = 0; j < w2; ++j) {
            const long ax = j - n, ay = i - n;
            if (ax < 0 || ay < 0 || ax >= w || ay >= h)
                continue;
            const int v = a(ax, ay);
            long edge = -1;
            if (ax == 0 || ay == 0 || ax == w - 1 || ay == h - 1) {
                edge = j;
            } else if (v > 0 && run < 0) {
                edge = run = j;
            } else if (v > 0) {
                if (a(ax, ay - 1) == 0 || a(ax, ay + 1) == 0)
                    edge = run = j;
            } else if (run >= 0) {
                edge = j - 1;
                run = -1;
            }
            if (edge >= 0)
                soften(edge, i);
        }
    }
    return m;
}

// An opaque 3x3 layer with size 1, worked by hand. Every pixel but the centre lies on the alpha
// border, so each is an edge point. The first, mask (1, 1): set to 0, then the mean of its 3x3
// neighbourhood 765 / 9 = 85; ring 1 inside its square [0, 2) x [0, 2): (0, 0) = 85 / 4 = 21,
// (1, 0) = (21 + 85 + 255) / 6 = 60, (0, 1) = (21 + 60 + 85 + 255) / 6 = 70; and so on.
TEST(Shadow, SmallestCaseWorkedByHand)
{
    PxImage img;
    MakeSolid(img, 3, 3, RGB(0, 0, 255), 255);
    ASSERT_TRUE(img.CreateShadow(1, 0, 0, 5, 0));
    const int want[5][5] = {
        {21, 60, 77, 47, 0},
        {63, 91, 94, 61, 0},
        {73, 84, 76, 48, 0},
        {40, 49, 40, 31, 0},
        {0, 0, 0, 0, 0},
    };
    for (long y = 0; y < 5; ++y)
        for (long x = 0; x < 5; ++x)
            EXPECT_EQ(MaskAt(img, x, y), want[y][x]) << x << "," << y;
}

// Every byte of the mask, for shapes with holes, partial alpha and several sizes.
TEST(Shadow, BlurMatchesTheStepsWorkedByHand)
{
    struct { const char* name; long w, h, n; std::function<int(long, long)> alpha; } shapes[] = {
        {"rectangle", 12, 9, 3, [](long, long) { return 255; }},
        {"disc", 21, 17, 4, [](long x, long y) { return (x - 10) * (x - 10) + (y - 8) * (y - 8) < 49 ? 230 : 0; }},
        {"ring with soft rim", 19, 15, 2,
         [](long x, long y) {
             const long d = (x - 9) * (x - 9) + (y - 7) * (y - 7);
             return d < 9 ? 0 : d < 30 ? 255 : d < 45 ? 90 : 0;
         }},
        {"bars", 16, 11, 1, [](long x, long y) { return (x / 3) % 2 && y > 1 && y < 9 ? 200 : 0; }},
        {"size zero", 10, 8, 0, [](long x, long y) { return x > 2 && y > 1 && x < 8 ? 180 : 0; }},
    };
    for (auto& s : shapes) {
        PxImage img;
        MakeSolid(img, s.w, s.h, RGB(0, 0, 255), 255);
        std::vector<int> alpha(size_t(s.w * s.h));
        for (long y = 0; y < s.h; ++y)
            for (long x = 0; x < s.w; ++x) {
                alpha[size_t(y * s.w + x)] = s.alpha(x, y);
                img.AlphaSet(x, y, BYTE(s.alpha(x, y)));
            }
        ASSERT_TRUE(img.CreateShadow(short(s.n), 0, 0, 5, 0)) << s.name;
        const std::vector<int> want = ReferenceShadow(alpha, s.w, s.h, s.n);
        const long w2 = s.w + 2 * s.n, h2 = s.h + 2 * s.n;
        for (long y = 0; y < h2; ++y)
            for (long x = 0; x < w2; ++x)
                ASSERT_EQ(MaskAt(img, x, y), want[size_t(y * w2 + x)]) << s.name << " at " << x << "," << y;
    }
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

// A shadow mask shrunk by MakeDrawnShadow and drawn at its size gives exactly the shadow drawn
// shrunk from the whole mask, wherever the canvas edge cuts it; it is refused unless it shrinks.
TEST(Shadow, DrawnMaskDrawsAsTheShadowShrunk)
{
    PxImage img;
    MakeSolid(img, 37, 23, RGB(0, 0, 255), 255);
    for (long y = 0; y < 23; ++y)
        for (long x = 0; x < 37; ++x)
            img.AlphaSet(x, y, BYTE((x * 29 + y * 53) % 256));
    ASSERT_TRUE(img.CreateShadow(4, -20, 0, 5, RGB(200, 30, 90)));
    const long w2 = 45, h2 = 31;
    std::vector<BYTE> drawn;
    EXPECT_FALSE(img.MakeDrawnShadow(drawn, w2, h2));       // its own size
    EXPECT_FALSE(img.MakeDrawnShadow(drawn, w2 + 1, 10));   // wider
    EXPECT_FALSE(img.MakeDrawnShadow(drawn, 0, 10));
    const RECT places[] = {{3, 4, 3 + 20, 4 + 14}, {5, 2, 5 + 44, 2 + 29}, {-7, -3, -7 + 17, -3 + 30},
                           {30, 20, 30 + 31, 20 + 9}, {0, 0, 1, 1}};
    for (const RECT& r : places) {
        const long cx = r.right - r.left, cy = r.bottom - r.top;
        ASSERT_TRUE(img.MakeDrawnShadow(drawn, cx, cy)) << cx << "x" << cy;
        GdiCanvas whole(48, 36), kept(48, 36);
        for (GdiCanvas* c : {&whole, &kept})
            for (long y = 0; y < 36; ++y)
                for (long x = 0; x < 48; ++x)
                    c->SetPixel(x, y, RGB(BYTE(x * 5), BYTE(y * 7), 120));
        EXPECT_EQ(img.DrawShadow(&whole, r), 1);
        EXPECT_EQ(img.DrawShadow(&kept, r, drawn.data()), 1);
        EXPECT_EQ(std::memcmp(whole.GetBits(), kept.GetBits(), size_t(whole.GetStride()) * 36), 0)
            << "at " << r.left << "," << r.top << " size " << cx << "x" << cy;
    }
}
