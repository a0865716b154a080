// The job operations that take more than one line: loading pictures into the design, placing
// a picture, layer masks, photo-frame templates, GIF animations, resampling with its chained
// preview, quarter turns, the effect merge and shadows.
#include "CLayerCompositor.h"
#include "CPictureDoc.h"
#include "DocServices.h"
#include "GdiCanvas.h"
#include "GdiRegion.h"
#include "ImageJobRun.h"
#include "PxImage.h"
#include "RectMath.h"
#include "TvcObject.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

namespace {

constexpr int kLayeredId = 20;
constexpr int kFrameTemplateId = 22;
constexpr int kJpegId = 3;
constexpr long kPlacedJpegMax = 800;
constexpr int kPlaceOffset = 50;

bool HasFile(const JobRun& run)
{
    return run.Params() && JobFileExists(run.Params()->strText);
}

float DocZoom(const CPictureDoc* doc)
{
    return doc->m_fZoom == 0 ? 1.0f : doc->m_fZoom;
}

// What a placeholder layer was before a picture filled it.
struct SavedPath {
    bool present = false;
    int type = PXPATH_NONE;
    int radius = 0;
    int count = 0;
    POINT points[PXPATH_MAX_POINTS] = {};
};

SavedPath SavePath(const PxImage& layer)
{
    SavedPath s;
    s.present = true;
    s.type = layer.GetPathType();
    s.radius = layer.GetCornerRadius();
    s.count = layer.GetPathPointCount();
    std::copy(layer.GetPathPoints(), layer.GetPathPoints() + s.count, s.points);
    return s;
}

void RestorePath(PxImage& layer, const SavedPath& s)
{
    layer.SetPathPoints(s.points, s.count);
    layer.SetPathType(s.type);
    layer.SetCornerRadius(s.radius);
}

// A JPEG larger than 800 pixels either way is drawn down into 800 x 800, keeping its aspect.
void ShrinkLargeJpeg(PxImage& layer)
{
    const long w = long(layer.GetWidth()), h = long(layer.GetHeight());
    if (w <= kPlacedJpegMax && h <= kPlacedJpegMax)
        return;
    const double s = std::min(double(kPlacedJpegMax) / w, double(kPlacedJpegMax) / h);
    const int W = int(w * s), H = int(h * s);
    if (W <= 0 || H <= 0)
        return;
    layer.SetPathPoints(nullptr, 0);
    GdiCanvas canvas(W, H);
    if (!CLayerCompositor::RenderPicture(canvas, RECT{0, 0, W, H}, &layer))
        return;
    layer.CreateFromHBITMAP(&canvas);
}

// Reads a layered document into the layer and lifts its layers with pixels into the picture
// just above it; false when the layer itself has no pixels and was removed.
bool PlaceLayeredDocument(JobRun& run, long index, long left, long top, float zoom)
{
    PxImage* picture = run.doc->m_pImage;
    PxImage* layer = picture->GetLayer(index);
    if (!run.Reading(*layer, [&] { return LoadJobPicture(*layer, run.Params()->strText, kLayeredId); }))
        return layer->IsValid();

    int docLeft = 0, docTop = 0;
    layer->GetLeftTop(docLeft, docTop);
    for (long i = 0; i < layer->GetNumLayers(); ++i) {
        PxImage* inner = layer->GetLayer(i);
        if (!inner || !inner->IsValid())
            continue;
        const long at = index + 1 + i;
        if (!picture->LayerCreate(at))
            continue;
        PxImage* copy = picture->GetLayer(at);
        copy->Copy(*inner);
        int l = 0, t = 0;
        inner->GetLeftTop(l, t);
        copy->SetLeftTop(int(l - docLeft + left), int(t - docTop + top), 0, 0);
        copy->SetShowZoom(zoom);
        layer = picture->GetLayer(index);
    }
    while (layer->GetNumLayers() > 0)
        layer->LayerDelete(-1);
    if (!layer->IsValid()) {
        picture->LayerDelete(index);
        return false;
    }
    return true;
}

// A layer made for a picture that could not be read is taken out again, so a broken file
// leaves no empty layer behind.
void DropUnfilledLayer(PxImage* picture, long index, bool replace)
{
    PxImage* layer = index >= 0 && index < picture->GetNumLayers() ? picture->GetLayer(index) : nullptr;
    if (!replace && layer && !layer->IsValid())
        picture->LayerDelete(index);
}

}  // namespace

bool JobFileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool LoadJobPicture(PxImage& image, const std::string& path, int id)
{
    if (id == kLayeredId || id == kFrameTemplateId) {
        CTvcObject object;
        object.m_pImage = &image;
        return SerializeFromFile(path, object);
    }
    return image.Load(path.c_str(), DWORD(id));
}

namespace jobops {

// The jobs that load a picture into the design push their undo step themselves, once the file
// is there: a missing file leaves no step.
void LoadPicture(JobRun& run)
{
    PxImage* picture = run.doc->m_pImage;
    if (!HasFile(run) || !picture)
        return;
    run.doc->PushUndo();
    PxImage loaded;
    if (run.Reading(loaded, [&] { return LoadJobPicture(loaded, run.Params()->strText, run.Params()->p2); }) &&
        loaded.IsValid())
        picture->ReplacePixelsFrom(&loaded);
}

void LoadFrameLayer(JobRun& run)
{
    PxImage* picture = run.doc->m_pImage;
    if (!HasFile(run) || !picture)
        return;
    run.doc->PushUndo();
    long f = picture->GetFrameLayer();
    if (f < 0 || f >= picture->GetNumLayers())
        if (picture->LayerCreate(-1))
            f = picture->GetNumLayers() - 1;
    if (f < 0 || f >= picture->GetNumLayers())
        return;
    PxImage& layer = *picture->GetLayer(f);
    run.Reading(layer, [&] { return LoadJobPicture(layer, run.Params()->strText, run.Params()->p2); });
    picture->SetFrameLayer(f);
}

void LoadFrameAndFit(JobRun& run)
{
    if (!HasFile(run) || !run.doc->m_pImage)
        return;
    LoadFrameLayer(run);
    run.doc->OnBackgroundToLayer();
    run.doc->FitCanvasToFrame(run.view);
}

void CopyLayer(JobRun& run)
{
    PxImage* picture = run.doc->m_pImage;
    PxImage copy(*run.target);
    if (!picture->LayerCreate(-1))
        return;
    PxImage* layer = picture->GetLayer(-1);
    layer->Copy(copy);
    int l = 0, t = 0;
    layer->GetLeftTop(l, t);
    const PxImageInfo& info = layer->GetInfo();
    layer->SetLeftTop(l + kPlaceOffset, t + kPlaceOffset, info.nShowWidth, info.nShowHeight);
}

void PlacePictureStep(JobRun& run)
{
    if (HasFile(run) && run.doc->m_pImage)
        run.doc->PushUndo();
    PlacePicture(run);
}

void PlacePicture(JobRun& run)
{
    ImageJobParams* p = run.Params();
    PxImage* picture = run.doc->m_pImage;
    if (!HasFile(run) || !picture)
        return;
    const float z = DocZoom(run.doc);
    long index = p->p5;
    const bool replace = index >= 0 && index < picture->GetNumLayers();
    if (!replace) {
        if (!picture->LayerCreate(-1))
            return;
        index = picture->GetNumLayers() - 1;
    }
    PxImage* L = picture->GetLayer(index);
    long left = p->p3, top = p->p4;
    long w0 = 0, h0 = 0, cx = 0, cy = 0;
    SavedPath saved;
    if (replace) {
        const PxImageInfo& info = L->GetInfo();
        w0 = info.nShowWidth;
        h0 = info.nShowHeight;
        if (w0 == 0 || h0 == 0) {
            w0 = long(L->GetWidth());
            h0 = long(L->GetHeight());
        }
        if (L->GetPathPointCount() >= 2) {
            // The slot's shape in client coordinates, so the view's conversion finds its place.
            RECT image = run.view->GetImageRect();
            POINT scroll = run.view->GetScrollPosition();
            GdiRegion region;
            L->PathToRegion(region, image.left - scroll.x, image.top - scroll.y, false);
            RECT box = region.GetBox();
            cx = (box.left + box.right) / 2;
            cy = (box.top + box.bottom) / 2;
            w0 = RectWidth(box);
            h0 = RectHeight(box);
            left = box.left;
            top = box.top;
            saved = SavePath(*L);
        }
    }

    if (p->p2 == kLayeredId) {
        if (!PlaceLayeredDocument(run, index, left, top, z)) {
            DropUnfilledLayer(picture, index, replace);
            return;
        }
        L = picture->GetLayer(index);
    } else {
        run.Reading(*L, [&] { return L->Load(p->strText.c_str(), DWORD(p->p2)); });
        if (p->p2 == kJpegId)
            ShrinkLargeJpeg(*L);
    }
    const long w = long(L->GetWidth()), h = long(L->GetHeight());
    if (w <= 0 || h <= 0) {
        DropUnfilledLayer(picture, index, replace);
        return;
    }
    long W = 0, H = 0;
    if (replace) {
        const double s = std::max(double(w0) / w, double(h0) / h);
        W = long(w * s);
        H = long(h * s);
        left += (w0 - W) / 2;
        top += (h0 - H) / 2;
        if (saved.present) {
            POINT at = run.view->ViewToImage(POINT{LONG(cx - W / 2), LONG(cy - H / 2)});
            left = at.x;
            top = at.y;
            W = long(W / z);
            H = long(H / z);
            RestorePath(*L, saved);
        }
    }
    if (p->p7 > 0 && p->p8 > 0 && !L->AlphaIsValid()) {
        const double s = std::min(double(p->p7) / w, double(p->p8) / h);
        W = long(w * s);
        H = long(h * s);
        left += (p->p7 - W) / 2;
        top += (p->p8 - H) / 2;
        // Without the default photo frame the picture is fitted and stays unframed.
        if (const PxImage* frame = run.host->DefaultPhotoFrame()) {
            L->SetSubImage(new PxImage(*frame));
            L->SetFrameOutside(1);
            L->SetFrameKind(PXFRAME_ATTACHED);
        }
    }
    const long pw = long(picture->GetWidth()), ph = long(picture->GetHeight());
    if ((W == 0 || H == 0) && w > pw / 2 && h > ph / 2) {
        const double s = std::min(2.0 * pw / (3.0 * w), 2.0 * ph / (3.0 * h));
        W = long(w * s);
        H = long(h * s);
    }
    if (p->p7 > 0 && p->p8 > 0 && W <= 0 && H <= 0) {
        W = p->p7;
        H = p->p8;
        if (p->p7 > w || p->p8 > h) {
            W = w;
            H = h;
        }
    }
    if (!saved.present) {
        left = std::min(left, pw / 2);
        top = std::min(top, ph / 2);
    }
    L->SetLeftTop(int(left), int(top), int(W), int(H));
    L->SetShowZoom(z);
    if (p->p6) {
        picture->LayerMove(0, picture->GetNumLayers() - 1);
        picture->SetSelLayerID(0);
    } else {
        picture->SetSelLayerID(index);
    }
}

void LayerMask(JobRun& run)
{
    if (!HasFile(run))
        return;
    PxImage mask;
    run.Reading(mask, [&] { return LoadJobPicture(mask, run.Params()->strText, run.Params()->p2); });
    if (!mask.IsValid() || !run.target->IsValid())
        return;
    int mode = 1;
    if (run.target->AlphaIsValid() && run.host->IsControlDown())
        mode = 2;
    if (mask.AlphaIsValid())
        mode = mode == 2 ? 4 : 3;
    run.target->AlphaApplyMask(mask, mode);
}

void FrameTemplate(JobRun& run)
{
    if (!HasFile(run))
        return;
    auto frame = std::make_unique<PxImage>();
    run.Reading(*frame, [&] { return LoadJobPicture(*frame, run.Params()->strText, run.Params()->p2); });
    const RECT& corner = frame->GetFrameGeometry().rcTopLeft;
    if (!run.target->IsValid() || corner.right <= 0 || corner.bottom <= 0)
        return;
    run.target->SetSubImage(frame.release());
    run.target->SetFrameKind(PXFRAME_ATTACHED);
}

void GifAnimation(JobRun& run)
{
    ImageJobParams* p = run.Params();
    if (!HasFile(run))
        return;
    CPictureDoc* doc = run.doc;
    delete doc->m_pGifImage;
    PxImage* gif = doc->m_pGifImage = new PxImage;
    gif->SetType(DWORD(p->p2));
    // Every frame is read so that a close stops it; a close drops the animation.
    run.Reading(*gif, [&] { return gif->Load(p->strText.c_str(), DWORD(p->p2)); });
    const long frames = gif->GetNumFrames();
    if (frames > 1 && !run.Closing()) {
        gif->MoveToBottomLayer();
        for (long f = 1; f < frames && !run.Closing(); ++f) {
            PxImage frame;
            frame.SetFrame(f);
            run.Reading(frame, [&] { return frame.Load(p->strText.c_str(), DWORD(p->p2)); });
            if (gif->LayerCreate(-1))
                gif->GetLayer(-1)->Copy(frame);
        }
        if (!run.Closing()) {
            run.host->PostPlayGif(gif, p->p3, p->p4);
            return;
        }
    }
    delete doc->m_pGifImage;
    doc->m_pGifImage = nullptr;
    if (run.Closing())
        return;
    // A single picture is placed as an ordinary new layer.
    p->p5 = -1;
    run.job->nCommand = JOB_PLACE_PICTURE;
    run.SetTarget(doc->m_pImage);
    PlacePicture(run);
}

void Resample(JobRun& run)
{
    ImageJobParams* p = run.Params();
    if (!p)
        return;
    static const PxInterpolation kMethods[8] = {PXI_NEAREST, PXI_NEAREST, PXI_BILINEAR, PXI_BICUBIC,
                                                PXI_BICUBIC2, PXI_BSPLINE, PXI_LANCZOS, PXI_HERMITE};
    PxImage* t = run.target;
    bool resampled;
    if (p->p3 == 0)
        resampled = t->Resample(p->p1, p->p2, 1);
    else if (p->p3 == 1)
        resampled = t->Resample(p->p1, p->p2, 0);
    else
        resampled = t->ResampleEx(p->p1, p->p2, kMethods[std::clamp(p->p3, 2, 7)], PXOF_EDGE, nullptr, false);
    if (!resampled) {
        run.failure = t->GetLastError()[0] ? t->GetLastError() : "Resample failed";
        return;
    }
    if (!run.doc->FitCanvasToWholeLayer(t)) {
        int l = 0, top = 0;
        t->GetLeftTop(l, top);
        t->SetLeftTop(l, top, 0, 0);
    }

    // A preview chained behind the resample, in the same job.
    const int next = p->p4;
    bool chained = false;
    if (next == JOB_SOFT_LIGHT)
        chained = run.host->GetSoftLightSettings(*p);
    else if (next == JOB_SOFT_FOCUS || next == JOB_COLOUR_REVEAL)
        chained = run.host->GetFocusSettings(next, *p);
    if (!chained) {
        if (next > 0)
            p->p4 = 0;
        return;
    }
    if (next != JOB_SOFT_LIGHT)
        p->p1 = 8;
    run.job->nCommand = next;
    p->p5 = CHAINED_PREVIEW;
    p->p6 = PHASE_PREVIEW;
    run.repeat = true;
}

namespace {

void QuarterTurn(JobRun& run, bool left)
{
    PxImage* t = run.target;
    const int w = int(t->GetWidth()), h = int(t->GetHeight());
    RECT before;
    t->GetLayerRect(before, false, true);
    if (left)
        t->RotateLeft(nullptr);
    else
        t->RotateRight(nullptr);
    if (!run.doc->FitCanvasToWholeLayer(t))
        run.doc->RecenterAfterTransform(before, w, h, t, run.view);
}

}  // namespace

void RotateLeft(JobRun& run)
{
    QuarterTurn(run, true);
}

void RotateRight(JobRun& run)
{
    QuarterTurn(run, false);
}

void MergeEffect(JobRun& run)
{
    PxImage*& backup = run.doc->m_pEffectBackup;
    if (!backup || !backup->IsValid())
        return;
    backup->MixFrom(0, 0, long(backup->GetWidth()), long(backup->GetHeight()), run.target);
    run.target->Copy(*backup);
    delete backup;
    backup = nullptr;
}

void GreyThenTint(JobRun& run)
{
    if (!run.target->IsGrayScale())
        run.target->GrayScale();
    Tint(run);
}

void Tint(JobRun& run)
{
    const ImageJobParams* p = run.Params();
    if (p->p1 & 0xFF)
        run.target->Colorize(BYTE(p->p2), BYTE(p->p3), float(BYTE(p->p4)) * 0.01f);
    else
        run.target->ShiftRGB(p->p2, p->p3, p->p4);
}

void Rotate(JobRun& run)
{
    const ImageJobParams* p = run.Params();
    static const PxInterpolation kMethods[7] = {PXI_NEAREST, PXI_BILINEAR, PXI_BICUBIC, PXI_BICUBIC2,
                                                PXI_BSPLINE, PXI_LANCZOS,  PXI_HERMITE};
    static const PxOverflow kBorders[7] = {PXOF_BACKGROUND, PXOF_BACKGROUND, PXOF_BACKGROUND, PXOF_WRAP,
                                           PXOF_EDGE,       PXOF_MIRROR,     PXOF_TRANSPARENT};
    PxImage* t = run.target;
    const int w = int(t->GetWidth()), h = int(t->GetHeight());
    RECT before;
    t->GetLayerRect(before, false, true);
    RGBQUAD colour{};
    RGBQUAD* replacement = nullptr;
    if (p->p3 == 0) {
        colour = t->GetPixelColor(0, 0, true);
        replacement = &colour;
    } else if (p->p3 == 1) {
        replacement = &colour;   // transparent black
    }
    t->RotateEx(float(p->p1 * 0.001), nullptr, kMethods[std::clamp(p->p2, 0, 6)], kBorders[std::clamp(p->p3, 0, 6)],
                replacement, true, p->p4 != 0);
    if (!run.doc->FitCanvasToWholeLayer(t))
        run.doc->RecenterAfterTransform(before, w, h, t, run.view);
}

void SoftLight(JobRun& run)
{
    const ImageJobParams* p = run.Params();
    if (p->p1 <= 0)
        return;
    PxImage* t = run.target;
    run.doc->m_nSavedLayerAlpha = t->GetImageAlpha();
    // Each phase reports its own progress; an escape set in any of them ends the effect.
    t->Light(p->p3, 0);
    if (t->GetEscape())
        return;
    t->SetProgress(0);
    t->GaussianBlur(float(p->p1 * 0.1), nullptr);
    if (t->GetEscape())
        return;
    if (!t->AlphaIsValid())
        t->AlphaCreate(255);
    t->SetImageAlpha(p->p2);
    t->SetProgress(100);
    t->SetEscape(1);
}

namespace {

// The picture step of soft focus and colour reveal works on a copy of the picture: the
// preview backup (refreshed from the picture), else the effect backup.
PxImage* EffectCopy(JobRun& run)
{
    CPictureDoc* doc = run.doc;
    if (doc->m_pPreviewBackup && doc->m_pPreviewBackup->IsValid()) {
        doc->m_pPreviewBackup->Copy(*doc->m_pImage, true, false, false, true, true);
        return doc->m_pPreviewBackup;
    }
    if (doc->m_pEffectBackup && doc->m_pEffectBackup->IsValid())
        return doc->m_pEffectBackup;
    return nullptr;
}

// The mask step: the target's alpha becomes the soft circle around the centre.
void RegionMaskStep(JobRun& run)
{
    const ImageJobParams* p = run.Params();
    PxImage mask;
    if (!run.host->DrawRegionMask(mask, *run.target, p->p3, p->p4, p->p7, p->p8) || !mask.IsValid())
        return;
    if (run.target->AlphaIsValid())
        run.target->AlphaClear();
    else
        run.target->AlphaCreate(0);
    run.target->AlphaApplyMask(mask, -1);
}

void CircleEffect(JobRun& run, bool focus)
{
    const ImageJobParams* p = run.Params();
    const int mode = p->p1;
    if (mode == 5 || mode == 8) {
        if (PxImage* copy = EffectCopy(run)) {
            if (focus)
                copy->GaussianBlur(float(p->p2 * 0.1), nullptr);
            else if (p->p2 > 0)
                copy->Colorize(BYTE(p->p2), 125, 0.5f);
            else
                copy->GrayScale();
        }
    }
    if (mode == 6 || mode == 8)
        RegionMaskStep(run);
    run.target->SetProgress(100);
    run.target->SetEscape(1);
}

}  // namespace

void SoftFocus(JobRun& run)
{
    CircleEffect(run, true);
}

void ColourReveal(JobRun& run)
{
    CircleEffect(run, false);
}

void SoftSkin(JobRun& run)
{
    const ImageJobParams* p = run.Params();
    if (p->p1 <= 0)
        return;
    PxImage* t = run.target;
    if (!t->SelectionIsValid())
        t->SelectionAddColor(COLORREF(p->p2), p->p3);
    // Each phase reports its own progress; an escape set in any of them ends the effect.
    t->SelectiveBlur(float(p->p1 * 0.1), 25, nullptr);
    if (t->GetEscape())
        return;
    t->SetProgress(0);
    t->Light(p->p4, 0);
    if (t->GetEscape())
        return;
    t->SetProgress(0);
    t->SmoothSelectionEdge(2);
    t->SelectionDelete();
}

void AutoSaturation(JobRun& run)
{
    // The layer the person works on, as every other adjustment.
    PxImage* picture = run.target;
    if (!picture || !picture->IsValid())
        return;
    PxImage yuv(*picture, true, false, false, true, true);
    yuv.ConvertColorSpace(2, 0);
    int32_t u[256] = {}, v[256] = {};
    yuv.Histogram(nullptr, u, v);
    // The extreme chroma values in use, from each end.
    long hiU = 255, loU = 0, hiV = 255, loV = 0;
    for (int i = 0; i < 255; ++i) {
        if (u[i])
            hiU = i;
        if (u[255 - i])
            loU = i;
        if (v[i])
            hiV = i;
        if (v[255 - i])
            loV = i;
    }
    const long m1 = std::min(hiU, hiV), m2 = std::max(loU, loV);
    const double s1 = m1 < 128 ? 128.0 / (128 - m1) : 128.0;
    const double s2 = m2 > 128 ? 128.0 / (m2 - 128) : 128.0;
    const double s = std::min(s1, s2);
    picture->Saturate(long((s - 1) * 50), 2);
}

// The library casts a shadow from the layer's alpha mask. A layer without one (a JPEG, an
// indexed GIF or PNG) gets a mask first: its palette's transparency, or opaque but clear where
// an indexed picture's transparent colour lies, so the shadow follows what shows.
bool GiveAlphaMask(PxImage& t)
{
    if (t.AlphaIsValid())
        return true;
    if (t.IsIndexed() && t.AlphaPaletteIsValid())
        return t.IncreaseBpp(24) && t.AlphaIsValid();
    const long key = t.IsIndexed() && t.IsTransparent() ? t.GetTransIndex() : -1;
    if (!t.AlphaCreate(255))
        return false;
    if (key >= 0)
        for (long y = 0, h = long(t.GetHeight()); y < h; ++y)
            for (long x = 0, w = long(t.GetWidth()); x < w; ++x)
                if (t.GetPixelIndexUnchecked(x, y) == key)
                    t.AlphaSet(x, y, 0);
    return true;
}

void CreateShadow(JobRun& run)
{
    ImageJobParams* p = run.Params();
    if (!p || !run.target->IsValid())
        return;
    if (!GiveAlphaMask(*run.target)) {
        run.failure = "无法为图层添加透明通道, 不能添加阴影。";
        return;
    }
    if (!run.target->CreateShadow(short(p->p3), p->p4, p->p2, p->p1, COLORREF(p->p5)))
        run.failure = "无法为这个图层添加阴影。";
}

}  // namespace jobops
