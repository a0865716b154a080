// The document's commands that change the picture on the user-interface thread: crop, the
// ellipse transform, false colour, copy to the clipboard, and the plain flattening used when
// no view composes the picture for a save.
#include "CPictureDoc.h"

#include "PxImage.h"

#include <cmath>

namespace {

// The image-adjust document's result goes back into its source layer.
// False when the source picture has gone (the layer was deleted or holds no pixels).
bool ReturnCropToSource(PxImage& cropped, CPictureDoc& source, int sourceLayer)
{
    PxImage* target = nullptr;
    if (!source.m_pImage)
        return false;
    if (sourceLayer == SOURCE_WHOLE_IMAGE)
        target = source.m_pImage;
    else if (sourceLayer >= 0 && sourceLayer < source.m_pImage->GetNumLayers())
        target = source.m_pImage->GetLayer(sourceLayer);
    if (!target || !target->IsValid())
        return false;
    // The crop is a step of the source's own, which 撤消 there takes back.
    source.PushUndo();
    source.TimeOperation(0);
    int left, top;
    target->GetLeftTop(left, top);
    int showWidth = target->GetInfo().nShowWidth;
    double zoom = target->GetShowZoom();
    target->Copy(cropped, true, true, true, false, false);
    if (!source.FitCanvasToWholeLayer(target)) {
        int showHeight = 0;
        if (showWidth != 0 && cropped.GetWidth() > 0)
            showHeight = int(double(showWidth) / cropped.GetWidth() * cropped.GetHeight());
        target->SetLeftTop(left, top, showWidth, showHeight);
    }
    target->SetShowZoom(zoom);
    source.TimeOperation(1);
    source.UpdateViews(HINT_IMAGE_REPLACED);
    return true;
}

}  // namespace

void CPictureDoc::ApplyCrop()
{
    if (!m_pImage)
        return;
    PushUndo();
    if (m_bRotatedCrop && m_nOutlinePoints == 5) {
        const POINT* p = m_pOutlinePoints;
        int s = 0;
        for (int i = 1; i < 4; i++)
            if (p[i].y < p[s].y || (p[i].y == p[s].y && p[i].x <= p[s].x))
                s = i;
        POINT start = p[s], before = p[(s + 3) % 4], after = p[(s + 1) % 4];
        long height = long(std::hypot(double(before.x - start.x), double(before.y - start.y)));
        long width = long(std::hypot(double(after.x - start.x), double(after.y - start.y)));
        float angle = float(std::atan2(double(after.y - start.y), double(after.x - start.x)));
        m_pImage->CropRotatedRectangle(start.x, start.y, width, height, angle);
    } else {
        // The box counts rows from the bottom, its top one past the last selected row.
        RECT box;
        m_pImage->SelectionGetBox(box);
        long h = long(m_pImage->GetHeight());
        m_pImage->Crop(box.left, h - box.top, box.right, h - box.bottom);
    }
    bool adjust = m_pSourceDoc && (m_nSourceLayer >= 0 || m_nSourceLayer == SOURCE_WHOLE_IMAGE);
    if (adjust) {
        if (ReturnCropToSource(*m_pImage, *m_pSourceDoc, m_nSourceLayer))
            CloseDocument();
        return;
    }
    m_nToolMode = TOOL_SELECT;
    UpdateStatusBar();
    UpdateViews(HINT_IMAGE_REPLACED);
}

void CPictureDoc::OnEllipseTransform()
{
    if (!m_pImage || !m_pImage->IsValid())
        return;
    PushUndo();
    auto* result = new PxImage(*m_pImage, false, false, true, true, true);
    long w = long(m_pImage->GetWidth());
    long h = long(m_pImage->GetHeight());
    double cx = w * 0.5, cy = h * 0.5, a = double(h) / double(w);
    for (long i = 0; i < h; i++) {
        for (long j = 0; j < w; j++) {
            double ox, oy;
            MapSquareToDisc((j - cx) * a, i - cy, ox, oy);
            RGBQUAD c = m_pImage->GetPixelColorInterpolated(float(ox / a + cx), float(oy + cy),
                                                            PXI_BILINEAR, PXOF_BACKGROUND);
            result->SetPixelColor(j, i, c, false);
        }
    }
    delete m_pImage;
    m_pImage = result;
    UpdateViews(0);
}

void CPictureDoc::OnFalseColor()
{
    if (!m_pImage)
        return;
    PushUndo();
    if (!m_pImage->IsGrayScale())
        m_pImage->GrayScale();
    m_pImage->HuePalette(1.0f);
    UpdateViews(HINT_IMAGE_REPLACED);
}

// A design with layers goes to the clipboard as it is shown: its layers composited (its
// container alone may hold no pixels at all). The composite and the clipboard's bytes of a large
// picture take long: they are made on a worker while the windows answer and the document stays
// as it is; only the finished bytes are handed to the clipboard here.
void CPictureDoc::OnEditCopy()
{
    if (!m_pImage)
        return;
    CommitPendingEffect();
    std::function<bool(PxImage&)> flatten;
    if (m_pImage->GetNumLayers() > 0)
        flatten = PrepareFlattenForSave();
    std::unique_ptr<CDocShell::CClipboardCopy> copy;
    {
        HeldWhileWritingOut held(*this);
        DocShell()->WaitForWork(CDocShell::WorkKind::Copying, [&] {
            std::lock_guard<std::recursive_mutex> lock(m_jobMutex);
            PxImage flat;
            copy = DocShell()->MakeClipboardCopy(flatten && flatten(flat) ? flat : *m_pImage);
        });
    }
    if (!DocShell()->SetClipboardCopy(std::move(copy)))
        DocShell()->MessageBox(TEXT_CLIPBOARD_FAILED);
}

void CPictureDoc::SetOutlineColor(COLORREF color)
{
    if (m_pImage)
        m_pImage->SetLineColor(color);
}

bool FlattenPicture(const PxImage& src, PxImage& target)
{
    long w = long(src.GetWidth());
    long h = long(src.GetHeight());
    if (!target.Create(DWORD(w), DWORD(h), 24, src.GetType()))
        return false;
    if (src.IsValid()) {
        for (long y = 0; y < h; y++)
            for (long x = 0; x < w; x++)
                target.SetPixelColor(x, y, src.GetPixelColor(x, y, false), false);
    } else {
        target.FillColor(0xFFFFFF);
    }
    for (long i = 0; i < src.GetNumLayers(); i++) {
        PxImage* layer = src.GetLayer(i);
        if (!layer->IsValid())
            continue;
        const PxImageInfo& info = layer->GetInfo();
        PxImage shown(*layer);
        if (info.nShowWidth > 0 && info.nShowHeight > 0 &&
            (DWORD(info.nShowWidth) != shown.GetWidth() || DWORD(info.nShowHeight) != shown.GetHeight()))
            shown.ResampleEx(info.nShowWidth, info.nShowHeight, PXI_BILINEAR, PXOF_EDGE);
        target.MixFrom(info.nLeft, info.nTop, info.nLeft + long(shown.GetWidth()),
                       info.nTop + long(shown.GetHeight()), &shown);
    }
    return true;
}
