// The photo-effect dialogs.
#include "CTxtzEffectDlg.h"
#include "CShadedButton.h"

#include "CBitmapSlider.h"
#include "CTesvanDoc.h"
#include "EffectDialogPlace.h"
#include "EffectHub.h"
#include "EffectIds.h"
#include "ImageJob.h"
#include "PxImage.h"
#include "Utf8Text.h"
#include "WrapText.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/stattext.h>

namespace {

// Runs the photo-effect dialogs from one shared class, with a constant table per effect giving its
// title, profile section, sliders and help. The constructor loads the three values, BuildWindow
// makes the controls, OnOK reads the sliders back, and the destructor stores the values. The
// sliders report to the hub, not to the dialog. A modal dialog just returns its result to the
// opener; a modeless one cleans up the preview, starts the full-size job through StartFinalJob and
// destroys itself. Subclasses differ in their table and in how they scale values for that job.
const char* const kFocusHelp =
    "说明: 将鼠标移动到图片上单击左键即可改变位置,可以通过上面的边沿羽化来调整过沿的过度强度.";

// Each slider row holds id, label, minimum, maximum, profile key and default. The keys repeat
// between the effects, and the section keeps them apart. They are names in stored settings: a
// changed spelling makes the value start from its default again.
const EffectDlgSpec kSoftLight = {
    "柔光镜", "TxtzRuguangDlg",
    {{IDC_SOFTLIGHT_STRENGTH, "柔化强度:", 0, 100, "qdpos", 35},
     {IDC_SOFTLIGHT_OPACITY, "透明度:", 0, 255, "tmdpos", 100},
     {IDC_SOFTLIGHT_HIGHLIGHT, "高亮:", 0, 100, "gaolianpos", 45}},
    nullptr};
const EffectDlgSpec kSoftSkin = {
    "柔肤", "TxtzRufuDlg",
    {{IDC_SOFTSKIN_STRENGTH, "柔化强度:", 0, 25, "qdpos", 20},
     {IDC_SOFTSKIN_TOLERANCE, "色彩容差:", 10, 50, "tmdpos", 15},
     {IDC_SOFTSKIN_HIGHLIGHT, "高亮:", 0, 20, "gaolianpos", 10}},
    "说明: 将鼠标移动到人脸或皮肤上单击左键,吸取皮肤色即可,可以通过上面的柔化半径来调整强度."};
const EffectDlgSpec kSoftFocus = {
    "柔焦", "TxtzRujaoDlg",
    {{IDC_SOFTFOCUS_BLUR, "高斯模糊:", 0, 255, "qdpos", 20},
     {IDC_SOFTFOCUS_RADIUS, "半径:", 0, 288, "tmdpos", 200},
     {IDC_SOFTFOCUS_FEATHER, "边沿羽化:", 0, 50, "gaoliangpos", 15}},
    kFocusHelp};
const EffectDlgSpec kColourReveal = {
    "黑白彩色显现", "TxtzHBCSDlg",
    {{IDC_REVEAL_HUE, "色相:", 0, 255, "qdpos", 0},
     {IDC_REVEAL_RADIUS, "半径:", 0, 288, "tmdpos", 200},
     {IDC_REVEAL_FEATHER, "边沿羽化:", 0, 50, "gaoliangpos", 15}},
    kFocusHelp};

wxString SectionKey(const char* section, const char* key)
{
    // The leading slash makes the path absolute, as in "/TxtzRufuDlg/qdpos", so the result does
    // not depend on the configuration's current path.
    return U("/") + U(section) + "/" + U(key);
}

// A value chosen on the displayed-size preview, for the full-size picture.
int Scaled(int value, double scale)
{
    // The cast cuts toward zero: 15 at a scale of 2.5 is 37.5 and gives 37.
    return int(value * scale);
}

}  // namespace

// The spec is kept by reference, so it must outlive the dialog, as the constant tables above do.
// The values are ready before any window exists.
CTxtzEffectDlg::CTxtzEffectDlg(const EffectDlgSpec& spec) : m_spec(spec)
{
    wxConfigBase* config = wxConfigBase::Get();
    for (int i = 0; i < 3; i++) {
        const EffectSliderSpec& s = spec.sliders[i];
        m_nValue[i] = config ? int(config->ReadLong(SectionKey(spec.section, s.key), s.def)) : s.def;
    }
}

CTxtzEffectDlg::~CTxtzEffectDlg()
{
    // Runs however the dialog ended. OnCancel does not read the sliders, so it adds no new
    // positions to what m_nValue already holds.
    if (wxConfigBase* config = wxConfigBase::Get()) {
        for (int i = 0; i < 3; i++)
            config->Write(SectionKey(m_spec.section, m_spec.sliders[i].key), long(m_nValue[i]));
        config->Flush();
    }
}

bool CTxtzEffectDlg::CreateModal(wxWindow* parent)
{
    // The flag decides later how OnOK and OnCancel finish, so it is set before the window can
    // receive a click. The caller still has to show the dialog modally.
    m_bModeless = false;
    return BuildWindow(parent);
}

bool CTxtzEffectDlg::CreateModeless(wxWindow* parent)
{
    m_bModeless = true;
    if (!BuildWindow(parent))
        return false;
    Show();
    return true;
}

bool CTxtzEffectDlg::BuildWindow(wxWindow* parent)
{
    // An empty placement rectangle means the opener gave none; the window then gets the default
    // position and 300 by 360.
    const wxPoint pos = m_rcPlace.IsEmpty() ? wxDefaultPosition : m_rcPlace.GetPosition();
    const wxSize size = m_rcPlace.IsEmpty() ? wxSize(300, 360) : m_rcPlace.GetSize();
    if (!wxDialog::Create(parent, wxID_ANY, U(m_spec.title), pos, size, wxBORDER_SIMPLE | wxSTAY_ON_TOP))
        return false;
    PlaceEffectDialog(*this, m_rcPlace);
    SetBackgroundColour(wxColour(EFFECT_BACK_GREY, EFFECT_BACK_GREY, EFFECT_BACK_GREY));
    Bind(wxEVT_BUTTON, &CTxtzEffectDlg::OnButton, this);
    Bind(wxEVT_ERASE_BACKGROUND, &CTxtzEffectDlg::OnEraseBackground, this);
    const int width = GetClientSize().x;
    const wxBitmap channel = CBitmapSlider::MakeChannelBitmap(64, 12);
    const wxBitmap thumb = CBitmapSlider::MakeThumbBitmap(9, 20);
    for (int i = 0; i < 3; i++) {
        const EffectSliderSpec& s = m_spec.sliders[i];
        // The three sliders lie at 36, 92 and 148, each with its label 20 pixels higher.
        const int top = kEffectSliderTop + i * kEffectSliderStep;
        new wxStaticText(this, wxID_ANY, U(s.label), wxPoint(kEffectSliderLeft, top - 20));
        auto* slider = new CBitmapSlider;
        slider->Create(this, s.id, wxPoint(kEffectSliderLeft, top),
                       wxSize(width - 2 * kEffectSliderLeft, kEffectSliderHeight));
        slider->SetBitmapChannel(channel);
        slider->SetBitmapThumb(thumb);
        slider->DrawFocusRect(false);
        // Moves go straight to the hub's window, which runs the previews. Without a hub the
        // sliders still work but notify nobody.
        slider->m_hNotifyWnd = EffectHub() ? EffectHub()->SliderTarget() : nullptr;
        slider->SetRange(s.min, s.max);
        slider->SetPos(m_nValue[i]);
        slider->SetMargin(1, 0, 1, 0);
        m_pSliders[i] = slider;
    }
    // This is 204, the row after the last slider. Help text pushes the buttons down by its wrapped
    // height plus 10.
    int y = kEffectSliderTop + 3 * kEffectSliderStep;
    if (m_spec.help) {
        auto* help = new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(kEffectSliderLeft, y));
        SetWrappedLabel(*help, U(m_spec.help), width - 2 * kEffectSliderLeft);
        y += help->GetSize().y + 10;
    }
    (new CShadedButton(this, wxID_OK, U("确定"), wxPoint(kEffectSliderLeft, y), wxSize(80, -1)))
        ->SetIcon(CShadedButton::Art::Tick, CShadedButton::kIconRight);
    (new CShadedButton(this, wxID_CANCEL, U("取消"), wxPoint(kEffectSliderLeft + 100, y), wxSize(80, -1)))
        ->SetIcon(CShadedButton::Art::Cross, CShadedButton::kIconRight);
    // Esc and the window's close command now act as a click on Cancel, so they pass through
    // OnButton and get the same clean-up.
    SetEscapeId(wxID_CANCEL);
    return true;
}

void CTxtzEffectDlg::OnEraseBackground(wxEraseEvent& event)
{
    wxDC* dc = event.GetDC();
    if (!dc) {
        // Without a DC there is nothing to draw on, so the default handling takes over.
        event.Skip();
        return;
    }
    dc->SetBackground(wxBrush(GetBackgroundColour()));
    dc->Clear();
}

// OK and Cancel are not skipped; otherwise wxDialog's own handlers would end the dialog a second
// time.
void CTxtzEffectDlg::OnButton(wxCommandEvent& event)
{
    if (event.GetId() == wxID_OK)
        OnOK();
    else if (event.GetId() == wxID_CANCEL)
        OnCancel();
    else
        event.Skip();
}

void CTxtzEffectDlg::OnOK()
{
    // Done for both kinds: the opener of a modal dialog reads m_nValue after it returns, and a
    // modeless one needs the values in StartFinalJob below.
    for (int i = 0; i < 3; i++)
        if (m_pSliders[i])
            m_nValue[i] = m_pSliders[i]->GetPos();
    if (!m_bModeless) {
        EndModal(wxID_OK);
        return;
    }
    CEffectHub* hub = EffectHub();
    if (CTesvanDoc* doc = Doc(); hub && doc) {
        // The previews end before their backup goes.
        CancelImageJobs(doc);
        doc->m_bShowsEffectPreview = false;
        delete doc->m_pPreviewBackup;
        // Cleared at once so that later code testing the pointer does not use the deleted picture.
        doc->m_pPreviewBackup = nullptr;
        doc->SetZoom(float(hub->SavedZoom()));
        doc->KeepTentativeChange();
        // Comes after the previews are cancelled and the tentative change is kept, so the final
        // job starts on a document no preview is still working on.
        StartFinalJob(*hub);
        doc->SetTool(TOOL_SELECT);
        hub->EndEffect(doc);
    }
    // Destroy is used instead of delete because this runs inside one of the dialog's own event
    // handlers; wx deletes the window later, when idle.
    Destroy();
}

void CTxtzEffectDlg::OnCancel()
{
    if (!m_bModeless) {
        EndModal(wxID_CANCEL);
        return;
    }
    CEffectHub* hub = EffectHub();
    if (CTesvanDoc* doc = Doc(); hub && doc) {
        // The hub takes the effect back before the selection tool returns. With no document left,
        // the dialog only goes away.
        hub->CancelEffect(doc);
        doc->SetTool(TOOL_SELECT);
    }
    Destroy();
}

CTesvanDoc* CTxtzEffectDlg::Doc() const
{
    return m_doc.As<CTesvanDoc>();
}

CTxtzRuguangDlg::CTxtzRuguangDlg() : CTxtzEffectDlg(kSoftLight)
{
}

CTxtzRufuDlg::CTxtzRufuDlg() : CTxtzEffectDlg(kSoftSkin)
{
}

// Called from OnOK only after Doc() was found non-null. The strength is scaled with the picture,
// while the tolerance and highlight are passed unscaled: at a scale of 2.5 a strength of 20
// becomes 50 and a tolerance of 15 stays 15.
void CTxtzRufuDlg::StartFinalJob(CEffectHub& hub)
{
    Doc()->StartSoftSkinJob(Scaled(m_nValue[0], hub.PreviewScale()), int(hub.SkinColour()), m_nValue[1],
                             m_nValue[2], PHASE_RESTORE_DROP);
}

CTxtzRujaoDlg::CTxtzRujaoDlg() : CTxtzEffectDlg(kSoftFocus)
{
}

void CTxtzRujaoDlg::StartFinalJob(CEffectHub& hub)
{
    // The centre, radius and feather are distances on the preview, so all of them take the same
    // factor: at 2.5 a radius of 200 becomes 500. The blur value is passed as chosen.
    const double s = hub.PreviewScale();
    Doc()->StartSoftFocusJob(Scaled(hub.EffectCentre().x, s), Scaled(hub.EffectCentre().y, s), m_nValue[0],
                              Scaled(m_nValue[1], s), Scaled(m_nValue[2], s), 8, PHASE_RESTORE_KEEP);
}

CTxtzHBCSDlg::CTxtzHBCSDlg() : CTxtzEffectDlg(kColourReveal)
{
}

void CTxtzHBCSDlg::StartFinalJob(CEffectHub& hub)
{
    // As for soft focus, the distances are scaled; the hue is not a distance and goes through
    // unchanged.
    const double s = hub.PreviewScale();
    Doc()->StartColorRevealJob(Scaled(hub.EffectCentre().x, s), Scaled(hub.EffectCentre().y, s), m_nValue[0],
                                Scaled(m_nValue[1], s), Scaled(m_nValue[2], s), 8, PHASE_RESTORE_KEEP);
}
