// The shell's small dialogs on a display of the test's own: the JPEG options driven by a real
// drag and keys with the file checked by ImageMagick, the new-picture dialog and the picture it
// makes, the open dialog's preview and remembered folders, the shaded button's faces and its
// check and radio kinds, and the button icons' theme look-up.
#include "CDesignerOpenDlg.h"
#include "CFileNewDlg.h"
#include "CLoginStatsDlg.h"
#include "CRegistry.h"
#include "CSaveJpgDialog.h"
#include "ButtonArt.h"
#include "CBufferDC.h"
#include "CaptionBar.h"
#include "CShadedButton.h"
#include "FileSizeText.h"
#include "LayeredPreview.h"
#include "NewPicture.h"
#include "PxImage.h"
#include "TvcObject.h"
#include "document/TestShell.h"
#include "support/CodecTools.h"
#include "support/WxWindowTest.h"

#include <gtest/gtest.h>

#include <tuple>

#include <atomic>
#include <chrono>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcps.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using namespace wxtest;

// The JPEG quality ImageMagick reads from a file.
int QualityOf(const std::string& path)
{
    // identify prints the quality as bare digits, which are gathered from the pipe and turned into
    // a number. The single quotes keep a path with spaces in one argument. A pipe that does not
    // open and a run that prints nothing both give -1, which no expected quality equals.
    std::string out;
    FILE* pipe = popen(("/usr/bin/identify -format %Q '" + path + "'").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    pclose(pipe);
    return out.empty() ? -1 : std::atoi(out.c_str());
}

// The change from bytes to KB lies above 1024, not at it: 1024 still reads as bytes, while 1536 /
// 1024 gives 1.5 KB. 3u << 20 is 3145728 bytes, exactly 3.0 MB.
TEST(FileSizeText, MatchesTheDialogsWording)
{
    const struct {
        uint64_t length;
        const char* text;
    } cases[] = {{500, "500 BYTES"}, {1024, "1024 BYTES"}, {2048, "2.0 KB"}, {1536, "1.5 KB"},
                 {3u << 20, "3.0 MB"}, {0, "0 BYTES"}};
    for (const auto& c : cases)
        EXPECT_EQ(FileSizeText(c.length), c.text) << c.length;
}

// Follows one PicturePreview through a good picture and then through paths that fail, so what an
// earlier call left in it matters to the later checks. The thumbnail has to fit a box of 207 by
// 156.
TEST(PicturePreview, ThumbnailLabelAndPlacement)
{
    DocFixture fixture;
    std::string tall = fixture.home / "tall.png";
    // The picture is twice as tall as the preview box, so the height decides the scale: 156 / 312
    // is one half, and 100 x 312 becomes 50 x 156.
    ASSERT_TRUE(codectest::Shell("/usr/bin/convert -size 100x312 xc:'#2050d0' " + tall));
    PicturePreview preview;
    ASSERT_EQ(MakePicturePreview(tall, DesignerPicturePreview(), preview), PicturePreview::MADE);
    EXPECT_EQ(preview.thumbnail->GetWidth(), 50u);
    EXPECT_EQ(preview.thumbnail->GetHeight(), 156u);
    EXPECT_EQ(preview.label, "文件大小: " + FileSizeText(fs::file_size(tall)) + " ; 100 X 312");
    // Starting at -1 shows that the zeros expected below were really written. A 50 wide thumbnail
    // is centred at (207 - 50) / 2 = 78 in whole pixels, and a 100 high one at (156 - 100) / 2 =
    // 28.
    int x = -1, y = -1;
    PreviewPlacement(50, 156, x, y);
    EXPECT_EQ(x, 78);
    EXPECT_EQ(y, 0);
    PreviewPlacement(207, 100, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 28);

    // A broken picture has no preview; no file, a folder or no extension change nothing.
    std::string broken = fixture.home / "broken.png";
    // A PNG's signature and header chunk take 33 bytes, so 60 bytes still look like a PNG with a
    // size but end before the picture is complete.
    ASSERT_TRUE(codectest::Shell("head -c 60 " + tall + " > " + broken));
    EXPECT_EQ(MakePicturePreview(broken, DesignerPicturePreview(), preview), PicturePreview::CLEARED);
    // The thumbnail of tall.png was still in the preview before this call, so CLEARED has to drop
    // it and not just report the failure.
    EXPECT_FALSE(preview.thumbnail);
    std::string noext = fixture.home / "noext";
    fs::copy_file(tall, noext);
    EXPECT_EQ(MakePicturePreview(noext, DesignerPicturePreview(), preview), PicturePreview::UNCHANGED);
    EXPECT_EQ(MakePicturePreview(fixture.home.Path(), DesignerPicturePreview(), preview), PicturePreview::UNCHANGED);
    EXPECT_EQ(MakePicturePreview(fixture.home / "missing.png", DesignerPicturePreview(), preview), PicturePreview::UNCHANGED);
    // PNG bytes under the design extension: the result is CLEARED although the same bytes gave a
    // preview as tall.png, so the extension decides how the file is read.
    std::string badDesign = fixture.home / "bad.tvc";
    fs::copy_file(tall, badDesign);
    EXPECT_EQ(MakePicturePreview(badDesign, DesignerPicturePreview(), preview), PicturePreview::CLEARED);
}

// Uses a separate kind number per case, because the value name is built from the kind and one case
// would otherwise overwrite another's folder.
TEST(OpenDialog, RememberedFolderFallsBackToHome)
{
    DocFixture fixture;
    // Settings kept under the XDG configuration folder now land in the fixture's home and not in
    // the user's own. It has to be set before the first registry call below.
    setenv("XDG_CONFIG_HOME", (fixture.home / "config").c_str(), 1);
    // ASSERT_TRUE returns from the lambda alone: if the key does not open, the failure is
    // recorded, the write is skipped and the test itself goes on.
    auto remember = [](int kind, const std::string& folder) {
        CRegistry registry(HKEY_CURRENT_USER);
        registry.CreateKey("Software\\Tesvan");
        ASSERT_TRUE(registry.Open("Software\\Tesvan"));
        registry.Write(CShowPicOpenDlg::KindValueName(kind), folder);
        registry.Close();
    };
    EXPECT_EQ(CShowPicOpenDlg::KindValueName(23), "lastPath23");
    EXPECT_EQ(CShowPicOpenDlg::RememberedFolder(23), "");
    fs::create_directories(fixture.home / "pictures");
    remember(23, fixture.home / "pictures");
    EXPECT_EQ(CShowPicOpenDlg::RememberedFolder(23), fixture.home / "pictures");
    // A bare Windows drive counts as nothing remembered and gives an empty text, unlike a full
    // path to a folder that has gone, which gives the home folder.
    remember(24, "C:");
    EXPECT_EQ(CShowPicOpenDlg::RememberedFolder(24), "");
    remember(25, fixture.home / "gone");
    EXPECT_EQ(CShowPicOpenDlg::RememberedFolder(25), wxGetHomeDir().utf8_string());
    // The environment belongs to the whole process, so the variable is taken out again before the
    // next test runs.
    unsetenv("XDG_CONFIG_HOME");
}

// The chooser opens on a design: its preview is the composed design and its label the sizes.
TEST(OpenDialog, PreviewFollowsTheSelection)
{
    // FAIL returns from the test at once, so no window is made without a toolkit. A display that
    // is missing therefore shows up as a failed test and not as a skipped one.
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    DocFixture fixture;
    // The picture is 120 x 60 and red; its blue layer covers x 10 to 49 and y 10 to 39. Two plain
    // colours let single pixels of the preview tell whether the layer was composed in.
    PxImage design(120, 60, 24, PXIMAGE_FORMAT_BMP);
    design.FillColor(RGB(255, 0, 0));
    ASSERT_TRUE(design.LayerCreate());
    PxImage* layer = design.GetLayer(0);
    layer->Create(40, 30, 24, PXIMAGE_FORMAT_BMP);
    layer->FillColor(RGB(0, 0, 255));
    layer->SetLeftTop(10, 10, 0, 0);
    std::string path = fixture.home / "design.tvc";
    CTvcObject tvc;
    tvc.m_pImage = &design;
    ASSERT_TRUE(SerializeToFile(path, tvc));

    CDesignerOpenDlg dialog(nullptr, true, "*.*", path, wxFD_FILE_MUST_EXIST, "TESVAN图像格式 (.tvc)|*.tvc||");
    bool seen = false;
    // ShowModal blocks until the dialog ends, so the check is queued beforehand and runs inside
    // the modal loop. It closes the dialog whether or not the preview arrived; otherwise a missing
    // preview would hang the whole program.
    wxTheApp->CallAfter([&] {
        const auto end = std::chrono::steady_clock::now() + 10s;
        // Pump keeps events flowing while waiting, which the chooser needs to load the folder and
        // report its selection. The ten seconds are an upper bound; the loop stops as soon as the
        // path matches.
        while (dialog.GetPreviewedPath() != path && std::chrono::steady_clock::now() < end)
            Pump(50ms);
        seen = dialog.GetPreviewedPath() == path;
        dialog.EndModal(wxID_CANCEL);
    });
    dialog.ShowModal();
    // Asserted out here and not in the queued lambda, where a failing ASSERT would return before
    // EndModal and leave the dialog open.
    ASSERT_TRUE(seen) << "the selection never reached the preview";
    EXPECT_EQ(dialog.GetLabelText(), "文件大小: " + FileSizeText(fs::file_size(path)) + " ; 120 X 60");
    wxImage shown = dialog.GetPreview().ConvertToImage();
    // Here the width decides the scale: 207 / 120 is 1.725, and 60 * 1.725 = 103.5 is cut to 103.
    ASSERT_EQ(shown.GetWidth(), 207);
    ASSERT_EQ(shown.GetHeight(), 103);
    // Red picture, blue layer from (10, 10) scaled by 207 / 120.
    EXPECT_EQ(shown.GetRed(5, 5), 255);
    EXPECT_EQ(shown.GetBlue(5, 5), 0);
    // Preview pixel 35 is picture pixel 35 / 1.725, about 20, inside the layer; pixel 5 is about
    // 2, outside it.
    EXPECT_EQ(shown.GetBlue(35, 35), 255);
    EXPECT_EQ(shown.GetRed(35, 35), 0);
}

TEST(JpegOptions, DraggedQualityRewritesTheFileAndBecomesTheProgramsQuality)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    DocFixture fixture;
    std::string path = fixture.home / "shop.jpg";
    ASSERT_TRUE(codectest::Shell("/usr/bin/convert -size 160x120 plasma:fractal -seed 3 " + path));
    // Declared before the dialog, so it is destroyed after it and the pointer in m_pImage stays
    // valid for the dialog's whole life.
    PxImage picture(path.c_str(), PXIMAGE_FORMAT_JPG);
    ASSERT_TRUE(picture.IsValid());
    // File, picture and program setting all start at 95, so the 88 found in the file and in the
    // setting later must come from the dialog.
    picture.SetJpegQuality(95);
    ASSERT_TRUE(picture.Save(path.c_str(), PXIMAGE_FORMAT_JPG));
    fixture.app->m_nJpegQuality = 95;

    CSaveJpgDialog dialog(nullptr);
    dialog.m_pImage = &picture;
    dialog.m_strPath = path;
    dialog.Move(40, 40);
    dialog.Show();
    Pump(300ms);
    auto* names = wxDynamicCast(dialog.FindWindow(CSaveJpgDialog::IDC_QUALITY_NAMES), wxChoice);
    auto* slider = wxDynamicCast(dialog.FindWindow(CSaveJpgDialog::IDC_QUALITY), wxSlider);
    ASSERT_TRUE(names && slider);
    EXPECT_EQ(slider->GetValue(), 95);
    EXPECT_EQ(names->GetStringSelection(), wxString::FromUTF8("效果最好"));
    auto* size = dialog.FindWindow(CSaveJpgDialog::IDC_SIZE);
    EXPECT_EQ(size->GetLabel().utf8_string(), FileSizeText(fs::file_size(path)));

    // Drag the thumb from its place to about 88, let go, then settle on 88 with the arrow keys.
    wxSize s = slider->GetClientSize();
    // Estimates the pointer position for a quality, taking 12 pixels of margin at both ends and a
    // range of 60 to 100. With a slider 424 wide, 95 lies at 12 + 400 * 35 / 40 = 362. The theme's
    // real margins may differ, which is why the keys finish the job.
    auto xOf = [&](int q) { return 12 + (s.x - 24) * (q - 60) / 40; };
    MoveTo(slider, xOf(95), s.y / 2);
    Xdo("mousedown 1");
    MoveTo(slider, xOf(90), s.y / 2);
    MoveTo(slider, xOf(88), s.y / 2);
    Xdo("mouseup 1");
    Pump(200ms);
    // Forty is the slider's whole span from 60 to 100, so single steps can reach 88 from wherever
    // the drag ended. The bound also ends the loop if the keys have no effect, and the assertion
    // below then reports it.
    for (int i = 0; i < 40 && slider->GetValue() != 88; i++)
        Xdo(std::string("key ") + (slider->GetValue() < 88 ? "Right" : "Left"));
    ASSERT_EQ(slider->GetValue(), 88);
    Pump(200ms);
    // Read back from disk by another program, so this proves the file was rewritten and not merely
    // that the dialog remembers the number.
    EXPECT_EQ(QualityOf(path), 88);
    EXPECT_EQ(dialog.m_nQuality, 88);
    EXPECT_EQ(fixture.app->m_nJpegQuality, 88);
    // 95 belongs to row 1 of the quality names and 88 to row 2, so the choice has to follow the
    // slider.
    EXPECT_EQ(names->GetStringSelection(), wxString::FromUTF8("最佳"));
    EXPECT_EQ(size->GetLabel().utf8_string(), FileSizeText(fs::file_size(path)));

    // A name writes its quality but leaves the program's; below 60 the slider rests at 60.
    names->SetSelection(5);
    // SetSelection changes the choice without sending an event, so the event a user's pick would
    // send is built by hand. ProcessEvent runs the handler before it returns, so the file can be
    // read straight away.
    wxCommandEvent choose(wxEVT_CHOICE, CSaveJpgDialog::IDC_QUALITY_NAMES);
    choose.SetInt(5);
    names->GetEventHandler()->ProcessEvent(choose);
    EXPECT_EQ(QualityOf(path), 30);
    EXPECT_EQ(slider->GetValue(), 60);
    EXPECT_EQ(fixture.app->m_nJpegQuality, 88);
    Pump(100ms);
}

// Shaded buttons as check box and radio buttons, clicked with the real pointer: a radio button
// clicked checks itself and unchecks the others of its group (not those of another group), a
// check box toggles per click (twice for a double click), a push button never stays checked,
// and a checked button shows another face than an unchecked one.
TEST(ShadedButton, CheckAndRadioKinds)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    wxFrame frame(nullptr, wxID_ANY, "shaded", wxPoint(30, 30), wxSize(420, 120));
    CShadedButton* radios[3];
    for (int i = 0; i < 3; i++) {
        radios[i] = new CShadedButton(&frame, wxID_ANY, wxString::Format("R%d", i), wxPoint(10 + 90 * i, 10),
                                      wxSize(80, 30));
        radios[i]->SetKind(CShadedButton::Kind::Radio);
    }
    auto* other = new CShadedButton(&frame, wxID_ANY, "G", wxPoint(280, 50), wxSize(80, 30));
    // The last argument puts this button in group 1, apart from the three radio buttons above,
    // which keep the default group.
    other->SetKind(CShadedButton::Kind::Radio, true, 1);
    auto* check = new CShadedButton(&frame, wxID_ANY, "C", wxPoint(10, 50), wxSize(80, 30));
    check->SetKind(CShadedButton::Kind::Check);
    auto* push = new CShadedButton(&frame, wxID_ANY, "P", wxPoint(100, 50), wxSize(80, 30));
    int clicks = 0;
    // Button events are command events and travel up to the parent, so one handler on the frame
    // counts the clicks of all the buttons.
    frame.Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { clicks++; });
    frame.Show();
    Pump(400ms);

    other->SetCheck(true);
    auto clickOn = [](wxWindow* w, const char* how = "click 1") {
        // The middle of an 80 x 30 button, the size shared by all the buttons here.
        MoveTo(w, 40, 15);
        Xdo(how, 250ms);
    };
    clickOn(radios[0]);
    EXPECT_TRUE(radios[0]->GetCheck());
    clickOn(radios[2]);
    EXPECT_FALSE(radios[0]->GetCheck());
    EXPECT_FALSE(radios[1]->GetCheck());
    EXPECT_TRUE(radios[2]->GetCheck());
    EXPECT_TRUE(other->GetCheck()) << "another group keeps its check";
    radios[1]->SetCheck(true);
    EXPECT_FALSE(radios[2]->GetCheck()) << "checking by code unchecks the group too";

    clickOn(check);
    EXPECT_TRUE(check->GetCheck());
    // Two presses 80 ms apart are close enough to count as a double click, whose second press
    // reaches a window as a different event from the first. A check box that ignored it would end
    // up unchecked here.
    clickOn(check, "click --repeat 2 --delay 80 1");
    EXPECT_TRUE(check->GetCheck()) << "a double click toggles twice";
    clickOn(push);
    push->SetCheck(true);
    EXPECT_FALSE(push->GetCheck());
    // Two radio clicks, one on the check box, two from the double click and one on the push button
    // make 6. The SetCheck calls add none, so changing a check by code sends no click.
    EXPECT_EQ(clicks, 6) << "every click still reaches the window";

    // Copies the pixels, three bytes each, because the image's own buffer goes with the local
    // image when the lambda returns.
    auto pixels = [](const wxBitmap& b) {
        wxImage image = b.ConvertToImage();
        return std::vector<unsigned char>(image.GetData(), image.GetData() + image.GetWidth() * image.GetHeight() * 3);
    };
    // Has to be taken while the box is still checked; the next line unchecks it for the
    // comparison.
    const auto checkedFace = pixels(check->DrawFace(CShadedButton::Face::Normal));
    check->SetCheck(false);
    EXPECT_NE(pixels(check->DrawFace(CShadedButton::Face::Normal)), checkedFace);
}

// Held down and dragged off, a button shows its plain face (a release there does not click);
// back on it, the pushed face again.
TEST(ShadedButton, PushedFaceGoesWhenThePointerLeaves)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    wxFrame frame(nullptr, wxID_ANY, "shaded", wxPoint(30, 30), wxSize(300, 120));
    auto* push = new CShadedButton(&frame, wxID_ANY, "P", wxPoint(10, 10), wxSize(80, 30));
    // A frame with a single child stretches it over its whole client area, and the point used
    // below as off the button would then still lie on it.
    new CShadedButton(&frame, wxID_ANY, "Q", wxPoint(200, 10), wxSize(80, 30));   // no child fills the frame
    frame.Show();
    Pump(400ms);
    auto pixels = [](const wxBitmap& b) {
        wxImage image = b.ConvertToImage();
        return std::vector<unsigned char>(image.GetData(), image.GetData() + image.GetWidth() * image.GetHeight() * 3);
    };
    // Both reference faces are drawn before the pointer touches the button, so they do not depend
    // on the state being tested.
    const auto plain = pixels(push->DrawFace(CShadedButton::Face::Normal));
    const auto pushed = pixels(push->DrawFace(CShadedButton::Face::Pressed));
    MoveTo(push, 40, 15);
    Xdo("mousedown 1", 250ms);
    // GetBitmapPressed returns the bitmap the button has set for its held state, so comparing it
    // with the references tells which face a held button shows.
    EXPECT_EQ(pixels(push->GetBitmapPressed()), pushed);
    // Counted from the button's corner, this is past its 80 x 30 area. In the frame it is (130,
    // 70), which also misses Q, so no other button takes part.
    MoveTo(push, 120, 60);
    Pump(200ms);
    EXPECT_EQ(pixels(push->GetBitmapPressed()), plain) << "off the button while held";
    MoveTo(push, 40, 15);
    Pump(200ms);
    EXPECT_EQ(pixels(push->GetBitmapPressed()), pushed) << "back on the button";
    MoveTo(push, 120, 60);
    Xdo("mouseup 1", 250ms);
    EXPECT_EQ(pixels(push->GetBitmapPressed()), pushed) << "released: ready for the next press";
}

// A drag of the drawn title bar moves its window as far as the pointer went, whether the
// program takes each step as it comes or takes the press only once the pointer is already at
// the end (a busy program: press, moves and release all wait in its queue).
TEST(CaptionBar, ADragMovesTheWindowAsFarAsThePointerWent)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    for (const bool late : { false, true }) {
        SCOPED_TRACE(late ? "handled late" : "handled as it comes");
        wxFrame frame(nullptr, wxID_ANY, "bar", wxPoint(100, 200), wxSize(300, 120), wxBORDER_NONE);
        auto* bar = new CaptionBar(&frame, "caption", wxPoint(0, 0), wxSize(300, 24));
        frame.Show();
        ASSERT_TRUE(PumpUntil([&] { return bar->IsShownOnScreen(); }, 5s));
        Pump(300ms);
        const wxPoint start = frame.GetPosition();
        // Kept in screen coordinates: the bar moves along with the window, so a point relative to
        // the bar would shift during the drag.
        const wxPoint press = bar->ClientToScreen(wxPoint(150, 12));
        const auto at = [](const wxPoint& p) { return std::to_string(p.x) + " " + std::to_string(p.y); };
        // Press, halfway point and end. The offsets count from the press and do not add up, so the
        // whole drag is 60 right and 40 up.
        const std::string steps[] = { "mousemove " + at(press) + " mousedown 1",
                                      "mousemove " + at(press + wxPoint(30, -20)),
                                      "mousemove " + at(press + wxPoint(60, -40)) + " mouseup 1" };
        for (const std::string& step : steps) {
            // Shell runs xdotool without handling events in between, so in the late round all
            // three steps are queued before the window sees the press. Xdo gives the program 200
            // ms after a step.
            if (late)
                ASSERT_TRUE(codectest::Shell("xdotool " + step)) << step;
            else
                Xdo(step, 200ms);
        }
        // A window that opened at (100, 200) has to end at (160, 160). In the late round this wait
        // is also where the queued events are handled at last.
        EXPECT_TRUE(PumpUntil([&] { return frame.GetPosition() == start + wxPoint(60, -40); }, 5s))
            << frame.GetPosition().x << "," << frame.GetPosition().y << " from " << start.x << "," << start.y;
    }
}

// An icon placed right of the text: its coloured pixels lie in the face's right half.
TEST(ShadedButton, IconRightOfTheText)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    wxFrame frame(nullptr, wxID_ANY, "shaded");
    auto* bare = new CShadedButton(&frame, wxID_ANY, wxString::FromUTF8("确定"), wxDefaultPosition, wxSize(80, 30));
    auto* right = new CShadedButton(&frame, wxID_ANY, wxString::FromUTF8("确定"), wxDefaultPosition, wxSize(80, 30));
    right->SetIcon(CShadedButton::Art::Tick, CShadedButton::kIconRight);
    // Gives the first column holding a clearly coloured pixel, or the full width if there is none.
    // Greys have nearly equal channels: (120, 120, 120) has a spread of 0, while (40, 150, 60) has
    // 110 and counts as colour.
    auto leftmostColour = [](const wxImage& a) {
        int leftmost = a.GetWidth();
        for (int y = 0; y < a.GetHeight(); y++)
            for (int x = 0; x < a.GetWidth(); x++) {
                const int r = a.GetRed(x, y), g = a.GetGreen(x, y), b = a.GetBlue(x, y);
                if (std::max({r, g, b}) - std::min({r, g, b}) > 60)
                    leftmost = std::min(leftmost, x);
            }
        return leftmost;
    };
    const wxImage face = right->DrawFace(CShadedButton::Face::Normal).ConvertToImage();
    EXPECT_EQ(leftmostColour(bare->DrawFace(CShadedButton::Face::Normal).ConvertToImage()), face.GetWidth())
        << "no icon, no colour";
    EXPECT_GE(leftmostColour(face), face.GetWidth() / 2) << "the icon lies right of the text";
    // Needed beside the check above, because a face without any colour yields the full width and
    // would pass that one too.
    EXPECT_LT(leftmostColour(face), face.GetWidth()) << "the icon is drawn";
}

// A run that ends in failure does not say "操作完成!": the window goes and the caller says why.
TEST(ProgressWindow, FailedRunDoesNotSayItFinished)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    for (bool failed : {false, true}) {
        // The flag is set from the start, so the window finds the run already finished and the
        // test needs no worker thread.
        auto done = std::make_shared<std::atomic<bool>>(true);
        bool told = false;
        auto* progress = new CLoginStatsDlg(nullptr, done, [&] { told = true; });
        progress->SetFailureSource([failed] { return failed; });
        progress->Show();
        wxStaticText* label = nullptr;
        // Takes the first static text among the children as the message line, so the order in
        // which the dialog creates its texts matters here.
        for (wxWindow* child : progress->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child); text && !label)
                label = text;
        ASSERT_NE(label, nullptr);
        // At most 40 turns of 50 ms, about two seconds. The label and the window are read right
        // after this, so the window must outlive its callback at least until then.
        for (int i = 0; i < 40 && !told; i++)
            Pump(50ms);
        ASSERT_TRUE(told) << failed;
        EXPECT_EQ(label->GetLabel() == wxString::FromUTF8("操作完成!"), !failed) << failed;
        EXPECT_EQ(progress->IsShown(), !failed) << failed;
        // Waits for the window to leave the list of top-level windows before the round ends, since
        // its callback refers to the round's local variable. The pointer is only compared here, so
        // it may already be dangling.
        for (int i = 0; i < 30 && wxTopLevelWindows.Find(progress); i++)
            Pump(50ms);
    }
}

// The faces show the button's text right of its icon, in every state, and a new label.
TEST(ShadedButton, FacesShowTheText)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    wxFrame frame(nullptr, wxID_ANY, "shaded");
    auto* ok = new CShadedButton(&frame, wxID_OK, wxString::FromUTF8("确定"));
    // Dark pixels right of the 16-pixel icon and its margin.
    auto textPixels = [&](CShadedButton::Face face) {
        // A pixel is dark when its channels sum to less than 330, an average below 110. Starting
        // at column 22 leaves the icon out of the count, so a face that draws the icon alone does
        // not pass.
        wxImage image = ok->DrawFace(face).ConvertToImage();
        int dark = 0;
        for (int y = 0; y < image.GetHeight(); y++)
            for (int x = 22; x < image.GetWidth(); x++)
                dark += image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 3 * 110;
        return dark;
    };
    using Face = CShadedButton::Face;
    for (Face face : {Face::Normal, Face::Hover, Face::Pressed, Face::Focus})
        EXPECT_GT(textPixels(face), 35) << "face " << int(face);
    const wxImage before = ok->DrawFace(Face::Normal).ConvertToImage();
    ok->SetLabel(wxString::FromUTF8("保存"));
    EXPECT_EQ(ok->GetLabel(), wxString::FromUTF8("保存"));
    const wxImage after = ok->DrawFace(Face::Normal).ConvertToImage();
    // The sizes are compared first, so std::equal does not read past a smaller second image. A
    // different size alone already proves that the face was drawn anew.
    EXPECT_FALSE(before.GetSize() == after.GetSize() &&
                 std::equal(before.GetData(), before.GetData() + before.GetWidth() * before.GetHeight() * 3,
                            after.GetData()));
}

// A named icon comes from the desktop theme as its file has it; a name the theme lacks gets our
// own picture, never the theme's stand-in for a missing icon.
TEST(ButtonArt, ThemeIconOrOurOwn)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    // Flattens a bitmap to four bytes per pixel, row by row, the layout of the file's pixels.
    // Without an alpha channel a pixel counts as opaque.
    auto rgba = [](const wxBitmap& b) {
        wxImage image = b.ConvertToImage();
        std::vector<uint8_t> px;
        for (int y = 0; y < image.GetHeight(); y++)
            for (int x = 0; x < image.GetWidth(); x++)
                px.insert(px.end(), {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y),
                                     uint8_t(image.HasAlpha() ? image.GetAlpha(x, y) : 255)});
        return px;
    };
    const codectest::Rgba file = codectest::MagickPixels("/usr/share/icons/Adwaita/24x24/legacy/edit-cut.png");
    ASSERT_EQ(file.width, 24);
    const std::vector<uint8_t> themed = rgba(ButtonArt::Themed("edit-cut", ButtonArt::Shape::Cut, 24));
    // Equal sizes are required before the loop, which uses one index for both arrays.
    ASSERT_EQ(themed.size(), file.px.size());
    int off = 0;
    // Compares just the pixels that are fully opaque in the file, so soft edges are left out. Such
    // a pixel is off if the bitmap's is not opaque or a channel differs by more than 2, which
    // leaves room for rounding.
    for (size_t i = 0; i < themed.size(); i += 4) {
        bool unlike = themed[i + 3] != 255;
        for (int k = 0; k < 3; k++)
            unlike |= std::abs(themed[i + k] - file.px[i + k]) > 2;
        off += file.px[i + 3] == 255 && unlike;
    }
    EXPECT_EQ(off, 0) << "pixels unlike the theme's edit-cut";
    EXPECT_EQ(rgba(ButtonArt::Themed("tesvan-no-such-icon", ButtonArt::Shape::Cut, 24)),
              rgba(ButtonArt::Draw(ButtonArt::Shape::Cut, 24)));
}

// Rows run from best to worst: 96 to 100 is row 0, 90 to 95 row 1, 80 to 89 row 2, 50 to 79 row 3,
// 41 to 49 row 4 and 30 to 40 row 5. Qualities outside 30 to 100 have no row and give -1.
TEST(JpegOptions, QualityNamesTable)
{
    const struct {
        int quality, row;
    } cases[] = {{30, 5}, {40, 5}, {41, 4}, {49, 4}, {50, 3}, {79, 3}, {80, 2}, {88, 2},
                 {89, 2}, {90, 1}, {95, 1}, {96, 0}, {100, 0}, {29, -1}, {101, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(CSaveJpgDialog::NameOfQuality(c.quality), c.row) << c.quality;
    // The two look-ups are not inverses: row 4 gives 40, and NameOfQuality puts 40 in row 5.
    const int set[6] = {100, 90, 85, 50, 40, 30};
    for (int row = 0; row < 6; row++)
        EXPECT_EQ(CSaveJpgDialog::QualityOfName(row), set[row]);
}

TEST(NewPicture, DefaultsMakeAWhitePictureNamedByTheRunningNumber)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    CFileNewDlg dialog(nullptr);
    dialog.Show();
    Pump(200ms);
    // Copies the controls into the members, so the defaults checked below are the ones the dialog
    // shows.
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(dialog.m_nWidth, 800);
    EXPECT_EQ(dialog.m_nHeight, 800);
    EXPECT_EQ(dialog.m_crBackground, RGB(255, 255, 255));
    EXPECT_FALSE(dialog.m_rcSwatch.IsEmpty());
    // Digits only.
    auto* width = wxDynamicCast(dialog.FindWindow(CFileNewDlg::IDC_WIDTH), wxTextCtrl);
    wxSize ws = width->GetSize();
    MoveTo(width, ws.x / 2, ws.y / 2);
    Xdo("click 1");
    Xdo("key ctrl+a BackSpace");
    // One digit between two letters: the letters must be dropped without taking the digit with
    // them.
    Xdo("type --delay 30 x0y");
    EXPECT_EQ(width->GetValue(), "0");
    // Sizes no picture can have are refused in the dialog, with the reason in Chinese (the
    // designer's test clicks through that message).
    for (auto [w, h, refused] : {std::tuple{0L, 600L, true}, {600L, 0L, true}, {100000L, 100000L, true},
                                 {1L, 1L, false}, {4000L, 3000L, false}})
        EXPECT_EQ(!CFileNewDlg::SizeError(w, h).empty(), refused) << w << " x " << h;

    DocFixture fixture;
    // The title takes the running number before it is raised and the path the number after it.
    // Starting from 1, the first document is titled with 1 and saved as 2, the second with 2 and
    // 3.
    fixture.app->m_nDocNumber = 1;
    fixture.app->m_strAppFolder = "/data/";
    // Filled beforehand so that the check further down can show that opening a new picture empties
    // it.
    fixture.app->m_strReturnPath = "/somewhere/back.jpg";
    CPictureDoc* first = OpenNewPicture(800, 800, RGB(255, 255, 255));
    ASSERT_NE(first, nullptr);
    CPictureDoc* second = OpenNewPicture(30, 20, RGB(10, 200, 30));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetDocTitle(), "新文档_1");
    EXPECT_EQ(first->GetPathName(), "/data/新文档_2.tvc");
    EXPECT_EQ(second->GetDocTitle(), "新文档_2");
    EXPECT_EQ(second->GetPathName(), "/data/新文档_3.tvc");
    EXPECT_TRUE(fixture.app->m_strReturnPath.empty());
    ASSERT_TRUE(first->m_pImage && first->m_pImage->IsValid());
    EXPECT_EQ(first->m_pImage->GetWidth(), 800u);
    EXPECT_EQ(first->m_pImage->GetBpp(), 24u);
    // RGBQUAD stores its channels as blue, green, red, so the colour is put together by name
    // before it is compared.
    RGBQUAD c = first->m_pImage->GetPixelColor(400, 400);
    EXPECT_EQ(RGB(c.rgbRed, c.rgbGreen, c.rgbBlue), RGB(255, 255, 255));
    c = second->m_pImage->GetPixelColor(5, 5);
    EXPECT_EQ(RGB(c.rgbRed, c.rgbGreen, c.rgbBlue), RGB(10, 200, 30));
    // A size the library cannot make opens no document.
    std::string error;
    EXPECT_EQ(OpenNewPicture(0, 800, 0, &error), nullptr);
    EXPECT_FALSE(error.empty());
    // Still the two documents made above: the refused size must not leave a half-made one behind.
    EXPECT_EQ(fixture.shell.opened.size(), 2u);
}

// Painting through the buffer touches only the target's clip box, at the same logical place
// (scaled targets too), and the background fills what the painting left out; an empty clip box
// copies nothing, and a printer target is drawn on directly.
TEST(BufferDC, CopiesBackInsideTheClipOnly)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    auto rgb = [](const wxImage& img, int x, int y) {
        return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
    };
    wxBitmap bitmap(100, 80, 24);
    {
        // The block's end matters: the buffer, declared after the target, is destroyed first and
        // copies back then. The target follows and lets go of the bitmap, which can then be read.
        wxMemoryDC target(bitmap);
        target.SetBackground(*wxBLUE_BRUSH);
        target.Clear();
        target.SetDeviceOrigin(5, 5);
        // With the origin at (5, 5) the clip covers device x 15 to 64 and y 15 to 54.
        target.SetClippingRegion(10, 10, 50, 40);
        // Set after Clear, so the bitmap stays blue while the buffer finds a white background.
        // White pixels afterwards can come from the buffer alone.
        target.SetBackground(*wxWHITE_BRUSH);
        CBufferDC buffer(&target);
        EXPECT_TRUE(buffer.IsOffScreen());
        EXPECT_EQ(buffer.GetRect(), wxRect(10, 10, 50, 40));
        wxDC& dc = buffer;
        dc.SetBrush(*wxRED_BRUSH);
        dc.SetPen(*wxTRANSPARENT_PEN);
        // Reaches beyond the clip on purpose: it covers device (10, 10), which has to stay blue.
        dc.DrawRectangle(0, 0, 40, 40);
    }
    wxImage img = bitmap.ConvertToImage();
    EXPECT_EQ(rgb(img, 25, 25), *wxRED) << "logical (20, 20) is device (25, 25)";
    EXPECT_EQ(rgb(img, 55, 50), *wxWHITE) << "inside the clip, not painted: the background";
    EXPECT_EQ(rgb(img, 10, 10), *wxBLUE) << "outside the clip box";
    EXPECT_EQ(rgb(img, 70, 25), *wxBLUE);

    wxBitmap scaled(100, 80, 24);
    {
        wxMemoryDC target(scaled);
        target.SetBackground(*wxBLUE_BRUSH);
        target.Clear();
        // At this scale the clip covers device pixels 10 to 49 and the rectangle drawn below 20 to
        // 29. Pixel 15 is thus inside the clip but unpainted, and pixel 60 is outside.
        target.SetUserScale(2, 2);
        target.SetClippingRegion(5, 5, 20, 20);
        CBufferDC buffer(&target);
        wxDC& dc = buffer;
        dc.SetBrush(*wxRED_BRUSH);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(10, 10, 5, 5);
    }
    img = scaled.ConvertToImage();
    EXPECT_EQ(rgb(img, 25, 25), *wxRED) << "logical (12, 12) at twice the scale";
    EXPECT_EQ(rgb(img, 15, 15), *wxBLUE) << "the background of a target is its own";
    EXPECT_EQ(rgb(img, 60, 60), *wxBLUE);

    wxBitmap untouched(40, 40, 24);
    {
        wxMemoryDC target(untouched);
        target.SetBackground(*wxBLUE_BRUSH);
        target.Clear();
        // A box of no size must not be taken for no clipping at all. If it were, the white
        // background or the red rectangle would reach the blue bitmap.
        target.SetClippingRegion(10, 10, 0, 0);
        target.SetBackground(*wxWHITE_BRUSH);
        CBufferDC buffer(&target);
        wxDC& dc = buffer;
        dc.SetBrush(*wxRED_BRUSH);
        dc.DrawRectangle(0, 0, 40, 40);
    }
    img = untouched.ConvertToImage();
    EXPECT_EQ(rgb(img, 10, 10), *wxBLUE);
    EXPECT_EQ(rgb(img, 30, 30), *wxBLUE);

    TempFolder temp;
    wxPrintData data;
    data.SetPrintMode(wxPRINT_MODE_FILE);
    // The page goes to a file in the temporary folder, so no printer is needed. The folder is
    // declared before the printing context and therefore outlives it.
    data.SetFilename(temp / "page.ps");
    wxPostScriptDC paper(data);
    ASSERT_TRUE(paper.StartDoc("page"));
    paper.StartPage();
    {
        CBufferDC buffer(&paper);
        EXPECT_FALSE(buffer.IsOffScreen());
        // Compares addresses: the buffer, used as a wxDC, has to be the paper itself and not a
        // second context that draws the same.
        EXPECT_EQ(&static_cast<wxDC&>(buffer), static_cast<wxDC*>(&paper)) << "drawn straight on the paper";
    }
    paper.EndPage();
    paper.EndDoc();
}

} // namespace

// The result of RunWindowTests becomes the exit status, by which whatever started the program sees
// a failure.
int main(int argc, char** argv)
{
    // The open dialog's tests run the file chooser.
    return wxtest::RunWindowTests(argc, argv, "dialogs_gui_tests", wxtest::Teardown::IgnoreLateSigterm);
}
