// The layers made from stored settings without a display: the text watermark read from its INI
// file, the face outline turned into a bottom picture layer, and the soft circular mask.
#include "CPictureDoc.h"
#include "ImageCommands.h"
#include "ImageJob.h"
#include "PxImage.h"
#include "support/CodecTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using codectest::TempPath;

struct Job {
    int id;
    ImageJobParams p;
};

// A document that records the jobs its starters start instead of running them.
struct RecordingDoc : CPictureDoc {
    std::vector<Job> jobs;
    void OnImageJobStarting(int command, const ImageJobParams* params) override
    {
        jobs.push_back(Job{command, params ? *params : ImageJobParams{}});
    }
};

std::string WriteIni(const std::string& name, const std::string& body)
{
    const std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary) << "[其他]\nX=5\n[水印]\n" << body;
    return path;
}

struct WatermarkCase {
    const char* name;
    long width, height;
    float zoom;
    std::string ini;
    int left, top;
    std::string text, face;
    LONG height_, weight;
    BYTE underline, italic;
    int nTextJ, nRot, nBorder;
    COLORREF crBorder;
};

class Watermark : public ::testing::TestWithParam<WatermarkCase> {};

TEST_P(Watermark, BecomesTheSelectedLastTextLayer)
{
    const WatermarkCase& c = GetParam();
    RecordingDoc doc;
    doc.m_pImage = new PxImage(DWORD(c.width), DWORD(c.height), 24);
    doc.m_pImage->LayerCreate(-1);
    doc.m_fZoom = c.zoom;
    PxImage* added = nullptr;
    ASSERT_EQ(doc.AddTextWatermark(WriteIni(std::string(c.name) + ".ini", c.ini), &added),
              CPictureDoc::WatermarkResult::Added);
    ASSERT_EQ(doc.m_pImage->GetNumLayers(), 2);
    EXPECT_EQ(added, doc.m_pImage->GetLayer(1));
    EXPECT_EQ(doc.m_pImage->GetSelLayerID(), 1);
    int left = 0, top = 0;
    added->GetLeftTop(left, top);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(top, c.top);
    const float zoom = c.zoom == 0 ? 1.0f : c.zoom;
    EXPECT_EQ(doc.m_fZoom, zoom);
    EXPECT_DOUBLE_EQ(added->GetShowZoom(), zoom);
    const PxTextInfo& t = *added->GetTextInfo();
    EXPECT_EQ(PxImage::TextInfoGetText(t), c.text);
    EXPECT_EQ(std::string(t.lfont.lfFaceName), c.face);
    EXPECT_EQ(t.lfont.lfHeight, c.height_);
    EXPECT_EQ(t.lfont.lfWeight, c.weight);
    EXPECT_EQ(t.lfont.lfUnderline, c.underline);
    EXPECT_EQ(t.lfont.lfItalic, c.italic);
    EXPECT_EQ(t.nTextJ, c.nTextJ);
    EXPECT_EQ(t.nRot, c.nRot);
    EXPECT_EQ(t.nBorder, c.nBorder);
    EXPECT_EQ(t.crBorder, c.crBorder);
    EXPECT_EQ(t.align, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Watermark,
    ::testing::Values(
        WatermarkCase{"Full", 400, 300, 2.0f,
                      "X = 380\nY=100\nTEXT=a(*%)b(*%)c\nlfFaceName=Arial\nlfHeight=30\nlfWeight=400\n"
                      "lfUnderline=257\nlfItalic=1\nnTextJ=3\nnRot=45\nfcolor=255\nnLineHeight=2\nnAlpha=200\n"
                      "nYYOffset=1\nnYYX=1\nnYYY=1\nnBorder=2\ncrYY=0\ncrBorder=65280\n",
                      190, 100, "a\r\nb\r\nc", "Arial", 30, 700, 1, 1, 3, 45, 2, 65280},
        // Missing keys: no position, the face name is the text, an integer repeats the one before.
        WatermarkCase{"Missing", 400, 300, 0.0f, "TEXT=水印\nlfHeight=30\nlfWeight=0\nnRot=7\n", 0, 0, "水印",
                      "\xCB\xAE\xD3\xA1", 30, 100, 0, 0, 0, 7, 7, 7},
        // W - 20 = -10: every X of -10 or more becomes -5; Y = 279 is just inside.
        WatermarkCase{"Narrow", 10, 300, 1.0f, "X=-10\nY=279\nTEXT=x\n", -5, 279, "x", "x", 0, 100, 0, 0, 0, 0,
                      0, 0},
        WatermarkCase{"BelowLimit", 10, 300, 1.0f, "X=-11\nY=280\nTEXT=x\n", -11, 140, "x", "x", 0, 100, 0, 0,
                      0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WatermarkFile, MissingFileOrPictureAddsNoLayer)
{
    RecordingDoc doc;
    doc.m_pImage = new PxImage(50, 50, 24);
    PxImage* added = reinterpret_cast<PxImage*>(1);
    EXPECT_EQ(doc.AddTextWatermark(TempPath("none.ini"), &added), CPictureDoc::WatermarkResult::NoFile);
    EXPECT_EQ(added, nullptr);
    EXPECT_EQ(doc.m_pImage->GetNumLayers(), 0);

    RecordingDoc empty;
    EXPECT_EQ(empty.AddTextWatermark(WriteIni("ok.ini", "TEXT=x\n"), &added),
              CPictureDoc::WatermarkResult::NoPicture);
}

TEST(WatermarkFile, OverlongValuesAreCutToTheirFields)
{
    RecordingDoc doc;
    doc.m_pImage = new PxImage(50, 50, 24);
    PxImage* added = nullptr;
    ASSERT_EQ(doc.AddTextWatermark(WriteIni("long.ini", "TEXT=" + std::string(3000, 'a') + "\nlfFaceName=" +
                                                          std::string(100, 'f') + "\n"),
                                   &added),
              CPictureDoc::WatermarkResult::Added);
    const PxTextInfo& t = *added->GetTextInfo();
    EXPECT_EQ(PxImage::TextInfoGetText(t), std::string(1027, 'a'));
    EXPECT_EQ(std::string(t.lfont.lfFaceName), std::string(31, 'f'));
}

// The mask's grey at a top-down point.
int Grey(const PxImage& mask, long x, long y)
{
    return mask.GetPixelColor(x, long(mask.GetHeight()) - 1 - y).rgbRed;
}

TEST(SoftCircle, WhiteInsideRampAcrossTheRimBlackBeyond)
{
    PxImage mask(4, 4, 24);   // replaced
    ASSERT_TRUE(CPictureDoc::DrawSoftCircleMask(mask, 400, 300, 150, 120, 100, 40));
    ASSERT_EQ(mask.GetWidth(), 400u);
    ASSERT_EQ(mask.GetHeight(), 300u);
    EXPECT_EQ(mask.GetBpp(), 24);
    // R = 120: white within 80, black beyond 120, rising from the rim inwards.
    EXPECT_EQ(Grey(mask, 150, 120), 255);
    EXPECT_EQ(Grey(mask, 150 + 80, 120), 255);
    EXPECT_EQ(Grey(mask, 150, 120 - 80), 255);
    EXPECT_EQ(Grey(mask, 150 + 121, 120), 0);
    EXPECT_EQ(Grey(mask, 150, 120 + 121), 0);
    EXPECT_EQ(Grey(mask, 0, 0), 0);
    int last = 256;
    for (int d = 81; d < 120; ++d) {
        const int g = Grey(mask, 150 + d, 120);
        EXPECT_LT(g, 255) << d;
        EXPECT_LE(g, last) << d;
        if (d < 110) {
            EXPECT_GT(g, 0) << d;
            EXPECT_LT(g, last) << d;
        }
        last = g;
    }
    // Above and below the centre are not mirrored: the centre is measured from the top.
    ASSERT_TRUE(CPictureDoc::DrawSoftCircleMask(mask, 100, 100, 50, 10, 20, 0));
    EXPECT_EQ(Grey(mask, 50, 0), 255);
    EXPECT_EQ(Grey(mask, 50, 90), 0);
}

TEST(SoftCircle, NoSoftnessIsAHardDisc)
{
    PxImage mask;
    ASSERT_TRUE(CPictureDoc::DrawSoftCircleMask(mask, 300, 300, 150, 150, 100, 0));
    for (int d = 0; d < 150; ++d) {
        const int g = Grey(mask, 150 + d, 150);
        EXPECT_EQ(g, d <= 100 ? 255 : 0) << d;
    }
    // Softness beyond twice the radius still draws within 0..255 without a fault.
    ASSERT_TRUE(CPictureDoc::DrawSoftCircleMask(mask, 50, 50, 25, 25, 5, 30));
    ASSERT_TRUE(CPictureDoc::DrawSoftCircleMask(mask, 50, 50, 25, 25, 5, -30));
    EXPECT_EQ(Grey(mask, 0, 0), 0);
}

class FaceLayer : public ::testing::Test {
protected:
    RecordingDoc doc;
    std::string blank = TempPath("face.png"), face = TempPath("face2.png");

    void SetUp() override
    {
        doc.m_pImage = new PxImage(60, 45, 24);
        doc.m_pImage->SetLineColor(RGB(255, 0, 0));
        doc.m_pImage->SetFillColor(RGB(0, 0, 255));
        const POINT square[] = {{10, 10}, {50, 10}, {50, 35}, {10, 35}};
        for (const POINT& p : square)
            doc.m_pOutlinePoints[doc.m_nOutlinePoints++] = p;
    }
};

TEST_F(FaceLayer, TwoPointsAreNotEnough)
{
    doc.m_nOutlinePoints = 2;
    EXPECT_FALSE(doc.MakeOutlineLayer(blank, face));
    EXPECT_EQ(doc.m_nOutlinePoints, 2);
    EXPECT_TRUE(doc.jobs.empty());
}

TEST_F(FaceLayer, DrawsTheFilledCurveAndPlacesItAtTheBottom)
{
    doc.m_pImage->LayerCreate(-1);   // a decoration added before the face
    ASSERT_TRUE(doc.MakeOutlineLayer(blank, face));
    EXPECT_EQ(doc.m_nOutlinePoints, 0);
    // The face lies under the decoration, over the canvas at its natural size, where the
    // outline was drawn: the middle of the square is filled, the corner is clear.
    ASSERT_EQ(doc.m_pImage->GetNumLayers(), 2);
    EXPECT_EQ(doc.m_pImage->GetSelLayerID(), 0);
    PxImage* layer = doc.m_pImage->GetLayer(0);
    int left = -1, top = -1;
    layer->GetLeftTop(left, top);
    EXPECT_EQ((std::vector<long>{left, top, long(layer->GetWidth()), long(layer->GetHeight())}),
              (std::vector<long>{0, 0, 60, 45}));
    const RGBQUAD middle = layer->GetPixelColor(30, 45 - 1 - 22, true);
    EXPECT_EQ((std::vector<int>{middle.rgbRed, middle.rgbBlue, middle.rgbReserved}), (std::vector<int>{0, 255, 255}));
    EXPECT_EQ(layer->GetPixelColor(2, 45 - 1 - 2, true).rgbReserved, 0);
    EXPECT_TRUE(doc.jobs.empty());

    // ImageMagick's view of both files: canvas-sized, the blank one transparent throughout,
    // the face opaque fill inside the curve and transparent outside it.
    const codectest::Rgba empty = codectest::MagickPixels(blank);
    ASSERT_EQ(empty.width, 60);
    ASSERT_EQ(empty.height, 45);
    for (size_t i = 3; i < empty.px.size(); i += 4)
        ASSERT_EQ(empty.px[i], 0);
    const codectest::Rgba drawn = codectest::MagickPixels(face);
    ASSERT_EQ(drawn.width, 60);
    ASSERT_EQ(drawn.height, 45);
    auto at = [&](int x, int y) { return &drawn.px[size_t(4 * (y * 60 + x))]; };
    EXPECT_EQ(at(30, 22)[0], 0);
    EXPECT_EQ(at(30, 22)[2], 255);
    EXPECT_EQ(at(30, 22)[3], 255);
    EXPECT_EQ(at(2, 2)[3], 0);
    EXPECT_EQ(at(58, 43)[3], 0);
    // The rim shows the outline colour outside the fill.
    bool red = false;
    for (int x = 0; x < 60 && !red; ++x)
        for (int y = 0; y < 45 && !red; ++y)
            red = at(x, y)[3] > 0 && at(x, y)[0] > 128 && at(x, y)[2] < 128;
    EXPECT_TRUE(red);
}

}  // namespace
