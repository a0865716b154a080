// The template panels' rules: the photo list's names, places, flags and count text, how the
// filling hands out photos, the corner-radius field, and, through a real view, which
// placeholder a dragged photo lands on and what the template panel's buttons do to a design.
#include "view/ViewGuiHarness.h"

#include "CCreateMbDlg.h"
#include "PhotoFilling.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace viewgui;

TEST(PhotoList, RowsSitInAGridOfThreeColumns)
{
    EXPECT_EQ(PhotoGridPosition(0, 90).x, 0);
    EXPECT_EQ(PhotoGridPosition(0, 90).y, 2);
    EXPECT_EQ(PhotoGridPosition(1, 90).x, 81);
    EXPECT_EQ(PhotoGridPosition(4, 90).x, 81);
    EXPECT_EQ(PhotoGridPosition(4, 90).y, 99);
    EXPECT_EQ(PhotoGridPosition(8, 90).x, 162);
    EXPECT_EQ(PhotoGridPosition(8, 90).y, 196);
    // Items taller than 97 pixels (two lines of name) lie their height apart.
    EXPECT_EQ(PhotoGridPosition(4, 118).y, 120);
}

TEST(PhotoList, FlagsCountTextAndCornerRadius)
{
    EXPECT_FALSE(PhotoIsUsed("0"));
    EXPECT_FALSE(PhotoIsUsed(""));
    EXPECT_TRUE(PhotoIsUsed("1"));
    EXPECT_TRUE(PhotoIsUsed("17"));
    EXPECT_TRUE(PhotoIsUsed("-1"));
    EXPECT_EQ(PhotoCountText(0, 0, 0), "需要 0 张图片, 0/0 ");
    EXPECT_EQ(PhotoCountText(2, 1, 3), "需要 2 张图片, 1/3 ");
    EXPECT_EQ(CornerRadiusFromText("35px"), 35);
    EXPECT_EQ(CornerRadiusFromText(""), 0);
    EXPECT_EQ(CornerRadiusFromText("x12"), 0);
    EXPECT_EQ(CornerRadiusFromText("99999999999999"), 1000000);
}

TEST(AutoFill, MarksOnlyAsManyPhotosAsAreNeededAndHandsThemOutInOrder)
{
    std::vector<PhotoRow> rows(5);
    for (int i = 0; i < 5; i++)
        rows[i].path = "p" + std::to_string(i);
    rows[1].used = "1";
    const std::vector<std::string> photos = TakeUnusedPhotos(rows, 2);
    EXPECT_EQ(photos, (std::vector<std::string>{"p0", "p2", "p3", "p4"}));
    EXPECT_EQ(rows[0].used, "1");
    EXPECT_EQ(rows[2].used, "1");
    EXPECT_EQ(rows[3].used, "0");
    EXPECT_EQ(rows[4].used, "0");

    // Documents with 1, 0 and 2 empty placeholders.
    const auto lists = AssignPhotos({"a", "b", "c", "d"}, {1, 0, 2});
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0], (std::vector<std::string>{"a"}));
    EXPECT_TRUE(lists[1].empty());
    EXPECT_EQ(lists[2], (std::vector<std::string>{"b", "c"}));
    // Fewer photos than placeholders: the first ones get them.
    const auto few = AssignPhotos({"a"}, {2, 1});
    EXPECT_EQ(few[0], (std::vector<std::string>{"a"}));
    EXPECT_TRUE(few[1].empty());
}

void AddPlaceholder(PxImage& picture, RECT r, int type = PXPATH_RECTANGLE)
{
    picture.LayerCreate(-1);
    PxImage* layer = picture.GetLayer(-1);
    const POINT points[2] = {{r.left, r.top}, {r.right, r.bottom}};
    layer->SetPathType(type);
    layer->SetPathPoints(points, 2);
}

TEST(TemplatePanels, ADraggedPhotoLandsOnTheLowestPlaceholderUnderTheCursor)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(600, 400));
    ASSERT_TRUE(o.view);
    PxImage& picture = *o.doc->m_pImage;
    const long first = picture.GetNumLayers();
    AddPlaceholder(picture, RECT{100, 100, 300, 300});
    AddPlaceholder(picture, RECT{200, 150, 400, 350}, PXPATH_ELLIPSE);
    o.doc->SetZoom(1.0f);
    picture.SetShowZoom(1.0);
    o.doc->UpdateViews(HINT_IMAGE_REPLACED);
    Pump(200ms);
    RECT image{};
    o.view->GetImageRect(&image, o.doc, true);
    auto at = [&](LONG x, LONG y) { return POINT{image.left + x, image.top + y}; };
    RECT box{};
    // Both cover (250, 200): the lower index wins. A rectangle's ticks stand 3 pixels off.
    EXPECT_EQ(o.view->PlaceholderAt(at(250, 200), &box), first);
    EXPECT_EQ(box.left, image.left + 100 - 3);
    EXPECT_EQ(box.bottom, image.top + 300 + 3);
    EXPECT_EQ(o.view->PlaceholderAt(at(350, 300), &box), first + 1);
    // The picture layers hold no path; outside every path nothing is hit.
    EXPECT_EQ(o.view->PlaceholderAt(at(60, 70), &box), -1);
    EXPECT_EQ(o.view->PlaceholderAt(at(590, 20), &box), -1);
    Close(o);
}

TEST(TemplatePanels, DeletePhotoEmptiesOnlyAFilledPlaceholderAndKeepsItsPath)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(300, 200));
    ASSERT_TRUE(o.view);
    PxImage& picture = *o.doc->m_pImage;
    AddPlaceholder(picture, RECT{10, 10, 110, 90});
    const long index = picture.GetNumLayers() - 1;
    picture.SetSelLayerID(index);
    // Empty: nothing to delete.
    EXPECT_FALSE(CCreateMbDlg::EmptySelectedPlaceholder(o.doc));
    // A picture layer without a path is left alone.
    picture.SetSelLayerID(0);
    EXPECT_FALSE(CCreateMbDlg::EmptySelectedPlaceholder(o.doc));
    EXPECT_TRUE(picture.GetLayer(0)->IsValid());
    // Filled, then emptied: the outline stays.
    PxImage* layer = picture.GetLayer(index);
    std::unique_ptr<PxImage> pixels(Filled(50, 50, kRed));
    layer->Copy(*pixels, true, true, true, false, false);
    const POINT points[2] = {{10, 10}, {110, 90}};
    layer->SetPathType(PXPATH_RECTANGLE);
    layer->SetPathPoints(points, 2);
    picture.SetSelLayerID(index);
    EXPECT_TRUE(CCreateMbDlg::EmptySelectedPlaceholder(o.doc));
    EXPECT_FALSE(layer->IsValid());
    EXPECT_EQ(layer->GetPathPointCount(), 2);
    EXPECT_EQ(layer->GetPathType(), PXPATH_RECTANGLE);
    EXPECT_EQ(layer->GetPathPoints()[1].x, 110);
    Close(o);
}

TEST(TemplatePanels, AutomaticTemplateGoesUnderACutOutFirstLayer)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    Opened o = Open(MakeDesign(300, 200));
    ASSERT_TRUE(o.view);
    PxImage& picture = *o.doc->m_pImage;
    const long layers = picture.GetNumLayers();
    picture.SetSelLayerID(-1);
    ASSERT_TRUE(CCreateMbDlg::AddWholePicturePlaceholder(o.doc));
    ASSERT_EQ(picture.GetNumLayers(), layers + 1);
    EXPECT_EQ(picture.GetSelLayerID(), layers);   // appended: the selection was out of range
    const PxImage* added = picture.GetLayer(layers);
    EXPECT_EQ(added->GetPathType(), PXPATH_RECTANGLE);
    EXPECT_EQ(added->GetPathPoints()[1].x, 300);
    EXPECT_EQ(added->GetPathPoints()[1].y, 200);

    picture.GetLayer(0)->AlphaCreate();
    picture.SetSelLayerID(1);
    ASSERT_TRUE(CCreateMbDlg::AddWholePicturePlaceholder(o.doc));
    EXPECT_EQ(picture.GetSelLayerID(), 0);
    EXPECT_EQ(picture.GetLayer(0)->GetPathPointCount(), 2);
    EXPECT_TRUE(picture.GetLayer(1)->AlphaIsValid());
    Close(o);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new viewgui::TestEnvironment);
    return RUN_ALL_TESTS();
}
