// The layer commands that start image jobs or write files: copying a layer, merging every
// layer into the first, inserting chosen pictures, the picture watermark, and the dispatch of
// the layer commands that need no window of their own.
#include "CPictureDoc.h"

#include "CLayerCompositor.h"
#include "CPictureDocLayers.h"
#include "ImageJob.h"
#include "PxImage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>
#include <sys/stat.h>

namespace {

inline constexpr const char* TEXT_NO_WATERMARK = "你还没有设置图片水印";
inline constexpr const char* WATERMARK_PICTURE = "图片水印.png";
inline constexpr const char* WATERMARK_INI = "图片水印.ini";
inline constexpr const char* WATERMARK_SECTION = "水印";
constexpr int kCopyLayerJob = 32768;
constexpr int kImageTypeGif = 2;

// The selected layer with pixels, or null.
PxImage* SelectedPixelLayer(const PxImage* picture)
{
    if (!picture)
        return nullptr;
    const long selected = picture->GetSelLayerID();
    if (selected < 0 || selected >= picture->GetNumLayers())
        return nullptr;
    PxImage* layer = picture->GetLayer(selected);
    return layer && layer->IsValid() ? layer : nullptr;
}

// The watermark's INI file: one section of integer keys; a key it lacks reads as 0.
bool WriteWatermarkIni(const std::string& path, const int values[4])
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    static const char* const keys[4] = {"X", "Y", "W", "H"};
    out << '[' << WATERMARK_SECTION << "]\r\n";
    for (int i = 0; i < 4; ++i)
        out << keys[i] << '=' << values[i] << "\r\n";
    return bool(out);
}

std::string Trimmed(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// A value as an integer: its leading digits, 0 when it has none or does not fit an int.
int IniInt(const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return 0;
    return int(v);
}

bool ReadWatermarkIni(const std::string& path, int values[4])
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    static const char* const keys[4] = {"X", "Y", "W", "H"};
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        line = Trimmed(line);
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[') {
            inSection = line == std::string("[") + WATERMARK_SECTION + "]";
            continue;
        }
        size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos)
            continue;
        const std::string key = Trimmed(line.substr(0, eq));
        for (int i = 0; i < 4; ++i)
            if (key == keys[i])
                values[i] = IniInt(Trimmed(line.substr(eq + 1)));
    }
    return true;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

void CPictureDoc::OnCopyLayer()
{
    m_nToolMode = TOOL_SELECT;
    OnImageJobStarting(kCopyLayerJob, nullptr);
    StartImageJob(new ImageJob(kCopyLayerJob, this));
}

namespace {

// The smallest rectangle holding every pixel of the picture that is not wholly transparent,
// in top-down rows; empty when there is none.
RECT CoveredBox(const PxImage& picture)
{
    const long w = long(picture.GetWidth()), h = long(picture.GetHeight());
    const BYTE* alpha = picture.AlphaGetPointer();
    RECT box{LONG(w), LONG(h), 0, 0};
    for (long row = 0; row < h && alpha; ++row) {
        const BYTE* a = alpha + size_t(row) * size_t(w);
        for (long x = 0; x < w; ++x) {
            if (!a[x])
                continue;
            const long y = h - 1 - row;
            box.left = std::min<LONG>(box.left, LONG(x));
            box.right = std::max<LONG>(box.right, LONG(x + 1));
            box.top = std::min<LONG>(box.top, LONG(y));
            box.bottom = std::max<LONG>(box.bottom, LONG(y + 1));
        }
    }
    return box;
}

// Appends a copy of the layer that keeps its display size.
void AppendKeepingSize(CPictureDoc& doc, const PxImage& layer)
{
    doc.AddLayerFromImage(&layer);
    int left = 0, top = 0;
    layer.GetLeftTop(left, top);
    doc.m_pImage->GetLayer(-1)->SetLeftTop(left, top, layer.GetInfo().nShowWidth, layer.GetInfo().nShowHeight);
}

}  // namespace

CompositorDoc CPictureDoc::Scene() const
{
    CompositorDoc s;
    s.pImage = m_pImage;
    s.fZoom = m_fZoom;
    s.bSmoothDisplay = m_bSmoothDisplay;
    s.bCommitBusy = m_bCommitBusy;
    s.pPreviewBackup = m_pPreviewBackup;
    s.pEffectBackup = m_pEffectBackup;
    s.nToolMode = m_nToolMode;
    s.pOutlinePoints = m_pOutlinePoints;
    s.nOutlinePoints = m_nOutlinePoints;
    s.nCurveTension = m_nCurveTension;
    s.bShowOutline = m_bShowOutline;
    s.bFillOutline = m_bFillOutline;
    s.bShowFaceGuide = m_bShowFaceGuide;
    return s;
}

// The merged layer is drawn by the compositor that shows the design, so it holds each layer
// where, as large and as it is seen: its photo frame and shadow, texts, soft edges, the design
// frame. The picture under the layers stays as it is. Empty placeholders are slots to fill, not
// pixels: they stay layers over the merged one.
void CPictureDoc::MergeAllLayersIntoFirst()
{
    if (!m_pImage || m_pImage->GetNumLayers() < 2)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_jobMutex);
    TimeOperation(0);
    PxImage merged;
    const CompositorDoc scene = Scene();
    CompositorView view;
    if (!CLayerCompositor(scene, view).FlattenLayers(&merged)) {
        // A design too large to draw stays as it is rather than being lost.
        TimeOperation(1);
        return;
    }
    PushUndo();
    std::vector<std::unique_ptr<PxImage>> slots;
    for (long i = 0; i < m_pImage->GetNumLayers(); ++i) {
        const PxImage* layer = m_pImage->GetLayer(i);
        if (!layer->IsValid() && layer->IsPathLayer())
            slots.push_back(std::make_unique<PxImage>(*layer));
    }
    m_pImage->LayerDeleteAll();
    m_pImage->SetFrameLayer(-1);
    const RECT box = CoveredBox(merged);
    if (box.right > box.left && box.bottom > box.top && m_pImage->LayerCreate(-1)) {
        PxImage* layer = m_pImage->GetLayer(-1);
        layer->CopyRectFrom(&merged, box.left, box.top, box.right, box.bottom);
        layer->SetLeftTop(int(box.left), int(box.top), 0, 0);
        layer->SetShowZoom(m_fZoom == 0 ? 1.0f : m_fZoom);
    }
    for (const auto& slot : slots)
        AppendKeepingSize(*this, *slot);
    m_pImage->SetSelLayerID(0);
    TimeOperation(1);
}

// ---- Inserting pictures ----

// A decoration takes the place of the selected picture or fills the selected placeholder; a
// selected text is no picture to swap, so the decoration waits for a click like any other.
void CPictureDoc::InsertDecoration(const std::string& path)
{
    const long index = HasSelectedLayerInView() ? m_pImage->GetSelLayerID() : -1;
    const PxImage* selected = index >= 0 ? m_pImage->GetLayer(index) : nullptr;
    if (selected && (selected->IsValid() || selected->IsPathLayer())) {
        int left = 0, top = 0;
        selected->GetLeftTop(left, top);
        PlacePicture(path, left, top, int(index), TRUE, 0, 0, 0);
        return;
    }
    m_strLastPlaced = path;
    m_nToolMode = TOOL_INSERT_DECORATION;
}

void CPictureDoc::OnInsertImage()
{
    std::vector<std::string> files;
    if (!ChooseInsertFiles(files) || files.empty())
        return;
    const bool automatic = files.size() == 1 || AskAutomaticLayout();
    InsertPictures(files, automatic);
}

void CPictureDoc::InsertPictures(const std::vector<std::string>& files, bool automatic)
{
    if (files.empty())
        return;
    if (!automatic) {
        const std::string& path = files.front();
        const int type = DocApp()->ImageTypeOfPath(path);
        if (type == kImageTypeGif) {
            PxImage gif(path.c_str(), kImageTypeGif);
            if (gif.GetNumFrames() < 2)
                InsertDecoration(path);
            else
                BeginInsertPicture(path);
            return;
        }
        InsertDecoration(path);
        return;
    }
    CDocView* view = FirstView();
    if (!view || !m_pImage)
        return;
    const RECT shown = view->GetImageRect();
    const int n = int(std::min<size_t>(files.size(), 4));
    int choice = 0;
    if (n == 2)
        choice = RandomInRange(1, 3);
    else if (n == 3)
        choice = RandomInRange(1, 4);
    const std::vector<RECT> cells =
        InsertLayoutCells(n, long(m_pImage->GetWidth()), long(m_pImage->GetHeight()), shown.right - shown.left,
                          shown.bottom - shown.top, choice);
    for (size_t i = 0; i < cells.size(); ++i) {
        const RECT& c = cells[i];
        PlacePicture(files[i], int(c.left), int(c.top), -1, TRUE, 0, int(c.right - c.left),
                     int(c.bottom - c.top));
    }
}

void CPictureDoc::OnAddFrameTemplate()
{
    std::string path;
    if (ChooseFrameTemplate(path))
        ApplyFrameTemplate(path);
}

// ---- Picture watermark ----

void CPictureDoc::OnSavePictureWatermark()
{
    PxImage* layer = SelectedPixelLayer(m_pImage);
    if (!layer)
        return;
    const std::string folder = WatermarkFolder();
    const PxImageInfo& info = layer->GetInfo();
    const int values[4] = {info.nLeft, info.nTop, info.nShowWidth, info.nShowHeight};
    WriteWatermarkIni(folder + WATERMARK_INI, values);
    layer->Save((folder + WATERMARK_PICTURE).c_str(), PXIMAGE_FORMAT_PNG);
}

void CPictureDoc::OnAddPictureWatermark()
{
    const std::string folder = WatermarkFolder();
    const std::string picture = folder + WATERMARK_PICTURE;
    if (!FileExists(picture)) {
        DocShell()->MessageBox(TEXT_NO_WATERMARK);
        return;
    }
    int values[4] = {0, 0, 0, 0};
    ReadWatermarkIni(folder + WATERMARK_INI, values);
    PlacePicture(picture, values[0], values[1], -1, TRUE, 0, values[2], values[3]);
}

bool CPictureDoc::RunLayerCommand(int command)
{
    switch (command) {
    case LCMD_IMAGE_ADJUST: OnImageAdjust(); return true;
    case LCMD_FIT_TO_WINDOW: OnFitToWindow(); return true;
    case LCMD_BACKGROUND_TO_LAYER:
        // The picture before it became a layer is a step 撤消 goes back to.
        if (m_pImage && m_pImage->IsValid())
            PushUndo();
        OnBackgroundToLayer();
        return true;
    case LCMD_FIT_CANVAS_TO_FRAME: OnFitCanvasToFrame(); return true;
    case LCMD_COPY_LAYER: OnCopyLayer(); return true;
    case LCMD_DELETE_FRAME_LAYER: OnDeleteFrameLayer(); return true;
    case LCMD_LAYER_TO_TOP: OnLayerToTop(); return true;
    case LCMD_LAYER_TO_BOTTOM: OnLayerToBottom(); return true;
    case LCMD_LAYER_DOWN: OnLayerDown(); return true;
    case LCMD_LAYER_UP: OnLayerUp(); return true;
    case LCMD_MERGE_LAYERS: OnMergeLayers(); return true;
    case LCMD_INSERT_IMAGE: OnInsertImage(); return true;
    case LCMD_DREAM_PICTURES: OnDreamPictures(); return true;
    case LCMD_FIT_LAYER_TO_CONTENT: OnFitLayerToContent(); return true;
    case LCMD_FRAME_TO_LAYER: OnFrameToLayer(); return true;
    case LCMD_MASK_PANEL: OnMaskPanel(); return true;
    case LCMD_GIF_PANEL: OnGifPanel(); return true;
    case LCMD_TOOL_PATH_POLYGON: SetTool(TOOL_PATH_POLYGON); return true;
    case LCMD_TOOL_PATH_LASSO: SetTool(TOOL_PATH_LASSO); return true;
    case LCMD_TOOL_PATH_RECT: SetTool(TOOL_PATH_RECT); return true;
    case LCMD_TOOL_PATH_ELLIPSE: SetTool(TOOL_PATH_ELLIPSE); return true;
    case LCMD_CENTER_ALL_LAYERS: OnCenterAllLayers(); return true;
    case LCMD_LAYER_TO_FRAME: OnLayerToFrame(); return true;
    case LCMD_MAKE_TEMPLATE: OnMakeTemplate(); return true;
    case LCMD_ADD_FRAME_TEMPLATE: OnAddFrameTemplate(); return true;
    case LCMD_SAVE_PICTURE_WATERMARK: OnSavePictureWatermark(); return true;
    case LCMD_ADD_PICTURE_WATERMARK: OnAddPictureWatermark(); return true;
    case LCMD_DELETE_IMAGE: DeleteSelectedLayer(); return true;
    default: return false;
    }
}
