// The designer's previews of the open dialog.
#include "LayeredPreview.h"

#include "AppGlobals.h"
#include "CLayerCompositor.h"
#include "CTesvanAppBase.h"
#include "DocServices.h"
#include "LayeredFiles.h"

namespace {

// The design composed at scale s on white, as the document's view draws it.
std::unique_ptr<PxImage> ComposeLayered(PxImage& design, double s)
{
    // The same scale goes to the picture, the document and the flattening call; keep the three in
    // step. The design itself is changed here, so pass a picture whose zoom may be lost.
    design.SetShowZoom(s);
    CompositorDoc doc;
    doc.pImage = &design;
    doc.fZoom = float(s);
    CompositorView view;
    view.pTemplateLogo = g_pTemplateLogo;
    auto thumb = std::make_unique<PxImage>();
    if (!CLayerCompositor(doc, view).FlattenToImage(thumb.get(), false, s, 1) || !thumb->IsValid())
        return nullptr;
    return thumb;
}

} // namespace

LayeredPicturePreview::LayeredPicturePreview() : PlainPicturePreview(&CTesvanAppBase::GetImageTypeFromExtension) {}

bool LayeredPicturePreview::MakeThumbnail(const std::string& path, const std::string& ext, int boxWidth,
                                          int boxHeight, PicturePreview& out) const
{
    if (TypeOf(ext) != TYPE_LAYERED_DOCUMENT)
        return PlainPicturePreview::MakeThumbnail(path, ext, boxWidth, boxHeight, out);
    PxImage design;
    if (!LoadLayeredFile(path, design))
        return false;
    // Checked before the scale is worked out, so that PreviewScale gets no zero or negative size.
    long w = long(design.GetWidth()), h = long(design.GetHeight());
    if (w <= 0 || h <= 0)
        return false;
    // The thumbnail is scaled, but width and height are the design's full size. They are filled in
    // even when composing fails, so the return value decides whether out is usable.
    out.thumbnail = ComposeLayered(design, PreviewScale(w, h, boxWidth, boxHeight));
    out.width = int(w);
    out.height = int(h);
    return out.thumbnail != nullptr;
}

const LayeredPicturePreview& DesignerPicturePreview()
{
    // Built on the first call and shared by later ones.
    static const LayeredPicturePreview preview;
    return preview;
}
