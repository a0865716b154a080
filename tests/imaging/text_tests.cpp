// Text blocks: the record's defaults and GBK text, and text rendered into a flat-colour picture.
#include "GbkText.h"
#include "GdiCanvas.h"
#include "GdiFont.h"
#include "PxImage.h"
#include "support/CodecTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include <pango/pangocairo.h>

namespace {

LOGFONTA Font(const char* faceUtf8, LONG height)
{
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = 400;
    std::string gbk = Utf8ToGbk(faceUtf8);
    std::memcpy(lf.lfFaceName, gbk.data(), std::min(gbk.size(), size_t(LF_FACESIZE - 1)));
    return lf;
}

struct Census {
    long glyph = 0, clear = 0, other = 0;
};

// Counts pixels by alpha and checks every pixel carries the one colour.
Census Count(const PxImage& img, RGBQUAD colour, BYTE glyphAlpha)
{
    Census c;
    for (long y = 0; y < long(img.GetHeight()); ++y)
        for (long x = 0; x < long(img.GetWidth()); ++x) {
            RGBQUAD p = img.GetPixelColor(x, y, true);
            EXPECT_TRUE(p.rgbBlue == colour.rgbBlue && p.rgbGreen == colour.rgbGreen && p.rgbRed == colour.rgbRed);
            BYTE a = img.AlphaGet(x, y);
            (a == glyphAlpha ? c.glyph : a == 0 ? c.clear : c.other)++;
        }
    return c;
}

}  // namespace

TEST(TextInfo, InitLeavesOnlyTheDefaults)
{
    PxTextInfo info;
    std::memset(&info, 0x5A, sizeof info);
    PxImage::InitTextInfo(&info);
    EXPECT_EQ(PxImage::TextInfoGetText(info), "个性你的相片；生活因而精彩。");
    EXPECT_EQ(std::strlen(info.text), 28u);   // 14 characters of two GBK bytes
    for (size_t i = 28; i < sizeof info.text; ++i)
        ASSERT_EQ(info.text[i], 0) << i;
    EXPECT_EQ(info.nRot, 0);
    EXPECT_EQ(info.nAlpha, 0);
    EXPECT_EQ(info.nBorder, 0);
    EXPECT_EQ(info.lfont.lfHeight, -36);
    EXPECT_EQ(info.lfont.lfWeight, 400);
    EXPECT_EQ(info.lfont.lfCharSet, 238);
    EXPECT_EQ(info.lfont.lfQuality, 2);
    EXPECT_EQ(info.lfont.lfItalic, 0);
    EXPECT_STREQ(info.lfont.lfFaceName, "Arial");
    EXPECT_EQ(info.lfont.lfFaceName[6], 0);
    EXPECT_EQ(info.fcolor, 0xA0FFFFu);
    EXPECT_EQ(info.align, 1);
    EXPECT_EQ(info.flag, 1);
    EXPECT_EQ(info.opaque, 1);
    EXPECT_EQ(info.bcolor, 0xA05000u);
    EXPECT_EQ(info.b_opacity, 0.0f);
    EXPECT_EQ(info.b_outline, 0);
    EXPECT_EQ(info.b_round, 20);
}

TEST(TextInfo, TextIsKeptAsGbkAndCutWithoutSplittingACharacter)
{
    PxTextInfo info{};
    EXPECT_TRUE(PxImage::TextInfoSetText(info, "宋体 Tesvan\r\n第二行"));
    EXPECT_EQ(std::string(info.text, 4), "\xCB\xCE\xCC\xE5");
    EXPECT_EQ(PxImage::TextInfoGetText(info), "宋体 Tesvan\r\n第二行");

    std::string longText = "a";
    for (int i = 0; i < 600; ++i)
        longText += "字";
    EXPECT_FALSE(PxImage::TextInfoSetText(info, longText));
    size_t n = std::strlen(info.text);
    EXPECT_LE(n, sizeof info.text - 1);
    EXPECT_EQ(n % 2, 1u);   // "a" and whole characters only
    EXPECT_EQ(PxImage::TextInfoGetText(info).find('?'), std::string::npos);

    LOGFONTA lf = Font("宋体", -12);
    EXPECT_EQ(PxImage::FaceNameUtf8(lf), "宋体");
}

// pango-view draws the same text in the same family and pixel size, with the same font options
// and no margin: its picture is the measured text, dark where the glyphs are.
codectest::Rgba ToolText(const std::string& family, int pixels, const std::string& text, const std::string& name)
{
    const std::string out = codectest::TempPath(name + ".png");
    codectest::Shell("pango-view --font='" + family + " " + std::to_string(pixels) +
                     "px' --hinting=none --hint-metrics=off --antialias=gray --margin=0 -q -o '" + out +
                     "' --text '" + text + "'");
    return codectest::MagickPixels(out);
}

TEST(CreateFromText, FlatColourWithTheGlyphsInTheAlphaMask)
{
    struct { const char* face; const char* family; LONG height; const char* text; } cases[] = {
        {"宋体", "AR PL UMing CN,WenQuanYi Zen Hei", -28, "设计 Tesvan"},
        {"楷体", "AR PL UKai CN,WenQuanYi Zen Hei", -30, "促销 包邮"},
        {"Arial", "Liberation Sans,WenQuanYi Zen Hei", -20, "Hg"},
        {"Times New Roman", "Liberation Serif,WenQuanYi Zen Hei", -33, "Tesvan 相片"},
    };
    int n = 0;
    for (auto& k : cases) {
        const LOGFONTA lf = Font(k.face, k.height);
        const RGBQUAD colour{30, 60, 200, 128};
        PxImage img;
        ASSERT_EQ(img.CreateFromText(nullptr, 0, 0, Utf8ToGbk(k.text).c_str(), colour, &lf, true), 1);
        ASSERT_TRUE(img.AlphaIsValid());
        const codectest::Rgba tool = ToolText(k.family, int(-k.height), k.text, "text" + std::to_string(n++));
        ASSERT_GT(tool.width, 0) << k.face;
        EXPECT_NEAR(long(img.GetHeight()), tool.height, 1) << k.face;
        EXPECT_EQ(long(img.GetWidth()), tool.width + long(img.GetHeight())) << k.face;   // wider by the height
        Census c = Count(img, colour, 128);
        EXPECT_EQ(c.other, 0);
        EXPECT_GT(c.glyph, 100);
        // The glyphs sit where pango-view puts its ink (Pango may round the line's height the
        // other way by a pixel, moving the baseline by one row); the last height's worth of
        // columns stays clear.
        long differ = LONG_MAX, ink = 0;
        for (long shift = -1; shift <= 1; ++shift) {
            long d = 0;
            ink = 0;
            for (long y = 0; y < tool.height; ++y)
                for (long x = 0; x < long(img.GetWidth()); ++x) {
                    const long oy = y + shift;
                    const bool ours = oy >= 0 && oy < long(img.GetHeight()) &&
                                      img.AlphaGet(x, long(img.GetHeight()) - 1 - oy) != 0;
                    const bool theirs = x < tool.width && tool.px[size_t((y * tool.width + x) * 4)] < 255;
                    d += ours != theirs;
                    ink += theirs;
                }
            differ = std::min(differ, d);
        }
        EXPECT_GT(ink, 100) << k.face;
        EXPECT_EQ(differ, 0) << k.face << ": " << differ << " of " << ink << " ink pixels differ";
    }
}

TEST(CreateFromText, WithoutAlphaOnlyTheColourChanges)
{
    const LOGFONTA lf = Font("Arial", -20);
    PxImage img;
    ASSERT_EQ(img.CreateFromText(nullptr, 0, 0, "Hg", RGBQUAD{1, 2, 3, 40}, &lf, false), 1);
    EXPECT_FALSE(img.AlphaIsValid());
    Count(img, RGBQUAD{1, 2, 3, 0}, 0);
}

TEST(CreateFromText, RefusedFontFallsBackToTheDefault)
{
    const LOGFONTA huge = Font("Arial", 100000);
    PxImage img;
    ASSERT_EQ(img.CreateFromText(nullptr, 0, 0, "Tesvan", RGBQUAD{0, 0, 0, 255}, &huge, true), 1);
    Census c = Count(img, RGBQUAD{0, 0, 0, 255}, 255);
    EXPECT_GT(c.glyph, 20);
    EXPECT_LT(img.GetHeight(), 40u);
    ASSERT_EQ(img.CreateFromText(nullptr, 0, 0, nullptr, RGBQUAD{0, 0, 0, 255}, nullptr, true), 1);
    EXPECT_GT(img.GetHeight(), 0u);
}

namespace {

// The glyph shapes of a rendered text: its alpha mask, row by row.
std::vector<BYTE> GlyphMask(const PxImage& img)
{
    std::vector<BYTE> mask;
    for (long y = 0; y < long(img.GetHeight()); ++y)
        for (long x = 0; x < long(img.GetWidth()); ++x)
            mask.push_back(img.AlphaGet(x, y));
    return mask;
}

}  // namespace

// A record keeps its text as GBK: passed as stored, it renders the same glyphs as the text drawn
// straight from UTF-8, and none of the glyphs is the empty box of a missing character.
TEST(CreateFromText, TheRecordsOwnTextRendersItsGlyphs)
{
    PxTextInfo t{};
    PxImage::TextInfoSetText(t, "促销 ¥99 包邮");
    const LOGFONTA lf = Font("宋体", -32);
    PxImage img;
    ASSERT_EQ(img.CreateFromText(nullptr, 0, 0, t.text, RGBQUAD{0, 0, 0, 255}, &lf, true), 1);

    GdiFont font(lf);
    const SIZE size = font.MeasureText("促销 ¥99 包邮");
    GdiCanvas canvas(int(size.cx + size.cy), int(size.cy));
    canvas.Clear(RGB(0, 0, 0));
    font.DrawText(canvas, 0, 0, "促销 ¥99 包邮", RGB(255, 255, 255));
    ASSERT_EQ(long(img.GetWidth()), canvas.GetWidth());
    ASSERT_EQ(long(img.GetHeight()), canvas.GetHeight());
    // Faint edge pixels may fall either way; the body of every glyph and the clear ground may not.
    long differing = 0, body = 0;
    for (long y = 0; y < canvas.GetHeight(); ++y)
        for (long x = 0; x < canvas.GetWidth(); ++x) {
            const int level = GetBValue(canvas.GetPixel(x, y));
            const bool glyph = img.AlphaGet(x, long(img.GetHeight()) - 1 - y) != 0;
            body += level > 64;
            differing += (level > 64 && !glyph) || (level == 0 && glyph);
        }
    EXPECT_GT(body, 300);
    EXPECT_EQ(differing, 0);

    // Pango draws a missing character as a hex box; every glyph here must be found in the font.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font.GetDescription());
    pango_layout_set_text(layout, "促销 ¥99 包邮", -1);
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0);
    g_object_unref(layout);
    g_object_unref(context);
}

// Song, Kai and Hei keep their own looks: each maps to a font of its kind, and the same text comes
// out in three different glyph images.
TEST(CreateFromText, SongKaiAndHeiGiveThreeDifferentGlyphImages)
{
    const std::string text = Utf8ToGbk("促销包邮");
    std::vector<std::vector<BYTE>> masks;
    for (const char* face : {"宋体", "楷体", "黑体"}) {
        EXPECT_TRUE(GdiFont::MatchFace(face).matched) << face;
        const LOGFONTA lf = Font(face, -40);
        PxImage img;
        ASSERT_EQ(img.CreateFromText(nullptr, 0, 0, text.c_str(), RGBQUAD{0, 0, 0, 255}, &lf, true), 1);
        masks.push_back(GlyphMask(img));
        EXPECT_GT(std::count(masks.back().begin(), masks.back().end(), BYTE(255)), 400) << face;
    }
    EXPECT_NE(masks[0], masks[1]);
    EXPECT_NE(masks[0], masks[2]);
    EXPECT_NE(masks[1], masks[2]);
}
