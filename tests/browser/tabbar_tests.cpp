// The tab strip on its own: geometry, selection and its notifications, deleting, the scroll
// buttons, the close box, tooltips, the refresh link and what the strip paints.
#include "BrowserIds.h"
#include "BrowserTestSupport.h"
#include "FlatTabCtrl.h"
#include "LinkStatic.h"
#include "MetaFileButton.h"
#include "TopHandMenuDlgBar.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

// Last: Xlib defines macros (None, Bool) that clash with the headers above.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

using namespace BrowserTest;

namespace {

constexpr int L = CFlatTabCtrl::kTabAreaStart;

// The bar in a window of its own; the window counts what reaches the frame.
class TabStrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_top = new wxFrame(nullptr, wxID_ANY, "tabs", wxPoint(0, 0), wxSize(800, 200));
        m_bar = new CTopHandMenuDlgBar(m_top, IDC_TAB_BAR);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_bar, 0, wxEXPAND);
        m_top->SetSizer(sizer);
        m_top->Bind(wxEVT_TCN_SELCHANGING, [this](wxNotifyEvent& e) {
            ++m_changing;
            if (m_vetoChanging)
                e.Veto();
        });
        m_top->Bind(wxEVT_TCN_SELCHANGE, [this](wxNotifyEvent&) { ++m_changed; });
        m_top->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { m_commands.push_back(e.GetId()); });
        m_top->Show();
        m_top->Layout();
        ASSERT_TRUE(PumpUntil([this] { return Tabs()->GetSize().y == 25 && m_top->IsShownOnScreen(); }));
    }

    void TearDown() override
    {
        m_top->Destroy();
        Pump(100);
    }

    CFlatTabCtrl* Tabs() const { return m_bar->GetTabCtrl(); }
    wxWindow* Data(int i) const { return reinterpret_cast<wxWindow*>(uintptr_t(0x1000 + i)); }

    void Add(const wxString& label)
    {
        int n = Tabs()->GetItemCount();
        ASSERT_EQ(Tabs()->InsertItem(n, label, Data(n)), n);
    }

    void Click(int x, int y)
    {
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetPosition(wxPoint(x, y));
        down.SetEventObject(Tabs());
        Tabs()->ProcessWindowEvent(down);
    }

    void Press(int buttonId)
    {
        CMetaFileButton* button = Tabs()->GetButton(buttonId);
        ASSERT_TRUE(button->IsEnabled());
        for (wxEventType type : { wxEVT_LEFT_DOWN, wxEVT_LEFT_UP }) {
            wxMouseEvent event(type);
            event.SetPosition(wxPoint(5, 5));
            event.SetEventObject(button);
            button->ProcessWindowEvent(event);
        }
    }

    // Where the close cross is drawn: its middle row's rightmost dark pixel, right of the label.
    int CrossX() const
    {
        unsigned long window = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(m_top->GetHandle())));
        wxPoint origin = Tabs()->GetPosition();
        int cross = -1;
        for (int x = L; x < Tabs()->GetSize().x; ++x) {
            uint32_t p = PixelAt(window, origin.x + x, origin.y + 7);
            if ((p >> 16 & 0xFF) < 0x60 && (p >> 8 & 0xFF) < 0x60 && (p & 0xFF) < 0x60)
                cross = x;
        }
        return cross;
    }

    bool Enabled(int buttonId) const { return Tabs()->GetButton(buttonId)->IsEnabled(); }

    int TabWidth(const wxString& label) const
    {
        int w = 0, h = 0;
        wxFont font(wxFontInfo(wxSize(0, 12)).FaceName(CFlatTabCtrl::kLabelFace).Weight(wxFONTWEIGHT_THIN));
        Tabs()->GetTextExtent(label, &w, &h, nullptr, nullptr, &font);
        return std::min(w, CFlatTabCtrl::kLabelWidthCap) + 25;
    }

    wxFrame* m_top = nullptr;
    CTopHandMenuDlgBar* m_bar = nullptr;
    int m_changing = 0, m_changed = 0;
    bool m_vetoChanging = false;
    std::vector<int> m_commands;
};

} // namespace

TEST_F(TabStrip, TabsSitRightOfTheButtonsAndOverlapByTwoPixels)
{
    EXPECT_EQ(Tabs()->GetPosition(), wxPoint(0, 5));
    EXPECT_EQ(Tabs()->GetCurSel(), -1);
    Add("one");
    Add(wxString::FromUTF8("第二页"));
    EXPECT_EQ(Tabs()->GetCurSel(), 0) << "the first tab is selected";
    wxRect r0, r1;
    ASSERT_TRUE(Tabs()->GetItemRect(0, r0));
    ASSERT_TRUE(Tabs()->GetItemRect(1, r1));
    EXPECT_EQ(r0, wxRect(L, 0, TabWidth("one"), 25));
    EXPECT_EQ(r1.x, r0.x + r0.width - 2);
    EXPECT_EQ(Tabs()->GetTotalTabWidth(), r0.width + r1.width + 2);
    EXPECT_FALSE(Tabs()->GetItemRect(2, r1));

    EXPECT_EQ(Tabs()->HitTest(wxPoint(L - 1, 5)), -1);
    EXPECT_EQ(Tabs()->HitTest(wxPoint(L, 5)), 0);
    EXPECT_EQ(Tabs()->HitTest(wxPoint(r1.x, 5)), 0) << "the shared column belongs to the left tab";
    EXPECT_EQ(Tabs()->HitTest(wxPoint(r1.x + 1, 5)), 1);
    EXPECT_EQ(Tabs()->HitTest(wxPoint(r1.x + r1.width, 5)), -1);

    EXPECT_EQ(Tabs()->InsertItem(-1, "x", nullptr), -1);
    EXPECT_EQ(Tabs()->InsertItem(5, "x", nullptr), -1);
    EXPECT_EQ(Tabs()->InsertItem(0, "third", Data(2)), 0) << "appended whatever the index";
    EXPECT_EQ(Tabs()->GetItemText(2), "third");
    EXPECT_EQ(Tabs()->SetCurSel(7), -1);
    EXPECT_EQ(Tabs()->GetCurSel(), 0);
}

TEST_F(TabStrip, LongTitleIsCutOnTheTabButWholeInItsTooltip)
{
    wxString title(40, 'W');
    Add("short");
    Add(title);
    wxRect r;
    Tabs()->GetItemRect(1, r);
    EXPECT_EQ(r.width, CFlatTabCtrl::kLabelWidthCap + 25);
    EXPECT_EQ(Tabs()->GetTooltipText(1), title);

    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(wxPoint(r.x + 10, 10));
    Tabs()->ProcessWindowEvent(move);
    EXPECT_EQ(Tabs()->GetShownTooltip(), title);
    move.SetPosition(wxPoint(20, 10));
    Tabs()->ProcessWindowEvent(move);
    EXPECT_EQ(Tabs()->GetShownTooltip(), "");

    EXPECT_TRUE(Tabs()->SetItemTextByData(Data(0), "renamed"));
    EXPECT_EQ(Tabs()->GetItemText(0), "renamed");
    EXPECT_EQ(Tabs()->GetTooltipText(0), "renamed");
    EXPECT_FALSE(Tabs()->SetItemTextByData(nullptr, "x"));
    EXPECT_FALSE(Tabs()->SetItemTextByData(Data(9), "x"));
}

TEST_F(TabStrip, ClicksSelectOtherTabsAndCloseOnlyFromTheSelectedOnesBox)
{
    Add("first page");
    Add("second page");
    Add("third page");
    wxRect r1, r0;
    Tabs()->GetItemRect(1, r1);
    // The top-right corner of a tab that is not selected only selects it.
    Click(r1.GetRight() - 2, 2);
    EXPECT_EQ(Tabs()->GetCurSel(), 1);
    EXPECT_EQ(m_changing, 1);
    EXPECT_EQ(m_changed, 1);
    EXPECT_TRUE(m_commands.empty());
    // Clicking the selected tab again says nothing.
    Click(r1.x + 10, 10);
    EXPECT_EQ(m_changing, 1);
    EXPECT_EQ(m_changed, 1);
    // Its close box closes the current page through the frame's command.
    Click(r1.GetRight() - 2, 2);
    ASSERT_EQ(m_commands.size(), 1u);
    EXPECT_EQ(m_commands[0], ID_CLOSE_PAGE);
    Click(r1.GetRight() - 2, CFlatTabCtrl::kCloseBoxHeight);   // just below the box
    EXPECT_EQ(m_commands.size(), 1u);
    // A refused change keeps the selection.
    m_vetoChanging = true;
    Tabs()->GetItemRect(0, r0);
    Click(r0.x + 5, 10);
    EXPECT_EQ(Tabs()->GetCurSel(), 1);
    EXPECT_EQ(m_changed, 1);
}

// Tabs are drawn side by side while their hit rectangles overlap by 2 pixels: far along the
// strip the close box is still where its cross is drawn, not 2 pixels per tab to its left.
TEST_F(TabStrip, TheCloseBoxIsWhereItsCrossIsDrawn)
{
    for (int i = 0; i < 12; ++i)
        Add(wxString::Format("t%d", i));
    Tabs()->SetCurSel(11);
    Pump(300);
    int cross = CrossX();
    wxRect r11;
    Tabs()->GetItemRect(11, r11);
    ASSERT_GT(cross, r11.GetRight()) << "drawn right of the overlapping hit rectangle";
    Click(cross - 22, 5);
    EXPECT_TRUE(m_commands.empty());
    Click(cross, 5);
    ASSERT_EQ(m_commands.size(), 1u);
    EXPECT_EQ(m_commands[0], ID_CLOSE_PAGE);
}

// As the browser opens pages: each new tab is selected while it says "please wait", then its
// title comes. With 24 of them the newest one shows whole, its cross in reach.
TEST_F(TabStrip, TheNewestOfManyTabsShowsWholeWithItsCross)
{
    for (int i = 0; i < 24; ++i) {
        Add(wxString::FromUTF8("请稍候……"));
        Tabs()->SetCurSel(i);
        Tabs()->SetItemText(i, wxString::Format("a page title number %d", i));
    }
    Pump(300);
    int cross = CrossX();
    ASSERT_GT(cross, 0) << "the cross is drawn";
    EXPECT_LT(cross, Tabs()->GetSize().x - 2) << "the tab's right edge shows beyond its cross";
    Click(cross, 5);
    ASSERT_EQ(m_commands.size(), 1u);
    EXPECT_EQ(m_commands[0], ID_CLOSE_PAGE);
}

TEST_F(TabStrip, TheOnlyTabHasNoCloseBox)
{
    Add("alone");
    wxRect r;
    Tabs()->GetItemRect(0, r);
    Click(r.GetRight() - 2, 2);
    EXPECT_TRUE(m_commands.empty());
}

TEST_F(TabStrip, DeletingTheLastSelectedTabSelectsTheNewLastOne)
{
    Add("a");
    Add("b");
    Add("c");
    Tabs()->SetCurSel(2);
    EXPECT_FALSE(Tabs()->DeleteItem(3));
    ASSERT_TRUE(Tabs()->DeleteItem(2));
    EXPECT_EQ(Tabs()->GetCurSel(), 1);
    EXPECT_EQ(m_changing, 1);
    EXPECT_EQ(m_changed, 1);
    ASSERT_TRUE(Tabs()->DeleteItem(0));
    EXPECT_EQ(Tabs()->GetCurSel(), 0);
    EXPECT_EQ(Tabs()->GetItemText(0), "b");
    EXPECT_TRUE(Tabs()->SelectItemByData(Data(1)));
    EXPECT_FALSE(Tabs()->SelectItemByData(Data(0)));
}

TEST_F(TabStrip, ScrollButtonsMoveThroughTabsThatDoNotFit)
{
    Add("only one");
    EXPECT_FALSE(Enabled(IDC_TAB_RIGHT));
    EXPECT_FALSE(Enabled(IDC_TAB_END));
    EXPECT_FALSE(Enabled(IDC_TAB_LEFT));
    EXPECT_FALSE(Enabled(IDC_TAB_HOME));
    for (int i = 1; i < 8; ++i)
        Add(wxString::Format("a rather long page title number %d", i));
    int width = Tabs()->GetSize().x;
    ASSERT_GT(L + Tabs()->GetTotalTabWidth(), width);
    EXPECT_TRUE(Enabled(IDC_TAB_RIGHT));
    EXPECT_TRUE(Enabled(IDC_TAB_END));
    EXPECT_FALSE(Enabled(IDC_TAB_LEFT));

    Press(IDC_TAB_RIGHT);   // the second tab moves to the start of the strip
    wxRect r;
    Tabs()->GetItemRect(1, r);
    EXPECT_EQ(r.x, L);
    EXPECT_TRUE(Enabled(IDC_TAB_LEFT));
    EXPECT_TRUE(Enabled(IDC_TAB_HOME));
    Press(IDC_TAB_LEFT);
    EXPECT_EQ(Tabs()->GetScrollOffset(), 0);

    Press(IDC_TAB_END);   // the strip's right end meets the control's right edge
    EXPECT_EQ(Tabs()->GetScrollOffset(), L + Tabs()->GetTotalTabWidth() - width + 1);
    EXPECT_FALSE(Enabled(IDC_TAB_RIGHT));
    EXPECT_FALSE(Enabled(IDC_TAB_END));
    Press(IDC_TAB_HOME);
    EXPECT_EQ(Tabs()->GetScrollOffset(), 0);

    // Selecting a tab out of view scrolls it in, whole as it is drawn: side by side with the
    // tabs before it, its right edge line the last column.
    Tabs()->SetCurSel(7);
    int drawnLeft = 0;
    for (int i = 0; i < 7; ++i)
        drawnLeft += TabWidth(Tabs()->GetItemText(i));
    EXPECT_EQ(L + drawnLeft - Tabs()->GetScrollOffset() + TabWidth(Tabs()->GetItemText(7)) + 2, width);
    Tabs()->SetCurSel(0);
    EXPECT_EQ(Tabs()->GetScrollOffset(), 0);
}

TEST_F(TabStrip, RefreshLinkHoversAndAsksForAReload)
{
    CLinkStatic* link = Tabs()->GetLink();
    EXPECT_EQ(link->GetTextColour(), wxColour(0, 0, 255));
    EXPECT_TRUE(link->IsUnderlined());
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    link->ProcessWindowEvent(enter);
    EXPECT_EQ(link->GetTextColour(), wxColour(255, 0, 0));
    EXPECT_FALSE(link->IsUnderlined());
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    link->ProcessWindowEvent(leave);
    EXPECT_EQ(link->GetTextColour(), wxColour(0, 0, 255));
    EXPECT_TRUE(link->IsUnderlined());
    wxMouseEvent up(wxEVT_LEFT_UP);
    link->ProcessWindowEvent(up);
    ASSERT_EQ(m_commands.size(), 1u);
    EXPECT_EQ(m_commands[0], ID_VIEW_REFRESH);
}

TEST_F(TabStrip, SelectedTabIsWhiteAndOpenTowardsThePage)
{
    Add("first page");
    Add("second page");
    Tabs()->SetCurSel(1);
    Pump(300);
    unsigned long window = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(m_top->GetHandle())));
    wxPoint origin = Tabs()->GetPosition();   // the bar sits at the top of the window
    wxRect r0, r1;
    Tabs()->GetItemRect(0, r0);
    Tabs()->GetItemRect(1, r1);
    int bottom = origin.y + 24;
    EXPECT_EQ(PixelAt(window, r1.x + 3, bottom), 0xFFFFFFu) << "no baseline under the selected tab";
    EXPECT_EQ(PixelAt(window, r0.x + 3, bottom), 0x000000u) << "a black baseline under the others";
    EXPECT_EQ(PixelAt(window, r0.x + 3, origin.y + 2), 0xE7E7E7u);
    EXPECT_EQ(PixelAt(window, 700, bottom - 5), 0xE7E7E7u);
    EXPECT_EQ(PixelAt(window, 700, bottom), 0x000000u);
}

int main(int argc, char** argv)
{
    return RunTests(argc, argv, true, true);
}
