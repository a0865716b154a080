// Vector paths: placeholders, regions at a zoom, hit tests, outlines and the clipped, blended
// drawing of a layer.
#include "GdiRegion.h"
#include "PxImage.h"
#include "support/CanvasTestKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using testkit::MakeSolid;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kPen = RGB(0xAC, 0x47, 0x03);
constexpr COLORREF kGrey = RGB(192, 192, 192);

void SetShape(PxImage& img, int type, POINT a, POINT b)
{
    const POINT pts[2] = {a, b};
    img.SetPathPoints(pts, 2);
    img.SetPathType(type);
}

// A picture with a different colour in every pixel and, when asked, a mask running through
// every level with wholly clear and wholly opaque stretches.
void MakePattern(PxImage& img, long w, long h, bool alpha)
{
    img.Create(DWORD(w), DWORD(h), 24);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            img.SetPixelColor(x, y, RGBQUAD{BYTE(x * 7), BYTE(y * 11), BYTE((x * y) & 255), 0});
    if (!alpha)
        return;
    img.AlphaCreate(255);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            img.AlphaSet(x, y, x < 6 ? 255 : x < 9 ? 0 : BYTE(x * 13 + y * 29));
}

// An opaque canvas whose every pixel differs, so that a blend shows each rounding.
void FillPattern(GdiCanvas& canvas)
{
    for (int y = 0; y < canvas.GetHeight(); ++y)
        for (int x = 0; x < canvas.GetWidth(); ++x)
            canvas.SetPixel(x, y, RGB(x * 5 + y, 255 - x * 3, y * 9 + x));
}

// The canvas bytes of a picture drawn at its own size at (x, y) over FillPattern, through
// DrawInPath (blended) or Draw (opaque), with the clip given when there is one.
std::vector<uint8_t> DrawnBytes(PxImage& img, long x, long y, bool opaque, const GdiRegion* clip = nullptr)
{
    GdiCanvas canvas(48, 36);
    FillPattern(canvas);
    if (clip)
        canvas.SelectClipRegion(clip, RGN_COPY);
    if (opaque)
        img.Draw(&canvas, x, y);
    else
        img.DrawInPath(&canvas, x, y);
    const uint8_t* bits = canvas.GetBits();
    return std::vector<uint8_t>(bits, bits + size_t(canvas.GetStride()) * size_t(canvas.GetHeight()));
}

}  // namespace

TEST(Path, PlaceholderNeedsTwoPointsATypeAndNoPixels)
{
    PxImage layer;
    EXPECT_FALSE(layer.IsPathLayer());
    const POINT one[1] = {{3, 3}};
    layer.SetPathPoints(one, 1);
    layer.SetPathType(PXPATH_RECTANGLE);
    EXPECT_FALSE(layer.IsPathLayer());
    SetShape(layer, PXPATH_RECTANGLE, {0, 0}, {10, 10});
    EXPECT_TRUE(layer.IsPathLayer());
    MakeSolid(layer, 4, 4, 0);
    EXPECT_FALSE(layer.IsPathLayer());

    POINT many[PXPATH_MAX_POINTS + 1] = {};
    EXPECT_FALSE(layer.SetPathPoints(many, PXPATH_MAX_POINTS + 1));
    EXPECT_EQ(layer.GetPathPointCount(), 2);
}

TEST(Path, RegionPlacesPointsAtTheZoom)
{
    PxImage layer;
    GdiRegion out = GdiRegion::Rect(0, 0, 1, 1);
    EXPECT_FALSE(layer.PathToRegion(out, 0, 0, true));   // no points: out untouched
    EXPECT_TRUE(out.Contains(0, 0));

    layer.SetShowZoom(2.0);
    SetShape(layer, PXPATH_RECTANGLE, {10, 5}, {30, 25});
    ASSERT_TRUE(layer.PathToRegion(out, 100, 50, false));
    EXPECT_EQ(out, GdiRegion::Rect(120, 60, 160, 100));
    ASSERT_TRUE(layer.PathToRegion(out, 100, 50, true));
    EXPECT_EQ(out, GdiRegion::Rect(110, 55, 130, 75));

    layer.SetPathType(99);
    EXPECT_FALSE(layer.PathToRegion(out, 0, 0, true));
    EXPECT_TRUE(out.IsEmpty());

    // Rounded corners of radius 10 at zoom 2 are 20 x 20 ellipses.
    SetShape(layer, PXPATH_ROUNDRECT, {0, 0}, {50, 50});
    layer.SetCornerRadius(10);
    ASSERT_TRUE(layer.PathToRegion(out, 0, 0, false));
    EXPECT_EQ(out.GetBox().right, 100);
    EXPECT_FALSE(out.Contains(1, 1));
    EXPECT_TRUE(out.Contains(3, 3));
    EXPECT_TRUE(out.Contains(10, 0));
    EXPECT_TRUE(out.Contains(0, 10));
    EXPECT_FALSE(out.Contains(98, 98));
}

TEST(Path, HitTestFollowsTheCanvasNotTheLayer)
{
    PxImage layer;
    MakeSolid(layer, 200, 200, RGB(0, 255, 0));
    SetShape(layer, PXPATH_ELLIPSE, {0, 0}, {100, 100});
    layer.SetLeftTop(50, 0, 0, 0);
    // The view passes the layer's top-left on screen: canvas origin (10, 10) + its position.
    EXPECT_TRUE(layer.PathHitTest(60, 60, 60, 10));
    EXPECT_FALSE(layer.PathHitTest(12, 12, 60, 10));     // the ellipse's corner
    EXPECT_FALSE(layer.PathHitTest(115, 60, 60, 10));    // beyond the path, inside the photo
    // At zoom 2 the layer shows at (100, 0) on the canvas and its path covers (0, 0)-(200, 200).
    layer.SetShowZoom(2.0);
    EXPECT_TRUE(layer.PathHitTest(10 + 190, 10 + 100, 10 + 100, 10));
    EXPECT_FALSE(layer.PathHitTest(10 + 210, 10 + 100, 10 + 100, 10));
    layer.SetPathType(7);
    EXPECT_FALSE(layer.PathHitTest(60, 60, 60, 10));
}

TEST(Path, OutlineOfAPlaceholderWithItsIcon)
{
    PxImage icon;
    MakeSolid(icon, 20, 20, RGB(255, 0, 0));
    PxImage layer;
    SetShape(layer, PXPATH_RECTANGLE, {10, 10}, {110, 80});
    GdiCanvas canvas(200, 150);
    canvas.Clear(kWhite);
    ASSERT_EQ(layer.DrawPathOutline(&canvas, false, 0, 0, 0, 0, &icon, -1, true), 1);
    EXPECT_EQ(canvas.GetPixel(10, 10), kPen);
    EXPECT_EQ(canvas.GetPixel(109, 79), kPen);
    EXPECT_EQ(canvas.GetPixel(110, 80), kWhite);
    EXPECT_EQ(canvas.GetPixel(20, 20), kGrey);
    EXPECT_EQ(canvas.GetPixel(60, 45), RGB(255, 0, 0));   // icon at (50, 35)
    EXPECT_EQ(canvas.GetPixel(49, 45), kGrey);
    RECT box;
    canvas.GetClipBox(&box);
    EXPECT_EQ(box.right, 200);   // the state was restored

    // A shape smaller than the icon gets no icon.
    PxImage bigIcon;
    MakeSolid(bigIcon, 64, 64, RGB(255, 0, 0));
    SetShape(layer, PXPATH_ELLIPSE, {0, 0}, {40, 40});
    canvas.Clear(kWhite);
    ASSERT_EQ(layer.DrawPathOutline(&canvas, true, 77, 77, 0, 0, &bigIcon, 1.0, false), 1);
    EXPECT_EQ(canvas.GetPixel(20, 20), kGrey);

    EXPECT_EQ(layer.DrawPathOutline(nullptr, true, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(icon.DrawPathOutline(&canvas, true, 0, 0, 0, 0, nullptr), 0);   // has pixels
}

TEST(Path, PhotoIsClippedByAPathFixedOnTheCanvas)
{
    PxImage photo;
    MakeSolid(photo, 200, 200, RGB(0, 255, 0));
    SetShape(photo, PXPATH_RECTANGLE, {0, 0}, {100, 100});
    for (long left : {0L, 50L}) {
        photo.SetLeftTop(int(left), 0, 0, 0);
        GdiCanvas canvas(300, 250);
        canvas.Clear(kWhite);
        ASSERT_EQ(photo.DrawInPath(&canvas, left, 0), 1);
        EXPECT_EQ(canvas.GetPixel(99, 99), RGB(0, 255, 0)) << left;
        EXPECT_EQ(canvas.GetPixel(100, 50), kWhite) << left;
        EXPECT_EQ(canvas.GetPixel(50, 100), kWhite) << left;
        EXPECT_EQ(canvas.GetPixel(left, 0), RGB(0, 255, 0)) << left;
        EXPECT_EQ(canvas.GetPixel(left + 150, 10), kWhite) << left;
    }
}

TEST(Path, BlendingFollowsAlphaTransparencyAndTheTransparentIndex)
{
    struct Case {
        const char* what;
        int alpha;          // -1: no alpha mask
        int layerAlpha;
        COLORREF expected;
    };
    const Case cases[] = {
        {"opaque", -1, 0, RGB(0, 255, 0)},
        {"no mask ignores transparency", -1, 255, RGB(0, 255, 0)},
        {"mask and transparency 255", 255, 255, kWhite},
        {"half alpha", 128, 0, RGB((255 * 127) >> 8, (255 * 128 + 255 * 127) >> 8, (255 * 127) >> 8)},
        {"alpha less transparency", 200, 72, RGB((255 * 127) >> 8, (255 * 128 + 255 * 127) >> 8, (255 * 127) >> 8)},
    };
    for (const Case& c : cases) {
        PxImage layer;
        MakeSolid(layer, 10, 10, RGB(0, 255, 0), c.alpha);
        layer.SetImageAlpha(c.layerAlpha);
        GdiCanvas canvas(20, 20);
        canvas.Clear(kWhite);
        ASSERT_EQ(layer.DrawInPath(&canvas, 5, 5), 1) << c.what;
        EXPECT_EQ(canvas.GetPixel(9, 9), c.expected) << c.what;
        EXPECT_EQ(canvas.GetPixel(4, 4), kWhite) << c.what;
    }

    // An indexed picture keeps the background where its transparent index is.
    PxImage pal(4, 1, 8);
    pal.SetPaletteColor(0, 255, 0, 0);
    pal.SetPaletteColor(1, 0, 0, 255);
    pal.SetPixelIndex(0, 0, 0);
    pal.SetPixelIndex(1, 0, 1);
    pal.SetPixelIndex(2, 0, 0);
    pal.SetPixelIndex(3, 0, 1);
    pal.SetTransIndex(1);
    GdiCanvas canvas(4, 1);
    canvas.Clear(kWhite);
    ASSERT_EQ(pal.DrawInPath(&canvas, 0, 0), 1);
    EXPECT_EQ(canvas.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(canvas.GetPixel(1, 0), kWhite);

    PxImage none;
    EXPECT_EQ(none.DrawInPath(&canvas, 0, 0), 0);
    PxImage small;
    MakeSolid(small, 2, 2, 0);
    EXPECT_EQ(small.DrawInPath(&canvas, 0, 0, 0, 5), 0);   // zero width
}

TEST(Path, StretchedBlendAndClipRectangle)
{
    PxImage layer;
    MakeSolid(layer, 10, 10, RGB(0, 0, 255), 255);
    layer.SetPixelColor(0, 9, RGB(255, 0, 0));   // top-left pixel
    GdiCanvas canvas(40, 40);
    canvas.Clear(kWhite);
    RECT clip{0, 0, 15, 40};
    ASSERT_EQ(layer.DrawInPath(&canvas, RECT{0, 0, 30, 30}, &clip), 1);
    EXPECT_EQ(canvas.GetPixel(2, 2), RGB(255, 0, 0));   // one source pixel covers 3 x 3
    EXPECT_EQ(canvas.GetPixel(3, 2), RGB(0, 0, 255));
    EXPECT_EQ(canvas.GetPixel(14, 20), RGB(0, 0, 255));
    EXPECT_EQ(canvas.GetPixel(15, 20), kWhite);   // cut by the clip rectangle
    RECT box;
    canvas.GetClipBox(&box);
    EXPECT_EQ(box.right, 40);
}

// A copy made at the drawn size and drawn at its own size leaves the canvas as the picture drawn
// shrunk or stretched does, whatever clips it: alpha and the layer's transparency, a transparent
// colour, a path, a clip rectangle, a canvas edge cutting the box. Other depths, an empty size
// and the picture's own make no copy.
TEST(Path, DrawnCopyDrawsAsThePictureScaled)
{
    struct Case {
        const char* what;
        long w, h, cx, cy;
        bool alpha, transparentColour, path;
        long x, y;          // where it is drawn; negative: cut by the canvas edge
        bool clipped;
    };
    const Case cases[] = {
        {"half size", 40, 30, 20, 15, false, false, false, 3, 2, false},
        {"odd shrink with alpha", 41, 29, 17, 13, true, false, false, 5, 4, false},
        {"transparent colour", 37, 23, 25, 11, false, true, false, 1, 6, false},
        {"path and clip", 50, 40, 31, 22, true, false, true, 2, 3, true},
        {"one way only, cut by the edge", 30, 30, 30, 19, true, false, false, -7, -3, false},
        {"stretched one way, shrunk the other", 12, 30, 33, 9, true, false, false, 2, 5, false},
        {"stretched both ways, cut and clipped", 7, 5, 45, 26, true, false, false, -3, 2, true},
    };
    for (const Case& c : cases) {
        PxImage layer(DWORD(c.w), DWORD(c.h), 24);
        for (long y = 0; y < c.h; ++y)
            for (long x = 0; x < c.w; ++x)
                layer.SetPixelColor(x, y, RGBQUAD{BYTE(x * 7), BYTE(y * 11), BYTE((x * y) & 255), 0});
        if (c.alpha) {
            layer.AlphaCreate(255);
            for (long y = 0; y < c.h; ++y)
                for (long x = 0; x < c.w; ++x)
                    layer.AlphaSet(x, y, BYTE(20 + 6 * x + 5 * y));
            layer.SetImageAlpha(30);
        }
        if (c.transparentColour) {
            layer.SetPixelColor(4, 4, RGBQUAD{9, 9, 9, 0});
            layer.SetTransColor(RGBQUAD{9, 9, 9, 0});
            layer.SetTransIndex(0);
        }
        if (c.path)
            SetShape(layer, PXPATH_ELLIPSE, {1, 1}, {30, 20});
        RECT clip{0, 0, 19, 40};
        RECT* clipRect = c.clipped ? &clip : nullptr;
        PxImage copy;
        ASSERT_TRUE(layer.MakeDrawnCopy(copy, c.cx, c.cy)) << c.what;
        EXPECT_EQ(long(copy.GetWidth()), c.cx) << c.what;
        GdiCanvas direct(40, 30), viaCopy(40, 30);
        direct.Clear(kWhite);
        viaCopy.Clear(kWhite);
        layer.DrawInPath(&direct, c.x, c.y, c.cx, c.cy, clipRect, false, false, 0, 0, c.x, c.y, 0.6);
        copy.DrawInPath(&viaCopy, c.x, c.y, c.cx, c.cy, clipRect, false, false, 0, 0, c.x, c.y, 0.6);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(viaCopy.GetPixel(x, y), direct.GetPixel(x, y)) << c.what << " at " << x << ", " << y;
    }

    PxImage picture(20, 10, 24), indexed(20, 10, 8), out;
    EXPECT_FALSE(picture.MakeDrawnCopy(out, 20, 10));   // its own size
    EXPECT_FALSE(picture.MakeDrawnCopy(out, 0, 5));
    EXPECT_FALSE(indexed.MakeDrawnCopy(out, 10, 5));
    EXPECT_FALSE(out.IsValid());
}

// A drawn copy keeps its pixels as the canvas takes them (colour and mask value, rows bottom-up)
// and drawing it leaves every canvas byte as a plain copy of it, which has none, does: odd
// widths, mask with the layer's transparency and a scale below full, no mask drawn opaque or
// blended (palette alpha switched on), a clip of several runs a row, a canvas edge cutting the box.
TEST(Path, DrawnCopyDrawsItsKeptPixelsAsAPlainCopy)
{
    struct Case {
        const char* what;
        long w, h, cx, cy;
        bool alpha, paletteAlpha;
        int layerAlpha, alphaMax;
        bool severalRuns;
        long x, y;
    };
    const Case cases[] = {
        {"odd width, no mask", 45, 31, 23, 17, false, false, 0, 255, false, 3, 2},
        {"mask and layer transparency", 43, 29, 21, 15, true, false, 40, 255, false, 5, 4},
        {"mask and a scale below full", 41, 27, 19, 13, true, false, 0, 150, false, 2, 7},
        {"mask, both, clip of several runs", 47, 33, 29, 21, true, false, 70, 200, true, 1, 3},
        {"no mask, clip of several runs", 39, 35, 33, 27, false, false, 0, 255, true, 4, 1},
        {"no mask blended, both", 37, 30, 25, 19, false, true, 50, 180, true, 2, 5},
        {"cut by the canvas edge", 60, 40, 41, 30, true, false, 10, 255, false, -7, -3},
    };
    GdiRegion runs = GdiRegion::Rect(0, 0, 7, 36);
    runs.Combine(GdiRegion::Rect(10, 0, 13, 36), RGN_OR);
    runs.Combine(GdiRegion::Rect(18, 5, 27, 30), RGN_OR);
    for (const Case& c : cases) {
        PxImage layer;
        MakePattern(layer, c.w, c.h, c.alpha);
        layer.SetImageAlpha(c.layerAlpha);
        layer.SetAlphaMax(BYTE(c.alphaMax));
        layer.AlphaPaletteEnable(c.paletteAlpha);
        PxImage copy;
        ASSERT_TRUE(layer.MakeDrawnCopy(copy, c.cx, c.cy)) << c.what;
        const uint32_t* kept = copy.GetCanvasPixels();
        ASSERT_NE(kept, nullptr) << c.what;
        for (long y = 0; y < c.cy; ++y)
            for (long x = 0; x < c.cx; ++x) {
                const RGBQUAD p = copy.GetPixelColor(x, y, false);
                const uint32_t want = p.rgbBlue | p.rgbGreen << 8 | p.rgbRed << 16 |
                                      uint32_t(c.alpha ? copy.AlphaGet(x, y) : 255) << 24;
                ASSERT_EQ(kept[y * c.cx + x], want) << c.what << " at " << x << ", " << y;
            }
        PxImage plain(copy);
        ASSERT_EQ(plain.GetCanvasPixels(), nullptr) << c.what;
        const GdiRegion* clip = c.severalRuns ? &runs : nullptr;
        for (bool opaque : {false, true})
            ASSERT_EQ(DrawnBytes(copy, c.x, c.y, opaque, clip), DrawnBytes(plain, c.x, c.y, opaque, clip))
                << c.what << (opaque ? ", opaque" : ", blended");
    }
}

// Kept pixels belong to the state they were made from: a change marked on the copy, a mask
// taken away, a copy or a freed picture has none, and drawing then shows the current pixels;
// a picture handed over keeps them.
TEST(Path, KeptPixelsGoWithTheStateTheyWereMadeFor)
{
    PxImage layer;
    MakePattern(layer, 31, 23, true);
    PxImage copy;
    ASSERT_TRUE(layer.MakeDrawnCopy(copy, 17, 13));
    ASSERT_NE(copy.GetCanvasPixels(), nullptr);

    for (long x = 0; x < 17; ++x) {
        copy.SetPixelColor(x, 5, RGB(250, 3, 90));
        copy.AlphaSet(x, 6, 90);
    }
    copy.MarkChanged();
    EXPECT_EQ(copy.GetCanvasPixels(), nullptr);
    PxImage changed(copy);
    EXPECT_EQ(DrawnBytes(copy, 2, 3, false), DrawnBytes(changed, 2, 3, false));

    ASSERT_TRUE(layer.MakeDrawnCopy(copy, 15, 11));   // made again over the old copy
    ASSERT_NE(copy.GetCanvasPixels(), nullptr);
    PxImage assigned;
    assigned = copy;
    EXPECT_EQ(assigned.GetCanvasPixels(), nullptr);

    PxImage handed;
    const uint32_t* kept = copy.GetCanvasPixels();
    ASSERT_TRUE(handed.Transfer(copy));
    EXPECT_EQ(handed.GetCanvasPixels(), kept);
    EXPECT_EQ(copy.GetCanvasPixels(), nullptr);
    EXPECT_EQ(DrawnBytes(handed, 1, 1, false), DrawnBytes(assigned, 1, 1, false));

    handed.AlphaDelete();   // the opaque road would take the mask values for alpha
    EXPECT_EQ(handed.GetCanvasPixels(), nullptr);
    PxImage unmasked(handed);
    EXPECT_EQ(DrawnBytes(handed, 1, 1, false), DrawnBytes(unmasked, 1, 1, false));
    handed.Destroy();
    EXPECT_EQ(handed.GetCanvasPixels(), nullptr);
}
