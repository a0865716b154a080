// The skin retouch dialog.
#include "CTxtzMeifuDlg.h"
#include "CShadedButton.h"

#include "CBitmapSlider.h"
#include "CTesvanDoc.h"
#include "EffectDialogPlace.h"
#include "EffectHub.h"
#include "EffectIds.h"
#include "PxImage.h"
#include "UserMessage.h"
#include "Utf8Text.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <algorithm>

namespace {

// Runs the modeless skin retouch dialog, which picks the brush or view tool of a document and sets
// its brush radius and strength. The user paints in the document itself; the dialog only changes
// the document's tool mode and brush fields. Sliders post messages to the dialog, and the bracket
// keys end in the same handler, so document, cursors and preview circle stay in step. OK drops the
// backup and keeps the painting, Cancel has the hub take it back, and both destroy the window. The
// destructor stores radius and strength.
constexpr const char* kConfigSection = "/TxtzMeifuDlg/";

// Ties a toggle button to the tool mode that OnTool gives the document when it is clicked.
struct ToolSpec {
    int id;
    const char* caption;
    const char* tip;
    int mode;
};

// In the order the buttons are made; 1165 "放大" starts checked.
const ToolSpec kTools[6] = {
    {IDC_RETOUCH_REDEYE, "去红眼", "去红眼", TOOL_BRUSH_REDEYE},
    {IDC_RETOUCH_SPOT, "去  斑", "去斑", TOOL_BRUSH_SPOT},
    {IDC_RETOUCH_SMOOTH, "磨  皮", "柔化", TOOL_BRUSH_SMOOTH},
    {IDC_RETOUCH_ZOOM_IN, "放  大", "放大,双击:实际像素视图", TOOL_ZOOM},
    {IDC_RETOUCH_ZOOM_OUT, "缩  小", "缩小", TOOL_ZOOM_OUT},
    {IDC_RETOUCH_PAN, "平  移", "平移,双击:屏幕大小视图", TOOL_PAN},
};

// The radius preview: a circle centred here, its repaint rectangle around it.
const wxPoint kPreviewCentre(138, 200);
// Reaches 100 pixels from the centre each way (138 - 38 and 200 - 100), which matches the radius
// slider's maximum of 100.
const wxRect kPreviewRect(38, 100, 200, 200);
constexpr int kPreviewLimit = 200;

}  // namespace

// The dialog that bracket keys are forwarded to: set once its window exists, cleared by its
// destructor, null in between.
CTxtzMeifuDlg* CTxtzMeifuDlg::s_pOpen = nullptr;

CTxtzMeifuDlg::CTxtzMeifuDlg()
{
    // With no configuration object both members keep their initial values; with one, a missing
    // entry gives 9 and 30.
    if (wxConfigBase* config = wxConfigBase::Get()) {
        m_nRadius = int(config->ReadLong(wxString(kConfigSection) + "qdpos", 9));
        m_nStrength = int(config->ReadLong(wxString(kConfigSection) + "tmdpos", 30));
    }
}

CTxtzMeifuDlg::~CTxtzMeifuDlg()
{
    // The test matters when a newer dialog has opened before this one is deleted: the newer one's
    // pointer must survive.
    if (s_pOpen == this)
        s_pOpen = nullptr;
    if (wxConfigBase* config = wxConfigBase::Get()) {
        config->Write(wxString(kConfigSection) + "qdpos", long(m_nRadius));
        config->Write(wxString(kConfigSection) + "tmdpos", long(m_nStrength));
        config->Flush();
    }
}

bool CTxtzMeifuDlg::CreateModeless(wxWindow* parent)
{
    const wxPoint pos = m_rcPlace.IsEmpty() ? wxDefaultPosition : m_rcPlace.GetPosition();
    const wxSize size = m_rcPlace.IsEmpty() ? wxSize(300, 520) : m_rcPlace.GetSize();
    if (!wxDialog::Create(parent, wxID_ANY, U("美肤"), pos, size, wxBORDER_SIMPLE | wxSTAY_ON_TOP))
        return false;
    PlaceEffectDialog(*this, m_rcPlace);
    // Set only after the window was made, so a failed creation never becomes the target of
    // forwarded keys.
    s_pOpen = this;
    SetBackgroundColour(wxColour(EFFECT_BACK_GREY, EFFECT_BACK_GREY, EFFECT_BACK_GREY));
    const int width = GetClientSize().x;
    const wxBitmap channel = CBitmapSlider::MakeChannelBitmap(64, 12);
    const wxBitmap thumb = CBitmapSlider::MakeThumbBitmap(9, 20);
    // Makes a label and, 20 pixels below it, a slider from 0 to max. It captures by reference and
    // is used only within this method.
    auto slider = [&](int id, const char* label, int max, int pos, int top) {
        new wxStaticText(this, wxID_ANY, U(label), wxPoint(12, top - 20));
        auto* s = new CBitmapSlider;
        s->Create(this, id, wxPoint(12, top), wxSize(width - 24, 24));
        s->SetBitmapChannel(channel);
        s->SetBitmapThumb(thumb);
        s->DrawFocusRect(false);
        // The sliders report to this dialog itself, which passes the values on to the document in
        // OnSliderMoved.
        s->m_hNotifyWnd = this;
        s->SetRange(0, max);
        s->SetPos(pos);
        s->SetMargin(1, 0, 1, 0);
        return s;
    };
    // The tools sit in two rows of three above the sliders; the preview circle below them.
    for (int i = 0; i < 6; i++) {
        const ToolSpec& t = kTools[i];
        // Column is i % 3 and row is i / 3, so button 4 lies at x = 12 + 90 = 102 and y = 10 + 36
        // = 46.
        auto* button = new wxToggleButton(this, t.id, U(t.caption), wxPoint(12 + (i % 3) * 90, 10 + (i / 3) * 36),
                                          wxSize(84, 30));
        button->SetToolTip(U(t.tip));
        m_pTools[i] = button;
    }
    m_pRadius = slider(IDC_RETOUCH_RADIUS, "光标半径:", 100, m_nRadius, 330);
    m_pStrength = slider(IDC_RETOUCH_STRENGTH, "柔化强度:", 60, m_nStrength, 386);
    (new CShadedButton(this, wxID_OK, U("确定"), wxPoint(12, 430), wxSize(80, -1)))
        ->SetIcon(CShadedButton::Art::Tick, CShadedButton::kIconRight);
    (new CShadedButton(this, wxID_CANCEL, U("取消"), wxPoint(112, 430), wxSize(80, -1)))
        ->SetIcon(CShadedButton::Art::Cross, CShadedButton::kIconRight);
    // This only shows the button as pressed. SetValue raises no event, so OnTool does not run and
    // the document's tool is not changed here.
    CheckOnly(IDC_RETOUCH_ZOOM_IN);

    Bind(wxEVT_USER_MESSAGE, &CTxtzMeifuDlg::OnSliderMoved, this, WM_SLIDER_MOVED);
    // Messages sent during a drag are taken and dropped, so document and circle change only on the
    // moved message.
    Bind(wxEVT_USER_MESSAGE, [](CUserMessageEvent&) {}, WM_SLIDER_MOVING);
    Bind(wxEVT_TOGGLEBUTTON, &CTxtzMeifuDlg::OnTool, this);
    Bind(wxEVT_BUTTON, &CTxtzMeifuDlg::OnButton, this);
    Bind(wxEVT_CHAR_HOOK, &CTxtzMeifuDlg::OnCharHook, this);
    Bind(wxEVT_PAINT, &CTxtzMeifuDlg::OnPaint, this);
    // A double click on these two has its own meaning, so it is caught on the button itself; mouse
    // events do not travel up to the dialog.
    for (int id : {IDC_RETOUCH_ZOOM_IN, IDC_RETOUCH_PAN})
        if (wxWindow* button = FindWindow(id))
            button->Bind(wxEVT_LEFT_DCLICK, [this, id](wxMouseEvent&) { OnToolDoubleClick(id); });
    Show();
    return true;
}

bool CTxtzMeifuDlg::ForwardBracketKey(int key)
{
    // False tells the caller that no retouch dialog is open and the key was not used.
    if (!s_pOpen)
        return false;
    s_pOpen->OnBracketKey(key);
    return true;
}

void CTxtzMeifuDlg::CheckOnly(int id)
{
    // Goes through all six, so checking one button also releases the others.
    for (wxToggleButton* button : m_pTools)
        if (button)
            button->SetValue(button->GetId() == id);
}

void CTxtzMeifuDlg::OnTool(wxCommandEvent& event)
{
    CTesvanDoc* const doc = Doc();
    const int id = event.GetId();
    auto* button = dynamic_cast<wxToggleButton*>(event.GetEventObject());
    // Radio behaviour: a click never leaves the group without a checked tool.
    CheckOnly(id);
    if (!doc)
        return;
    for (const ToolSpec& t : kTools) {
        if (t.id != id)
            continue;
        // The mode is compared before SetTool changes it: a click on zoom or pan while that tool
        // is already active changes the view, to actual size or to fit the window, whereas the
        // first click only selects the tool.
        if (id == IDC_RETOUCH_ZOOM_IN && doc->m_nToolMode == TOOL_ZOOM) {
            doc->OnViewActualSize();
        } else if (id == IDC_RETOUCH_PAN && doc->m_nToolMode == TOOL_PAN) {
            doc->FitZoomToWindow();
            doc->UpdateViews(HINT_IMAGE_REPLACED);
        }
        if (button || id >= IDC_RETOUCH_ZOOM_IN)
            doc->SetTool(t.mode);
    }
}

void CTxtzMeifuDlg::OnToolDoubleClick(int id)
{
    CTesvanDoc* const doc = Doc();
    if (!doc)
        return;
    // The tool is set outright here, so the result does not depend on which tool was active before
    // the double click.
    CheckOnly(id);
    if (id == IDC_RETOUCH_ZOOM_IN) {
        doc->SetTool(TOOL_ZOOM);
        doc->OnViewActualSize();
    } else {
        doc->SetTool(TOOL_PAN);
        doc->FitZoomToWindow();
        doc->UpdateViews(HINT_IMAGE_REPLACED);
    }
}

void CTxtzMeifuDlg::OnSliderMoved(CUserMessageEvent& event)
{
    CTesvanDoc* const doc = Doc();
    if (!doc)
        return;
    // The message carries the slider's id in m_wParam and its position in m_lParam.
    const int v = int(event.m_lParam);
    if (int(event.m_wParam) == IDC_RETOUCH_RADIUS) {
        doc->m_nBrushRadius = v;
        m_nRadius = v;
        // The cursors are updated after the new radius is in the document. Strength has no such
        // step, since the preview circle shows the radius alone.
        doc->UpdateBrushCursors();
        RefreshPreview();
    } else if (int(event.m_wParam) == IDC_RETOUCH_STRENGTH) {
        doc->m_nBrushStrength = v;
        m_nStrength = v;
    }
}

void CTxtzMeifuDlg::RefreshPreview()
{
    // Only marks the area for repainting; the circle is drawn when OnPaint runs.
    RefreshRect(kPreviewRect, true);
}

void CTxtzMeifuDlg::OnPaint(wxPaintEvent&)
{
    // The paint DC is made before the early return because a paint handler must create one, or the
    // system may keep asking for the same repaint.
    wxPaintDC dc(this);
    if (!m_pRadius)
        return;
    // Reads the slider rather than the stored value, so the circle follows the slider whatever
    // caused the repaint.
    m_nRadius = m_pRadius->GetPos();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawCircle(kPreviewCentre, std::min(m_nRadius, kPreviewLimit));
}

void CTxtzMeifuDlg::OnBracketKey(int key)
{
    CTesvanDoc* const doc = Doc();
    if (!doc)
        return;
    int& radius = doc->m_nBrushRadius;
    // The reference writes straight into the document. Steps of 2 stop at 2 and 100: '[' takes 3
    // to 2, and ']' takes 99 to 100. Any key other than '[' enlarges, so callers must pass only
    // the two brackets.
    radius = key == '[' ? std::max(radius - 2, 2) : std::min(radius + 2, 100);
    if (m_pRadius)
        m_pRadius->SetPos(radius);
    // Posting the slider's own message leaves the stored radius, the cursors and the circle to
    // OnSliderMoved, as after a drag.
    PostUserMessage(this, WM_SLIDER_MOVED, IDC_RETOUCH_RADIUS, radius);
}

// Every key that reaches the dialog while it works on a document is its own.
void CTxtzMeifuDlg::OnCharHook(wxKeyEvent& event)
{
    CTesvanDoc* const doc = Doc();
    if (!doc) {
        // Without a document the key gets wx's normal dialog handling, in which Esc can still
        // close the window.
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    // A key that matches neither branch ends here without Skip, so while a document is attached
    // neither Esc nor Enter reaches the dialog's default handling.
    if (key == '[' || key == ']')
        OnBracketKey(key);
    // Ctrl+Z takes the retouch back, as in every effect dialog.
    else if (key == 'Z' && event.GetModifiers() == wxMOD_CONTROL)
        OnCancel();
}

void CTxtzMeifuDlg::OnButton(wxCommandEvent& event)
{
    if (event.GetId() == wxID_OK)
        OnOK();
    else if (event.GetId() == wxID_CANCEL)
        OnCancel();
    else
        event.Skip();
}

void CTxtzMeifuDlg::OnOK()
{
    CTesvanDoc* const doc = Doc();
    // The sliders are read even when hub or document is missing, because the destructor stores
    // these members.
    if (m_pRadius)
        m_nRadius = m_pRadius->GetPos();
    if (m_pStrength)
        m_nStrength = m_pStrength->GetPos();
    CEffectHub* hub = EffectHub();
    if (hub && doc) {
        // What was painted stays; the copy taken at opening is no longer needed.
        delete doc->m_pEffectBackup;
        doc->m_pEffectBackup = nullptr;
        // Makes the painting permanent before EndEffect, which comes last, after zoom, views and
        // tool are back to normal.
        doc->KeepTentativeChange();
        doc->SetZoom(float(hub->SavedZoom()));
        doc->UpdateViews(HINT_IMAGE_REPLACED);
        doc->SetTool(TOOL_SELECT);
        hub->EndEffect(doc);
    }
    Destroy();
}

void CTxtzMeifuDlg::OnCancel()
{
    CTesvanDoc* const doc = Doc();
    CEffectHub* hub = EffectHub();
    if (hub && doc) {
        // The effect is taken back first, so the redraw at the end shows the restored picture at
        // the zoom saved by the hub.
        hub->CancelEffect(doc);
        doc->SetTool(TOOL_SELECT);
        doc->SetZoom(float(hub->SavedZoom()));
        doc->UpdateViews(HINT_IMAGE_REPLACED);
    }
    Destroy();
}

CTesvanDoc* CTxtzMeifuDlg::Doc() const
{
    // Looked up on each call instead of being kept, so every handler tests the result for null
    // before using it.
    return m_doc.As<CTesvanDoc>();
}
