// The colour table dialog.
#include "CColorTableDlg.h"

#include "CColorSelectorWnd.h"
#include "CColorSliderWnd.h"
#include "CColorWellWnd.h"
#include "ColorConversions.h"
#include "Utf8Text.h"

#include <algorithm>
#include <cstdlib>

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Ties a colour field, a channel slider, a well and seven text edits together so that they show
// one colour. An edit handler parses its text and gives the colour to the field; the field's
// announcement reaches the well, which calls UpdateDisplay, and that writes the edits and tells
// the owner. One guard flag for each group of edits keeps this round trip from rewriting the text
// being typed. The constructor makes the controls, but OnInitDialog links them and applies the
// start colour, so the colour and m_nTarget have to be set before the dialog is shown.
wxBEGIN_EVENT_TABLE(CColorTableDlg, wxDialog)
    EVT_INIT_DIALOG(CColorTableDlg::OnInitDialogEvent)
    EVT_RADIOBUTTON(wxID_ANY, CColorTableDlg::OnModeButton)
    EVT_TEXT(CColorTableDlg::IDC_EDIT_R, CColorTableDlg::OnRgbChange)
    EVT_TEXT(CColorTableDlg::IDC_EDIT_G, CColorTableDlg::OnRgbChange)
    EVT_TEXT(CColorTableDlg::IDC_EDIT_B, CColorTableDlg::OnRgbChange)
    EVT_TEXT(CColorTableDlg::IDC_EDIT_H, CColorTableDlg::OnHsvChange)
    EVT_TEXT(CColorTableDlg::IDC_EDIT_S, CColorTableDlg::OnHsvChange)
    EVT_TEXT(CColorTableDlg::IDC_EDIT_V, CColorTableDlg::OnHsvChange)
    EVT_TEXT(CColorTableDlg::IDC_EDIT_HEX, CColorTableDlg::OnHexChange)
wxEND_EVENT_TABLE()

namespace {

const wxSize kFieldSize(262, 262);
const wxSize kSliderSize(38, 262);
const wxSize kWellSize(72, 44);

// An edit's text as the C library reads a number: its leading number, 0 when there is none.
long IntOf(const wxTextCtrl* edit)
{
    return std::strtol(edit->GetValue().utf8_string().c_str(), nullptr, 10);
}

double RealOf(const wxTextCtrl* edit)
{
    return std::strtod(edit->GetValue().utf8_string().c_str(), nullptr);
}

} // namespace

CColorTableDlg::CColorTableDlg(CColorTableOwner* owner, wxWindow* parent)
    : wxDialog(parent ? parent : dynamic_cast<wxWindow*>(owner), IDD, U(kTitle)), m_pOwner(owner)
{
    CreateControls();
}

CColorTableDlg::~CColorTableDlg() = default;

void CColorTableDlg::CreateControls()
{
    m_pField = new CColorSelectorWnd;
    m_pSlider = new CColorSliderWnd;
    m_pWell = new CColorWellWnd;
    m_pWell->m_pDialog = this;
    m_pField->Create(this, IDC_FIELD, wxRect(wxDefaultPosition, kFieldSize));
    // The parent is the dialog and not a field, so Create leaves the well's m_pSource null until
    // OnInitDialog sets it.
    m_pWell->Create(this, IDC_WELL, wxRect(wxDefaultPosition, kWellSize));
    m_pSlider->Create(this, IDC_SLIDER, wxRect(wxDefaultPosition, kSliderSize));
    for (wxWindow* w : {static_cast<wxWindow*>(m_pField), static_cast<wxWindow*>(m_pSlider),
                        static_cast<wxWindow*>(m_pWell)})
        w->SetMinSize(w->GetSize());

    const char* names[6] = {"R", "G", "B", "H", "S", "V"};
    const int edits[6] = {IDC_EDIT_R, IDC_EDIT_G, IDC_EDIT_B, IDC_EDIT_H, IDC_EDIT_S, IDC_EDIT_V};
    const char* units[6] = {"", "", "", "°", "%", "%"};
    auto* grid = new wxFlexGridSizer(3, 4, 6);
    for (int i = 0; i < 6; i++) {
        m_pMode[i] = new wxRadioButton(this, IDC_MODE_R + i, names[i], wxDefaultPosition, wxDefaultSize,
                                       i == 0 ? wxRB_GROUP : 0);
        auto* edit = new wxTextCtrl(this, edits[i], wxString(), wxDefaultPosition, wxSize(90, -1));
        // The index follows the ids, not the loop: R, made first, goes to 1013 - 1010 = 3, and H
        // to 0. The edit handlers test entry 0, so a text event that comes before the H edit
        // exists is dropped.
        m_pEdit[edits[i] - IDC_EDIT_H] = edit;
        grid->Add(m_pMode[i], 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(edit, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(new wxStaticText(this, wxID_ANY, U(units[i])), 0, wxALIGN_CENTER_VERTICAL);
    }
    m_pEdit[IDC_EDIT_HEX - IDC_EDIT_H] = new wxTextCtrl(this, IDC_EDIT_HEX, wxString(), wxDefaultPosition,
                                                         wxSize(110, -1));
    auto* code = new wxBoxSizer(wxHORIZONTAL);
    code->Add(new wxStaticText(this, wxID_ANY, U("色码:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    code->Add(m_pEdit[IDC_EDIT_HEX - IDC_EDIT_H], 0, wxALIGN_CENTER_VERTICAL);

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(m_pWell, 0, wxBOTTOM, 10);
    right->Add(grid, 0, wxBOTTOM, 10);
    right->Add(code, 0, wxBOTTOM, 10);
    right->AddStretchSpacer();
    auto* ok = new wxButton(this, wxID_OK, U("确定"));
    ok->SetDefault();
    right->Add(ok, 0, wxEXPAND | wxBOTTOM, 6);
    right->Add(new wxButton(this, wxID_CANCEL, U("取消")), 0, wxEXPAND);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, wxID_ANY, U("选择颜色:")), 0, wxBOTTOM, 4);
    auto* pickers = new wxBoxSizer(wxHORIZONTAL);
    pickers->Add(m_pField, 0, wxRIGHT, 6);
    pickers->Add(m_pSlider, 0);
    left->Add(pickers);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, 0, wxALL, 10);
    top->Add(right, 0, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
}

void CColorTableDlg::OnInitDialogEvent(wxInitDialogEvent& event)
{
    OnInitDialog();
    event.Skip();
}

bool CColorTableDlg::OnInitDialog()
{
    m_pWell->m_pDialog = this;
    // The links have to stand before SetColor, whose announcement fills the slider, the well and,
    // through the well, the edits. The slider's SetMode has to come earlier too, because it resets
    // the position and the held components.
    m_pField->m_pLinkedSlider = m_pSlider;
    m_pField->m_pLinkedWell = m_pWell;
    m_pField->SetMode(CHANNEL_SATURATION | MODE_REVERSED);
    m_pSlider->SetMode(CHANNEL_SATURATION | MODE_REVERSED);
    m_pSlider->m_pNotifyWnd = m_pField;
    m_pWell->m_pSource = m_pField;
    m_pMode[CHANNEL_SATURATION]->SetValue(true);
    m_pField->SetColor(m_crStart);
    // An empty R edit means that UpdateDisplay has not run yet. The well's SetColor does not call
    // it, so it is called here.
    if (m_pEdit[IDC_EDIT_R - IDC_EDIT_H]->IsEmpty()) {
        // A start colour whose components are all 0 in this mode (black) announces nothing.
        m_pWell->SetColor(m_pField->GetColor());
        UpdateDisplay();
    }

    wxTextCtrl* hex = m_pEdit[IDC_EDIT_HEX - IDC_EDIT_H];
    m_hexFont = hex->GetFont();
    m_hexFont.SetFamily(wxFONTFAMILY_TELETYPE);
    hex->SetFont(m_hexFont);
    // ChangeValue sends no text event, so this does not come back through OnHexChange. The text is
    // made from the start colour itself, not from the well's.
    hex->ChangeValue(ColorToHexText(m_crStart));
    return true;
}

COLORREF CColorTableDlg::GetColor() const
{
    // Cancel has no handler here and the owner has already been told of the changes, so a caller
    // that wants the old colour back must keep it itself.
    return m_pWell->GetColor();
}

void CColorTableDlg::SetChannelMode(int mode)
{
    // Read before the modes change, because that resets the components, and handed back once both
    // widgets share the new mode, so that the slider is filled in the right units.
    COLORREF color = m_pField->GetColor();
    m_pField->SetMode(mode | MODE_REVERSED);
    m_pSlider->SetMode(mode | MODE_REVERSED);
    m_pField->SetColor(color);
}

void CColorTableDlg::OnModeButton(wxCommandEvent& event)
{
    int mode = event.GetId() - IDC_MODE_R;
    if (mode >= 0 && mode <= CHANNEL_VALUE)
        SetChannelMode(mode);
}

void CColorTableDlg::OnRgbChange(wxCommandEvent&)
{
    if (m_bRgbGuard || !m_pEdit[0])
        return;
    // Text without a leading number counts as 0. The clamp has to come before the narrowing to
    // BYTE: 300 becomes 255, where the bare cast would give 44.
    auto channel = [this](int id) { return BYTE(std::clamp(IntOf(m_pEdit[id - IDC_EDIT_H]), 0L, 255L)); };
    m_bRgbGuard = true;
    m_pField->SetColor(RGB(channel(IDC_EDIT_R), channel(IDC_EDIT_G), channel(IDC_EDIT_B)));
    m_bRgbGuard = false;
}

void CColorTableDlg::OnHsvChange(wxCommandEvent&)
{
    if (m_bHsvGuard || !m_pEdit[0])
        return;
    // Percentages become fractions, so 50 gives 0.5, and a hue of 400 is held at 359.
    double h = std::clamp(RealOf(m_pEdit[IDC_EDIT_H - IDC_EDIT_H]), 0.0, 359.0);
    double s = std::clamp(RealOf(m_pEdit[IDC_EDIT_S - IDC_EDIT_H]) * 0.01, 0.0, 1.0);
    double v = std::clamp(RealOf(m_pEdit[IDC_EDIT_V - IDC_EDIT_H]) * 0.01, 0.0, 1.0);
    m_bHsvGuard = true;
    m_pField->SetColor(HsvToColor(h, s, v));
    m_bHsvGuard = false;
}

void CColorTableDlg::OnHexChange(wxCommandEvent&)
{
    if (m_bHexGuard || !m_pEdit[0])
        return;
    m_bHexGuard = true;
    m_pField->SetColor(HexTextToColor(m_pEdit[IDC_EDIT_HEX - IDC_EDIT_H]->GetValue().utf8_string()));
    m_bHexGuard = false;
}

// The edits being typed in keep their text; the guards also keep the rewritten edits from
// feeding back into the field.
void CColorTableDlg::UpdateDisplay()
{
    COLORREF c = m_pWell->GetColor();
    int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    auto write = [this](int id, const wxString& text) { m_pEdit[id - IDC_EDIT_H]->ChangeValue(text); };
    if (!m_bRgbGuard) {
        m_bRgbGuard = true;
        write(IDC_EDIT_R, wxString::Format("%d", r));
        write(IDC_EDIT_G, wxString::Format("%d", g));
        write(IDC_EDIT_B, wxString::Format("%d", b));
        m_bRgbGuard = false;
    }
    double h = 0, s = 0, v = 0;
    RgbToHsv(r / 255.0, g / 255.0, b / 255.0, h, s, v);
    if (!m_bHsvGuard) {
        m_bHsvGuard = true;
        write(IDC_EDIT_H, wxString::Format("%f", h));
        // Percentages are cut, not rounded: a value of 254 / 255 is shown as 99.
        write(IDC_EDIT_S, wxString::Format("%d", int(s * 100)));
        write(IDC_EDIT_V, wxString::Format("%d", int(v * 100)));
        m_bHsvGuard = false;
    }
    if (!m_bHexGuard) {
        m_bHexGuard = true;
        write(IDC_EDIT_HEX, wxString::FromUTF8(ColorToHexText(c)));
        m_bHexGuard = false;
    }
    // An owner that is a window may already be in destruction while the dialog still updates, and
    // is then not called; an owner that is no window is told without that test.
    if (m_pOwner && (!dynamic_cast<wxWindow*>(m_pOwner) || !dynamic_cast<wxWindow*>(m_pOwner)->IsBeingDeleted()))
        m_pOwner->SetLayerColor(c, m_nTarget);
}
