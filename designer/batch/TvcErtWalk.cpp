// Batch conversion: the folder walk, the thumbnails (still and animated) and the layered
// documents.
#include "TvcErtWalk.h"

#include "CTesvanAppBase.h"
#include "FailureText.h"
#include "GbkText.h"
#include "GifAnimation.h"
#include "NameOrder.h"
#include "PxCores.h"
#include "PxImage.h"
#include "PxImageJPG.h"
#include "TvcObject.h"
#include "ops/RowSplit.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string LowerAscii(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string ExtensionOf(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : LowerAscii(name.substr(dot + 1));
}

std::string TitleOf(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// A file cut short (a download or copy that stopped) reads as part of a picture: converting it
// would write a thumbnail or document of the part, so it is listed instead.
constexpr const char* kIncompleteText = "文件不完整（只读出了一部分），未转换";

// The niceness of the walk's workers (on Linux a thread's own).
constexpr int kWorkerNiceness = 10;

std::string Reason(const PxImage& image, const char* fallback)
{
    const char* text = image.GetLastError();
    return text && *text ? text : fallback;
}

// Loads the picture as its extension says (content detection when the extension is unknown).
bool LoadPicture(const std::string& path, const std::string& ext, PxImage& picture)
{
    const int type = CTesvanAppBase::GetImageTypeFromExtension(ext);
    return picture.Load(path.c_str(), type > 0 ? DWORD(type) : PXIMAGE_FORMAT_UNKNOWN) && picture.IsValid();
}

// The largest JPEG decode denominator (8, 4 or 2; 1 for none) whose picture still covers the
// thumbnail: libjpeg scales while it decodes, which costs a fraction of the full decode, and
// the resampler does the rest of the way.
int JpegScaleFor(int w, int h, int tw, int th)
{
    for (int d : {8, 4, 2})
        if ((w + d - 1) / d >= tw && (h + d - 1) / d >= th)
            return d;
    return 1;
}

// Loads the picture for its thumbnail; w and h give the picture's own size, which a JPEG read at
// a reduced scale no longer has.
bool LoadForThumbnail(const std::string& path, const std::string& ext, const TvcErtSettings& s, PxImage& picture,
                      int& w, int& h)
{
    const int type = CTesvanAppBase::GetImageTypeFromExtension(ext);
    if (type == PXIMAGE_FORMAT_JPG) {
        PxImage header;
        header.SetEscape(-1);
        if (header.Load(path.c_str(), PXIMAGE_FORMAT_JPG) && header.GetType() == PXIMAGE_FORMAT_JPG) {
            w = int(header.GetWidth());
            h = int(header.GetHeight());
            int tw = 0, th = 0;
            TvcErtThumbnailSize(w, h, s.width, s.height, tw, th);
            if (tw > 0 && th > 0)
                picture.SetJpegScale(BYTE(JpegScaleFor(w, h, tw, th)));
            if (LoadPicture(path, ext, picture) && picture.GetType() == PXIMAGE_FORMAT_JPG)
                return true;
            picture.SetJpegScale(0);
        }
    }
    if (!LoadPicture(path, ext, picture))
        return false;
    w = int(picture.GetWidth());
    h = int(picture.GetHeight());
    return true;
}

// The picture drawn stretched into a white box of its thumbnail size, 24 bits.
bool StillThumbnail(PxImage& picture, int tw, int th, PxImage& out, std::string& error)
{
    // The picture is laid on white first: resampling keeps no transparency, which would show
    // as black. A palette's transparency becomes an alpha mask for that.
    if (picture.IsIndexed() && !picture.AlphaIsValid() && picture.AlphaPaletteIsValid())
        picture.IncreaseBpp(24);
    const long w = long(picture.GetWidth()), h = long(picture.GetHeight());
    PxImage flat;
    if (!flat.Create(DWORD(w), DWORD(h), 24, PXIMAGE_FORMAT_JPG) || !flat.FillColor(0xFFFFFF) ||
        !flat.MixFrom(0, 0, w, h, &picture)) {
        error = "缩放失败";
        return false;
    }
    if (!flat.Resample(tw, th, 3, &out) || !out.IsValid()) {
        error = Reason(picture, "缩放失败");
        return false;
    }
    return true;
}

// Every frame of an animated GIF resampled to the thumbnail size, written as an animation.
bool AnimatedThumbnail(const std::string& path, long frames, int tw, int th, const std::string& target,
                       std::string& error)
{
    std::vector<std::unique_ptr<PxImage>> owned;
    std::vector<PxImage*> list;
    for (long i = 0; i < frames; ++i) {
        PxImage frame;
        frame.SetFrame(i);
        if (!frame.Load(path.c_str(), PXIMAGE_FORMAT_GIF) || !frame.IsValid()) {
            error = Reason(frame, "无法读取");
            return false;
        }
        if (frame.IsIncomplete()) {
            error = kIncompleteText;
            return false;
        }
        auto small = std::make_unique<PxImage>();
        if (!frame.ResampleEx(tw, th, PXI_BILINEAR, PXOF_EDGE, small.get()) || !small->IsValid()) {
            error = Reason(frame, "缩放失败");
            return false;
        }
        small->SetFrameDelay(frame.GetFrameDelay());
        list.push_back(small.get());
        owned.push_back(std::move(small));
    }
    return WriteGifAnimation(target, list, error);
}

// A walk keeps every core busy for as long as it runs; its workers give way to every other
// thread of the machine, so the windows, the display and the desktop's bus, which the windows'
// answers go through, run as soon as they wake.
void LeaveTheWindowsFirst()
{
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), kWorkerNiceness);
}

// Files converted several at a time, each on a worker of its own: the walk hands them out in
// file order and waits while every worker is busy, so no more pictures are held than there are
// workers, however large the folder.
class FileWorkers {
public:
    FileWorkers(int count, std::function<void(size_t)> convert) : m_convert(std::move(convert))
    {
        for (int i = 0; i < count; ++i) {
            try {
                m_threads.emplace_back([this] { Work(); });
            } catch (...) {
                break;   // fewer workers; with none the walk converts its files itself
            }
        }
    }
    FileWorkers(const FileWorkers&) = delete;
    FileWorkers& operator=(const FileWorkers&) = delete;
    ~FileWorkers() { Finish(); }

    void Submit(size_t file)
    {
        if (m_threads.empty()) {
            m_convert(file);
            return;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_room.wait(lock, [&] { return m_pending.size() + m_busy < m_threads.size(); });
        m_pending.push_back(file);
        m_ready.notify_one();
    }

    // Waits for the files handed out so far.
    void Finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_all();
        for (std::thread& t : m_threads)
            if (t.joinable())
                t.join();
    }

private:
    void Work()
    {
        LeaveTheWindowsFirst();
        // Whole files already keep every core busy: a file's pixel loops stay on its worker,
        // and the shared pixel workers stay free for the windows' own drawing.
        rowsplit::OneThreadHere oneThread;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_ready.wait(lock, [&] { return m_closed || !m_pending.empty(); });
            if (m_pending.empty())
                return;
            const size_t file = m_pending.front();
            m_pending.pop_front();
            ++m_busy;
            lock.unlock();
            m_convert(file);
            lock.lock();
            --m_busy;
            m_room.notify_one();
        }
    }

    std::function<void(size_t)> m_convert;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<size_t> m_pending;
    size_t m_busy = 0;
    bool m_closed = false;
};

class Walk {
public:
    Walk(const TvcErtSettings& s, const std::function<void(const std::string&)>& status, const std::atomic<bool>* stop)
        : m_s(s), m_status(status), m_stop(stop)
    {
        std::error_code ec;
        m_outputInside = fs::weakly_canonical(fs::path(s.outputFolder), ec);
        m_imageRoot = fs::weakly_canonical(fs::path(s.imageFolder), ec);
    }

    std::vector<TvcErtFailure> Run()
    {
        {
            // One core stays free: the windows, the display and the desktop's bus answer from it
            // at once, instead of waiting for a worker to be taken off its core.
            const int count = PxUsableCores() - 1;
            FileWorkers workers(count > 1 ? count : 0, [this](size_t file) { ConvertJob(file); });
            m_workers = &workers;
            WalkFolder(fs::path(m_s.imageFolder), "");
            workers.Finish();
            m_workers = nullptr;
        }
        // In file order, as one file after another would have listed them.
        std::stable_sort(m_failures.begin(), m_failures.end(),
                         [](const Failure& a, const Failure& b) { return a.file < b.file; });
        std::vector<TvcErtFailure> failures;
        for (Failure& f : m_failures)
            failures.push_back(std::move(f.failure));
        return failures;
    }

private:
    // A file handed to the workers: where it is and where its output goes.
    struct Job {
        std::string path, ext, base;
    };
    struct Failure {
        size_t file;
        TvcErtFailure failure;
    };

    bool Stopped() const { return m_stop && m_stop->load(); }

    // Failures of the folder walk itself come before those of files not yet handed out.
    void Fail(const std::string& path, const std::string& reason) { Fail(m_jobs.size(), path, reason); }
    void Fail(size_t file, const std::string& path, const std::string& reason)
    {
        std::lock_guard<std::mutex> lock(m_failureLock);
        m_failures.push_back({file, {path, ChineseImageFailure(reason)}});
    }

    // rel: the folder's path below the image folder, with a trailing '/' (empty at the top).
    void WalkFolder(const fs::path& folder, const std::string& rel)
    {
        std::error_code ec;
        fs::directory_iterator it(folder, ec), end;
        if (ec) {
            Fail(folder.string(), ec.message());
            return;
        }
        // Files and folders go in name order as a person reads it, not as the disk lists them.
        std::vector<fs::directory_entry> entries;
        for (; it != end && !Stopped(); it.increment(ec))
            entries.push_back(*it);
        std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
            return NaturalNameLess(a.path().filename().string(), b.path().filename().string());
        });
        for (const fs::directory_entry& entry : entries) {
            if (Stopped())
                break;
            const std::string name = entry.path().filename().string();
            std::error_code kindError;
            if (entry.is_symlink(kindError) && entry.is_directory(kindError))
                continue;
            if (entry.is_directory(kindError)) {
                if (IsOutputFolder(entry.path()))
                    continue;
                const std::string sub = rel + name + "/";
                std::error_code made;
                fs::create_directories(fs::path(m_s.outputFolder + sub), made);
                WalkFolder(entry.path(), sub);
            } else if (entry.is_regular_file(kindError)) {
                ConvertFile(entry.path().string(), rel, name);
            }
        }
        if (ec)
            Fail(folder.string(), ec.message());
    }

    // The output folder lying inside the image folder is not walked: its new files and
    // folders would be walked again and again.
    bool IsOutputFolder(const fs::path& folder) const
    {
        std::error_code ec;
        const fs::path canonical = fs::weakly_canonical(folder, ec);
        return !ec && canonical == m_outputInside && canonical != m_imageRoot;
    }

    void ConvertFile(const std::string& path, const std::string& rel, const std::string& name)
    {
        if (m_status)
            m_status(path);
        const std::string ext = ExtensionOf(name);
        if (!TvcErtTakesFile(name))
            return;
        if (!m_s.makeThumbnails && !m_s.makeLayered)
            return;
        {
            std::lock_guard<std::mutex> lock(m_jobLock);
            m_jobs.push_back(Job{path, ext, m_s.outputFolder + rel + TitleOf(name)});
        }
        m_workers->Submit(m_jobs.size() - 1);
    }

    void ConvertJob(size_t file)
    {
        // A stopped walk converts no file it has not started.
        if (Stopped())
            return;
        Job job;
        {
            std::lock_guard<std::mutex> lock(m_jobLock);
            job = m_jobs[file];
        }
        if (m_s.makeThumbnails)
            MakeThumbnail(file, job.path, job.ext, job.base);
        if (m_s.makeLayered)
            MakeLayered(file, job.path, job.ext, job.base);
    }

    void MakeThumbnail(size_t file, const std::string& path, const std::string& ext, const std::string& base)
    {
        PxImage picture;
        int w = 0, h = 0;
        if (!LoadForThumbnail(path, ext, m_s, picture, w, h)) {
            Fail(file, path, Reason(picture, "无法读取"));
            return;
        }
        if (picture.IsIncomplete()) {
            Fail(file, path, kIncompleteText);
            return;
        }
        int tw = 0, th = 0;
        TvcErtThumbnailSize(w, h, m_s.width, m_s.height, tw, th);
        if (tw <= 0 || th <= 0) {
            Fail(file, path, "缩略图尺寸无效");
            return;
        }
        std::string error;
        if (ext.find("gif") != std::string::npos && picture.GetNumFrames() > 1) {
            if (!AnimatedThumbnail(path, picture.GetNumFrames(), tw, th, base + ".gif", error))
                Fail(file, path, error);
            return;
        }
        PxImage thumb;
        if (!StillThumbnail(picture, tw, th, thumb, error)) {
            Fail(file, path, error);
            return;
        }
        std::string target = base + ".jpg";
        DWORD type = PXIMAGE_FORMAT_JPG;
        if (m_s.keepFormat) {
            target = base + "." + ext;
            const int own = CTesvanAppBase::GetImageTypeFromExtension(ext);
            // A GIF is quantized by its writer, which keeps up to 256 colours exactly.
            type = own > 0 ? DWORD(own) : PXIMAGE_FORMAT_JPG;
        } else {
            thumb.SetJpegQuality(90);
            // Colour at full resolution: a thumbnail is small enough that halving its colour
            // detail shows, and the file grows little.
            thumb.SetCodecOption(JPG_OPT_SUBSAMPLE_444, PXIMAGE_FORMAT_JPG);
        }
        if (!thumb.Save(target.c_str(), type))
            Fail(file, path, Reason(thumb, "无法写入") + ": " + target);
    }

    void MakeLayered(size_t file, const std::string& path, const std::string& ext, const std::string& base)
    {
        PxImage picture;
        const bool loaded = LoadPicture(path, ext, picture);
        const bool incomplete = loaded && picture.IsIncomplete();
        if (!loaded || incomplete) {
            if (!m_s.makeThumbnails)   // already listed by the thumbnail
                Fail(file, path, incomplete ? std::string(kIncompleteText) : Reason(picture, "无法读取"));
            return;
        }
        CTvcObject object;
        object.m_pImage = &picture;
        std::string error;
        // The document store was written for one thread: one document is written at a time.
        std::lock_guard<std::mutex> lock(m_layeredLock);
        if (!SerializeToFile(base + ".tvc", object, &error))
            Fail(file, path, (error.empty() ? std::string("无法写入") : error) + ": " + base + ".tvc");
    }

    const TvcErtSettings& m_s;
    const std::function<void(const std::string&)>& m_status;
    const std::atomic<bool>* m_stop;
    fs::path m_outputInside, m_imageRoot;
    FileWorkers* m_workers = nullptr;
    std::mutex m_jobLock, m_failureLock, m_layeredLock;
    std::deque<Job> m_jobs;   // every file handed out; a deque keeps them in place as it grows
    std::vector<Failure> m_failures;
};

}  // namespace

std::mutex& TvcErtLock()
{
    static std::mutex lock;
    return lock;
}

void TvcErtThumbnailSize(int w, int h, int boxWidth, int boxHeight, int& tw, int& th)
{
    tw = th = 0;
    if (w <= 0 || h <= 0)
        return;
    const float s = std::min(float(boxWidth) / float(w), float(boxHeight) / float(h));
    tw = int(float(w) * s);
    th = int(float(h) * s);
}

bool TvcErtTakesFile(const std::string& name)
{
    const std::string ext = ExtensionOf(name);
    for (const char* kind : {"jpg", "gif", "png", "bmp"})
        if (ext.find(kind) != std::string::npos)
            return true;
    return false;
}

std::string TvcErtStatusText(const std::string& path)
{
    const std::string gbk = Utf8ToGbk(path);
    if (gbk.size() <= 80)
        return path;
    size_t start = 0;
    while (start < 40)
        start += GbkCharLength(gbk, start);
    return GbkToUtf8(std::string_view(gbk).substr(start));
}

std::vector<TvcErtFailure> RunTvcErtWalk(const TvcErtSettings& settings,
                                         const std::function<void(const std::string&)>& status,
                                         const std::atomic<bool>* stop)
{
    return Walk(settings, status, stop).Run();
}
