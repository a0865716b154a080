// The outline and path tools under a display, driven by real X events (xdotool): the face
// outline and the polygon clicked point by point, the lasso, the shape placeholders, moving a
// path with the tracker and the photo frame's border handles, checked on the document's
// outline points, the layers' paths and what the screen shows.
#include "BorderedFrame.h"
#include "ImageJob.h"
#include "ViewGuiHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace viewgui;

void SetZoom(Opened& o, float zoom)
{
    o.doc->SetZoom(zoom);
    o.doc->UpdateViews(HINT_IMAGE_REPLACED);
    Pump(300ms);
}

std::vector<POINT> PathOf(PxImage* layer)
{
    return std::vector<POINT>(layer->GetPathPoints(), layer->GetPathPoints() + layer->GetPathPointCount());
}

std::string Text(const std::vector<POINT>& points)
{
    std::string s;
    for (POINT p : points)
        s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

std::string Text(const POINT* points, int count)
{
    return Text(std::vector<POINT>(points, points + count));
}

TEST(PathsGui, FaceOutlineClosesOnItsFirstPointOrADoubleClick)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(300, 200));
    ASSERT_TRUE(o.view);
    SetZoom(o, 2.0f);
    o.doc->m_nToolMode = TOOL_FACE_OUTLINE;
    const RECT pic = o.view->m_rcImage;
    const POINT* points = o.doc->m_pOutlinePoints;

    // Picture pixels (20, 20), (100, 20) clicked twice, (100, 80); then a click 2 pixels from the
    // first point's place on screen closes the outline.
    ClickAt(o.view, pic.left + 40, pic.top + 40);
    EXPECT_TRUE(o.view->m_bOutlineOpen);
    ClickAt(o.view, pic.left + 200, pic.top + 40);
    ClickAt(o.view, pic.left + 200, pic.top + 40);
    ClickAt(o.view, pic.left + 200, pic.top + 160);
    MoveTo(o.view, pic.left + 120, pic.top + 120);   // the rubber line follows the cursor
    EXPECT_EQ(o.view->m_ptRubberEnd.x, 60);
    EXPECT_EQ(o.view->m_ptRubberEnd.y, 60);
    ASSERT_EQ(o.doc->m_nOutlinePoints, 3) << Text(points, o.doc->m_nOutlinePoints);
    EXPECT_FALSE(o.doc->m_bShowOutline);
    ClickAt(o.view, pic.left + 42, pic.top + 38);
    EXPECT_FALSE(o.view->m_bOutlineOpen);
    EXPECT_TRUE(o.doc->m_bShowOutline);
    ASSERT_EQ(o.doc->m_nOutlinePoints, 3);
    EXPECT_EQ(Text(points, 3), "(20,20)(100,20)(100,80)");

    // A new outline; a double click anywhere closes it once it has 3 points.
    ClickAt(o.view, pic.left + 300, pic.top + 300);
    EXPECT_TRUE(o.view->m_bOutlineOpen);
    EXPECT_EQ(o.doc->m_nOutlinePoints, 1);
    ClickAt(o.view, pic.left + 400, pic.top + 300);
    DoubleClickAt(o.view, pic.left + 400, pic.top + 360);
    EXPECT_FALSE(o.view->m_bOutlineOpen);
    EXPECT_EQ(Text(points, o.doc->m_nOutlinePoints), "(150,150)(200,150)(200,180)");

    // The closed outline shows as a curve through its points, and nothing is drawn away from it.
    const Rgba shot = Screenshot(o.view);
    auto marked = [&](const Rgba& img, long x, long y) {
        for (long dy = -1; dy <= 1; ++dy)
            for (long dx = -1; dx <= 1; ++dx)
                if (!Near(At(img, pic.left + x + dx, pic.top + y + dy), kBackground, 3))
                    return true;
        return false;
    };
    EXPECT_TRUE(marked(shot, 300, 300));
    EXPECT_TRUE(marked(shot, 400, 300));
    EXPECT_TRUE(marked(shot, 400, 360));
    EXPECT_FALSE(marked(shot, 360, 250));

    // Another tool shows the face outline as its curve still, without marching ants (those
    // would run along the points taken as client pixels, here over the red layer).
    o.doc->m_nToolMode = TOOL_SELECT;
    o.view->Redraw();
    const Rgba later = Screenshot(o.view);
    EXPECT_TRUE(marked(later, 400, 300));
    for (long x = 340; x < 350; ++x)
        EXPECT_TRUE(Near(At(later, x, 300), kRed)) << x;
    Close(o);
}

TEST(PathsGui, PolygonBecomesAPlaceholderBelowTheSelectedLayer)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(500, 350));
    ASSERT_TRUE(o.view);
    PxImage* image = o.doc->m_pImage;
    image->SetSelLayerID(1);   // the green layer: the new one goes below it
    o.doc->m_nToolMode = TOOL_PATH_POLYGON;
    const RECT pic = o.view->m_rcImage;

    ClickAt(o.view, pic.left + 200, pic.top + 40);
    ClickAt(o.view, pic.left + 280, pic.top + 40);
    ClickAt(o.view, pic.left + 280, pic.top + 40);   // the same point twice adds it once
    ClickAt(o.view, pic.left + 280, pic.top + 140);
    ClickAt(o.view, pic.left + 200, pic.top + 140);
    EXPECT_EQ(o.doc->m_nOutlinePoints, 4);
    EXPECT_EQ(image->GetNumLayers(), 2);
    // While open, the clicked lines and the rubber line to the cursor show inverted.
    MoveTo(o.view, pic.left + 150, pic.top + 90);
    const COLORREF inverted = ~kBackground & 0xFFFFFF;
    const Rgba open = Screenshot(o.view);
    EXPECT_TRUE(Near(At(open, pic.left + 280, pic.top + 90), inverted)) << std::hex << At(open, pic.left + 280, pic.top + 90);
    EXPECT_TRUE(Near(At(open, pic.left + 175, pic.top + 115), inverted)) << std::hex << At(open, pic.left + 175, pic.top + 115);
    EXPECT_TRUE(Near(At(open, pic.left + 240, pic.top + 90), kBackground));
    ClickAt(o.view, pic.left + 204, pic.top + 44);   // the square right of and below the first point
    ASSERT_EQ(image->GetNumLayers(), 3);
    EXPECT_FALSE(o.view->m_bOutlineOpen);
    EXPECT_EQ(o.doc->m_nOutlinePoints, 0);
    EXPECT_EQ(image->GetSelLayerID(), 1);
    PxImage* layer = image->GetLayer(1);
    EXPECT_FALSE(layer->IsValid());
    EXPECT_EQ(layer->GetPathType(), PXPATH_POLYGON);
    EXPECT_EQ(Text(PathOf(layer)), "(200,40)(280,40)(280,140)(200,140)(200,40)");
    EXPECT_EQ(image->GetLayer(2)->GetWidth(), 120u);   // the green layer, still above
    EXPECT_EQ(o.doc->GetUndoLevel(), 1) << "the drawn placeholder is one undo step";

    // The placeholder shows grey inside its outline.
    const Rgba shot = Screenshot(o.view);
    EXPECT_TRUE(Near(At(shot, pic.left + 230, pic.top + 120), RGB(192, 192, 192), 8))
        << std::hex << At(shot, pic.left + 230, pic.top + 120);

    // A double click closes a polygon of 3 points wherever it happens. The frame layer above
    // keeps its layer.
    image->SetSelLayerID(0);
    image->SetFrameLayer(2);
    ClickAt(o.view, pic.left + 20, pic.top + 200);
    ClickAt(o.view, pic.left + 120, pic.top + 200);
    DoubleClickAt(o.view, pic.left + 70, pic.top + 300);
    ASSERT_EQ(image->GetNumLayers(), 4);
    EXPECT_EQ(image->GetSelLayerID(), 0);
    EXPECT_EQ(Text(PathOf(image->GetLayer(0))), "(20,200)(120,200)(70,300)(20,200)");
    EXPECT_EQ(image->GetFrameLayer(), 3);
    EXPECT_EQ(image->GetLayer(3)->GetWidth(), 120u);
    Close(o);
}

TEST(PathsGui, ShapesKeepTheDragOrderAndTheCornerRadius)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(300, 200));
    ASSERT_TRUE(o.view);
    PxImage* image = o.doc->m_pImage;
    SetZoom(o, 2.0f);
    RECT pic = o.view->m_rcImage;
    const int radius = g_nTemplateCornerRadius;

    struct {
        int tool;
        POINT from, to;   // picture pixels at zoom 2
    } shapes[] = {
        {TOOL_PATH_RECT, {20, 30}, {120, 90}},
        {TOOL_PATH_ELLIPSE, {200, 150}, {150, 100}},   // dragged up and left: not normalised
        {TOOL_PATH_ROUNDRECT, {10, 100}, {140, 190}},
    };
    int layers = 2;
    for (const auto& s : shapes) {
        o.doc->m_nToolMode = s.tool;
        Drag(o.view, POINT{pic.left + 2 * s.from.x, pic.top + 2 * s.from.y},
             POINT{pic.left + 2 * s.to.x, pic.top + 2 * s.to.y});
        ASSERT_EQ(image->GetNumLayers(), ++layers) << s.tool;
        // The first goes at the end (none is selected), each next one below the one before.
        EXPECT_EQ(image->GetSelLayerID(), 2);
        PxImage* layer = image->GetLayer(image->GetSelLayerID());
        EXPECT_EQ(layer->GetPathType(), s.tool);
        EXPECT_EQ(layer->GetCornerRadius(), radius);
        EXPECT_DOUBLE_EQ(layer->GetShowZoom(), 2.0);
        EXPECT_EQ(Text(PathOf(layer)), Text(std::vector<POINT>{s.from, s.to})) << s.tool;
    }

    // The rounded rectangle keeps its radius in picture pixels at another zoom: at 1:1 its corner
    // pixel lies outside the curve, and inside it at the radius.
    SetZoom(o, 1.0f);
    pic = o.view->m_rcImage;
    const Rgba shot = Screenshot(o.view);
    EXPECT_TRUE(Near(At(shot, pic.left + 20, pic.top + 175), RGB(192, 192, 192), 8));
    EXPECT_FALSE(Near(At(shot, pic.left + 13, pic.top + 103), RGB(192, 192, 192), 8));

    // While dragged the band shows inverted, without a brush.
    o.doc->m_nToolMode = TOOL_PATH_RECT;
    MoveTo(o.view, pic.left + 160, pic.top + 20);
    Xdo("mousedown 1");
    MoveTo(o.view, pic.left + 200, pic.top + 50);
    MoveTo(o.view, pic.left + 280, pic.top + 80);
    const Rgba band = Screenshot(o.view);
    Xdo("mouseup 1");
    EXPECT_TRUE(Near(At(band, pic.left + 220, pic.top + 20), ~kBackground & 0xFFFFFF));
    EXPECT_TRUE(Near(At(band, pic.left + 160, pic.top + 50), ~kBackground & 0xFFFFFF));
    EXPECT_TRUE(Near(At(band, pic.left + 220, pic.top + 50), kBackground));
    ++layers;

    // A release outside the picture makes nothing.
    Drag(o.view, POINT{pic.left + 50, pic.top + 50}, POINT{pic.right + 30, pic.top + 80});
    EXPECT_EQ(image->GetNumLayers(), layers);
    EXPECT_FALSE(o.view->m_bRubberBand);
    Close(o);
}

TEST(PathsGui, NothingIsDrawnWhileAJobHoldsThePicture)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(500, 350));
    ASSERT_TRUE(o.view);
    const RECT pic = o.view->m_rcImage;
    o.doc->m_jobMutex.lock();
    StartImageJob(32777, o.doc);
    o.doc->m_nToolMode = TOOL_PATH_RECT;
    Drag(o.view, POINT{pic.left + 50, pic.top + 50}, POINT{pic.left + 150, pic.top + 120});
    o.doc->m_nToolMode = TOOL_PATH_POLYGON;
    ClickAt(o.view, pic.left + 200, pic.top + 40);
    o.doc->m_nToolMode = TOOL_PATH_LASSO;
    Drag(o.view, POINT{pic.left + 50, pic.top + 50}, POINT{pic.left + 150, pic.top + 120});
    EXPECT_EQ(o.doc->m_pImage->GetNumLayers(), 2);
    EXPECT_EQ(o.doc->m_nOutlinePoints, 0);
    EXPECT_FALSE(o.view->m_bOutlineOpen);
    o.doc->m_jobMutex.unlock();
    ASSERT_TRUE(PumpUntil([&] { return !IsJobRunning(o.doc); }, 10s));
    Close(o);
}

TEST(PathsGui, LassoRecordsTheDragAndClosesIt)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(500, 350));
    ASSERT_TRUE(o.view);
    o.doc->m_nToolMode = TOOL_PATH_LASSO;
    const RECT pic = o.view->m_rcImage;
    MoveTo(o.view, pic.left + 100, pic.top + 100);
    Xdo("mousedown 1");
    const POINT path[] = {{150, 100}, {150, 150}, {100, 150}, {110, 120}};
    for (POINT p : path)
        MoveTo(o.view, pic.left + p.x, pic.top + p.y);
    Xdo("mouseup 1");
    const int n = o.doc->m_nOutlinePoints;
    ASSERT_GE(n, 5);
    const POINT* points = o.doc->m_pOutlinePoints;
    EXPECT_EQ(points[n - 1].x, points[0].x);
    EXPECT_EQ(points[n - 1].y, points[0].y);
    // The points are client plus scroll over the zoom: the picture's origin stays in them.
    EXPECT_EQ(points[n - 2].x, pic.left + 110);
    EXPECT_EQ(points[n - 2].y, pic.top + 120);
    // The lasso shows as marching ants: black and white dashes along its lines.
    const Rgba shot = Screenshot(o.view);
    int black = 0, white = 0;
    for (long y = pic.top + 102; y < pic.top + 148; ++y) {
        const COLORREF c = At(shot, pic.left + 150, y);
        black += Near(c, RGB(0, 0, 0));
        white += Near(c, RGB(255, 255, 255));
    }
    EXPECT_EQ(black + white, 46);
    EXPECT_GT(black, 10);
    EXPECT_GT(white, 10);

    // A new press starts again.
    ClickAt(o.view, pic.left + 10, pic.top + 10);
    EXPECT_EQ(o.doc->m_nOutlinePoints, 0);
    Close(o);
}

TEST(PathsGui, TrackerMovesAPolygonAndResizesARectangle)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(300, 200));
    ASSERT_TRUE(o.view);
    PxImage* image = o.doc->m_pImage;
    image->SetSelLayerID(-1);
    const POINT triangle[] = {{200, 20}, {280, 20}, {240, 100}, {200, 20}};
    const POINT box[] = {{20, 120}, {100, 180}};
    for (int i = 0; i < 2; ++i) {
        image->LayerCreate(-1);
        PxImage* layer = image->GetLayer(-1);
        layer->SetPathType(i == 0 ? PXPATH_POLYGON : PXPATH_RECTANGLE);
        layer->SetPathPoints(i == 0 ? triangle : box, i == 0 ? 4 : 2);
    }
    SetZoom(o, 2.0f);
    o.doc->m_nToolMode = TOOL_PATH_SELECT;
    const RECT pic = o.view->m_rcImage;

    // At zoom 2 a drag of 40 x 20 on screen moves the polygon by 20 x 10 picture pixels.
    Drag(o.view, POINT{pic.left + 480, pic.top + 60}, POINT{pic.left + 520, pic.top + 80});
    EXPECT_EQ(image->GetSelLayerID(), 2);
    EXPECT_EQ(Text(PathOf(image->GetLayer(2))), "(220,30)(300,30)(260,110)(220,30)");

    // The rectangle picked and its bottom-right handle dragged 40 x 40 on screen further.
    ClickAt(o.view, pic.left + 100, pic.top + 300);
    ASSERT_EQ(image->GetSelLayerID(), 3);
    const RECT sel = o.view->GetSelectionRect();
    EXPECT_EQ(sel.left, pic.left + 40);
    EXPECT_EQ(sel.bottom, pic.top + 360);
    Drag(o.view, POINT{sel.right + 1, sel.bottom + 1}, POINT{sel.right + 41, sel.bottom + 41});
    const std::vector<POINT> p = PathOf(image->GetLayer(3));
    EXPECT_EQ(p[0].x, 20);
    EXPECT_EQ(p[0].y, 120);
    EXPECT_NEAR(p[1].x, 120, 1) << Text(p);   // the aspect is kept: 4:3 grows to 100 x 75
    EXPECT_NEAR(p[1].y, 195, 2) << Text(p);

    // A press beside every path: nothing selected.
    ClickAt(o.view, pic.left + 300, pic.top + 380);
    EXPECT_EQ(image->GetSelLayerID(), -1);
    EXPECT_TRUE(IsRectEmptyArea(o.view->GetSelectionRect()));
    Close(o);
}

TEST(PathsGui, FrameHandleSnapsBackToItsCornerAndItsNeighboursFollow)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(300, 200));
    ASSERT_TRUE(o.view);
    PxImage* image = o.doc->m_pImage;
    image->SetFrameKind(PXFRAME_GEOMETRY);
    PxFrameGeometry& g = image->GetFrameGeometry();
    g = BorderedFrame();
    o.doc->m_nToolMode = TOOL_FRAME_INSETS;
    o.view->m_nFrameHandle = -1;
    Pump(200ms);
    const RECT pic = o.view->m_rcImage;

    // A press on the top-left corner chooses it; its bottom-right handle dragged to the middle.
    ClickAt(o.view, pic.left + 10, pic.top + 10);
    EXPECT_EQ(o.view->m_nFrameHandle, 0);
    const RECT sel = o.view->GetSelectionRect();
    EXPECT_EQ(sel.right, pic.left + 40);
    Drag(o.view, POINT{sel.right + 1, sel.bottom + 1}, POINT{sel.right + 31, sel.bottom + 31});
    EXPECT_EQ(g.rcTopLeft.left, 0);
    EXPECT_EQ(g.rcTopLeft.top, 0);
    EXPECT_NEAR(g.rcTopLeft.right, 70, 1);
    EXPECT_NEAR(g.rcLeft.right, g.rcTopLeft.right, 0);   // the left border widens
    EXPECT_NEAR(g.rcTop.bottom, g.rcTopLeft.bottom, 0);  // the top border heightens

    // Chosen: a press on another handle changes nothing until Esc empties the selection.
    ClickAt(o.view, pic.left + 290, pic.top + 100);
    EXPECT_EQ(o.view->m_nFrameHandle, 0);
    Xdo("key Escape");
    ClickAt(o.view, pic.left + 290, pic.top + 100);
    EXPECT_EQ(o.view->m_nFrameHandle, 3);
    Close(o);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new viewgui::TestEnvironment);
    return RUN_ALL_TESTS();
}
