// The picture import window on a display of the test's own, over a folder of pictures made by
// ImageMagick: rows placed by their index as their thumbnails arrive, an unreadable picture left
// out, rows chosen with the pointer and imported into a photo list, and the fill request sent.
#include "CBrowseImportDlg.h"
#include "CMbLoadImageDlg.h"
#include "CThumbnailGrid.h"
#include "NameOrder.h"
#include "UserMessage.h"
#include "support/CodecTools.h"
#include "support/WxWindowTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <set>

#include <gtk/gtk.h>
#include <wx/dcclient.h>
#include <wx/frame.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using wxtest::g_ready;
using wxtest::Pump;
using wxtest::MoveTo;
using wxtest::PumpUntil;

void Xdo(const std::string& args)
{
    wxtest::Xdo(args, 150ms);
}

TEST(ImportNames, ListingInNaturalNameOrder)
{
    const fs::path folder = fs::path(codectest::TempDir()) / "import_listing";
    fs::remove_all(folder);
    fs::create_directories(folder / "sub.jpg");
    for (const char* name : {"a.JPG", "b.jpeg", "c.tiff", "d.tif", "e.png", ".hidden.png", "f.txt", "g.Gif"})
        std::ofstream(folder / name) << "x";
    EXPECT_EQ(CBrowseImportDlg::ListPictures(folder.string()), (std::vector<std::string>{"a.JPG", "d.tif", "e.png", "g.Gif"}));

    // Camera numbers in the order they were taken, with or without leading zeros.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::vector<std::string> ordered{"photo_2.jpg", "photo_009.jpg", "photo_010.jpg", "photo_012.jpg",
                                           "photo_015.jpg", "Photo_100.jpg", "photo_100b.jpg", "新品1.png", "新品02.png"};
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
        std::ofstream(folder / *it) << "x";
    EXPECT_EQ(CBrowseImportDlg::ListPictures(folder.string()), ordered);
    for (size_t i = 0; i < ordered.size(); ++i)
        for (size_t j = 0; j < ordered.size(); ++j)
            EXPECT_EQ(NaturalNameLess(ordered[i], ordered[j]), i < j) << ordered[i] << " " << ordered[j];
}

class ImportWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_ready);
        folder = fs::path(codectest::TempDir()) / "import_window";
        fs::remove_all(folder);
        fs::create_directories(folder);
        setenv("XDG_CONFIG_HOME", (folder.string() + "-config").c_str(), 1);
        owner = new wxFrame(nullptr, wxID_ANY, "panel", wxPoint(0, 0), wxSize(300, 500));
        photos = new CThumbnailGrid;
        ASSERT_TRUE(photos->Create(owner, 1001, wxPoint(0, 0), wxSize(260, 480), wxSize(76, 76), 81));
        owner->Bind(wxEVT_USER_MESSAGE, [this](CUserMessageEvent& e) {
            if (e.GetMessage() == CBrowseImportDlg::WM_AUTO_FILL)
                ++fillRequests;
        });
        owner->Show();
    }
    void TearDown() override
    {
        if (owner)
            owner->Destroy();
        Pump(50ms);
    }

    fs::path folder;
    wxFrame* owner = nullptr;
    CThumbnailGrid* photos = nullptr;
    int fillRequests = 0;
};

TEST_F(ImportWindow, RowsArriveByIndexAndTheSelectionIsImported)
{
    // Nine readable pictures with a camera's long names and one broken one among them (rows
    // arrive as their thumbnails are made, so positions are checked by each row's index).
    ASSERT_TRUE(codectest::Shell("cd '" + folder.string() + "' && for i in 0 1 2 3 5 6 7 8 9; do convert -size 38x19 "
                                 "xc:'#c02020' IMG_20240101_00$i.png; done && printf 'broken' > p4.jpg"));
    auto* dialog = new CBrowseImportDlg(owner, photos, owner);
    ASSERT_TRUE(dialog->CreateWnd(owner));
    dialog->Show();
    dialog->LoadFolder(folder.string() + "/");
    CThumbnailGrid* list = dialog->GetList();
    ASSERT_TRUE(PumpUntil([&] { return !dialog->IsThumbnailing() && list->GetItemCount() == 9; }, 10s));
    Pump(100ms);
    EXPECT_EQ(dialog->GetCurrentFolder(), folder.string());
    for (int row = 0; row < list->GetItemCount(); ++row) {
        const int index = std::stoi(list->GetItemText(row, 4).ToStdString());
        EXPECT_EQ(list->GetItemPosition(row), CBrowseImportDlg::ListPosition(index)) << row;
        EXPECT_EQ(list->GetItemText(row, 2), "38 X 19");
        EXPECT_NE(list->GetItemText(row, 0), "p4.jpg");
        EXPECT_EQ(list->GetItemText(row, 1), wxString::FromUTF8(folder.string() + "/") + list->GetItemText(row, 0));
    }
    EXPECT_EQ(CBrowseImportDlg::ListPosition(8), wxPoint(2, 220));
    // Two rows chosen with the pointer, Ctrl adding the second, then 导入.
    list->SelectAll(false);
    auto at = [&](int row) {
        const wxPoint p = list->ClientToScreen(
            list->CalcScrolledPosition(list->GetItemImageRect(row).GetPosition()) + wxPoint(50, 37));
        return std::to_string(p.x) + " " + std::to_string(p.y);
    };
    Xdo("mousemove " + at(0) + " click 1");
    Xdo("mousemove " + at(2) + " keydown ctrl click 1 keyup ctrl");
    ASSERT_EQ(list->GetSelectedItems(), (std::vector<int>{0, 2}));
    const wxString first = list->GetItemText(0, 1), third = list->GetItemText(2, 1);
    wxWindow* import = dialog->FindWindow(wxID_OK);
    ASSERT_NE(import, nullptr);
    const wxPoint button = import->ClientToScreen(wxPoint(import->GetSize().x / 2, import->GetSize().y / 2));
    Xdo("mousemove " + std::to_string(button.x) + " " + std::to_string(button.y) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return photos->GetItemCount() == 2 && fillRequests == 1; }, 5s));
    EXPECT_EQ(photos->GetItemText(0, 1), first);
    EXPECT_EQ(photos->GetItemText(1, 1), third);
    EXPECT_EQ(photos->GetItemText(1, 4), "0");
    // The panel keeps the whole name; its row shows as much of it as fits.
    EXPECT_EQ(wxString::FromUTF8(folder.string() + "/") + photos->GetItemText(1, 0), third);
    EXPECT_EQ(photos->GetItemPosition(1), wxPoint(81, 2));
    // The 38 x 19 picture is enlarged to 76 x 38 and drawn 19 pixels down on white.
    const wxImage thumb = photos->GetImage(photos->GetItemImage(0)).ConvertToImage();
    ASSERT_EQ(thumb.GetSize(), wxSize(76, 76));
    EXPECT_EQ(thumb.GetGreen(38, 10), 255);
    EXPECT_LT(thumb.GetGreen(38, 30), 80);
    EXPECT_EQ(thumb.GetGreen(38, 60), 255);
}

TEST_F(ImportWindow, ImportWithoutASelectionDoesNothing)
{
    ASSERT_TRUE(codectest::Shell("convert -size 20x20 xc:red '" + (folder / "a.png").string() + "'"));
    auto* dialog = new CBrowseImportDlg(owner, photos, owner);
    ASSERT_TRUE(dialog->CreateWnd(owner));
    dialog->Show();
    dialog->LoadFolder(folder.string());
    ASSERT_TRUE(PumpUntil([&] { return dialog->GetList()->GetItemCount() == 1; }, 5s));
    dialog->GetList()->SelectAll(false);
    dialog->OnOK();
    Pump(100ms);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(photos->GetItemCount(), 0);
    EXPECT_EQ(fillRequests, 0);
    dialog->Destroy();
}

// The text of the tooltip the toolkit shows, empty while none shows.
std::string ShownTooltip()
{
    std::string text;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w && text.empty(); w = w->next) {
        GtkWidget* window = GTK_WIDGET(w->data);
        if (!gtk_widget_get_visible(window) ||
            gtk_window_get_type_hint(GTK_WINDOW(window)) != GDK_WINDOW_TYPE_HINT_TOOLTIP)
            continue;
        std::vector<GtkWidget*> todo{window};
        while (!todo.empty() && text.empty()) {
            GtkWidget* widget = todo.back();
            todo.pop_back();
            if (GTK_IS_LABEL(widget))
                text = gtk_label_get_text(GTK_LABEL(widget));
            else if (GTK_IS_CONTAINER(widget)) {
                GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
                for (GList* c = children; c; c = c->next)
                    todo.push_back(GTK_WIDGET(c->data));
                g_list_free(children);
            }
        }
    }
    g_list_free(windows);
    return text;
}

// Forty camera photos imported into the photo panel, whose names differ only near their end:
// every cell shows that end whole on the second line of its name, so that no two cells look
// alike on the screen, and the whole name shows on hover.
TEST_F(ImportWindow, CameraNamesAreToldApartInThePhotoPanel)
{
    ASSERT_TRUE(codectest::Shell("cd '" + folder.string() + "' && convert -size 40x30 xc:'#3060c0' one.jpg && "
                                 "for i in $(seq -w 1 40); do cp one.jpg IMG_20240101_00$i.jpg; done && rm one.jpg"));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "photos", wxPoint(320, 0), wxSize(300, 720));
    auto* panel = new CMbLoadImageDlg;
    ASSERT_TRUE(panel->Create(frame, wxID_ANY));
    frame->Show();
    auto* dialog = new CBrowseImportDlg(panel, panel->GetList(), owner);
    ASSERT_TRUE(dialog->CreateWnd(panel));
    dialog->Show();
    dialog->LoadFolder(folder.string() + "/");
    CThumbnailGrid* list = dialog->GetList();
    ASSERT_TRUE(PumpUntil([&] { return !dialog->IsThumbnailing() && list->GetItemCount() == 40; }, 30s));
    list->SelectAll(true);
    dialog->OnOK();
    CThumbnailGrid* photos = panel->GetList();
    ASSERT_TRUE(PumpUntil([&] { return photos->GetItemCount() == 40 && !photos->GetDrawnLabel(0).empty(); }, 10s));
    frame->Raise();
    Pump(300ms);

    // What the painting drew: the end of each name whole on the second line, every line within
    // the cell, and no two labels alike.
    wxClientDC dc(photos);
    dc.SetFont(photos->GetFont());
    const int width = photos->GetItemRect(0).width - 2;
    std::set<wxString> labels;
    std::vector<int> painted;
    for (int i = 0; i < 40; ++i) {
        const std::vector<wxString>& lines = photos->GetDrawnLabel(i);
        if (lines.empty())
            continue;   // scrolled out of sight
        painted.push_back(i);
        const wxString name = photos->GetItemText(i, 0);
        ASSERT_EQ(lines.size(), 2u) << name;
        EXPECT_TRUE(name.EndsWith(lines[1]) && lines[1].EndsWith(name.Mid(name.length() - 8))) << lines[1];
        EXPECT_TRUE(lines[0].StartsWith("IMG_")) << lines[0];
        for (const wxString& line : lines)
            EXPECT_LE(dc.GetTextExtent(line).x, width) << line;
        labels.insert(lines[0] + "\n" + lines[1]);
    }
    ASSERT_GE(painted.size(), 9u);
    EXPECT_EQ(labels.size(), painted.size());
    // Rows lie far enough apart for the two lines.
    EXPECT_EQ(photos->GetItemPosition(3).y - photos->GetItemPosition(0).y, std::max(97, photos->GetCellHeight()));

    // What the screen shows under each picture differs from cell to cell.
    const wxPoint origin = photos->ClientToScreen(wxPoint(0, 0));
    const wxSize area = photos->GetClientSize();
    const std::string shot = codectest::TempPath("photo-names.png");
    ASSERT_TRUE(codectest::Shell("import -window root -crop " + std::to_string(area.x) + "x" + std::to_string(area.y) +
                                 "+" + std::to_string(origin.x) + "+" + std::to_string(origin.y) + " +repage " + shot));
    const codectest::Rgba screen = codectest::MagickPixels(shot);
    std::set<std::vector<unsigned char>> shown;
    int whole = 0;
    for (int i : painted) {
        const wxRect cell(photos->CalcScrolledPosition(photos->GetItemRect(i).GetPosition()),
                          photos->GetItemRect(i).GetSize());
        const int top = photos->CalcScrolledPosition(photos->GetItemImageRect(i).GetPosition()).y + 78;
        if (cell.x < 0 || top < 0 || cell.GetRight() >= area.x || cell.GetBottom() >= area.y)
            continue;
        std::vector<unsigned char> label;
        for (int y = top; y <= cell.GetBottom(); ++y)
            for (int x = cell.x; x <= cell.GetRight(); ++x)
                label.insert(label.end(), &screen.px[(size_t(y) * size_t(area.x) + size_t(x)) * 4],
                             &screen.px[(size_t(y) * size_t(area.x) + size_t(x)) * 4 + 3]);
        shown.insert(label);
        ++whole;
    }
    EXPECT_GE(whole, 9);
    EXPECT_EQ(int(shown.size()), whole);

    // The pointer resting on a photo shows its whole name.
    const int item = painted[4];
    const wxPoint over = photos->CalcScrolledPosition(photos->GetItemImageRect(item).GetPosition()) + wxPoint(30, 30);
    MoveTo(photos, over.x, over.y);
    MoveTo(photos, over.x + 2, over.y + 1);
    EXPECT_TRUE(PumpUntil([&] { return ShownTooltip() == photos->GetItemText(item, 0).utf8_string(); }, 5s))
        << ShownTooltip();
    MoveTo(photos, 1, area.y - 2);
    frame->Destroy();
    Pump(50ms);
}

}  // namespace

int main(int argc, char** argv)
{
    return wxtest::RunWindowTests(argc, argv, "import_gui_tests");
}
