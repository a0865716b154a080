// Image jobs without a display: the target rules, undo steps, the queue that keeps a document
// busy until every job ended, cancelling on close, preview phases, the effect commit and the
// loading and placing jobs.
#include "CImageTracker.h"
#include "CLayerCompositor.h"
#include "CPictureDoc.h"
#include "CScaledLayers.h"
#include "GdiCanvas.h"
#include "ImageJob.h"
#include "PxImage.h"
#include "TvcObject.h"
#include "support/CodecTools.h"
#include "support/FramePieces.h"
#include "support/Slowdown.h"
#include "support/StallingDecoder.h"
#include "support/TestPaths.h"
#include "support/StillView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <functional>
#include <future>
#include <new>
#include <memory>
#include <mutex>
#include <vector>
#include <thread>

namespace {

using namespace std::chrono_literals;

class FakeHost : public CJobHost {
public:
    explicit FakeHost(CPictureDoc& doc) : view(doc), doc(doc) {}
    CDocView* JobView() override { return &view; }
    void PostJobStarted(bool wait) override
    {
        started++;
        waitWindows += wait ? 1 : 0;
    }
    void PostJobDone() override
    {
        std::lock_guard<std::mutex> lock(m);
        done++;
        // What the program reads on this message (the commands' states) must see the
        // document as the job left it.
        busyAtDone = doc.IsBusy();
        changed.notify_all();
    }
    void PostPlayGif(PxImage* animation, int, int) override { plays++; }
    void PostJobFailed(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(m);
        failures.push_back(text);
    }
    std::vector<std::string> failures;
    const PxImage* DefaultPhotoFrame() override { return frame.get(); }
    bool GetSoftLightSettings(ImageJobParams&) override
    {
        if (failSettings)
            throw std::bad_alloc();
        return false;
    }

    // Waits until `count` jobs told they ended.
    bool WaitDone(int count)
    {
        std::unique_lock<std::mutex> lock(m);
        return changed.wait_for(lock, 20s, [&] { return done >= count; });
    }

    StillView view;
    CPictureDoc& doc;
    std::atomic<bool> busyAtDone{true};
    std::atomic<int> started{0}, waitWindows{0}, plays{0};
    int done = 0;
    std::unique_ptr<PxImage> frame;
    std::atomic<bool> failSettings{false};
    std::mutex m;
    std::condition_variable changed;
};

PxImage* Picture(long w, long h, BYTE red)
{
    auto* img = new PxImage(DWORD(w), DWORD(h), 24);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            img->SetPixelColor(x, y, RGBQUAD{BYTE(x & 255), BYTE(y & 255), red, 0});
    return img;
}

// A rotation by 33.3 degrees with Lanczos sampling: about half a second on 3000 x 2000.
ImageJobParams* LongRotation()
{
    auto* p = new ImageJobParams;
    p->p1 = 33300;
    p->p2 = 5;
    p->p3 = 2;
    return p;
}

// A PNG of Picture(w, h, red) in the temporary folder.
std::string PictureFile(const char* name, long w, long h, BYTE red)
{
    const std::string path = codectest::TempPath(name);
    std::unique_ptr<PxImage> picture(Picture(w, h, red));
    EXPECT_TRUE(picture->Save(path.c_str(), PXIMAGE_FORMAT_PNG)) << path;
    return path;
}

// The placing job's values: the file, its format, the place, a new top layer, the fit box.
ImageJobParams* PlaceParams(const std::string& path, int format, int left = 0, int top = 0, int boxWidth = 0,
                            int boxHeight = 0)
{
    auto* p = new ImageJobParams;
    p->strText = path;
    p->p2 = format;
    p->p3 = left;
    p->p4 = top;
    p->p5 = -1;
    p->p7 = boxWidth;
    p->p8 = boxHeight;
    return p;
}

// A document that records the layer commands the frame-loading job ends with.
struct RecordingDoc : CPictureDoc {
    void OnBackgroundToLayer() override { calls += "background "; }
    void FitCanvasToFrame(CDocView* view) override { calls += view ? "fit " : "fit-without-view "; }
    std::string calls;
};

struct JobFixture : ::testing::Test {
    RecordingDoc doc;
    FakeHost host{doc};

    JobFixture()
    {
        doc.m_pImage = Picture(64, 48, 10);
        RegisterJobHost(&doc, &host);
    }
    ~JobFixture() override
    {
        CancelImageJobs(&doc);
        UnregisterJobHost(&doc, &host);
    }
    PxImage* AddLayer(long w, long h, BYTE red)
    {
        doc.m_pImage->LayerCreate(-1);
        std::unique_ptr<PxImage> pixels(Picture(w, h, red));
        doc.m_pImage->GetLayer(-1)->Copy(*pixels);
        return doc.m_pImage->GetLayer(-1);
    }
    void RunAndWait(int command, ImageJobParams* params = nullptr)
    {
        const int before = host.done;
        StartImageJob(command, &doc, params);
        ASSERT_TRUE(host.WaitDone(before + 1));
        WaitIdle();
    }
    // A large job takes many seconds in the sanitized build on a busy machine.
    void WaitIdle()
    {
        const auto until = std::chrono::steady_clock::now() + Scaled(20000);
        while (IsJobRunning(&doc) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        ASSERT_FALSE(IsJobRunning(&doc));
    }
};

TEST_F(JobFixture, WorksOnTheSelectedLayerWithAnUndoStep)
{
    PxImage* layer = AddLayer(20, 10, 200);
    doc.m_pImage->SetSelLayerID(0);
    RunAndWait(32777);   // negative
    EXPECT_EQ(layer->GetPixelColor(0, 0).rgbRed, 55);
    EXPECT_EQ(doc.m_pImage->GetPixelColor(0, 0).rgbRed, 10);   // the picture itself untouched
    EXPECT_EQ(doc.GetUndoLevel(), 1);
    EXPECT_EQ(host.started, 1);
    EXPECT_EQ(host.waitWindows, 1);
    EXPECT_EQ(layer->GetProgress(), 100);
    EXPECT_FALSE(doc.IsBusy());
    EXPECT_FALSE(host.busyAtDone);
}

TEST_F(JobFixture, TargetWithoutPixelsFallsBackOrEnds)
{
    AddLayer(20, 10, 200);
    doc.m_pImage->LayerCreate(-1);   // a layer without pixels, selected
    doc.m_pImage->SetSelLayerID(1);
    EXPECT_EQ(ChooseJobTarget(&doc, 32777), doc.m_pImage->GetLayer(0));
    EXPECT_EQ(ChooseJobTarget(&doc, JOB_LOAD_PICTURE), doc.m_pImage);
    EXPECT_EQ(ChooseJobTarget(&doc, JOB_PLACE_PICTURE), doc.m_pImage);

    // Layer 0 without pixels either: the job ends at once, without undo or messages.
    doc.m_pImage->LayerDelete(0);
    doc.m_pImage->LayerCreate(0);
    doc.m_pImage->SetSelLayerID(1);
    StartImageJob(32777, &doc);
    WaitIdle();
    EXPECT_EQ(doc.GetUndoLevel(), 0);
    EXPECT_EQ(host.started, 0);
    EXPECT_EQ(host.done, 0);
}

TEST_F(JobFixture, QueuedJobsKeepTheDocumentBusyAndRunInOrder)
{
    // While the picture is held, started jobs wait; the document stays busy until the last ended.
    doc.m_jobMutex.lock();
    StartImageJob(32777, &doc);   // negative
    StartImageJob(32774, &doc);   // mirror
    StartImageJob(32775, &doc);   // flip
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(doc.IsBusy());
    EXPECT_TRUE(IsJobRunning(&doc));
    EXPECT_EQ(host.done, 0);
    doc.m_jobMutex.unlock();
    ASSERT_TRUE(host.WaitDone(3));
    EXPECT_FALSE(host.busyAtDone);   // told by the last one only once none was left
    WaitIdle();
    EXPECT_FALSE(doc.IsBusy());
    // The undo step before the second job holds the negative only: they ran in start order.
    ASSERT_EQ(doc.GetUndoLevel(), 3);
    PxImage* second = doc.GetUndoSlot(1);
    EXPECT_EQ(second->GetPixelColor(0, 0).rgbRed, 245);
    EXPECT_EQ(second->GetPixelColor(0, 0).rgbBlue, 255);
    PxImage* third = doc.GetUndoSlot(2);
    EXPECT_EQ(third->GetPixelColor(63, 0).rgbBlue, 255);   // mirrored: x 0 now on the right
}

TEST_F(JobFixture, CancelStopsTheRunningJobAndDropsQueuedOnes)
{
    delete doc.m_pImage;
    doc.m_pImage = Picture(3000, 2000, 10);
    StartImageJob(JOB_ROTATE, &doc, LongRotation());   // long enough to be caught running
    StartImageJob(32777, &doc);
    for (int i = 0; i < 400 && GetJobProgress(&doc) <= 0; ++i)
        std::this_thread::sleep_for(5ms);
    const auto t0 = std::chrono::steady_clock::now();
    CancelImageJobs(&doc);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    EXPECT_FALSE(IsJobRunning(&doc));
    EXPECT_FALSE(doc.IsBusy());
    // The queued negative never ran: one undo step, from the rotation.
    EXPECT_EQ(doc.GetUndoLevel(), 1);
}

// A close caught inside the long steps that once ran to their end: reading a big file (the
// picture is not replaced by the part read) and picking the skin colour of a big picture (the
// pick stopped before the top row). Each case starts the job, waits until the step reports
// progress (the read: until its undo step is stored, which comes just before it), and closes.
TEST_F(JobFixture, CancelStopsAFileReadAndASkinPickHalfway)
{
    const std::string big = codectest::TempPath("cancel-read.bmp");
    {
        std::unique_ptr<PxImage> picture(Picture(6000, 4000, 90));
        ASSERT_TRUE(picture->Save(big.c_str(), PXIMAGE_FORMAT_BMP));
    }
    struct Case {
        const char* name;
        int command;
        std::function<ImageJobParams*()> params;
        std::function<bool(CPictureDoc&)> begun;
        std::function<void(CPictureDoc&)> check;
    } cases[] = {
        {"read", JOB_LOAD_PICTURE,
         [&big] {
             auto* p = new ImageJobParams;
             p->strText = big;
             p->p2 = PXIMAGE_FORMAT_BMP;
             return p;
         },
         [](CPictureDoc& d) { return d.GetUndoLevel() > 0; },
         [](CPictureDoc& d) { EXPECT_EQ(d.m_pImage->GetWidth(), 3000u) << "the part read replaced the picture"; }},
        {"skin", 32859,
         [] {
             auto* p = new ImageJobParams;
             p->p1 = 50;
             p->p2 = int(RGB(10, 10, 10));
             p->p3 = 100;
             return p;
         },
         [](CPictureDoc& d) { return GetJobProgress(&d) > 0; },
         [](CPictureDoc& d) {
             const PxImage& picture = *d.m_pImage;
             ASSERT_TRUE(picture.SelectionIsValid());
             EXPECT_FALSE(picture.SelectionIsInside(10, long(picture.GetHeight()) - 1)) << "the pick ran to its end";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All of it the skin colour the pick looks for.
        delete doc.m_pImage;
        doc.m_pImage = new PxImage(3000, 2000, 24);
        for (DWORD y = 0; y < 2000; ++y)
            std::memset(doc.m_pImage->GetBits(y), 10, 3 * 3000);
        StartImageJob(c.command, &doc, c.params());
        for (int i = 0; i < 20000 && !c.begun(doc); ++i)
            std::this_thread::sleep_for(100us);
        ASSERT_TRUE(c.begun(doc) && IsJobRunning(&doc));
        CancelImageJobs(&doc);
        EXPECT_FALSE(IsJobRunning(&doc));
        c.check(doc);
    }
    std::remove(big.c_str());
}

// A picture read in the decoder process when the document closes: the close stops the decoder
// process instead of waiting for it, and the picture stays as it was.
TEST_F(JobFixture, CancelStopsAReadInTheDecoderProcess)
{
    const std::string mng = codectest::TempPath("cancel-read.mng");
    {
        std::unique_ptr<PxImage> picture(Picture(40, 30, 200));
        ASSERT_TRUE(picture->Save(mng.c_str(), PXIMAGE_FORMAT_MNG));
    }
    // The stand-in would work for an hour, and its limit is longer still.
    StallingDecoder stand_in(7200);
    auto* p = new ImageJobParams;
    p->strText = mng;
    p->p2 = PXIMAGE_FORMAT_MNG;
    StartImageJob(JOB_LOAD_PICTURE, &doc, p);
    const pid_t decoder = stand_in.WaitStarted();
    ASSERT_GT(decoder, 0);
    ASSERT_TRUE(IsJobRunning(&doc));

    auto closing = std::async(std::launch::async, [this] { CancelImageJobs(&doc); });
    // The close ends before the decoder only when it stops the decoder (the wait is a limit
    // only against a hang of the test; on one the decoder is ended here).
    const bool closed = closing.wait_for(Scaled(60000)) == std::future_status::ready;
    if (!closed)
        kill(decoder, SIGKILL);
    closing.get();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(IsJobRunning(&doc));
    EXPECT_TRUE(StallingDecoder::Gone(decoder));
    EXPECT_EQ(doc.m_pImage->GetWidth(), 64u);
    std::remove(mng.c_str());
}

// An inserted GIF animation is read frame by frame and played; a close while its frames are
// read stops the reading and drops the animation unplayed.
TEST_F(JobFixture, AnAnimationIsPlayedUnlessACloseStopsItsFrames)
{
    const std::string small = codectest::TempPath("three.gif"), large = codectest::TempPath("many.gif");
    const std::string make = std::string("python3 '") + tesvan_test::manyFramesScript + "' gif '";
    ASSERT_TRUE(codectest::Shell(make + small + "' 3"));
    ASSERT_TRUE(codectest::Shell(make + large + "' 2000"));
    auto animation = [](const std::string& path) {
        auto* p = new ImageJobParams;
        p->strText = path;
        p->p2 = PXIMAGE_FORMAT_GIF;
        return p;
    };
    RunAndWait(33041, animation(small));
    EXPECT_EQ(host.plays, 1);
    ASSERT_NE(doc.m_pGifImage, nullptr);
    EXPECT_EQ(doc.m_pGifImage->GetNumLayers(), 3);

    StartImageJob(33041, &doc, animation(large));
    const auto until = std::chrono::steady_clock::now() + Scaled(20000);
    while (host.started < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(100us);
    ASSERT_EQ(host.started, 2);
    CancelImageJobs(&doc);
    EXPECT_EQ(host.plays, 1) << "the stopped animation was played";
    EXPECT_EQ(doc.m_pGifImage, nullptr);
    std::remove(small.c_str());
    std::remove(large.c_str());
}

TEST_F(JobFixture, ProgressIsReadWhileAJobRuns)
{
    EXPECT_EQ(GetJobProgress(&doc), -1);
    delete doc.m_pImage;
    doc.m_pImage = Picture(3000, 2000, 10);
    StartImageJob(JOB_ROTATE, &doc, LongRotation());
    long seen = -1;
    const auto until = std::chrono::steady_clock::now() + Scaled(20000);
    while (IsJobRunning(&doc) && std::chrono::steady_clock::now() < until) {
        long p = GetJobProgress(&doc);
        if (p > 0 && p < 100)
            seen = p;
        std::this_thread::sleep_for(1ms);
    }
    WaitIdle();
    EXPECT_GT(seen, 0);
    EXPECT_GT(doc.m_pImage->GetWidth(), 3000u);
}

// A turn recentres its layer at its end, which times itself on the document's stopwatch too: the
// time the status bar shows is still that of the whole turn (tens of milliseconds at the least for
// a 1500x1000 layer), not of the recentring (microseconds).
TEST_F(JobFixture, TheTimeShownIsTheWholeJobs)
{
    AddLayer(1500, 1000, 200);
    doc.m_pImage->SetSelLayerID(0);
    RunAndWait(JOB_ROTATE, LongRotation());
    EXPECT_GT(doc.m_fElapsed.load(), 0.02f);
}

TEST_F(JobFixture, PreviewThenRestoreLeavesThePictureAsItWas)
{
    const int kEffect = 40000;   // an id the table does not know: the phases alone act
    doc.m_pEffectBackup = new PxImage(*doc.m_pImage);
    auto* preview = new ImageJobParams;
    preview->p6 = PHASE_PREVIEW;
    doc.m_pImage->SetPixelColor(0, 0, RGBQUAD{1, 2, 3, 0});   // what the preview changes
    RunAndWait(kEffect, preview);
    ASSERT_TRUE(doc.m_pPreviewBackup);
    EXPECT_EQ(doc.GetUndoLevel(), 0);   // phases push no undo step
    auto* restore = new ImageJobParams;
    restore->p6 = PHASE_RESTORE_DROP;
    RunAndWait(kEffect, restore);
    EXPECT_EQ(doc.m_pEffectBackup, nullptr);
    EXPECT_EQ(doc.m_pImage->GetPixelColor(0, 0).rgbRed, 10);
    EXPECT_EQ(doc.GetUndoLevel(), 0);
}

TEST_F(JobFixture, ResampleSetsNaturalSizeAndMayChainAPreview)
{
    doc.m_pImage->SetLeftTop(0, 0, 200, 100);
    auto* params = new ImageJobParams;
    params->p1 = 32;
    params->p2 = 24;
    params->p3 = 2;
    params->p4 = JOB_SOFT_LIGHT;   // the host has no soft-light settings: nothing chains
    RunAndWait(JOB_RESAMPLE, params);
    EXPECT_EQ(doc.m_pImage->GetWidth(), 32u);
    EXPECT_EQ(doc.m_pImage->GetInfo().nShowWidth, 0);
    EXPECT_EQ(doc.m_pPreviewBackup, nullptr);
    EXPECT_EQ(host.started, 1);
}

// A resize the library refuses (the result would be too large): the failure is told, the
// picture and its undo ring stay as they were and the document is not marked modified.
TEST_F(JobFixture, ResizeThatFailsIsToldAndChangesNothing)
{
    doc.SetModifiedFlag(false);
    auto* params = new ImageJobParams;
    params->p1 = 2000000;
    params->p2 = 2000000;
    params->p3 = 2;
    RunAndWait(JOB_RESAMPLE, params);
    EXPECT_EQ(doc.m_pImage->GetWidth(), 64u);
    EXPECT_EQ(doc.GetUndoLevel(), 0);
    EXPECT_FALSE(doc.IsModified());
    std::lock_guard<std::mutex> lock(host.m);
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_FALSE(host.failures[0].empty());
}

TEST_F(JobFixture, LiveEffectRestoreKeepPhaseKeepsTheBackupForTheCommit)
{
    doc.m_pEffectBackup = new PxImage(*doc.m_pImage);
    auto* params = new ImageJobParams;
    params->p1 = 20;    // blur
    params->p2 = 40;    // whole-layer transparency
    params->p3 = 10;    // brightness
    params->p6 = PHASE_RESTORE_KEEP;
    doc.m_pImage->SetImageAlpha(7);
    RunAndWait(JOB_SOFT_LIGHT, params);
    EXPECT_NE(doc.m_pEffectBackup, nullptr);   // kept for the commit
    EXPECT_EQ(doc.m_pImage->GetImageAlpha(), 40);
    EXPECT_TRUE(doc.m_pImage->AlphaIsValid());
    EXPECT_EQ(doc.GetUndoLevel(), 0);
}

TEST_F(JobFixture, CommitWaitsForTheJobLock)
{
    doc.m_pEffectBackup = Picture(64, 48, 99);
    doc.m_pEffectBackup->AlphaCreate(77);
    doc.m_nSavedLayerAlpha = 12;
    doc.m_pImage->SetType(PXIMAGE_FORMAT_JPG);
    auto flatten = [](PxImage& target) {
        std::unique_ptr<PxImage> flat(Picture(64, 48, 150));
        target.Copy(*flat);
        return true;
    };
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> lock(doc.m_jobMutex);
        std::this_thread::sleep_for(100ms);
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(CommitLiveEffect(&doc, flatten));   // never waits on the user-interface thread
    holder.join();
    EXPECT_TRUE(CommitLiveEffect(&doc, flatten));
    EXPECT_EQ(doc.m_pEffectBackup, nullptr);
    EXPECT_EQ(doc.m_pImage->GetPixelColor(5, 5).rgbRed, 150);
    EXPECT_EQ(doc.m_pImage->AlphaGet(5, 5), 77);
    EXPECT_EQ(doc.m_pImage->GetImageAlpha(), 12);
    // Still a JPEG picture: Ctrl+S proposes its own format.
    EXPECT_EQ(doc.m_pImage->GetType(), DWORD(PXIMAGE_FORMAT_JPG));
}

TEST_F(JobFixture, FrameLayerJobMakesOneWithOneUndoStep)
{
    const std::string path = PictureFile("frame.png", 30, 20, 77);
    AddLayer(10, 10, 1);
    auto* params = new ImageJobParams;
    params->strText = path;
    params->p2 = PXIMAGE_FORMAT_PNG;
    RunAndWait(JOB_LOAD_FRAME, params);
    ASSERT_EQ(doc.m_pImage->GetNumLayers(), 2);
    EXPECT_EQ(doc.m_pImage->GetFrameLayer(), 1);
    EXPECT_EQ(doc.m_pImage->GetLayer(1)->GetWidth(), 30u);
    EXPECT_EQ(doc.GetUndoLevel(), 1);
}

TEST_F(JobFixture, FrameAndFitJobEndsWithTheLayerCommands)
{
    std::string path = codectest::TempPath("frame-fit.png");
    std::unique_ptr<PxImage> frame(Picture(30, 20, 77));
    ASSERT_TRUE(frame->Save(path.c_str(), PXIMAGE_FORMAT_PNG));
    auto* missing = new ImageJobParams;
    missing->strText = "/nonexistent/frame.png";
    RunAndWait(JOB_LOAD_FRAME_FIT, missing);
    EXPECT_EQ(doc.calls, "");
    EXPECT_EQ(doc.m_pImage->GetNumLayers(), 0);

    auto* params = new ImageJobParams;
    params->strText = path;
    params->p2 = PXIMAGE_FORMAT_PNG;
    RunAndWait(JOB_LOAD_FRAME_FIT, params);
    ASSERT_EQ(doc.m_pImage->GetNumLayers(), 1);
    EXPECT_EQ(doc.m_pImage->GetFrameLayer(), 0);
    EXPECT_EQ(doc.m_pImage->GetLayer(0)->GetWidth(), 30u);
    EXPECT_EQ(doc.calls, "background fit ");
    EXPECT_EQ(doc.GetUndoLevel(), 1);   // the one of the new frame layer
}

TEST_F(JobFixture, AJobThatThrowsEndsLikeAFinishedOne)
{
    host.failSettings = true;
    auto* params = new ImageJobParams;
    params->p1 = 32;
    params->p2 = 24;
    params->p4 = JOB_SOFT_LIGHT;   // asking for the chained effect's settings throws
    RunAndWait(JOB_RESAMPLE, params);
    EXPECT_EQ(host.done, 1);
    EXPECT_FALSE(doc.IsBusy());
    EXPECT_EQ(doc.m_pImage->GetWidth(), 32u);
    EXPECT_EQ(doc.m_pImage->GetProgress(), 100);
    RunAndWait(32777);   // the locks were released: the next job runs
    EXPECT_EQ(doc.GetUndoLevel(), 2);
}

TEST_F(JobFixture, LoadingJobsWithoutTheirFileEndLikeFinishedOnes)
{
    auto* params = new ImageJobParams;
    params->strText = "/nonexistent/picture.png";
    params->p2 = PXIMAGE_FORMAT_PNG;
    RunAndWait(JOB_LOAD_PICTURE, params);
    EXPECT_EQ(host.done, 1);
    EXPECT_EQ(doc.m_pImage->GetWidth(), 64u);
    RunAndWait(JOB_LOAD_PICTURE);   // no params at all
    EXPECT_EQ(host.done, 2);
}

TEST_F(JobFixture, PlacingALargeJpegScalesItInto800)
{
    delete doc.m_pImage;
    doc.m_pImage = Picture(2000, 1500, 0);
    std::string path = codectest::TempPath("wide.jpg");
    ASSERT_TRUE(codectest::Shell("convert -size 1600x900 xc:'#3366cc' " + path));
    auto* params = PlaceParams(path, PXIMAGE_FORMAT_JPG, 100, 120);
    RunAndWait(JOB_PLACE_PICTURE, params);
    ASSERT_EQ(doc.m_pImage->GetNumLayers(), 1);
    PxImage* layer = doc.m_pImage->GetLayer(0);
    EXPECT_EQ(layer->GetWidth(), 800u);
    EXPECT_EQ(layer->GetHeight(), 450u);
    int l = 0, t = 0;
    layer->GetLeftTop(l, t);
    EXPECT_EQ(l, 100);
    EXPECT_EQ(t, 120);
    EXPECT_EQ(doc.m_pImage->GetSelLayerID(), 0);
    EXPECT_EQ(doc.GetUndoLevel(), 1);   // placing is a step of its own
}

TEST_F(JobFixture, PlacingIntoAFitBoxGetsTheDefaultFrame)
{
    host.frame.reset(new PxImage);
    host.frame->ResizeHeader(10, 10);
    const std::string path = PictureFile("square.png", 40, 20, 5);
    auto* params = PlaceParams(path, PXIMAGE_FORMAT_PNG, 0, 0, 20, 20);
    RunAndWait(JOB_PLACE_PICTURE, params);
    PxImage* layer = doc.m_pImage->GetLayer(0);
    EXPECT_EQ(layer->GetInfo().nShowWidth, 20);    // fitted: 40 x 20 into 20 x 20
    EXPECT_EQ(layer->GetInfo().nShowHeight, 10);
    int l = 0, t = 0;
    layer->GetLeftTop(l, t);
    EXPECT_EQ(t, 5);                               // centred in the box
    EXPECT_EQ(layer->GetFrameKind(), PXFRAME_ATTACHED);
    EXPECT_NE(layer->GetSubImage(), nullptr);
    EXPECT_EQ(layer->GetFrameOutside(), 1);
}

// A picture placed as the insert command places it, then dressed as a user dresses it, keeps
// every layer attribute through the layered file: the file is what the document saves and opens.
TEST_F(JobFixture, APlacedPictureKeepsEveryAttributeThroughTheLayeredFile)
{
    delete doc.m_pImage;
    doc.m_pImage = Picture(800, 600, 0);
    doc.SetZoom(0.5f);
    host.frame.reset(new PxImage);
    host.frame->ResizeHeader(32, 32);
    for (int i = 0; i < 8; ++i) {
        host.frame->LayerCreate(-1);
        std::unique_ptr<PxImage> piece(Picture(4 + i, 4, BYTE(30 * i)));
        host.frame->GetLayer(-1)->Copy(*piece);
        host.frame->GetLayer(-1)->SetLeftTop(i * 3, i, 0, 0);
    }
    host.frame->SetFrameKind(PXFRAME_GEOMETRY);
    const std::string path = PictureFile("placed.png", 300, 200, 90);
    auto* params = PlaceParams(path, PXIMAGE_FORMAT_PNG, 40, 30, 720, 540);
    RunAndWait(JOB_PLACE_PICTURE, params);
    ASSERT_EQ(doc.m_pImage->GetNumLayers(), 1);
    PxImage* layer = doc.m_pImage->GetLayer(0);
    ASSERT_EQ(layer->GetFrameKind(), PXFRAME_ATTACHED);
    // What the layer commands add later: transparency, a shadow (it needs alpha), a clip path
    // and a text block; and a frame layer on the picture.
    layer->SetImageAlpha(70);
    layer->AlphaCreate(255);
    layer->AlphaSet(0, 0, 0);
    ASSERT_TRUE(layer->CreateShadow(4, 80, 6, 3, 0x102030));
    POINT clip[3] = {{1, 1}, {200, 2}, {90, 150}};
    layer->SetPathPoints(clip, 3);
    layer->SetPathType(PXPATH_POLYGON);
    layer->SetCornerRadius(6);
    std::strcpy(layer->GetTextInfo()->text, "相框");
    doc.m_pImage->SetFrameLayer(0);

    CTvcObject out;
    out.m_pImage = doc.m_pImage;
    TvcArchive stored;
    ASSERT_TRUE(out.Serialize(stored)) << stored.GetLastError();
    PxImage reopened;
    CTvcObject in;
    in.m_pImage = &reopened;
    TvcArchive loading(stored.Buffer().data(), stored.Buffer().size());
    ASSERT_TRUE(in.Serialize(loading)) << loading.GetLastError();
    ASSERT_EQ(reopened.GetNumLayers(), 1);
    EXPECT_EQ(reopened.GetFrameLayer(), 0);
    const PxImage& a = *layer;
    const PxImage& b = *reopened.GetLayer(0);
    const struct {
        const char* name;
        double (*of)(const PxImage&);
        double placed;   // what the job and the commands above set, so the row tests something
    } rows[] = {
        {"left", [](const PxImage& l) { return double(l.GetInfo().nLeft); }, 40},
        {"top", [](const PxImage& l) { return double(l.GetInfo().nTop); }, 60},
        {"display width", [](const PxImage& l) { return double(l.GetInfo().nShowWidth); }, 720},
        {"display height", [](const PxImage& l) { return double(l.GetInfo().nShowHeight); }, 480},
        {"pixel width", [](const PxImage& l) { return double(l.GetWidth()); }, 300},
        {"zoom", [](const PxImage& l) { return l.GetShowZoom(); }, 0.5},
        {"transparency", [](const PxImage& l) { return double(l.GetImageAlpha()); }, 70},
        {"alpha", [](const PxImage& l) { return double(l.AlphaGet(0, 0)) + l.AlphaGet(1, 0); }, 255},
        {"shadow on", [](const PxImage& l) { return double(l.GetInfo().bYYEnabled); }, 1},
        {"shadow mask", [](const PxImage& l) { return double(l.YYMaskGetMargin()); }, 4},
        {"shadow place", [](const PxImage& l) { return double(l.GetYYType() * 100 + l.GetYYPos()); }, 306},
        {"shadow colour", [](const PxImage& l) { return double(l.GetYYColor()); }, 0x102030},
        {"path points", [](const PxImage& l) { return double(l.GetPathPointCount()); }, 3},
        {"path type", [](const PxImage& l) { return double(l.GetPathType()); }, PXPATH_POLYGON},
        {"corner radius", [](const PxImage& l) { return double(l.GetCornerRadius()); }, 6},
        {"text", [](const PxImage& l) { return double(std::strlen(const_cast<PxImage&>(l).GetTextInfo()->text)); }, 6},
        {"frame kind", [](const PxImage& l) { return double(l.GetFrameKind()); }, PXFRAME_ATTACHED},
        {"frame outside", [](const PxImage& l) { return double(l.GetFrameOutside()); }, 1},
        {"frame pieces", [](const PxImage& l) { return l.GetSubImage() ? double(l.GetSubImage()->GetNumLayers()) : -1.0; }, 8},
        {"frame piece place", [](const PxImage& l) {
             return l.GetSubImage() ? double(l.GetSubImage()->GetLayer(7)->GetInfo().nLeft) : -1.0; }, 21},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.of(a), row.placed) << row.name << " as placed";
        EXPECT_EQ(row.of(b), row.of(a)) << row.name << " after the layered file";
    }
}

// The layered Save As stays open while a job runs: what it writes is the picture as the job
// leaves it, not a layer the job is still placing (natural size, top-left, unframed).
TEST_F(JobFixture, SavingALayeredFileWaitsForTheRunningJob)
{
    host.frame.reset(new PxImage);
    host.frame->ResizeHeader(10, 10);
    std::string path = codectest::TempPath("slow.jpg");
    ASSERT_TRUE(codectest::Shell("convert -size 3000x2000 xc:'#3366cc' -quality 90 " + path));
    StartImageJob(JOB_PLACE_PICTURE, &doc, PlaceParams(path, PXIMAGE_FORMAT_JPG, 2, 4, 60, 40));
    // The worker holds the job lock from its start to its end.
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (doc.m_jobMutex.try_lock()) {
        doc.m_jobMutex.unlock();
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the job did not start";
        std::this_thread::sleep_for(100us);
    }
    const std::string file = codectest::TempPath("during-job.tvc");
    ASSERT_TRUE(doc.SaveLayeredDocument(file));
    ASSERT_TRUE(host.WaitDone(1));
    WaitIdle();

    PxImage saved;
    CTvcObject tvc;
    tvc.m_pImage = &saved;
    ASSERT_TRUE(SerializeFromFile(file, tvc));
    ASSERT_EQ(saved.GetNumLayers(), 1);
    const PxImageInfo& info = saved.GetLayer(0)->GetInfo();
    // About 800 x 533 after the shrink, fitted into 60 x 40 at (2, 4).
    EXPECT_TRUE(info.nShowWidth >= 59 && info.nShowWidth <= 60) << info.nShowWidth;
    EXPECT_TRUE(info.nShowHeight >= 39 && info.nShowHeight <= 40) << info.nShowHeight;
    EXPECT_TRUE(info.nLeft >= 2 && info.nTop >= 4) << info.nLeft << "," << info.nTop;
    EXPECT_EQ(saved.GetLayer(0)->GetFrameKind(), PXFRAME_ATTACHED);
}

TEST_F(JobFixture, PlacingWithoutWhatItNeeds)
{
    // A file that is no picture: the job ends and leaves no empty layer behind.
    std::string broken = codectest::TempPath("broken.png");
    {
        std::FILE* f = std::fopen(broken.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("\x89PNG but not really", f);
        std::fclose(f);
    }
    for (int id : {int(PXIMAGE_FORMAT_PNG), 20}) {
        auto* params = PlaceParams(broken, id);
        RunAndWait(JOB_PLACE_PICTURE, params);
        EXPECT_EQ(doc.m_pImage->GetNumLayers(), 0) << id;
    }

    // Without the default photo frame a picture in a fit box is fitted and stays unframed.
    const std::string path = PictureFile("unframed.png", 40, 20, 5);
    auto* params = PlaceParams(path, PXIMAGE_FORMAT_PNG, 0, 0, 20, 20);
    RunAndWait(JOB_PLACE_PICTURE, params);
    ASSERT_EQ(doc.m_pImage->GetNumLayers(), 1);
    PxImage* layer = doc.m_pImage->GetLayer(0);
    EXPECT_EQ(layer->GetInfo().nShowWidth, 20);
    EXPECT_EQ(layer->GetSubImage(), nullptr);
    EXPECT_NE(layer->GetFrameKind(), PXFRAME_ATTACHED);
}

TEST_F(JobFixture, CopyLayerMovesTheCopy)
{
    PxImage* layer = AddLayer(10, 10, 1);
    layer->SetLeftTop(3, 4, 20, 20);
    doc.m_pImage->SetSelLayerID(0);
    RunAndWait(JOB_COPY_LAYER);
    ASSERT_EQ(doc.m_pImage->GetNumLayers(), 2);
    int l = 0, t = 0;
    doc.m_pImage->GetLayer(1)->GetLeftTop(l, t);
    EXPECT_EQ(l, 53);
    EXPECT_EQ(t, 54);
    EXPECT_EQ(doc.m_pImage->GetLayer(1)->GetInfo().nShowWidth, 20);
}

// A photo frame has no pixels of its own, only its eight pieces: a transform of the framed
// layer, its undo step and its copy all keep it.
TEST_F(JobFixture, APhotoFrameSurvivesTransformUndoAndCopy)
{
    PxImage* layer = AddLayer(12, 10, 1);
    auto* frame = new PxImage;
    frame->ResizeHeader(12, 10);
    for (int i = 0; i < 8; ++i) {
        frame->LayerCreate(-1);
        frame->GetLayer(i)->Create(3, 3, 24);
        frame->GetLayer(i)->Clear(BYTE(20 + i));
    }
    layer->SetSubImage(frame);
    layer->SetFrameKind(PXFRAME_ATTACHED);
    doc.m_pImage->SetSelLayerID(0);
    auto framed = [](const PxImage* l) {
        return l->GetFrameKind() == PXFRAME_ATTACHED && l->GetSubImage() && !l->GetSubImage()->IsValid() &&
               l->GetSubImage()->GetNumLayers() == 8 && l->GetSubImage()->GetLayer(7)->GetBits(0)[0] == 27;
    };

    RunAndWait(32774);   // mirror
    ASSERT_EQ(doc.GetUndoLevel(), 1);
    EXPECT_TRUE(framed(doc.GetUndoSlot(0)->GetLayer(0)));
    EXPECT_TRUE(framed(doc.m_pImage->GetLayer(0)));
    RunAndWait(JOB_COPY_LAYER);
    ASSERT_EQ(doc.m_pImage->GetNumLayers(), 2);
    EXPECT_TRUE(framed(doc.m_pImage->GetLayer(1)));
    EXPECT_NE(doc.m_pImage->GetLayer(1)->GetSubImage(), doc.m_pImage->GetLayer(0)->GetSubImage());
    doc.Undo();
    ASSERT_GE(doc.m_pImage->GetNumLayers(), 1);
    EXPECT_TRUE(framed(doc.m_pImage->GetLayer(0)));
}

// The view keeps the layers shrunk for a zoomed-out frame while they are unchanged: after
// every kind of change the frame it draws from its kept copies is the frame drawn without them.
TEST_F(JobFixture, AZoomedOutFrameFromKeptCopiesFollowsEveryChange)
{
    for (int i = 0; i < 2; ++i) {
        PxImage* layer = AddLayer(41, 29, BYTE(90 + 80 * i));
        layer->AlphaCreate(255);
        for (long y = 0; y < 29; ++y)
            for (long x = 0; x < 41; ++x)
                layer->AlphaSet(x, y, BYTE(30 + 5 * x + 3 * y));
        layer->SetLeftTop(5 + 11 * i, 3 + 7 * i, 0, 0);
    }
    ASSERT_TRUE(doc.m_pImage->GetLayer(1)->CreateShadow(5, 20, 4, 9, RGB(30, 0, 90)));
    // Photo frames of see-through pieces round the picture and, pushed outward, round layer 0.
    auto attachFrame = [](PxImage& target, LONG w, LONG h, LONG b, int seed) {
        auto* frame = new PxImage;
        frame->ResizeHeader(DWORD(w), DWORD(h));
        SetFramePieces(frame->GetFrameGeometry(), w, h, b);
        frame->GetFrameGeometry().rcInset = {3, 2, 3, 2};
        for (int i = 0; i < 8; ++i) {
            frame->LayerCreate(-1);
            PxImage* piece = frame->GetLayer(i);
            piece->Create(DWORD(b), DWORD(b), 24);
            piece->AlphaCreate(200);
            for (long y = 0; y < b; ++y)
                for (long x = 0; x < b; ++x)
                    piece->SetPixelColor(x, y, RGBQUAD{BYTE(seed + 30 * i), BYTE(40 * x), BYTE(50 * y), 0});
        }
        target.SetSubImage(frame);
        target.SetFrameKind(PXFRAME_ATTACHED);
    };
    attachFrame(*doc.m_pImage, 64, 48, 6, 10);
    attachFrame(*doc.m_pImage->GetLayer(0), 41, 29, 5, 90);
    doc.m_pImage->GetLayer(0)->SetFrameOutside(1);
    const float zoom = 0.45f;
    doc.m_pImage->SetShowZoom(zoom);
    doc.m_pImage->SetSelLayerID(0);
    CScaledLayers scaled;
    auto frame = [&](CScaledLayers* kept) {
        CompositorDoc scene;
        scene.pImage = doc.m_pImage;
        scene.fZoom = zoom;
        CompositorView view;
        view.client = SIZE{40, 30};
        view.total = view.client;
        view.rcImage = RECT{3, 2, 3 + LONG(64 * zoom), 2 + LONG(48 * zoom)};
        GdiCanvas canvas(40, 30);
        DrawLayersArgs args;
        args.scaled = kept;
        CLayerCompositor(scene, view).DrawLayers(canvas, args);
        const uint8_t* bits = canvas.GetBits();
        return std::vector<uint8_t>(bits, bits + size_t(canvas.GetStride()) * size_t(canvas.GetHeight()));
    };
    auto expectCurrent = [&](const char* after) {
        EXPECT_EQ(frame(&scaled), frame(nullptr)) << "after " << after;
    };
    expectCurrent("the first frame");
    // The picture, both layers, the shadow and the frames' sixteen pieces, shrunk or stretched
    EXPECT_EQ(scaled.Count(), 20u);
    expectCurrent("a frame with nothing changed");

    RunAndWait(32777);   // negative, on layer 0 in place
    expectCurrent("a job");
    doc.Undo();
    expectCurrent("undo");
    doc.Redo();
    expectCurrent("redo");
    doc.m_pImage->GetLayer(0)->SetLeftTop(20, 9, 0, 0);
    expectCurrent("a move");
    doc.m_pImage->GetLayer(1)->SetImageAlpha(140);
    expectCurrent("an opacity change");
    doc.m_pImage->GetLayer(0)->Enable(false);
    expectCurrent("hiding a layer");
    doc.m_pImage->GetLayer(0)->Enable(true);
    doc.PushUndo();   // a change made in place by a command after its undo step
    doc.m_pImage->GetLayer(1)->AlphaInvert();
    expectCurrent("a change in place after an undo step");
    // The shadow made again in place, of the same size, from an inverted mask, and the design
    // marked as the end of a job marks it.
    doc.m_pImage->GetLayer(1)->AlphaInvert();
    ASSERT_TRUE(doc.m_pImage->GetLayer(1)->CreateShadow(5, -30, 2, 1, RGB(200, 0, 0)));
    doc.m_pImage->MarkChanged(true);
    expectCurrent("a shadow made again in place");
    doc.m_pImage->GetLayer(1)->SetLeftTop(2, 12, 0, 0);
    expectCurrent("moving the layer with its shadow");
    doc.PushUndo();
    doc.m_pImage->GetSubImage()->GetLayer(1)->AlphaInvert();
    doc.m_pImage->GetLayer(0)->GetSubImage()->GetLayer(3)->Clear(200);
    expectCurrent("frame pieces changed in place after an undo step");
    doc.m_pImage->GetLayer(0)->GetSubImage()->GetFrameGeometry().rcTop.bottom = 3;
    doc.m_pImage->GetLayer(0)->SetFrameOutside(0);
    expectCurrent("a frame placed anew");
}

}  // namespace
