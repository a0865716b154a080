// Opening and saving a picture document: image files through the image library, layered
// documents through the layered-file serializer, and the hand-back to the template editor.
#include "CPictureDoc.h"
#include "HandOver.h"

#include "FailureText.h"
#include "PxImage.h"
#include "PxImageGIF.h"
#include "PxImageJPG.h"
#include "PxImageTIF.h"
#include "PaletteAlpha.h"
#include "SafeSave.h"
#include "DocRef.h"
#include "TvcObject.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <mutex>
#include <vector>

namespace {

std::string FileNameOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file name without its last extension: "gifts.gif" gives "gifts".
std::string NameWithoutExtension(const std::string& path)
{
    std::string name = FileNameOf(path);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

// Formats of one depth get the picture in that depth, as an export does: WBMP holds black and
// white (dithered), PGX grey.
void ConvertForFormat(PxImage& picture, int id)
{
    if (!picture.IsValid())
        return;
    if (id == PXIMAGE_FORMAT_WBMP && picture.GetBpp() != 1)
        picture.Dither(0);
    else if (id == PXIMAGE_FORMAT_PGX && !(picture.IsIndexed() && picture.IsGrayScale()))
        picture.GrayScale();
    else if (id == PXIMAGE_FORMAT_PNG && NeedsWideningForPng(picture)) {
        // A logo or GIF frame cut out keeps its new transparency: true colour with alpha.
        if (std::unique_ptr<PxImage> wide = WidenWithAlpha(picture))
            picture.Transfer(*wide);
        else
            picture.SetLastError("内存不足, 无法把带透明的调色板图片转成真彩色写入 PNG");
    }
}

// Why a file cannot be opened, said to the user: missing, unreadable, or not a picture of ours
// (with the library's own words when it has some).
std::string OpenFailureText(const std::string& path, const std::string& libraryError)
{
    std::string reason;
    if (FILE* fp = std::fopen(path.c_str(), "rb"))
        std::fclose(fp);
    else if (errno == ENOENT || errno == ENOTDIR)
        reason = "文件不存在";
    else
        reason = std::string("文件无法读取（") + std::strerror(errno) + "）";
    if (reason.empty())
        reason = libraryError.empty() ? "不是能打开的图片" : "不是能打开的图片（" + ChineseImageFailure(libraryError) + "）";
    return "无法打开 " + path + "：" + reason;
}

// Said when a picture file ends before its picture does (a download or copy cut short).
std::string IncompleteFileText(const std::string& path)
{
    return "文件不完整：" + path + " 只读出了一部分，其余部分无法显示。\n"
           "为免覆盖原文件，这张图片将作为新图片打开，保存时请另取文件名。";
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsPlaceholder(const PxImage& layer)
{
    return layer.GetPathPointCount() >= 2;
}

}  // namespace

int CPictureDoc::GetFileType(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot + 1 == path.size())
        return -1;
    return DocApp()->ImageTypeOfPath(path);
}

// ---- Opening ----

PictureRead CPictureDoc::ReadPicture(const std::string& path, int id)
{
    PictureRead read;
    if (id == TYPE_LAYERED_DOCUMENT) {
        auto image = std::make_unique<PxImage>();
        CTvcObject tvc;
        tvc.m_pImage = image.get();
        if (SerializeFromFile(path, tvc, &read.error))
            read.image = std::move(image);
        return read;
    }
    auto image = std::make_unique<PxImage>(path.c_str(), DWORD(id));
    if (!image->IsValid()) {
        read.error = image->GetLastError();
        return read;
    }
    if (image->GetType() == PXIMAGE_FORMAT_JPG) {
        read.exif = std::make_unique<PxImageJPG>();
        if (FILE* fp = std::fopen(path.c_str(), "rb")) {
            read.exif->DecodeExif(fp);
            std::fclose(fp);
        }
    }
    read.image = std::move(image);
    return read;
}

void CPictureDoc::TakeLayeredPicture(std::unique_ptr<PxImage> image, bool& textTool)
{
    delete m_pImage;
    m_pImage = image.release();
    SetZoom(float(m_pImage->GetShowZoom()));
    for (long i = 0; i < m_pImage->GetNumLayers(); i++) {
        const PxImage* layer = m_pImage->GetLayer(i);
        if (IsPlaceholder(*layer)) {
            if (DocShell()->GetResourcePage() != 3) {
                textTool = false;
                DocShell()->ShowResourcePage(3);
            }
            break;
        }
        if (!layer->IsValid() && layer->GetTextInfo()->text[0] != 0)
            textTool = true;
    }
}

namespace {

// A file of many frames opens one document per frame, up to these bounds: a small file can
// hold thousands of frames or icons that each decode to hundreds of megabytes.
constexpr long kMaxFrameDocuments = 100;
constexpr uint64_t kFrameDocumentBytes = uint64_t(384) << 20;

// Pixels, alpha and a palette at most.
uint64_t PictureBytes(uint64_t width, uint64_t height)
{
    return width * height * 4 + 1024;
}

// The frames after the first: a worker reads them one after the other and hands each to the
// user-interface thread, which opens a document for it, so that the windows keep answering.
// The worker alone writes the reading's fields until its last step is handed over; the
// documents' count is kept on the user-interface thread.
struct FrameOpening {
    std::string path, folder, name;
    std::shared_ptr<const std::string> animation;
    int id = 0;
    long frames = 0;
    long next = 1;
    long read = 1;           // frames read, the first included (worker)
    long opened = 1;         // documents opened (user-interface thread)
    long firstLeftOut = 0;   // 0: every frame was tried
    uint64_t bytes = 0;
    std::vector<long> failed;   // frame numbers as the user counts them
    std::string failure;
    bool gifPanel = false;
    HandOver handOver;
};

// The frame's size from its header, so that its pixels are budgeted before they exist.
bool ProbeFrame(const FrameOpening& job, long f, uint64_t& bytes)
{
    PxImage probe;
    probe.SetFrame(f);
    probe.SetEscape(-1);
    if (!probe.Load(job.path.c_str(), DWORD(job.id)))
        return false;
    bytes = PictureBytes(probe.GetWidth(), probe.GetHeight());
    return true;
}

std::string FrameReport(const FrameOpening& job)
{
    std::string text;
    if (!job.failed.empty()) {
        text = job.name + ": 第 ";
        for (size_t i = 0; i < job.failed.size() && i < 10; i++)
            text += (i ? ", " : "") + std::to_string(job.failed[i]);
        if (job.failed.size() > 10)
            text += " 等 " + std::to_string(job.failed.size());
        text += " 帧无法读取, 没有打开";
        if (!job.failure.empty())
            text += "（" + ChineseImageFailure(job.failure) + "）";
        text += "。";
    }
    if (job.firstLeftOut > 0) {
        if (!text.empty())
            text += "\n";
        text += job.name + " 共有 " + std::to_string(job.frames) + " 帧, 只打开了 " +
                std::to_string(job.opened) + " 帧; 第 " + std::to_string(job.firstLeftOut) + " 至 " +
                std::to_string(job.frames) + " 帧共 " +
                std::to_string(job.frames - job.firstLeftOut + 1) +
                " 帧超出了一次能打开的帧数或内存, 没有打开。";
    }
    return text;
}

void FinishFrames(const FrameOpening& job)
{
    CDocShell* shell = DocShell();
    if (job.gifPanel)
        shell->UpdateGifFrameDelays(0);
    if (job.id == PXIMAGE_FORMAT_GIF)
        shell->OnMakeGif();
    std::string report = FrameReport(job);
    if (!report.empty())
        shell->MessageBox(report);
}

// A document for frame f (its picture already read); a frame that could not be read only
// counts in the running document number.
void OpenFrameDocument(FrameOpening& job, long f, std::unique_ptr<PxImage> image)
{
    HandOver::Taken taken(job.handOver);
    DocApp()->m_nDocNumber++;
    if (!image)
        return;
    CPictureDoc* doc = DocShell()->OpenNewDocument();
    if (!doc)
        return;
    job.opened++;
    doc->m_pAnimation = job.animation;
    doc->m_strAnimationPath = job.path;
    doc->m_nAnimationFrame = f;
    delete doc->m_pImage;
    doc->m_pImage = image.release();
    doc->m_pImage->MoveToBottomLayer();
    if (doc->m_pImage->GetNumLayers() >= 1)
        doc->m_pImage->SetFrameLayer(0);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%ld", f + 1);
    doc->SetPathName(job.folder + job.name + suffix + ".tvc");
    doc->m_strProposedPath = doc->GetPathName();
    doc->SetDocTitle(job.name + suffix);
    doc->UpdateViews(HINT_IMAGE_REPLACED);
}

void ReadFrames(const std::shared_ptr<CWorkerPoster>& poster, std::shared_ptr<FrameOpening> job)
{
    long posted = 0;
    while (job->next < job->frames) {
        job->handOver.WaitUntilTaken(*poster, posted);
        const long f = job->next;
        uint64_t bytes = 0;
        if (job->read >= kMaxFrameDocuments ||
            (ProbeFrame(*job, f, bytes) && job->bytes + bytes > kFrameDocumentBytes)) {
            job->firstLeftOut = f + 1;
            break;
        }
        job->next++;
        auto image = std::make_unique<PxImage>();
        image->SetFrame(f);
        if (!image->Load(job->path.c_str(), DWORD(job->id)) || !image->IsValid()) {
            // No empty document for a frame that cannot be read: the report names it.
            job->failed.push_back(f + 1);
            if (job->failure.empty())
                job->failure = image->GetLastError();
            image.reset();
        } else {
            job->read++;
            job->bytes += PictureBytes(image->GetWidth(), image->GetHeight());
        }
        auto frame = std::make_shared<std::unique_ptr<PxImage>>(std::move(image));
        poster->Post([job, f, frame] { OpenFrameDocument(*job, f, std::move(*frame)); });
        posted++;
    }
    poster->Post([job] { FinishFrames(*job); });
}

}  // namespace

void CPictureDoc::OpenFurtherFrames(const std::string& path, int id, const std::string& folder,
                                    const std::string& name)
{
    auto job = std::make_shared<FrameOpening>();
    job->path = path;
    job->id = id;
    job->folder = folder;
    job->name = name;
    job->frames = m_pImage->GetNumFrames();
    job->animation = std::make_shared<const std::string>(FileNameOf(path));
    m_pAnimation = job->animation;
    m_strAnimationPath = path;
    m_nAnimationFrame = 0;
    job->bytes = PictureBytes(m_pImage->GetWidth(), m_pImage->GetHeight());
    m_pImage->MoveToBottomLayer();
    if (m_pImage->GetNumLayers() >= 1)
        m_pImage->SetFrameLayer(0);
    job->gifPanel = DocShell()->IsGifPanelOpen();
    CDocShell* shell = DocShell();
    shell->RunInBackground([poster = shell->WorkerPoster(), job] { ReadFrames(poster, job); });
}

int CPictureDoc::BeginOpen(const std::string& path)
{
    CDocShell* shell = DocShell();
    CDocApp& app = *DocApp();
    if (!shell->IsDesignTabChecked())
        shell->CheckDesignTab();
    m_nWizardChoice = app.m_nWizardChoice;
    app.m_nWizardChoice = -1;
    if (path != app.m_strReturnPath)
        app.m_strReturnPath.clear();
    TimeOperation(0);
    return app.ImageTypeOfPath(path);
}

bool CPictureDoc::FinishOpen(const std::string& path, int id, PictureRead read)
{
    CDocShell* shell = DocShell();
    if (!read.image) {
        shell->MessageBox(OpenFailureText(path, read.error));
        return false;
    }
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = NameWithoutExtension(path);
    bool textTool = false;
    if (id == TYPE_LAYERED_DOCUMENT) {
        TakeLayeredPicture(std::move(read.image), textTool);
    } else {
        delete m_pImage;
        m_pImage = read.image.release();
    }
    FitZoomToWindow();
    const bool incomplete = m_pImage->IsIncomplete();
    if (incomplete) {
        // What was read is not the file: it has no path, so a save asks for a new name.
        SetPathName(std::string());
        SetDocTitle(name + "（不完整）");
        SetModifiedFlag(true);
    } else {
        SetPathName(path);
    }
    UpdateStatusBar();
    UpdateViews(HINT_IMAGE_REPLACED);
    if (incomplete)
        shell->MessageBox(IncompleteFileText(path));
    if (m_pImage->GetNumFrames() > 1)
        OpenFurtherFrames(path, id, folder, name);
    if (shell->IsPhotoPanelVisible())
        shell->UpdatePhotoCount();
    TimeOperation(1);
    m_exifReader = std::move(read.exif);
    if (textTool)
        OnAddText();
    return true;
}

bool CPictureDoc::OnOpenDocument(const std::string& path)
{
    const int id = BeginOpen(path);
    return FinishOpen(path, id, ReadPicture(path, id));
}

void CPictureDoc::OpenInBackground(const std::string& path, std::function<void(bool opened)> done)
{
    const int id = BeginOpen(path);
    CDocShell* shell = DocShell();
    auto opening = std::make_shared<std::atomic<bool>>(true);
    m_opening = opening;
    shell->OpenWaitWindow([opening] { return opening->load(); });
    DocRef self(this);
    shell->ReadInBackground([poster = shell->WorkerPoster(), path, id, self, opening, done = std::move(done)] {
        auto read = std::make_shared<PictureRead>(ReadPicture(path, id));
        poster->Post([path, id, self, opening, read, done] {
            *opening = false;
            CPictureDoc* doc = self.Get();
            if (!doc)
                return;
            const bool opened = doc->FinishOpen(path, id, std::move(*read));
            if (done)
                done(opened);
        });
    });
}

// ---- Saving ----

namespace {

// While an effect's dialog is open the document shows its preview and keeps the picture
// itself aside; a save writes the picture, so for its length the two change places, with no
// job at work on either.
class SavedPicture {
public:
    explicit SavedPicture(CPictureDoc& doc) : m_doc(doc)
    {
        if (!doc.m_bShowsEffectPreview || !doc.m_pImage || !doc.m_pEffectBackup || !doc.m_pEffectBackup->IsValid())
            return;
        m_lock = std::unique_lock<std::recursive_mutex>(doc.m_jobMutex);
        std::swap(doc.m_pImage, doc.m_pEffectBackup);
        doc.m_bShowsEffectPreview = false;
    }
    ~SavedPicture()
    {
        if (!m_lock.owns_lock())
            return;
        std::swap(m_doc.m_pImage, m_doc.m_pEffectBackup);
        m_doc.m_bShowsEffectPreview = true;
    }
    // Whether this thread holds the design for the save (its preview swapped out).
    bool HoldsDesign() const { return m_lock.owns_lock(); }
    SavedPicture(const SavedPicture&) = delete;
    SavedPicture& operator=(const SavedPicture&) = delete;

private:
    CPictureDoc& m_doc;
    std::unique_lock<std::recursive_mutex> m_lock;
};

}  // namespace

bool CPictureDoc::DoSave(const std::string& path, bool replace)
{
    if (!m_pImage)
        return false;
    // The file gets the effect the user kept, whole.
    CommitPendingEffect();
    CDocApp& app = *DocApp();
    CDocShell* shell = DocShell();
    std::string newName = path;
    bool wasModified = IsModified();
    std::string returnPath = app.m_strReturnPath;
    if (!returnPath.empty())
        newName = returnPath;
    // A frame made from a design has a name beside the design's file to go to.
    const bool proposed = returnPath.empty() && !m_strProposedPath.empty() && app.IsInProgramFolder(newName);
    if (proposed)
        newName = m_strProposedPath;

    if (newName.empty() || (!proposed && !DocApp()->TypeIsWritable(int(m_pImage->GetType())))) {
        newName = GetPathName();
        if (replace && newName.empty()) {
            newName = GetDocTitle();
            if (newName.find_first_of("#%;/\\") != std::string::npos)
                newName = "UntitledImage";
            if (m_pImage->GetType() != 0) {
                std::string patterns = DocApp()->ExtensionOfType(int(m_pImage->GetType()));
                if (patterns.size() > 1)
                    newName += patterns.substr(1, 4);
            }
        }
        int type = int(m_pImage->GetType());
        if (!app.PromptForImageFile(newName, 0, false, &type))
            return false;
    }

    shell->BeginWaitCursor();
    bool ok = OnSaveDocument(newName);
    shell->EndWaitCursor();
    if (!ok)
        return false;
    if (!returnPath.empty()) {
        // The picture is saved whether or not a template editor is there to hear of it.
        if (shell->EditorHandoff().SendSaveOk(returnPath))
            shell->CloseMainWindow();
        return true;
    }
    // The save itself named the document (the layered route by the file the user chose).
    UpdateViews(HINT_IMAGE_REPLACED);
    if (!replace)
        SetModifiedFlag(wasModified);
    return true;
}

bool CPictureDoc::FlattenForSave(PxImage& target)
{
    CDocView* view = FirstView();
    if (view && view->FlattenToImage(target))
        return true;
    return FlattenPicture(*m_pImage, target);
}

std::function<bool(PxImage&)> CPictureDoc::PrepareFlattenForSave(bool keepClear)
{
    CDocView* view = FirstView();
    std::function<bool(PxImage&)> byView = view ? view->PrepareFlatten(keepClear) : nullptr;
    return [this, byView](PxImage& target) {
        std::lock_guard<std::recursive_mutex> lock(m_jobMutex);
        return (byView && byView(target)) || FlattenPicture(*m_pImage, target);
    };
}

// Every picture goes through a temporary file that replaces the old one only once it was
// written whole, so a save that fails part-way (a full disk) keeps the old file as it was. In a
// folder that takes no new file, a file that may be written is written over once the new
// picture is complete.
bool CPictureDoc::WriteImageFile(const std::string& path, int id, PxImage& picture)
{
    CSafeSave save(path, CSafeSave::Locked::WriteInPlace);
    if (!save.IsOpen()) {
        picture.SetLastError(save.GetLastError().c_str());
        return false;
    }
    bool ok;
    std::string encoderError;
    if (id == PXIMAGE_FORMAT_GIF) {
        PxImage frame(picture);
        frame.SetFrameDelay(100);
        PxImageGIF gif;
        gif.SetComment("tesvan 制作");
        gif.SetLoops(0);
        gif.SetDisposalMethod(2);
        PxImage* frames[1] = {&frame};
        ok = gif.Encode(save.Stream(), frames, 1, true);
        encoderError = gif.GetLastError();
    } else {
        ok = picture.Encode(save.Stream(), DWORD(id));
        encoderError = picture.GetLastError();
    }
    // A write error of the disk is the reason even when the encoder noticed it first.
    if (!save.CheckStream() || (ok && !save.Commit())) {
        picture.SetLastError(save.GetLastError().c_str());
        return false;
    }
    if (!ok)
        picture.SetLastError(encoderError.empty() ? ("cannot write " + path).c_str() : encoderError.c_str());
    return ok;
}

bool CPictureDoc::WritesOverAnimation(const std::string& path) const
{
    if (!m_pAnimation || m_nAnimationFrame < 0 || m_strAnimationPath.empty())
        return false;
    // When the animation's file is gone there is nothing of it left to lose.
    std::error_code failed;
    return std::filesystem::equivalent(path, m_strAnimationPath, failed);
}

namespace {

// Writes the frames as one file of the format: a GIF animation that repeats for ever, each
// frame restored to the background after its delay and carrying its own colour table after the
// first, or a TIFF of one page per frame. The file is replaced only once all of it was written.
bool WriteAllFrames(const std::string& path, int id, std::vector<PxImage*>& frames, std::string& error)
{
    CSafeSave save(path, CSafeSave::Locked::WriteInPlace);
    if (!save.IsOpen()) {
        error = save.GetLastError();
        return false;
    }
    PxImageGIF gif;
    PxImageTIF tif;
    bool ok;
    if (id == PXIMAGE_FORMAT_TIF) {
        ok = tif.Encode(save.Stream(), frames.data(), int(frames.size()));
    } else {
        gif.SetComment("tesvan 制作");
        gif.SetLoops(0);
        gif.SetDisposalMethod(2);
        ok = gif.Encode(save.Stream(), frames.data(), int(frames.size()), true);
    }
    // A write error of the disk is the reason even when the encoder noticed it first.
    if (!save.CheckStream() || (ok && !save.Commit())) {
        error = save.GetLastError();
        return false;
    }
    const char* reason = id == PXIMAGE_FORMAT_TIF ? tif.GetLastError() : gif.GetLastError();
    if (!ok)
        error = *reason ? reason : "cannot write " + path;
    return ok;
}

// A frame of the animation (a page of the file) as its file holds it; null when it cannot be read.
std::unique_ptr<PxImage> ReadAnimationFrame(const std::string& path, int id, long frame, long* frames)
{
    auto image = std::make_unique<PxImage>();
    image->SetFrame(frame);
    if (!image->Load(path.c_str(), DWORD(id)) || !image->IsValid())
        return nullptr;
    if (frames)
        *frames = image->GetNumFrames();
    return image;
}

}  // namespace

bool CPictureDoc::MayDropOtherFrames(const std::string& path, int id)
{
    // The header tells the count where the format keeps it there; an MNG counts its frames
    // only as it plays them, so its first picture is read.
    PxImage probe;
    probe.SetEscape(-1);
    long count = probe.Load(path.c_str(), DWORD(id)) ? probe.GetNumFrames() : 0;
    if (count <= 0)
        ReadAnimationFrame(path, id, 0, &count);
    if (count <= 1)
        return true;
    const long others = count - 1;
    return DocShell()->AskYesNo(FileNameOf(path) + " 里有 " + std::to_string(others + 1) +
                                " 张图片, 这种格式只能写入一张: 保存后, 其余 " + std::to_string(others) +
                                " 张将从文件中删去。\n仍然保存吗?");
}

bool CPictureDoc::WriteAnimationAway(const std::string& path, int id, const std::function<PxImage&()>& make,
                                     const std::function<void(bool)>& after, std::string& error)
{
    // The other open frames of the animation, as they are shown: made ready here, where the
    // views are, and flattened on the worker. Every frame's document is held against change
    // and close until the file is written, so the marks of the frames written can go with it.
    struct OpenFrame {
        CPictureDoc* doc;
        std::function<bool(PxImage&)> flatten;
        unsigned long delay;
        bool flattened = false;   // written by the worker, read once it has ended
    };
    std::map<long, OpenFrame> others;
    for (CPictureDoc* doc : DocShell()->OpenDocuments()) {
        if (doc == this || doc->m_pAnimation != m_pAnimation || doc->m_nAnimationFrame < 0 || !doc->m_pImage ||
            doc->IsBusy() || doc->m_nAnimationFrame == m_nAnimationFrame || others.count(doc->m_nAnimationFrame))
            continue;
        doc->CommitPendingEffect();
        others.emplace(doc->m_nAnimationFrame,
                       OpenFrame{doc, doc->PrepareFlattenForSave(), doc->m_pImage->GetFrameDelay()});
    }
    const long ownFrame = m_nAnimationFrame;
    const unsigned long ownDelay = m_pImage->GetFrameDelay();
    bool ok = false;
    BeginWritingOut();
    for (auto& [f, frame] : others)
        frame.doc->BeginWritingOut();
    auto letGo = [&] {
        EndWritingOut();
        for (auto& [f, frame] : others)
            frame.doc->EndWritingOut();
    };
    try {
        DocShell()->WaitForWork(CDocShell::WorkKind::Saving, [&] {
            PxImage& own = make();
            own.SetFrameDelay(ownDelay);
            std::map<long, PxImage*> shown{{ownFrame, &own}};
            // Freed here with the worker's locals, not on the windows' thread.
            std::vector<std::unique_ptr<PxImage>> made;
            for (auto& [f, frame] : others) {
                auto flat = std::make_unique<PxImage>();
                if (!frame.flatten(*flat) || !flat->IsValid())
                    continue;   // that frame is written as the file holds it
                flat->SetFrameDelay(frame.delay);
                frame.flattened = true;
                shown[f] = flat.get();
                made.push_back(std::move(flat));
            }
            // The frames no document shows any more come from the file, as it is before the write.
            long count = 0;
            std::unique_ptr<PxImage> first = ReadAnimationFrame(path, id, 0, &count);
            const long last = std::max(count, shown.rbegin()->first + 1);
            std::vector<PxImage*> frames;
            for (long f = 0; f < last; ++f) {
                if (auto open = shown.find(f); open != shown.end()) {
                    frames.push_back(open->second);
                    continue;
                }
                std::unique_ptr<PxImage> frame = f == 0 ? std::move(first) : ReadAnimationFrame(path, id, f, nullptr);
                if (!frame) {
                    if (f >= count)
                        continue;   // a frame the file never had
                    error = "动画的第 " + std::to_string(f + 1) + " 帧读不出来, 为了不丢掉它, 动画没有保存。";
                    after(false);
                    return;
                }
                frames.push_back(frame.get());
                made.push_back(std::move(frame));
            }
            ok = WriteAllFrames(path, id, frames, error);
            after(ok);
        });
    } catch (...) {
        // A frame that does not fit in memory: the documents are free again.
        letGo();
        throw;
    }
    letGo();
    if (ok)
        for (auto& [f, frame] : others)
            if (frame.flattened)
                frame.doc->MarkSavedState();
    return ok;
}

bool CPictureDoc::WriteImageAway(const std::string& path, int id, const std::function<PxImage&()>& make,
                                 const std::function<void(bool)>& after)
{
    bool ok = false;
    BeginWritingOut();
    try {
        DocShell()->WaitForWork(CDocShell::WorkKind::Saving, [&] {
            PxImage& picture = make();
            ConvertForFormat(picture, id);
            ok = WriteImageFile(path, id, picture);
            after(ok);
        });
    } catch (...) {
        // The picture the worker makes may not fit in memory: the document is free again.
        EndWritingOut();
        throw;
    }
    EndWritingOut();
    return ok;
}

bool CPictureDoc::OnSaveDocument(const std::string& path)
{
    // A picture still being read has nothing to write yet.
    if (IsOpening())
        return false;
    CDocApp& app = *DocApp();
    // A picture with no file of its own is asked a name for, whatever its given name ends in.
    const bool unsaved = app.IsInProgramFolder(path) && app.m_strReturnPath.empty();
    int id = GetFileType(path);
    if (id <= 0 && !unsaved)
        return false;
    SavedPicture saved(*this);
    bool layered = id == TYPE_LAYERED_DOCUMENT || unsaved;
    TimeOperation(0);
    bool ok;
    std::string error;
    if (layered) {
        // A layered name chosen in the image dialog is written whole; a picture that never had
        // a file of its own goes through the layered Save As, and so does a frame whose given
        // name belongs to a file that is there already.
        const bool direct = id == TYPE_LAYERED_DOCUMENT && !app.IsInProgramFolder(path) &&
                            !(path == m_strProposedPath && FileExists(path));
        ok = direct ? SaveLayeredDocument(path) : OnSaveAsLayered();
    } else {
        if (CDocView* view = FirstView())
            view->ResetSelection();
        // The writer gets a picture of its own, flattened or copied on the worker: the
        // document's stays free for the windows.
        std::function<bool(PxImage&)> flatten;
        if (id != PXIMAGE_FORMAT_PNG || m_pImage->GetNumLayers() > 0)
            flatten = PrepareFlattenForSave(id == PXIMAGE_FORMAT_PNG);
        std::unique_ptr<PxImage> flat;
        const BYTE quality = app.m_nJpegQuality;
        auto make = [&]() -> PxImage& {
            if (flatten) {
                flat = std::make_unique<PxImage>();
                flatten(*flat);
            } else {
                std::lock_guard<std::recursive_mutex> lock(m_jobMutex);
                flat = std::make_unique<PxImage>(*m_pImage);
            }
            flat->SetJpegQuality(quality);
            return *flat;
        };
        // The written picture goes on the worker too, unless the JPEG options want it: giving
        // a large picture's memory back takes a moment.
        const bool askJpeg = id == PXIMAGE_FORMAT_JPG && app.m_bAskJpegOptions;
        auto after = [&](bool written) {
            if (!written)
                error = flat->GetLastError()[0] ? flat->GetLastError() : "cannot write " + path;
            if (!written || !askJpeg)
                flat.reset();
        };
        const bool overFrames = WritesOverAnimation(path);
        if (overFrames && id != PXIMAGE_FORMAT_GIF && id != PXIMAGE_FORMAT_TIF && !MayDropOtherFrames(path, id)) {
            ok = false;
        } else if (overFrames && (id == PXIMAGE_FORMAT_GIF || id == PXIMAGE_FORMAT_TIF)) {
            // One frame written over its animation would lose the others: the whole
            // animation is written, this frame changed.
            // While this thread holds the design, its frame is made here, as below.
            // The animation's writer gives its own reasons; the frame only goes.
            auto release = [&](bool) { flat.reset(); };
            if (saved.HoldsDesign()) {
                PxImage& made = make();
                ok = WriteAnimationAway(path, id, [&]() -> PxImage& { return made; }, release, error);
            } else {
                ok = WriteAnimationAway(path, id, make, release, error);
            }
        } else if (saved.HoldsDesign()) {
            // While this thread holds the design, a worker could not take it: the picture is
            // made here.
            PxImage& made = make();
            ok = WriteImageAway(path, id, [&]() -> PxImage& { return made; }, after);
        } else {
            ok = WriteImageAway(path, id, make, after);
        }
        if (ok && askJpeg)
            DocShell()->ShowJpegOptions(*flat, path);
        if (ok) {
            MarkSavedState();
            SetPathName(path);
            m_strProposedPath.clear();
            SetDocTitle(NameWithoutExtension(path));
            DocShell()->NoteSavedFile(path);
        }
    }
    TimeOperation(1);
    UpdateStatusBar();
    if (ok)
        FreeUndo();
    else if (!error.empty())
        DocShell()->MessageBox(ChineseImageFailure(error));
    return ok;
}

bool CPictureDoc::HasPlaceholderLayer() const
{
    for (long i = 0; i < m_pImage->GetNumLayers(); i++) {
        const PxImage* layer = m_pImage->GetLayer(i);
        if (IsPlaceholder(*layer) && !layer->IsValid())
            return true;
    }
    return false;
}

bool CPictureDoc::OnSaveAsLayered()
{
    if (!m_pImage)
        return false;
    std::string path = GetPathName();
    if (DocApp()->IsInProgramFolder(path))
        path.clear();
    std::string name = GetDocTitle();
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    // A frame's own name beside its design, when that file is there already: the user sees it.
    if (path.empty() && !m_strProposedPath.empty()) {
        path = m_strProposedPath;
        name = NameWithoutExtension(path);
    }
    bool tvt = HasPlaceholderLayer();
    std::string folder;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        folder = path.substr(0, slash + 1);
    std::string chosen = name;
    if (!DocShell()->PromptForLayeredFile(TEXT_SAVE_LAYERED_TITLE + name,
                                          tvt ? FILTER_TEMPLATE : FILTER_DESIGN,
                                          tvt ? "tvt" : "tvc", folder, chosen))
        return false;
    return SaveLayeredDocument(chosen);
}

bool CPictureDoc::SaveLayeredDocument(const std::string& path)
{
    // The file gets the effect the user kept, whole.
    CommitPendingEffect();
    SavedPicture saved(*this);
    if (!m_pImage)
        return false;
    TimeOperation(0);
    CTvcObject tvc;
    tvc.m_pImage = m_pImage;
    std::string error;
    bool ok;
    {
        // Save As stays open while a job runs: the file is written from the picture as the job
        // leaves it, never from a layer it is still placing or filling.
        std::lock_guard<std::recursive_mutex> lock(m_jobMutex);
        ok = SerializeToFile(path, tvc, &error);
    }
    TimeOperation(1);
    if (!ok) {
        DocShell()->MessageBox(ChineseFailure(error));
        return false;
    }
    MarkSavedState();
    SetPathName(path);
    m_strProposedPath.clear();
    DocShell()->NoteSavedFile(path);
    // Saved under another name, the document is that file's now: the next save goes there,
    // not back to the file the template editor handed over.
    CDocApp& app = *DocApp();
    if (!app.m_strReturnPath.empty() && path != app.m_strReturnPath)
        app.m_strReturnPath.clear();
    return true;
}
