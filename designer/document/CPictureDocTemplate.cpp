// Putting pictures into an existing design: photos into a template's placeholders, and the
// frames of an inserted animation into this design and new documents.
#include "CPictureDoc.h"

#include "CLayerCompositor.h"
#include "GdiCanvas.h"
#include "GdiRegion.h"
#include "HandOver.h"
#include "PxImage.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

constexpr int kJpegFileType = 3;
constexpr long kTemplateJpegMax = 800;

bool IsPlaceholder(const PxImage& layer)
{
    return layer.GetPathPointCount() > 1 && !layer.IsValid();
}

// The outline of a placeholder: path type, corner radius and points.
struct Outline {
    int type = PXPATH_NONE;
    int radius = 0;
    int count = 0;
    POINT points[PXPATH_MAX_POINTS] = {};
};

Outline SaveOutline(const PxImage& layer)
{
    Outline o;
    o.type = layer.GetPathType();
    o.radius = layer.GetCornerRadius();
    o.count = std::min(layer.GetPathPointCount(), int(PXPATH_MAX_POINTS));
    std::copy(layer.GetPathPoints(), layer.GetPathPoints() + o.count, o.points);
    return o;
}

void RestoreOutline(PxImage& layer, const Outline& o)
{
    layer.SetPathType(o.type);
    layer.SetCornerRadius(o.radius);
    layer.SetPathPoints(o.points, o.count);
}

// A JPEG longer than 800 pixels on either side is drawn down so its longer side is 800; the
// drawing needs the layer without its outline, which the caller puts back.
void ShrinkTemplateJpeg(PxImage& layer)
{
    const long w = long(layer.GetWidth()), h = long(layer.GetHeight());
    if (w <= kTemplateJpegMax && h <= kTemplateJpegMax)
        return;
    layer.SetPathPoints(nullptr, 0);
    const double f = std::min(double(kTemplateJpegMax) / h, double(kTemplateJpegMax) / w);
    const int w2 = int(std::trunc(w * f)), h2 = int(std::trunc(f * h));
    if (w2 <= 0 || h2 <= 0)
        return;
    GdiCanvas canvas(w2, h2);
    if (!CLayerCompositor::RenderPicture(canvas, RECT{0, 0, w2, h2}, &layer))
        return;
    layer.Destroy();
    layer.CreateFromHBITMAP(&canvas);
}

// The photo at a placeholder: covering its box, centred on it, in view coordinates.
struct Cover {
    long left, top, width, height;
};

bool CoverBox(const RECT& box, long w, long h, Cover& out)
{
    if (w <= 0 || h <= 0)
        return false;
    const double j = std::max(double(box.right - box.left) / w, double(box.bottom - box.top) / h);
    out.width = long(std::trunc(w * j));
    out.height = long(std::trunc(j * h));
    out.left = (box.left + box.right) / 2 - out.width / 2;
    out.top = (box.top + box.bottom) / 2 - out.height / 2;
    return true;
}

// Where frame `number` of an animation turned into frames of the design at `design` is saved:
// beside the design's file, named as an opened animation's frames are. Empty for a design with
// no file of its own, whose frames are asked a name for.
std::string FramePathBeside(const std::string& design, long number)
{
    const size_t slash = design.rfind('/');
    if (design.empty() || DocApp()->IsInProgramFolder(design) || slash == std::string::npos)
        return std::string();
    std::string name = design.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return design.substr(0, slash + 1) + name + "_" + std::to_string(number) + ".tvc";
}

}  // namespace

std::vector<std::string> SplitPhotoList(const std::string& list)
{
    std::vector<std::string> paths;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        if (comma > start)
            paths.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return paths;
}

int CPictureDoc::FillTemplatePhotos(const std::vector<std::string>& paths, POINT origin,
                                    const std::function<POINT(POINT)>& toImage)
{
    if (!m_pImage)
        return 0;
    // A job's worker must not change the layers meanwhile.
    std::unique_lock<std::recursive_mutex> lock(m_jobMutex);
    long first = -1;
    for (long i = 0; i < m_pImage->GetNumLayers() && first < 0; ++i)
        if (IsPlaceholder(*m_pImage->GetLayer(i)))
            first = i;
    if (first < 0 || paths.empty())
        return 0;
    PushUndo();

    const double z = m_fZoom == 0 ? 1.0 : double(m_fZoom);
    TimeOperation(0);
    int filled = 0;
    std::string incomplete;   // the photos read only in part, one a line
    for (long n = first; n < m_pImage->GetNumLayers() && filled < int(paths.size()); ++n) {
        PxImage* layer = m_pImage->GetLayer(n);
        if (!IsPlaceholder(*layer))
            continue;
        const std::string& path = paths[size_t(filled)];
        RECT box{};
        {
            GdiRegion region;
            if (layer->PathToRegion(region, origin.x, origin.y, false))
                box = region.GetBox();
        }
        const Outline outline = SaveOutline(*layer);
        const int type = GetFileType(path);
        layer->Load(path.c_str(), DWORD(type));
        if (layer->IsValid() && layer->IsIncomplete())
            incomplete += "\n" + path;
        if (type == kJpegFileType)
            ShrinkTemplateJpeg(*layer);
        Cover cover{};
        const bool loaded = CoverBox(box, long(layer->GetWidth()), long(layer->GetHeight()), cover);
        RestoreOutline(*layer, outline);
        // A photo that could not be read leaves the placeholder where it was.
        if (loaded) {
            const POINT at = toImage(POINT{LONG(cover.left), LONG(cover.top)});
            layer->SetLeftTop(int(at.x), int(at.y), int(std::trunc((1 / z) * cover.width)),
                              int(std::trunc((1 / z) * cover.height)));
            layer->SetShowZoom(z);
        }
        ++filled;
    }
    TimeOperation(1);
    lock.unlock();
    if (!incomplete.empty())
        DocShell()->MessageBox("相片文件不完整（只读出了一部分，其余部分显示为灰色）：" + incomplete +
                               "\n请换用完整的文件后再导入。");
    return filled;
}

bool CPictureDoc::CanReplacePlaceholderPhoto(const RECT& selection) const
{
    if (!m_pImage)
        return false;
    const long selected = m_pImage->GetSelLayerID();
    if (selected < 0 || selected >= m_pImage->GetNumLayers())
        return false;
    return selection.right > selection.left && selection.bottom > selection.top &&
           m_pImage->GetLayer(selected)->GetPathPointCount() > 1;
}

namespace {

// The further frames of an animation turned into frames of a design: a worker makes each
// frame's picture (the design as it was, with the frame on top) and hands it to the
// user-interface thread, which opens a document for it. The last frame takes the design's copy
// itself, so no picture is held twice once the frames are made.
struct FrameMaking {
    std::unique_ptr<PxImage> base;
    std::unique_ptr<PxImage> animation;
    std::shared_ptr<const std::string> group;
    POINT at{};
    std::string title, design;
    bool gifPanel = false;
    HandOver handOver;
};

std::unique_ptr<PxImage> FramePicture(FrameMaking& job, long i, bool last)
{
    std::unique_ptr<PxImage> picture = last ? std::move(job.base) : std::make_unique<PxImage>(*job.base);
    PxImage* frame = job.animation->GetLayer(i);
    picture->SetFrameDelay(frame->GetFrameDelay());
    if (picture->LayerCreate(-1)) {
        PxImage* layer = picture->GetLayer(-1);
        layer->Copy(*frame);
        layer->SetLeftTop(int(job.at.x), int(job.at.y), 0, 0);
        // A new document shows its picture at full size.
        layer->SetShowZoom(1.0f);
        picture->SetSelLayerID(long(picture->GetNumLayers()) - 1);
    }
    return picture;
}

void OpenMadeFrame(FrameMaking& job, long i, std::unique_ptr<PxImage> picture)
{
    HandOver::Taken taken(job.handOver);
    CPictureDoc* doc = DocShell()->OpenNewDocument();
    DocApp()->m_nDocNumber++;
    if (!doc)
        return;
    delete doc->m_pImage;
    doc->m_pImage = picture.release();
    if (doc->m_fZoom == 0)
        doc->m_fZoom = 1.0f;
    const std::string name = job.title + "_" + std::to_string(i + 1);
    doc->SetPathName(DocApp()->m_strAppFolder + name);
    doc->SetDocTitle(name);
    doc->m_pAnimation = job.group;
    doc->m_nAnimationFrame = i;
    doc->m_strProposedPath = FramePathBeside(job.design, i + 1);
    // A frame's picture exists nowhere else until it is saved.
    doc->SetModifiedFlag(true);
    doc->UpdateViews(HINT_IMAGE_REPLACED);
}

void MakeFrames(const std::shared_ptr<CWorkerPoster>& poster, std::shared_ptr<FrameMaking> job)
{
    const long frames = job->animation->GetNumLayers();
    long posted = 0;
    for (long i = 1; i < frames && !poster->IsRevoked(); ++i) {
        job->handOver.WaitUntilTaken(*poster, posted);
        auto picture = std::make_shared<std::unique_ptr<PxImage>>(FramePicture(*job, i, i + 1 == frames));
        poster->Post([job, i, picture] { OpenMadeFrame(*job, i, std::move(*picture)); });
        posted++;
    }
    poster->Post([job] {
        if (job->gifPanel)
            DocShell()->UpdateGifFrameDelays(0);
    });
}

}  // namespace

void CPictureDoc::ConvertGifFrames(POINT at)
{
    TimeOperation(0);
    DocShell()->OnMakeGif();
    std::unique_ptr<PxImage> animation(m_pGifImage);
    m_pGifImage = nullptr;
    const long frames = animation ? animation->GetNumLayers() : 0;
    auto job = std::make_shared<FrameMaking>();
    if (frames > 1 && m_pImage)
        job->base = std::make_unique<PxImage>(*m_pImage);
    if (frames > 0 && m_pImage) {
        PxImage* frame = animation->GetLayer(0);
        frame->SetLeftTop(int(at.x), int(at.y), 0, 0);
        PushUndo();
        m_pImage->SetFrameDelay(frame->GetFrameDelay());
        AddLayerFromImage(frame);
        // The first frame is now a layer of this picture, which shows it at once.
        UpdateViews(HINT_IMAGE_REPLACED);
    }
    TimeOperation(1);
    if (!job->base) {
        if (DocShell()->IsGifPanelOpen())
            DocShell()->UpdateGifFrameDelays(0);
        return;
    }
    // The frames are one animation's: closing them all asks once, this design among them unless
    // it is already a frame of an opened one.
    job->group = std::make_shared<const std::string>(GetDocTitle());
    if (!m_pAnimation) {
        m_pAnimation = job->group;
        m_nAnimationFrame = 0;
    }
    job->animation = std::move(animation);
    job->at = at;
    job->title = GetDocTitle();
    job->design = GetPathName();
    job->gifPanel = DocShell()->IsGifPanelOpen();
    CDocShell* shell = DocShell();
    shell->RunInBackground([poster = shell->WorkerPoster(), job] { MakeFrames(poster, job); });
}
