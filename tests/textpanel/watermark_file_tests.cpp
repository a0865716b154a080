// The text watermark file as the panel writes it and the add-watermark command reads it back.
#include "CPictureDoc.h"
#include "PxImage.h"
#include "TextWatermarkFile.h"
#include "support/CodecTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using codectest::TempPath;

struct ReadBack {
    CPictureDoc doc;
    PxImage* layer = nullptr;

    explicit ReadBack(const std::string& path)
    {
        doc.m_pImage = new PxImage(400, 300, 24);
        doc.m_fZoom = 1.0f;
        EXPECT_EQ(doc.AddTextWatermark(path, &layer), CPictureDoc::WatermarkResult::Added);
    }
    const PxTextInfo& Text() const { return *layer->GetTextInfo(); }
    int Left() const
    {
        int l = 0, t = 0;
        layer->GetLeftTop(l, t);
        return l;
    }
    int Top() const
    {
        int l = 0, t = 0;
        layer->GetLeftTop(l, t);
        return t;
    }
};

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Every setting comes back in the new layer; the shadow always points down-right and the
// weight is a check state.
TEST(TextWatermarkFile, SettingsComeBackInTheNewLayer)
{
    TextWatermark m;
    m.x = 37;
    m.y = 41;
    m.text = "促销 ¥99\r\n包邮";
    m.faceName = "楷体";
    m.height = 28;
    m.bold = true;
    m.italic = true;
    m.spacing = 3;
    m.rotation = 30;
    m.colour = RGB(200, 10, 20);
    m.lineHeight = 4;
    m.alpha = 180;
    m.shadowOffset = 2;
    m.border = 1;
    m.shadowColour = RGB(1, 2, 3);
    m.borderColour = RGB(0, 0, 255);
    const std::string path = TempPath("文字水印.ini");
    ASSERT_TRUE(WriteTextWatermark(path, m));
    const std::string file = FileText(path);
    EXPECT_NE(file.find("TEXT=促销 ¥99(*%)包邮\n"), std::string::npos) << file;
    EXPECT_NE(file.find("lfWeight=1\n"), std::string::npos);
    EXPECT_NE(file.find("nYYX=1\nnYYY=1\n"), std::string::npos);

    ReadBack r(path);
    ASSERT_NE(r.layer, nullptr);
    EXPECT_EQ(r.Left(), 37);
    EXPECT_EQ(r.Top(), 41);
    EXPECT_EQ(PxImage::TextInfoGetText(r.Text()), "促销 ¥99\r\n包邮");
    EXPECT_EQ(PxImage::FaceNameUtf8(r.Text().lfont), "楷体");
    EXPECT_EQ(r.Text().lfont.lfHeight, 28);
    EXPECT_EQ(r.Text().lfont.lfWeight, 700);
    EXPECT_EQ(r.Text().lfont.lfItalic, 1);
    EXPECT_EQ(r.Text().lfont.lfUnderline, 0);
    EXPECT_EQ(r.Text().nTextJ, 3);
    EXPECT_EQ(r.Text().nRot, 30);
    EXPECT_EQ(r.Text().fcolor, RGB(200, 10, 20));
    EXPECT_EQ(r.Text().nLineHeight, 4);
    EXPECT_EQ(r.Text().nAlpha, 180);
    EXPECT_EQ(r.Text().nYYOffset, 2);
    EXPECT_EQ(r.Text().nYYX, 1);
    EXPECT_EQ(r.Text().nYYY, 1);
    EXPECT_EQ(r.Text().nBorder, 1);
    EXPECT_EQ(r.Text().crYY, RGB(1, 2, 3));
    EXPECT_EQ(r.Text().crBorder, RGB(0, 0, 255));
}

// A line break of any kind stays inside the one TEXT value: a text cannot add keys of its own.
// A text that holds the line mark itself comes back with a line break there.
TEST(TextWatermarkFile, LineBreaksNeverLeaveTheTextValue)
{
    struct Case {
        std::string text, back;
    };
    const Case cases[] = {
        {"a\nX=999\rlfHeight=77", "a\r\nX=999\r\nlfHeight=77"},
        {"one(*%)two", "one\r\ntwo"},
        {"\r\n\r\n", "\r\n\r\n"},
    };
    for (const Case& c : cases) {
        TextWatermark m;
        m.x = 5;
        m.text = c.text;
        m.faceName = "宋体\nY=250";
        const std::string path = TempPath("breaks.ini");
        ASSERT_TRUE(WriteTextWatermark(path, m));
        ReadBack r(path);
        ASSERT_NE(r.layer, nullptr);
        EXPECT_EQ(PxImage::TextInfoGetText(r.Text()), c.back);
        EXPECT_EQ(r.Left(), 5);
        EXPECT_EQ(r.Top(), 0);
        EXPECT_EQ(r.Text().lfont.lfHeight, 12);
        EXPECT_EQ(PxImage::FaceNameUtf8(r.Text().lfont), "宋体Y=250");
    }
}

// The file is replaced whole; a folder that cannot take it keeps what was there.
TEST(TextWatermarkFile, WritingReplacesTheFileOrLeavesItAlone)
{
    const std::string path = TempPath("replace.ini");
    TextWatermark m;
    m.text = "first";
    ASSERT_TRUE(WriteTextWatermark(path, m));
    m.text = "second";
    m.bold = false;
    ASSERT_TRUE(WriteTextWatermark(path, m));
    ReadBack r(path);
    EXPECT_EQ(PxImage::TextInfoGetText(r.Text()), "second");
    EXPECT_EQ(r.Text().lfont.lfWeight, 100);
    const std::string folder = std::filesystem::path(path).parent_path().string();
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

    EXPECT_FALSE(WriteTextWatermark(TempPath("no-such-folder/文字水印.ini"), m));
}
