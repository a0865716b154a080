// The document's image commands and the starters through which the main frame, the effect
// and adjust dialogs, the view and the panels start image jobs, the dialogs' side of the
// commands, and the starters that load pictures into the design.
#include "CPictureDoc.h"

#include "ImageCommands.h"
#include "ImageJob.h"
#include "PxImage.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

inline constexpr const char* TEXT_MASK_NEEDS_LAYER = "给图层添加蒙板,请先选择是哪个图层";
inline constexpr const char* TEXT_GIF_NEEDS_ACTUAL_SIZE =
    "添加Gif动画时,必须当前视图比例为1:1 确定后将自动调整,请重新单击!";

constexpr int FORMAT_GIF = 2;

// Whether two pictures show the same pixels and transparency.
bool SamePixels(const PxImage& a, const PxImage& b)
{
    const DWORD bytes = a.GetHeader().biSizeImage;
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetBpp() != b.GetBpp() ||
        bytes != b.GetHeader().biSizeImage || a.AlphaIsValid() != b.AlphaIsValid() || !a.GetBits() != !b.GetBits())
        return false;
    if (a.GetBits() && std::memcmp(a.GetBits(), b.GetBits(), bytes) != 0)
        return false;
    const DWORD palette = a.GetPaletteSize();
    if (palette != b.GetPaletteSize() ||
        (palette && a.GetPalette() && b.GetPalette() && std::memcmp(a.GetPalette(), b.GetPalette(), palette) != 0))
        return false;
    const size_t alpha = size_t(a.GetWidth()) * a.GetHeight();
    return !a.AlphaIsValid() || std::memcmp(a.AlphaGetPointer(), b.AlphaGetPointer(), alpha) == 0;
}

// Waits for a kept effect's final run, which on a large picture lasts long: the windows keep
// answering meanwhile and take no input. The run's end, handled meanwhile, may commit the effect.
void WaitForEffectRun(CPictureDoc& doc)
{
    CPictureDoc::HeldWhileWritingOut held(doc);
    while (doc.m_bEffectCommitPending && IsJobRunning(&doc))
        DocShell()->WaitForWork(CDocShell::WorkKind::Effect, [running = JobRunningProbe(&doc)] {
            while (running())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
}

bool IsLiveEffect(int command)
{
    return command == JOB_SOFT_LIGHT || command == JOB_SOFT_FOCUS || command == JOB_COLOUR_REVEAL;
}

void Start(CPictureDoc* doc, int command, ImageJobParams* params = nullptr)
{
    // A job works on the picture the last effect left, never on its half.
    doc->CommitPendingEffect();
    const bool keepsEffect = params && params->p6 == PHASE_RESTORE_KEEP && IsLiveEffect(command);
    doc->OnImageJobStarting(command, params);
    StartImageJob(command, doc, params);
    if (keepsEffect)
        doc->m_bEffectCommitPending = true;
}

ImageJobParams* PathParams(const std::string& path)
{
    auto* p = new ImageJobParams;
    p->strText = path;
    p->p2 = CPictureDoc::GetFileType(path);
    return p;
}

// A size or angle computed in floating point that an int can hold; false for anything else
// (a cast of a value out of range would be undefined).
bool ToInt(double v, int& out)
{
    if (!std::isfinite(v) || v <= double(INT_MIN) - 1.0 || v >= double(INT_MAX) + 1.0)
        return false;
    out = int(v);
    return true;
}

}  // namespace

bool IsPlainImageCommand(int command)
{
    return std::find(std::begin(kPlainImageCommands), std::end(kPlainImageCommands), command) !=
           std::end(kPlainImageCommands);
}

// ---- Commands ----

void CPictureDoc::OnImageCommand(int command)
{
    switch (command) {
    case CMD_BRIGHTEN: StartBrightnessJob(20, -1); return;
    case CMD_DARKEN: StartBrightnessJob(-20, -1); return;
    case CMD_CONTRAST_UP: StartContrastJob(25, -1); return;
    case CMD_CONTRAST_DOWN: StartContrastJob(-25, -1); return;
    case CMD_ROTATE: OnRotate(); return;
    case CMD_RESIZE: OnResize(); return;
    case CMD_COLOR_ADJUST: OnColorAdjust(); return;
    case CMD_LEVELS: OnLevels(); return;
    default: break;
    }
    if (IsPlainImageCommand(command))
        Start(this, command);
}

void CPictureDoc::OnRotate()
{
    if (!m_pImage)
        return;
    RotateDlgValues values;
    values.fAngle = 12.345f;
    values.nMethod = 1;
    if (!RunRotateDialog(values))
        return;
    int angle = 0;
    if (!ToInt(double(values.fAngle) * 1000, angle))
        return;
    auto* p = new ImageJobParams;
    p->p1 = angle;
    p->p2 = values.nMethod;
    p->p3 = values.nOverflow;
    p->p4 = values.bKeepSize;
    Start(this, JOB_ROTATE, p);
}

void CPictureDoc::OnResize()
{
    if (!m_pImage)
        return;
    // The selected layer, else the picture: unlike the jobs, no fallback to the first layer.
    PxImage* target = m_pImage;
    const long selected = m_pImage->GetSelLayerID();
    if (selected >= 0 && selected < m_pImage->GetNumLayers())
        target = m_pImage->GetLayer(selected);
    if (!target || !target->IsValid())
        return;
    ResizeDlgValues values;
    values.nDibSize = target->GetSize();
    values.nBpp = target->GetBpp();
    values.nSrcWidth = target->GetWidth();
    values.nSrcHeight = target->GetHeight();
    values.fFactor = 2.0f;
    values.nWidth = values.nSrcWidth;
    values.nHeight = values.nSrcHeight;
    values.fRatio = float(values.nSrcWidth) / float(values.nSrcHeight);
    if (!RunResizeDialog(values))
        return;
    int width = 0, height = 0;
    if (values.nMode == 1) {
        const float factor = std::fabs(values.fFactor);
        if (!ToInt(factor * float(values.nSrcWidth), width) || !ToInt(factor * float(values.nSrcHeight), height))
            return;
    } else if (!ToInt(values.nWidth, width) || !ToInt(values.nHeight, height)) {
        return;
    }
    // A size of nothing would leave an empty layer behind.
    if (width < 1 || height < 1)
        return;
    StartResampleJob(width, height, values.nMethod, 0);
}

void CPictureDoc::OnColorAdjust()
{
    PxImage* target = ChooseJobTarget(this, JOB_COLOR_ADJUST);
    if (!target || !target->IsValid())
        return;
    auto* backup = new PxImage;
    backup->Copy(*target);
    BeginTentativeChange();
    if (!RunColorAdjustDialog(target, backup)) {
        // A preview still running would write over the restored layer.
        CancelImageJobs(this);
        target->Copy(*backup);
        CancelTentativeChange();
        UpdateViews(HINT_IMAGE_REPLACED);
    } else {
        KeepUnlessUnchanged(*target, *backup);
    }
    delete backup;
}

std::function<void(CPictureDoc*)> CPictureDoc::s_cancelEffectPreview;

void CPictureDoc::CommitPendingEffect()
{
    if (!m_bEffectCommitPending)
        return;
    WaitForEffectRun(*this);
    if (!m_bEffectCommitPending)
        return;
    m_bEffectCommitPending = false;
    CDocView* view = FirstView();
    if (!view)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_jobMutex);
    // A worker that holds the picture still (a save's flatten) leaves it for the next command.
    if (!CommitLiveEffect(this, [view](PxImage& target) { return view->FlattenToImage(target); }))
        m_bEffectCommitPending = true;
    UpdateViews(HINT_IMAGE_REPLACED);
}

// "确定" on a layer the dialog left as it found it (restored, or never touched) leaves
// neither a step nor the mark. A job still at work changes it.
void CPictureDoc::KeepUnlessUnchanged(const PxImage& target, const PxImage& before)
{
    std::lock_guard<std::recursive_mutex> lock(m_jobMutex);
    if (!IsJobRunning(this) && SamePixels(target, before))
        CancelTentativeChange();
    else
        KeepTentativeChange();
}

void CPictureDoc::OnLevels()
{
    PxImage* target = ChooseJobTarget(this, JOB_GAMMA);
    if (!target || !target->IsValid())
        return;
    delete m_pPreviewBackup;
    m_pPreviewBackup = new PxImage;
    m_pPreviewBackup->Copy(*target);
    BeginTentativeChange();
    PushUndo();
    if (!RunLevelsDialog(123.0f)) {
        // Undo refuses while a job runs: the last preview is stopped first.
        CancelImageJobs(this);
        Undo();
        CancelTentativeChange();
    } else if (m_pPreviewBackup) {
        KeepUnlessUnchanged(*ChooseJobTarget(this, JOB_GAMMA), *m_pPreviewBackup);
    } else {
        KeepTentativeChange();
    }
    if (m_pPreviewBackup)
        m_pPreviewBackup->Destroy(true);
    delete m_pPreviewBackup;
    m_pPreviewBackup = nullptr;
}

// ---- Job starters ----

void CPictureDoc::StartResampleJob(int width, int height, int method, int followUp)
{
    auto* p = new ImageJobParams;
    p->p1 = width;
    p->p2 = height;
    p->p3 = method;
    p->p4 = followUp;
    Start(this, JOB_RESAMPLE, p);
}

void CPictureDoc::StartRotateJob(double angle)
{
    int thousandths = 0;
    if (!ToInt(angle * 1000, thousandths))
        return;
    auto* p = new ImageJobParams;
    p->p1 = thousandths;
    p->p2 = 1;   // bilinear
    p->p3 = 6;   // transparent corners
    p->p4 = 0;
    Start(this, JOB_ROTATE, p);
}

namespace {

ImageJobParams* TintParams(BYTE colorize, BYTE hue, BYTE saturation, BYTE blend, int red, int green, int blue)
{
    auto* p = new ImageJobParams;
    if (colorize) {
        p->p1 = colorize;
        p->p2 = hue;
        p->p3 = saturation;
        p->p4 = blend;
    } else {
        p->p2 = red;
        p->p3 = green;
        p->p4 = blue;
    }
    return p;
}

}  // namespace

void CPictureDoc::StartColorAdjustJob(BYTE colorize, BYTE hue, BYTE saturation, BYTE blend, int red, int green,
                                      int blue)
{
    Start(this, JOB_COLOR_ADJUST, TintParams(colorize, hue, saturation, blend, red, green, blue));
}

void CPictureDoc::StartColorizeJob(BYTE colorize, BYTE hue, BYTE saturation, BYTE blend, int red, int green,
                                   int blue, int phase)
{
    ImageJobParams* p = TintParams(colorize, hue, saturation, blend, red, green, blue);
    p->p6 = phase;
    Start(this, JOB_COLORIZE, p);
}

void CPictureDoc::StartShadowJob(int direction, int offset, int size, int transparency, COLORREF color)
{
    auto* p = new ImageJobParams;
    p->p1 = direction;
    p->p2 = offset;
    p->p3 = size;
    p->p4 = transparency;
    p->p5 = int32_t(color);
    Start(this, JOB_SHADOW, p);
}

void CPictureDoc::StartBrightnessJob(int brightness, int phase)
{
    auto* p = new ImageJobParams;
    p->p1 = brightness;
    p->p6 = phase;
    Start(this, JOB_BRIGHTNESS, p);
}

void CPictureDoc::StartContrastJob(int contrast, int phase)
{
    auto* p = new ImageJobParams;
    p->p2 = contrast;
    p->p6 = phase;
    Start(this, JOB_CONTRAST, p);
}

void CPictureDoc::StartSaturationJob(int change, int colorSpace, int phase)
{
    auto* p = new ImageJobParams;
    p->p1 = change;
    p->p2 = colorSpace;
    p->p6 = phase;
    Start(this, JOB_SATURATION, p);
}

void CPictureDoc::StartGammaJob(int gamma, int phase)
{
    auto* p = new ImageJobParams;
    p->p1 = int(gamma * 0.01 * 1000);
    p->p6 = phase;
    Start(this, JOB_GAMMA, p);
}

void CPictureDoc::StartSoftLightJob(int strength, int transparency, int brightness, int phase)
{
    auto* p = new ImageJobParams;
    p->p1 = strength;
    p->p2 = transparency;
    p->p3 = brightness;
    p->p6 = phase;
    Start(this, JOB_SOFT_LIGHT, p);
}

void CPictureDoc::StartSoftSkinJob(int strength, int skinColor, int tolerance, int brightness, int phase)
{
    auto* p = new ImageJobParams;
    p->p1 = strength;
    p->p2 = skinColor;
    p->p3 = tolerance;
    p->p4 = brightness;
    p->p6 = phase;
    Start(this, JOB_SOFT_SKIN, p);
}

namespace {

ImageJobParams* RegionParams(int x, int y, int value, int radius, int softness, int mode, int phase)
{
    auto* p = new ImageJobParams;
    p->p1 = mode;
    p->p2 = value;
    p->p3 = x;
    p->p4 = y;
    p->p6 = phase;
    p->p7 = radius;
    p->p8 = softness;
    return p;
}

}  // namespace

void CPictureDoc::StartColorRevealJob(int x, int y, int hue, int radius, int softness, int mode, int phase)
{
    Start(this, JOB_COLOUR_REVEAL, RegionParams(x, y, hue, radius, softness, mode, phase));
}

void CPictureDoc::StartSoftFocusJob(int x, int y, int strength, int radius, int softness, int mode, int phase)
{
    Start(this, JOB_SOFT_FOCUS, RegionParams(x, y, strength, radius, softness, mode, phase));
}

void CPictureDoc::StartAutoColorJob()
{
    Start(this, JOB_AUTO_COLOR);
}

namespace {

// Puts the dialog's preview target back as it was before the dialog. A preview still running
// is stopped first, so that it neither writes over the restored layer nor gets restored
// halfway; the new preview supersedes it.
PxImage* RestorePreviewTarget(CPictureDoc* doc, int command)
{
    PxImage* target = ChooseJobTarget(doc, command);
    if (!target || !target->IsValid())
        return nullptr;
    CancelImageJobs(doc);
    doc->TimeOperation(0);
    if (doc->m_pPreviewBackup && doc->m_pPreviewBackup->IsValid())
        target->Copy(*doc->m_pPreviewBackup);
    doc->TimeOperation(1);
    return target;
}

}  // namespace

void CPictureDoc::PreviewGamma(double gamma)
{
    if (!RestorePreviewTarget(this, JOB_GAMMA))
        return;
    auto* p = new ImageJobParams;
    p->p1 = int(gamma * 0.01 * 1000);
    Start(this, JOB_GAMMA, p);
}

void CPictureDoc::PreviewLevels(int inLow, int inHigh, int outLow, int outHigh)
{
    if (!RestorePreviewTarget(this, JOB_LEVELS))
        return;
    auto* p = new ImageJobParams;
    p->p1 = inLow;
    p->p2 = inHigh;
    p->p3 = outLow;
    p->p4 = outHigh;
    Start(this, JOB_LEVELS, p);
}

// ---- Starters that load pictures into the design ----

namespace {

// Loads a picture into the design as a job of its own, with no layer selected.
void StartUnselectedLoad(CPictureDoc* doc, int job, const std::string& path)
{
    if (doc->m_pImage)
        doc->m_pImage->SetSelLayerID(-1);
    Start(doc, job, PathParams(path));
}

// A placing that resets ends the placing tool: the next click selects again.
void EndPlacing(CPictureDoc* doc, BOOL reset)
{
    if (reset) {
        doc->m_strLastPlaced.clear();
        doc->m_nToolMode = TOOL_SELECT;
    }
}

}  // namespace

void CPictureDoc::LoadFrameLayer(const std::string& path)
{
    StartUnselectedLoad(this, JOB_LOAD_FRAME, path);
}

void CPictureDoc::ReplaceBackground(const std::string& path)
{
    StartUnselectedLoad(this, JOB_LOAD_PICTURE, path);
}

void CPictureDoc::LoadForeground(const std::string& path)
{
    StartUnselectedLoad(this, JOB_LOAD_FRAME_FIT, path);
}

void CPictureDoc::ApplyFrameTemplate(const std::string& path)
{
    Start(this, JOB_FRAME_TEMPLATE, PathParams(path));
}

void CPictureDoc::ApplyLayerMask(const std::string& path)
{
    if (!m_pImage || m_pImage->GetSelLayerID() < 0) {
        DocShell()->MessageBox(TEXT_MASK_NEEDS_LAYER);
        return;
    }
    Start(this, JOB_LAYER_MASK, PathParams(path));
}

void CPictureDoc::PlacePicture(const std::string& path, int left, int top, int layer, BOOL reset, BYTE below,
                               int boxWidth, int boxHeight)
{
    m_strLastPlaced = path;
    if (!m_pImage)
        return;
    ImageJobParams* p = PathParams(path);
    p->p3 = left;
    p->p4 = top;
    p->p5 = layer;
    p->p6 = below;
    p->p7 = boxWidth;
    p->p8 = boxHeight;
    Start(this, JOB_PLACE_PICTURE, p);
    EndPlacing(this, reset);
}

void CPictureDoc::AddGifAnimation(const std::string& path, int x, int y, BOOL reset)
{
    m_strLastPlaced = path;
    if (!m_pImage || GetFileType(path) != FORMAT_GIF)
        return;
    if (m_fZoom != 1.0f) {
        DocShell()->MessageBox(TEXT_GIF_NEEDS_ACTUAL_SIZE);
        OnViewActualSize();
        return;
    }
    // The animation of a job still running must not be deleted under it.
    if (IsBusy())
        return;
    // The player shows the old animation until it is gone.
    if (CDocView* view = FirstView())
        view->DestroyGifPlayer();
    delete m_pGifImage;
    m_pGifImage = nullptr;
    auto* p = new ImageJobParams;
    p->strText = path;
    p->p2 = FORMAT_GIF;
    p->p3 = x;
    p->p4 = y;
    Start(this, JOB_GIF_ANIMATION, p);
    EndPlacing(this, reset);
}

int CPictureDoc::AddLayerFromImage(const PxImage* source)
{
    // The caller's thread: the job lock keeps a running job and the painter away meanwhile.
    std::lock_guard<std::recursive_mutex> lock(m_jobMutex);
    TimeOperation(0);
    const int n = m_pImage ? int(m_pImage->GetNumLayers()) : 0;
    if (m_fZoom == 0)
        m_fZoom = 1.0f;
    if (m_pImage && source && m_pImage->LayerCreate(-1)) {
        PxImage* layer = m_pImage->GetLayer(-1);
        layer->Copy(*source);
        int left = 0, top = 0;
        source->GetLeftTop(left, top);
        layer->SetLeftTop(left, top, 0, 0);
        layer->SetShowZoom(m_fZoom);
        m_pImage->SetSelLayerID(long(m_pImage->GetNumLayers()) - 1);
    }
    TimeOperation(1);
    return n;
}
