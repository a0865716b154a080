// Text blocks: the record's defaults and GBK text, and text rendered into a flat-colour picture.
#include "GbkText.h"
#include "GdiFont.h"
#include "PxImage.h"
#include "support/CodecTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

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
        {"宋体", "WenQuanYi Zen Hei", -28, "设计 Tesvan"},
        {"Arial", "Liberation Sans,WenQuanYi Zen Hei", -20, "Hg"},
        {"Times New Roman", "Liberation Serif,WenQuanYi Zen Hei", -33, "Tesvan 相片"},
    };
    int n = 0;
    for (auto& k : cases) {
        const LOGFONTA lf = Font(k.face, k.height);
        const RGBQUAD colour{30, 60, 200, 128};
        PxImage img;
        ASSERT_EQ(img.CreateFromText(nullptr, 0, 0, k.text, colour, &lf, true), 1);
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
