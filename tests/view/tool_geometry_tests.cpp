// The mouse tools' arithmetic without a display: the rotation circles and the angle and sense of
// a rotation drag, the zoom box, and a layer's place and size from its dragged selection.
#include "CImageTracker.h"
#include "ViewToolGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(RotationCircles, SitOutsideEachCorner)
{
    const RECT s{100, 100, 200, 160};
    struct {
        POINT p;
        int circle;
    } cases[] = {
        {{92, 92}, 1},   {{97, 97}, 1},   {{98, 98}, 0},     // the square's last pixel, then the gap
        {{202, 92}, 2},  {{207, 97}, 2},  {{208, 92}, 0},
        {{202, 162}, 3}, {{207, 167}, 3}, {{200, 160}, 0},   // the corner itself is not a circle
        {{92, 162}, 4},  {{97, 167}, 4},  {{150, 130}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CornerCircleAt(s, c.p), c.circle) << c.p.x << "," << c.p.y;
    EXPECT_EQ(SelectionCorner(s, 3).x, 200);
    EXPECT_EQ(SelectionCorner(s, 4).y, 160);
}

TEST(RotationDrag, AngleAndSenseForEachCorner)
{
    // A square about (150, 150): a quarter turn of the grabbed corner is 90 degrees, negative
    // when the drag turns clockwise on screen, whichever corner was grabbed.
    const RECT s{100, 100, 200, 200};
    struct {
        int corner;
        POINT cursor;
        double angle;
    } cases[] = {
        {1, {200, 100}, -90}, {1, {100, 200}, 90},    // top-left to top-right / bottom-left
        {2, {200, 200}, -90}, {2, {100, 100}, 90},
        {3, {100, 200}, -90}, {3, {200, 100}, 90},
        {4, {100, 100}, -90}, {4, {200, 200}, 90},
    };
    for (const auto& c : cases) {
        double angle = 0;
        ASSERT_TRUE(RotationDragAngle(s, c.corner, SelectionCorner(s, c.corner), c.cursor, &angle)) << c.corner;
        EXPECT_NEAR(angle, c.angle, 1e-3) << "corner " << c.corner << " to " << c.cursor.x << "," << c.cursor.y;
    }
    double angle = 0;
    ASSERT_TRUE(RotationDragAngle(s, 3, POINT{200, 200}, POINT{230, 229}, &angle));
    EXPECT_NEAR(angle, 0.36, 0.01);   // a small turn against the clock
}

TEST(RotationDrag, UndefinedOrDegenerateDragsGiveNoNaN)
{
    const RECT s{100, 100, 200, 200};
    double angle = 7;
    EXPECT_FALSE(RotationDragAngle(s, 3, POINT{200, 200}, POINT{150, 150}, &angle));   // cursor on the centre
    EXPECT_FALSE(RotationDragAngle(RECT{150, 100, 150, 200}, 1, POINT{150, 100}, POINT{170, 120}, &angle));
    EXPECT_EQ(angle, 7);
    // On the ray through the corner the cosine rounds past 1 in floating point: 0, not NaN.
    ASSERT_TRUE(RotationDragAngle(s, 3, POINT{200, 200}, POINT{263, 263}, &angle));
    EXPECT_FALSE(std::isnan(angle));
    EXPECT_NEAR(angle, 0, 1e-6);
}

struct ZoomBoxCase {
    const char* name;
    POINT press, release;
    RECT image;
    POINT scroll;
    SIZE picture;
    bool zoomIn;
    double zoom;
    long scrollX, scrollY;
};

TEST(ZoomBox, ZoomsToTheBoxOrStepsIn)
{
    const SIZE client{800, 600};
    const RECT centred{200, 150, 600, 450};   // 400 x 300 at 1:1 in the middle
    const ZoomBoxCase cases[] = {
        {"box of 100 x 60", {250, 200}, {350, 260}, centred, {0, 0}, {400, 300}, false, 8.0, 400, 400},
        {"dragged up and left", {350, 260}, {250, 200}, centred, {0, 0}, {400, 300}, true, 0, 0, 0},
        {"dragged left only", {350, 200}, {250, 260}, centred, {0, 0}, {400, 300}, true, 0, 0, 0},
        {"10 pixels wide", {250, 200}, {260, 300}, centred, {0, 0}, {400, 300}, true, 0, 0, 0},
        {"10 pixels high", {250, 200}, {350, 210}, centred, {0, 0}, {400, 300}, true, 0, 0, 0},
        {"11 pixels wide", {250, 200}, {261, 300}, centred, {0, 0}, {400, 300}, false, 800.0 / 11, 3636, 3636},
        {"whole picture fits the client", {200, 150}, {600, 450}, centred, {0, 0}, {400, 300}, false, 2.0, 0, 0},
        // 2000 x 1500 at 0.5, scrolled to (100, 50): corners go through the scroll position.
        {"scrolled", {0, 0}, {200, 100}, {0, 0, 1000, 750}, {100, 50}, {2000, 1500}, false, 2.0, 400, 200},
    };
    for (const ZoomBoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ZoomBoxResult r = ComputeZoomBox(c.press, c.release, c.image, c.scroll, client, c.picture);
        EXPECT_EQ(r.zoomIn, c.zoomIn);
        if (c.zoomIn)
            continue;
        EXPECT_NEAR(r.zoom, c.zoom, 1e-9);
        EXPECT_EQ(r.scrollX, c.scrollX);
        EXPECT_EQ(r.scrollY, c.scrollY);
    }
}

TEST(LayerPlacement, CornersKeepTheAspectEdgesChangeOneSide)
{
    // A 200 x 100 layer of a 400 x 300 picture shown at zoom 2, scrolled to (10, 20).
    const RECT image{0, 0, 800, 600};
    const POINT scroll{10, 20};
    const SIZE total{800, 600}, picture{400, 300}, layer{200, 100};
    struct {
        int handle;
        RECT selection;
        LayerPlacement expected;
    } cases[] = {
        {CImageTracker::hitBottomRight, {90, 80, 290, 230}, {50, 50, 100, 50}},
        {CImageTracker::hitTopLeft, {90, 80, 290, 230}, {50, 50, 100, 50}},
        {CImageTracker::hitMiddle, {90, 80, 490, 280}, {50, 50, 200, 100}},
        {CImageTracker::hitRight, {90, 80, 290, 230}, {50, 50, 100, 75}},
        {CImageTracker::hitBottom, {90, 80, 290, 230}, {50, 50, 100, 75}},
        {CImageTracker::hitTopLeft, {290, 230, 90, 80}, {50, 50, 100, 50}},   // inverted by the drag
    };
    for (const auto& c : cases) {
        LayerPlacement p;
        ASSERT_TRUE(PlaceLayerFromSelection(c.selection, c.handle, 2.0, image, scroll, total, picture, layer, &p));
        EXPECT_EQ(p.left, c.expected.left) << c.handle;
        EXPECT_EQ(p.top, c.expected.top) << c.handle;
        EXPECT_EQ(p.width, c.expected.width) << c.handle;
        EXPECT_EQ(p.height, c.expected.height) << c.handle;
    }
    // A centred picture: the origin comes off; a text layer has no pixels to keep the aspect of.
    LayerPlacement p;
    ASSERT_TRUE(PlaceLayerFromSelection(RECT{230, 170, 260, 190}, CImageTracker::hitMiddle, 1.0,
                                        RECT{200, 150, 600, 450}, POINT{0, 0}, SIZE{400, 300}, picture, SIZE{0, 0}, &p));
    EXPECT_EQ(p.left, 30);
    EXPECT_EQ(p.top, 20);
    EXPECT_EQ(p.height, 0);
    EXPECT_FALSE(PlaceLayerFromSelection(RECT{0, 0, 10, 10}, 2, 1.0, image, scroll, SIZE{0, 0}, picture, layer, &p));
}

}  // namespace
