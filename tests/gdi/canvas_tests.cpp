// Regions, the canvas's clip/origin/save rules, DIB transfer and text of the GDI stand-in.
#include "GbkText.h"
#include "GdiCanvas.h"
#include "GdiFont.h"
#include "GdiRegion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Counts covered pixels by asking Contains for every point of the half-open box. Pixels beyond the
// box go unseen, so a test for overspill must pass a box larger than the shape.
int CountPixels(const GdiRegion& r, RECT box)
{
    int n = 0;
    for (long y = box.top; y < box.bottom; ++y)
        for (long x = box.left; x < box.right; ++x)
            n += r.Contains(x, y);
    return n;
}

// Builds a one-colour 24-bit DIB and fills in its header. The colour arguments come in the byte
// order of the pixels: blue, green, red.
std::vector<uint8_t> SolidDib24(int w, int h, uint8_t b, uint8_t g, uint8_t r, BITMAPINFOHEADER& hdr)
{
    // 40 is the size of the header itself; a positive height means the rows run from the bottom
    // up.
    hdr = BITMAPINFOHEADER{40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // DIB rows are padded to whole 32-bit words: for a width of 3, (72 + 31) / 32 = 3 words, or 12
    // bytes for 9 bytes of pixels.
    size_t row = ((size_t(w) * 24 + 31) / 32) * 4;
    std::vector<uint8_t> bits(row * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bits[y * row + x * 3] = b;
            bits[y * row + x * 3 + 1] = g;
            bits[y * row + x * 3 + 2] = r;
        }
    return bits;
}

}  // namespace

TEST(GdiRegion, ShapesExcludeRightAndBottomEdges)
{
    GdiRegion rect = GdiRegion::Rect(10, 5, 2, 1);   // corners in any order
    EXPECT_TRUE(rect.IsRect());
    RECT box = rect.GetBox();
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.top, 1);
    EXPECT_EQ(box.right, 10);
    EXPECT_EQ(box.bottom, 5);
    EXPECT_TRUE(rect.Contains(2, 1));
    EXPECT_FALSE(rect.Contains(10, 1));
    EXPECT_FALSE(rect.Contains(2, 5));
    // 8 columns by 4 rows, counted in a larger box so that pixels outside the rectangle would
    // show.
    EXPECT_EQ(CountPixels(rect, RECT{0, 0, 20, 20}), 32);

    const POINT square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // A polygon leaves out its right and bottom edges as well, so this square equals the rectangle
    // exactly.
    EXPECT_EQ(GdiRegion::Polygon(square, 4), GdiRegion::Rect(0, 0, 10, 10));

    GdiRegion ellipse = GdiRegion::Ellipse(0, 0, 20, 10);
    RECT eb = ellipse.GetBox();
    EXPECT_EQ(eb.left, 0);
    EXPECT_EQ(eb.right, 20);
    EXPECT_EQ(eb.bottom, 10);
    EXPECT_TRUE(ellipse.Contains(10, 5));
    EXPECT_FALSE(ellipse.Contains(0, 0));
    EXPECT_FALSE(ellipse.Contains(19, 9));
    int area = CountPixels(ellipse, eb);
    // The true area is about 157; the tolerance of 8 allows for the stepped edge.
    EXPECT_NEAR(area, 3.14159 * 10 * 5, 8);

    GdiRegion round = GdiRegion::RoundRect(0, 0, 40, 40, 20, 20);
    // A corner of 20 x 20 has radius 10 and its centre at (10, 10). The middle of pixel (0, 0) is
    // about 13.4 from it and falls outside; that of (3, 3) is about 9.2 away and falls inside.
    EXPECT_FALSE(round.Contains(0, 0));
    EXPECT_FALSE(round.Contains(39, 39));
    EXPECT_TRUE(round.Contains(10, 0));
    EXPECT_TRUE(round.Contains(0, 20));
    EXPECT_TRUE(round.Contains(3, 3));   // inside the corner's quarter circle of radius 10
}

TEST(GdiRegion, PolygonFillsWithTheWindingRule)
{
    // A pentagram: its centre has winding number 2 and is filled under the winding rule.
    const POINT star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    GdiRegion r = GdiRegion::Polygon(star, 5);
    EXPECT_TRUE(r.Contains(50, 50));
    EXPECT_TRUE(r.Contains(50, 10));
    // This point lies between two arms of the star, and the next one below its lowest tips.
    EXPECT_FALSE(r.Contains(5, 80));
    EXPECT_FALSE(r.Contains(50, 95));
    // Two points enclose no area.
    EXPECT_TRUE(GdiRegion::Polygon(star, 2).IsEmpty());
}

// Runs each mode on the same pair of rectangles and checks the pixel count and two probe points.
// Both areas are 100 with 50 shared, so OR gives 150, XOR 100 and DIFF 50; COPY discards A and
// leaves B.
TEST(GdiRegion, CombineModes)
{
    struct Case {
        int mode;
        int pixels;
        // The probes are (7, 5) in the overlap and (2, 5) in A alone. They tell XOR from COPY and
        // AND from DIFF, whose counts are equal.
        bool hasCentre, hasLeftOnly;
    };
    // A = [0,10)x[0,10), B = [5,15)x[0,10): overlap 5x10.
    const Case cases[] = {{RGN_AND, 50, true, false}, {RGN_OR, 150, true, true},
                          {RGN_XOR, 100, false, true}, {RGN_DIFF, 50, false, true},
                          {RGN_COPY, 100, true, false}};
    for (const Case& c : cases) {
        GdiRegion a = GdiRegion::Rect(0, 0, 10, 10);
        a.Combine(GdiRegion::Rect(5, 0, 15, 10), c.mode);
        EXPECT_EQ(CountPixels(a, RECT{-5, -5, 25, 25}), c.pixels) << c.mode;
        EXPECT_EQ(a.Contains(7, 5), c.hasCentre) << c.mode;
        EXPECT_EQ(a.Contains(2, 5), c.hasLeftOnly) << c.mode;
    }
    GdiRegion disjoint = GdiRegion::Rect(0, 0, 2, 2);
    disjoint.Combine(GdiRegion::Rect(10, 10, 12, 12), RGN_AND);
    EXPECT_TRUE(disjoint.IsEmpty());
    RECT box = disjoint.GetBox();
    // An empty region reports a zero box, not coordinates left from its operands.
    EXPECT_EQ(box.right, 0);

    GdiRegion merged = GdiRegion::Rect(0, 0, 5, 5);
    merged.Combine(GdiRegion::Rect(5, 0, 10, 5), RGN_OR);   // touching runs join
    EXPECT_TRUE(merged.IsRect());
}

// The edges here are up to 4,000,000,000 long, more than a signed 32-bit number holds. The region
// must keep within kCoordLimit and still cover the origin, which lies well inside the triangle.
TEST(GdiRegion, HugeCoordinatesAreClamped)
{
    const POINT far[] = {{-2000000000, -2000000000}, {2000000000, -2000000000}, {0, 2000000000}};
    GdiRegion r = GdiRegion::Polygon(far, 3);
    RECT box = r.GetBox();
    EXPECT_GE(box.left, -GdiRegion::kCoordLimit);
    EXPECT_LE(box.bottom, GdiRegion::kCoordLimit);
    EXPECT_TRUE(r.Contains(0, 0));
}

TEST(GdiCanvas, FreshCanvasAndRefusedSizes)
{
    GdiCanvas c(4, 3);
    ASSERT_TRUE(c.IsValid());
    EXPECT_EQ(c.GetPixel(0, 0), 0u);
    EXPECT_EQ(c.GetAlpha(0, 0), 0);
    // Column 4 is one past the last, and reading it gives CLR_INVALID rather than a colour.
    EXPECT_EQ(c.GetPixel(4, 0), CLR_INVALID);
    RECT box;
    EXPECT_EQ(c.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box.right, 4);
    EXPECT_EQ(box.bottom, 3);

    // Zero, oversized and negative dimensions each give an invalid canvas, whose methods can still
    // be called.
    EXPECT_FALSE(GdiCanvas(0, 5).IsValid());
    EXPECT_FALSE(GdiCanvas(40000, 5).IsValid());
    GdiCanvas bad(-1, -1);
    EXPECT_EQ(bad.GetClipBox(&box), GDI_ERROR_REGION);
    bad.SetPixel(0, 0, 0xFF);   // harmless on an invalid canvas
}

TEST(GdiCanvas, ClipOriginAndSaveRestore)
{
    GdiCanvas c(20, 20);
    c.Clear(RGB(255, 255, 255));
    int level = c.SaveDC();
    c.SetOrigin(5, 5);
    // The rectangle is in logical units: with the origin at (5, 5) it covers device pixels 5 to 14
    // both ways.
    EXPECT_EQ(c.IntersectClipRect(0, 0, 10, 10), SIMPLEREGION);
    RECT box;
    c.GetClipBox(&box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 10);   // logical: device 5..15 less the origin

    BITMAPINFOHEADER hdr;
    auto bits = SolidDib24(20, 20, 0, 0, 255, hdr);
    // Logical (-5, -5) is device (0, 0), so the red DIB spans the whole canvas and only the clip
    // holds it back.
    ASSERT_TRUE(c.SetDIBitsToDevice(-5, -5, hdr, nullptr, 0, bits.data()));
    EXPECT_EQ(c.GetPixel(0, 0), RGB(255, 0, 0));     // device (5, 5)
    // Reading is not limited by the clip: this is device (4, 5), just outside it and still white.
    EXPECT_EQ(c.GetPixel(-1, 0), RGB(255, 255, 255));
    EXPECT_EQ(c.GetPixel(10, 9), RGB(255, 255, 255));

    // -1 restores the latest save, bringing back both origin and clip. That uses up the saved
    // level, so restoring it by number then fails.
    ASSERT_TRUE(c.RestoreDC(-1));
    EXPECT_EQ(c.GetOrigin().x, 0);
    c.GetClipBox(&box);
    EXPECT_EQ(box.right, 20);
    EXPECT_FALSE(c.RestoreDC(level));   // already restored
    // With the origin back at zero these are device coordinates, and the red square runs from 5 to
    // 14.
    EXPECT_EQ(c.GetPixel(4, 4), RGB(255, 255, 255));
    EXPECT_EQ(c.GetPixel(5, 5), RGB(255, 0, 0));
    EXPECT_EQ(c.GetPixel(14, 14), RGB(255, 0, 0));
    EXPECT_EQ(c.GetPixel(15, 15), RGB(255, 255, 255));
}

TEST(GdiCanvas, ComplexClipLimitsCairoDrawingAndDibs)
{
    GdiCanvas c(40, 40);
    c.Clear(RGB(0, 0, 0));
    GdiRegion ellipse = GdiRegion::Ellipse(0, 0, 40, 40);
    EXPECT_EQ(c.SelectClipRegion(&ellipse, RGN_AND), COMPLEXREGION);
    c.Paint([](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0, 1, 0);
        cairo_paint(cr);
    });
    // Each pixel must be fully green or untouched, so Cairo may not blend colours along the edge
    // of the clip.
    for (long y = 0; y < 40; ++y)
        for (long x = 0; x < 40; ++x)
            ASSERT_EQ(c.GetPixel(x, y), ellipse.Contains(x, y) ? RGB(0, 255, 0) : RGB(0, 0, 0)) << x << "," << y;

    // An 8-bit DIB with a two-entry palette; indices beyond it show black.
    BITMAPINFOHEADER hdr{40, 4, 1, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
    // RGBQUAD starts with blue, so entry 0 is red and entry 1 is blue.
    const RGBQUAD pal[2] = {{0, 0, 255, 0}, {255, 0, 0, 0}};
    const uint8_t row[4] = {0, 1, 7, 1};
    // Passing null with RGN_COPY removes the clip; the ellipse would otherwise mask the canvas
    // corner where the DIB is drawn.
    c.SelectClipRegion(nullptr, RGN_COPY);
    ASSERT_TRUE(c.SetDIBitsToDevice(0, 0, hdr, pal, 2, row));
    EXPECT_EQ(c.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(c.GetPixel(1, 0), RGB(0, 0, 255));
    EXPECT_EQ(c.GetPixel(2, 0), RGB(0, 0, 0));
    // The same call succeeded uncompressed, so the refusal comes from the compression alone.
    hdr.biCompression = BI_RLE8;
    EXPECT_FALSE(c.SetDIBitsToDevice(0, 0, hdr, pal, 2, row));
}

TEST(GdiCanvas, ReadDib24IsBottomUpAndPadded)
{
    GdiCanvas c(3, 2);
    c.SetPixel(0, 0, RGB(1, 2, 3));   // top-left
    c.SetPixel(2, 1, RGB(4, 5, 6));   // bottom-right
    // Two rows of four pixels at 3 bytes each. The 0xEE filling reveals bytes that ReadDib24
    // leaves unwritten.
    std::vector<uint8_t> dib(2 * 12, 0xEE);
    c.ReadDib24(0, 0, 4, 2, dib.data());   // one column beyond the surface
    // Row 0 of the DIB is the bottom row of the rectangle.
    EXPECT_EQ(dib[2 * 3 + 0], 6);
    EXPECT_EQ(dib[2 * 3 + 2], 4);
    // The second DIB row starts at byte 12 and holds the top of the canvas, its bytes in blue,
    // green, red order.
    EXPECT_EQ(dib[12 + 0], 3);
    EXPECT_EQ(dib[12 + 2], 1);
    EXPECT_EQ(dib[3 * 3], 0);   // outside reads black
}

TEST(GdiCanvas, ShapesDrawOutlineAndFill)
{
    GdiCanvas c(30, 30);
    c.Clear(RGB(255, 255, 255));
    c.Rectangle(5, 5, 25, 25, GdiPen{RGB(255, 0, 0), 1}, GdiBrush{RGB(0, 0, 255)});
    EXPECT_EQ(c.GetPixel(5, 5), RGB(255, 0, 0));
    // The right and bottom edges are exclusive, so an edge of 25 puts the last outline pixel at
    // 24.
    EXPECT_EQ(c.GetPixel(24, 24), RGB(255, 0, 0));
    EXPECT_EQ(c.GetPixel(25, 25), RGB(255, 255, 255));
    EXPECT_EQ(c.GetPixel(15, 15), RGB(0, 0, 255));
    const POINT tri[] = {{0, 0}, {29, 0}, {0, 29}};
    c.Polygon(tri, 3, GdiPen{0, 0}, GdiBrush{RGB(0, 255, 0)});
    // The slanted side runs along x + y = 29: (2, 2) is well inside it, while (28, 28) is beyond
    // it and outside the rectangle too.
    EXPECT_EQ(c.GetPixel(2, 2), RGB(0, 255, 0));
    EXPECT_EQ(c.GetPixel(28, 28), RGB(255, 255, 255));
}

TEST(GbkText, ConvertsBothWaysAndReplacesBadBytes)
{
    const std::string gbk = "\xCB\xCE\xCC\xE5";   // 宋体
    EXPECT_EQ(GbkToUtf8(gbk), "宋体");
    EXPECT_EQ(Utf8ToGbk("宋体"), gbk);
    EXPECT_EQ(GbkToUtf8("ab\xFF"), "ab?");
    // What GBK lacks keeps four bytes of its own and comes back whole.
    for (const char* text : {"¥99", "a\xF0\x9F\x98\x80" "b"})
        EXPECT_EQ(GbkToUtf8(Utf8ToGbk(text)), text);
    EXPECT_EQ(Utf8ToGbk("¥").size(), 4u);
    EXPECT_EQ(GbkToUtf8("\x81"), "?");   // a lead byte cut off

    // Cuts fall between characters of one, two and four bytes.
    const std::string mixed = Utf8ToGbk("a宋¥b");   // 1 + 2 + 4 + 1 bytes
    // Each pair is a byte limit and the length kept. Characters end at bytes 1, 3, 7 and 8, so a
    // limit of 6 falls inside the four-byte one and goes back to 3, while 20 is held to the whole
    // 8.
    const size_t cuts[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {6, 3}, {7, 7}, {8, 8}, {20, 8}};
    for (const auto& c : cuts)
        EXPECT_EQ(GbkCutLength(mixed, c[0]), c[1]) << c[0];
}

// Each face resolves, through fontconfig, to an installed font of its own kind; a face with no
// such font here falls back to a sans face and says so.
TEST(GdiFont, FacesMapToInstalledFontsOfTheirKind)
{
    struct Case {
        const char* face;
        const char* family;   // the family Pango really loads
        bool matched;
    };
    const Case cases[] = {
        {"宋体", "AR PL UMing CN", true},        {"新宋体", "AR PL UMing CN", true},
        {"@SimSun", "AR PL UMing CN", true},     {"仿宋_GB2312", "AR PL UMing CN", true},
        {"楷体", "AR PL UKai CN", true},         {"楷体_GB2312", "AR PL UKai CN", true},
        {"KaiTi", "AR PL UKai CN", true},        {"黑体", "WenQuanYi Zen Hei", true},
        {"微软雅黑", "WenQuanYi Zen Hei", true}, {"Arial", "Liberation Sans", true},
        {"Times New Roman", "Liberation Serif", true},
        {"AR PL UKai CN", "AR PL UKai CN", true},   // an installed family by its own name
        {"隶书", "WenQuanYi Zen Hei", false},     // no clerical-script font here
        {"No Such Face", "Liberation Sans", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        EXPECT_EQ(GdiFont::MatchFace(c.face).matched, c.matched);
        LOGFONTA lf{};
        lf.lfHeight = -20;
        std::string gbk = Utf8ToGbk(c.face);
        // At most LF_FACESIZE - 1 bytes are copied into the zeroed structure, so the name always
        // stays terminated.
        std::memcpy(lf.lfFaceName, gbk.data(), std::min(gbk.size(), size_t(LF_FACESIZE - 1)));
        GdiFont font(lf);
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* ctx = pango_font_map_create_context(map);
        // Loading the font shows which family is really chosen; the description alone would only
        // repeat the request.
        PangoFont* f = pango_font_map_load_font(map, ctx, font.GetDescription());
        ASSERT_NE(f, nullptr);
        PangoFontDescription* got = pango_font_describe(f);
        EXPECT_EQ(std::string(pango_font_description_get_family(got)), c.family);
        // The description, font and context belong to the caller and are released; the default
        // font map belongs to Pango and is not.
        pango_font_description_free(got);
        g_object_unref(f);
        g_object_unref(ctx);
    }
    // The sans CJK font stays behind every other family for the characters it lacks.
    EXPECT_EQ(GdiFont::FamilyForFace("宋体"), "AR PL UMing CN,WenQuanYi Zen Hei");
    // The fallback family is not listed a second time behind itself.
    EXPECT_EQ(GdiFont::FamilyForFace("黑体"), "WenQuanYi Zen Hei");
}

TEST(GdiFont, MeasuresAndDrawsMixedText)
{
    LOGFONTA lf{};
    // A negative height asks for a character height of 24 pixels, without the extra leading of the
    // cell.
    lf.lfHeight = -24;
    lf.lfWeight = 400;
    std::string gbk = Utf8ToGbk("宋体");
    std::memcpy(lf.lfFaceName, gbk.data(), gbk.size());
    GdiFont font(lf);
    ASSERT_TRUE(font.IsValid());
    SIZE one = font.MeasureText("Tesvan 设计");
    SIZE two = font.MeasureText("Tesvan 设计\r\n第二行");
    EXPECT_GT(one.cx, 24 * 4);
    EXPECT_GE(one.cy, 24);
    EXPECT_LT(one.cy, 48);
    // The line break must add a second line; 2 pixels are allowed for rounding.
    EXPECT_GE(two.cy, 2 * one.cy - 2);
    EXPECT_EQ(font.MeasureText("").cx, 0);
    // Empty text has no width but still the height of a line.
    EXPECT_GT(font.MeasureText("").cy, 0);

    // The text starts at (5, 5), which leaves a margin of 5 pixels on every side.
    GdiCanvas c(one.cx + 10, one.cy + 10);
    c.Clear(RGB(0, 0, 0));
    font.DrawText(c, 5, 5, "Tesvan 设计", RGB(255, 255, 255));
    int lit = 0;
    for (long y = 0; y < c.GetHeight(); ++y)
        for (long x = 0; x < c.GetWidth(); ++x) {
            bool on = c.GetPixel(x, y) != 0;
            lit += on;
            EXPECT_FALSE(on && (x < 4 || y < 4)) << x << "," << y;   // nothing above or left of (5, 5)
        }
    EXPECT_GT(lit, 100);

    GdiCanvas o(one.cx + 10, one.cy + 10);
    o.Clear(RGB(0, 0, 0));
    font.OutlineText(o, 5, 5, "设计", 3, RGB(255, 0, 0));
    int red = 0;
    for (long y = 0; y < o.GetHeight(); ++y)
        for (long x = 0; x < o.GetWidth(); ++x)
            red += GetRValue(o.GetPixel(x, y)) > 128;
    // Only pixels with red above 128 are counted, so faint edge pixels do not help to pass.
    EXPECT_GT(red, 50);
}

TEST(GdiFont, RefusesAbsurdHeights)
{
    LOGFONTA lf{};
    lf.lfHeight = 100000;
    // A height of 100000 makes the font invalid instead of being reduced to a usable size.
    EXPECT_FALSE(GdiFont(lf).IsValid());
    lf.lfHeight = 30;   // positive: cell height, so the characters come out smaller
    GdiFont cell(lf);
    lf.lfHeight = -30;
    GdiFont em(lf);
    EXPECT_LE(cell.MeasureText("Hg").cy, em.MeasureText("Hg").cy);
    EXPECT_TRUE(GdiFont::DefaultGui().IsValid());
}
