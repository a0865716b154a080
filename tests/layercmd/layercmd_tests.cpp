// The document's layer commands without a display: layer order, deleting, converting and
// merging layers, fitting the canvas to a frame, the image-adjust document, the collage
// layouts of the insertion, the picture watermark, and when the commands are enabled.
#include "CLayerCompositor.h"
#include "CPictureDoc.h"
#include "CPictureDocLayers.h"
#include "ImageJob.h"
#include "PxImage.h"
#include "support/CodecTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct PlacedJob {
    int id;
    ImageJobParams p;
};

// A view whose geometry the test sets; points map to picture pixels one to one.
class StubView : public CDocView {
public:
    RECT image{0, 0, 500, 400};
    POINT scroll{0, 0};
    SIZE extent{0, 0};
    bool canFlatten = false;
    int resets = 0;
    bool HasWindow() const override { return true; }
    void ResetSelection() override { ++resets; }
    RECT GetImageRect() override { return image; }
    RECT selection{};
    RECT GetSelectionRect() const override { return selection; }
    void SetSelectionRect(const RECT&) override {}
    POINT GetScrollPosition() const override { return scroll; }
    POINT ViewToImage(POINT p) const override { return POINT{p.x - image.left, p.y - image.top}; }
    void UpdateBrushCursor() override {}
    bool FlattenToImage(PxImage& target) override { return canFlatten && FlattenPicture(*doc->m_pImage, target); }
    SIZE GetScrollExtent() const override { return extent; }
    CPictureDoc* doc = nullptr;
};

// A document that records its view updates and the jobs its commands start.
struct LayerDoc : CPictureDoc {
    StubView view;
    bool withView = true;
    std::vector<int> hints;
    std::vector<PlacedJob> jobs;
    std::string folder;
    LayerDoc() { view.doc = this; }
    std::vector<CDocView*> GetDocViews() override
    {
        if (withView)
            return {&view};
        return {};
    }
    void UpdateViews(int hint) override { hints.push_back(hint); }
    void OnImageJobStarting(int command, const ImageJobParams* params) override
    {
        jobs.push_back(PlacedJob{command, params ? *params : ImageJobParams{}});
    }
    std::string WatermarkFolder() const override { return folder; }
};

// Answers the calls the layer commands make of the main frame.
class LayerShell : public CSilentShell {
public:
    std::vector<std::string> messages;
    RECT client{0, 0, 0, 0};
    std::vector<std::unique_ptr<LayerDoc>> opened;
    std::vector<int> pages;
    void MessageBox(const std::string& text) override { messages.push_back(text); }
    bool GetMDIClientRect(RECT& out) override
    {
        out = client;
        return client.right > client.left;
    }
    CPictureDoc* OpenNewDocument() override
    {
        opened.push_back(std::make_unique<LayerDoc>());
        return opened.back().get();
    }
    void ShowResourcePage(int page) override { pages.push_back(page); }
};

PxImage* Picture(long w, long h, RGBQUAD colour = RGBQUAD{10, 20, 30, 0})
{
    auto* img = new PxImage(DWORD(w), DWORD(h), 24);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            img->SetPixelColor(x, y, colour);
    return img;
}

// A layer told apart from the others by its width.
PxImage* AddLayer(PxImage& picture, long w, long h, int left = 0, int top = 0, RGBQUAD colour = {10, 20, 30, 0})
{
    picture.LayerCreate(-1);
    std::unique_ptr<PxImage> pixels(Picture(w, h, colour));
    PxImage* layer = picture.GetLayer(-1);
    layer->Copy(*pixels);
    layer->SetLeftTop(left, top, 0, 0);
    return layer;
}

std::vector<long> Widths(const PxImage& picture)
{
    std::vector<long> widths;
    for (long i = 0; i < picture.GetNumLayers(); ++i)
        widths.push_back(long(picture.GetLayer(i)->GetWidth()));
    return widths;
}

struct Fixture : ::testing::Test {
    LayerShell shell;
    LayerDoc doc;
    void SetUp() override { SetDocShell(&shell); }
    void TearDown() override { SetDocShell(nullptr); }
    // A design without own pixels and layers 1, 2, 3 pixels wide.
    void ThreeLayers(long selected, long frame = -1)
    {
        doc.m_pImage = new PxImage(DWORD(100), DWORD(80), 24, 0, false);
        for (long w = 1; w <= 3; ++w)
            AddLayer(*doc.m_pImage, w, 4);
        doc.m_pImage->SetSelLayerID(selected);
        doc.m_pImage->SetFrameLayer(frame);
    }
};

struct OrderCase {
    const char* name;
    int command;
    long selected;
    long frame;
    std::vector<long> order;   // widths bottom to top afterwards
    long selectedAfter;
    long frameAfter;
};

class LayerOrder : public Fixture, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(LayerOrder, MovesTheSelectedLayerAndKeepsTheFrameOnItsLayer)
{
    const OrderCase& c = GetParam();
    ThreeLayers(c.selected, c.frame);
    const bool moves = c.order != std::vector<long>{1, 2, 3};
    EXPECT_EQ(doc.IsLayerCommandEnabled(c.command), moves);
    doc.RunLayerCommand(c.command);
    EXPECT_EQ(Widths(*doc.m_pImage), c.order);
    EXPECT_EQ(doc.m_pImage->GetSelLayerID(), c.selectedAfter);
    EXPECT_EQ(doc.m_pImage->GetFrameLayer(), c.frameAfter);
    EXPECT_EQ(doc.hints.size(), moves ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, LayerOrder,
    ::testing::Values(OrderCase{"BottomOfBottomStays", LCMD_LAYER_TO_BOTTOM, 0, -1, {1, 2, 3}, 0, -1},
                      OrderCase{"TopOfTopStays", LCMD_LAYER_TO_TOP, 2, -1, {1, 2, 3}, 2, -1},
                      OrderCase{"UpOfTopStays", LCMD_LAYER_UP, 2, -1, {1, 2, 3}, 2, -1},
                      OrderCase{"NoSelectionStays", LCMD_LAYER_DOWN, -1, -1, {1, 2, 3}, -1, -1},
                      OrderCase{"ToBottom", LCMD_LAYER_TO_BOTTOM, 2, 0, {3, 1, 2}, 0, 1},
                      OrderCase{"Down", LCMD_LAYER_DOWN, 2, 2, {1, 3, 2}, 1, 1},
                      OrderCase{"ToTop", LCMD_LAYER_TO_TOP, 0, 1, {2, 3, 1}, 2, 0},
                      OrderCase{"Up", LCMD_LAYER_UP, 0, -1, {2, 1, 3}, 1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Fixture, DeletingEmptiesAFilledPlaceholderAndKeepsTheFrameIndexOnItsLayer)
{
    // A filled placeholder keeps its shape and becomes empty.
    ThreeLayers(1, 2);
    PxImage* slot = doc.m_pImage->GetLayer(1);
    const POINT shape[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    slot->SetPathPoints(shape, 4);
    doc.RunLayerCommand(LCMD_DELETE_IMAGE);
    EXPECT_EQ(doc.m_pImage->GetNumLayers(), 3);
    EXPECT_FALSE(doc.m_pImage->GetLayer(1)->IsValid());
    EXPECT_EQ(doc.m_pImage->GetLayer(1)->GetPathPointCount(), 4);
    EXPECT_TRUE(doc.CanUndo());
    EXPECT_GT(doc.view.resets, 0);

    // An ordinary layer below the frame: the frame index follows its layer down.
    doc.m_pImage->SetSelLayerID(0);
    doc.RunLayerCommand(LCMD_DELETE_IMAGE);
    EXPECT_EQ(Widths(*doc.m_pImage), (std::vector<long>{2, 3}));
    EXPECT_EQ(doc.m_pImage->GetFrameLayer(), 1);
    EXPECT_EQ(doc.m_pImage->GetSelLayerID(), 0);   // left as it was

    // The frame layer itself: no frame remains.
    doc.m_pImage->SetSelLayerID(1);
    doc.RunLayerCommand(LCMD_DELETE_IMAGE);
    EXPECT_EQ(doc.m_pImage->GetNumLayers(), 1);
    EXPECT_EQ(doc.m_pImage->GetFrameLayer(), -1);

    // Out of range: nothing, no undo step.
    const int level = doc.GetUndoLevel();
    doc.m_pImage->SetSelLayerID(5);
    doc.RunLayerCommand(LCMD_DELETE_IMAGE);
    EXPECT_EQ(doc.m_pImage->GetNumLayers(), 1);
    EXPECT_EQ(doc.GetUndoLevel(), level);
}

TEST_F(Fixture, FrameConversions)
{
    // Selected layer to frame while another is the frame: the old one becomes ordinary at
    // (0, 0) in its natural size.
    ThreeLayers(2, 0);
    doc.m_fZoom = 0.5f;
    doc.m_pImage->GetLayer(0)->SetLeftTop(7, 8, 20, 30);
    doc.m_pImage->GetLayer(2)->SetLeftTop(5, 6, 0, 0);
    doc.RunLayerCommand(LCMD_LAYER_TO_FRAME);
    const PxImageInfo& old = doc.m_pImage->GetLayer(0)->GetInfo();
    EXPECT_EQ(doc.m_pImage->GetFrameLayer(), 2);
    EXPECT_EQ((std::vector<int>{old.nLeft, old.nTop, old.nShowWidth, old.nShowHeight}), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(doc.m_pImage->GetLayer(0)->GetShowZoom(), 0.5);
    EXPECT_EQ(doc.m_pImage->GetLayer(2)->GetInfo().nLeft, 0);

    // Frame back to a layer: selected.
    doc.m_pImage->SetSelLayerID(0);
    doc.RunLayerCommand(LCMD_FRAME_TO_LAYER);
    EXPECT_EQ(doc.m_pImage->GetFrameLayer(), -1);
    EXPECT_EQ(doc.m_pImage->GetSelLayerID(), 2);

    // Deleting the frame layer: an undo step, the layer gone.
    doc.m_pImage->SetFrameLayer(1);
    doc.RunLayerCommand(LCMD_DELETE_FRAME_LAYER);
    EXPECT_EQ(Widths(*doc.m_pImage), (std::vector<long>{1, 3}));
    EXPECT_EQ(doc.m_pImage->GetFrameLayer(), -1);
    EXPECT_TRUE(doc.CanUndo());
    EXPECT_EQ(doc.hints.back(), HINT_IMAGE_REPLACED);
}

TEST_F(Fixture, MergingLeavesOnePictureWithoutLayersInOneUndoStep)
{
    for (bool viewFlattens : {true, false}) {
        LayerDoc d;
        d.view.canFlatten = viewFlattens;
        d.m_pImage = new PxImage(DWORD(6), DWORD(4), 24, 0, false);
        AddLayer(*d.m_pImage, 2, 2, 3, 1, RGBQUAD{0, 0, 255, 0});   // red at (3..4, 1..2)
        d.RunLayerCommand(LCMD_MERGE_LAYERS);
        ASSERT_TRUE(d.m_pImage->IsValid());
        EXPECT_EQ(d.m_pImage->GetNumLayers(), 0);
        EXPECT_EQ(d.m_pImage->GetWidth(), 6u);
        EXPECT_EQ(d.GetUndoLevel(), 1);
        // Rows count from the bottom: picture row 1 is row 2 of the pixels.
        const RGBQUAD red = d.m_pImage->GetPixelColor(3, 2);
        const RGBQUAD white = d.m_pImage->GetPixelColor(0, 0);
        EXPECT_EQ((std::vector<int>{red.rgbRed, red.rgbGreen, red.rgbBlue}), (std::vector<int>{255, 0, 0}));
        EXPECT_EQ((std::vector<int>{white.rgbRed, white.rgbGreen, white.rgbBlue}), (std::vector<int>{255, 255, 255}));
    }
}

// ---- 合并脸部 and 整体合并 keep the look of the design ----

// A gold photo frame of eight pieces with soft inner edges, worn outside the photo.
PxImage* GoldFrame()
{
    auto* frame = new PxImage();
    frame->ResizeHeader(30, 30);
    PxFrameGeometry& g = frame->GetFrameGeometry();
    g.rcTopLeft = RECT{0, 0, 8, 8};
    g.rcTop = RECT{8, 0, 22, 6};
    g.rcTopRight = RECT{22, 0, 30, 8};
    g.rcRight = RECT{24, 8, 30, 22};
    g.rcBottomRight = RECT{22, 22, 30, 30};
    g.rcBottom = RECT{8, 24, 22, 30};
    g.rcBottomLeft = RECT{0, 22, 8, 30};
    g.rcLeft = RECT{0, 8, 6, 22};
    g.rcInset = RECT{5, 5, 5, 5};
    for (int i = 0; i < 8; ++i) {
        const RECT& r = i == 0 ? g.rcTopLeft : i == 1 ? g.rcTop : i == 2 ? g.rcTopRight : i == 3 ? g.rcRight
                      : i == 4 ? g.rcBottomRight : i == 5 ? g.rcBottom : i == 6 ? g.rcBottomLeft : g.rcLeft;
        const bool corner = i % 2 == 0;
        PxImage* piece = AddLayer(*frame, r.right - r.left, r.bottom - r.top, 0, 0,
                                  corner ? RGBQUAD{40, 90, 230, 0} : RGBQUAD{30, 170, 212, 0});
        piece->AlphaCreate(255);
        for (long x = 0; x < long(piece->GetWidth()); ++x)
            piece->AlphaSet(x, 0, BYTE(60 + 20 * (x % 8)));   // a soft edge
    }
    return frame;
}

// A photo of a pattern, laid out in the box with the gold frame around it.
void AddFramedPhoto(PxImage& design, const RECT& box, int seed)
{
    PxImage* photo = AddLayer(design, 50, 40, int(box.left), int(box.top));
    for (long y = 0; y < 40; ++y)
        for (long x = 0; x < 50; ++x)
            photo->SetPixelColor(x, y, RGBQUAD{BYTE(x * 5 + seed), BYTE(y * 6), BYTE(seed * 3 + x + y), 0});
    photo->SetLeftTop(int(box.left), int(box.top), int(box.right - box.left), int(box.bottom - box.top));
    photo->SetSubImage(GoldFrame());
    photo->SetFrameOutside(1);
    photo->SetFrameKind(PXFRAME_ATTACHED);
}

// The design as the document shows it, flattened on white.
PxImage Flat(CPictureDoc& doc)
{
    PxImage flat;
    const CompositorDoc scene = doc.Scene();
    CompositorView view;
    EXPECT_TRUE(CLayerCompositor(scene, view).FlattenToImage(&flat, false, 1.0, -1));
    return flat;
}

// The design as 编辑 › 复制 takes it: flattened on a worker thread by a view whose window may be
// smaller than the design.
PxImage FlatAsCopied(CPictureDoc& doc, SIZE client)
{
    PxImage flat;
    bool made = false;
    std::thread worker([&] {
        CompositorView view;
        view.client = client;
        made = CLayerCompositor(doc.Scene(), view).FlattenToImage(&flat, false, 1.0, -1);
    });
    worker.join();
    EXPECT_TRUE(made);
    return flat;
}

// The largest difference of a colour channel between two flattened designs of one size. A soft
// edge drawn into a layer first keeps its coverage in 8 bits, so it may round by a few steps.
int Difference(const PxImage& a, const PxImage& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return 256;
    int most = 0;
    for (long y = 0; y < long(a.GetHeight()); ++y)
        for (long x = 0; x < long(a.GetWidth()); ++x) {
            const RGBQUAD p = a.GetPixelColor(x, y), q = b.GetPixelColor(x, y);
            most = std::max({most, std::abs(p.rgbRed - q.rgbRed), std::abs(p.rgbGreen - q.rgbGreen),
                             std::abs(p.rgbBlue - q.rgbBlue)});
        }
    return most;
}
constexpr int kRounding = 3;

struct MergeCase {
    const char* name;
    int photos;
    bool face, designFrame, text;
    bool emojiUnderLayer = false;   // the text with a colour glyph and a shadow, a round picture over its end
};

// The designs a shop owner makes on a portrait: one to three framed photos (the second and third
// reaching beyond the first), with and without a face drawn with the lasso, a design frame over
// everything and a text.
const MergeCase kMergeCases[] = {
    {"one photo", 1, false, false, false},
    {"face and one photo", 1, true, false, false},
    {"face and two photos", 2, true, false, false},
    {"two photos, design frame, text", 2, false, true, true},
    {"face, three photos, design frame, text", 3, true, true, true},
    {"emoji text under a round picture", 1, false, false, true, true},
    {"face, two photos, design frame, emoji text under a round picture", 2, true, true, true, true},
};

TEST_F(Fixture, FaceAndWholeMergeKeepTheFlattenedDesign)
{
    const std::string blank = codectest::TempPath("merge-face.png"), face = codectest::TempPath("merge-face2.png");
    const RECT boxes[3] = {{30, 30, 110, 94}, {90, 60, 170, 124}, {10, 110, 70, 160}};
    for (const MergeCase& c : kMergeCases) {
        SCOPED_TRACE(c.name);
        LayerDoc d;
        d.m_pImage = Picture(200, 170, RGBQUAD{120, 160, 200, 0});
        d.m_pImage->SetLineColor(RGB(20, 20, 20));
        d.m_pImage->SetFillColor(RGB(250, 220, 190));
        d.m_fZoom = 1.0f;
        for (int i = 0; i < c.photos; ++i)
            AddFramedPhoto(*d.m_pImage, boxes[i], 40 * i);
        if (c.text) {
            d.m_pImage->LayerCreate(-1);
            PxImage* text = d.m_pImage->GetLayer(-1);
            PxTextInfo& t = *text->GetTextInfo();
            PxImage::TextInfoSetText(t, c.emojiUnderLayer ? "新品🎉上市 五折" : "新品上市");
            t.fcolor = RGB(200, 0, 0);
            t.lfont.lfHeight = -24;
            if (c.emojiUnderLayer) {
                t.nYYOffset = 3;
                t.nYYX = t.nYYY = 1;
                t.crYY = RGB(0, 0, 0);
                t.nAlpha = 255;
            }
            text->SetLeftTop(c.emojiUnderLayer ? 10 : 60, 130, 0, 0);
            if (c.emojiUnderLayer) {
                // A red disc on a clear ground, shown larger than its pixels, over the text's end.
                PxImage* disc = AddLayer(*d.m_pImage, 30, 30, 0, 0, RGBQUAD{0, 0, 255, 0});
                disc->AlphaCreate(0);
                for (long y = 0; y < 30; ++y)
                    for (long x = 0; x < 30; ++x)
                        if ((x - 15) * (x - 15) + (y - 15) * (y - 15) < 12 * 12)
                            disc->AlphaSet(x, y, 255);
                disc->SetLeftTop(120, 115, 60, 60);
            }
        }
        if (c.designFrame) {
            // 图层转换相框: a picture with a transparent middle over the whole design.
            PxImage* frame = AddLayer(*d.m_pImage, 100, 85, 0, 0, RGBQUAD{0, 140, 0, 0});
            frame->AlphaCreate(255);
            for (long y = 10; y < 75; ++y)
                for (long x = 10; x < 90; ++x)
                    frame->AlphaSet(x, y, 0);
            d.m_pImage->SetFrameLayer(d.m_pImage->GetNumLayers() - 1);
        }
        const long placeholder = d.m_pImage->GetNumLayers();
        d.m_pImage->LayerCreate(-1);   // an empty slot of a template stays one
        const POINT slot[2] = {{150, 10}, {190, 40}};
        d.m_pImage->GetLayer(placeholder)->SetPathPoints(slot, 2);
        d.m_pImage->GetLayer(placeholder)->SetPathType(PXPATH_RECTANGLE);
        if (c.face) {
            d.m_bShowOutline = d.m_bFillOutline = 1;
            const POINT outline[] = {{70, 20}, {140, 25}, {150, 90}, {100, 150}, {50, 100}};
            for (const POINT& p : outline)
                d.m_pOutlinePoints[d.m_nOutlinePoints++] = p;
        }
        const PxImage before = Flat(d);
        const long layers = d.m_pImage->GetNumLayers();
        if (c.face) {
            ASSERT_TRUE(d.MakeOutlineLayer(blank, face));
            EXPECT_EQ(d.m_pImage->GetNumLayers(), layers + 1);
            if (c.designFrame) {
                EXPECT_EQ(d.m_pImage->GetFrameLayer(), layers - 1) << "the design frame stays the frame";
            }
            EXPECT_LE(Difference(before, Flat(d)), kRounding) << "合并脸部 keeps the look";
        }
        const PxImage beforeMerge = Flat(d);
        for (const SIZE client : {SIZE{0, 0}, SIZE{120, 90}, SIZE{900, 700}})
            EXPECT_LE(Difference(beforeMerge, FlatAsCopied(d, client)), kRounding)
                << "复制 in a window of " << client.cx << "x" << client.cy;
        const int undo = d.GetUndoLevel();
        d.MergeAllLayersIntoFirst();
        ASSERT_EQ(d.m_pImage->GetNumLayers(), 2) << "one merged layer and the empty slot";
        EXPECT_TRUE(d.m_pImage->GetLayer(0)->IsValid());
        EXPECT_FALSE(d.m_pImage->GetLayer(1)->IsValid());
        EXPECT_TRUE(d.m_pImage->GetLayer(1)->IsPathLayer());
        EXPECT_EQ(d.m_pImage->GetFrameLayer(), -1);
        EXPECT_EQ(d.m_pImage->GetSelLayerID(), 0);
        EXPECT_LE(Difference(beforeMerge, Flat(d)), kRounding) << "整体合并 keeps the look";

        EXPECT_EQ(d.GetUndoLevel(), undo + 1);
        d.Undo();
        EXPECT_EQ(d.m_pImage->GetNumLayers(), c.face ? layers + 1 : layers);
        EXPECT_EQ(Difference(beforeMerge, Flat(d)), 0) << "撤消 gives the layers back";
    }
    std::remove(blank.c_str());
    std::remove(face.c_str());
}

TEST_F(Fixture, BackgroundBecomesLayerAndCanvasFitsTheFrame)
{
    doc.m_pImage = Picture(40, 30);
    AddLayer(*doc.m_pImage, 200, 100);   // the frame
    AddLayer(*doc.m_pImage, 5, 5, 3, 3);
    doc.m_pImage->SetFrameLayer(0);
    doc.m_nToolMode = TOOL_TEXT;
    EXPECT_FALSE(doc.IsLayerCommandEnabled(LCMD_FIT_CANVAS_TO_FRAME));
    doc.RunLayerCommand(LCMD_BACKGROUND_TO_LAYER);
    EXPECT_FALSE(doc.m_pImage->IsValid());
    EXPECT_EQ(Widths(*doc.m_pImage), (std::vector<long>{40, 200, 5}));
    EXPECT_EQ(doc.m_pImage->GetSelLayerID(), 0);
    EXPECT_EQ(doc.m_pImage->GetFrameLayer(), 1);
    EXPECT_EQ(doc.m_nToolMode, TOOL_SELECT);

    // 100 × 1000 available for a 200 × 100 frame: half size, centred vertically.
    EXPECT_TRUE(doc.IsLayerCommandEnabled(LCMD_FIT_CANVAS_TO_FRAME));
    shell.client = RECT{0, 0, 103, 1003};
    doc.view.image = RECT{10, 20, 110, 70};
    doc.view.extent = SIZE{100, 1000};
    doc.RunLayerCommand(LCMD_FIT_CANVAS_TO_FRAME);
    EXPECT_EQ(doc.m_pImage->GetWidth(), 200u);
    EXPECT_EQ(doc.m_pImage->GetHeight(), 100u);
    EXPECT_FLOAT_EQ(doc.GetZoom(), 0.5f);
    // m = trunc((0 + 0 − 10) / 100 × 200), o = trunc((0 + 475 − 20) / 1000 × 100)
    for (long i : {0L, 2L}) {
        const PxImageInfo& info = doc.m_pImage->GetLayer(i)->GetInfo();
        EXPECT_EQ((std::vector<int>{info.nLeft, info.nTop, info.nShowWidth}), (std::vector<int>{-20, 45, 0})) << i;
    }
    EXPECT_EQ(doc.m_pImage->GetLayer(1)->GetInfo().nLeft, 0);

    // Before the view knows its scrolled area the layers go to the origin, no division by 0.
    doc.view.extent = SIZE{0, 0};
    doc.FitCanvasToFrame(&doc.view);
    EXPECT_EQ(doc.m_pImage->GetLayer(0)->GetInfo().nLeft, 0);
}

TEST_F(Fixture, ImageAdjustOpensACopyOfTheSelectedLayerOrTheWholePicture)
{
    doc.SetDocTitle("design");
    doc.m_pImage = Picture(30, 20);
    PxImage* layer = AddLayer(*doc.m_pImage, 8, 6);
    const POINT shape[3] = {{0, 0}, {4, 0}, {4, 4}};
    layer->SetPathPoints(shape, 3);
    doc.m_pImage->SetSelLayerID(0);
    doc.RunLayerCommand(LCMD_IMAGE_ADJUST);
    ASSERT_EQ(shell.opened.size(), 1u);
    LayerDoc& adjust = *shell.opened[0];
    EXPECT_EQ(adjust.GetDocTitle(), "图像调整_design_0");
    EXPECT_EQ(adjust.m_pSourceDoc, &doc);
    EXPECT_EQ(adjust.m_nSourceLayer, 0);
    EXPECT_EQ(adjust.m_pImage->GetWidth(), 8u);
    EXPECT_EQ(adjust.m_pImage->GetPathPointCount(), 0);
    EXPECT_EQ(shell.pages, (std::vector<int>{1}));

    doc.m_pImage->SetSelLayerID(-1);
    EXPECT_TRUE(doc.OpenLayerForAdjust(TOOL_CROP));
    ASSERT_EQ(shell.opened.size(), 2u);
    EXPECT_EQ(shell.opened[1]->m_nSourceLayer, SOURCE_WHOLE_IMAGE);
    EXPECT_EQ(shell.opened[1]->m_nToolMode, TOOL_CROP);

    // A selected layer without pixels: nothing to adjust.
    layer->Destroy();
    doc.m_pImage->SetSelLayerID(0);
    EXPECT_FALSE(doc.OpenLayerForAdjust(TOOL_SELECT));
    EXPECT_EQ(shell.opened.size(), 2u);

    // No layers: the document itself takes the tool.
    doc.m_pImage->LayerDeleteAll();
    EXPECT_TRUE(doc.OpenLayerForAdjust(TOOL_CROP));
    EXPECT_EQ(doc.m_nToolMode, TOOL_CROP);
    EXPECT_EQ(shell.opened.size(), 2u);
}

TEST_F(Fixture, CentringAndFittingALayerToItsContent)
{
    doc.m_pImage = new PxImage(DWORD(100), DWORD(100), 24, 0, false);
    AddLayer(*doc.m_pImage, 20, 10, 3, 4);
    doc.view.image = RECT{0, 0, 100, 100};
    doc.RunLayerCommand(LCMD_CENTER_ALL_LAYERS);
    int left = 0, top = 0;
    doc.m_pImage->GetLayer(0)->GetLeftTop(left, top);
    EXPECT_EQ(left, 40);
    EXPECT_EQ(top, 45);
    EXPECT_EQ(doc.hints.back(), HINT_IMAGE_REPLACED);
}

struct CellCase {
    const char* name;
    int count;
    long shownW, shownH;
    int choice;
    std::vector<RECT> cells;
};

class Layouts : public ::testing::TestWithParam<CellCase> {};

TEST_P(Layouts, CellsOfTheCanvasDeflatedByAShareOfTheShownSize)
{
    const CellCase& c = GetParam();
    const std::vector<RECT> cells = InsertLayoutCells(c.count, 1000, 800, c.shownW, c.shownH, c.choice);
    ASSERT_EQ(cells.size(), c.cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ((std::vector<long>{cells[i].left, cells[i].top, cells[i].right, cells[i].bottom}),
                  (std::vector<long>{c.cells[i].left, c.cells[i].top, c.cells[i].right, c.cells[i].bottom}))
            << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Insert, Layouts,
    ::testing::Values(
        CellCase{"One", 1, 500, 400, 0, {{25, 20, 975, 780}}},
        // 0.04 × 500 = 20 and 0.04 × 400 = 16 around each of two side-by-side cells.
        CellCase{"TwoLandscape", 2, 500, 400, 1, {{20, 16, 480, 784}, {520, 16, 980, 784}}},
        CellCase{"TwoLandscapeOverlap", 2, 500, 400, 2, {{20, 16, 730, 584}, {270, 216, 980, 784}}},
        CellCase{"TwoPortraitWhole", 2, 400, 500, 3, {{16, 20, 984, 437}, {16, 20, 984, 780}}},
        CellCase{"ThreeBanner", 3, 301, 301, 4, {{10, 10, 990, 470}, {10, 490, 490, 790}, {510, 490, 990, 790}}},
        CellCase{"FiveMakeFour", 5, 351, 351, 0,
                 {{10, 10, 490, 390}, {10, 410, 490, 790}, {510, 10, 990, 390}, {510, 410, 990, 790}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RandomInRange, StaysWithinItsBoundsAndRarelyReachesTheTop)
{
    for (int i = 0; i < 2000; ++i) {
        const int v = RandomInRange(1, 3);
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 3);
    }
}

TEST_F(Fixture, InsertingFivePicturesPlacesFourInTheirCells)
{
    doc.m_pImage = Picture(1000, 800);
    const std::vector<std::string> files = {"/a.png", "/b.png", "/c.png", "/d.png", "/e.png"};
    doc.InsertPictures(files, true);
    ASSERT_EQ(doc.jobs.size(), 4u);
    const std::vector<RECT> cells = InsertLayoutCells(4, 1000, 800, 500, 400, 0);
    for (size_t i = 0; i < 4; ++i) {
        const ImageJobParams& p = doc.jobs[i].p;
        EXPECT_EQ(doc.jobs[i].id, JOB_PLACE_PICTURE);
        EXPECT_EQ(p.strText, files[i]);
        EXPECT_EQ((std::vector<int>{p.p3, p.p4, p.p5, p.p7, p.p8}),
                  (std::vector<int>{int(cells[i].left), int(cells[i].top), -1, int(cells[i].right - cells[i].left),
                                    int(cells[i].bottom - cells[i].top)}));
    }
    // By hand: only the first file waits for a click as a decoration.
    doc.jobs.clear();
    doc.InsertPictures(files, false);
    EXPECT_TRUE(doc.jobs.empty());
    EXPECT_EQ(doc.GetLastPlacedPath(), "/a.png");
    EXPECT_EQ(doc.m_nToolMode, TOOL_INSERT_DECORATION);
}

// A picture placed by hand with a layer selected in the view: it takes the place of a selected
// picture or fills a selected placeholder, but never of a text, beside which it waits for a click.
TEST_F(Fixture, ByHandAPictureReplacesTheSelectedPictureButNeverATextLayer)
{
    enum Selected { Photo, Slot, Text };
    for (const Selected kind : {Photo, Slot, Text}) {
        SCOPED_TRACE(kind);
        LayerDoc d;
        d.m_pImage = Picture(400, 300);
        AddLayer(*d.m_pImage, 50, 40, 10, 20);
        d.m_pImage->LayerCreate(-1);
        PxImage* layer = d.m_pImage->GetLayer(-1);
        if (kind == Photo) {
            std::unique_ptr<PxImage> pixels(Picture(30, 30));
            layer->Copy(*pixels);
        } else if (kind == Slot) {
            const POINT corners[2] = {{100, 100}, {200, 180}};
            layer->SetPathPoints(corners, 2);
            layer->SetPathType(PXPATH_RECTANGLE);
        } else {
            PxImage::TextInfoSetText(*layer->GetTextInfo(), "新品上市");
        }
        layer->SetLeftTop(100, 100, 0, 0);
        d.m_pImage->SetSelLayerID(1);
        d.view.selection = RECT{100, 100, 180, 140};
        d.InsertPictures({"/circle.png", "/square.png"}, false);
        if (kind == Text) {
            EXPECT_TRUE(d.jobs.empty()) << "the text is left as it is";
            EXPECT_EQ(d.m_nToolMode, TOOL_INSERT_DECORATION) << "the picture waits for a click";
            EXPECT_EQ(d.GetLastPlacedPath(), "/circle.png");
        } else {
            ASSERT_EQ(d.jobs.size(), 1u);
            EXPECT_EQ(d.jobs[0].p.p5, 1) << "the selected layer takes the picture";
            EXPECT_EQ(d.jobs[0].p.strText, "/circle.png");
        }
    }
}

TEST_F(Fixture, PictureWatermarkRoundTrip)
{
    doc.folder = codectest::TempDir() + "/";
    doc.m_pImage = Picture(50, 50);
    doc.RunLayerCommand(LCMD_ADD_PICTURE_WATERMARK);
    EXPECT_EQ(shell.messages, (std::vector<std::string>{"你还没有设置图片水印"}));
    EXPECT_TRUE(doc.jobs.empty());

    PxImage* mark = AddLayer(*doc.m_pImage, 7, 5, 11, 12, RGBQUAD{0, 128, 255, 0});
    mark->SetLeftTop(11, 12, 14, 10);
    doc.m_pImage->SetSelLayerID(0);
    ASSERT_TRUE(doc.IsLayerCommandEnabled(LCMD_SAVE_PICTURE_WATERMARK));
    doc.RunLayerCommand(LCMD_SAVE_PICTURE_WATERMARK);
    // ImageMagick reads the picture we wrote.
    const codectest::Rgba seen = codectest::MagickPixels(doc.folder + "图片水印.png");
    ASSERT_EQ(seen.width, 7);
    EXPECT_EQ((std::vector<int>{seen.px[0], seen.px[1], seen.px[2]}), (std::vector<int>{255, 128, 0}));

    doc.RunLayerCommand(LCMD_ADD_PICTURE_WATERMARK);
    ASSERT_EQ(doc.jobs.size(), 1u);
    const ImageJobParams& p = doc.jobs[0].p;
    EXPECT_EQ(p.strText, doc.folder + "图片水印.png");
    EXPECT_EQ((std::vector<int>{p.p3, p.p4, p.p5, p.p7, p.p8}), (std::vector<int>{11, 12, -1, 14, 10}));

    // A broken or missing INI file leaves the values at 0; the picture is still used.
    for (const char* text : std::initializer_list<const char*>{"[水印]\nX=abc\nY=99999999999999\nW=3\n", nullptr}) {
        std::remove((doc.folder + "图片水印.ini").c_str());
        if (text)
            std::ofstream(doc.folder + "图片水印.ini") << text;
        doc.jobs.clear();
        doc.RunLayerCommand(LCMD_ADD_PICTURE_WATERMARK);
        ASSERT_EQ(doc.jobs.size(), 1u);
        const ImageJobParams& q = doc.jobs[0].p;
        EXPECT_EQ((std::vector<int>{q.p3, q.p4, q.p7, q.p8}), (std::vector<int>{0, 0, text ? 3 : 0, 0}));
    }
}

TEST(LayerCommands, EnabledWhenTheirPictureAndLayersAreThere)
{
    CPictureDoc doc;
    // Without a picture only the commands that need none are enabled.
    EXPECT_FALSE(doc.IsLayerCommandEnabled(LCMD_MERGE_LAYERS));
    EXPECT_FALSE(doc.IsLayerCommandEnabled(LCMD_INSERT_IMAGE));
    EXPECT_TRUE(doc.IsLayerCommandEnabled(LCMD_ADD_PICTURE_WATERMARK));
    EXPECT_TRUE(doc.IsLayerCommandEnabled(LCMD_DREAM_PICTURES));
    doc.m_pImage = Picture(4, 4);
    EXPECT_TRUE(doc.IsLayerCommandEnabled(LCMD_EDIT_CUTOUT));
    EXPECT_FALSE(doc.IsLayerCommandEnabled(LCMD_MERGE_LAYERS));
    EXPECT_FALSE(doc.IsLayerCommandEnabled(LCMD_SAVE_PICTURE_WATERMARK));
    AddLayer(*doc.m_pImage, 2, 2);
    doc.m_pImage->SetSelLayerID(0);
    EXPECT_TRUE(doc.IsLayerCommandEnabled(LCMD_MERGE_LAYERS));
    EXPECT_TRUE(doc.IsLayerCommandEnabled(LCMD_COPY_LAYER));
    EXPECT_FALSE(doc.IsLayerCommandEnabled(LCMD_DELETE_FRAME_LAYER));
    EXPECT_TRUE(doc.IsLayerCommandEnabled(LCMD_EDIT_CUTOUT));
    // A text layer has no pixels for the cut-out editor to cut.
    doc.m_pImage->LayerCreate(-1);
    doc.m_pImage->SetSelLayerID(1);
    EXPECT_FALSE(doc.IsLayerCommandEnabled(LCMD_EDIT_CUTOUT));
    doc.m_pImage->SetSelLayerID(0);
    doc.RunLayerCommand(LCMD_TOOL_PATH_LASSO);
    EXPECT_TRUE(doc.IsLayerCommandChecked(LCMD_TOOL_PATH_LASSO));
    EXPECT_FALSE(doc.IsLayerCommandChecked(LCMD_TOOL_PATH_RECT));
}

}  // namespace
