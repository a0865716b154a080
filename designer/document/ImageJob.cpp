// The job machinery: the registry of documents with jobs, the queue that runs one document's
// jobs in the order they were started, the worker's steps and the live-effect commit.
#include "ImageJob.h"

#include "CPictureDoc.h"
#include "ImageJobRun.h"
#include "PxImage.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The jobs of one document. Guarded by g_lock, except the running count, which the
// please-wait window's probe reads after the document may be gone.
struct DocJobs {
    std::atomic<int> running{0};
    std::deque<ImageJob*> queue;     // started and not yet ended, in start order
    PxImage* target = nullptr;       // what the running job works on
    CJobHost* host = nullptr;
    bool closing = false;
};

// Never destroyed: a worker may still be ending its job while the program's statics are torn
// down at exit, and must not find its registry freed under it.
std::mutex& g_lock = *new std::mutex;
std::condition_variable& g_changed = *new std::condition_variable;
auto& g_docs = *new std::map<CPictureDoc*, std::shared_ptr<DocJobs>>;

std::shared_ptr<DocJobs> EntryLocked(CPictureDoc* doc)
{
    auto& slot = g_docs[doc];
    if (!slot)
        slot = std::make_shared<DocJobs>();
    return slot;
}

void ForgetIfIdleLocked(CPictureDoc* doc)
{
    auto it = g_docs.find(doc);
    if (it != g_docs.end() && it->second->running == 0 && !it->second->host)
        g_docs.erase(it);
}

bool InRange(int v, int lo, int hi)
{
    return v >= lo && v <= hi;
}

bool WorksOnPicture(int command)
{
    return command == JOB_LOAD_PICTURE || command == JOB_LOAD_FRAME_FIT || command == JOB_LOAD_FRAME;
}

bool RunsWithoutPixels(int command)
{
    return WorksOnPicture(command) || command == JOB_PLACE_PICTURE;
}

// Holds the document's two locks for a job, in the order mutex then semaphore.
class JobLocks {
public:
    explicit JobLocks(CPictureDoc* doc) : m_doc(doc)
    {
        m_doc->m_jobMutex.lock();
        m_doc->m_jobSemaphore.acquire();
    }
    ~JobLocks()
    {
        m_doc->m_jobSemaphore.release();
        m_doc->m_jobMutex.unlock();
    }

private:
    CPictureDoc* m_doc;
};

// The worker's steps between taking its turn and ending.
class JobWorker {
public:
    JobWorker(ImageJob* job, std::shared_ptr<DocJobs> entry) : m_job(job), m_doc(job->pDoc), m_entry(std::move(entry)) {}

    void Run()
    {
        CDocView* view = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            if (m_entry->closing || !m_entry->host)
                return;
            m_host = m_entry->host;
            view = m_host->JobView();
        }
        if (!view || !m_doc->m_pImage)
            return;
        PxImage* target = ChooseJobTarget(m_doc, m_job->nCommand);
        if (!target || (!target->IsValid() && !RunsWithoutPixels(m_job->nCommand)))
            return;
        JobRun run{m_job, m_doc, m_host, view, nullptr};
        run.SetTarget(target);
        Notify([&] { m_host->PostJobStarted(m_job->nCommand != JOB_FRAME_TEMPLATE); });
        m_doc->TimeOperation(0);
        const auto started = std::chrono::steady_clock::now();
        try {
            do {
                run.repeat = false;
                RunOnce(run);
            } while (run.repeat && !Closing());
        } catch (const std::exception&) {
            // Out of memory or a failed read inside the operation: the job ends as a finished
            // one, with its locks released and the document no longer busy.
        }
        m_doc->TimeOperation(1);
        // The job's own steps time themselves on the same stopwatch (a turned layer is recentred, a
        // preview restored), and the window's thread may read it meanwhile: what the status bar
        // shows is the whole job, from its start.
        m_doc->m_fElapsed = std::chrono::duration<float>(std::chrono::steady_clock::now() - started).count();
        if (run.target)
            run.target->SetProgress(100);
        run.SetTarget(nullptr);
        m_bDone = true;
    }

    // Tells the host the job ended, when it got as far as starting. Called with the registry's
    // lock held, once the document no longer counts the job as running: what the host updates
    // on the done message (the commands' states among them) then sees the document idle.
    void FinishLocked()
    {
        if (m_bDone && m_entry->host == m_host && m_host)
            m_host->PostJobDone();
    }

private:
    bool Closing()
    {
        std::lock_guard<std::mutex> lock(g_lock);
        return m_entry->closing;
    }

    void Notify(const std::function<void()>& call)
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (m_entry->host == m_host && m_host)
            call();
    }

    void RunOnce(JobRun& run)
    {
        run.target->SetProgress(0);
        run.target->SetEscape(0);
        if (Closing())
            return;
        ImageJobParams* params = m_job->pParams;
        const int phase = params && InRange(params->p6, PHASE_PREVIEW, PHASE_FINAL_BACKUP) ? params->p6 : 0;
        const ImageJobEntry* entry = FindImageJob(m_job->nCommand);
        if (phase) {
            params->p6 = 0;
            if (phase == PHASE_PREVIEW && params->p5 == CHAINED_PREVIEW)
                params->p5 = 0;
            EnterPhase(run, phase);
        }
        const bool wasModified = m_doc->IsModified();
        const bool pushed = !phase && (!entry || entry->undo);
        if (pushed)
            m_doc->PushUndo();
        if (entry && entry->run && (params || !entry->needsParams))
            entry->run(run);
        if (!run.failure.empty()) {
            if (pushed) {
                m_doc->DropLastUndo();
                m_doc->SetModifiedFlag(wasModified);
            }
            Notify([&] { m_host->PostJobFailed(run.failure); });
            return;
        }
    }

    // Restores what the phase works on; phases never push an undo step.
    void EnterPhase(JobRun& run, int phase)
    {
        CPictureDoc* doc = m_doc;
        ImageJobParams* params = m_job->pParams;
        PxImage* picture = doc->m_pImage;
        switch (phase) {
        case PHASE_PREVIEW:
            if (!doc->m_pPreviewBackup) {
                doc->SavePreviewBackup();
            } else {
                if (m_job->nCommand != JOB_COLOUR_REVEAL && m_job->nCommand != JOB_SOFT_FOCUS)
                    doc->RestorePreviewBackup();
                run.SetTarget(RestoredTarget());
            }
            break;
        case PHASE_RESTORE_DROP:
        case PHASE_RESTORE_KEEP:
            if (doc->m_pEffectBackup) {
                picture->Copy(*doc->m_pEffectBackup);
                if (phase == PHASE_RESTORE_DROP) {
                    delete doc->m_pEffectBackup;
                    doc->m_pEffectBackup = nullptr;
                }
                run.SetTarget(RestoredTarget());
            }
            break;
        case PHASE_FINAL_PREVIEW:
            if (doc->m_pPreviewBackup) {
                if (!doc->m_pPreviewBackup->SelectionIsValid())
                    doc->m_pPreviewBackup->SelectionAddColor(COLORREF(params->p2), params->p3);
                run.target->SetProgress(0);
                run.target->SetEscape(0);
                doc->RestorePreviewBackup();
                run.SetTarget(RestoredTarget());
            }
            break;
        case PHASE_FINAL_BACKUP:
            if (doc->m_pEffectBackup) {
                picture->Copy(*doc->m_pEffectBackup);
                delete doc->m_pEffectBackup;
                doc->m_pEffectBackup = nullptr;
                run.SetTarget(RestoredTarget());
                if (!run.target->SelectionIsValid())
                    run.target->SelectionAddColor(COLORREF(params->p2), params->p3);
            }
            break;
        }
    }

    // A restore replaces every layer: the job's target is chosen again in the restored
    // picture, so that it works on the layer the person sees selected (a frame of an animation
    // keeps its pixels in a layer, its picture has none).
    PxImage* RestoredTarget()
    {
        PxImage* target = ChooseJobTarget(m_doc, m_job->nCommand);
        return target ? target : m_doc->m_pImage;
    }

    ImageJob* m_job;
    CPictureDoc* m_doc;
    std::shared_ptr<DocJobs> m_entry;
    CJobHost* m_host = nullptr;
    bool m_bDone = false;
};

}  // namespace

void JobRun::SetTarget(PxImage* image)
{
    target = image;
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_docs.find(doc);
    if (it != g_docs.end()) {
        it->second->target = image;
        // Pointed elsewhere once the close began: the new target stops too.
        if (image && it->second->closing)
            image->SetEscape(1);
    }
}

bool JobRun::Reading(PxImage& image, const std::function<bool()>& read)
{
    PxImage* const previous = target;
    image.SetEscape(0);
    SetTarget(&image);
    const bool ok = read();
    SetTarget(previous);
    if (!Closing())
        return ok;
    // A read the close stopped holds part of the file at most: it is not used.
    image.Destroy(true);
    image.SetEscape(0);
    return false;
}

bool JobRun::Closing() const
{
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_docs.find(doc);
    return it != g_docs.end() && it->second->closing;
}

void RegisterJobHost(CPictureDoc* doc, CJobHost* host)
{
    std::lock_guard<std::mutex> lock(g_lock);
    EntryLocked(doc)->host = host;
}

void UnregisterJobHost(CPictureDoc* doc, CJobHost* host)
{
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_docs.find(doc);
    if (it == g_docs.end() || it->second->host != host)
        return;
    it->second->host = nullptr;
    ForgetIfIdleLocked(doc);
}

void StartImageJob(ImageJob* job)
{
    if (!job)
        return;
    if (CPictureDoc* doc = job->pDoc) {
        std::lock_guard<std::mutex> lock(g_lock);
        auto entry = EntryLocked(doc);
        entry->running++;
        entry->queue.push_back(job);
        doc->m_hWorkerThread++;
    }
    std::thread(ImageJobThreadProc, job).detach();
}

void StartImageJob(int command, CPictureDoc* doc, ImageJobParams* params)
{
    StartImageJob(new ImageJob(command, doc, params));
}

void ImageJobThreadProc(ImageJob* job)
{
    std::unique_ptr<ImageJob> owned(job);
    CPictureDoc* doc = job->pDoc;
    if (!doc)
        return;
    std::shared_ptr<DocJobs> entry;
    {
        // A job that was not started through StartImageJob joins the queue here.
        std::unique_lock<std::mutex> lock(g_lock);
        entry = EntryLocked(doc);
        if (std::find(entry->queue.begin(), entry->queue.end(), job) == entry->queue.end()) {
            entry->running++;
            entry->queue.push_back(job);
            doc->m_hWorkerThread++;
        }
        g_changed.wait(lock, [&] { return entry->queue.front() == job; });
    }
    JobWorker worker(job, entry);
    if (doc->m_pImage) {
        JobLocks locks(doc);
        worker.Run();
        // Whatever the job changed in place, no kept copy of the old pixels is drawn again.
        doc->MarkDesignChanged();
    }
    std::lock_guard<std::mutex> lock(g_lock);
    entry->queue.pop_front();
    entry->running--;
    doc->m_hWorkerThread--;
    worker.FinishLocked();
    ForgetIfIdleLocked(doc);
    g_changed.notify_all();
}

long GetJobProgress(CPictureDoc* doc)
{
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_docs.find(doc);
    if (it == g_docs.end() || it->second->running == 0)
        return -1;
    return it->second->target ? it->second->target->GetProgress() : 0;
}

bool IsJobRunning(CPictureDoc* doc)
{
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_docs.find(doc);
    return it != g_docs.end() && it->second->running > 0;
}

std::function<bool()> JobRunningProbe(CPictureDoc* doc)
{
    std::shared_ptr<DocJobs> entry;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        entry = EntryLocked(doc);
        ForgetIfIdleLocked(doc);
    }
    return [entry] { return entry->running > 0; };
}

void CancelImageJobs(CPictureDoc* doc)
{
    std::unique_lock<std::mutex> lock(g_lock);
    auto it = g_docs.find(doc);
    if (it == g_docs.end())
        return;
    std::shared_ptr<DocJobs> entry = it->second;
    entry->closing = true;
    if (entry->target)
        entry->target->SetEscape(1);
    g_changed.wait(lock, [&] { return entry->running == 0; });
    entry->closing = false;
}

PxImage* ChooseJobTarget(CPictureDoc* doc, int command)
{
    PxImage* picture = doc ? doc->m_pImage : nullptr;
    if (!picture)
        return nullptr;
    if (command == JOB_PLACE_PICTURE)
        return picture;
    PxImage* target = picture;
    const long layers = picture->GetNumLayers();
    const long selected = picture->GetSelLayerID();
    if (!WorksOnPicture(command) && layers > 0 && selected >= 0 && selected < layers)
        target = picture->GetLayer(selected);
    if ((!target || !target->IsValid()) && layers > 0)
        target = picture->GetLayer(0);
    return target;
}

bool CommitLiveEffect(CPictureDoc* doc, const FlattenFunction& flatten)
{
    if (!doc)
        return true;
    if (IsJobRunning(doc) || !doc->m_jobMutex.try_lock())
        return false;
    std::lock_guard<std::recursive_mutex> lock(doc->m_jobMutex, std::adopt_lock);
    doc->TimeOperation(0);
    PxImage* backup = doc->m_pEffectBackup;
    if (backup && backup->IsValid() && doc->m_pImage) {
        doc->m_bCommitBusy = 1;
        PxImage composite;
        flatten(composite);
        // The picture stays of its own type, so that saving proposes its own format.
        const DWORD type = doc->m_pImage->GetType();
        doc->m_pImage->Destroy(true);
        doc->m_pImage->Copy(composite);
        doc->m_pImage->SetType(type);
        if (backup->AlphaIsValid())
            doc->m_pImage->AlphaCopy(*backup);
        doc->m_pImage->SetImageAlpha(doc->m_nSavedLayerAlpha);
        delete doc->m_pEffectBackup;
        doc->m_pEffectBackup = nullptr;
        doc->m_bCommitBusy = 0;
        doc->m_pImage->SelectionDelete();
    }
    doc->TimeOperation(1);
    return true;
}
