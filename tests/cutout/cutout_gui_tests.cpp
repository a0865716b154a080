// The cut-out editor on a display of the test's own: a product photo on a green ground made
// by ImageMagick is opened, the green is picked with a real click, the run keys it out on its
// worker, and the PNG the editor writes is read back by ImageMagick.
#include "AppGlobals.h"
#include "CAlphaSetion.h"
#include "CKTDlg.h"
#include "CKTView.h"
#include "CLoginStatsDlg.h"
#include "CutoutAlpha.h"
#include "CutoutPreset.h"
#include "CutoutUndo.h"
#include "DocServices.h"
#include "PxImage.h"
#include "support/CodecTools.h"
#include "support/TestPaths.h"
#include "support/TempFolder.h"
#include "support/WorkerProbe.h"
#include "support/WxWindowTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/checkbox.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/weakref.h>

#include <filesystem>

namespace {

using namespace std::chrono_literals;
using wxtest::g_ready;
using wxtest::Pump;
using codectest::Capture;

// Waits until the editor's runs are done and their progress windows closed.
bool WaitForRuns(CKTDlg* editor)
{
    for (int i = 0; i < 400 && editor->IsRunning(); i++)
        Pump(25ms);
    return !editor->IsRunning();
}

// Waits until no progress window covers the editor.
bool WaitForProgressClosed()
{
    auto open = [] {
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<CLoginStatsDlg*>(w) && w->IsShown())
                return true;
        return false;
    };
    for (int i = 0; i < 400 && open(); i++)
        Pump(25ms);
    return !open();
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

    std::string opaque = Capture("/usr/bin/identify -format '%[opaque]' " + out);
    for (char& c : opaque)
        c = char(std::tolower((unsigned char)c));
    EXPECT_EQ(opaque, "false");
    // The ground is transparent; the subject's colours are untouched and its inside opaque (its
    // border may be feathered).
    EXPECT_EQ(Capture("/usr/bin/convert " + out + " -format '%[fx:p{2,2}.a]' info:"), "0");
    const std::string before = folder / "before.png", after = folder / "after.png";
    ASSERT_TRUE(codectest::Shell("/usr/bin/convert " + photo + " -crop 60x50+30+20 +repage -alpha off " + before));
    ASSERT_TRUE(codectest::Shell("/usr/bin/convert " + out + " -crop 60x50+30+20 +repage -alpha off " + after));
    EXPECT_EQ(Capture("/usr/bin/compare -metric AE " + before + " " + after + " null: 2>&1"), "0");
    EXPECT_EQ(Capture("/usr/bin/convert " + out +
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
    EXPECT_EQ(Capture("/usr/bin/identify -format '%m' " + out), "JPEG");
    const std::string mean = Capture("/usr/bin/convert " + out + " -format '%[fx:int(mean*255+0.5)]' info:");
    EXPECT_GE(std::atoi(mean.c_str()), 250) << mean;
}


// A palette logo (PNG8) and a GIF with a transparent index are cut like a photo: the PNG holds
// the cut as true colour with alpha, the GIF's own transparent pixels staying transparent.
TEST(CutoutEditor, PaletteLogosAndGifsSaveAsPngWithAlpha)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    TempFolder folder;
    const std::string draw = "/usr/bin/convert -size 60x40 xc:'#00c000' -fill '#c02020' -draw 'rectangle 15,10 44,29' "
                             "-fill '#2040d0' -draw 'rectangle 20,15 24,19' -fill white -draw 'point 0,39' ";
    struct Case { const char* name; const char* options; int type; };
    for (const Case& c : {Case{"logo.png", "-define png:color-type=3 PNG8:", PXIMAGE_FORMAT_PNG},
                          Case{"logo.gif", "-transparent white GIF:", PXIMAGE_FORMAT_GIF}}) {
        SCOPED_TRACE(c.name);
        const std::string source = folder / c.name;
        ASSERT_TRUE(codectest::Shell(draw + c.options + source));
        auto picture = std::make_unique<PxImage>(source.c_str(), DWORD(c.type));
        ASSERT_TRUE(picture->IsValid() && picture->IsIndexed());
        CKTDlg* editor = CKTDlg::OpenForPicture(std::move(picture));
        ASSERT_TRUE(editor);
        editor->SetKeyColor(RGB(0, 192, 0), 120);
        editor->OnRun();
        ASSERT_TRUE(WaitForRuns(editor));
        const std::string out = folder / (std::string(c.name) + ".cut.png");
        std::string error;
        EXPECT_TRUE(editor->SaveToFile(out, &error)) << error;
        editor->Destroy();
        Pump(50ms);
        const codectest::Rgba px = codectest::MagickPixels(out);
        ASSERT_EQ(px.px.size(), 60u * 40u * 4u);
        auto at = [&](int x, int y) { return &px.px[size_t(y * 60 + x) * 4]; };
        EXPECT_EQ(at(2, 2)[3], 0) << "the green ground is cut away";
        EXPECT_EQ(std::vector<int>(at(30, 25), at(30, 25) + 4), (std::vector<int>{192, 32, 32, 255}));
        EXPECT_EQ(std::vector<int>(at(22, 17), at(22, 17) + 4), (std::vector<int>{32, 64, 208, 255}));
        if (c.type == PXIMAGE_FORMAT_GIF) {
            EXPECT_EQ(at(0, 39)[3], 0) << "the GIF's transparent pixel stays transparent";
        }
    }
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

// One click on the ground of a product shot with the shipped default preset: the run's settings
// are the preset's, keyed on the colour under the click, picked there (clickY counts from the
// top).
PxImage KeyedWithShippedPreset(PxImage picture, long clickX, long clickY)
{
    CutoutPreset preset;
    std::string error;
    EXPECT_TRUE(ReadCutoutPreset(std::string(tesvan_test::binaryDir) + "/bin/data/KTMB/默认配置.ini", preset, error))
        << error;
    const RGBQUAD c = picture.GetPixelColor(clickX, long(picture.GetHeight()) - 1 - clickY);   // rows count from the bottom
    double h = 0, s = 0, v = 0;
    PxImage::RGBtoHSV(c.rgbRed, c.rgbGreen, c.rgbBlue, &h, &s, &v);
    KeyOutSettings settings;
    settings.red = c.rgbRed;
    settings.green = c.rgbGreen;
    settings.blue = c.rgbBlue;
    settings.keyHue = long(h);
    settings.hueLow = long(h) - 18;
    settings.hueHigh = long(h) + 18;
    settings.satLow = preset.satLow;
    settings.satHigh = preset.satHigh;
    settings.valLow = preset.valLow;
    settings.valHigh = preset.valHigh;
    settings.strengthLow = preset.strengthLow;
    settings.strengthHigh = preset.strengthHigh;
    settings.softening = preset.softening;
    settings.picked = true;
    settings.pickLeft = settings.pickRight = clickX;
    settings.pickTop = settings.pickBottom = clickY;
    KeyOutPicture(picture, settings);
    return picture;
}

// A product rectangle (x 40..99, y 30..79) on a 140 x 110 ground whose colour runs from top to
// bottom (rows count from the top).
PxImage ProductShot(COLORREF top, COLORREF bottom, COLORREF product)
{
    PxImage picture(140, 110, 24);
    for (long y = 0; y < 110; y++) {
        const double t = double(y) / 109.0;
        auto mix = [t](int a, int b) { return BYTE(std::lround(a + (b - a) * t)); };
        const RGBQUAD ground{mix(GetBValue(top), GetBValue(bottom)), mix(GetGValue(top), GetGValue(bottom)),
                             mix(GetRValue(top), GetRValue(bottom)), 0};
        for (long x = 0; x < 140; x++) {
            const bool inside = x >= 40 && x < 100 && y >= 30 && y < 80;
            const RGBQUAD p = inside ? RGBQUAD{GetBValue(product), GetGValue(product), GetRValue(product), 0} : ground;
            picture.SetPixelColor(x, 109 - y, p);   // pixel rows count from the bottom
        }
    }
    return picture;
}

// Product pixels below alpha 255 and ground pixels above 0, away from the product's edge.
std::pair<int, int> CutFaults(const PxImage& keyed, int edge)
{
    int product = 0, ground = 0;
    for (long y = 0; y < 110; y++)
        for (long x = 0; x < 140; x++) {
            const BYTE a = keyed.AlphaGet(x, 109 - y);
            const bool inside = x >= 40 + edge && x < 100 - edge && y >= 30 + edge && y < 80 - edge;
            const bool outside = x < 40 - edge || x >= 100 + edge || y < 30 - edge || y >= 80 + edge;
            product += inside && a < 255;
            ground += outside && a > 0;
        }
    return {product, ground};
}

TEST(CutoutPreset, TheShippedPresetCutsLightAndPastelProductsWholeAndClearsLightGrounds)
{
    const struct {
        const char* name;
        COLORREF top, bottom, product;
    } shots[] = {
        {"cream mug on white", RGB(255, 255, 255), RGB(255, 255, 255), RGB(0xe8, 0xd8, 0xb0)},
        {"pale pink box on white", RGB(255, 255, 255), RGB(255, 255, 255), RGB(0xf0, 0xc8, 0xd0)},
        // Pastels lie within the preset's tolerance of white; the ground's edge round them stops the cut.
        {"baby blue box on white", RGB(255, 255, 255), RGB(255, 255, 255), RGB(0xdd, 0xe8, 0xf5)},
        {"lavender box on white", RGB(255, 255, 255), RGB(255, 255, 255), RGB(0xe6, 0xe6, 0xfa)},
        {"mint box on white", RGB(255, 255, 255), RGB(255, 255, 255), RGB(0xd5, 0xf5, 0xe3)},
        {"baby pink box on white", RGB(255, 255, 255), RGB(255, 255, 255), RGB(0xf8, 0xd7, 0xe0)},
        {"silver box on white", RGB(255, 255, 255), RGB(255, 255, 255), RGB(0xb0, 0xb0, 0xb0)},
        {"blue vase on warm grey", RGB(0xf4, 0xf4, 0xf2), RGB(0xf4, 0xf4, 0xf2), RGB(0x20, 0x50, 0xb0)},
        {"red box on light grey", RGB(0xec, 0xec, 0xec), RGB(0xec, 0xec, 0xec), RGB(0xc0, 0x20, 0x20)},
        {"green tin on off-white", RGB(0xf5, 0xf0, 0xe6), RGB(0xf5, 0xf0, 0xe6), RGB(0x30, 0x90, 0x40)},
        {"dark bottle on white", RGB(255, 255, 255), RGB(255, 255, 255), RGB(0x30, 0x30, 0x30)},
        {"blue vase on a studio sweep", RGB(255, 255, 255), RGB(0xc8, 0xc8, 0xc8), RGB(0x20, 0x50, 0xb0)},
        {"silver box on a studio sweep", RGB(255, 255, 255), RGB(0xc8, 0xc8, 0xc8), RGB(0xb0, 0xb0, 0xb0)},
    };
    for (const auto& s : shots) {
        const PxImage keyed = KeyedWithShippedPreset(ProductShot(s.top, s.bottom, s.product), 70, 3);
        // The softening may touch two pixels each side of the product's edge, no more.
        const auto [product, ground] = CutFaults(keyed, 3);
        EXPECT_EQ(product, 0) << s.name << ": product pixels not opaque";
        EXPECT_EQ(ground, 0) << s.name << ": ground pixels left";
    }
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
    // elsewhere. The stretch cuts 1% of the pixels at each end (here none: each band holds a
    // third), so 10..230 maps onto 0..254 and 100 becomes 254 * 90 / 220 = 103. The opaque
    // area's border is feathered by one pixel: columns 38..40 and the pixel at (25, 5) are
    // left out.
    ASSERT_TRUE(cutout::RestoreAlpha(*picture, start));
    ASSERT_TRUE(cutout::GenerateMatte(*picture, black, white));
    EXPECT_FALSE(picture->SelectionIsValid());
    for (long y : {1L, 5L, 8L})
        for (long x = 0; x < 60; x++) {
            if ((x >= 38 && x <= 40) || (x >= 23 && x <= 27 && y >= 3 && y <= 7))
                continue;
            const int expected = x < 20 ? 0 : x < 40 ? 103 : 255;
            EXPECT_EQ(picture->AlphaGet(x, y), expected) << x << ", " << y;
        }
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
    picture->SetPixelColor(47, 5, RGB(0, 200, 96));   // hue 149, 29 degrees off the key's: greyed
    picture->AlphaSet(47, 5, 100);
    picture->SetPixelColor(48, 5, RGB(0, 200, 100));  // hue 150, 30 degrees off: kept
    picture->AlphaSet(48, 5, 100);
    cutout::GreyKeyPixels(*picture, RGB(0, 200, 0), 150);
    const int grey = (306 * 20 + 601 * 150 + 117 * 40) >> 10;
    const struct { long x; int red, green; } cases[] = {
        {5, grey, grey}, {30, grey, grey}, {50, 20, 150}, {45, (306 * 200 + 601 * 20 + 117 * 20) >> 10, -1},
        {46, 200, 20}, {47, (601 * 200 + 117 * 96) >> 10, (601 * 200 + 117 * 96) >> 10}, {48, 0, 200}};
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
    // Four bands of ten columns: the key, a green at Lab distance 29.16 from it, a dark green
    // at 100.43 and a red at 138.18 (the distances of the sRGB -> Lab chain with white
    // 95.039, 100, 108.88, worked out by hand).
    const COLORREF colours[] = {RGB(0, 200, 0), RGB(30, 170, 60), RGB(0, 30, 0), RGB(200, 40, 40)};
    auto picture = std::make_unique<PxImage>(40, 30, 24);
    for (long y = 0; y < 30; y++)
        for (long x = 0; x < 40; x++)
            picture->SetPixelColor(x, y, colours[x / 10]);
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
    // Each pixel's alpha is its Lab distance from the key, cut to a whole number.
    std::vector<int> alphas;
    for (long x = 5; x < 40; x += 10)
        alphas.push_back(working->AlphaGet(x, 5));
    EXPECT_EQ(alphas, (std::vector<int>{0, 29, 100, 138}));

    // 滤色 greys the pixels below the threshold that have the key's hue (within 30 degrees), and
    // every pixel below alpha 30, to (306 r + 601 g + 117 b) / 1024. Each release restarts from
    // the panel's snapshot: after 150 greyed the dark green (alpha 100), 80 shows it green again.
    CAlphaSetion* panel = panels().front();
    auto* grey = dynamic_cast<wxSlider*>(panel->FindWindow(1181));
    ASSERT_TRUE(grey);
    auto colourAt = [canvas](long x) {
        const RGBQUAD c = canvas->GetWorking()->GetPixelColor(x, 5, false);
        return RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
    };
    const struct {
        int threshold;
        COLORREF expected[4];
    } steps[] = {{150, {RGB(117, 117, 117), RGB(115, 115, 115), RGB(17, 17, 17), RGB(200, 40, 40)}},
                 {80, {RGB(117, 117, 117), RGB(115, 115, 115), RGB(0, 30, 0), RGB(200, 40, 40)}}};
    for (const auto& step : steps) {
        grey->SetValue(step.threshold);
        panel->OnGreyReleased();
        for (int band = 0; band < 4; band++)
            EXPECT_EQ(colourAt(band * 10 + 5), step.expected[band]) << "threshold " << step.threshold << ", band " << band;
    }
    EXPECT_EQ(canvas->GetWorking()->AlphaGet(25, 5), 100) << "greying keeps the alpha";
    editor->Destroy();
    Pump(50ms);
}

// The editor closed while a run keys out a 4000 x 3000 picture: it goes at once, a question
// is answered while the run is still seen working (its thread read from /proc), and the run
// then ends on its own, on the copy the editor left it.
TEST(CutoutEditor, ClosingDuringARunDoesNotWaitForIt)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    auto picture = std::make_unique<PxImage>(4000, 3000, 24);
    for (DWORD y = 0; y < picture->GetHeight(); y++) {
        BYTE* row = picture->GetBits(y);
        for (DWORD x = 0; x < picture->GetWidth(); x++) {
            row[3 * x] = BYTE(x * 255 / picture->GetWidth());
            row[3 * x + 1] = 200;
            row[3 * x + 2] = BYTE(y * 255 / picture->GetHeight());
        }
    }
    CKTDlg* editor = CKTDlg::OpenForPicture(std::move(picture));
    ASSERT_TRUE(editor);
    Pump(200ms);
    editor->SetKeyColor(RGB(0, 200, 0), 120);
    editor->OnRun();
    ASSERT_TRUE(editor->IsRunning());
    wxWeakRef<wxWindow> alive(editor);
    editor->Destroy();
    bool answered = false;
    wxtest::Ping(answered);
    for (int i = 0; i < 400 && (alive || !answered); i++)
        Pump(25ms);
    ASSERT_TRUE(!alive && answered);
    EXPECT_TRUE(wxtest::AWorkerEndsOnlyAtTheProgramsEnd()) << "the run was waited for";
    Pump(50ms);
}

TEST(CutoutEditor, PolygonClosedOnItsFirstPointSelectsAndGrabs)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    TempFolder folder;
    auto picture = std::make_unique<PxImage>(100, 80, 24);
    picture->AlphaCreate(200);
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

    // 删除 clears the inside of the rectangle (10, 10)-(60, 50); undo brings back every pixel.
    // The PNGs are read back by ImageMagick, top-down, away from the feathered edge.
    const struct {
        long x, y;
        bool inside;
    } points[] = {{30, 30, true}, {15, 15, true},  {55, 45, true},  {15, 45, true}, {80, 30, false},
                  {5, 5, false},  {30, 56, false}, {66, 12, false}, {95, 75, false}};
    auto alphaIn = [&](const std::string& name) {
        const std::string path = folder / name;
        std::vector<int> out;
        if (!editor->SaveToFile(path))
            return out;
        const codectest::Rgba px = codectest::MagickPixels(path);
        for (const auto& p : points)
            if (px.width == 100 && px.height == 80)
                out.push_back(px.px[(size_t(p.y) * 100 + size_t(p.x)) * 4 + 3]);
        return out;
    };
    editor->SelectionToAlpha(0, false);
    std::vector<int> cut, kept;
    for (const auto& p : points) {
        cut.push_back(p.inside ? 0 : 200);
        kept.push_back(200);
    }
    EXPECT_EQ(alphaIn("cut.png"), cut);
    editor->Undo();
    working = canvas->GetWorking();
    EXPECT_EQ(alphaIn("undone.png"), kept);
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
    // Five bands of eight columns in red, with alpha 0, 30, 100, 200 and 255.
    const BYTE bands[] = {0, 30, 100, 200, 255};
    auto picture = std::make_unique<PxImage>(40, 30, 24);
    picture->AlphaCreate(255);
    for (long y = 0; y < 30; y++)
        for (long x = 0; x < 40; x++) {
            picture->SetPixelColor(x, y, RGB(200, 40, 40));
            picture->AlphaSet(x, y, bands[x / 8]);
        }
    CKTDlg* editor = CKTDlg::OpenForPicture(std::move(picture));
    ASSERT_TRUE(editor);
    Pump(100ms);
    PxImage* working = editor->GetCanvas()->GetWorking();
    editor->SaveAlphaBackup();
    auto* threshold = dynamic_cast<wxSlider*>(editor->FindWindow(1088));
    auto* transparency = dynamic_cast<wxSlider*>(editor->FindWindow(1099));
    ASSERT_TRUE(threshold && transparency);
    // The middle of each band, away from the feathered border of the opaque band.
    auto alphas = [working] {
        std::vector<int> out;
        for (long x = 4; x < 40; x += 8)
            out.push_back(working->AlphaGet(x, 15));
        return out;
    };
    // Each release starts from the backed-up alpha: 40 after 20 lowers the partly transparent
    // bands by 40, not 60; cleared and opaque pixels stay.
    for (int value : {20, 40}) {
        threshold->SetValue(value);
        editor->OnThresholdReleased();
    }
    EXPECT_EQ(alphas(), (std::vector<int>{0, 0, 60, 160, 255}));
    threshold->SetValue(0);
    editor->OnThresholdReleased();
    EXPECT_EQ(alphas(), (std::vector<int>{0, 30, 100, 200, 255})) << "0 restores the backed-up alpha";

    // Over a white ground, the opaque band shows its red until a real click on 图层透明 lets
    // the ground through in proportion.
    CKTView* canvas = editor->GetCanvas();
    auto* ground = dynamic_cast<wxCheckBox*>(editor->FindWindow(1206));
    ASSERT_TRUE(ground);
    ASSERT_TRUE(WaitForProgressClosed());
    // The check box lies below the panel's fold on a small screen: the wheel brings it up.
    const wxRect panel = ground->GetParent()->GetScreenRect();
    ASSERT_TRUE(codectest::Shell("xdotool mousemove " + std::to_string(panel.x + panel.width / 2) + " " +
                                 std::to_string(panel.y + panel.height / 2) + " click --repeat 10 5"));
    Pump(200ms);
    const wxRect box = ground->GetScreenRect();
    ASSERT_TRUE(ClickAt(wxPoint(box.x + 8, box.y + box.height / 2)));
    ASSERT_TRUE(ground->GetValue()) << "背景色 is ticked by the click";
    const wxPoint opaque = canvas->ScreenToClient(ScreenOf(canvas, 36, 15));
    EXPECT_EQ(wxtest::ScreenPixel(canvas, opaque.x, opaque.y), (unsigned long)RGB(200, 40, 40));
    const wxRect track = transparency->GetScreenRect();
    ASSERT_TRUE(ClickAt(wxPoint(track.x + track.width / 2, track.y + track.height / 2)));
    const int level = transparency->GetValue();
    ASSERT_GT(level, 60);
    ASSERT_LT(level, 200);
    EXPECT_EQ(working->GetImageAlpha(), level);
    const int shown = 255 - level;
    const unsigned long expected = RGB((200 * shown + 255 * level) / 255, (40 * shown + 255 * level) / 255,
                                       (40 * shown + 255 * level) / 255);
    const unsigned long seen = wxtest::ScreenPixel(canvas, opaque.x, opaque.y);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int(seen >> shift & 255), int(expected >> shift & 255), 2) << "transparency " << level;
    editor->Destroy();
    Pump(600ms);
}

// A shell whose background work really runs on threads, its results coming back through the
// event loop; counts the pieces of work that ended.
class ThreadedShell : public CSilentShell {
public:
    std::atomic<int> ended{0};
    void RunInBackground(std::function<void()> work) override
    {
        std::thread([this, work = std::move(work)] {
            work();
            ended++;
        }).detach();
    }
    void PostFromWorker(std::function<void()> step) override { wxTheApp->CallAfter(std::move(step)); }
};

TEST(CutoutEditor, ThresholdRunsOffTheUiThreadTheLatestReleaseWinsAndAClosedEditorDropsIt)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    // Partial alpha all over, opaque patches for the softening's feather to work on.
    auto picture = std::make_unique<PxImage>(400, 300, 24);
    picture->AlphaCreate(255);
    for (long y = 0; y < 300; y++)
        for (long x = 0; x < 400; x++) {
            picture->SetPixelColor(x, y, RGB(x % 256, y % 256, 90));
            picture->AlphaSet(x, y, (x / 50 + y / 50) % 3 == 0 ? 255 : BYTE((x * 7 + y * 3) % 256));
        }
    ThreadedShell shell;
    SetDocShell(&shell);
    CKTDlg* editor = CKTDlg::OpenForPicture(std::move(picture));
    ASSERT_TRUE(editor);
    Pump(100ms);
    PxImage* working = editor->GetCanvas()->GetWorking();
    editor->SaveAlphaBackup();
    auto* threshold = dynamic_cast<wxSlider*>(editor->FindWindow(1088));
    ASSERT_TRUE(threshold);
    // What the library gives for the last release, worked on a copy here.
    PxImage expected(*working);
    expected.AlphaSoftenEdge(40, editor->GetCanvas()->m_nSoftening);
    const std::vector<BYTE> before = cutout::CopyAlpha(*working);
    auto waitEnded = [&shell](int count) {
        for (int i = 0; i < 800 && shell.ended < count; i++)
            Pump(25ms);
        return shell.ended >= count;
    };

    // Two releases in a row: the first one's result, whenever it comes, is dropped.
    threshold->SetValue(20);
    editor->OnThresholdReleased();
    EXPECT_TRUE(editor->IsThresholdPending());
    EXPECT_EQ(cutout::CopyAlpha(*working), before) << "the release returns before the work is done";
    threshold->SetValue(40);
    editor->OnThresholdReleased();
    ASSERT_TRUE(waitEnded(2));
    for (int i = 0; i < 40 && editor->IsThresholdPending(); i++)
        Pump(25ms);
    EXPECT_FALSE(editor->IsThresholdPending());
    EXPECT_TRUE(cutout::CopyAlpha(*working) == cutout::CopyAlpha(expected)) << "the cut is the library's for 40";

    // Closed while the work runs: its result finds no editor and is dropped.
    threshold->SetValue(60);
    editor->OnThresholdReleased();
    editor->Destroy();
    ASSERT_TRUE(waitEnded(3));
    Pump(300ms);
    SetDocShell(nullptr);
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

// A 4000 x 3000 picture, its left half opaque red and its right half blue at alpha 128 over a
// white ground: the screen shows each view's colours on the fitted picture, and after zooming
// in and scrolling, the part now under the window, each screen pixel the picture pixel under
// it.
TEST(CutoutEditor, ABigPictureShowsEveryViewWhereverTheWindowLooks)
{
    if (!g_ready)
        FAIL() << "the display or the toolkit did not start";
    auto picture = std::make_unique<PxImage>(4000, 3000, 24);
    picture->AlphaCreate(255);
    for (long y = 0; y < 3000; y++) {
        BYTE* row = picture->GetBits(DWORD(y));
        BYTE* alpha = picture->AlphaGetPointer(0, y);
        for (long x = 0; x < 4000; x++) {
            const bool left = x < 2000;
            row[3 * x] = left ? 40 : 200;       // blue, green, red
            row[3 * x + 1] = left ? 40 : 60;
            row[3 * x + 2] = left ? 200 : 20;
            alpha[x] = left ? 255 : 128;
        }
    }
    CKTDlg* editor = CKTDlg::OpenForPicture(std::move(picture));
    ASSERT_TRUE(editor);
    Pump(200ms);
    CKTView* canvas = editor->GetCanvas();
    canvas->SetBackground(true, 0xFFFFFF);
    const unsigned long red = RGB(200, 40, 40), blue = RGB(20, 60, 200);
    const unsigned long halfBlue = RGB((20 * 128 + 255 * 127) / 255, (60 * 128 + 255 * 127) / 255,
                                       (200 * 128 + 255 * 127) / 255);
    auto seen = [canvas](long x, long y) {
        const wxPoint client = canvas->ScreenToClient(ScreenOf(canvas, x, y));
        return wxtest::ScreenPixel(canvas, client.x, client.y);
    };
    const struct {
        int view;
        unsigned long left, right;
    } views[] = {{CKTView::VIEW_SOURCE, red, blue},
                 {CKTView::VIEW_TRANSPARENT, red, halfBlue},
                 {CKTView::VIEW_MASK, RGB(255, 255, 255), RGB(128, 128, 128)}};
    for (const auto& v : views) {
        canvas->SetViewMode(v.view);
        EXPECT_EQ(seen(1000, 1500), v.left) << "view " << v.view;
        EXPECT_EQ(seen(3000, 1500), v.right) << "view " << v.view;
    }
    // Zoomed to 2 with the zoom tool's rubber band around the halves' border, the border lies
    // where the window now shows it.
    canvas->SetViewMode(CKTView::VIEW_TRANSPARENT);
    canvas->SetTool(CKTView::TOOL_ZOOM);
    ASSERT_TRUE(DragAt(ScreenOf(canvas, 1900, 1400), ScreenOf(canvas, 2100, 1600)));
    ASSERT_GT(canvas->GetZoom(), 2.0);
    long x = -1, y = -1;
    ASSERT_TRUE(canvas->ClientToPicture(wxPoint(2, 2), x, y));
    EXPECT_NEAR(x, 1900, 40) << "the rectangle's corner is scrolled into the corner";
    EXPECT_EQ(seen(1990, y + 20), red);
    EXPECT_EQ(seen(2010, y + 20), halfBlue);
    editor->Destroy();
    Pump(50ms);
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
