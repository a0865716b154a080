// Image jobs: every image operation that may take long runs on a worker thread of its own,
// which takes the document's locks, picks the layer to work on, pushes an undo step and runs
// one operation of the image library. The worker never touches a window: it tells the
// document's job host (the first view) through calls the host queues for its own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CDocView;
class CPictureDoc;
class PxImage;

// The window messages of a job, as the view receives them.
constexpr unsigned WM_IMAGE_JOB_DONE = 1025;
constexpr unsigned WM_IMAGE_JOB_PROGRESS = 1027;
// How often the host reads a running job's progress.
constexpr int JOB_PROGRESS_POLL_MS = 333;

// Preview phases of the live effects (p6), and the chain flag (p5).
constexpr int PHASE_PREVIEW = 1001;
constexpr int PHASE_RESTORE_DROP = 1002;
constexpr int PHASE_RESTORE_KEEP = 1003;
constexpr int PHASE_FINAL_PREVIEW = 1004;
constexpr int PHASE_FINAL_BACKUP = 1005;
constexpr int CHAINED_PREVIEW = 512;

// Job ids the machinery itself knows by name.
enum ImageJobId : int {
    JOB_LOAD_PICTURE = 32762,
    JOB_LOAD_FRAME_FIT = 32763,
    JOB_COPY_LAYER = 32768,
    JOB_PLACE_PICTURE = 32769,
    JOB_LOAD_FRAME = 32770,
    JOB_ROTATE = 32779,
    JOB_RESAMPLE = 32794,
    JOB_SOFT_LIGHT = 32819,
    JOB_MERGE_EFFECT = 32820,
    JOB_SOFT_FOCUS = 32849,
    JOB_COLOUR_REVEAL = 32860,
    JOB_GAMMA = 32863,
    JOB_LEVELS = 32902,
    JOB_FRAME_TEMPLATE = 33085,
};

// A string (a path or a text) and eight integers whose meaning depends on the job.
struct ImageJobParams {
    std::string strText;
    int32_t p1 = 0, p2 = 0, p3 = 0, p4 = 0, p5 = 0, p6 = 0, p7 = 0, p8 = 0;
};

struct ImageJob {
    ImageJob(int command, CPictureDoc* doc, ImageJobParams* params = nullptr)
        : nCommand(command), pDoc(doc), pParams(params)
    {
    }
    ~ImageJob() { delete pParams; }
    ImageJob(const ImageJob&) = delete;
    ImageJob& operator=(const ImageJob&) = delete;

    int nCommand;
    CPictureDoc* pDoc;
    ImageJobParams* pParams;   // owned
};

// What a document's jobs ask of the program around them. Every call comes from a worker
// thread while the job registry's lock is held: the host only queues work for its own thread.
class CJobHost {
public:
    virtual ~CJobHost() = default;
    // The view the worker reads geometry from; its answers must be safe off the UI thread.
    virtual CDocView* JobView() = 0;
    // A job began: the host shows the please-wait window unless one is open (not for the
    // photo-frame template job) and starts polling the progress.
    virtual void PostJobStarted(bool showWaitWindow) = 0;
    // WM_IMAGE_JOB_DONE.
    virtual void PostJobDone() = 0;
    // The job could not do its work: the host shows why.
    virtual void PostJobFailed(const std::string& text) {}
    // Whether Ctrl is held (the layer-mask job reads it).
    virtual bool IsControlDown() { return false; }
    // The main frame's default photo frame, which a picture placed in a fit box gets.
    virtual const PxImage* DefaultPhotoFrame() { return nullptr; }
    // Shows and plays an inserted GIF animation at the client point.
    virtual void PostPlayGif(PxImage* animation, int x, int y) {}
    // Draws the soft circular mask of the soft-focus and colour-reveal effects for the target
    // (24 bits, its size; white stays, black becomes transparent). False when it cannot.
    virtual bool DrawRegionMask(PxImage& mask, const PxImage& target, int cx, int cy, int radius, int softness)
    {
        return false;
    }
    // The main frame's settings of the effects a resample may chain to: soft light (p1..p3),
    // soft focus and colour reveal (p2, p3, p4, p7, p8). False when there are none.
    virtual bool GetSoftLightSettings(ImageJobParams& params) { return false; }
    virtual bool GetFocusSettings(int command, ImageJobParams& params) { return false; }
};

// The host of a document's jobs; a document without one runs no jobs.
void RegisterJobHost(CPictureDoc* doc, CJobHost* host);
// Waits for nothing; after it returns the host gets no further calls.
void UnregisterJobHost(CPictureDoc* doc, CJobHost* host);

// Starts a worker for the job (which the worker frees) and counts the document busy until it
// ended. Jobs of one document run one after the other, in the order they were started.
void StartImageJob(ImageJob* job);
// Builds the job and starts it.
void StartImageJob(int command, CPictureDoc* doc, ImageJobParams* params = nullptr);
// The worker's body, run on the calling thread (tests call it directly).
void ImageJobThreadProc(ImageJob* job);

// The running job's progress 0..100, or -1 when the document runs no job.
long GetJobProgress(CPictureDoc* doc);
// Whether jobs of the document are started and not yet ended.
bool IsJobRunning(CPictureDoc* doc);
// A test of IsJobRunning that stays valid after the document is gone.
std::function<bool()> JobRunningProbe(CPictureDoc* doc);
// Stops the running job at its next check, drops the queued ones and waits until all ended.
// Called when the document closes.
void CancelImageJobs(CPictureDoc* doc);

// The layer a job works on: the selected layer (unless the job works on the picture), the
// first layer when that has no pixels, the picture for placing.
PxImage* ChooseJobTarget(CPictureDoc* doc, int command);

// Commits a live effect (timer 909): the picture becomes the flattened composite of the
// effect's layers. Runs on the user-interface thread under the job lock; answers false when
// a job holds the picture (the caller tries again later).
using FlattenFunction = std::function<bool(PxImage& target)>;
bool CommitLiveEffect(CPictureDoc* doc, const FlattenFunction& flatten);
