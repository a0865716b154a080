// The view's mouse tools under a display, driven by real X events (xdotool) and checked on the
// document: resizing a layer by a corner (aspect kept) and by an edge, rotating it by a corner
// circle, the zoom box, the crop rectangle, the insertion tools, the effect pickers and the text
// tool.
#include "ImageJob.h"
#include "UserMessage.h"
#include "ViewGuiHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace viewgui;

// A picture file made by ImageMagick.
std::string MakePicture(const std::string& name, const char* colour, int w, int h)
{
    const std::string path = codectest::TempPath(name);
    EXPECT_TRUE(codectest::Shell("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " xc:'" + colour +
                                 "' " + path));
    return path;
}

bool WaitForJobs(CTesvanDoc* doc)
{
    return PumpUntil([&] { return !IsJobRunning(doc); }, 20s);
}

// Selects the red layer (index 0, 100 x 80 at (50, 60)) of a design shown at 1:1.
RECT SelectRed(Opened& o)
{
    const RECT pic = o.view->m_rcImage;
    ClickAt(o.view, pic.left + 100, pic.top + 100);
    EXPECT_TRUE(PumpUntil([&] { return o.doc->m_pImage->GetSelLayerID() == 0; }, 3s));
    return o.view->GetSelectionRect();
}

TEST(ToolsGui, CornerKeepsTheAspectEdgeChangesOneSideWheelOnlyGrowsASelection)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(500, 350));
    ASSERT_TRUE(o.view);
    ASSERT_FLOAT_EQ(o.doc->m_fZoom, 1.0f);
    PxImage* red = o.doc->m_pImage->GetLayer(0);

    // The bottom-right handle (its outer part is the rotation circle's), dragged 60 right and
    // 10 down: the height follows the width.
    RECT s = SelectRed(o);
    Drag(o.view, POINT{s.right + 1, s.bottom + 1}, POINT{s.right + 61, s.bottom + 11});
    ASSERT_TRUE(PumpUntil([&] { return red->GetInfo().nShowWidth > 100; }, 3s));
    EXPECT_NEAR(red->GetInfo().nShowWidth, 160, 2);
    EXPECT_NEAR(red->GetInfo().nShowHeight, red->GetInfo().nShowWidth * 0.8, 1.5);
    EXPECT_EQ(LayerLeft(o, 0), 50);   // the opposite corner stays
    EXPECT_EQ(LayerTop(o, 0), 60);

    // The right edge's handle, dragged 40 further: only the width changes.
    s = o.view->GetSelectionRect();
    const int height = red->GetInfo().nShowHeight;
    const int width = red->GetInfo().nShowWidth;
    Drag(o.view, POINT{s.right + 1, (s.top + s.bottom) / 2}, POINT{s.right + 41, (s.top + s.bottom) / 2});
    ASSERT_TRUE(PumpUntil([&] { return red->GetInfo().nShowWidth > width + 20; }, 3s));
    EXPECT_NEAR(red->GetInfo().nShowWidth, width + 40, 2);
    EXPECT_NEAR(red->GetInfo().nShowHeight, height, 1);
    EXPECT_EQ(o.doc->GetUndoLevel(), 0);   // moves and resizes push no undo step
    EXPECT_TRUE(o.doc->IsModified());      // but the design is changed

    // A wheel turn with a selection but no selected layer grows the selection only.
    o.doc->m_pImage->SetSelLayerID(-1);
    o.view->m_tracker.m_rect = RECT{300, 100, 400, 200};
    MoveTo(o.view, 350, 150);
    Xdo("click 4");
    ASSERT_TRUE(PumpUntil([&] { return o.view->GetSelectionRect().left == 295; }, 3s));
    EXPECT_EQ(o.view->GetSelectionRect().bottom, 205);
    EXPECT_NEAR(red->GetInfo().nShowHeight, height, 1);
    EXPECT_FLOAT_EQ(o.doc->m_fZoom, 1.0f);
    Close(o);
}

TEST(ToolsGui, DraggingACornerCircleRotatesTheLayer)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(500, 350));
    ASSERT_TRUE(o.view);
    const RECT s = SelectRed(o);
    const int undo = o.doc->GetUndoLevel();

    // A click on the circle without a drag leaves the angle at 0: no job.
    ClickAt(o.view, s.right + 5, s.bottom + 5);
    Pump(200ms);
    EXPECT_FALSE(IsJobRunning(o.doc));
    EXPECT_EQ(o.doc->GetUndoLevel(), undo);
    EXPECT_EQ(o.doc->m_pImage->GetLayer(0)->GetWidth(), 100u);

    // Grabbing the bottom-right circle and turning it 30 degrees clockwise about the centre.
    const POINT c{s.right - 50, s.bottom - 40};
    MoveTo(o.view, s.right + 5, s.bottom + 5);
    Xdo("mousedown 1");
    MoveTo(o.view, s.right + 6, s.bottom + 6);   // arms the rotation
    const POINT arc[] = {{42, 48}, {33, 55}, {23, 60}};
    for (POINT p : arc)
        MoveTo(o.view, c.x + p.x, c.y + p.y);
    EXPECT_TRUE(o.view->m_bRotated);
    Xdo("mouseup 1");
    EXPECT_NEAR(o.view->m_dRotateAngle, -30, 3);
    ASSERT_TRUE(PumpUntil([&] { return o.doc->GetUndoLevel() == undo + 1; }, 5s));
    ASSERT_TRUE(WaitForJobs(o.doc));
    // Turned by 30 degrees, the 100 x 80 layer needs about 127 x 119 pixels.
    EXPECT_NEAR(double(o.doc->m_pImage->GetLayer(0)->GetWidth()), 127, 4);
    EXPECT_NEAR(double(o.doc->m_pImage->GetLayer(0)->GetHeight()), 119, 4);
    EXPECT_EQ(o.doc->m_pImage->GetLayer(1)->GetWidth(), 120u);   // only the selected layer
    Close(o);
}

TEST(ToolsGui, ZoomBoxZoomsToTheBoxOrStepsIn)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(500, 350));
    ASSERT_TRUE(o.view);
    o.doc->m_nToolMode = TOOL_ZOOM;
    RECT pic{};

    // A box of 5 pixels, and one dragged up and left, zoom in by one step.
    const POINT boxes[][2] = {{{100, 100}, {105, 105}}, {{200, 160}, {100, 100}}};
    for (const auto& box : boxes) {
        pic = o.view->m_rcImage;
        Drag(o.view, POINT{pic.left + box[0].x, pic.top + box[0].y}, POINT{pic.left + box[1].x, pic.top + box[1].y});
        ASSERT_TRUE(PumpUntil([&] { return o.doc->m_fZoom > 1.05f; }, 3s)) << "from " << box[0].x;
        EXPECT_NEAR(o.doc->m_fZoom, 1.1f, 1e-4) << "from " << box[0].x;
        o.doc->SetZoom(1.0f);
        o.doc->UpdateViews(HINT_IMAGE_REPLACED);
        Pump(200ms);
    }
    pic = o.view->m_rcImage;

    // Picture pixels (100, 100) to (200, 160): the box's width fills the window, its corner at
    // the top-left.
    Drag(o.view, POINT{pic.left + 100, pic.top + 100}, POINT{pic.left + 200, pic.top + 160});
    const int client = o.view->GetCanvas()->GetClientSize().x;
    ASSERT_TRUE(PumpUntil([&] { return o.doc->m_fZoom > 2; }, 3s));
    EXPECT_NEAR(o.doc->m_fZoom, client / 100.0, 1e-3);
    EXPECT_NEAR(o.view->GetCanvas()->GetViewStart().x, 100 * o.doc->m_fZoom, 1.5);
    EXPECT_NEAR(o.view->GetCanvas()->GetViewStart().y, 100 * o.doc->m_fZoom, 1.5);
    EXPECT_FALSE(o.view->m_bRubberBand);
    Close(o);
}

TEST(ToolsGui, CropRectangleAndEnterCropIgnoringTheStatusReadout)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(500, 350));
    ASSERT_TRUE(o.view);
    const RECT pic = o.view->m_rcImage;
    wxStatusBar* status = g_shell->frame->GetStatusBar();

    // The select tool reads the cursor out; the crop tool's filter takes the moves.
    MoveTo(o.view, pic.left + 20, pic.top + 30);
    MoveTo(o.view, pic.left + 21, pic.top + 31);
    EXPECT_TRUE(status->GetStatusText(0).StartsWith("x: 21 y: 31")) << status->GetStatusText(0);
    o.doc->m_nToolMode = TOOL_CROP;
    status->SetStatusText("marker", 0);
    MoveTo(o.view, pic.left + 40, pic.top + 50);
    MoveTo(o.view, pic.left + 41, pic.top + 51);
    EXPECT_EQ(status->GetStatusText(0), "marker");

    Drag(o.view, POINT{pic.left + 100, pic.top + 50}, POINT{pic.left + 300, pic.top + 250});
    EXPECT_EQ(o.view->GetSelectionRect().left, pic.left + 100);
    EXPECT_EQ(o.view->GetSelectionRect().bottom, pic.top + 250);
    ASSERT_TRUE(o.doc->m_pImage->SelectionIsValid());
    Xdo("key Return");
    ASSERT_TRUE(PumpUntil([&] { return o.doc->m_pImage->GetWidth() < 500; }, 3s));
    EXPECT_NEAR(double(o.doc->m_pImage->GetWidth()), 200, 1);
    EXPECT_NEAR(double(o.doc->m_pImage->GetHeight()), 200, 1);
    EXPECT_EQ(o.doc->m_nToolMode, TOOL_SELECT);
    Close(o);
}

TEST(ToolsGui, InsertionToolsPlacePictures)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    static const std::string blue = MakePicture("blue.png", "rgb(20,20,220)", 40, 30);
    static const std::string yellow = MakePicture("yellow.png", "rgb(230,220,20)", 30, 20);
    static const std::string gif = MakePicture("one.gif", "rgb(0,200,0)", 24, 24);
    Opened o = Open(MakeDesign(500, 350));
    ASSERT_TRUE(o.view);
    PxImage* image = o.doc->m_pImage;
    const RECT pic = o.view->m_rcImage;

    // A waiting decoration goes where the click is; the tool returns to selecting.
    o.doc->m_strLastPlaced = blue;
    o.doc->m_nToolMode = TOOL_INSERT_DECORATION;
    ClickAt(o.view, pic.left + 200, pic.top + 100);
    ASSERT_TRUE(PumpUntil([&] { return image->GetNumLayers() == 3 && !IsJobRunning(o.doc); }, 10s));
    EXPECT_EQ(LayerLeft(o, 2), 200);
    EXPECT_EQ(LayerTop(o, 2), 100);
    EXPECT_EQ(image->GetLayer(2)->GetWidth(), 40u);
    EXPECT_EQ(o.doc->m_nToolMode, TOOL_SELECT);
    EXPECT_TRUE(o.doc->GetLastPlacedPath().empty());
    EXPECT_EQ(o.doc->GetUndoLevel(), 1);   // placing is a step of its own
    EXPECT_TRUE(o.doc->IsModified());

    // The list tool adds a picture of the list at every click and stays.
    o.doc->BeginInsertPictureList(blue + "," + yellow);
    ClickAt(o.view, pic.left + 20, pic.top + 200);
    ASSERT_TRUE(PumpUntil([&] { return image->GetNumLayers() == 4 && !IsJobRunning(o.doc); }, 10s));
    ClickAt(o.view, pic.left + 120, pic.top + 250);
    ASSERT_TRUE(PumpUntil([&] { return image->GetNumLayers() == 5 && !IsJobRunning(o.doc); }, 10s));
    EXPECT_EQ(o.doc->m_nToolMode, TOOL_INSERT_LIST);
    EXPECT_EQ(LayerLeft(o, 4), 120);
    for (int i : {3, 4})
        EXPECT_TRUE(image->GetLayer(i)->GetWidth() == 40u || image->GetLayer(i)->GetWidth() == 30u);

    // A GIF needs 1:1: the first click says so and resets the zoom, the second adds it.
    o.doc->SetZoom(1.1f);
    o.doc->UpdateViews(HINT_IMAGE_REPLACED);
    Pump(200ms);
    o.doc->BeginInsertPicture(gif);
    g_shell->messages.clear();
    ClickAt(o.view, o.view->m_rcImage.left + 300, o.view->m_rcImage.top + 50);
    Pump(300ms);
    ASSERT_EQ(g_shell->messages.size(), 1u);
    EXPECT_NE(g_shell->messages[0].find("1:1"), std::string::npos);
    EXPECT_FLOAT_EQ(o.doc->m_fZoom, 1.0f);
    EXPECT_EQ(image->GetNumLayers(), 5);
    Pump(200ms);
    ClickAt(o.view, o.view->m_rcImage.left + 300, o.view->m_rcImage.top + 50);
    ASSERT_TRUE(PumpUntil([&] { return image->GetNumLayers() == 6 && !IsJobRunning(o.doc); }, 10s));
    EXPECT_EQ(image->GetLayer(5)->GetWidth(), 24u);
    EXPECT_EQ(o.doc->m_nToolMode, TOOL_SELECT);

    // A dropped file is placed at the drop point, in any tool.
    o.doc->m_nToolMode = TOOL_PAN;
    o.view->OnDropFiles(wxPoint(o.view->m_rcImage.left + 60, o.view->m_rcImage.top + 70), wxArrayString(1, wxString::FromUTF8(yellow)));
    ASSERT_TRUE(PumpUntil([&] { return image->GetNumLayers() == 7 && !IsJobRunning(o.doc); }, 10s));
    EXPECT_EQ(LayerLeft(o, 6), 60);
    EXPECT_EQ(o.doc->m_nToolMode, TOOL_SELECT);
    const wxString tooLong(std::string(600, 'a') + ".png");
    o.view->OnDropFiles(wxPoint(10, 10), wxArrayString(1, tooLong));
    Pump(200ms);
    EXPECT_FALSE(IsJobRunning(o.doc));
    EXPECT_EQ(image->GetNumLayers(), 7);
    Close(o);
}

TEST(ToolsGui, PickersFeedTheEffectSettings)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(500, 350));
    ASSERT_TRUE(o.view);
    const RECT pic = o.view->m_rcImage;
    POINT centre{-1, -1};
    COLORREF picked = 0xFFFFFFFF;
    std::vector<std::pair<int, int>> moved;
    CTesvanView::s_panels.setEffectCentre = [&](POINT p) { centre = p; };
    CTesvanView::s_panels.setPickedColour = [&](COLORREF c) { picked = c; };
    CTesvanView::s_panels.sliderValue = [](int control) { return control == 1153 ? 42 : 7; };
    auto onMoved = [&](CUserMessageEvent& e) {
        if (e.GetMessage() == 10450)
            moved.emplace_back(int(e.m_wParam), int(e.m_lParam));
    };
    g_shell->frame->Bind(wxEVT_USER_MESSAGE, onMoved);

    o.doc->m_nToolMode = TOOL_PICK_FOCUS_CENTER;
    ClickAt(o.view, pic.left + 120, pic.top + 80);
    ASSERT_TRUE(PumpUntil([&] { return !moved.empty(); }, 3s));
    EXPECT_EQ(centre.x, 120);
    EXPECT_EQ(centre.y, 80);
    EXPECT_EQ(moved.back(), std::make_pair(1153, 42));

    o.doc->m_nToolMode = TOOL_PICK_SCREEN_COLOR;
    ClickAt(o.view, pic.left + 100, pic.top + 100);   // on the red layer
    ASSERT_TRUE(PumpUntil([&] { return moved.size() == 2; }, 3s));
    EXPECT_TRUE(Near(picked, kRed)) << std::hex << picked;
    EXPECT_EQ(moved.back(), std::make_pair(1148, 7));

    g_shell->frame->Unbind(wxEVT_USER_MESSAGE, onMoved);
    CTesvanView::s_panels = CTesvanView::PanelHooks{};
    Close(o);
}

TEST(ToolsGui, TextToolCreatesAndMovesTextLayers)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(500, 350));
    ASSERT_TRUE(o.view);
    PxImage* image = o.doc->m_pImage;
    const RECT pic = o.view->m_rcImage;
    o.doc->m_nToolMode = TOOL_TEXT;

    // Without the text panel the tool does nothing.
    ClickAt(o.view, pic.left + 300, pic.top + 40);
    EXPECT_EQ(image->GetNumLayers(), 2);

    // With the panel but not its window: a layer of the defaults at the click.
    bool panelWindow = false;
    PxImage* bound = nullptr;
    CTesvanView::s_panels.textPanelExists = [] { return true; };
    CTesvanView::s_panels.readTextPanel = [&](CTesvanView::TextPanelValues& v) {
        if (!panelWindow)
            return false;
        v.text = "Hi";
        v.faceName = "Liberation Sans";
        v.size = 30;
        v.bold = true;
        v.colour = RGB(10, 20, 30);
        return true;
    };
    CTesvanView::s_loadTextLayer = [&](CTesvanView*, PxImage* layer) { bound = layer; };
    o.view->m_crTextColor = RGB(1, 2, 3);
    ClickAt(o.view, pic.left + 300, pic.top + 40);
    ASSERT_EQ(image->GetNumLayers(), 3);
    PxImage* plain = image->GetLayer(2);
    EXPECT_EQ(PxImage::TextInfoGetText(*plain->GetTextInfo()), "请输入");
    EXPECT_EQ(PxImage::FaceNameUtf8(plain->GetTextInfo()->lfont), "宋体");
    EXPECT_EQ(plain->GetTextInfo()->lfont.lfHeight, 12);
    EXPECT_EQ(plain->GetTextInfo()->fcolor, RGB(1, 2, 3));
    EXPECT_EQ(LayerLeft(o, 2), 300);
    EXPECT_EQ(LayerTop(o, 2), 40);
    EXPECT_EQ(image->GetSelLayerID(), 2);
    EXPECT_EQ(bound, nullptr);   // no panel window to bind

    // With its window the panel's look goes into the layer and the panel is bound to it; the
    // panel then shows the new layer's text, not its own.
    panelWindow = true;
    ClickAt(o.view, pic.left + 250, pic.top + 280);
    ASSERT_EQ(image->GetNumLayers(), 4);
    PxImage* hi = image->GetLayer(3);
    EXPECT_EQ(PxImage::TextInfoGetText(*hi->GetTextInfo()), "请输入");
    EXPECT_EQ(hi->GetTextInfo()->lfont.lfWeight, 700);
    EXPECT_EQ(hi->GetTextInfo()->lfont.lfHeight, 30);
    EXPECT_EQ(hi->GetTextInfo()->fcolor, RGB(10, 20, 30));
    EXPECT_EQ(bound, hi);

    // Once drawn it has a size; dragging it moves it.
    ASSERT_TRUE(PumpUntil([&] { return hi->GetInfo().nShowWidth > 10; }, 3s));
    bound = nullptr;
    const RECT r = o.view->LayerClientRect(hi, false);
    Drag(o.view, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2},
         POINT{(r.left + r.right) / 2 + 40, (r.top + r.bottom) / 2 - 30});
    ASSERT_TRUE(PumpUntil([&] { return LayerLeft(o, 3) != 250; }, 3s));
    EXPECT_EQ(LayerLeft(o, 3), 290);
    EXPECT_EQ(LayerTop(o, 3), 250);
    EXPECT_EQ(bound, hi);
    EXPECT_EQ(image->GetNumLayers(), 4);

    CTesvanView::s_panels = CTesvanView::PanelHooks{};
    CTesvanView::s_loadTextLayer = nullptr;
    Close(o);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new viewgui::TestEnvironment);
    return RUN_ALL_TESTS();
}
