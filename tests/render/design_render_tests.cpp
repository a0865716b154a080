// A design of many layers flattened headless by the layer compositor: a shadow in each of the
// eight directions, a placeholder of each path type, photos clipped by paths and a text layer in
// the CJK font with border and shadow; the result is written to a file that ImageMagick reads
// back.
#include "CLayerCompositor.h"
#include "CTextBlocks.h"
#include "GbkText.h"
#include "GdiFont.h"
#include "GdiRegion.h"
#include "PxImage.h"
#include "support/CanvasTestKit.h"
#include "support/ToolImages.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using testkit::MakeSolid;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kSquare = RGB(0, 0, 200);
constexpr COLORREF kPen = RGB(0xAC, 0x47, 0x03);
constexpr COLORREF kGrey = RGB(192, 192, 192);
constexpr COLORREF kLogo = RGB(255, 0, 255);
constexpr int kShadowSize = 4, kShadowOffset = 8, kSide = 40;

// The rectangle a layer's shadow falls into: the layer moved by the offset in its direction on
// the 3x3 grid, grown by the shadow size.
RECT ShadowRect(const RECT& layer, int direction, int offset, int size)
{
    const int dx = (direction % 3 == 1) ? -offset : (direction % 3 == 0) ? offset : 0;
    const int dy = direction <= 3 ? -offset : direction >= 7 ? offset : 0;
    return RECT{layer.left + dx - size, layer.top + dy - size, layer.right + dx + size, layer.bottom + dy + size};
}

bool Inside(const RECT& r, long x, long y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

class DesignRender : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        design_ = std::make_unique<PxImage>();
        design_->Create(720, 560, 24, 0, false);   // the canvas size, no pixels of its own
        logo_ = std::make_unique<PxImage>();
        MakeSolid(*logo_, 16, 16, kLogo);
        BuildShadowLayers();
        BuildPlaceholders();
        BuildClippedPhotos();
        BuildTextLayer();
        // The design as the document flattens it: zoom 1, white where nothing covers it.
        CompositorDoc doc;
        doc.pImage = design_.get();
        CompositorView view;
        view.pTemplateLogo = logo_.get();
        flat_ = std::make_unique<PxImage>();
        ASSERT_TRUE(CLayerCompositor(doc, view).FlattenToImage(flat_.get(), false, 1.0, -1));
    }
    static void TearDownTestSuite()
    {
        design_.reset();
        flat_.reset();
        logo_.reset();
        textPicture_.reset();
    }

    // The flattened design's pixel, rows from the top.
    static COLORREF Pixel(long x, long y) { return testkit::TopDownPixel(*flat_, x, y); }

    static PxImage& NewLayer()
    {
        design_->LayerCreate(-1);
        return *design_->GetLayer(-1);
    }
    static PxImage& L(long index) { return *design_->GetLayer(index); }
    static RECT Rect(long index)
    {
        RECT r;
        L(index).GetLayerRect(r, false, true);
        return r;
    }

    static void BuildShadowLayers()
    {
        const int directions[8] = {1, 2, 3, 4, 6, 7, 8, 9};
        for (int i = 0; i < 8; ++i) {
            PxImage& l = NewLayer();
            MakeSolid(l, kSide, kSide, kSquare, 255);
            ASSERT_TRUE(l.CreateShadow(kShadowSize, 0, kShadowOffset, directions[i], kBlack));
            l.SetLeftTop(40 + (i % 4) * 120, 40 + (i / 4) * 110, 0, 0);
        }
    }

    static void BuildPlaceholders()
    {
        struct Shape {
            int type;
            std::vector<POINT> points;
        };
        const Shape shapes[] = {
            {PXPATH_POLYGON, {{520, 20}, {700, 40}, {640, 120}, {600, 70}, {540, 120}}},
            {PXPATH_RECTANGLE, {{520, 140}, {640, 220}}},
            {PXPATH_ELLIPSE, {{30, 260}, {170, 360}}},
            {PXPATH_ROUNDRECT, {{330, 360}, {190, 260}}},   // corners in drag order, not normalised
        };
        for (const Shape& s : shapes) {
            PxImage& l = NewLayer();
            l.SetPathPoints(s.points.data(), int(s.points.size()));
            l.SetPathType(s.type);
            l.SetCornerRadius(15);
            ASSERT_TRUE(l.IsPathLayer());
        }
    }

    static void BuildClippedPhotos()
    {
        // A photo with a different colour in every pixel, seen through an ellipse; a second
        // one with an alpha mask, seen through a polygon.
        for (int i = 0; i < 2; ++i) {
            PxImage& l = NewLayer();
            l.Create(150, 100, 24);
            for (long y = 0; y < 100; ++y)
                for (long x = 0; x < 150; ++x)
                    l.SetPixelColor(x, y, RGB(BYTE(x), BYTE(2 * y), BYTE(100 + i * 100)));
            if (i == 0) {
                const POINT ellipse[2] = {{370, 265}, {500, 355}};
                l.SetPathPoints(ellipse, 2);
                l.SetPathType(PXPATH_ELLIPSE);
                l.SetLeftTop(360, 260, 0, 0);
            } else {
                l.AlphaCreate(255);
                const POINT star[5] = {{600, 250}, {690, 330}, {520, 300}, {690, 300}, {520, 340}};
                l.SetPathPoints(star, 5);
                l.SetPathType(PXPATH_POLYGON);
                l.SetLeftTop(540, 240, 0, 0);
            }
        }
    }

    static void BuildTextLayer()
    {
        PxImage& l = NewLayer();
        PxTextInfo& t = *l.GetTextInfo();
        PxImage::InitTextInfo(&t);
        PxImage::TextInfoSetText(t, "设计 Tesvan 字体");
        std::string face = Utf8ToGbk("宋体");
        std::memset(t.lfont.lfFaceName, 0, LF_FACESIZE);
        std::memcpy(t.lfont.lfFaceName, face.data(), face.size());
        t.lfont.lfHeight = -30;
        t.fcolor = RGB(200, 30, 30);
        t.nAlpha = 220;
        t.crBorder = RGB(255, 200, 0);
        t.nBorder = 3;
        t.crYY = kBlack;
        t.nYYOffset = 6;
        t.nYYX = 1;
        t.nYYY = 1;
        // A text layer has no pixels: the compositor draws it from its text block.
        l.SetLeftTop(40, 420, 0, 0);
        // The same text rendered into a picture of its own, as the GIF maker's captions are.
        const RGBQUAD colour{GetBValue(t.fcolor), GetGValue(t.fcolor), GetRValue(t.fcolor), BYTE(t.nAlpha)};
        textPicture_ = std::make_unique<PxImage>();
        ASSERT_EQ(textPicture_->CreateFromText(nullptr, 0, 0, t.text, colour, &t.lfont, true), 1);
    }

    static std::unique_ptr<PxImage> flat_;
    static std::unique_ptr<PxImage> logo_;
    static std::unique_ptr<PxImage> textPicture_;
    static std::unique_ptr<PxImage> design_;
};

std::unique_ptr<PxImage> DesignRender::flat_;
std::unique_ptr<PxImage> DesignRender::logo_;
std::unique_ptr<PxImage> DesignRender::textPicture_;
std::unique_ptr<PxImage> DesignRender::design_;

}  // namespace

TEST_F(DesignRender, ShadowsFallOnlyBeyondTheLayerBySizeAndOffsetInTheirDirection)
{
    for (int i = 0; i < 8; ++i) {
        const RECT rect = Rect(i);
        const int dir = L(i).GetYYType();
        const RECT shadow = ShadowRect(rect, dir, kShadowOffset, kShadowSize);
        for (long y = rect.top - 30; y < rect.bottom + 30; ++y)
            for (long x = rect.left - 30; x < rect.right + 30; ++x) {
                const COLORREF c = Pixel(x, y);
                const COLORREF expected = Inside(rect, x, y) ? kSquare : kWhite;
                if (Inside(rect, x, y) || !Inside(shadow, x, y)) {
                    ASSERT_EQ(c, expected) << dir << " " << x << "," << y;
                }
            }
        // Where the moved layer sticks out, well inside the mask, the shadow is solid.
        const int dx = (dir % 3 == 1) ? -1 : (dir % 3 == 0) ? 1 : 0;
        const int dy = dir <= 3 ? -1 : dir >= 7 ? 1 : 0;
        const long cx = (rect.left + rect.right) / 2 + dx * (kSide / 2 + 2);
        const long cy = (rect.top + rect.bottom) / 2 + dy * (kSide / 2 + 2);
        EXPECT_EQ(Pixel(cx, cy), kBlack) << dir;
        // The side facing away shows no shadow at all.
        EXPECT_EQ(Pixel((rect.left + rect.right) / 2 - dx * (kSide / 2 + 1),
                                    (rect.top + rect.bottom) / 2 - dy * (kSide / 2 + 1)), kWhite)
            << dir;
    }
}

TEST_F(DesignRender, PlaceholdersShowOutlineGreyAndTheLogo)
{
    for (long i = 8; i < 12; ++i) {
        const PxImage& img = L(i);
        GdiRegion region;
        ASSERT_TRUE(img.PathToRegion(region, 0, 0, true));
        const RECT box = region.GetBox();
        const long cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
        // The logo sits in the middle of the shape's box, whatever order the corners came in.
        const RECT logo{LONG(cx - 8), LONG(cy - 8), LONG(cx + 8), LONG(cy + 8)};
        EXPECT_EQ(Pixel(cx, cy), kLogo) << img.GetPathType();
        long grey = 0, pen = 0, other = 0;
        for (long y = box.top; y < box.bottom; ++y)
            for (long x = box.left; x < box.right; ++x) {
                const COLORREF c = Pixel(x, y);
                bool deep = true;   // inside the shape, two pixels from its outline and off the logo
                for (long yy = y - 2; yy <= y + 2; ++yy)
                    for (long xx = x - 2; xx <= x + 2; ++xx)
                        deep = deep && region.Contains(xx, yy) && !Inside(logo, xx, yy);
                if (deep) {
                    (c == kGrey ? grey : other)++;
                }
                pen += c == kPen;
            }
        EXPECT_EQ(other, 0) << img.GetPathType();
        EXPECT_GT(grey, 3000) << img.GetPathType();
        EXPECT_GT(pen, (box.right - box.left) + (box.bottom - box.top)) << img.GetPathType();
        EXPECT_EQ(Pixel(box.left - 3, cy), kWhite) << img.GetPathType();
    }
}

TEST_F(DesignRender, PhotoClipIsExactAwayFromThePathEdge)
{
    for (long i = 12; i < 14; ++i) {
        const RECT rect = Rect(i);
        GdiRegion region;
        ASSERT_TRUE(L(i).PathToRegion(region, 0, 0, true));
        long inside = 0, outside = 0;
        for (long y = rect.top - 5; y < rect.bottom + 5; ++y)
            for (long x = rect.left - 5; x < rect.right + 5; ++x) {
                int in = 0;
                for (long yy = y - 1; yy <= y + 1; ++yy)
                    for (long xx = x - 1; xx <= x + 1; ++xx)
                        in += region.Contains(xx, yy) && Inside(rect, xx, yy);
                if (in == 9) {
                    ++inside;
                    ASSERT_EQ(Pixel(x, y), testkit::TopDownPixel(L(i), x - rect.left, y - rect.top))
                        << i << " " << x << "," << y;
                }
                if (in == 0 && !Inside(Rect(i == 12 ? 13 : 12), x, y)) {
                    ++outside;
                    ASSERT_EQ(Pixel(x, y), kWhite) << i << " " << x << "," << y;
                }
            }
        EXPECT_GT(inside, 3000);
        EXPECT_GT(outside, 3000);
    }
}

TEST_F(DesignRender, TextIsOneFlatColourWithTheLayersAlphaBorderAndShadow)
{
    const PxImage& text = *textPicture_;
    const PxTextInfo& t = *L(-1).GetTextInfo();
    long glyph = 0, glyphLeft = 0;
    for (long y = 0; y < long(text.GetHeight()); ++y)
        for (long x = 0; x < long(text.GetWidth()); ++x) {
            RGBQUAD c = text.GetPixelColor(x, y, true);
            ASSERT_EQ(RGB(c.rgbRed, c.rgbGreen, c.rgbBlue), t.fcolor);
            ASSERT_TRUE(c.rgbReserved == 0 || c.rgbReserved == t.nAlpha) << int(c.rgbReserved);
            if (c.rgbReserved) {
                ++glyph;
                glyphLeft += x < 80;   // the two Chinese characters come first
            }
        }
    EXPECT_GT(glyph, 500);
    EXPECT_GT(glyphLeft, 200);

    // On the canvas: the fill, the border colour around it and the shadow below-right.
    const RECT r = Rect(design_->GetNumLayers() - 1);
    long fill = 0, border = 0, shadow = 0;
    for (long y = r.top - 10; y < r.bottom + 10; ++y)
        for (long x = r.left - 10; x < r.right + 10; ++x) {
            COLORREF c = Pixel(x, y);
            fill += GetRValue(c) > 150 && GetGValue(c) < 80 && GetBValue(c) < 80;
            border += GetRValue(c) > 220 && GetGValue(c) > 150 && GetBValue(c) < 60;
            const int hi = std::max({GetRValue(c), GetGValue(c), GetBValue(c)});
            const int lo = std::min({GetRValue(c), GetGValue(c), GetBValue(c)});
            shadow += hi < 200 && hi - lo < 8;   // black blended over white: grey
        }
    EXPECT_GT(fill, 300);
    EXPECT_GT(border, 200);
    EXPECT_GT(shadow, 200);
}

TEST_F(DesignRender, WrittenFileIsReadBackByImageMagick)
{
    const PxImage& flat = *flat_;
    EXPECT_EQ(flat.GetWidth(), 720u);
    EXPECT_EQ(flat.GetHeight(), 560u);
    const std::string path = std::string(TESVAN_BINARY_DIR) + "/design_render.png";
    ASSERT_TRUE(PxImage(flat).Save(path.c_str(), PXIMAGE_FORMAT_PNG)) << flat.GetLastError();
    const RawImage ref = ToolPixels(path);
    EXPECT_EQ(ref.width, 720);
    EXPECT_EQ(ComparePixels(ref, OurPixels(flat)), "");
}

// The view keeps its text blocks laid out from frame to frame: after every change that moves,
// turns, rewrites or rescales the text, the frame drawn with the kept blocks is the frame drawn
// afresh, and a block is laid out again only when what it was laid out from changed.
TEST_F(DesignRender, KeptTextBlocksDrawTheFramesDrawnAfresh)
{
    PxImage& text = L(design_->GetNumLayers() - 1);
    PxTextInfo& t = *text.GetTextInfo();
    const PxTextInfo original = t;
    int left = 0, top = 0;
    text.GetLeftTop(left, top);
    float zoom = 0.75f;
    CTextBlocks kept;
    auto frame = [&](CTextBlocks* texts) {
        design_->SetShowZoom(zoom);
        CompositorDoc scene;
        scene.pImage = design_.get();
        scene.fZoom = zoom;
        CompositorView view;
        view.client = SIZE{600, 460};
        view.total = view.client;
        view.rcImage = RECT{10, 5, 10 + LONG(720 * zoom), 5 + LONG(560 * zoom)};
        view.pTemplateLogo = logo_.get();
        GdiCanvas canvas(600, 460);
        DrawLayersArgs args;
        args.texts = texts;
        CLayerCompositor(scene, view).DrawLayers(canvas, args);
        const uint8_t* bits = canvas.GetBits();
        return std::vector<uint8_t>(bits, bits + size_t(canvas.GetStride()) * size_t(canvas.GetHeight()));
    };
    auto expectFresh = [&](const char* after) {
        const std::vector<uint8_t> drawn = frame(&kept);
        EXPECT_EQ(drawn, frame(nullptr)) << "after " << after;
        EXPECT_EQ(kept.Count(), 1u) << "after " << after;
    };
    expectFresh("the first frame");
    const CTextBlocks::Block* first = kept.Find(&text, t, 0.75, SIZE{600, 460});
    ASSERT_NE(first, nullptr);
    expectFresh("a frame with nothing changed");
    EXPECT_EQ(kept.Find(&text, t, 0.75, SIZE{600, 460}), first) << "laid out again though nothing changed";
    text.SetLeftTop(left + 37, top - 101, 0, 0);
    expectFresh("a move");
    EXPECT_EQ(kept.Find(&text, t, 0.75, SIZE{600, 460}), first) << "a move needs no new layout";
    t.nRot = 30;
    expectFresh("turning the text");
    PxImage::TextInfoSetText(t, "新的 文字\r\nsecond line");
    expectFresh("new text on two lines");
    t.nYYX = -1;
    t.nBorder = 1;
    expectFresh("a new shadow direction and border");
    zoom = 0.5f;
    expectFresh("zooming out");
    t = original;
    text.SetLeftTop(left, top, 0, 0);
    design_->SetShowZoom(1.0f);
}
