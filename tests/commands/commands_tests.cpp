// The document's image commands without a display: the job and values every command and
// starter hands to the worker, the dialog commands' arithmetic, the loading starters' rules,
// and rounds of real jobs: a live effect previewed, cancelled and kept, and the levels and
// colour-adjust dialogs' previews undone on cancel or kept on OK.
#include "CPictureDoc.h"
#include "ImageCommands.h"
#include "ImageJob.h"
#include "ImageJobRun.h"
#include "PxImage.h"
#include "support/CodecTools.h"
#include "support/StillView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One recorded start. The caller's parameter block is copied, and hasParams keeps a job started
// without a block apart from one started with a block of zeros, since p is default-made in both
// the null case and a fresh block.
struct Job {
    int id;
    bool hasParams;
    ImageJobParams p;
};

// Messages the document shows.
class MessageShell : public CSilentShell {
public:
    std::vector<std::string> messages;
    int GetResourcePage() override { return 0; }
    void MessageBox(const std::string& text) override { messages.push_back(text); }
};

// A document that records the jobs its starters start and answers its dialogs as the test set
// them up. Without a job host its jobs do nothing.
struct CommandDoc : CPictureDoc {
    std::vector<Job> jobs;
    // The four hooks stand in for the user. An empty one answers its dialog as cancelled, so a
    // test sets only those it needs. A hook may edit the values it is given, and it returns true
    // for OK.
    std::function<bool(RotateDlgValues&)> rotate;
    std::function<bool(ResizeDlgValues&)> resize;
    std::function<bool(PxImage*, PxImage*)> colorAdjust;
    std::function<bool(float)> levels;
    // Counts the dialogs asked for, including those that no hook answers, so a test can tell "no
    // dialog was shown" from "the dialog was cancelled".
    int dialogs = 0;

    void OnImageJobStarting(int command, const ImageJobParams* params) override
    {
        jobs.push_back(Job{command, params != nullptr, params ? *params : ImageJobParams{}});
    }
    // The comma counts the dialog before the hook is looked at. The test of the hook comes before
    // the call because calling an empty std::function throws.
    bool RunRotateDialog(RotateDlgValues& v) override { return ++dialogs, rotate && rotate(v); }
    bool RunResizeDialog(ResizeDlgValues& v) override { return ++dialogs, resize && resize(v); }
    bool RunColorAdjustDialog(PxImage* t, PxImage* b) override { return ++dialogs, colorAdjust && colorAdjust(t, b); }
    bool RunLevelsDialog(float g) override { return ++dialogs, levels && levels(g); }
};

// Makes a picture whose pixels depend only on their place, so two calls of one size give equal
// pictures and one can serve as the untouched original of the other. Pixel (2, 3) gets blue 14,
// green 33 and red 65. The BYTE casts wrap on larger pictures: column 37 gives 259, stored as 3.
// The caller takes over the returned pointer.
PxImage* Picture(long w, long h)
{
    auto* img = new PxImage(DWORD(w), DWORD(h), 24);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            img->SetPixelColor(x, y, RGBQUAD{BYTE(x * 7), BYTE(y * 11), BYTE(60 + x + y), 0});
    return img;
}

// Adds a layer holding its own copy of a generated picture; the temporary one is freed on return.
// The place is set after the copy, so it has the last word on where the layer lies.
void AddLayer(PxImage& picture, long w, long h, int left, int top)
{
    picture.LayerCreate(-1);
    std::unique_ptr<PxImage> pixels(Picture(w, h));
    PxImage* layer = picture.GetLayer(-1);
    layer->Copy(*pixels);
    layer->SetLeftTop(left, top, 0, 0);
}

// Flattens the eight numbers of a block so that one comparison covers them and shows both lists
// when it fails. The text strText is not among them; tests of loaders compare it on its own.
std::vector<int32_t> Ints(const ImageJobParams& p)
{
    return {p.p1, p.p2, p.p3, p.p4, p.p5, p.p6, p.p7, p.p8};
}

// One row of the table below: what to call and what must be recorded. The job is stated apart from
// the call because the two numbers can differ: command 32810 starts job 32809. The name becomes
// part of the test's name, so it must be unique and made of letters, digits or underscores.
struct StarterCase {
    const char* name;
    std::function<void(CommandDoc&)> start;
    int job;
    std::vector<int32_t> params;   // empty: the job has no parameter block
};

class Starters : public ::testing::TestWithParam<StarterCase> {};

TEST_P(Starters, StartTheirJobWithTheirValues)
{
    CommandDoc doc;
    doc.m_pImage = Picture(8, 8);
    GetParam().start(doc);
    // Stops the test here when nothing was started, since the lines below read jobs[0]. It also
    // fails a starter that starts two jobs.
    ASSERT_EQ(doc.jobs.size(), 1u);
    EXPECT_EQ(doc.jobs[0].id, GetParam().job);
    EXPECT_EQ(doc.jobs[0].hasParams, !GetParam().params.empty());
    if (doc.jobs[0].hasParams) {
        EXPECT_EQ(Ints(doc.jobs[0].p), GetParam().params);
    }
}

// The expected blocks pin units and slots. An angle travels in thousandths, 90.5 as 90500, and a
// gamma of 123 as 1230. Darken and Brighten share one job and differ in the sign of p1. Colour
// adjust sends only the triple its mode uses: mode 1 sends 40, 90, 50 and mode 0 sends 7, -8, 9.
// Argument order is not slot order: ColorReveal's 11, 12, 13, 14, 15, 6 land in p3, p4, p2, p7,
// p8, p1, with 1001 in p6.
INSTANTIATE_TEST_SUITE_P(
    Commands, Starters,
    ::testing::Values(
        StarterCase{"Darken", [](CommandDoc& d) { d.OnImageCommand(32810); }, 32809, {-20, 0, 0, 0, 0, -1, 0, 0}},
        StarterCase{"Brighten", [](CommandDoc& d) { d.OnImageCommand(32809); }, 32809, {20, 0, 0, 0, 0, -1, 0, 0}},
        StarterCase{"ContrastDown", [](CommandDoc& d) { d.OnImageCommand(32900); }, 32811, {0, -25, 0, 0, 0, -1, 0, 0}},
        StarterCase{"ContrastUp", [](CommandDoc& d) { d.OnImageCommand(32811); }, 32811, {0, 25, 0, 0, 0, -1, 0, 0}},
        StarterCase{"Negative", [](CommandDoc& d) { d.OnImageCommand(32777); }, 32777, {}},
        StarterCase{"Twirl", [](CommandDoc& d) { d.OnImageCommand(32906); }, 32906, {}},
        StarterCase{"RotateFromView", [](CommandDoc& d) { d.StartRotateJob(90.5); }, 32779, {90500, 1, 6, 0, 0, 0, 0, 0}},
        StarterCase{"Resample", [](CommandDoc& d) { d.StartResampleJob(300, 200, 5, 32819); }, 32794,
                    {300, 200, 5, 32819, 0, 0, 0, 0}},
        StarterCase{"ColorAdjustHsl", [](CommandDoc& d) { d.StartColorAdjustJob(1, 40, 90, 50, 7, 8, 9); }, 32808,
                    {1, 40, 90, 50, 0, 0, 0, 0}},
        StarterCase{"ColorAdjustRgb", [](CommandDoc& d) { d.StartColorAdjustJob(0, 40, 90, 50, 7, -8, 9); }, 32808,
                    {0, 7, -8, 9, 0, 0, 0, 0}},
        StarterCase{"Colorize", [](CommandDoc& d) { d.StartColorizeJob(2, 40, 90, 50, 7, 8, 9, 1001); }, 32761,
                    {2, 40, 90, 50, 0, 1001, 0, 0}},
        StarterCase{"Shadow", [](CommandDoc& d) { d.StartShadowJob(9, 5, 6, 125, RGB(1, 2, 3)); }, 33019,
                    {9, 5, 6, 125, int32_t(RGB(1, 2, 3)), 0, 0, 0}},
        StarterCase{"Saturation", [](CommandDoc& d) { d.StartSaturationJob(30, 2, 1001); }, 32858,
                    {30, 2, 0, 0, 0, 1001, 0, 0}},
        StarterCase{"Gamma", [](CommandDoc& d) { d.StartGammaJob(123, 0); }, 32863, {1230, 0, 0, 0, 0, 0, 0, 0}},
        StarterCase{"SoftLight", [](CommandDoc& d) { d.StartSoftLightJob(20, 200, 10, 1003); }, 32819,
                    {20, 200, 10, 0, 0, 1003, 0, 0}},
        StarterCase{"SoftSkin", [](CommandDoc& d) { d.StartSoftSkinJob(20, 0xC4DAF0, 30, 10, 1004); }, 32859,
                    {20, 0xC4DAF0, 30, 10, 0, 1004, 0, 0}},
        StarterCase{"ColorReveal", [](CommandDoc& d) { d.StartColorRevealJob(11, 12, 13, 14, 15, 6, 1001); }, 32860,
                    {6, 13, 11, 12, 0, 1001, 14, 15}},
        StarterCase{"SoftFocus", [](CommandDoc& d) { d.StartSoftFocusJob(11, 12, 13, 14, 15, 8, 1005); }, 32849,
                    {8, 13, 11, 12, 0, 1005, 14, 15}},
        StarterCase{"AutoColor", [](CommandDoc& d) { d.StartAutoColorJob(); }, 32892, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageCommands, EveryCommandWithoutValuesStartsTheJobOfItsNumber)
{
    // The commands that start a job of their own number with no values, written out here so
    // that a number dropped from or added to the program's own list shows.
    static constexpr int kPlain[] = {
        32774, 32775, 32777, 32778, 32812, 32813, 32814, 32815, 32816, 32817, 32818,
        32855, 32856, 32864, 32865, 32889, 32890, 32891, 32894, 32895, 32896, 32897,
        32898, 32901, 32904, 32905, 32906, 32907, 32909, 32911, 32912, 32914,
    };
    for (int command : kPlain) {
        // A fresh document for each command keeps the count at one and stops a job of one command
        // from hiding that the next started nothing.
        CommandDoc doc;
        doc.m_pImage = Picture(8, 8);
        EXPECT_TRUE(IsPlainImageCommand(command)) << command;
        doc.OnImageCommand(command);
        ASSERT_EQ(doc.jobs.size(), 1u) << command;
        EXPECT_EQ(doc.jobs[0].id, command);
        EXPECT_FALSE(doc.jobs[0].hasParams) << command;
        EXPECT_TRUE(FindImageJob(command)) << command;   // the worker knows the job
    }
    // The loop above finds a number missing from the program's list, but not one added to it; the
    // equal sizes do.
    EXPECT_EQ(std::size(kPlainImageCommands), std::size(kPlain));

    // Commands with values, other document commands and job numbers no menu starts plainly.
    for (int command : {32809, 32810, 32811, 32900, 32779, 32794, 32808, 32863, 32850, 32761, 32799, 32820}) {
        CommandDoc doc;
        doc.m_pImage = Picture(8, 8);
        EXPECT_FALSE(IsPlainImageCommand(command)) << command;
        // The other numbers are only checked against the list, as some of them rightly start jobs:
        // 32809 starts one with values. These four must start nothing when sent as commands.
        if (command == 32850 || command == 32761 || command == 32799 || command == 32820) {
            doc.OnImageCommand(command);
            EXPECT_TRUE(doc.jobs.empty()) << command;
        }
    }
}

TEST(ImageCommands, RotateDialogValuesBecomeTheJob)
{
    CommandDoc doc;
    doc.OnRotate();   // no picture: no dialog
    EXPECT_EQ(doc.dialogs, 0);
    doc.m_pImage = Picture(8, 8);
    RotateDlgValues shown;
    doc.rotate = [&](RotateDlgValues& v) {
        // Copied before the edits below, so the checks after the call see the values the dialog
        // opened with, not the answer.
        shown = v;
        v.fAngle = -45.25f;
        v.nMethod = 3;
        v.nOverflow = 4;
        v.bKeepSize = TRUE;
        return true;
    };
    doc.OnRotate();
    EXPECT_FLOAT_EQ(shown.fAngle, 12.345f);
    EXPECT_EQ(shown.nMethod, 1);
    ASSERT_EQ(doc.jobs.size(), 1u);
    // The angle -45.25 becomes -45250 thousandths, followed by the method 3, the overflow 4 and
    // the keep-size flag as 1.
    EXPECT_EQ(Ints(doc.jobs[0].p), (std::vector<int32_t>{-45250, 3, 4, 1, 0, 0, 0, 0}));

    // Cancelled, or an angle no job can carry: nothing starts.
    doc.rotate = [](RotateDlgValues&) { return false; };
    doc.OnRotate();
    // In thousandths this angle would be 1e13, far beyond the 2147483647 an int32_t holds, so the
    // answer must be refused although the dialog said OK.
    doc.rotate = [](RotateDlgValues& v) { return v.fAngle = 1e10f, true; };
    doc.OnRotate();
    EXPECT_EQ(doc.jobs.size(), 1u);
}

TEST(ImageCommands, ResizeWorksOnTheSelectedLayerOrThePicture)
{
    CommandDoc doc;
    doc.m_pImage = Picture(100, 60);
    ResizeDlgValues shown;
    // The hook holds this by reference, so changing it later changes the next answer without a new
    // hook.
    float factor = -0.5f;
    doc.resize = [&](ResizeDlgValues& v) {
        shown = v;
        v.nMode = 1;
        v.fFactor = factor;
        v.nMethod = 4;
        return true;
    };
    doc.OnResize();
    EXPECT_EQ(shown.nSrcWidth, 100u);
    EXPECT_EQ(shown.nSrcHeight, 60u);
    EXPECT_EQ(shown.nWidth, 100u);
    EXPECT_EQ(shown.nBpp, 24);
    EXPECT_EQ(shown.nDibSize, doc.m_pImage->GetSize());
    EXPECT_FLOAT_EQ(shown.fFactor, 2.0f);
    EXPECT_FLOAT_EQ(shown.fRatio, 100.0f / 60.0f);
    ASSERT_EQ(doc.jobs.size(), 1u);
    // Mode 1 scales by the size of the factor and ignores its sign: 100 x 60 times 0.5 is 50 x 30,
    // with the method 4 in p3.
    EXPECT_EQ(Ints(doc.jobs[0].p), (std::vector<int32_t>{50, 30, 4, 0, 0, 0, 0, 0}));   // |-0.5|

    AddLayer(*doc.m_pImage, 40, 20, 0, 0);
    // From here the 40 x 20 layer is the source instead of the 100 x 60 picture, so the factor 2
    // must give 80 x 40 and not 200 x 120.
    doc.m_pImage->SetSelLayerID(0);
    factor = 2;
    doc.OnResize();
    ASSERT_EQ(doc.jobs.size(), 2u);
    EXPECT_EQ(doc.jobs[1].p.p1, 80);
    EXPECT_EQ(doc.jobs[1].p.p2, 40);

    // By width and height; a size of nothing or beyond an int starts nothing.
    doc.resize = [](ResizeDlgValues& v) { return v.nMode = 0, v.nWidth = 33, v.nHeight = 22, v.nMethod = 7, true; };
    doc.OnResize();
    ASSERT_EQ(doc.jobs.size(), 3u);
    // Mode 0 takes the typed numbers as they are: 33 x 22 does not keep the layer's 2 : 1 shape
    // and still passes.
    EXPECT_EQ(Ints(doc.jobs[2].p), (std::vector<int32_t>{33, 22, 7, 0, 0, 0, 0, 0}));
    // For the 40 x 20 layer, 0.001 gives 0.04 x 0.02, which is no pixel at all, and 1e12 gives a
    // width no int can hold.
    for (float bad : {0.001f, 1e12f}) {
        doc.resize = [bad](ResizeDlgValues& v) { return v.nMode = 1, v.fFactor = bad, true; };
        doc.OnResize();
    }
    EXPECT_EQ(doc.jobs.size(), 3u);

    // A selected layer without pixels: no fallback to another layer, no dialog.
    doc.m_pImage->LayerCreate(-1);
    // The layer just added has index 1 and was given no pixels, while layer 0 still has some that
    // a fallback would find.
    doc.m_pImage->SetSelLayerID(1);
    const int dialogs = doc.dialogs;
    doc.OnResize();
    EXPECT_EQ(doc.dialogs, dialogs);
}

// Gives each loading test a 40 x 30 picture without layers and a shell that collects messages.
struct LoaderFixture : ::testing::Test {
    CommandDoc doc;
    MessageShell shell;
    LoaderFixture()
    {
        SetDocShell(&shell);
        doc.m_pImage = Picture(40, 30);
    }
    // The shell is set for the whole program while this one is a member of the fixture. Taking it
    // back here, before the members are destroyed, keeps later tests from reaching a dead object.
    ~LoaderFixture() override { SetDocShell(nullptr); }
};

TEST_F(LoaderFixture, LoadersCarryThePathAndItsFormat)
{
    // Something must be selected first, or the check for -1 after loading the frame would pass
    // without the loader clearing the selection.
    doc.m_pImage->SetSelLayerID(0);
    doc.LoadFrameLayer("/x/frame.png");
    EXPECT_EQ(doc.m_pImage->GetSelLayerID(), -1);
    // The upper-case ending checks that the format is found whatever the case: .JPG must give 3,
    // as expected below.
    doc.ReplaceBackground("/x/back.JPG");
    doc.LoadForeground("/x/fore.tvk");
    doc.ApplyFrameTemplate("/x/t.tvk");
    struct Expect {
        int id;
        const char* path;
        int format;
    };
    const Expect expected[] = {{32770, "/x/frame.png", 4}, {32762, "/x/back.JPG", 3}, {32763, "/x/fore.tvk", 20},
                               {33085, "/x/t.tvk", 20}};
    ASSERT_EQ(doc.jobs.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(doc.jobs[i].id, expected[i].id);
        EXPECT_EQ(doc.jobs[i].p.strText, expected[i].path);
        EXPECT_EQ(doc.jobs[i].p.p2, expected[i].format);
    }
}

TEST_F(LoaderFixture, MaskNeedsASelectedLayer)
{
    doc.m_pImage->SetSelLayerID(-1);
    doc.ApplyLayerMask("/x/mask.png");
    EXPECT_TRUE(doc.jobs.empty());
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0], "给图层添加蒙板,请先选择是哪个图层");

    // The picture has no layers at all here, so the starter decides by the selected number alone;
    // a job is started for it.
    doc.m_pImage->SetSelLayerID(0);
    doc.ApplyLayerMask("/x/mask.png");
    ASSERT_EQ(doc.jobs.size(), 1u);
    EXPECT_EQ(doc.jobs[0].id, 33035);
    EXPECT_EQ(doc.jobs[0].p.p2, 4);
}

TEST_F(LoaderFixture, PlacingResetsTheToolAtOnce)
{
    doc.m_nToolMode = TOOL_INSERT_DECORATION;
    doc.PlacePicture("/x/a.png", 5, 6, 2, TRUE, 1, 70, 80);
    ASSERT_EQ(doc.jobs.size(), 1u);
    EXPECT_EQ(doc.jobs[0].id, 32769);
    // After the empty p1 come the format 4 for .png, the place 5, 6, then 2, 1 and 70, 80. The
    // TRUE is not in the block: it shows in the document, which drops the remembered path and goes
    // back to the select tool before any job has run.
    EXPECT_EQ(Ints(doc.jobs[0].p), (std::vector<int32_t>{0, 4, 5, 6, 2, 1, 70, 80}));
    EXPECT_EQ(doc.GetLastPlacedPath(), "");
    EXPECT_EQ(doc.m_nToolMode, TOOL_SELECT);

    doc.m_nToolMode = TOOL_INSERT_DECORATION;
    // With FALSE the path and the tool stay, so the same picture can be placed again.
    doc.PlacePicture("/x/b.png", 0, 0, -1, FALSE, 0, 0, 0);
    EXPECT_EQ(doc.GetLastPlacedPath(), "/x/b.png");
    EXPECT_EQ(doc.m_nToolMode, TOOL_INSERT_DECORATION);

    // Without a picture the path is kept and nothing starts.
    delete doc.m_pImage;
    // Cleared by hand after the delete, so that the document sees "no picture" and not a pointer
    // to freed memory.
    doc.m_pImage = nullptr;
    doc.PlacePicture("/x/c.png", 0, 0, -1, TRUE, 0, 0, 0);
    EXPECT_EQ(doc.GetLastPlacedPath(), "/x/c.png");
    // Both jobs come from the two calls above; the third added none.
    EXPECT_EQ(doc.jobs.size(), 2u);
}

TEST_F(LoaderFixture, GifNeedsActualSizeAndAGifPath)
{
    doc.SetZoom(1.1f);
    doc.AddGifAnimation("/x/anim.gif", 7, 9, TRUE);
    EXPECT_TRUE(doc.jobs.empty());
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0], "添加Gif动画时,必须当前视图比例为1:1 确定后将自动调整,请重新单击!");
    // The refused call itself sets the zoom to 1:1, so the calls below get past the zoom check and
    // a refusal there is due to the path.
    EXPECT_EQ(doc.m_fZoom, 1.0f);

    doc.AddGifAnimation("/x/still.png", 7, 9, TRUE);
    EXPECT_TRUE(doc.jobs.empty());

    doc.m_pGifImage = Picture(4, 4);   // the animation inserted before
    doc.AddGifAnimation("/x/anim.gif", 7, 9, TRUE);
    // The earlier animation is dropped when the new one is started, not when its job ends: no job
    // runs in this document.
    EXPECT_EQ(doc.m_pGifImage, nullptr);
    ASSERT_EQ(doc.jobs.size(), 1u);
    EXPECT_EQ(doc.jobs[0].id, 33041);
    EXPECT_EQ(doc.jobs[0].p.strText, "/x/anim.gif");
    EXPECT_EQ(Ints(doc.jobs[0].p), (std::vector<int32_t>{0, 2, 7, 9, 0, 0, 0, 0}));
    EXPECT_EQ(doc.m_nToolMode, TOOL_SELECT);
}

TEST(ImageCommands, AddLayerFromImageCopiesAtTheSourcePlace)
{
    CommandDoc doc;
    doc.m_pImage = Picture(40, 30);
    AddLayer(*doc.m_pImage, 5, 5, 0, 0);
    doc.m_fZoom = 0;
    std::unique_ptr<PxImage> source(Picture(12, 10));
    // The source carries a shown size of 30 x 30 besides its place. The new layer must take over
    // the place only, with its shown size back at 0 and its zoom at 1.
    source->SetLeftTop(7, 8, 30, 30);
    // The picture already has layer 0, so the returned index of the new one is 1.
    EXPECT_EQ(doc.AddLayerFromImage(source.get()), 1);
    ASSERT_EQ(doc.m_pImage->GetNumLayers(), 2);
    PxImage* layer = doc.m_pImage->GetLayer(1);
    int left = 0, top = 0;
    layer->GetLeftTop(left, top);
    EXPECT_EQ(left, 7);
    EXPECT_EQ(top, 8);
    EXPECT_EQ(layer->GetInfo().nShowWidth, 0);
    EXPECT_EQ(layer->GetInfo().nShowHeight, 0);
    EXPECT_EQ(layer->GetShowZoom(), 1.0);
    EXPECT_EQ(doc.m_fZoom, 1.0f);
    EXPECT_EQ(doc.m_pImage->GetSelLayerID(), 1);
    // Compare returns an empty text for equal pictures and otherwise says where they differ, so a
    // failure prints the difference.
    EXPECT_EQ(codectest::Compare(codectest::OurPixels(*source), codectest::OurPixels(*layer)), "");
    EXPECT_TRUE(doc.jobs.empty());
}

// ---- Rounds of real jobs ----

// The rounds' view: the rectangle of their 32 x 24 picture, fixed.
class RoundView : public StillView {
public:
    using StillView::StillView;
    RECT GetImageRect() override { return RECT{0, 0, 32, 24}; }
};

// Supplies the view that real jobs ask for. The two notices are ignored because the tests poll for
// the end of a job instead of waiting for a message.
class RoundHost : public CJobHost {
public:
    explicit RoundHost(CPictureDoc& doc) : view(doc) {}
    CDocView* JobView() override { return &view; }
    void PostJobStarted(bool) override {}
    void PostJobDone() override {}
    RoundView view;
};

// A document whose jobs really run on the worker. The host is declared after the document because
// it is built from it, and so it is also destroyed first.
struct RoundFixture : ::testing::Test {
    CommandDoc doc;
    RoundHost host{doc};
    std::unique_ptr<PxImage> original;
    RoundFixture()
    {
        doc.m_pImage = Picture(32, 24);
        original.reset(Picture(32, 24));
        RegisterJobHost(&doc, &host);
    }
    ~RoundFixture() override
    {
        // Jobs are cancelled before the host is unregistered, and both happen before the members
        // go, so that no job is left using the view or the document.
        CancelImageJobs(&doc);
        UnregisterJobHost(&doc, &host);
    }
    // Polls for at most 4000 waits of 5 ms, about 20 seconds. The ASSERT leaves only this helper:
    // after a timeout the test is marked failed but its next lines still run.
    void WaitIdle()
    {
        for (int i = 0; i < 4000 && IsJobRunning(&doc); ++i)
            std::this_thread::sleep_for(5ms);
        ASSERT_FALSE(IsJobRunning(&doc));
    }
    std::string SameAs(const PxImage& expected, const PxImage& actual)
    {
        return codectest::Compare(codectest::OurPixels(expected), codectest::OurPixels(actual), 0, true);
    }
    // The original with brightness and gamma applied once, as the jobs do it.
    std::unique_ptr<PxImage> Once(const std::function<void(PxImage&)>& op)
    {
        // Starts from a freshly generated picture rather than the document's, which previews may
        // have changed already.
        std::unique_ptr<PxImage> copy(Picture(32, 24));
        op(*copy);
        return copy;
    }
};

TEST_F(RoundFixture, LiveEffectPreviewsCancelAndKeep)
{
    doc.m_pEffectBackup = new PxImage(*doc.m_pImage);
    doc.StartSoftLightJob(30, 200, 20, PHASE_PREVIEW);
    WaitIdle();
    auto preview = std::make_unique<PxImage>(*doc.m_pImage);
    // Without this check an effect that did nothing would pass every comparison below.
    EXPECT_NE(SameAs(*original, *doc.m_pImage), "");
    ASSERT_NE(doc.m_pPreviewBackup, nullptr);
    // A second preview with the same values starts from the saved state: no accumulation.
    doc.StartSoftLightJob(30, 200, 20, PHASE_PREVIEW);
    WaitIdle();
    EXPECT_EQ(SameAs(*preview, *doc.m_pImage), "");

    // Cancelled: a run that changes nothing over the effect backup, which is dropped.
    doc.StartSoftLightJob(0, 0, 0, PHASE_RESTORE_DROP);
    WaitIdle();
    // With all strengths at 0 the run adds nothing, so what is left is the effect backup itself,
    // equal to the original.
    EXPECT_EQ(SameAs(*original, *doc.m_pImage), "");
    EXPECT_EQ(doc.m_pEffectBackup, nullptr);
    EXPECT_FALSE(doc.m_bEffectCommitPending);

    // Kept: run from the effect backup, which stays for the commit.
    delete doc.m_pPreviewBackup;
    doc.m_pPreviewBackup = nullptr;
    doc.m_pEffectBackup = new PxImage(*doc.m_pImage);
    doc.StartSoftLightJob(30, 200, 20, PHASE_PREVIEW);
    // Started without waiting for the preview before it. The result must still equal a single
    // application, so the final run has to begin at the effect backup and not at whatever the
    // preview left.
    doc.StartSoftLightJob(30, 200, 20, PHASE_RESTORE_KEEP);
    WaitIdle();
    EXPECT_EQ(SameAs(*preview, *doc.m_pImage), "");
    EXPECT_NE(doc.m_pEffectBackup, nullptr);
    EXPECT_TRUE(doc.m_bEffectCommitPending);   // the next act commits it first
    EXPECT_EQ(doc.GetUndoLevel(), 0);   // phases push no undo step
}

// Records the waits handed to it; before the work it runs what the test set (which lets the
// held job go).
class WaitingShell : public MessageShell {
public:
    std::vector<WorkKind> waits;
    std::function<void()> beforeWork;
    // The order matters: the hook lets the held job go, and only then can the work, which waits
    // for that job, come to an end. The other way round the two would wait for each other for
    // good.
    void WaitForWork(WorkKind kind, std::function<void()> work) override
    {
        waits.push_back(kind);
        if (beforeWork)
            beforeWork();
        work();
    }
};

TEST_F(RoundFixture, UndoDuringAKeptEffectsFinalRunWaitsThroughTheShellAndUndoesTheEffect)
{
    WaitingShell shell;
    SetDocShell(&shell);
    doc.PushUndo();   // the step an effect's reduction keeps: the picture before the effect
    doc.m_pEffectBackup = new PxImage(*doc.m_pImage);
    // The final run cannot take the picture until the shell's wait lets it go.
    bool held = true;
    // Taken on the test's thread. The hook below runs on the same thread, inside doc.Undo(), so
    // the lock is released by the thread that holds it.
    doc.m_jobMutex.lock();
    shell.beforeWork = [&] {
        doc.m_jobMutex.unlock();
        held = false;
    };
    doc.StartSoftLightJob(30, 200, 20, PHASE_RESTORE_KEEP);
    // The flag is set as soon as the final run is started; the run cannot have finished, as the
    // lock is still held here.
    ASSERT_TRUE(doc.m_bEffectCommitPending);
    EXPECT_TRUE(doc.IsBusy());
    EXPECT_TRUE(doc.CanUndo());
    doc.Undo();
    // If Undo came back without going through the shell, the hook never ran. The lock is then
    // released here so that the job can end and the test fails on its checks instead of hanging.
    if (held)
        doc.m_jobMutex.unlock();
    SetDocShell(nullptr);
    // Exactly one wait, and of the effect kind: the undo goes through the shell once and tells it
    // what it is waiting for.
    EXPECT_EQ(shell.waits, std::vector<CDocShell::WorkKind>{CDocShell::WorkKind::Effect});
    EXPECT_FALSE(doc.m_bEffectCommitPending);
    // PushUndo made the level 1, and the undo used that step. It had to wait for the run first, or
    // there would be no finished picture for Redo to bring back.
    EXPECT_EQ(doc.GetUndoLevel(), 0);
    EXPECT_EQ(SameAs(*original, *doc.m_pImage), "");
    // Redo brings the picture the run made, and undo takes it back again.
    doc.Redo();
    EXPECT_EQ(doc.GetUndoLevel(), 1);
    EXPECT_NE(SameAs(*original, *doc.m_pImage), "");
    doc.Undo();
    EXPECT_EQ(SameAs(*original, *doc.m_pImage), "");
}

TEST_F(RoundFixture, LevelsPreviewsStartFromTheBackupAndCancelUndoes)
{
    // Previews follow each other faster than they end: each one replaces the one before.
    doc.levels = [&](float gamma) {
        EXPECT_FLOAT_EQ(gamma, 123.0f);
        // Three previews are started while the dialog is still open, with no wait between them.
        // The false below then cancels, which must leave neither a changed picture, nor an undo
        // step, nor a preview backup.
        doc.PreviewGamma(250);
        doc.PreviewLevels(30, 220, 0, 255);
        doc.PreviewGamma(180);
        return false;
    };
    doc.OnLevels();
    // The dialog call can return while its last job is still running on the worker, so the pixels
    // may be compared only after this.
    WaitIdle();
    EXPECT_EQ(SameAs(*original, *doc.m_pImage), "");
    EXPECT_EQ(doc.GetUndoLevel(), 0);
    EXPECT_EQ(doc.m_pPreviewBackup, nullptr);

    doc.levels = [&](float) {
        doc.PreviewGamma(250);
        doc.PreviewGamma(180);
        return true;
    };
    doc.OnLevels();
    WaitIdle();
    // Slider values are hundredths: 180 is a gamma of 1.8. The expected picture has 1.8 applied
    // once to the original; had the second preview built on the first, 2.5 would show in it too.
    EXPECT_EQ(SameAs(*Once([](PxImage& p) { p.Gamma(1.8f); }), *doc.m_pImage), "");
    // Two previews and the OK together make one undo step.
    EXPECT_EQ(doc.GetUndoLevel(), 1);
    EXPECT_EQ(doc.m_pPreviewBackup, nullptr);
}

TEST_F(RoundFixture, ColorAdjustCancelRestoresTheLayer)
{
    AddLayer(*doc.m_pImage, 16, 12, 3, 4);
    doc.m_pImage->SetSelLayerID(0);
    PxImage* layer = doc.m_pImage->GetLayer(0);
    // A deep copy, needed because the job changes the layer's own pixels, to which the pointer
    // above leads.
    auto before = std::make_unique<PxImage>(*layer);
    PxImage* seenTarget = nullptr;
    doc.colorAdjust = [&](PxImage* target, PxImage* backup) {
        seenTarget = target;
        EXPECT_EQ(SameAs(*before, *backup), "");
        // Stands for a slider moved in the open dialog: a real job on the layer, in mode 0 with
        // the changes 120, -60 and 30. The false that follows must take it back.
        doc.StartColorAdjustJob(0, 0, 0, 0, 120, -60, 30);
        return false;
    };
    doc.OnColorAdjust();
    WaitIdle();
    // The dialog was given the selected layer itself and not a copy, so the last check, through
    // the same pointer, sees what the cancel restored.
    EXPECT_EQ(seenTarget, layer);
    EXPECT_EQ(SameAs(*before, *layer), "");
}

}  // namespace
