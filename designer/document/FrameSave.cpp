// Cutting a picture into the eight pieces of a photo frame and saving them as a frame file.
#include "FrameSave.h"

#include "TvcObject.h"

const RECT& FramePieceRect(const PxFrameGeometry& g, int piece)
{
    const RECT* rects[FRAME_PIECE_COUNT] = {&g.rcTopLeft,     &g.rcTop,    &g.rcTopRight,   &g.rcRight,
                                            &g.rcBottomRight, &g.rcBottom, &g.rcBottomLeft, &g.rcLeft};
    return *rects[piece];
}

bool BuildFramePicture(PxImage& picture, PxImage& frame)
{
    if (!picture.IsValid())
        return false;
    // A copy of the settings and layers whose own pixels then go (as a bottom layer that is
    // dropped), so the canvas keeps its size, depth and geometry.
    frame.Copy(picture, false, false, false, true, false);
    if (!frame.MoveToBottomLayer() || !frame.LayerDelete(0))
        return false;
    frame.SetFrameLayer(picture.GetFrameLayer());
    frame.SetSelLayerID(picture.GetSelLayerID());
    frame.GetFrameGeometry() = picture.GetFrameGeometry();
    frame.SetFrameKind(picture.GetFrameKind());
    frame.SetFrameOutside(picture.GetFrameOutside());

    const double zoom = picture.GetShowZoom();
    for (int k = 0; k < FRAME_PIECE_COUNT; ++k) {
        if (!frame.LayerCreate(k))
            return false;
        PxImage* piece = frame.GetLayer(k);
        const RECT r = FramePieceRect(picture.GetFrameGeometry(), k);
        piece->CopyRectFrom(&picture, r.left, r.top, r.right, r.bottom);
        piece->SetShowZoom(zoom);
        piece->SetLeftTop(r.left, r.top, 0, 0);
    }
    return true;
}

FrameSaveResult SaveFrameTemplate(PxImage* picture, const std::function<bool(std::string&)>& askPath,
                                  std::string* error)
{
    if (!picture || !picture->IsValid())
        return FrameSaveResult::Close;
    std::string path;
    if (!askPath(path) || path.empty())
        return FrameSaveResult::Stay;

    PxImage frame;
    if (!BuildFramePicture(*picture, frame)) {
        if (error)
            *error = *frame.GetLastError() ? frame.GetLastError() : "the frame pieces could not be cut";
        return FrameSaveResult::Stay;
    }
    CTvcObject object;
    object.m_pImage = &frame;
    if (!SerializeToFile(path, object, error))
        return FrameSaveResult::Stay;
    return FrameSaveResult::Close;
}
