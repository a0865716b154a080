// The main frame's effect hub: it prepares the active document for a live preview, opens the
// effect dialogs, turns their slider moves into preview jobs and ends a preview by restoring
// the picture or by the final job at full size.
#include "CMainFrame.h"

#include "CBitmapSlider.h"
#include "CColorSpaceDlg.h"
#include "CDockPageBar.h"
#include "CTesvanDoc.h"
#include "CTesvanView.h"
#include "CTxtzEffectDlg.h"
#include "CTxtzMeifuDlg.h"
#include "CTxtzSpinDlg.h"
#include "CYYDlg.h"
#include "EffectIds.h"
#include "ImageJob.h"
#include "PxImage.h"
#include "ShellIds.h"

#include <cstdio>
#include <mutex>

#include <wx/msgdlg.h>

namespace {

// The job of a quick-fix kind for a slider value.
void StartQuickFixJob(CTesvanDoc* doc, int kind, int v, int phase)
{
    switch (kind) {
    case QUICKFIX_FILL_LIGHT: doc->StartGammaJob(v, phase); break;
    case QUICKFIX_HIGHLIGHT: doc->StartBrightnessJob(v, phase); break;
    case QUICKFIX_CONTRAST: doc->StartContrastJob(v, phase); break;
    case QUICKFIX_DARKEN: doc->StartBrightnessJob(-v, phase); break;
    case QUICKFIX_SHADOW: doc->StartGammaJob(100 - v, phase); break;
    case QUICKFIX_SATURATION: doc->StartSaturationJob(v, 2, phase); break;
    default: break;
    }
}

// The colourise job's hue and saturation of a picked colour.
RGBQUAD HueAndSaturation(COLORREF colour)
{
    const RGBQUAD rgb{BYTE((colour >> 16) & 0xFF), BYTE((colour >> 8) & 0xFF), BYTE(colour & 0xFF), 0};
    return PxImage::RGBtoHSL(rgb);
}

// The preview backup, made when missing. It is a copy of the picture as it stands between
// jobs, so it waits for the one that runs.
void EnsurePreviewBackup(CTesvanDoc* doc)
{
    std::lock_guard<std::recursive_mutex> lock(doc->m_jobMutex);
    if (!doc->m_pPreviewBackup)
        doc->SavePreviewBackup();
}

// Keeps an effect dialog's three slider values, which its slider moves then change.
void KeepEffectValues(CMainFrame& frame, const int (&values)[3])
{
    frame.m_nEffectValue1 = values[0];
    frame.m_nEffectValue2 = values[1];
    frame.m_nEffectValue3 = values[2];
}

// Ends the previews of an effect before its final run: they stop before their backup goes,
// and the picture is shown again at the zoom it had before the effect.
void EndPreviews(CTesvanDoc* doc, double savedZoom)
{
    CancelImageJobs(doc);
    doc->m_bShowsEffectPreview = false;
    delete doc->m_pPreviewBackup;
    doc->m_pPreviewBackup = nullptr;
    doc->SetZoom(float(savedZoom));
    doc->KeepTentativeChange();
}

// The modeless dialogs' document and placement, which they keep in members of the same names.
template <class Dialog>
bool CreateModelessEffect(CMainFrame* frame, Dialog* dialog, CTesvanDoc* doc)
{
    dialog->m_doc = doc;
    dialog->m_rcPlace = frame->EffectPlacement();
    if (!dialog->CreateModeless(frame)) {
        delete dialog;
        return false;
    }
    return true;
}

// The sliders of the effect dialogs: the value each one keeps and the preview its move starts.
enum class SliderPreview { SoftLight, SoftSkin, SoftFocus, ColourReveal };

struct EffectSlider {
    int control;
    int CMainFrame::*value;
    SliderPreview preview;
};

constexpr EffectSlider kEffectSliders[] = {
    {IDC_SOFTLIGHT_STRENGTH, &CMainFrame::m_nEffectValue1, SliderPreview::SoftLight},
    {IDC_SOFTLIGHT_OPACITY, &CMainFrame::m_nEffectValue2, SliderPreview::SoftLight},
    {IDC_SOFTLIGHT_HIGHLIGHT, &CMainFrame::m_nEffectValue3, SliderPreview::SoftLight},
    {IDC_SOFTSKIN_STRENGTH, &CMainFrame::m_nEffectValue1, SliderPreview::SoftSkin},
    {IDC_SOFTSKIN_TOLERANCE, &CMainFrame::m_nEffectValue2, SliderPreview::SoftSkin},
    {IDC_SOFTSKIN_HIGHLIGHT, &CMainFrame::m_nEffectValue3, SliderPreview::SoftSkin},
    {IDC_SOFTFOCUS_BLUR, &CMainFrame::m_nEffectValue1, SliderPreview::SoftFocus},
    {IDC_SOFTFOCUS_RADIUS, &CMainFrame::m_nEffectValue2, SliderPreview::SoftFocus},
    {IDC_SOFTFOCUS_FEATHER, &CMainFrame::m_nEffectValue3, SliderPreview::SoftFocus},
    {IDC_REVEAL_HUE, &CMainFrame::m_nEffectValue1, SliderPreview::ColourReveal},
    {IDC_REVEAL_RADIUS, &CMainFrame::m_nEffectValue2, SliderPreview::ColourReveal},
    {IDC_REVEAL_FEATHER, &CMainFrame::m_nEffectValue3, SliderPreview::ColourReveal},
};

// Soft light, soft focus and colour reveal lay the changed picture over a copy of the picture
// itself: they cannot be drawn into a layer.
bool RefusedOnLayer(CTesvanDoc* doc, const char* effect, wxWindow* parent)
{
    if (!doc || !doc->m_pImage || ChooseJobTarget(doc, JOB_RESAMPLE) == doc->m_pImage)
        return false;
    wxMessageBox(wxString::FromUTF8("“") + wxString::FromUTF8(effect) +
                     wxString::FromUTF8("”只能用于整张图片, 而这张图片的内容在图层里"
                                        "(动画的帧或插入的图像), 效果画不到图层上。\n"
                                        "请用 图像 › 图像调整 打开所选图层的副本, 在副本上使用它。"),
                 wxString::FromUTF8(effect), wxOK | wxICON_INFORMATION, parent);
    return true;
}

const EffectSlider* EffectSliderOf(int control)
{
    for (const EffectSlider& slider : kEffectSliders)
        if (slider.control == control)
            return &slider;
    return nullptr;
}

}  // namespace

void CMainFrame::BindEffectHub()
{
    Bind(wxEVT_USER_MESSAGE, &CMainFrame::OnSliderMoving, this, WM_SLIDER_MOVING);
    Bind(wxEVT_USER_MESSAGE, &CMainFrame::OnSliderMoved, this, WM_SLIDER_MOVED);
    Bind(wxEVT_USER_MESSAGE, &CMainFrame::OnColorizePreview, this, WM_COLORIZE_PREVIEW);
    // The brackets resize the retouch brush wherever they are typed in the main window, and
    // Enter in the crop tool goes to the view, which crops, wherever the focus is (choosing
    // the tool leaves it on the tool's own button).
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if ((key == '[' || key == ']') && CTxtzMeifuDlg::ForwardBracketKey(key))
            return;
        if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
            CTesvanDoc* doc = GetActiveDoc();
            CTesvanView* view = FirstViewOf(doc);
            if (doc && view && doc->m_nToolMode == TOOL_CROP) {
                view->CropToSelection();
                return;
            }
        }
        event.Skip();
    });
    CTesvanView::s_panels.setPickedColour = [this](COLORREF colour) { m_crSkinColor = colour; };
    CTesvanView::s_panels.setEffectCentre = [this](POINT centre) { m_ptEffectCentre = centre; };
    CTesvanView::s_panels.sliderValue = [this](int control) {
        return control == IDC_SOFTSKIN_STRENGTH ? m_nEffectValue1 : m_nEffectValue2;
    };
    CTesvanView::s_panels.retouchKey = [](int key) { return CTxtzMeifuDlg::ForwardBracketKey(key); };
    CTesvanDoc::s_layerHooks.runShadowDialog = &CYYDlg::RunForLayer;
    // Undo while an effect previews takes the preview back: the effect is cancelled.
    CPictureDoc::s_cancelEffectPreview = [this](CPictureDoc* picture) {
        auto* doc = dynamic_cast<CTesvanDoc*>(picture);
        if (!doc)
            return;
        if (m_effectDialog.get() && EffectDoc() == doc)
            CancelOpenEffect();
        else
            CancelEffect(doc);
    };
    // Read by the worker of a reduction while the effect's dialog is open; the values change
    // only by the user's hand on this thread.
    CTesvanView::s_panels.effectSettings = [this](int command, ImageJobParams& p) {
        if (command == JOB_SOFT_LIGHT) {
            p.p1 = m_nEffectValue1;
            p.p2 = m_nEffectValue2;
            p.p3 = m_nEffectValue3;
            return true;
        }
        if (command != JOB_SOFT_FOCUS && command != JOB_COLOUR_REVEAL)
            return false;
        p.p2 = m_nEffectValue1;
        p.p3 = m_ptEffectCentre.x;
        p.p4 = m_ptEffectCentre.y;
        p.p7 = m_nEffectValue2;
        p.p8 = m_nEffectValue3;
        return true;
    };
}

// Shows an effect's modeless dialog at its place, working on the document, and gives the view
// the tool the dialog works with; a dialog that cannot be made is deleted.
void CMainFrame::ShowModelessEffect(wxDialog* dialog, CTesvanDoc* doc, int tool)
{
    bool made = false;
    if (auto* effect = dynamic_cast<CTxtzEffectDlg*>(dialog))
        made = CreateModelessEffect(this, effect, doc);
    else if (auto* retouch = dynamic_cast<CTxtzMeifuDlg*>(dialog))
        made = CreateModelessEffect(this, retouch, doc);
    if (!made)
        return;
    m_effectDialog = dialog;
    doc->m_bEffectOpen = true;
    doc->SetTool(tool);
}

// The hub keeps one effect's state: an effect dialog still open is cancelled before another
// effect starts, so its preview never becomes the picture the next one starts from.
void CMainFrame::CancelOpenEffect()
{
    if (wxDialog* open = m_effectDialog.get()) {
        m_effectDialog = nullptr;
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        open->ProcessWindowEvent(cancel);
    }
    // The next effect starts from the picture the last one kept, with its own backups.
    if (CTesvanDoc* doc = GetActiveDoc())
        doc->CommitPendingEffect();
}

wxRect CMainFrame::EffectPlacement() const
{
    return m_pResourcePane ? m_pResourcePane->GetScreenRect() : wxRect();
}

bool CMainFrame::BeginEffect(CTesvanDoc*& doc, bool reduce, int followUp)
{
    doc = GetActiveDoc();
    CTesvanView* view = FirstViewOf(doc);
    if (!doc || !view || !view->HasWindow() || !doc->m_pImage)
        return false;
    // The copies are taken, and the reduction started, from the picture as no job changes it.
    std::lock_guard<std::recursive_mutex> lock(doc->m_jobMutex);
    doc->TimeOperation(0);
    m_effectDoc = doc;
    // A cancel leaves no trace: not the reduction's step nor those the dialog's tools push.
    doc->BeginTentativeChange();
    delete doc->m_pEffectBackup;
    doc->m_pEffectBackup = new PxImage(*doc->m_pImage);
    m_dSavedZoom = doc->GetZoom();
    // The old preview backup goes before the reduction, whose chained preview makes a new one.
    delete doc->m_pPreviewBackup;
    doc->m_pPreviewBackup = nullptr;
    // A layer (a frame of an animation, a photo in a design) is previewed at its own size: the
    // reduction fits the picture to the screen, not a layer to its place in it. (The effects
    // previewed by a chained job never work on a layer.)
    if (reduce && ChooseJobTarget(doc, JOB_RESAMPLE) != doc->m_pImage) {
        doc->m_bShowsEffectPreview = true;
        m_dPreviewScale = 1.0;
        // The step the reduction would have made: the effect kept is one undo step, a cancel
        // leaves none.
        doc->PushUndo();
    } else if (reduce) {
        doc->m_bShowsEffectPreview = true;
        const RECT r = view->GetImageRect();
        const int w = r.right - r.left, h = r.bottom - r.top;
        doc->SetZoom(1.0f);
        if (w > 0 && h > 0) {
            m_dPreviewScale = double(doc->m_pImage->GetWidth()) / w;
            doc->StartResampleJob(w, h, 1, followUp);
        }
    }
    doc->TimeOperation(1);
    return true;
}

void CMainFrame::RunQuickFix(int kind, int min, int max, int start)
{
    CancelOpenEffect();
    CTesvanDoc* doc = nullptr;
    if (!BeginEffect(doc, true, 0))
        return;
    m_nQuickFixKind = kind;
    CTxtzSpinDlg strip(this);
    strip.m_nMin = min;
    strip.m_nMax = max;
    strip.m_nPos = start;
    if (strip.ShowModal() != wxID_OK) {
        CancelEffect(doc);
        return;
    }
    // The final run starts from the full-size copy.
    EndPreviews(doc, m_dSavedZoom);
    if (kind >= QUICKFIX_FILL_LIGHT && kind <= QUICKFIX_SATURATION) {
        StartQuickFixJob(doc, kind, strip.m_nPos, PHASE_RESTORE_DROP);
    } else {
        delete doc->m_pEffectBackup;
        doc->m_pEffectBackup = nullptr;
        doc->UpdateViews(HINT_IMAGE_REPLACED);
    }
}

void CMainFrame::RunSoftLight()
{
    CancelOpenEffect();
    CTesvanDoc* doc = GetActiveDoc();
    if (RefusedOnLayer(doc, "柔光镜", this))
        return;
    CTxtzRuguangDlg dialog;
    dialog.m_rcPlace = EffectPlacement();
    if (doc)
        doc->m_bCommitBusy = 1;
    KeepEffectValues(*this, dialog.m_nValue);
    if (!BeginEffect(doc, true, JOB_SOFT_LIGHT)) {
        if (doc)
            doc->m_bCommitBusy = 0;
        return;
    }
    if (!dialog.CreateModal(this) || dialog.ShowModal() != wxID_OK) {
        doc->m_bCommitBusy = 0;
        CancelEffect(doc);
        return;
    }
    EndPreviews(doc, m_dSavedZoom);
    doc->m_bCommitBusy = 1;
    doc->StartSoftLightJob(int(dialog.m_nValue[0] * m_dPreviewScale), dialog.m_nValue[1], dialog.m_nValue[2],
                           PHASE_RESTORE_KEEP);
}

void CMainFrame::RunColorize()
{
    CancelOpenEffect();
    CTesvanDoc* doc = nullptr;
    if (!BeginEffect(doc, true, 0))
        return;
    // The dialog posts a preview for each colour picked; they run while it is open.
    CColorSpaceDlg dialog(this);
    dialog.m_rcPlace = EffectPlacement();
    if (dialog.ShowModal() != wxID_OK) {
        CancelEffect(doc);
        return;
    }
    EndPreviews(doc, m_dSavedZoom);
    const RGBQUAD hsl = HueAndSaturation(dialog.m_crPicked);
    doc->StartColorizeJob(1, hsl.rgbRed, hsl.rgbGreen, 100, 0, 0, 0, PHASE_RESTORE_DROP);
}

void CMainFrame::OpenSoftSkin()
{
    CancelOpenEffect();
    auto* dialog = new CTxtzRufuDlg;
    KeepEffectValues(*this, dialog->m_nValue);
    CTesvanDoc* doc = nullptr;
    if (!BeginEffect(doc, true, 0)) {
        delete dialog;
        return;
    }
    ShowModelessEffect(dialog, doc, TOOL_PICK_SCREEN_COLOR);
}

void CMainFrame::OpenSoftFocus()
{
    OpenCentredEffect(new CTxtzRujaoDlg, JOB_SOFT_FOCUS, TOOL_PICK_FOCUS_CENTER);
}

void CMainFrame::OpenColorReveal()
{
    OpenCentredEffect(new CTxtzHBCSDlg, JOB_COLOUR_REVEAL, TOOL_PICK_REVEAL_CENTER);
}

// The effects drawn around a centre: the centre starts in the middle of the picture, and the
// view's pick tool moves it.
void CMainFrame::OpenCentredEffect(CTxtzEffectDlg* dialog, int job, int pickTool)
{
    CancelOpenEffect();
    CTesvanDoc* doc = GetActiveDoc();
    CTesvanView* view = FirstViewOf(doc);
    if (!doc || !view || RefusedOnLayer(doc, job == JOB_SOFT_FOCUS ? "柔焦" : "黑白彩色显现", this)) {
        delete dialog;
        return;
    }
    doc->m_bCommitBusy = 1;
    KeepEffectValues(*this, dialog->m_nValue);
    const RECT r = view->GetImageRect();
    m_ptEffectCentre = POINT{(r.right - r.left) / 2, (r.bottom - r.top) / 2};
    if (!BeginEffect(doc, true, job)) {
        doc->m_bCommitBusy = 0;
        delete dialog;
        return;
    }
    ShowModelessEffect(dialog, doc, pickTool);
}

void CMainFrame::OpenSkinRetouch()
{
    CancelOpenEffect();
    auto* dialog = new CTxtzMeifuDlg;
    CTesvanDoc* doc = nullptr;
    if (!BeginEffect(doc, false, 0)) {
        delete dialog;
        return;
    }
    doc->m_nBrushRadius = dialog->m_nRadius;
    doc->m_nBrushStrength = dialog->m_nStrength;
    doc->UpdateBrushCursors();
    ShowModelessEffect(dialog, doc, TOOL_ZOOM);
}

CTesvanDoc* CMainFrame::EffectDoc() const
{
    return m_effectDoc.As<CTesvanDoc>();
}

void CMainFrame::EndEffect(CTesvanDoc* doc)
{
    if (doc)
        doc->m_bEffectOpen = false;
    if (!m_effectDoc.Is(doc))
        return;
    m_effectDoc.Reset();
    // Its dialog lives on until the next idle time: an effect opened meanwhile must not cancel
    // what it kept.
    m_effectDialog = nullptr;
}

void CMainFrame::CancelEffect(CTesvanDoc* doc)
{
    if (!doc)
        return;
    EndEffect(doc);
    // A preview still running would write into the picture being put back.
    CancelImageJobs(doc);
    doc->TimeOperation(0);
    doc->m_bShowsEffectPreview = false;
    if (doc->m_pEffectBackup && doc->m_pEffectBackup->IsValid() && doc->m_pImage) {
        doc->m_pImage->Copy(*doc->m_pEffectBackup);
        delete doc->m_pEffectBackup;
        doc->m_pEffectBackup = nullptr;
    }
    // The reduced copy of the preview must not come back under a later effect or picture.
    delete doc->m_pPreviewBackup;
    doc->m_pPreviewBackup = nullptr;
    doc->CancelTentativeChange();
    doc->m_bCommitBusy = 0;
    doc->SetZoom(float(m_dSavedZoom));
    doc->UpdateViews(HINT_IMAGE_REPLACED);
    doc->TimeOperation(1);
    doc->SetTool(TOOL_SELECT);
}

void CMainFrame::RunOneClick(int button)
{
    CTesvanDoc* doc = GetActiveDoc();
    if (!doc || !doc->HasPicture())
        return;
    switch (button) {
    case IDC_ADJUST_AUTO_LEVELS: doc->OnImageCommand(32891); break;
    case IDC_ADJUST_AUTO_COLOUR: doc->StartAutoColorJob(); break;
    case IDC_ADJUST_OLD_PHOTO: doc->StartColorizeJob(1, 25, 228, 31, 0, 0, 0, 0); break;
    case IDC_ADJUST_GREY: doc->OnImageCommand(32778); break;
    case IDC_ADJUST_UNDO:
        doc->Undo();
        doc->UpdateViews(HINT_IMAGE_REPLACED);
        break;
    case IDC_ADJUST_REDO:
        doc->Redo();
        doc->UpdateViews(HINT_IMAGE_REPLACED);
        break;
    default: break;
    }
}

void CMainFrame::OnSliderMoving(CUserMessageEvent& event)
{
    const int control = int(event.m_wParam);
    if (control == IDC_ZOOM_SLIDER) {
        CTesvanDoc* doc = GetActiveDoc();
        if (!doc || !doc->m_pImage)
            return;
        const float zoom = float(event.m_lParam * 0.01);
        doc->SetZoom(zoom);
        char text[32];
        std::snprintf(text, sizeof text, "%4.0f %%", zoom * 100.0);
        SetStatusText(wxString::FromUTF8(text), 2);
        doc->UpdateViews(HINT_IMAGE_REPLACED);
        return;
    }
    if (control == IDC_QUICKFIX_SLIDER && m_nQuickFixKind >= 0)
        if (CTesvanDoc* doc = EffectDoc())
            EnsurePreviewBackup(doc);
}

void CMainFrame::OnSliderMoved(CUserMessageEvent& event)
{
    const int control = int(event.m_wParam);
    const int v = int(event.m_lParam);
    if (control == IDC_QUICKFIX_SLIDER) {
        if (m_nQuickFixKind >= 0)
            if (CTesvanDoc* doc = EffectDoc()) {
                EnsurePreviewBackup(doc);
                StartQuickFixJob(doc, m_nQuickFixKind, v, PHASE_PREVIEW);
            }
        return;
    }
    const EffectSlider* slider = EffectSliderOf(control);
    if (!slider)
        return;
    this->*slider->value = v;
    CTesvanDoc* doc = EffectDoc();
    if (!doc)
        return;
    switch (slider->preview) {
    case SliderPreview::SoftLight:
        EnsurePreviewBackup(doc);
        doc->StartSoftLightJob(m_nEffectValue1, m_nEffectValue2, m_nEffectValue3, PHASE_PREVIEW);
        return;
    case SliderPreview::SoftFocus:
    case SliderPreview::ColourReveal: {
        // The strength redraws the picture step; radius and softness redraw the mask step.
        const bool mask = slider->value != &CMainFrame::m_nEffectValue1;
        auto start = slider->preview == SliderPreview::SoftFocus ? &CPictureDoc::StartSoftFocusJob
                                                                 : &CPictureDoc::StartColorRevealJob;
        (doc->*start)(m_ptEffectCentre.x, m_ptEffectCentre.y, mask ? 0 : m_nEffectValue1,
                      mask ? m_nEffectValue2 : 0, mask ? m_nEffectValue3 : 0, mask ? 6 : 5, PHASE_PREVIEW);
        return;
    }
    case SliderPreview::SoftSkin:
        break;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(doc->m_jobMutex);
        if (!doc->m_pPreviewBackup)
            doc->SavePreviewBackup();
        // A new tolerance chooses the skin again.
        if (control == IDC_SOFTSKIN_TOLERANCE && doc->m_pPreviewBackup->SelectionIsValid())
            doc->m_pPreviewBackup->SelectionDelete();
    }
    doc->StartSoftSkinJob(m_nEffectValue1, int(m_crSkinColor), m_nEffectValue2, m_nEffectValue3, PHASE_FINAL_PREVIEW);
}

void CMainFrame::OnColorizePreview(CUserMessageEvent& event)
{
    CTesvanDoc* doc = EffectDoc();
    if (!doc)
        return;
    EnsurePreviewBackup(doc);
    const RGBQUAD hsl = HueAndSaturation(COLORREF(event.m_lParam));
    doc->StartColorizeJob(1, hsl.rgbRed, hsl.rgbGreen, event.m_wParam ? 100 : 50, 0, 0, 0, PHASE_PREVIEW);
}
