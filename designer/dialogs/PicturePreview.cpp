// The open dialog's preview.
#include "PicturePreview.h"

#include "CLayerCompositor.h"
#include "AppGlobals.h"
#include "CTesvanAppBase.h"
#include "DocServices.h"
#include "FileSizeText.h"
#include "LayeredFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// Lowers the extension byte by byte, so the type lookup sees .JPG and .jpg alike; the lambda takes
// unsigned char because tolower is undefined for negative values.
std::string LowerExtension(const std::string& path)
{
    std::string ext = CTesvanAppBase::GetFileExtension(path);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// The design composed at scale s on white, as the document's view draws it.
std::unique_ptr<PxImage> ComposeLayered(PxImage& design, double s)
{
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

std::unique_ptr<PxImage> ScalePicture(PxImage& picture, double s)
{
    // The sizes truncate, so a long, thin picture can lose a side: 1000 x 2 in the default box has
    // s = 0.207, which makes the height 0, and the caller then reports CLEARED.
    long w = long(picture.GetWidth() * s), h = long(picture.GetHeight() * s);
    if (w <= 0 || h <= 0)
        return nullptr;
    auto thumb = std::make_unique<PxImage>();
    if (!picture.Resample(w, h, 1, thumb.get()) || !thumb->IsValid())
        return nullptr;
    return thumb;
}

} // namespace

PicturePreview::Outcome MakePicturePreview(const std::string& path, PicturePreview& out, int boxWidth, int boxHeight)
{
    // out is emptied before any check, even when UNCHANGED follows, so a caller that goes on
    // showing the old preview must not pass the object that holds it.
    out = PicturePreview();
    std::error_code ec;
    std::string size;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec) || !FileSizeTextOf(path, size))
        return PicturePreview::UNCHANGED;
    std::string ext = LowerExtension(path);
    if (ext.empty())
        return PicturePreview::UNCHANGED;

    PxImage picture;
    int type = CTesvanAppBase::GetImageTypeFromExtension(ext);
    bool layered = type == TYPE_LAYERED_DOCUMENT;
    bool loaded = layered ? LoadLayeredFile(path, picture) : picture.Load(path.c_str(), DWORD(type));
    long w = long(picture.GetWidth()), h = long(picture.GetHeight());
    // This also keeps zero sizes out of the divisions below.
    if (!loaded || w <= 0 || h <= 0)
        return PicturePreview::CLEARED;
    // The tighter side sets the scale, and small pictures grow: 52 x 78 in 207 x 156 gives min(2,
    // 3.98) = 2, a thumbnail of 104 x 156.
    double s = std::min(double(boxHeight) / h, double(boxWidth) / w);
    if (layered)
        out.thumbnail = ComposeLayered(picture, s);
    else if (picture.IsValid())
        out.thumbnail = ScalePicture(picture, float(s));
    if (!out.thumbnail)
        return PicturePreview::CLEARED;
    out.width = int(w);
    out.height = int(h);
    char label[160];
    std::snprintf(label, sizeof label, kPreviewLabelFormat, size.c_str(), out.width, out.height);
    out.label = label;
    return PicturePreview::MADE;
}

void PreviewPlacement(int w, int h, int& x, int& y, int boxWidth, int boxHeight)
{
    if (w <= 0 || h <= 0) {
        x = y = 0;
        return;
    }
    double t = std::min(double(boxWidth) / w, double(boxHeight) / h);
    // Only the side with room to spare gets an offset: 100 x 200 in 207 x 156 gives t = 0.78, a
    // width of 78 and x = 64; 414 x 156 gives t = 0.5 and y = 39.
    if (double(boxHeight) / h <= double(boxWidth) / w) {
        x = int((boxWidth - w * t) / 2);
        y = 0;
    } else {
        x = 0;
        y = int((boxHeight - h * t) / 2);
    }
}
