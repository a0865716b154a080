/*
 * Turns the working picture's alpha into a matte in steps, with the editor's alpha backup as the
 * common baseline. A release of a separator slider puts the baseline back and applies its one
 * level, so moves do not add up; the next button keeps the resulting mask, restores the baseline
 * and unlocks the following step. The last step combines the two kept masks. The step handlers
 * first ask Busy, because a run's worker thread may be writing the same picture and backup.
 */
#include "CAlphaSetion.h"

#include "CKTDlg.h"
#include "CKTView.h"
#include "CutoutAlpha.h"
#include "PxImage.h"
#include "Utf8Text.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace {

enum { IDC_GREY = 1181, IDC_BLACK = 1179, IDC_WHITE = 1180, IDC_NEXT1 = 1031, IDC_NEXT2 = 1032, IDC_NEXT3 = 1033,
       IDC_GENERATE = 1030, IDC_BLACK_LABEL = 1183, IDC_WHITE_LABEL = 1184, IDC_GENERATE_LABEL = 1185 };

}  // namespace

CAlphaSetion::CAlphaSetion(CKTDlg* editor) : CDlgEx(414, editor), m_pEditor(editor)
{
    m_strTemplateTitle = U("Alpha 调整");
    m_nTemplateStyle = wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU;
}

CAlphaSetion::~CAlphaSetion() = default;

// Dragging acts only on release, since a handler reworks the whole picture; the slider event
// counts only while the left button is up, which lets the keyboard through. One release may call
// the handler more than once, and the result stays the same because each handler starts again from
// a saved state.
wxSlider* CAlphaSetion::AddSlider(wxSizer* sizer, int id, int max, int value, bool enabled,
                                  void (CAlphaSetion::*handler)())
{
    auto* slider = new wxSlider(this, id, value, 0, max, wxDefaultPosition, wxSize(220, -1));
    slider->Enable(enabled);
    auto released = [this, handler](wxEvent&) { (this->*handler)(); };
    slider->Bind(wxEVT_SCROLL_THUMBRELEASE, released);
    slider->Bind(wxEVT_SCROLL_CHANGED, released);
    slider->Bind(wxEVT_SLIDER, [this, handler](wxCommandEvent&) {
        if (!wxGetMouseState().LeftIsDown())
            (this->*handler)();
    });
    sizer->Add(slider, 0, wxALIGN_CENTER_VERTICAL);
    return slider;
}

bool CAlphaSetion::OnInitDialog()
{
    SetBackgroundColour(wxColour(231, 231, 231));
    auto* grid = new wxFlexGridSizer(3, 6, 8);
    auto step = [&](int id, const char* text, bool enabled) {
        auto* label = new wxStaticText(this, id, U(text));
        label->Enable(enabled);
        grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
        return label;
    };
    auto next = [&](int id, const char* text, bool enabled, void (CAlphaSetion::*handler)()) {
        auto* button = new wxButton(this, id, U(text));
        button->Enable(enabled);
        button->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
        grid->Add(button);
        return button;
    };
    step(wxID_ANY, "第一步  滤色:", true);
    m_pGrey = AddSlider(grid, IDC_GREY, 150, 30, true, &CAlphaSetion::OnGreyReleased);
    next(IDC_NEXT1, "下一步", true, &CAlphaSetion::OnNext1);
    m_pBlackLabel = step(IDC_BLACK_LABEL, "第二步  调整黑色分隔线:\n生成黑色区域(透明区域)", false);
    m_pBlack = AddSlider(grid, IDC_BLACK, 80, 0, false, &CAlphaSetion::OnBlackReleased);
    m_pNext2 = next(IDC_NEXT2, "下一步", false, &CAlphaSetion::OnNext2);
    m_pWhiteLabel = step(IDC_WHITE_LABEL, "第三步  调整白色分隔线:\n生成白色区域(显示区域)", false);
    m_pWhite = AddSlider(grid, IDC_WHITE, 255, 100, false, &CAlphaSetion::OnWhiteReleased);
    m_pNext3 = next(IDC_NEXT3, "下一步", false, &CAlphaSetion::OnNext3);
    m_pGenerateLabel = step(IDC_GENERATE_LABEL, "第四步  自动生成:", false);
    m_pGenerate = next(IDC_GENERATE, "生成预览效果", false, &CAlphaSetion::OnGenerate);
    grid->AddSpacer(1);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, U("确定")), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("取消")));
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(grid, 0, wxALL, 10);
    box->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(box);
    // Taken before a step can alter the picture; the grey slider returns to it.
    if (const PxImage* working = Working())
        m_pSnapshot = std::make_unique<PxImage>(*working);
    CentreOnParent();
    return true;
}

PxImage* CAlphaSetion::Working() const
{
    PxImage* working = m_pEditor->GetCanvas()->GetWorking();
    return working && working->IsValid() ? working : nullptr;
}

// False also promises a valid working picture, so the handlers may dereference Working() right
// after it.
bool CAlphaSetion::Busy() const
{
    return m_pEditor->IsRunning() || !Working();
}

// A negative mode keeps the present view and only rebuilds it.
void CAlphaSetion::Redraw(int viewMode)
{
    if (viewMode >= 0)
        m_pEditor->GetCanvas()->SetViewMode(viewMode);
    else
        m_pEditor->GetCanvas()->Rebuild();
}

void CAlphaSetion::OnGreyReleased()
{
    if (Busy())
        return;
    // Held by reference because the assignment below replaces the canvas's picture itself; a
    // pointer taken from Working() before it would dangle.
    std::unique_ptr<PxImage>& working = m_pEditor->GetCanvas()->WorkingSlot();
    // Every move starts from the picture as it was when the panel opened.
    if (!m_pSnapshot)
        m_pSnapshot = std::make_unique<PxImage>(*working);
    else
        working = std::make_unique<PxImage>(*m_pSnapshot);
    cutout::GreyKeyPixels(*working, m_pEditor->GetCanvas()->m_crKey, m_pGrey->GetValue());
    Redraw(-1);
}

// The greyed picture's alpha becomes the baseline that steps two and three restore before each
// change.
void CAlphaSetion::OnNext1()
{
    if (Busy())
        return;
    m_pEditor->SaveAlphaBackup();
    m_pBlackLabel->Enable();
    m_pNext2->Enable();
    m_pBlack->Enable();
    Redraw(CKTView::VIEW_MASK);
}

void CAlphaSetion::OnBlackReleased()
{
    if (Busy())
        return;
    PxImage& working = *Working();
    // Without this, moving from 60 back to 20 would work on the mask already cut at 60.
    cutout::RestoreAlpha(working, m_pEditor->AlphaBackup());
    cutout::ApplyAlphaLevels(working, m_pEditor->GetCanvas()->m_crKey, 1, m_pBlack->GetValue(), 0);
    Redraw(-1);
}

void CAlphaSetion::OnNext2()
{
    if (Busy())
        return;
    PxImage& working = *Working();
    // The mask has to be copied before the restore below wipes the black step's result.
    if (working.AlphaIsValid())
        m_blackMask = cutout::CopyAlpha(working);
    // Step three starts from the result of step one again.
    cutout::RestoreAlpha(working, m_pEditor->AlphaBackup());
    m_pWhiteLabel->Enable();
    m_pNext3->Enable();
    m_pWhite->Enable();
    Redraw(CKTView::VIEW_MASK);
}

void CAlphaSetion::OnWhiteReleased()
{
    if (Busy())
        return;
    PxImage& working = *Working();
    // If the backup cannot be put back, the present alpha becomes the new baseline for later
    // moves.
    if (!cutout::RestoreAlpha(working, m_pEditor->AlphaBackup()))
        m_pEditor->SaveAlphaBackup();
    cutout::ApplyAlphaLevels(working, m_pEditor->GetCanvas()->m_crKey, 2, m_pWhite->GetValue(), 255);
    Redraw(-1);
}

void CAlphaSetion::OnNext3()
{
    if (Busy())
        return;
    PxImage& working = *Working();
    if (working.AlphaIsValid())
        m_whiteMask = cutout::CopyAlpha(working);
    cutout::RestoreAlpha(working, m_pEditor->AlphaBackup());
    m_pGenerateLabel->Enable();
    m_pGenerate->Enable();
    Redraw(CKTView::VIEW_TRANSPARENT);
}

void CAlphaSetion::OnGenerate()
{
    // The black mask exists only once step two was finished with a valid alpha.
    if (Busy() || m_blackMask.empty())
        return;
    cutout::GenerateMatte(*Working(), m_blackMask, m_whiteMask);
    Redraw(CKTView::VIEW_TRANSPARENT);
}

void CAlphaSetion::OnOK()
{
    // Makes the panel's result the state from which the editor's threshold clean-up starts; during
    // a run the backup belongs to the worker.
    if (!m_pEditor->IsRunning())
        m_pEditor->SaveAlphaBackup();
    Destroy();
}

void CAlphaSetion::OnCancel()
{
    // The working picture keeps what the steps did.
    Destroy();
}
