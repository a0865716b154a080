// Text blocks: the record's defaults and GBK text, and text rendered into a flat-colour picture.
#include "GbkText.h"
#include "GdiFont.h"
#include "PxImage.h"

#include <gtest/gtest.h>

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

TEST(CreateFromText, FlatColourWithTheGlyphsInTheAlphaMask)
{
    const LOGFONTA lf = Font("宋体", -28);
    const RGBQUAD colour{30, 60, 200, 128};
    const char* text = "设计 Tesvan";
    PxImage img;
    ASSERT_EQ(img.CreateFromText(nullptr, 0, 0, text, colour, &lf, true), 1);
    ASSERT_TRUE(img.AlphaIsValid());
    const SIZE size = GdiFont(lf).MeasureText(text);
    EXPECT_EQ(long(img.GetWidth()), size.cx + size.cy);   // wider by the height
    EXPECT_EQ(long(img.GetHeight()), size.cy);
    Census c = Count(img, colour, 128);
    EXPECT_EQ(c.other, 0);
    EXPECT_GT(c.glyph, 200);
    EXPECT_GT(c.clear, c.glyph);
    // The last height's worth of columns stays clear.
    for (long y = 0; y < long(img.GetHeight()); ++y)
        EXPECT_EQ(img.AlphaGet(long(img.GetWidth()) - 2, y), 0);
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
