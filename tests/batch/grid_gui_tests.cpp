// The thumbnail grid on a display of the test's own: placement, hit tests, selection and drags
// by real pointer events, and thumbnails handed over by workers with stale ones dropped.
#include "CThumbnailGrid.h"
#include "support/CodecTools.h"
#include "support/WxWindowTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <wx/frame.h>

namespace {

using namespace std::chrono_literals;
using namespace wxtest;

// Placement is checked as plain arithmetic; the other tests drive a live grid of nine items with
// real pointer events and with functions posted from a worker thread. GridWindow builds the window
// for each of those tests and records the items named by drag and activation events. Since the
// pointer moves in screen coordinates, client points are converted here into the "x y" text that
// Xdo commands take. Posted functions run only when the test pumps events, which lets a test
// change the generation before they land.
std::string ScreenArgs(wxWindow* w, wxPoint client)
{
    const wxPoint p = w->ClientToScreen(client);
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

TEST(ThumbnailPlacement, KeepsProportionsAndCentres)
{
    // The smaller of the two scales wins. For 400 x 200 in 100 x 75 that is 0.25, giving 100 x 50
    // with an offset of 25 / 2 = 12. For 200 x 400 it is 0.1875, so the width 37.5 is cut to 37
    // and the offset 31.5 to 31.
    const struct {
        int w, h, boxW, boxH;
        int x, y, width, height;
    } cases[] = {
        {38, 19, 76, 76, 0, 19, 76, 38},       // small pictures are enlarged
        {400, 200, 100, 75, 0, 12, 100, 50},   // the offset is truncated
        {200, 400, 100, 75, 31, 0, 37, 75},
        {100, 75, 100, 75, 0, 0, 100, 75},
        {0, 10, 100, 75, 0, 0, 0, 0},          // no pixels, nothing to draw
    };
    for (const auto& c : cases) {
        const auto p = CThumbnailGrid::FitInBox(c.w, c.h, c.boxW, c.boxH);
        EXPECT_EQ((std::array{p.x, p.y, p.width, p.height}), (std::array{c.x, c.y, c.width, c.height}))
            << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
    }
    wxImage red(40, 20);
    red.SetRGB(wxRect(0, 0, 40, 20), 255, 0, 0);
    // The 40 x 20 picture grows to 100 x 50 and starts at row 12, so row 5 is background and row
    // 37 is picture. Red is 255 in both colours; only green tells them apart.
    const wxImage thumb = CThumbnailGrid::MakeThumbnail(red, 100, 75);
    ASSERT_EQ(thumb.GetSize(), wxSize(100, 75));
    EXPECT_EQ(thumb.GetRed(50, 5), 255);   // white above the picture
    EXPECT_EQ(thumb.GetGreen(50, 5), 255);
    EXPECT_EQ(thumb.GetGreen(50, 37), 0);  // red in the middle
}

class GridWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_ready);
        frame = new wxFrame(nullptr, wxID_ANY, "grid", wxPoint(0, 0), wxSize(500, 420));
        grid = new CThumbnailGrid;
        ASSERT_TRUE(grid->Create(frame, 1000, wxPoint(0, 0), wxSize(480, 400), wxSize(100, 75), 102));
        grid->InsertColumn(0, "文件名", 125);
        grid->InsertColumn(1, "路径", 155);
        grid->InsertColumn(2, "ID", 0);
        for (int i = 0; i < 9; ++i) {
            const int item = grid->InsertItem(i, wxString::Format("p%d", i), -1);
            // Four items to a row, 102 apart across and 105 down: item 6 lies at (206, 115) and
            // item 8 at (2, 220).
            grid->SetItemPosition(item, wxPoint((i % 4) * 102 + 2, (i / 4) * 105 + 10));
            grid->SetItemText(item, 2, wxString::Format("%d", i));
        }
        grid->Bind(wxEVT_THUMBGRID_BEGIN_DRAG, [this](CThumbnailGridEvent& e) { dragged = e.GetItem(); });
        grid->Bind(wxEVT_THUMBGRID_ITEM_ACTIVATED, [this](CThumbnailGridEvent& e) { activated = e.GetItem(); });
        frame->Show();
        frame->Raise();
        // Real pointer events go to whatever is on the screen, so the window gets time to appear
        // first.
        Pump(300ms);
    }
    void TearDown() override
    {
        // SetUp can stop before the frame is made. The grid is the frame's child and is destroyed
        // with it.
        if (frame)
            frame->Destroy();
        Pump(50ms);
    }
    // Item rectangles are in scrolled coordinates and are converted to client ones; (50, 37) is
    // half of the 100 x 75 picture box.
    wxPoint Centre(int item) { return grid->CalcScrolledPosition(grid->GetItemImageRect(item).GetPosition()) + wxPoint(50, 37); }

    wxFrame* frame = nullptr;
    CThumbnailGrid* grid = nullptr;
    int dragged = -1, activated = -1;
};

TEST_F(GridWindow, ItemsLieWhereTheyArePlacedAndAreHitThere)
{
    EXPECT_EQ(grid->GetItemPosition(8), wxPoint(2, 220));
    // An item is hit over its full 102 step, not just the 100 of its picture: item 0 covers x 2 to
    // 103 and y 10 to 84, and x 104 already belongs to item 1.
    const struct {
        wxPoint p;
        int item;
    } hits[] = {{{2, 10}, 0}, {{103, 84}, 0}, {{104, 10}, 1}, {{50, 5}, -1}, {{10, 230}, 8}, {{300, 300}, -1}};
    for (const auto& h : hits)
        EXPECT_EQ(grid->HitTest(h.p), h.item) << h.p.x << "," << h.p.y;
    grid->SetView(CThumbnailGrid::VIEW_REPORT);
    EXPECT_EQ(grid->HitTest({10, CThumbnailGrid::kHeaderHeight + 2}), 0);
    EXPECT_EQ(grid->HitTest({10, CThumbnailGrid::kHeaderHeight + 3 * CThumbnailGrid::kRowHeight + 1}), 3);
    EXPECT_EQ(grid->HitTest({10, 2}), -1);                 // the header
    // The columns are 125 + 155 + 0 = 280 wide, so x 300 lies beyond them.
    EXPECT_EQ(grid->HitTest({300, CThumbnailGrid::kHeaderHeight + 2}), -1);   // right of the columns
}

TEST_F(GridWindow, ClicksSelectCtrlAddsShiftExtendsAndDragsStartFromAnItem)
{
    Xdo("mousemove " + ScreenArgs(grid, Centre(1)) + " click 1");
    EXPECT_EQ(grid->GetSelectedItems(), std::vector<int>{1});
    Xdo("mousemove " + ScreenArgs(grid, Centre(6)) + " keydown ctrl click 1 keyup ctrl");
    EXPECT_EQ(grid->GetSelectedItems(), (std::vector<int>{1, 6}));
    // The range runs from the item clicked last (6).
    Xdo("mousemove " + ScreenArgs(grid, Centre(3)) + " keydown shift click 1 keyup shift");
    // Shift replaces the selection with the range, so item 1 drops out.
    EXPECT_EQ(grid->GetSelectedItems(), (std::vector<int>{3, 4, 5, 6}));
    // A drag from a selected item keeps the whole selection and reports the item.
    const wxPoint from = Centre(4);
    Xdo("mousemove " + ScreenArgs(grid, from) + " mousedown 1");
    // The pointer moves in steps with the button held, so that the grid sees motion between press
    // and release.
    Xdo("mousemove " + ScreenArgs(grid, from + wxPoint(12, 12)));
    Xdo("mousemove " + ScreenArgs(grid, from + wxPoint(30, 30)) + " mouseup 1");
    EXPECT_EQ(dragged, 4);
    EXPECT_EQ(grid->GetSelectedCount(), 4);
    // A click on empty ground clears, a double click activates.
    Xdo("mousemove " + ScreenArgs(grid, {300, 330}) + " click 1");
    // The last row of pictures ends at y 294, so the click at y 330 meets no item.
    EXPECT_EQ(grid->GetSelectedCount(), 0);
    Xdo("mousemove " + ScreenArgs(grid, Centre(8)) + " click --repeat 2 --delay 60 1");
    EXPECT_EQ(activated, 8);
}

TEST_F(GridWindow, WorkersHandOverThumbnailsAndStaleOnesAreDropped)
{
    grid->SetImageCount(9);
    const unsigned first = grid->GetGeneration();
    std::thread worker([this, first] {
        for (int i = 0; i < 9; ++i) {
            wxImage picture(100, 75);
            picture.SetRGB(wxRect(0, 0, 100, 75), 0, 0, 200);
            // The function runs after this loop pass is over, so it holds its own index and
            // picture. The bitmap is made inside it, on the user-interface thread, because
            // wxBitmap is not meant for workers.
            grid->PostToGrid(first, [i, picture](CThumbnailGrid& g) {
                g.SetImage(i, wxBitmap(picture));
                g.SetItemImage(i, i);
                g.SetItemText(i, 1, "made");
            });
        }
    });
    // After the join all nine functions are queued, and none has run because this thread has not
    // pumped yet.
    worker.join();
    // The folder is left before the hand-overs run: nothing of the old generation lands.
    grid->NewGeneration();
    Pump(100ms);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(grid->GetItemText(i, 1), "") << i;
    const unsigned second = grid->GetGeneration();
    grid->PostToGrid(second, [](CThumbnailGrid& g) { g.SetItemText(4, 1, "made"); });
    // A function posted late under the old number is dropped too, so a slow worker needs no notice
    // of the change.
    grid->PostToGrid(first, [](CThumbnailGrid& g) { g.SetItemText(5, 1, "made"); });
    Pump(100ms);
    EXPECT_EQ(grid->GetItemText(4, 1), "made");
    EXPECT_EQ(grid->GetItemText(5, 1), "");
    grid->DeleteAllItems();
    // Emptying the grid also starts a new generation; otherwise thumbnails still on their way
    // would land on items that are gone.
    EXPECT_NE(grid->GetGeneration(), second);
    EXPECT_EQ(grid->GetItemCount(), 0);
}

}  // namespace

int main(int argc, char** argv)
{
    return wxtest::RunWindowTests(argc, argv, "grid_gui_tests");
}
