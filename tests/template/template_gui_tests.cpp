// Template photos through a real view under a display of its own: the batch's message fills a
// placeholder of a zoomed, scrolled design at the placeholder's place, keeps the main frame's
// busy flag set while it fills, and the replace-photo command is enabled only for a selected
// placeholder with a selection.
#include "view/ViewGuiHarness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace std::chrono_literals;
using namespace viewgui;

void AddPlaceholder(PxImage& picture, RECT r)
{
    picture.LayerCreate(-1);
    PxImage* layer = picture.GetLayer(-1);
    const POINT points[2] = {{r.left, r.top}, {r.right, r.bottom}};
    layer->SetPathType(PXPATH_RECTANGLE);
    layer->SetPathPoints(points, 2);
}

char* NewList(const std::string& text)
{
    char* list = new char[text.size() + 1];
    std::memcpy(list, text.c_str(), text.size() + 1);
    return list;
}

bool UpdatePictureEnabled(CTesvanView* view)
{
    wxUpdateUIEvent event(MenuIdOf(CMD_UPDATE_PICTURE));
    view->ProcessEvent(event);
    return event.GetEnabled();
}

TEST(TemplateGui, FillsAPlaceholderOfAScrolledViewAtItsPlace)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    const std::string photo = codectest::TempPath("gui_square.png");
    ASSERT_TRUE(codectest::Shell("convert -size 100x100 xc:'#3366cc' " + photo));
    Opened o = Open(MakeDesign(600, 400));
    ASSERT_TRUE(o.view);
    AddPlaceholder(*o.doc->m_pImage, RECT{100, 80, 300, 180});
    const long index = o.doc->m_pImage->GetNumLayers() - 1;
    o.doc->SetZoom(2.0f);   // larger than the window, so it scrolls
    o.doc->UpdateViews(HINT_IMAGE_REPLACED);
    Pump(200ms);
    o.view->GetCanvas()->Scroll(100, 100);
    Pump(200ms);
    ASSERT_GT(o.view->GetCanvas()->GetViewStart().x, 0);

    std::vector<bool> busy;
    CTesvanView::s_panels.setFrameBusy = [&](bool b) { busy.push_back(b); };
    EXPECT_EQ(o.view->OnFillTemplatePhotos(o.doc, NewList(",," + photo + ",")), 1);
    CTesvanView::s_panels.setFrameBusy = nullptr;
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));

    // The square photo covers the 200 x 100 box, centred: 200 x 200 from (100, 30).
    const PxImage* layer = o.doc->m_pImage->GetLayer(index);
    ASSERT_TRUE(layer->IsValid());
    EXPECT_NEAR(LayerLeft(o, int(index)), 100, 1);
    EXPECT_NEAR(LayerTop(o, int(index)), 30, 1);
    EXPECT_NEAR(layer->GetInfo().nShowWidth, 200, 1);
    EXPECT_NEAR(layer->GetInfo().nShowHeight, 200, 1);
    EXPECT_EQ(layer->GetPathPointCount(), 2);

    // "更新图像" wants the placeholder selected and a selection.
    o.doc->m_pImage->SetSelLayerID(index);
    o.view->m_tracker.m_rect = RECT{10, 10, 50, 50};
    EXPECT_TRUE(UpdatePictureEnabled(o.view));
    o.view->m_tracker.m_rect = RECT{};
    EXPECT_FALSE(UpdatePictureEnabled(o.view));
    o.doc->m_pImage->SetSelLayerID(0);
    o.view->m_tracker.m_rect = RECT{10, 10, 50, 50};
    EXPECT_FALSE(UpdatePictureEnabled(o.view));
    Close(o);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new viewgui::TestEnvironment);
    return RUN_ALL_TESTS();
}
