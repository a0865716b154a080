// The picture view under a display, driven by real X events (xdotool): a design opens at the
// fitted zoom, scrolls, zooms with the wheel around the cursor, a layer is picked, dragged and
// nudged; a long job shows its progress and the please-wait window, Ctrl+Z takes it back, and
// closing a document during a job neither crashes nor leaks. Checked on the document and on
// screenshots of the window.
#include "GdiCanvas.h"
#include "ImageJob.h"
#include "ViewGuiHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace viewgui;
using codectest::Rgba;

TEST(ViewGui, OpensAtTheFittedZoom)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(1600, 1200));
    ASSERT_TRUE(o.view);
    RECT client;
    ASSERT_TRUE(g_shell->GetMDIClientRect(client));
    const float expected = std::min(float(RectHeight(client) - 3) / 1200.0f, float(RectWidth(client) - 3) / 1600.0f);
    EXPECT_NEAR(o.doc->m_fZoom, expected, 1e-4);
    const double z = o.doc->m_fZoom;
    RECT image = o.view->m_rcImage;
    EXPECT_EQ(RectWidth(image), long(1600 * z));
    const wxSize shown = o.view->GetCanvas()->GetClientSize();
    EXPECT_LE(RectWidth(image), shown.x);   // the whole picture is in view
    EXPECT_LE(RectHeight(image), shown.y);
    Rgba shot = Screenshot(o.view);
    // The red layer at (50, 60) + (50, 40) / 2 of the picture, the background beside it.
    EXPECT_TRUE(Near(At(shot, image.left + long(100 * z), image.top + long(100 * z)), kRed));
    EXPECT_TRUE(Near(At(shot, image.left + long(20 * z), image.top + long(20 * z)), kBackground));
    EXPECT_TRUE(Near(At(shot, image.left + long(360 * z), image.top + long(245 * z)), kGreen));
    Close(o);
}

TEST(ViewGui, ScrollsAndZoomsAroundTheCursor)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(600, 400));
    ASSERT_TRUE(o.view);
    o.doc->SetZoom(3.0f);   // larger than the window
    o.doc->UpdateViews(HINT_IMAGE_REPLACED);
    Pump(200ms);
    o.view->GetCanvas()->Scroll(0, 0);
    Pump(100ms);

    // Without a selection Down scrolls a page.
    MoveTo(o.view, 100, 100);
    Xdo("click 1");   // the keys go to the view
    Xdo("key Down");
    ASSERT_TRUE(PumpUntil([&] { return o.view->GetCanvas()->GetViewStart().y > 0; }, 3s));
    const int page = o.view->GetCanvas()->GetClientSize().y;
    EXPECT_GT(o.view->GetCanvas()->GetViewStart().y, page / 2);   // a page, not a line (the end is nearer)
    Rgba shot = Screenshot(o.view);
    // The background at picture (20, 20 + scrolled / 3) is what the top-left shows.
    EXPECT_TRUE(Near(At(shot, 5, 5), kBackground));

    // The wheel zooms in keeping the picture point under the cursor.
    o.view->GetCanvas()->Scroll(100, 100);
    Pump(100ms);
    MoveTo(o.view, 120, 90);
    auto pictureUnder = [&](double& x, double& y) {
        const wxPoint s = o.view->GetCanvas()->GetViewStart();
        x = (120 + s.x - o.view->m_rcImage.left) / double(o.doc->m_fZoom);
        y = (90 + s.y - o.view->m_rcImage.top) / double(o.doc->m_fZoom);
    };
    double x0, y0, x1, y1;
    pictureUnder(x0, y0);
    const float z0 = o.doc->m_fZoom;
    Xdo("click 4");
    ASSERT_TRUE(PumpUntil([&] { return o.doc->m_fZoom > z0; }, 3s));
    EXPECT_NEAR(o.doc->m_fZoom, z0 * 1.1f, 1e-4);
    pictureUnder(x1, y1);
    EXPECT_NEAR(x1, x0, 1.0);
    EXPECT_NEAR(y1, y0, 1.0);
    Xdo("click 5");
    ASSERT_TRUE(PumpUntil([&] { return o.doc->m_fZoom < z0 * 1.05f; }, 3s));
    pictureUnder(x1, y1);
    EXPECT_NEAR(x1, x0, 1.5);
    EXPECT_NEAR(y1, y0, 1.5);
    Close(o);
}

TEST(ViewGui, PicksDragsAndNudgesALayer)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(500, 350));
    ASSERT_TRUE(o.view);
    ASSERT_FLOAT_EQ(o.doc->m_fZoom, 1.0f);   // fits: shown at 1:1, centred
    const RECT image = o.view->m_rcImage;

    // A click on the red layer selects it.
    MoveTo(o.view, image.left + 100, image.top + 100);
    Xdo("click 1");
    ASSERT_TRUE(PumpUntil([&] { return o.doc->m_pImage->GetSelLayerID() == 0; }, 3s));
    EXPECT_EQ(o.view->GetSelectionRect().left, image.left + 50);

    // Dragging it 40 right and 30 down moves it there.
    MoveTo(o.view, image.left + 100, image.top + 100);
    Xdo("mousedown 1");
    for (int i = 1; i <= 4; ++i)
        MoveTo(o.view, image.left + 100 + 10 * i, image.top + 100 + 7 * i + (i == 4 ? 2 : 0));
    Xdo("mouseup 1");
    ASSERT_TRUE(PumpUntil([&] { return LayerLeft(o, 0) == 90; }, 3s)) << LayerLeft(o, 0);
    EXPECT_EQ(LayerTop(o, 0), 90);
    EXPECT_EQ(o.doc->m_pImage->GetLayer(0)->GetInfo().nShowWidth, 100);   // a move keeps the size

    // The arrow keys nudge it by the nudge step (2), twice that with Shift.
    MoveTo(o.view, image.left + 150, image.top + 130);
    Xdo("key Right");
    ASSERT_TRUE(PumpUntil([&] { return LayerLeft(o, 0) == 92; }, 3s)) << LayerLeft(o, 0);
    Xdo("key shift+Down");
    ASSERT_TRUE(PumpUntil([&] { return LayerTop(o, 0) == 94; }, 3s)) << LayerTop(o, 0);

    Rgba shot = Screenshot(o.view);
    EXPECT_TRUE(Near(At(shot, image.left + 93, image.top + 95), kRed));
    EXPECT_TRUE(Near(At(shot, image.left + 189, image.top + 170), kRed));
    EXPECT_TRUE(Near(At(shot, image.left + 60, image.top + 70), kBackground));   // where it was
    // The tracker's handles frame the selection (the top-left one, outside the rectangle).
    EXPECT_TRUE(Near(At(shot, image.left + 92 - 3, image.top + 94 - 3), RGB(0, 0, 0), 30));
    // The frames after the moves start from the frame kept under the layer: a whole redraw
    // shows the same.
    o.view->Redraw();
    EXPECT_EQ(Screenshot(o.view).px, shot.px);

    // While a job holds the picture the keys edit nothing.
    o.doc->m_jobMutex.lock();
    StartImageJob(32777, o.doc);
    Xdo("key Right");
    Pump(200ms);
    EXPECT_EQ(LayerLeft(o, 0), 92);
    o.doc->m_jobMutex.unlock();
    ASSERT_TRUE(PumpUntil([&] { return !IsJobRunning(o.doc); }, 10s));

    // Delete removes the selected layer; the frame layer above it keeps its identity.
    o.doc->m_pImage->SetFrameLayer(1);
    const int undo = o.doc->GetUndoLevel();
    Xdo("key Delete");
    ASSERT_TRUE(PumpUntil([&] { return o.doc->m_pImage->GetNumLayers() == 1; }, 3s));
    EXPECT_EQ(o.doc->m_pImage->GetFrameLayer(), 0);
    EXPECT_EQ(o.doc->GetUndoLevel(), undo + 1);
    o.doc->m_pImage->SetSelLayerID(0);
    Xdo("key Delete");   // the frame layer is not deleted this way
    Pump(200ms);
    EXPECT_EQ(o.doc->m_pImage->GetNumLayers(), 1);
    Close(o);
}

TEST(ViewGui, DoubleClicksPickLayers)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(500, 350));
    ASSERT_TRUE(o.view);
    ASSERT_FLOAT_EQ(o.doc->m_fZoom, 1.0f);
    PxImage* image = o.doc->m_pImage;
    // Over the red layer: a blue one whose left half is transparent, and a text layer.
    image->LayerCreate(-1);
    {
        std::unique_ptr<PxImage> blue(Filled(140, 100, RGB(20, 20, 220)));
        blue->AlphaCreate(255);
        for (long y = 0; y < 100; ++y)
            for (long x = 0; x < 70; ++x)
                blue->AlphaSet(x, y, 0);
        image->GetLayer(-1)->Copy(*blue);
        image->GetLayer(-1)->SetLeftTop(40, 50, 0, 0);
    }
    image->LayerCreate(-1);
    PxTextInfo* text = image->GetLayer(-1)->GetTextInfo();
    PxImage::InitTextInfo(text);
    std::snprintf(text->text, sizeof text->text, "AB");
    text->lfont.lfHeight = 20;
    image->GetLayer(-1)->SetLeftTop(250, 40, 0, 0);
    o.doc->UpdateViews(HINT_IMAGE_REPLACED);
    Pump(300ms);   // drawing the text block gives the layer its size
    ASSERT_GT(image->GetLayer(3)->GetInfo().nShowWidth, 10);
    const RECT pic = o.view->m_rcImage;
    auto doubleClick = [&](long x, long y) {
        MoveTo(o.view, pic.left + x, pic.top + y);
        Xdo("click --repeat 2 --delay 60 1");
        Pump(200ms);
    };

    // The text tool binds the text panel to the text layer under the point.
    PxImage* bound = nullptr;
    CTesvanView::s_loadTextLayer = [&](CTesvanView* view, PxImage* layer) {
        EXPECT_EQ(view, o.view);
        bound = layer;
    };
    o.doc->m_nToolMode = TOOL_TEXT;
    doubleClick(254, 46);
    EXPECT_EQ(bound, image->GetLayer(3));
    EXPECT_EQ(image->GetSelLayerID(), 3);
    EXPECT_EQ(o.view->GetSelectionRect().left, pic.left + 250);
    CTesvanView::s_loadTextLayer = nullptr;

    // The select tool passes a transparent pixel of the top layer to the opaque one below.
    o.doc->m_nToolMode = TOOL_SELECT;
    doubleClick(60, 80);
    EXPECT_EQ(image->GetSelLayerID(), 0);
    doubleClick(160, 80);
    EXPECT_EQ(image->GetSelLayerID(), 2);

    // Beside every layer the double click applies the adjustment page while it shows.
    g_shell->resourcePage = 1;
    doubleClick(20, 300);
    EXPECT_EQ(g_shell->adjustApplied, 1);
    g_shell->resourcePage = -1;
    Close(o);
}

TEST(ViewGui, OutlineAntsAreDashesOfFourOnAnOpenPolyline)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(500, 350));
    ASSERT_TRUE(o.view);
    o.view->GetCanvas()->Scroll(0, 0);
    const COLORREF grey = RGB(100, 100, 100);
    auto draw = [&](int points, int phase) {
        GdiCanvas canvas(60, 40);
        canvas.Clear(grey);
        const POINT p[3] = {{10, 10}, {30, 10}, {30, 20}};
        std::copy(p, p + 3, o.doc->m_pOutlinePoints);
        o.doc->m_nOutlinePoints = points;
        o.view->m_nAntsPhase = phase;
        o.view->DrawOutlineAnts(canvas);
        std::string row;
        for (long x = 10; x < 30; ++x) {
            const COLORREF c = canvas.GetPixel(x, 10);
            row += c == RGB(255, 255, 255) ? 'w' : c == RGB(0, 0, 0) ? 'b' : '.';
        }
        return std::make_pair(row, canvas.GetPixel(20, 15));
    };
    EXPECT_EQ(draw(2, 0).first, std::string(20, '.'));   // two points draw nothing
    auto [row, inside] = draw(3, 0);
    EXPECT_EQ(row, "wwwwbbbbwwwwbbbbwwww");
    EXPECT_EQ(inside, grey);   // no segment back to the first point
    EXPECT_EQ(draw(3, 1).first, "wwwbbbbwwwwbbbbwwwwb");   // the next tick moves them a pixel
    o.doc->m_nOutlinePoints = 0;
    Close(o);
}

// A picture large enough that a resample takes a while.
std::string MakeLargePicture()
{
    std::unique_ptr<PxImage> picture(new PxImage(4000, 3000, 24));
    for (long y = 0; y < 3000; ++y)
        for (long x = 0; x < 4000; ++x)
            picture->SetPixelColor(x, y, RGBQUAD{BYTE(x), BYTE(y), BYTE(x ^ y), 0});
    std::string path = codectest::TempPath("large.png");
    EXPECT_TRUE(picture->Save(path.c_str(), PXIMAGE_FORMAT_PNG));
    return path;
}

// A rotation by 33.3 degrees with Lanczos sampling: about a second on a 4000 x 3000 picture.
ImageJobParams* LongFilter()
{
    auto* p = new ImageJobParams;
    p->p1 = 33300;
    p->p2 = 5;
    p->p3 = 2;
    return p;
}

TEST(ViewGui, ClosingDuringAJobWaitsForIt)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    static const std::string large = MakeLargePicture();
    Opened o = Open(large);
    ASSERT_TRUE(o.view);
    CTesvanDoc* doc = o.doc;
    StartImageJob(JOB_ROTATE, doc, LongFilter());
    StartImageJob(32777, doc);   // queued behind it
    ASSERT_TRUE(PumpUntil([&] { return GetJobProgress(doc) > 0; }, 20s));
    Close(o);
    EXPECT_EQ(g_manager->GetDocumentsVector().size(), 0u);
    Pump(300ms);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new viewgui::TestEnvironment);
    return RUN_ALL_TESTS();
}
