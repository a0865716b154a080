// The picture jobs that reshape a picture, run for real on a frame of an opened animation (its
// pixels in the frame layer, the picture itself without any) and on the same picture opened
// alone: the frame comes out of the same size and pixels, its canvas with it, and 撤消 gives the
// frame back. A layer of a design keeps its canvas.
#include "CPictureDoc.h"
#include "ImageCommands.h"
#include "ImageJob.h"
#include "PxImage.h"
#include "support/CodecTools.h"
#include "support/StillView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A picture in which every turn and mirror shows: a gradient with a dark disc off its centre.
PxImage* DiscPicture(long w, long h)
{
    auto* img = new PxImage(DWORD(w), DWORD(h), 24);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const bool disc = (x - w / 3) * (x - w / 3) + (y - h / 3) * (y - h / 3) < (h / 4) * (h / 4);
            img->SetPixelColor(x, y, disc ? RGBQUAD{10, 20, 30, 0} : RGBQUAD{BYTE(x * 5), BYTE(y * 7), 200, 0});
        }
    return img;
}

class JobDoc : public CPictureDoc {
public:
    bool closed = false;
    void CloseDocument() override { closed = true; }
};

class FrameHost : public CJobHost {
public:
    explicit FrameHost(CPictureDoc& doc) : view(doc) {}
    CDocView* JobView() override { return &view; }
    void PostJobStarted(bool) override {}
    void PostJobDone() override {}
    StillView view;
};

// One document of the picture alone and one of the same picture as an animation's frame.
struct FrameJobs : ::testing::Test {
    static constexpr long W = 40, H = 30;
    JobDoc alone, frame;
    FrameHost aloneHost{alone}, frameHost{frame};
    std::unique_ptr<PxImage> original{DiscPicture(W, H)};

    FrameJobs()
    {
        alone.m_pImage = DiscPicture(W, H);
        frame.m_pImage = DiscPicture(W, H);
        frame.m_pImage->MoveToBottomLayer();
        frame.m_pImage->SetFrameLayer(0);
        RegisterJobHost(&alone, &aloneHost);
        RegisterJobHost(&frame, &frameHost);
    }
    ~FrameJobs() override
    {
        for (JobDoc* doc : {&alone, &frame}) {
            CancelImageJobs(doc);
            UnregisterJobHost(doc, doc == &alone ? &aloneHost : &frameHost);
        }
    }
    void Wait(CPictureDoc& doc)
    {
        for (int i = 0; i < 4000 && IsJobRunning(&doc); ++i)
            std::this_thread::sleep_for(5ms);
        ASSERT_FALSE(IsJobRunning(&doc));
    }
    PxImage& FrameLayer() { return *frame.m_pImage->GetLayer(0); }
    static std::string Differs(const PxImage& expected, const PxImage& actual)
    {
        return codectest::Compare(codectest::OurPixels(expected), codectest::OurPixels(actual), 0, true);
    }
    // The frame's canvas and layer: the picture's size, the layer laid over the whole canvas.
    void ExpectFrameIs(const PxImage& expected)
    {
        EXPECT_EQ(frame.m_pImage->GetWidth(), expected.GetWidth());
        EXPECT_EQ(frame.m_pImage->GetHeight(), expected.GetHeight());
        EXPECT_FALSE(frame.m_pImage->IsValid());
        int left = -1, top = -1;
        FrameLayer().GetLeftTop(left, top);
        EXPECT_EQ(left, 0);
        EXPECT_EQ(top, 0);
        EXPECT_EQ(Differs(expected, FrameLayer()), "");
    }
};

struct ReshapeCase {
    const char* name;
    std::function<void(CPictureDoc&)> start;
    long width, height;   // of the result, for a 40 x 30 picture
};

class FrameReshapes : public FrameJobs, public ::testing::WithParamInterface<ReshapeCase> {};

TEST_P(FrameReshapes, GiveTheFrameThePictureAloneAndUndoGivesItBack)
{
    const ReshapeCase& c = GetParam();
    c.start(alone);
    c.start(frame);
    Wait(alone);
    Wait(frame);
    ASSERT_EQ(alone.m_pImage->GetWidth(), DWORD(c.width));
    ASSERT_EQ(alone.m_pImage->GetHeight(), DWORD(c.height));
    ExpectFrameIs(*alone.m_pImage);
    EXPECT_TRUE(frame.IsModified());

    frame.Undo();
    ExpectFrameIs(*original);
    EXPECT_FALSE(frame.IsModified());
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, FrameReshapes,
    ::testing::Values(ReshapeCase{"TurnRight", [](CPictureDoc& d) { d.OnImageCommand(32856); }, 30, 40},
                      ReshapeCase{"TurnLeft", [](CPictureDoc& d) { d.OnImageCommand(32855); }, 30, 40},
                      ReshapeCase{"Mirror", [](CPictureDoc& d) { d.OnImageCommand(32774); }, 40, 30},
                      ReshapeCase{"Flip", [](CPictureDoc& d) { d.OnImageCommand(32775); }, 40, 30},
                      // 30 degrees without keeping the size: the bounding box of the turned picture.
                      ReshapeCase{"Rotate30", [](CPictureDoc& d) { d.StartRotateJob(30.0); }, 50, 46},
                      ReshapeCase{"Resize", [](CPictureDoc& d) { d.StartResampleJob(20, 15, 5, 0); }, 20, 15}),
    [](const auto& info) { return std::string(info.param.name); });

// A layer of a design that is not its whole picture keeps the design's canvas.
TEST_F(FrameJobs, ALayerOfADesignKeepsTheCanvas)
{
    frame.m_pImage->SetFrameLayer(-1);
    frame.OnImageCommand(32856);
    Wait(frame);
    EXPECT_EQ(frame.m_pImage->GetWidth(), DWORD(W));
    EXPECT_EQ(frame.m_pImage->GetHeight(), DWORD(H));
    EXPECT_EQ(FrameLayer().GetWidth(), DWORD(H));
}

// 裁切 on a frame works in an adjust document whose crop goes back into the frame: the canvas
// takes the crop's size, and 撤消 in the frame's own document takes the crop back.
TEST_F(FrameJobs, ACropReturnedToAFrameSizesItsCanvasAndIsUndone)
{
    JobDoc crop;
    crop.m_pImage = new PxImage(FrameLayer());
    crop.m_pSourceDoc = &frame;
    crop.m_nSourceLayer = 0;
    crop.m_pImage->SelectionAddRect(RECT{5, H - 1 - 4, 24, H - 1 - 19});   // columns 5..24, rows 4..19
    crop.ApplyCrop();
    alone.m_pImage->SelectionAddRect(RECT{5, H - 1 - 4, 24, H - 1 - 19});
    alone.ApplyCrop();
    EXPECT_TRUE(crop.closed);
    ASSERT_EQ(alone.m_pImage->GetWidth(), 20u);
    ASSERT_EQ(alone.m_pImage->GetHeight(), 16u);
    ExpectFrameIs(*alone.m_pImage);
    EXPECT_TRUE(frame.IsModified());

    frame.Undo();
    ExpectFrameIs(*original);
}

}  // namespace
