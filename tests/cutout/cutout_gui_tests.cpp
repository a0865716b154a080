// The cut-out editor on a display of the test's own: a product photo on a green ground made
// by ImageMagick is opened, the green is picked with a real click, the run keys it out on its
// worker, and the PNG the editor writes is read back by ImageMagick.
#include "AppGlobals.h"
#include "CAlphaSetion.h"
#include "CKTDlg.h"
#include "CKTView.h"
#include "CutoutAlpha.h"
#include "CutoutPreset.h"
#include "CutoutUndo.h"
#include "PxImage.h"
#include "support/CodecTools.h"
#include "support/TempFolder.h"
#include "support/WxWindowTest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>

#include <filesystem>

namespace {

using namespace std::chrono_literals;
using wxtest::g_ready;
using wxtest::Pump;

std::string Output(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    pclose(pipe);
    return out;
}

// Waits until the editor's runs are done and their progress windows closed.
bool WaitForRuns(CKTDlg* editor)
{
    for (int i = 0; i < 400 && editor->IsRunning(); i++)
        Pump(25ms);
    return !editor->IsRunning();
}

TEST(CutoutEditor, KeysOutAGreenGroundAndSavesAPngWithAlpha)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    TempFolder folder;
    const std::string photo = folder / "product.png";
    // A red box with a white label on a green ground.
    ASSERT_TRUE(codectest::Shell("/usr/bin/convert -size 120x90 xc:'#00c000' -fill '#c02020' "
                                 "-draw 'rectangle 30,20 89,69' -fill white -draw 'rectangle 45,35 74,44' "
                                 "-type TrueColor PNG24:" + photo));
    auto picture = std::make_unique<PxImage>(photo.c_str(), PXIMAGE_FORMAT_PNG);
    ASSERT_TRUE(picture->IsValid());
    CKTDlg* editor = CKTDlg::OpenForPicture(std::move(picture));
    ASSERT_TRUE(editor);
    Pump(300ms);
    CKTView* canvas = editor->GetCanvas();
    ASSERT_GT(canvas->GetZoom(), 0.0);

    // Click the green at picture (5, 5) with the pick tool: 自动 is on, so a run starts.
    long px = -1, py = -1;
    const double zoom = canvas->GetZoom();
    wxPoint client;
    for (int x = 0; x < canvas->GetClientSize().x && px < 0; x++)
        for (int y = 0; y < canvas->GetClientSize().y; y++)
            if (canvas->ClientToPicture(wxPoint(x, y), px, py) && px == 5 && py == 5) {
                client = wxPoint(x + int(zoom / 2), y + int(zoom / 2));
                break;
            } else {
                px = -1;
            }
    ASSERT_GE(px, 0);
    const wxPoint screen = canvas->ClientToScreen(client);
    ASSERT_TRUE(codectest::Shell("xdotool mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
                                 " click 1"));
    Pump(200ms);
    ASSERT_TRUE(WaitForRuns(editor));
    EXPECT_EQ(canvas->GetViewMode(), CKTView::VIEW_TRANSPARENT);

    const std::string out = folder / "cut.png";
    ASSERT_TRUE(editor->SaveToFile(out));
    editor->Destroy();
    Pump(100ms);

    std::string opaque = Output("/usr/bin/identify -format '%[opaque]' " + out);
    for (char& c : opaque)
        c = char(std::tolower((unsigned char)c));
    EXPECT_EQ(opaque, "false");
    // The ground is transparent; the subject's colours are untouched and its inside opaque (its
    // border may be feathered).
    EXPECT_EQ(Output("/usr/bin/convert " + out + " -format '%[fx:p{2,2}.a]' info:"), "0");
    const std::string before = folder / "before.png", after = folder / "after.png";
    ASSERT_TRUE(codectest::Shell("/usr/bin/convert " + photo + " -crop 60x50+30+20 +repage -alpha off " + before));
    ASSERT_TRUE(codectest::Shell("/usr/bin/convert " + out + " -crop 60x50+30+20 +repage -alpha off " + after));
    EXPECT_EQ(Output("/usr/bin/compare -metric AE " + before + " " + after + " null: 2>&1"), "0");
    EXPECT_EQ(Output("/usr/bin/convert " + out +
                     " -crop 50x40+35+25 +repage -alpha extract -format '%[fx:minima]' info:"),
              "1");
}

TEST(CutoutEditor, JpegNameFlattensOverTheBackground)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    TempFolder folder;
    auto picture = std::make_unique<PxImage>(40, 30, 24);
    for (long y = 0; y < 30; y++)
        for (long x = 0; x < 40; x++)
            picture->SetPixelColor(x, y, RGB(0, 200, 0));
    CKTDlg* editor = CKTDlg::OpenForPicture(std::move(picture));
    ASSERT_TRUE(editor);
    editor->SetKeyColor(RGB(0, 200, 0), 120);
    editor->OnRun();
    ASSERT_TRUE(WaitForRuns(editor));
    // Upper-case names keep their case; ".JPG" is still a JPEG flattened over white.
    const std::string out = folder / "Flat.JPG";
    ASSERT_TRUE(editor->SaveToFile(out));
    editor->Destroy();
    Pump(50ms);
    EXPECT_EQ(Output("/usr/bin/identify -format '%m' " + out), "JPEG");
    const std::string mean = Output("/usr/bin/convert " + out + " -format '%[fx:int(mean*255+0.5)]' info:");
    EXPECT_GE(std::atoi(mean.c_str()), 250) << mean;
}


TEST(CutoutPreset, RoundTripMissingKeysAndBrokenFiles)
{
    TempFolder folder;
    const std::string path = folder / "preset.ini";
    CutoutPreset written;
    written.red = 12;
    written.background = 0x123456;
    written.backgroundCheck = 1;
    written.hueLow = -20;
    ASSERT_TRUE(WriteCutoutPreset(path, written));
    CutoutPreset read;
    std::string error;
    ASSERT_TRUE(ReadCutoutPreset(path, read, error)) << error;
    EXPECT_EQ(read.red, 12);
    EXPECT_EQ(read.background, 0x123456);
    EXPECT_EQ(read.backgroundCheck, 1);
    EXPECT_EQ(read.hueLow, -20);

    // Only RED: the rest 0, 自动 on, brush size and softening kept.
    ASSERT_TRUE(codectest::Shell("printf '[Config]\\nRED=255\\n' > " + path));
    CutoutPreset only;
    only.brushSize = 33;
    only.softening = 7;
    ASSERT_TRUE(ReadCutoutPreset(path, only, error)) << error;
    EXPECT_EQ(only.red, 255);
    EXPECT_EQ(only.satHigh, 0);
    EXPECT_EQ(only.hue, 0);
    EXPECT_EQ(only.autoRun, 1);
    EXPECT_EQ(only.brushSize, 33);
    EXPECT_EQ(only.softening, 7);

    // Broken, too large or missing files are refused with a message and change nothing.
    const struct {
        const char* name;
        std::string command;
    } cases[] = {{"garbage", "printf '[Config]\\nRED\\n'"},
                 {"bad value", "printf '[Config]\\nRED=12abc\\n'"},
                 {"overflow", "printf '[Config]\\nRED=99999999999999\\n'"},
                 {"too large", "head -c 20000 /dev/zero | tr '\\0' ';'"}};
    for (const auto& c : cases) {
        const std::string bad = folder / "bad.ini";
        ASSERT_TRUE(codectest::Shell(c.command + " > " + bad)) << c.name;
        CutoutPreset kept;
        kept.red = 7;
        error.clear();
        EXPECT_FALSE(ReadCutoutPreset(bad, kept, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(kept.red, 7) << c.name;
    }
    EXPECT_FALSE(ReadCutoutPreset(folder / "missing.ini", read, error));
}

TEST(CutoutPreset, TheEditorOpensWithTheDefaultPreset)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    TempFolder folder;
    g_strAppFolder = folder / "";
    CutoutPreset preset;
    preset.red = 200;
    preset.strengthLow = 5;
    preset.autoRun = 0;
    ASSERT_TRUE(codectest::Shell("mkdir -p " + folder / "KTMB"));
    ASSERT_TRUE(WriteCutoutPreset(CKTDlg::DefaultPresetPath(), preset));
    CKTDlg* editor = CKTDlg::OpenForPicture(std::make_unique<PxImage>(8, 8, 24));
    ASSERT_TRUE(editor);
    const KeyOutSettings settings = editor->ReadSettings();
    EXPECT_EQ(settings.red, 200);
    EXPECT_EQ(settings.strengthLow, 5);
    editor->Destroy();
    Pump(50ms);
    g_strAppFolder.clear();
}

// The screen point over a picture pixel of the canvas.
wxPoint ScreenOf(CKTView* canvas, long x, long y)
{
    const wxPoint client = canvas->PictureToClient(x, y);
    const int half = int(canvas->GetZoom() / 2);
    return canvas->ClientToScreen(client + wxPoint(half, half));
}

bool ClickAt(const wxPoint& screen)
{
    const bool ok = codectest::Shell("xdotool mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
                                     " click 1");
    Pump(120ms);
    return ok;
}

TEST(CutoutUndo, TwelveStepsWalkBackExactlyAndANewStepDropsRedo)
{
    auto working = std::make_unique<PxImage>(4, 4, 24);
    CutoutUndo undo;
    auto mark = [](PxImage& p, int k) { p.SetPixelColor(0, 0, RGB(k, 0, 0)); };
    auto value = [](const PxImage& p) { return int(p.GetPixelColor(0, 0, false).rgbRed); };
    // Step k leaves k in the marked pixel; the thirteenth step drops the state before step 1.
    mark(*working, 0);
    for (int k = 1; k <= 13; k++) {
        undo.PushUndo(working.get());
        mark(*working, k);
    }
    EXPECT_EQ(undo.Index(), CutoutUndo::kSlots);
    for (int k = 12; k >= 1; k--) {
        ASSERT_TRUE(undo.Undo(working)) << k;
        EXPECT_EQ(value(*working), k);
    }
    EXPECT_FALSE(undo.CanUndo());
    EXPECT_FALSE(undo.Undo(working));
    EXPECT_EQ(value(*working), 1);
    for (int k = 2; k <= 3; k++) {
        ASSERT_TRUE(undo.Redo(working));
        EXPECT_EQ(value(*working), k);
    }
    EXPECT_TRUE(undo.CanRedo());
    // A new step after undoing empties redo.
    undo.PushUndo(working.get());
    mark(*working, 99);
    EXPECT_FALSE(undo.CanRedo());
    ASSERT_TRUE(undo.Undo(working));
    EXPECT_EQ(value(*working), 3);
    ASSERT_TRUE(undo.Redo(working));
    EXPECT_EQ(value(*working), 99);
}

// A 60 x 10 picture in a green of the key's hue: alpha 10 in the left third, 100 in the middle
// and 230 in the right third.
std::unique_ptr<PxImage> ThreeBands()
{
    auto picture = std::make_unique<PxImage>(60, 10, 24);
    picture->AlphaCreate(255);
    for (long y = 0; y < 10; y++)
        for (long x = 0; x < 60; x++) {
            picture->SetPixelColor(x, y, RGB(20, 150, 40));
            picture->AlphaSet(x, y, BYTE(x < 20 ? 10 : x < 40 ? 100 : 230));
        }
    return picture;
}

TEST(CutoutAlphaSteps, SeparatorsAndTheGeneratedMatte)
{
    const COLORREF key = RGB(0, 200, 0);
    auto picture = ThreeBands();
    const std::vector<BYTE> start = cutout::CopyAlpha(*picture);
    // Step two: the black separator at 20 clears the left band only.
    cutout::ApplyAlphaLevels(*picture, key, 1, 20, 0);
    const std::vector<BYTE> black = cutout::CopyAlpha(*picture);
    EXPECT_EQ(picture->AlphaGet(5, 5), 0);
    EXPECT_EQ(picture->AlphaGet(30, 5), 100);
    // Step three from the same start: the white separator at 200 fills the right band; a pixel
    // far from the key's hue turns opaque whatever its alpha.
    ASSERT_TRUE(cutout::RestoreAlpha(*picture, start));
    picture->SetPixelColor(25, 5, RGB(200, 20, 60));
    cutout::ApplyAlphaLevels(*picture, key, 2, 200, 255);
    const std::vector<BYTE> white = cutout::CopyAlpha(*picture);
    EXPECT_EQ(picture->AlphaGet(5, 5), 10);
    EXPECT_EQ(picture->AlphaGet(30, 5), 100);
    EXPECT_EQ(picture->AlphaGet(50, 5), 255);
    EXPECT_EQ(picture->AlphaGet(25, 5), 255);

    // Step four: cleared where black is 0, opaque where white is 255, the stretched distance
    // elsewhere (away from the one-pixel feather at the opaque border).
    ASSERT_TRUE(cutout::RestoreAlpha(*picture, start));
    PxImage stretched(*picture);
    stretched.AlphaNormalize();
    ASSERT_TRUE(cutout::GenerateMatte(*picture, black, white));
    EXPECT_FALSE(picture->SelectionIsValid());
    EXPECT_EQ(picture->AlphaGet(5, 5), 0);
    EXPECT_EQ(picture->AlphaGet(50, 5), 255);
    EXPECT_EQ(picture->AlphaGet(32, 5), stretched.AlphaGet(32, 5));
    EXPECT_NE(stretched.AlphaGet(32, 5), 100) << "the middle band is stretched";
    // Without a black mask nothing changes.
    const std::vector<BYTE> before = cutout::CopyAlpha(*picture);
    EXPECT_FALSE(cutout::GenerateMatte(*picture, {}, white));
    EXPECT_EQ(cutout::CopyAlpha(*picture), before);
}

TEST(CutoutAlphaSteps, GreyingTakesTheKeyTintOutOfSeeThroughPixels)
{
    auto picture = ThreeBands();
    picture->SetPixelColor(45, 5, RGB(200, 20, 20));  // far from the key's hue
    picture->AlphaSet(45, 5, 20);                     // but below 30: greyed anyway
    picture->SetPixelColor(46, 5, RGB(200, 20, 20));
    picture->AlphaSet(46, 5, 100);                    // red, half see-through: kept
    cutout::GreyKeyPixels(*picture, RGB(0, 200, 0), 150);
    const int grey = (306 * 20 + 601 * 150 + 117 * 40) >> 10;
    const struct { long x; int red, green; } cases[] = {
        {5, grey, grey}, {30, grey, grey}, {50, 20, 150}, {45, (306 * 200 + 601 * 20 + 117 * 20) >> 10, -1},
        {46, 200, 20}};
    for (const auto& c : cases) {
        const RGBQUAD pixel = picture->GetPixelColor(c.x, 5, false);
        EXPECT_EQ(pixel.rgbRed, c.red) << c.x;
        if (c.green >= 0) {
            EXPECT_EQ(pixel.rgbGreen, c.green) << c.x;
        }
    }
    EXPECT_EQ(picture->AlphaGet(5, 5), 10) << "alpha stays";
}

TEST(CutoutEditor, ManualRunOpensOneAlphaStepsPanelWhoseFirstStepRestartsFromTheSnapshot)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    auto picture = std::make_unique<PxImage>(40, 30, 24);
    for (long y = 0; y < 30; y++)
        for (long x = 0; x < 40; x++)
            picture->SetPixelColor(x, y, x < 20 ? RGB(0, 200, 0) : RGB(30, 170, 60));
    CKTDlg* editor = CKTDlg::OpenForPicture(std::move(picture));
    ASSERT_TRUE(editor);
    Pump(200ms);
    editor->SetKeyColor(RGB(0, 200, 0), 120);
    CKTView* canvas = editor->GetCanvas();
    canvas->SetTool(CKTView::TOOL_MANUAL);
    ASSERT_TRUE(ClickAt(ScreenOf(canvas, 5, 5)));
    ASSERT_TRUE(WaitForRuns(editor));
    auto panels = [editor] {
        std::vector<CAlphaSetion*> out;
        for (wxWindow* child : editor->GetChildren())
            if (auto* panel = dynamic_cast<CAlphaSetion*>(child); panel && panel->IsShown())
                out.push_back(panel);
        return out;
    };
    for (int i = 0; i < 40 && panels().empty(); i++)
        Pump(25ms);
    ASSERT_EQ(panels().size(), 1u);
    EXPECT_TRUE(editor->CanUndo());
    const PxImage* working = canvas->GetWorking();
    ASSERT_TRUE(working->AlphaIsValid());
    EXPECT_EQ(working->AlphaGet(5, 5), 0) << "the key colour itself is fully see-through";
    EXPECT_GT(working->AlphaGet(30, 5), 0);

    // Greying twice at different thresholds gives what one greying of the opened picture gives.
    PxImage expected(*working);
    cutout::GreyKeyPixels(expected, canvas->m_crKey, 150);
    CAlphaSetion* panel = panels().front();
    auto* grey = dynamic_cast<wxSlider*>(panel->FindWindow(1181));
    ASSERT_TRUE(grey);
    grey->SetValue(80);
    panel->OnGreyReleased();
    grey->SetValue(150);
    panel->OnGreyReleased();
    working = canvas->GetWorking();
    for (long x : {5L, 15L, 25L, 35L}) {
        const RGBQUAD a = working->GetPixelColor(x, 5, false), b = expected.GetPixelColor(x, 5, false);
        EXPECT_EQ(a.rgbRed, b.rgbRed) << x;
        EXPECT_EQ(a.rgbGreen, b.rgbGreen) << x;
    }
    editor->Destroy();
    Pump(50ms);
}

TEST(CutoutEditor, PolygonClosedOnItsFirstPointSelectsAndGrabs)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    auto picture = std::make_unique<PxImage>(100, 80, 24);
    for (long y = 0; y < 80; y++)
        for (long x = 0; x < 100; x++)
            picture->SetPixelColor(x, y, RGB(200, 40, 40));
    CKTDlg* editor = CKTDlg::OpenForPicture(std::move(picture));
    ASSERT_TRUE(editor);
    Pump(200ms);
    CKTView* canvas = editor->GetCanvas();
    canvas->SetTool(CKTView::TOOL_POLYGON);
    for (auto [x, y] : {std::pair{10L, 10L}, {60L, 10L}, {60L, 50L}, {10L, 50L}, {11L, 11L}})
        ASSERT_TRUE(ClickAt(ScreenOf(canvas, x, y)));
    PxImage* working = canvas->GetWorking();
    ASSERT_TRUE(working->SelectionIsValid()) << "a click within 3 pixels of the first point closes it";
    EXPECT_FALSE(canvas->IsPolygonInProgress());
    // Rows of the library run bottom-up.
    EXPECT_TRUE(working->SelectionIsInside(30, 80 - 1 - 30));
    EXPECT_FALSE(working->SelectionIsInside(80, 80 - 1 - 30));

    // 删除 clears the inside; undo brings it back.
    editor->SelectionToAlpha(0, false);
    EXPECT_EQ(working->AlphaGet(30, 80 - 1 - 30), 0);
    EXPECT_EQ(working->AlphaGet(80, 80 - 1 - 30), 255);
    editor->Undo();
    working = canvas->GetWorking();
    EXPECT_TRUE(!working->AlphaIsValid() || working->AlphaGet(30, 80 - 1 - 30) == 255);
    EXPECT_FALSE(working->SelectionIsValid()) << "undo drops the selection";

    // A grab of the selected part, deleted once by two double clicks on the same place.
    canvas->m_points = {POINT{10, 10}, POINT{60, 10}, POINT{60, 50}, POINT{10, 50}, POINT{10, 10}};
    canvas->ApplyPolygon();
    ASSERT_TRUE(editor->GrabDetail());
    ASSERT_TRUE(editor->GrabDetail());
    EXPECT_EQ(editor->GetGrabCount(), 2u);
    editor->DeleteGrab(0);
    editor->DeleteGrab(0);
    EXPECT_EQ(editor->GetGrabCount(), 1u);
    editor->Destroy();
    Pump(50ms);
}

TEST(CutoutEditor, AZoomedPolygonClosesOnTheScreenPixelsOfItsFirstPoint)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    auto picture = std::make_unique<PxImage>(40, 30, 24);
    CKTDlg* editor = CKTDlg::OpenForPicture(std::move(picture));
    ASSERT_TRUE(editor);
    Pump(200ms);
    CKTView* canvas = editor->GetCanvas();
    canvas->SetZoom(12);
    Pump(100ms);
    canvas->SetTool(CKTView::TOOL_POLYGON);
    // At twelve screen pixels a picture pixel, a click on the first point's pixel closes the
    // polygon, as does one just beside it; a click a picture pixel away does not.
    for (auto [x, y] : {std::pair{2L, 2L}, {12L, 2L}, {12L, 10L}, {3L, 10L}})
        ASSERT_TRUE(ClickAt(ScreenOf(canvas, x, y)));
    ASSERT_TRUE(ClickAt(ScreenOf(canvas, 3, 3)));
    EXPECT_TRUE(canvas->IsPolygonInProgress());
    const wxPoint first = ScreenOf(canvas, 2, 2);
    ASSERT_TRUE(ClickAt(first + wxPoint(5, -5)));
    EXPECT_FALSE(canvas->IsPolygonInProgress());
    EXPECT_TRUE(canvas->GetWorking()->SelectionIsValid());
    editor->Destroy();
    Pump(50ms);
}

TEST(CutoutEditor, ThresholdStartsFromTheBackupAndLayerTransparencyIsKept)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    CKTDlg* editor = CKTDlg::OpenForPicture(std::make_unique<PxImage>(40, 30, 24));
    ASSERT_TRUE(editor);
    Pump(100ms);
    PxImage* working = editor->GetCanvas()->GetWorking();
    working->AlphaCreate(100);
    editor->SaveAlphaBackup();
    auto* threshold = dynamic_cast<wxSlider*>(editor->FindWindow(1088));
    auto* transparency = dynamic_cast<wxSlider*>(editor->FindWindow(1099));
    ASSERT_TRUE(threshold && transparency);
    // Each release starts from the backed-up alpha: 40 after 20 lowers by 40, not 60.
    for (int value : {20, 40}) {
        threshold->SetValue(value);
        editor->OnThresholdReleased();
    }
    EXPECT_EQ(working->AlphaGet(20, 15), 60);
    threshold->SetValue(0);
    editor->OnThresholdReleased();
    EXPECT_EQ(working->AlphaGet(20, 15), 100) << "0 restores the backed-up alpha";
    transparency->SetValue(128);
    editor->OnLayerTransparency();
    EXPECT_EQ(working->GetImageAlpha(), 128);
    editor->Destroy();
    Pump(600ms);
}

TEST(CutoutPreset, SettingsComeBackAndAChosenPresetRunsWhenAuto)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    TempFolder folder;
    g_strAppFolder = folder / "";
    auto open = [] {
        auto picture = std::make_unique<PxImage>(16, 16, 24);
        for (long y = 0; y < 16; y++)
            for (long x = 0; x < 16; x++)
                picture->SetPixelColor(x, y, RGB(250, 0, 0));
        return CKTDlg::OpenForPicture(std::move(picture));
    };
    CKTDlg* first = open();
    ASSERT_TRUE(first);
    auto* list = dynamic_cast<wxChoice*>(first->FindWindow(1010));
    ASSERT_TRUE(list);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "KTMB")) << "a missing preset folder is made";
    EXPECT_EQ(list->GetCount(), 0u);
    first->SetKeyColor(RGB(10, 20, 30), 210);
    first->SetStrengthPreset(1);
    dynamic_cast<wxCheckBox*>(first->FindWindow(1206))->SetValue(true);
    first->m_crBackground = 0x123456;
    first->GetCanvas()->m_nBrushSize = 37;
    const CutoutPreset used = first->CurrentPreset();
    ASSERT_TRUE(first->WritePreset(CKTDlg::DefaultPresetPath()));
    first->Destroy();
    Pump(50ms);

    // A preset of nothing but RED: its key is red, its ranges 0, 自动 on, the brush kept.
    ASSERT_TRUE(codectest::Shell("printf '[Config]\\nRED=255\\n' > '" + folder / "KTMB/red.ini" + "'"));
    CKTDlg* second = open();
    ASSERT_TRUE(second);
    const CutoutPreset back = second->CurrentPreset();
    const std::pair<const char*, int CutoutPreset::*> keys[] = {
        {"L_A", &CutoutPreset::satLow}, {"R_A", &CutoutPreset::satHigh}, {"L_POWER", &CutoutPreset::strengthLow},
        {"R_POWER", &CutoutPreset::strengthHigh}, {"RED", &CutoutPreset::red}, {"BLUE", &CutoutPreset::blue},
        {"H", &CutoutPreset::hue}, {"L_H", &CutoutPreset::hueLow}, {"R_H", &CutoutPreset::hueHigh},
        {"KT_AUTO", &CutoutPreset::autoRun}, {"KT_TOOL_SIZE", &CutoutPreset::brushSize},
        {"KT_GBCOLOR_CHECK", &CutoutPreset::backgroundCheck}, {"KT_GBCOLOR", &CutoutPreset::background}};
    for (const auto& [name, member] : keys)
        EXPECT_EQ(back.*member, used.*member) << name;
    list = dynamic_cast<wxChoice*>(second->FindWindow(1010));
    ASSERT_EQ(list->GetCount(), 2u);
    list->SetStringSelection("red");
    second->OnPresetSelected();
    EXPECT_TRUE(second->IsRunning()) << "choosing a preset with 自动 runs at once";
    ASSERT_TRUE(WaitForRuns(second));
    const KeyOutSettings s = second->ReadSettings();
    EXPECT_EQ(s.red, 255);
    EXPECT_EQ(s.blue, 0);
    EXPECT_EQ(s.hueLow, 0);
    EXPECT_EQ(s.hueHigh, 0);
    EXPECT_EQ(s.strengthHigh, 0);
    EXPECT_EQ(second->GetCanvas()->m_nBrushSize, 37);
    EXPECT_TRUE(second->CanUndo());
    second->Destroy();
    Pump(50ms);
    g_strAppFolder.clear();
}

bool DragAt(const wxPoint& from, const wxPoint& to)
{
    const bool ok = codectest::Shell("xdotool mousemove " + std::to_string(from.x) + " " + std::to_string(from.y) +
                                     " mousedown 1 mousemove " + std::to_string((from.x + to.x) / 2) + " " +
                                     std::to_string((from.y + to.y) / 2) + " mousemove " + std::to_string(to.x) + " " +
                                     std::to_string(to.y) + " mouseup 1");
    Pump(150ms);
    return ok;
}

TEST(CutoutEditor, LineSamplesWidenTheRangesAndTheZoomToolFitsARectangle)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    TempFolder folder;
    g_strAppFolder = folder / "";
    // Green (hue 120) above, cyan (hue 180) below.
    auto picture = std::make_unique<PxImage>(100, 80, 24);
    for (long y = 0; y < 80; y++)
        for (long x = 0; x < 100; x++)
            picture->SetPixelColor(x, y, y < 40 ? RGB(0, 200, 200) : RGB(0, 200, 0));
    CKTDlg* editor = CKTDlg::OpenForPicture(std::move(picture));
    ASSERT_TRUE(editor);
    Pump(200ms);
    CKTView* canvas = editor->GetCanvas();
    canvas->SetTool(CKTView::TOOL_LINE);
    auto sample = [&](long y0, long y1) {
        ClickAt(ScreenOf(canvas, 50, y0));
        ClickAt(ScreenOf(canvas, 50, y1));
    };
    // Drawn upward across both halves: every pixel between the clicks counts.
    sample(70, 10);
    KeyOutSettings s = editor->ReadSettings();
    EXPECT_EQ(s.hueLow, 118);
    EXPECT_EQ(s.hueHigh, 182);
    EXPECT_EQ(s.satLow, 98);
    EXPECT_EQ(s.satHigh, 100);
    // A second line inside the green widens nothing; after a right click it replaces.
    sample(15, 30);
    s = editor->ReadSettings();
    EXPECT_EQ(s.hueLow, 118);
    EXPECT_EQ(s.hueHigh, 182);
    codectest::Shell("xdotool click 3");
    Pump(100ms);
    sample(15, 30);
    s = editor->ReadSettings();
    EXPECT_EQ(s.hueLow, 118);
    EXPECT_EQ(s.hueHigh, 122);

    // The zoom tool: a band narrower than 11 picture pixels zooms in by 1.1; a square fits.
    canvas->SetTool(CKTView::TOOL_ZOOM);
    const double fitted = canvas->GetZoom();
    ASSERT_TRUE(DragAt(ScreenOf(canvas, 10, 10), ScreenOf(canvas, 19, 60)));
    EXPECT_NEAR(canvas->GetZoom(), fitted * 1.1, 1e-9);
    const double before = canvas->GetZoom();
    ASSERT_TRUE(DragAt(ScreenOf(canvas, 20, 20), ScreenOf(canvas, 60, 60)));
    EXPECT_GT(canvas->GetZoom(), before * 2);
    long x = -1, y = -1;
    EXPECT_TRUE(canvas->ClientToPicture(wxPoint(2, 2), x, y));
    EXPECT_NEAR(x, 20, 2) << "the rectangle's corner is scrolled into the corner";
    editor->Destroy();
    Pump(50ms);
    g_strAppFolder.clear();
}

}  // namespace

int main(int argc, char** argv)
{
    return wxtest::RunWindowTests(argc, argv, "cutout_gui_tests");
}
