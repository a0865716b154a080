// Speed of the layer compositor, the designer's frame loop: a 2000 x 2000 design of 20 layers
// (alpha ramps, whole-layer transparency, shadows, a text layer and an eight-piece photo
// frame) painted for the screen at zoom 1 and 0.5 as the view paints it (keeping its shrunk copies
// of the unchanged layers from frame to frame), and flattened at zoom 1.
// `compositor_bench --dump FOLDER` writes the same layers as PNG files with a list of their
// places instead, so that bench/compositor_vs_magick.sh can time ImageMagick compositing them.
#include "CImageTracker.h"
#include "CLayerCompositor.h"
#include "CScaledLayers.h"
#include "CTextBlocks.h"
#include "GdiCanvas.h"
#include "PxImage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr long kSide = 2000;
constexpr int kClientWidth = 1600, kClientHeight = 1000;

void Fill(PxImage& img, int seed)
{
    const long w = long(img.GetWidth()), h = long(img.GetHeight());
    for (long y = 0; y < h; ++y) {
        BYTE* row = img.GetBits(DWORD(y));
        for (long x = 0; x < w; ++x) {
            row[3 * x] = BYTE(128 + 100 * std::sin((x + seed * 37) * 0.01));
            row[3 * x + 1] = BYTE((y * 255 / h + seed * 50) & 255);
            row[3 * x + 2] = BYTE((x * 255 / w + seed * 90) & 255);
        }
    }
}

PxImage* AddPixelLayer(PxImage& design, long w, long h, int seed, int left, int top)
{
    design.LayerCreate(-1);
    PxImage* layer = design.GetLayer(-1);
    PxImage pixels(DWORD(w), DWORD(h), 24);
    Fill(pixels, seed);
    layer->Copy(pixels);
    layer->SetLeftTop(left, top, 0, 0);
    return layer;
}

// Eight frame pieces of 60 pixels around a 2000 x 2000 canvas.
PxImage* MakeFrame()
{
    auto* frame = new PxImage;
    frame->ResizeHeader(kSide, kSide);
    PxFrameGeometry& g = frame->GetFrameGeometry();
    const LONG s = 60, e = LONG(kSide);
    g.rcTopLeft = {0, 0, s, s};
    g.rcTop = {s, 0, e - s, s};
    g.rcTopRight = {e - s, 0, e, s};
    g.rcRight = {e - s, s, e, e - s};
    g.rcBottomRight = {e - s, e - s, e, e};
    g.rcBottom = {s, e - s, e - s, e};
    g.rcBottomLeft = {0, e - s, s, e};
    g.rcLeft = {0, s, s, e - s};
    for (int i = 0; i < 8; ++i) {
        frame->LayerCreate(-1);
        PxImage piece{DWORD(s), DWORD(s), 24};
        Fill(piece, 20 + i);
        piece.AlphaCreate(220);
        frame->GetLayer(-1)->Copy(piece);
    }
    return frame;
}

struct Design {
    PxImage image;
    Design()
    {
        image.Create(kSide, kSide, 24);
        Fill(image, 0);
        for (int i = 0; i < 18; ++i) {
            const long w = 300 + (i * 37) % 300, h = 260 + (i * 53) % 320;
            PxImage* layer = AddPixelLayer(image, w, h, i + 1, int((i * 211) % (kSide - w)), int((i * 137) % (kSide - h)));
            layer->AlphaCreate(255);
            for (long y = 0; y < h; ++y)
                for (long x = 0; x < w; ++x)
                    layer->AlphaSet(x, y, BYTE(std::min(255L, 40 + (x + y) * 255 / (w + h))));
            if (i % 3 == 0)
                layer->SetImageAlpha(60);
            if (i % 4 == 1)
                layer->CreateShadow(8, 30, 6, 9, RGB(20, 20, 40));
        }
        image.LayerCreate(-1);
        PxImage* text = image.GetLayer(-1);
        PxImage::InitTextInfo(text->GetTextInfo());
        PxTextInfo* info = text->GetTextInfo();
        std::strcpy(info->text, "Tesvan 2010\r\nShop design");
        info->lfont.lfHeight = 48;
        info->nBorder = 2;
        info->nYYOffset = 2;
        text->SetLeftTop(200, 1500, 0, 0);
        image.SetSubImage(MakeFrame());
        image.SetFrameKind(PXFRAME_ATTACHED);
    }
};

Design& TheDesign()
{
    static Design d;
    return d;
}

// The view of the design at a zoom in percent, centred as the picture view places it.
struct Screen {
    CompositorDoc doc;
    CompositorView view;
    explicit Screen(int percent)
    {
        Design& d = TheDesign();
        const float zoom = float(percent) / 100.0f;
        d.image.SetShowZoom(zoom);
        doc.pImage = &d.image;
        doc.fZoom = zoom;
        view.client = SIZE{kClientWidth, kClientHeight};
        const long shown = long(kSide * zoom);
        view.total = SIZE{LONG(shown), LONG(shown)};
        view.rcImage = RECT{0, 0, LONG(shown), LONG(shown)};
        if (shown < kClientWidth)
            OffsetRectBy(view.rcImage, (kClientWidth - shown) / 2, 0);
        if (shown > kClientHeight)
            view.scroll = POINT{0, LONG((shown - kClientHeight) / 2)};
    }
};

void BM_ScreenFrame(benchmark::State& state)
{
    Screen screen(int(state.range(0)));
    CompositorDoc& doc = screen.doc;
    CompositorView& view = screen.view;
    GdiCanvas canvas(kClientWidth, kClientHeight);
    // The view keeps its shrunk copies of the unchanged layers from frame to frame.
    CScaledLayers scaled;
    CTextBlocks texts;
    DrawLayersArgs args;
    args.scaled = &scaled;
    args.texts = &texts;
    for (auto _ : state) {
        CLayerCompositor(doc, view).DrawLayers(canvas, args);
        benchmark::DoNotOptimize(canvas.GetBits());
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScreenFrame)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame after the selected layer (the twelfth of twenty) moved by a pixel: the view keeps
// the frame under that layer from the last frame and redraws the layer and those above it.
constexpr long kMovedLayer = 11;

void MoveLayer(PxImage& image, int dx)
{
    PxImage* layer = image.GetLayer(kMovedLayer);
    int l = 0, t = 0;
    layer->GetLeftTop(l, t);
    layer->SetLeftTop(l + dx, t, 0, 0);
}

void BM_MoveFrame(benchmark::State& state)
{
    Screen screen(int(state.range(0)));
    PxImage& image = TheDesign().image;
    image.SetSelLayerID(kMovedLayer);
    GdiCanvas canvas(kClientWidth, kClientHeight);
    CCompositorBase base;
    CScaledLayers scaled;
    CTextBlocks texts;
    DrawLayersArgs args;
    args.base = &base;
    args.scaled = &scaled;
    args.texts = &texts;
    CLayerCompositor(screen.doc, screen.view).DrawLayers(canvas, args);
    args.movedLayer = kMovedLayer;
    int dx = 1;
    for (auto _ : state) {
        MoveLayer(image, dx);
        dx = -dx;
        CLayerCompositor(screen.doc, screen.view).DrawLayers(canvas, args);
        benchmark::DoNotOptimize(canvas.GetBits());
    }
    image.SetSelLayerID(0);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MoveFrame)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Flatten(benchmark::State& state)
{
    Design& d = TheDesign();
    d.image.SetShowZoom(1.0);
    CompositorDoc doc;
    doc.pImage = &d.image;
    CompositorView view;
    for (auto _ : state) {
        PxImage flat;
        CLayerCompositor(doc, view).FlattenToImage(&flat, false, 1.0, -1);
        benchmark::DoNotOptimize(flat.GetBits());
    }
}
BENCHMARK(BM_Flatten)->Unit(benchmark::kMillisecond)->UseRealTime();

// The layers as ImageMagick gets them: each picture with its alpha less the whole-layer
// transparency, each shadow as its colour through its mask, the frame pieces placed; one line
// per file in order: "file x y". The text layer has no counterpart there and is left out.
bool Dump(const std::string& folder)
{
    Design& d = TheDesign();
    d.image.SetShowZoom(1.0);
    FILE* list = std::fopen((folder + "/layers.txt").c_str(), "w");
    if (!list)
        return false;
    int n = 0;
    auto put = [&](PxImage& img, long x, long y) {
        std::string name = folder + "/l" + std::to_string(n++) + ".png";
        img.Save(name.c_str(), PXIMAGE_FORMAT_PNG);
        std::fprintf(list, "%s %ld %ld\n", name.c_str(), x, y);
    };
    put(d.image, 0, 0);
    for (long i = 0; i < d.image.GetNumLayers(); ++i) {
        PxImage* layer = d.image.GetLayer(i);
        if (!layer->IsValid())
            continue;
        int l = 0, t = 0;
        layer->GetLeftTop(l, t);
        if (layer->YYMaskGetPointer()) {
            const int m = layer->YYMaskGetMargin();
            PxImage shadow(layer->GetWidth() + 2 * m, layer->GetHeight() + 2 * m, 24);
            shadow.FillColor(layer->GetYYColor());
            shadow.AlphaCreate(0);
            const long size = long(shadow.GetWidth()) * long(shadow.GetHeight());
            for (long k = 0; k < size; ++k)
                shadow.AlphaGetPointer()[k] = BYTE(std::max(0, layer->YYMaskGetPointer()[k] - layer->GetYYAlpha()));
            put(shadow, l + layer->GetYYPos() - layer->GetYYSize(), t + layer->GetYYPos() - layer->GetYYSize());
        }
        PxImage copy(*layer);
        if (copy.AlphaIsValid()) {
            const long size = long(copy.GetWidth()) * long(copy.GetHeight());
            for (long k = 0; k < size; ++k)
                copy.AlphaGetPointer()[k] = BYTE(std::max(0, copy.AlphaGetPointer()[k] - layer->GetImageAlpha()));
        }
        put(copy, l, t);
    }
    PxImage* frame = d.image.GetSubImage();
    const RECT* corners[4] = {&frame->GetFrameGeometry().rcTopLeft, &frame->GetFrameGeometry().rcTopRight,
                              &frame->GetFrameGeometry().rcBottomRight, &frame->GetFrameGeometry().rcBottomLeft};
    const int pieces[4] = {0, 2, 4, 6};
    for (int i = 0; i < 4; ++i)
        put(*frame->GetLayer(pieces[i]), corners[i]->left, corners[i]->top);
    std::fclose(list);
    return true;
}

bool SameBytes(GdiCanvas& a, GdiCanvas& b)
{
    return std::memcmp(a.GetBits(), b.GetBits(), size_t(a.GetStride()) * size_t(a.GetHeight())) == 0;
}

// The bytes of the screen frames at zoom 1, 0.5 and 0.3 and of the flattened design, one file
// each, so that two builds can be checked for the same pixels. A frame drawn from the kept
// shrunk copies must be the frame drawn without them.
bool Frames(const std::string& folder)
{
    for (int percent : {100, 50, 30}) {
        Screen screen(percent);
        GdiCanvas canvas(kClientWidth, kClientHeight), fresh(kClientWidth, kClientHeight);
        CScaledLayers scaled;
        CTextBlocks texts;
        DrawLayersArgs args;
        args.scaled = &scaled;
        args.texts = &texts;
        CLayerCompositor(screen.doc, screen.view).DrawLayers(canvas, args);
        CLayerCompositor(screen.doc, screen.view).DrawLayers(canvas, args);
        CLayerCompositor(screen.doc, screen.view).DrawLayers(fresh, DrawLayersArgs{});
        if (!SameBytes(canvas, fresh)) {
            std::fprintf(stderr, "the frame from the kept copies at zoom %d%% differs from the frame without\n",
                         percent);
            return false;
        }
        FILE* f = std::fopen((folder + "/frame" + std::to_string(percent) + ".raw").c_str(), "wb");
        if (!f)
            return false;
        std::fwrite(canvas.GetBits(), size_t(canvas.GetStride()), size_t(canvas.GetHeight()), f);
        std::fclose(f);
    }
    // A moved layer over the kept frame gives the same bytes as the whole frame drawn anew.
    for (int percent : {100, 50}) {
        Screen screen(percent);
        PxImage& image = TheDesign().image;
        image.SetSelLayerID(kMovedLayer);
        GdiCanvas kept(kClientWidth, kClientHeight), whole(kClientWidth, kClientHeight);
        CCompositorBase base;
        CScaledLayers scaled;
        CTextBlocks texts;
        DrawLayersArgs args;
        args.base = &base;
        args.scaled = &scaled;
        args.texts = &texts;
        CLayerCompositor(screen.doc, screen.view).DrawLayers(kept, args);
        MoveLayer(image, 7);
        args.movedLayer = kMovedLayer;
        CLayerCompositor(screen.doc, screen.view).DrawLayers(kept, args);
        CLayerCompositor(screen.doc, screen.view).DrawLayers(whole, DrawLayersArgs{});
        MoveLayer(image, -7);
        image.SetSelLayerID(0);
        if (!SameBytes(kept, whole)) {
            std::fprintf(stderr, "the moved frame at zoom %d%% differs from the whole frame\n", percent);
            return false;
        }
    }
    TheDesign().image.SetShowZoom(1.0);
    CompositorDoc doc;
    doc.pImage = &TheDesign().image;
    CompositorView view;
    PxImage flat;
    CLayerCompositor(doc, view).FlattenToImage(&flat, false, 1.0, -1);
    return flat.Save((folder + "/flat.bmp").c_str(), PXIMAGE_FORMAT_BMP);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--dump") == 0)
        return Dump(argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--frames") == 0)
        return Frames(argv[2]) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
