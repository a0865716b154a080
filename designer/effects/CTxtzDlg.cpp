// The adjustment panel.
#include "CTxtzDlg.h"

#include "CShadedButton.h"
#include "CTesvanDoc.h"
#include "DialogClickThrough.h"
#include "EffectHub.h"
#include "EffectIds.h"
#include "PxImage.h"
#include "ShellServices.h"
#include "Utf8Text.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>

#include <mutex>

namespace {

// Fills the adjustment panel from tables of buttons and sends each click to the effect hub. One
// handler serves all the buttons: ids in the quick-fix table open the strip with that row's
// limits, a few ids have their own effect, OK and Cancel end the adjust document, and the rest run
// as one-click corrections. The panel holds no picture state; the hub supplies the active
// document. Applying copies that document's picture into the source document under the source's
// job mutex, then closes the adjust document.
struct TextButton {
    int id;
    const char* text;
};

const TextButton kTextButtons[] = {
    {IDC_ADJUST_AUTO_LEVELS, "手气不错"}, {IDC_ADJUST_FILL_LIGHT, "补光"},  {IDC_ADJUST_HIGHLIGHT, "高亮"},
    {IDC_ADJUST_DARKEN, "暗度"},          {IDC_ADJUST_CONTRAST, "对比度"}, {IDC_ADJUST_SATURATION, "饱和度"},
    {IDC_ADJUST_SHADOW, "阴影"},          {IDC_ADJUST_AUTO_COLOUR, "自动颜色"}, {IDC_ADJUST_UNDO, "撤消"},
    {IDC_ADJUST_REDO, "恢复"},
};

// The tip serves as the button's text, and the colour is packed as 0xRRGGBB for Swatch.
struct PictureButton {
    int id;
    const char* tip;
    unsigned colour;   // the picture's tint
};

// In the order the panel skins them.
const PictureButton kPictureButtons[] = {
    {IDC_ADJUST_OLD_PHOTO, "褐色(旧相片)", 0x8B5A2B},  {IDC_ADJUST_SOFT_FOCUS, "柔焦", 0x6A8FD0},
    {IDC_ADJUST_SKIN_RETOUCH, "美肤", 0xE8B09A},       {IDC_ADJUST_COLOUR_REVEAL, "黑白彩色显现", 0x909090},
    {IDC_ADJUST_FILM_GRAIN, "胶片颗粒", 0x505050},     {IDC_ADJUST_GREY, "黑白", 0x202020},
    {IDC_ADJUST_COLORIZE, "着色", 0x40A060},           {IDC_ADJUST_SOFT_LIGHT, "柔光镜", 0xF0E080},
    {IDC_ADJUST_SOFT_SKIN, "柔肤", 0xF0C8B0},
};

// One row per correction that needs a strength: the button, the hub's kind, and the limits and
// starting position of the strip.
struct QuickFix {
    int id, kind, min, max, start;
};

// Five of the six rows start at 0, whether that is the low end or the middle of a range such as
// -100 to 100. Fill light runs from 100 to 500 and starts at its minimum.
const QuickFix kQuickFixes[] = {
    {IDC_ADJUST_FILL_LIGHT, QUICKFIX_FILL_LIGHT, 100, 500, 100},
    {IDC_ADJUST_HIGHLIGHT, QUICKFIX_HIGHLIGHT, 0, 100, 0},
    {IDC_ADJUST_DARKEN, QUICKFIX_DARKEN, 0, 50, 0},
    {IDC_ADJUST_CONTRAST, QUICKFIX_CONTRAST, -100, 100, 0},
    {IDC_ADJUST_SATURATION, QUICKFIX_SATURATION, -100, 100, 0},
    {IDC_ADJUST_SHADOW, QUICKFIX_SHADOW, 0, 100, 0},
};

// Makes a 20 by 20 square of the colour with a black frame. The shifts take red from the top byte:
// 0x8B5A2B gives red 0x8B, green 0x5A and blue 0x2B.
wxBitmap Swatch(unsigned colour)
{
    wxBitmap bitmap(20, 20);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF)));
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, 20, 20);
    // The bitmap must be out of the DC before it is handed on, since a bitmap still selected into
    // a DC may not be usable elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

bool CTxtzDlg::Create(wxWindow* parent, int id)
{
    // The constructor makes no window, so the children can be added only after this succeeds.
    if (!wxPanel::Create(parent, id))
        return false;
    // The panels of the designer paint their background RGB(231,231,231).
    SetBackgroundColour(wxColour(EFFECT_BACK_GREY, EFFECT_BACK_GREY, EFFECT_BACK_GREY));
    auto* texts = new wxGridSizer(2, 4, 4);
    for (const TextButton& b : kTextButtons)
        texts->Add(new wxButton(this, b.id, U(b.text)), 0, wxEXPAND);
    // The picture buttons carry their tool tip as their text, so that a screen reader names
    // them. They show no tip besides: it would only repeat the text, and it lies over the
    // button below, whose click it would take while the pointer rests (after an effect dialog
    // over the page closes, say).
    auto* pictures = new wxGridSizer(2, 4, 4);
    for (const PictureButton& b : kPictureButtons) {
        auto* button = new wxButton(this, b.id, U(b.tip));
        button->SetBitmap(Swatch(b.colour));
        // The hidden button keeps its id and its place in the table, but a sizer gives no cell to
        // a hidden window, so the next picture moves up into the gap.
        if (b.id == IDC_ADJUST_FILM_GRAIN)
            button->Hide();
        pictures->Add(button, 0, wxEXPAND);
    }
    // This button is in no sizer and stays hidden; it exists as a child with its id only.
    auto* hidden = new wxButton(this, IDC_ADJUST_COLOUR_BALANCE, U("色彩平衡"));
    hidden->Hide();
    auto* ends = new wxBoxSizer(wxHORIZONTAL);
    auto* apply = new CShadedButton(this, wxID_OK, U("应用"));
    auto* cancel = new CShadedButton(this, wxID_CANCEL, U("取消"));
    apply->SetIcon(CShadedButton::Art::Tick, CShadedButton::kIconRight);
    cancel->SetIcon(CShadedButton::Art::Cross, CShadedButton::kIconRight);
    ends->Add(apply, 1, wxRIGHT, 4);
    ends->Add(cancel, 1);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(texts, 0, wxALL | wxEXPAND, 6);
    top->Add(pictures, 0, wxALL | wxEXPAND, 6);
    top->Add(ends, 0, wxALL | wxEXPAND, 6);
    SetSizer(top);
    // Button events travel up from child to parent, so this one binding catches every button made
    // above, and a new table row needs no binding of its own.
    Bind(wxEVT_BUTTON, &CTxtzDlg::OnButton, this);
    DialogClickThrough::Watch();
    return true;
}

void CTxtzDlg::OnButton(wxCommandEvent& event)
{
    CEffectHub* hub = EffectHub();
    if (!hub)
        return;
    // The effect dialogs lie over this page: a double-clicked 确定 or 取消 is one click.
    if (DialogClickThrough::FollowsDialogClick())
        return;
    const int id = event.GetId();
    // The table is searched before the switch, so an id listed in it never reaches the cases
    // below.
    for (const QuickFix& q : kQuickFixes)
        if (q.id == id) {
            hub->RunQuickFix(q.kind, q.min, q.max, q.start);
            return;
        }
    switch (id) {
    case IDC_ADJUST_SOFT_LIGHT: hub->RunSoftLight(); break;
    case IDC_ADJUST_COLORIZE: hub->RunColorize(); break;
    case IDC_ADJUST_SOFT_SKIN: hub->OpenSoftSkin(); break;
    case IDC_ADJUST_SOFT_FOCUS: hub->OpenSoftFocus(); break;
    case IDC_ADJUST_COLOUR_REVEAL: hub->OpenColorReveal(); break;
    case IDC_ADJUST_SKIN_RETOUCH: hub->OpenSkinRetouch(); break;
    case wxID_OK: EndAdjustDocument(true); break;
    case wxID_CANCEL:
        hub->ShowResourcePage(PAGE_MATERIALS);
        EndAdjustDocument(false);
        break;
    // Ids without a case, such as auto levels, grey, undo and redo, go to the hub as they are.
    default: hub->RunOneClick(id); break;
    }
}

void CTxtzDlg::EndAdjustDocument(bool apply)
{
    CEffectHub* hub = EffectHub();
    if (!hub)
        return;
    // The page changes back before the checks, so this happens even when there is no adjust
    // document to end.
    hub->ShowResourcePage(PAGE_MATERIALS);
    CTesvanDoc* doc = hub->GetActiveDoc();
    // A document counts as an adjust document only with a source and either a layer number from 0
    // up or the whole-image marker. Others are left open and untouched.
    if (!doc || !doc->m_pSourceDoc || (doc->m_nSourceLayer < 0 && doc->m_nSourceLayer != SOURCE_WHOLE_IMAGE))
        return;
    CPictureDoc* source = doc->m_pSourceDoc;
    if (apply && source->m_pImage && doc->m_pImage) {
        PxImage* picture = source->m_pImage;
        const int index = doc->m_nSourceLayer;
        // Layer 2 of a three-layer source picks that layer. The whole-image marker, or a number
        // the picture no longer has, picks the picture itself.
        PxImage* target = index >= 0 && picture->GetNumLayers() > index ? picture->GetLayer(index) : picture;
        if (target && target->IsValid()) {
            // The source's jobs must not run while its layer is replaced.
            std::lock_guard<std::recursive_mutex> lock(source->m_jobMutex);
            source->TimeOperation(0);
            int left = 0, top = 0;
            // Position, shown size and zoom are read before Copy and put back after it, so the new
            // pixels appear where the old ones stood.
            target->GetLeftTop(left, top);
            const int width = target->GetInfo().nShowWidth, height = target->GetInfo().nShowHeight;
            const double zoom = target->GetShowZoom();
            target->Copy(*doc->m_pImage, true, true, true, false, false);
            target->SetLeftTop(left, top, width, height);
            target->SetShowZoom(zoom);
            // This closes the pair opened by TimeOperation(0); the replacement has to stay between
            // the two calls, and the views are told only once it is complete.
            source->TimeOperation(1);
            source->UpdateViews(HINT_IMAGE_REPLACED);
        }
    }
    doc->CloseDocument();
}
