// The cut-out editor on a display of the test's own: a product photo on a green ground made
// by ImageMagick is opened, the green is picked with a real click, the run keys it out on its
// worker, and the PNG the editor writes is read back by ImageMagick.
#include "AppGlobals.h"
#include "CKTDlg.h"
#include "CKTView.h"
#include "CutoutPreset.h"
#include "PxImage.h"
#include "support/CodecTools.h"
#include "support/TempFolder.h"
#include "support/WxOwnDisplay.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

bool g_ready = false;

void Pump(std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    do {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < end);
}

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
    editor->SetKeyColor(0, 200, 0);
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

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    std::unique_ptr<VirtualDisplay> display;
    g_ready = StartToolkitOnOwnDisplay(display, 1024, 768, "cutout_gui_tests");
    if (g_ready)
        wxTheApp->SetExitOnFrameDelete(false);
    const int result = RUN_ALL_TESTS();
    if (g_ready)
        wxEntryCleanup();
    return result;
}
