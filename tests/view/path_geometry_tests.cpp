// The outline and path tools' arithmetic without a display: client points to picture pixels,
// the squares that close an outline, bounded point lists, and the photo frame's handles.
#include "BorderedFrame.h"
#include "CImageTracker.h"
#include "ViewPathGeometry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

TEST(PathGeometry, ClientToPicturePixelUsesScrollOrOriginAndTruncates)
{
    const SIZE picture{400, 300};
    struct {
        POINT client, scroll;
        RECT image;
        POINT want;
    } cases[] = {
        {{150, 120}, {0, 0}, {50, 20, 450, 320}, {100, 100}},     // centred at 1:1: less the origin
        {{150, 121}, {0, 0}, {50, 20, 850, 620}, {50, 50}},       // zoom 2 truncates 50.5
        {{10, 10}, {300, 0}, {0, 20, 800, 620}, {155, -5}},       // scrolled across only
        {{40, 30}, {0, 0}, {50, 20, 450, 320}, {-10, 10}},        // left of the picture
        {{40, 30}, {0, 0}, {50, 20, 50, 320}, {0, 0}},            // no picture on screen
    };
    for (const auto& c : cases) {
        const POINT p = ClientToPicturePixel(c.client, c.scroll, c.image, picture);
        EXPECT_EQ(p.x, c.want.x) << c.client.x << "," << c.client.y;
        EXPECT_EQ(p.y, c.want.y) << c.client.x << "," << c.client.y;
    }
    const POINT s = OutlinePointOnScreen(POINT{100, 100}, 2.0, RECT{50, 20, 850, 620}, POINT{30, 0});
    EXPECT_EQ(s.x, 220);
    EXPECT_EQ(s.y, 220);
}

TEST(PathGeometry, CloseSquares)
{
    // The face outline's square is centred on the first point, the polygon's hangs below right.
    const POINT f{100, 100};
    EXPECT_TRUE(InCentredCloseSquare(f, POINT{97, 97}));
    EXPECT_TRUE(InCentredCloseSquare(f, POINT{102, 102}));
    EXPECT_FALSE(InCentredCloseSquare(f, POINT{103, 100}));
    EXPECT_FALSE(InCentredCloseSquare(f, POINT{96, 100}));
    EXPECT_TRUE(InCornerCloseSquare(f, POINT{100, 100}));
    EXPECT_TRUE(InCornerCloseSquare(f, POINT{105, 105}));
    EXPECT_FALSE(InCornerCloseSquare(f, POINT{99, 102}));
    EXPECT_FALSE(InCornerCloseSquare(f, POINT{106, 102}));
}

TEST(PathGeometry, AppendSkipsRepeatsAndNeverPassesTheCapacity)
{
    POINT store[4] = {};
    int count = 0;
    EXPECT_TRUE(AppendDistinctPoint(store, count, 3, POINT{1, 1}));
    EXPECT_FALSE(AppendDistinctPoint(store, count, 3, POINT{1, 1}));   // the same point twice
    EXPECT_TRUE(AppendDistinctPoint(store, count, 3, POINT{2, 1}));
    EXPECT_TRUE(AppendDistinctPoint(store, count, 3, POINT{1, 1}));   // not the last: kept
    EXPECT_FALSE(AppendDistinctPoint(store, count, 3, POINT{5, 5}));  // full
    EXPECT_EQ(count, 3);
    EXPECT_EQ(store[3].x, 0);   // nothing written past the capacity
}

TEST(FrameHandles, HitOrderAndZoom)
{
    const PxFrameGeometry g = BorderedFrame();
    const SIZE pic{300, 200};
    const POINT origin{10, 5};
    struct {
        POINT p;
        double zoom;
        int handle;
    } cases[] = {
        {{15, 100}, 1.0, 7},   {{100, 10}, 1.0, 1},  {{100, 190}, 1.0, 5}, {{300, 100}, 1.0, 3},
        {{15, 10}, 1.0, 0},    {{15, 200}, 1.0, 6},  {{300, 10}, 1.0, 2},  {{300, 200}, 1.0, 4},
        {{100, 100}, 1.0, 8},  // inside the insets
        {{5, 100}, 1.0, -1},   // left of the picture
        {{40, 30}, 2.0, 0},    // (15, 12.5) in picture pixels at zoom 2
        {{100, 100}, 0.5, 5},  // (180, 190) at half size: the bottom middle
    };
    for (const auto& c : cases) {
        RECT shown{};
        EXPECT_EQ(FrameHandleAt(g, pic, c.zoom, origin, c.p, &shown), c.handle) << c.p.x << "," << c.p.y;
    }
    RECT shown{};
    ASSERT_EQ(FrameHandleAt(g, pic, 2.0, origin, POINT{20, 20}, &shown), 0);
    EXPECT_TRUE(Same(shown, RECT{10, 5, 90, 85})) << Text(shown);
    // Where a corner and a middle overlap the middle wins.
    PxFrameGeometry overlap = g;
    overlap.rcLeft = {0, 0, 20, 200};
    EXPECT_EQ(FrameHandleAt(overlap, pic, 1.0, POINT{0, 0}, POINT{5, 5}, &shown), 7);
}

TEST(FrameHandles, PinnedSidesSnapBackAndNeighboursFollow)
{
    const SIZE pic{300, 200};
    struct {
        int handle;
        RECT dragged;
        RECT stored;
        // Rectangles that must hold afterwards: {which handle, rect}.
        int n1;
        RECT r1;
        int n2;
        RECT r2;
    } cases[] = {
        // The top-left corner grown and dragged to the middle snaps to the corner; the left
        // border widens and the top border heightens.
        {0, {120, 80, 180, 140}, {0, 0, 60, 60}, 7, {0, 40, 60, 160}, 1, {40, 0, 260, 60}},
        {0, {120, 80, 180, 140}, {0, 0, 60, 60}, 6, {0, 160, 60, 200}, 2, {260, 0, 300, 60}},
        {7, {10, 50, 40, 150}, {0, 50, 30, 150}, 0, {0, 0, 30, 40}, 6, {0, 160, 30, 200}},
        {1, {40, 5, 260, 35}, {40, 0, 260, 30}, 0, {0, 0, 40, 30}, 2, {260, 0, 300, 30}},
        {3, {250, 40, 280, 160}, {270, 40, 300, 160}, 2, {270, 0, 300, 40}, 4, {270, 160, 300, 200}},
        {5, {40, 150, 260, 180}, {40, 170, 260, 200}, 6, {0, 170, 40, 200}, 4, {260, 170, 300, 200}},
        {2, {200, 30, 250, 80}, {250, 0, 300, 50}, 3, {250, 40, 300, 160}, 1, {40, 0, 260, 50}},
        {2, {200, 30, 250, 80}, {250, 0, 300, 50}, 4, {250, 160, 300, 200}, 0, {0, 0, 40, 50}},
        {4, {200, 100, 250, 150}, {250, 150, 300, 200}, 3, {250, 40, 300, 160}, 5, {40, 150, 260, 200}},
        {4, {200, 100, 250, 150}, {250, 150, 300, 200}, 2, {250, 0, 300, 40}, 6, {0, 150, 40, 200}},
        {6, {30, 100, 80, 150}, {0, 150, 50, 200}, 0, {0, 0, 50, 40}, 7, {0, 40, 50, 160}},
        {6, {30, 100, 80, 150}, {0, 150, 50, 200}, 5, {40, 150, 260, 200}, 4, {260, 150, 300, 200}},
    };
    for (const auto& c : cases) {
        PxFrameGeometry g = BorderedFrame();
        const RECT stored = ApplyFrameHandle(g, pic, c.handle, c.dragged);
        EXPECT_TRUE(Same(stored, c.stored)) << c.handle << ": " << Text(stored);
        EXPECT_TRUE(Same(FrameHandleRect(g, pic, c.handle), c.stored)) << c.handle;
        EXPECT_TRUE(Same(FrameHandleRect(g, pic, c.n1), c.r1)) << c.handle << " -> " << c.n1 << ": "
                                                               << Text(FrameHandleRect(g, pic, c.n1));
        EXPECT_TRUE(Same(FrameHandleRect(g, pic, c.n2), c.r2)) << c.handle << " -> " << c.n2 << ": "
                                                               << Text(FrameHandleRect(g, pic, c.n2));
    }
}

TEST(FrameHandles, InsetRectangleSetsTheFourInsets)
{
    PxFrameGeometry g = BorderedFrame();
    const RECT stored = ApplyFrameHandle(g, SIZE{300, 200}, kFrameHandleInset, RECT{30, 25, 250, 170});
    EXPECT_TRUE(Same(stored, RECT{30, 25, 250, 170}));
    EXPECT_TRUE(Same(g.rcInset, RECT{30, 25, 50, 30})) << Text(g.rcInset);
    EXPECT_TRUE(Same(g.rcTopLeft, BorderedFrame().rcTopLeft));   // nothing else moves
}

}  // namespace
