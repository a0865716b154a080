// The layer compositor without a display: flattening against ImageMagick's composite of the
// same layers, and the screen road's furniture, frames, shadows and text blocks.
#include "CImageTracker.h"
#include "CLayerCompositor.h"
#include "GdiCanvas.h"
#include "PxImage.h"
#include "ops/RowSplit.h"
#include "support/CodecTools.h"
#include "support/FramePieces.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using codectest::Rgba;

// A 24-bit picture filled with a gradient that differs per seed.
PxImage* MakePicture(long w, long h, int seed)
{
    auto* img = new PxImage(DWORD(w), DWORD(h), 24);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            img->SetPixelColor(x, y, RGBQUAD{BYTE((x * 3 + seed * 40) & 255), BYTE((y * 5 + seed * 70) & 255),
                                             BYTE((x + y + seed * 90) & 255), 0});
    return img;
}

PxImage* AddLayer(PxImage& root, long w, long h, int seed, int left, int top)
{
    root.LayerCreate(-1);
    PxImage* layer = root.GetLayer(-1);
    std::unique_ptr<PxImage> pixels(MakePicture(w, h, seed));
    layer->Copy(*pixels);
    layer->SetLeftTop(left, top, 0, 0);
    return layer;
}

// Writes RGBA rows (top-down) as a PAM file ImageMagick reads.
void WritePam(const std::string& path, const Rgba& p)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", p.width, p.height);
    std::fwrite(p.px.data(), 1, p.px.size(), f);
    std::fclose(f);
}

// A layer as ImageMagick gets it: its colours with alpha less the whole-layer transparency.
Rgba LayerForMagick(const PxImage& layer)
{
    Rgba p = codectest::OurPixels(layer);
    const int t = layer.GetImageAlpha();
    for (size_t i = 3; i < p.px.size(); i += 4)
        p.px[i] = uint8_t(std::max(0, int(p.px[i]) - t));
    return p;
}

// The shadow of a layer as a picture: its colour through the mask less the transparency.
Rgba ShadowForMagick(const PxImage& layer)
{
    const int m = layer.YYMaskGetMargin();
    Rgba p;
    p.width = int(layer.GetWidth()) + 2 * m;
    p.height = int(layer.GetHeight()) + 2 * m;
    p.px.resize(size_t(p.width) * size_t(p.height) * 4);
    const COLORREF c = layer.GetYYColor();
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Mask rows count from the bottom.
            BYTE a = layer.YYMaskGetPointer()[size_t(p.height - 1 - y) * size_t(p.width) + size_t(x)];
            uint8_t* q = &p.px[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
            q[0] = GetRValue(c);
            q[1] = GetGValue(c);
            q[2] = GetBValue(c);
            q[3] = uint8_t(std::clamp(int(a) - layer.GetYYAlpha(), 0, 255));
        }
    return p;
}

std::string Geometry(long x, long y)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%+ld%+ld", x, y);
    return buf;
}

PxImage Flatten(PxImage& design, bool noBackground = false)
{
    CompositorDoc doc;
    doc.pImage = &design;
    CompositorView view;
    CLayerCompositor compositor(doc, view);
    PxImage flat;
    EXPECT_TRUE(compositor.FlattenToImage(&flat, noBackground, 1.0, -1));
    return flat;
}

TEST(Flatten, MatchesMagickComposite)
{
    PxImage design(*std::unique_ptr<PxImage>(MakePicture(320, 240, 0)));
    AddLayer(design, 100, 80, 1, 20, 30);                 // opaque
    PxImage* soft = AddLayer(design, 120, 100, 2, 150, 50);
    soft->AlphaCreate(255);
    for (long y = 0; y < 100; ++y)
        for (long x = 0; x < 120; ++x)
            soft->AlphaSet(x, y, BYTE(x * 2));              // a ramp across
    PxImage* faded = AddLayer(design, 90, 90, 3, 60, 120);
    faded->AlphaCreate(200);
    faded->SetImageAlpha(80);                             // whole-layer transparency
    PxImage* shaded = AddLayer(design, 60, 50, 4, 230, 150);
    shaded->AlphaCreate(255);
    ASSERT_TRUE(shaded->CreateShadow(6, 40, 5, 9, RGB(0, 0, 90)));
    AddLayer(design, 80, 60, 5, -30, -20);                // partly off the canvas

    PxImage flat = Flatten(design);
    ASSERT_TRUE(flat.IsValid());
    ASSERT_EQ(flat.GetWidth(), 320u);
    ASSERT_EQ(flat.GetBpp(), 24);

    std::string args = codectest::TempPath("root.pam");
    WritePam(args, codectest::OurPixels(design));
    std::string cmd = "convert -size 320x240 xc:white " + args + " -composite";
    for (long i = 0; i < design.GetNumLayers(); ++i) {
        PxImage* layer = design.GetLayer(i);
        int l = 0, t = 0;
        layer->GetLeftTop(l, t);
        if (layer->YYMaskGetPointer()) {
            const long s = layer->GetYYSize(), o = layer->GetYYPos();
            std::string shadow = codectest::TempPath("shadow" + std::to_string(i) + ".pam");
            WritePam(shadow, ShadowForMagick(*layer));
            cmd += " " + shadow + " -geometry " + Geometry(l + o - s, t + o - s) + " -composite";
        }
        std::string file = codectest::TempPath("layer" + std::to_string(i) + ".pam");
        WritePam(file, LayerForMagick(*layer));
        cmd += " " + file + " -geometry " + Geometry(l, t) + " -composite";
    }
    std::string out = codectest::TempPath("magick.png");
    ASSERT_TRUE(codectest::Shell(cmd + " -alpha off " + out)) << cmd;
    Rgba expected = codectest::MagickPixels(out);
    ASSERT_EQ(expected.width, 320);
    ASSERT_EQ(expected.height, 240);
    EXPECT_EQ(codectest::Compare(expected, codectest::OurPixels(flat), 1), "");
    if (const char* keep = std::getenv("TESVAN_KEEP_FLATTEN"))
        flat.Save(keep, PXIMAGE_FORMAT_PNG);
}

TEST(Flatten, BackgroundWhiteOrBlack)
{
    PxImage design;
    design.ResizeHeader(40, 30);   // a canvas without pixels of its own
    AddLayer(design, 10, 10, 1, 5, 5);
    PxImage white = Flatten(design);
    ASSERT_TRUE(white.IsValid());
    EXPECT_EQ(white.GetPixelColor(30, 5).rgbRed, 255);
    PxImage black = Flatten(design, true);   // the GIF maker's frames
    RGBQUAD c = black.GetPixelColor(30, 5);
    EXPECT_EQ(c.rgbRed + c.rgbGreen + c.rgbBlue, 0);
    // The layer itself is in both (rows count from the bottom).
    EXPECT_EQ(white.GetPixelColor(7, 30 - 1 - 7).rgbRed, black.GetPixelColor(7, 30 - 1 - 7).rgbRed);
}

TEST(Flatten, FrameLayerCoversThePicture)
{
    PxImage design(*std::unique_ptr<PxImage>(MakePicture(60, 40, 0)));
    PxImage* frame = AddLayer(design, 6, 4, 7, 30, 30);
    frame->SetPixelColor(0, 0, RGBQUAD{0, 0, 255, 0});
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 6; ++x)
            frame->SetPixelColor(x, y, RGBQUAD{0, 0, 200, 0});
    design.SetFrameLayer(0);
    PxImage flat = Flatten(design);
    EXPECT_EQ(flat.GetPixelColor(0, 39).rgbRed, 200);   // stretched from the top-left corner
    EXPECT_EQ(flat.GetPixelColor(59, 0).rgbRed, 200);
}

// The screen road on a canvas of the client size.
struct Screen {
    PxImage design;
    CompositorDoc doc;
    CompositorView view;
    RECT selection{};
    CImageTracker tracker;
    GdiCanvas canvas{200, 150};

    Screen() : design(*std::unique_ptr<PxImage>(MakePicture(100, 60, 0)))
    {
        doc.pImage = &design;
        view.client = SIZE{200, 150};
        view.total = SIZE{100, 60};
        view.rcImage = RECT{50, 45, 150, 105};   // centred
        view.pSelection = &selection;
        view.pTracker = &tracker;
        tracker.m_nStyle = CImageTracker::dottedLine | CImageTracker::resizeOutside;
    }
    COLORREF At(long x, long y) const { return canvas.GetPixel(x, y); }
    void Draw()
    {
        tracker.m_rect = selection;
        CLayerCompositor(doc, view).DrawLayers(canvas, DrawLayersArgs{});
    }
};

TEST(ScreenRoad, FurnitureAroundACentredPicture)
{
    Screen s;
    s.design.Destroy();   // no pixels: the checkerboard shows through
    s.design.ResizeHeader(100, 60);
    s.Draw();
    EXPECT_EQ(s.At(10, 10), kSurroundColour);
    EXPECT_EQ(s.At(199, 149), kSurroundColour);
    EXPECT_EQ(s.At(50, 45), RGB(0, 0, 0));          // frame line
    EXPECT_EQ(s.At(149, 104), RGB(0, 0, 0));
    EXPECT_EQ(s.At(52, 50), kCheckerGrey);          // squares of 8 aligned to the client
    EXPECT_EQ(s.At(57, 50), RGB(255, 255, 255));
}

TEST(ScreenRoad, SelectionHandlesCirclesAndCropVeil)
{
    Screen s;
    s.selection = RECT{70, 60, 120, 90};
    s.Draw();
    EXPECT_EQ(s.At(66, 56), RGB(0, 0, 0));          // top-left handle, outside the rectangle
    EXPECT_EQ(s.At(65, 55), RGB(255, 255, 255));    // inside the top-left circle
    COLORREF before = s.At(55, 50);

    s.doc.nToolMode = kToolCrop;
    s.Draw();
    COLORREF dimmed = s.At(55, 50);
    EXPECT_LT(GetRValue(dimmed) + GetGValue(dimmed) + GetBValue(dimmed),
              GetRValue(before) + GetGValue(before) + GetBValue(before));
    EXPECT_NE(s.At(65, 55), RGB(255, 255, 255));    // no circles in the crop tool
}

TEST(ScreenRoad, ShadowKeepsItsPixelsAtZoom)
{
    // At zoom 2 the shadow is still offset and grown by its unzoomed pixel values.
    Screen s;
    s.design.Copy(*std::unique_ptr<PxImage>(MakePicture(50, 30, 0)));
    for (long y = 0; y < 30; ++y)
        for (long x = 0; x < 50; ++x)
            s.design.SetPixelColor(x, y, RGBQUAD{255, 255, 255, 0});
    PxImage* layer = AddLayer(s.design, 10, 10, 1, 10, 10);
    layer->AlphaCreate(255);
    ASSERT_TRUE(layer->CreateShadow(0, 0, 6, 6, RGB(255, 0, 0)));   // right by 6, no blur margin
    s.design.SetShowZoom(2.0);
    s.doc.fZoom = 2.0f;
    s.view.rcImage = RECT{50, 45, 150, 105};
    s.Draw();
    // The layer covers client x 70..89; its shadow reaches 6 pixels further right, not 12.
    EXPECT_EQ(s.At(93, 75), RGB(255, 0, 0));
    EXPECT_EQ(s.At(97, 75), RGB(255, 255, 255));
}

TEST(ScreenRoad, FramePiecesAroundTheirTarget)
{
    Screen s;
    auto* frame = new PxImage;
    frame->ResizeHeader(30, 30);
    PxFrameGeometry& g = frame->GetFrameGeometry();
    SetFramePieces(g, 30, 30, 5);
    for (int i = 0; i < 8; ++i) {
        frame->LayerCreate(-1);
        std::unique_ptr<PxImage> piece(MakePicture(5, 5, 0));
        for (long y = 0; y < 5; ++y)
            for (long x = 0; x < 5; ++x)
                piece->SetPixelColor(x, y, RGBQUAD{0, BYTE(i * 30), 250, 0});
        frame->GetLayer(-1)->Copy(*piece);
    }
    s.design.SetSubImage(frame);
    s.design.SetFrameKind(PXFRAME_ATTACHED);
    s.Draw();
    // The picture's own frame lies inside it: corners at the corners, edges stretched between.
    EXPECT_EQ(s.At(51, 46), RGB(250, 0, 0));        // piece 0 (the frame line is at 50, 45)
    EXPECT_EQ(s.At(100, 46), RGB(250, 30, 0));      // piece 1 stretched along the top
    EXPECT_EQ(s.At(148, 103), RGB(250, 120, 0));    // piece 4 at the bottom-right
    EXPECT_EQ(s.At(146, 75), RGB(250, 90, 0));      // piece 3 down the right edge
}

TEST(TextBlock, EmptyLinesVanishAndTheSizeIsSet)
{
    auto draw = [](const char* text) {
        PxImage design(*std::unique_ptr<PxImage>(MakePicture(200, 120, 0)));
        design.LayerCreate(-1);
        PxImage* layer = design.GetLayer(-1);
        PxImage::InitTextInfo(layer->GetTextInfo());
        PxTextInfo* info = layer->GetTextInfo();
        std::strcpy(info->text, text);
        info->lfont.lfHeight = 12;
        info->nYYOffset = 0;
        info->nBorder = 0;
        info->nAlpha = 255;
        info->fcolor = RGB(0, 0, 0);
        layer->SetLeftTop(10, 10, 0, 0);
        PxImage flat = Flatten(design);
        return SIZE{layer->GetInfo().nShowWidth, layer->GetInfo().nShowHeight};
    };
    SIZE one = draw("AB");
    SIZE two = draw("AB\r\n\r\nCD");
    EXPECT_GT(one.cx, 10);
    EXPECT_GT(one.cy, 10);
    // Two lines, not three: the empty line between them is dropped.
    EXPECT_GT(two.cy, one.cy + one.cy / 2);
    EXPECT_LT(two.cy, 3 * one.cy - 4);
}

// A 640 x 300 white picture with one black text layer at (20, 40), drawn at zoom 1. With a shadow
// the fill is see-through, so the picture shows the shadow alone.
PxImage DrawText(const char* utf8, long size, bool shadowOnly)
{
    PxImage design(640, 300, 24);
    design.FillColor(0xFFFFFF);
    design.LayerCreate(-1);
    PxImage* layer = design.GetLayer(-1);
    PxImage::InitTextInfo(layer->GetTextInfo());
    PxTextInfo* info = layer->GetTextInfo();
    PxImage::TextInfoSetText(*info, utf8);
    info->lfont.lfHeight = LONG(size);
    info->nBorder = 0;
    info->fcolor = RGB(0, 0, 0);
    info->crYY = RGB(0, 0, 0);
    info->nAlpha = shadowOnly ? 0 : 255;
    info->nYYOffset = shadowOnly ? 1 : 0;
    info->nYYX = 1;
    info->nYYY = 1;
    layer->SetLeftTop(20, 40, 0, 0);
    return Flatten(design);
}

// The box of the pixels darker than the threshold (rows top-down); empty when there are none.
RECT DarkBox(const PxImage& img, int threshold)
{
    RECT box{LONG(img.GetWidth()), LONG(img.GetHeight()), -1, -1};
    const Rgba p = codectest::OurPixels(img);
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            if (p.px[(size_t(y) * size_t(p.width) + size_t(x)) * 4] < threshold) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

// The centre of the picture's darkness, each pixel weighed by how dark it is.
std::pair<double, double> DarkCentre(const PxImage& img)
{
    const Rgba p = codectest::OurPixels(img);
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            const double w = 255 - p.px[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
            sum += w;
            sx += w * x;
            sy += w * y;
        }
    return {sx / sum, sy / sum};
}

TEST(TextBlock, TheShadowFollowsTheCharactersAtEverySize)
{
    for (long size : {24L, 48L, 100L}) {
        const PxImage glyphs = DrawText("大字AB", size, false), shadow = DrawText("大字AB", size, true);
        // Offset 1 down-right, drawn at a quarter of the size and stretched back: the shadow lies
        // where the glyphs lie, moved by 4 each way and blurred by a few pixels all round.
        const auto [gx, gy] = DarkCentre(glyphs);
        const auto [sx, sy] = DarkCentre(shadow);
        EXPECT_NEAR(sx, gx + 4, 2.0) << size;
        EXPECT_NEAR(sy, gy + 4, 2.0) << size;
        const RECT g = DarkBox(glyphs, 250), s = DarkBox(shadow, 250);
        ASSERT_GT(g.right, g.left) << size;
        EXPECT_NEAR(s.left, g.left + 4, 5) << size;
        EXPECT_NEAR(s.right, g.right + 4, 5) << size;
        EXPECT_NEAR(s.top, g.top + 4, 5) << size;
        EXPECT_NEAR(s.bottom, g.bottom + 4, 5) << size;
    }
}

TEST(TextBlock, LatinLettersDoNotOverlapAtLargeSizes)
{
    for (long size : {24L, 48L, 100L, 200L}) {
        const RECT a = DarkBox(DrawText("A", size, false), 255);
        // Where "AB" differs from "A" alone, B is drawn: it begins right of A's last column.
        const Rgba one = codectest::OurPixels(DrawText("A", size, false));
        const Rgba two = codectest::OurPixels(DrawText("AB", size, false));
        int bLeft = one.width;
        for (int y = 0; y < one.height; y++)
            for (int x = 0; x < one.width; x++) {
                const size_t i = (size_t(y) * size_t(one.width) + size_t(x)) * 4;
                if (one.px[i] != two.px[i])
                    bLeft = std::min(bLeft, x);
            }
        EXPECT_GE(bLeft, a.right) << "size " << size << ": B starts at " << bLeft << ", A ends at " << a.right;
    }
}

// A moved layer drawn over the frame kept under it gives the bytes of a whole new frame; a
// kept frame of other geometry, or of another layer, is not used.
TEST(ScreenRoad, KeptFrameUnderTheMovedLayer)
{
    Screen s;
    for (int i = 0; i < 3; ++i) {
        PxImage* layer = AddLayer(s.design, 30, 20, i + 1, 10 + 20 * i, 5 + 10 * i);
        layer->AlphaCreate(180);
        if (i == 1)
            layer->CreateShadow(2, 20, 3, 3, RGB(0, 0, 90));
    }
    s.design.SetSelLayerID(1);
    s.selection = RECT{72, 62, 102, 82};
    CCompositorBase base;
    GdiCanvas whole(200, 150);
    auto frame = [&](GdiCanvas& canvas, long moved) {
        DrawLayersArgs args;
        args.base = &base;
        args.movedLayer = moved;
        CLayerCompositor(s.doc, s.view).DrawLayers(canvas, args);
        CLayerCompositor(s.doc, s.view).DrawLayers(whole, DrawLayersArgs{});
        return std::memcmp(canvas.GetBits(), whole.GetBits(), size_t(canvas.GetStride()) * 150) == 0;
    };
    auto move = [&](long index, int dx, int dy) {
        int l = 0, t = 0;
        s.design.GetLayer(index)->GetLeftTop(l, t);
        s.design.GetLayer(index)->SetLeftTop(l + dx, t + dy, 0, 0);
    };
    EXPECT_TRUE(frame(s.canvas, -1));   // keeps the frame under layer 1
    move(1, 7, -3);
    EXPECT_TRUE(frame(s.canvas, 1));
    move(1, -20, 9);
    EXPECT_TRUE(frame(s.canvas, 1));
    // Scrolled: the kept frame no longer fits and the whole frame is drawn.
    s.view.scroll = POINT{4, 2};
    move(1, 3, 3);
    EXPECT_TRUE(frame(s.canvas, 1));
    // Another layer than the kept one moved: drawn whole, too.
    move(0, 5, 5);
    EXPECT_TRUE(frame(s.canvas, 0));
    // That whole frame kept its own frame under layer 1: a fresh canvas drawn from it matches.
    GdiCanvas fresh(200, 150);
    move(1, 1, 0);
    EXPECT_TRUE(frame(fresh, 1));
}

// A design large enough to be drawn in row bands on several threads: alpha ramps, whole-layer
// transparency, shadows, a photo clipped by a path, a placeholder and a text between the
// photos, and a frame of eight pieces around the picture.
void BuildBandDesign(PxImage& design)
{
    design.Copy(*std::unique_ptr<PxImage>(MakePicture(900, 700, 0)));
    for (int i = 0; i < 9; ++i) {
        const long w = 160 + 37 * i, h = 140 + 29 * i;
        PxImage* layer = AddLayer(design, w, h, i + 1, int(-40 + 97 * i), int(-30 + 71 * i));
        if (i == 4)
            continue;   // opaque
        layer->AlphaCreate(255);
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x)
                layer->AlphaSet(x, y, BYTE(i == 7 && x < w / 2 ? 0 : (x * 3 + y) % 256));
        if (i % 3 == 0)
            layer->SetImageAlpha(70 + 20 * i);
        if (i % 3 == 1) {
            ASSERT_TRUE(layer->CreateShadow(short(3 + i), 20 * i - 60, 5, 1 + i, RGB(10, 20, 120)));
        }
        if (i == 5) {
            const POINT ellipse[2] = {{300, 250}, {700, 600}};
            layer->SetPathPoints(ellipse, 2);
            layer->SetPathType(PXPATH_ELLIPSE);
        }
        if (i == 2) {
            design.LayerCreate(-1);
            PxImage* text = design.GetLayer(-1);
            PxImage::InitTextInfo(text->GetTextInfo());
            std::strcpy(text->GetTextInfo()->text, "Bands\r\nof rows");
            text->GetTextInfo()->lfont.lfHeight = 40;
            text->SetLeftTop(120, 380, 0, 0);
            design.LayerCreate(-1);
            PxImage* shape = design.GetLayer(-1);
            const POINT box[2] = {{500, 60}, {760, 300}};
            shape->SetPathPoints(box, 2);
            shape->SetPathType(PXPATH_ROUNDRECT);
        }
    }
    auto* frame = new PxImage;
    frame->ResizeHeader(900, 700);
    PxFrameGeometry& g = frame->GetFrameGeometry();
    SetFramePieces(g, 900, 700, 40);
    for (int i = 0; i < 8; ++i) {
        frame->LayerCreate(-1);
        std::unique_ptr<PxImage> piece(MakePicture(40, 40, 20 + i));
        piece->AlphaCreate(BYTE(120 + 15 * i));
        frame->GetLayer(-1)->Copy(*piece);
    }
    design.SetSubImage(frame);
    design.SetFrameKind(PXFRAME_ATTACHED);
}

// Row bands drawn on several threads give the bytes of the whole canvas drawn on one, at every
// zoom, for a frame drawn over the one kept under a moved layer, and when flattening.
TEST(ScreenRoad, BandsGiveTheBytesOfOneThread)
{
    PxImage design;
    BuildBandDesign(design);
    constexpr int kWidth = 640, kHeight = 400;
    const size_t bytes = size_t(kWidth) * 4 * kHeight;
    for (float zoom : {1.0f, 0.5f, 0.3f, 1.7f}) {
        SCOPED_TRACE(zoom);
        design.SetShowZoom(zoom);
        CompositorDoc doc;
        doc.pImage = &design;
        doc.fZoom = zoom;
        CompositorView view;
        view.client = SIZE{kWidth, kHeight};
        const long w = long(900 * zoom), h = long(700 * zoom);
        view.total = SIZE{LONG(w), LONG(h)};
        view.rcImage = RECT{0, 0, LONG(w), LONG(h)};
        if (w < kWidth)
            OffsetRectBy(view.rcImage, (kWidth - w) / 2, 0);
        if (h > kHeight)
            view.scroll = POINT{LONG(w > kWidth ? (w - kWidth) / 3 : 0), LONG((h - kHeight) / 2)};
        GdiCanvas bands(kWidth, kHeight), one(kWidth, kHeight);
        CLayerCompositor(doc, view).DrawLayers(bands, DrawLayersArgs{});
        {
            rowsplit::OneThreadHere oneThread;
            CLayerCompositor(doc, view).DrawLayers(one, DrawLayersArgs{});
        }
        EXPECT_EQ(std::memcmp(bands.GetBits(), one.GetBits(), bytes), 0);

        // The frame kept under the selected layer, then that layer moved.
        design.SetSelLayerID(5);
        CCompositorBase base;
        DrawLayersArgs args;
        args.base = &base;
        CLayerCompositor(doc, view).DrawLayers(bands, args);
        int l = 0, t = 0;
        design.GetLayer(5)->GetLeftTop(l, t);
        design.GetLayer(5)->SetLeftTop(l + 9, t - 4, 0, 0);
        args.movedLayer = 5;
        CLayerCompositor(doc, view).DrawLayers(bands, args);
        {
            rowsplit::OneThreadHere oneThread;
            CLayerCompositor(doc, view).DrawLayers(one, DrawLayersArgs{});
        }
        EXPECT_EQ(std::memcmp(bands.GetBits(), one.GetBits(), bytes), 0);
        design.GetLayer(5)->SetLeftTop(l, t, 0, 0);
        design.SetSelLayerID(0);
    }
    design.SetShowZoom(1.0f);
    PxImage flatBands = Flatten(design);
    PxImage flatOne;
    {
        rowsplit::OneThreadHere oneThread;
        flatOne = Flatten(design);
    }
    ASSERT_TRUE(flatBands.IsValid());
    ASSERT_EQ(flatBands.GetSize(), flatOne.GetSize());
    EXPECT_EQ(std::memcmp(flatBands.GetDIB(), flatOne.GetDIB(), flatOne.GetSize()), 0);
}

TEST(Curve, ClosedCardinalBezier)
{
    const POINT square[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    double out[2 * 13];
    ASSERT_EQ(CLayerCompositor::ClosedCardinalToBezier(square, 4, 0.0, out), 13);
    // Tension 0: the control points sit on the ends, so the curve is the polygon.
    EXPECT_DOUBLE_EQ(out[2], 0);
    EXPECT_DOUBLE_EQ(out[4], 100);
    EXPECT_DOUBLE_EQ(out[6], 100);
    // Tension 0.5: the first control point leaves p0 along (p1 - p3) / 6.
    CLayerCompositor::ClosedCardinalToBezier(square, 4, 0.5, out);
    EXPECT_NEAR(out[2], 100.0 / 6, 1e-9);
    EXPECT_NEAR(out[3], -100.0 / 6, 1e-9);
    EXPECT_DOUBLE_EQ(out[24], 0);   // back at the start
    EXPECT_DOUBLE_EQ(out[25], 0);
}

}  // namespace
