#include "FrameInsertion.h"

#include "CTesvanDoc.h"
#include "DocRef.h"
#include "DocServices.h"
#include "FailureText.h"
#include "HandOver.h"
#include "PxImage.h"

#include <memory>
#include <mutex>
#include <new>

namespace {

struct FrameInsertion {
    std::vector<DocRef> frames;
    std::vector<CTesvanDoc*> held;   // for the worker: they neither change nor close meanwhile
    std::vector<FramePicture> pictures;
    bool onTop = true;
    HandOver handOver;
    // Written by the worker, read once the wait is over.
    std::vector<std::string> unreadable;
    bool outOfMemory = false;
    // Written on the user-interface thread.
    std::vector<std::string> leftOut;
};

// Holds the frames' documents for a scope, ended also by a throw.
class HeldFrames {
public:
    explicit HeldFrames(const std::vector<DocRef>& frames) : m_frames(frames)
    {
        for (const DocRef& frame : m_frames)
            frame.Get()->BeginWritingOut();
    }
    ~HeldFrames()
    {
        for (const DocRef& frame : m_frames)
            if (CPictureDoc* doc = frame.Get())
                doc->EndWritingOut();
    }
    HeldFrames(const HeldFrames&) = delete;
    HeldFrames& operator=(const HeldFrames&) = delete;

private:
    const std::vector<DocRef>& m_frames;
};

// The frame's picture with the inserted one as a new layer, centred, as the document would add
// it; null when the memory left cannot hold the copy. `source` is the picture it was made from.
std::unique_ptr<PxImage> WithInsertedLayer(CTesvanDoc& doc, const PxImage& picture, bool onTop,
                                           const PxImage*& source)
{
    // The painter reads the picture under the same lock.
    std::lock_guard<std::recursive_mutex> lock(doc.m_jobMutex);
    source = doc.m_pImage;
    try {
        auto changed = std::make_unique<PxImage>(*source);
        if (source->IsValid() != changed->IsValid() || !changed->LayerCreate(-1))
            return nullptr;
        PxImage* layer = changed->GetLayer(-1);
        layer->Copy(picture);
        if (picture.IsValid() && !layer->IsValid())
            return nullptr;
        const long w = long(picture.GetWidth()), h = long(picture.GetHeight());
        layer->SetLeftTop(int((long(changed->GetWidth()) - w) / 2), int((long(changed->GetHeight()) - h) / 2), 0, 0);
        layer->SetShowZoom(doc.GetZoom());
        const long last = long(changed->GetNumLayers()) - 1;
        changed->SetSelLayerID(last);
        if (!onTop)
            changed->LayerMove(0, last);
        return changed;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The user-interface thread's part of one frame: the changed picture swapped in as a step.
void TakeChangedFrame(FrameInsertion& job, size_t i, const PxImage* source, std::unique_ptr<PxImage> changed)
{
    HandOver::Taken taken(job.handOver);
    auto* doc = job.frames[i].As<CTesvanDoc>();
    if (!doc || doc->m_pImage != source)
        return;
    if (!changed) {
        job.leftOut.push_back(doc->GetDocTitle());
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(doc->m_jobMutex);
        doc->PushUndoReplacing(std::move(changed));
    }
    doc->UpdateViews(HINT_IMAGE_REPLACED);
}

void InsertEach(CWorkerPoster& poster, const std::shared_ptr<FrameInsertion>& job, long& posted)
{
    for (const FramePicture& file : job->pictures) {
        PxImage picture(file.path.c_str(), DWORD(file.type));
        if (!picture.IsValid()) {
            job->unreadable.push_back(file.path + "（" + ChineseImageFailure(picture.GetLastError()) + "）");
            continue;
        }
        for (size_t i = 0; i < job->held.size(); i++) {
            // The next frame is made once the one before was taken: one per turn.
            job->handOver.WaitUntilTaken(poster, posted);
            if (poster.IsRevoked())
                return;
            const PxImage* source = nullptr;
            auto changed = std::make_shared<std::unique_ptr<PxImage>>(
                WithInsertedLayer(*job->held[i], picture, job->onTop, source));
            poster.Post([job, i, source, changed] { TakeChangedFrame(*job, i, source, std::move(*changed)); });
            posted++;
        }
    }
}

void InsertOnWorker(CWorkerPoster& poster, const std::shared_ptr<FrameInsertion>& job)
{
    long posted = 0;
    try {
        InsertEach(poster, job, posted);
    } catch (const std::bad_alloc&) {
        job->outOfMemory = true;   // a picture too large to read
    }
    // The wait ends, and the frames are let go, once every frame handed over was taken.
    job->handOver.WaitUntilTaken(poster, posted);
}

std::string Report(const FrameInsertion& job)
{
    std::string text;
    for (const std::string& path : job.unreadable)
        text += "无法读取图片, 没有插入: " + path + "\n";
    if (job.outOfMemory)
        text += "内存不够, 无法读入要插入的图片, 其后的图片没有插入。\n";
    if (!job.leftOut.empty()) {
        text += "内存不够, 以下帧没有插入图片:";
        for (size_t i = 0; i < job.leftOut.size() && i < 10; i++)
            text += " " + job.leftOut[i];
        if (job.leftOut.size() > 10)
            text += " 等共 " + std::to_string(job.leftOut.size()) + " 帧";
        text += "\n";
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

}  // namespace

void InsertPicturesIntoFrames(const std::vector<CTesvanDoc*>& frames, const std::vector<FramePicture>& pictures,
                              bool onTop)
{
    auto job = std::make_shared<FrameInsertion>();
    for (CTesvanDoc* doc : frames) {
        job->frames.emplace_back(doc);
        job->held.push_back(doc);
    }
    job->pictures = pictures;
    job->onTop = onTop;
    CDocShell* shell = DocShell();
    {
        HeldFrames held(job->frames);
        shell->WaitForWork(CDocShell::WorkKind::Inserting,
                           [poster = shell->WorkerPoster(), job] { InsertOnWorker(*poster, job); });
    }
    const std::string report = Report(*job);
    if (!report.empty())
        shell->MessageBox(report);
}
