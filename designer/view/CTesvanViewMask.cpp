// The view's operations that make a layer or a mask from stored settings: the text watermark,
// the face outline layer and the soft circular mask of the circle effects.
#include "CTesvanDoc.h"
#include "CTesvanView.h"
#include "PxImage.h"

#include <filesystem>

namespace {
constexpr const char* kWatermarkFile = "文字水印.ini";
constexpr const char* kSaveWatermarkFirst = "请先保存文字水印!";
}  // namespace

void CTesvanView::AddTextWatermark()
{
    CTesvanDoc* doc = GetDocument();
    if (!doc)
        return;
    PxImage* layer = nullptr;
    switch (doc->CPictureDoc::AddTextWatermark(DocApp()->m_strAppFolder + kWatermarkFile, &layer)) {
    case CPictureDoc::WatermarkResult::NoFile:
        if (CDocShell* shell = DocShell())
            shell->MessageBox(kSaveWatermarkFirst);
        return;
    case CPictureDoc::WatermarkResult::NoPicture:
        return;
    case CPictureDoc::WatermarkResult::Added:
        break;
    }
    OnUpdate(nullptr, nullptr);
    ShowTextPanelFor(layer);
}

bool CTesvanView::MakeOutlineLayer()
{
    CTesvanDoc* doc = GetDocument();
    if (!doc)
        return false;
    // The two pictures are working files: they go into the data folder's temporary folder,
    // never into the folder the program was started from, where they could replace the
    // user's own files of those names.
    std::filesystem::path folder = DocApp()->m_strAppFolder.empty()
                                       ? std::filesystem::temp_directory_path()
                                       : std::filesystem::path(DocApp()->m_strAppFolder) / "temp";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return doc->CPictureDoc::MakeOutlineLayer((folder / "face.png").string(), (folder / "face2.png").string());
}

// Runs on the image-job worker: it reads nothing of the window. The target's own pixels add
// nothing, since the mask step sets its alpha to 0 before applying the mask.
bool CTesvanView::DrawRegionMask(PxImage& mask, const PxImage& target, int cx, int cy, int radius, int softness)
{
    if (mask.IsValid())
        mask.Destroy(true);
    if (!GetDocument())
        return false;
    return CPictureDoc::DrawSoftCircleMask(mask, long(target.GetWidth()), long(target.GetHeight()), cx, cy, radius,
                                           softness);
}

// Redraws the mask, keeping its size, as the circle on black.
void CTesvanView::DrawSoftCircle(PxImage& mask, int cx, int cy, int radius, int softness)
{
    CPictureDoc::DrawSoftCircleMask(mask, long(mask.GetWidth()), long(mask.GetHeight()), cx, cy, radius, softness);
}
