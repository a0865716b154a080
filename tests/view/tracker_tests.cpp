// The rectangle tracker without a display: handle geometry, hit tests, the aspect keeper, the
// bound, minimum sizes, the event-driven drag and the life of its shared objects.
#include "CImageTracker.h"

#include <gtest/gtest.h>

#include <vector>

bool operator==(const RECT& a, const RECT& b)
{
    return SameRect(a, b);
}

std::ostream& operator<<(std::ostream& os, const RECT& r)
{
    return os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

constexpr UINT kViewStyle = CImageTracker::dottedLine | CImageTracker::resizeOutside;   // 18

// Drags from `from` through `to` and releases there; returns what the release answered.
bool Drag(CImageTracker& t, POINT from, POINT to)
{
    EXPECT_TRUE(t.Track(from, false));
    t.OnMouseMove({(from.x + to.x) / 2, (from.y + to.y) / 2});
    t.OnMouseMove(to);
    return t.OnButtonUp(to);
}

struct HandleCase {
    int handle;
    RECT expected;
};

class TrackerHandleRect : public ::testing::TestWithParam<HandleCase> {};

// The view's style on (10,10)-(110,60): the dotted line adds 1, resizeOutside puts the
// 4-pixel handles outside, so the handles sit on the ring (6,6)-(114,64).
TEST_P(TrackerHandleRect, SitsOnTheOutsideRing)
{
    CImageTracker t(RECT{10, 10, 110, 60}, kViewStyle);
    RECT r;
    t.GetHandleRect(GetParam().handle, &r);
    EXPECT_EQ(r, GetParam().expected);
    EXPECT_EQ(t.HitTest({r.left, r.top}), GetParam().handle);
    EXPECT_EQ(t.HitTest({r.right - 1, r.bottom - 1}), GetParam().handle);
}

INSTANTIATE_TEST_SUITE_P(AllHandles, TrackerHandleRect,
                         ::testing::Values(HandleCase{0, {6, 6, 10, 10}}, HandleCase{1, {110, 6, 114, 10}},
                                           HandleCase{2, {110, 60, 114, 64}}, HandleCase{3, {6, 60, 10, 64}},
                                           HandleCase{4, {58, 6, 62, 10}}, HandleCase{5, {110, 33, 114, 37}},
                                           HandleCase{6, {58, 60, 62, 64}}, HandleCase{7, {6, 33, 10, 37}}));

TEST(Tracker, TrueRectAndHitCodes)
{
    CImageTracker t(RECT{10, 10, 110, 60}, kViewStyle);
    RECT truth;
    t.GetTrueRect(&truth);
    EXPECT_EQ(truth, (RECT{6, 6, 114, 64}));
    struct {
        POINT p;
        int hit;
    } cases[] = {
        {{5, 5}, -1},      // outside the true rectangle
        {{114, 30}, -1},   // right and bottom edges are outside
        {{50, 30}, 8},     // inside: move
        {{9, 30}, 8},      // the dotted line's pixel still moves
        {{8, 20}, -1},     // in the ring between handles
        {{7, 34}, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.HitTest(c.p), c.hit) << c.p.x << "," << c.p.y;
    // Without a resize style every point inside is the middle.
    CImageTracker plain(RECT{10, 10, 110, 60}, CImageTracker::solidLine);
    EXPECT_EQ(plain.HitTest({10, 10}), 8);
}

TEST(Tracker, SideHandlesNeedRoom)
{
    // Handle size 4: 16 - 12 = 4 < 5 leaves the top and bottom side handles out, 17 has them.
    CImageTracker narrow(RECT{0, 0, 16, 100}, kViewStyle);
    EXPECT_EQ(narrow.GetHandleMask(), 0x0Fu | 0xA0u);
    CImageTracker wide(RECT{0, 0, 17, 100}, kViewStyle);
    EXPECT_EQ(wide.GetHandleMask(), 0xFFu);
    CImageTracker flat(RECT{0, 0, 100, 16}, kViewStyle);
    EXPECT_EQ(flat.GetHandleMask(), 0x5Fu);
}

TEST(Tracker, HandleSizeShrinksInsideSmallRects)
{
    CImageTracker inside(RECT{0, 0, 6, 40}, CImageTracker::resizeInside);
    EXPECT_EQ(inside.GetHandleSize(), 3);
    CImageTracker outside(RECT{0, 0, 6, 40}, CImageTracker::resizeOutside);
    EXPECT_EQ(outside.GetHandleSize(), 4);
}

TEST(Tracker, InvertedRectNormalisesHandles)
{
    CImageTracker t(RECT{110, 10, 10, 60}, kViewStyle);   // inverted on x
    EXPECT_EQ(t.NormalizeHit(0), 1);
    EXPECT_EQ(t.NormalizeHit(5), 7);
    EXPECT_EQ(t.NormalizeHit(8), 8);
    RECT r;
    t.GetHandleRect(0, &r);
    EXPECT_EQ(r, (RECT{110, 6, 114, 10}));   // where the top-right handle sits
    EXPECT_EQ(t.GetCursorIndex({111, 7}), 1);
}

TEST(Tracker, MoveKeepsSize)
{
    CImageTracker t(RECT{10, 10, 110, 60}, kViewStyle);
    EXPECT_TRUE(Drag(t, {50, 30}, {80, 45}));
    EXPECT_EQ(t.m_rect, (RECT{40, 25, 140, 75}));
}

TEST(Tracker, AspectKeeperOnCorners)
{
    CImageTracker t(RECT{0, 0, 400, 300}, kViewStyle);
    t.m_rectAspect = t.m_rect;
    t.m_bKeepAspect = TRUE;
    RECT h;
    t.GetHandleRect(2, &h);
    EXPECT_TRUE(Drag(t, {h.left, h.top}, {h.left - 200, h.top - 37}));
    EXPECT_EQ(t.m_rect, (RECT{0, 0, 200, 150}));   // trunc(200 / (400/300))

    // Top-left: the top follows the width.
    CImageTracker tl(RECT{0, 0, 400, 300}, kViewStyle);
    tl.m_rectAspect = tl.m_rect;
    tl.m_bKeepAspect = TRUE;
    tl.GetHandleRect(0, &h);
    EXPECT_TRUE(Drag(tl, {h.left, h.top}, {h.left + 100, h.top + 5}));
    EXPECT_EQ(tl.m_rect, (RECT{100, 75, 400, 300}));
}

TEST(Tracker, SideHandleChangesOneSideInTheDesigner)
{
    CImageTracker t(RECT{0, 0, 400, 300}, kViewStyle);
    t.m_rectAspect = t.m_rect;
    t.m_bKeepAspect = TRUE;
    RECT h;
    t.GetHandleRect(5, &h);
    EXPECT_TRUE(Drag(t, {h.left, h.top}, {h.left - 100, h.top + 40}));
    EXPECT_EQ(t.m_rect, (RECT{0, 0, 300, 300}));

    // The template editor's crop view keeps the aspect on the sides too.
    CImageTracker crop(RECT{0, 0, 400, 300}, kViewStyle);
    crop.m_rectAspect = crop.m_rect;
    crop.m_bKeepAspect = TRUE;
    crop.m_bSidesKeepAspect = true;
    crop.GetHandleRect(5, &h);
    EXPECT_TRUE(Drag(crop, {h.left, h.top}, {h.left - 100, h.top}));
    EXPECT_EQ(crop.m_rect, (RECT{0, 0, 300, 225}));
}

TEST(Tracker, BoundStopsMovesNotResizes)
{
    CImageTracker t(RECT{20, 20, 60, 60}, kViewStyle);
    t.m_bKeepInside = 1;
    t.m_rectBound = {10, 10, 200, 200};
    EXPECT_TRUE(Drag(t, {40, 40}, {0, 45}));
    EXPECT_EQ(t.m_rect, (RECT{10, 25, 50, 65}));
    RECT h;
    t.GetHandleRect(0, &h);
    EXPECT_TRUE(Drag(t, {h.left, h.top}, {h.left - 8, h.top - 5}));
    EXPECT_EQ(t.m_rect.left, 2);   // a resize may leave the bound
    // A rectangle larger than the bound ends flush with its bottom and right edges.
    CImageTracker big(RECT{0, 0, 300, 300}, kViewStyle);
    big.m_bKeepInside = 1;
    big.m_rectBound = {10, 10, 200, 200};
    EXPECT_TRUE(Drag(big, {100, 100}, {105, 105}));
    EXPECT_EQ(big.m_rect, (RECT{-100, -100, 200, 200}));
}

TEST(Tracker, MinimumSizeAndInversion)
{
    CImageTracker t(RECT{0, 0, 100, 100}, kViewStyle);
    RECT h;
    t.GetHandleRect(2, &h);
    EXPECT_TRUE(Drag(t, {h.left, h.top}, {h.left - 150, h.top - 150}));
    EXPECT_EQ(t.m_rect, (RECT{0, 0, 8, 8}));   // 2 x handle size

    CImageTracker inv(RECT{0, 0, 100, 100}, kViewStyle);
    inv.GetHandleRect(2, &h);
    ASSERT_TRUE(inv.Track({h.left, h.top}, true));
    inv.OnMouseMove({h.left - 150, h.top - 130});
    EXPECT_TRUE(inv.OnButtonUp({h.left - 150, h.top - 130}));
    EXPECT_EQ(inv.m_rect, (RECT{0, 0, -50, -30}));
}

TEST(Tracker, CancelRestoresAndClickChangesNothing)
{
    CImageTracker t(RECT{10, 10, 110, 60}, kViewStyle);
    ASSERT_TRUE(t.Track({50, 30}, false));
    t.OnMouseMove({90, 70});
    EXPECT_EQ(t.m_rect.left, 50);
    t.Cancel();   // Esc or the right button
    EXPECT_FALSE(t.IsTracking());
    EXPECT_EQ(t.m_rect, (RECT{10, 10, 110, 60}));

    ASSERT_TRUE(t.Track({50, 30}, false));
    EXPECT_FALSE(t.OnButtonUp({50, 30}));
    EXPECT_EQ(t.m_rect, (RECT{10, 10, 110, 60}));
    EXPECT_FALSE(t.Track({300, 300}, false));
}

TEST(Tracker, RubberBand)
{
    CImageTracker t;
    t.m_nStyle = kViewStyle;
    t.TrackRubberBand({5, 5}, true);
    t.OnMouseMove({30, 20});
    t.OnMouseMove({50, 40});
    EXPECT_TRUE(t.OnButtonUp({50, 40}));
    EXPECT_EQ(t.m_rect, (RECT{5, 5, 50, 40}));
    t.TrackRubberBand({50, 50}, true);
    t.OnMouseMove({20, 10});
    EXPECT_TRUE(t.OnButtonUp({20, 10}));
    EXPECT_EQ(t.m_rect, (RECT{50, 50, 20, 10}));   // inverted; callers normalise
}

TEST(Tracker, DragStepsReportTheOutline)
{
    CImageTracker t(RECT{10, 10, 110, 60}, kViewStyle);
    std::vector<RECT> steps;
    t.m_onDragStep = [&](const RECT& r) { steps.push_back(r); };
    RECT outline;
    SIZE border;
    ASSERT_TRUE(t.Track({50, 30}, false));
    EXPECT_FALSE(t.GetDragOutline(&outline, &border));
    t.OnMouseMove({60, 30});
    ASSERT_TRUE(t.GetDragOutline(&outline, &border));
    EXPECT_EQ(outline, (RECT{20, 10, 120, 60}));
    EXPECT_EQ(border.cx, 1);
    t.OnMouseMove({70, 30});
    EXPECT_TRUE(t.OnButtonUp({70, 30}));
    EXPECT_FALSE(t.GetDragOutline(&outline, &border));
    // Draw, erase + draw, final erase.
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0], (RECT{20, 10, 120, 60}));
    EXPECT_EQ(steps[3], (RECT{30, 10, 130, 60}));
}

TEST(Tracker, SharedObjectsLiveWhileAnyTrackerDoes)
{
    auto first = std::make_unique<CImageTracker>();
    const CTrackerResources* shared = &first->Resources();
    {
        CImageTracker shortLived;   // a rubber band's tracker
        EXPECT_EQ(&shortLived.Resources(), shared);
        EXPECT_EQ(CImageTracker::LiveResourceSets(), 2);
    }
    EXPECT_EQ(&first->Resources(), shared);
    EXPECT_EQ(first->Resources().nHandleSize, 4);
    EXPECT_EQ(first->Resources().hatch[1], 0x22);
    first.reset();
    EXPECT_EQ(CImageTracker::LiveResourceSets(), 0);
}

}  // namespace
