// The colour-adjust dialog.
#include "CColorAdjustDlg.h"
#include "ButtonArt.h"
#include "CShadedButton.h"

#include "CPictureDoc.h"
#include "ImageJob.h"
#include "PxImage.h"
#include "Utf8Text.h"

#include <wx/button.h>
#include <wx/colordlg.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

// Builds the controls for six colour values and turns each change of them into a new preview on
// the layer. The value members are the meeting point: slider releases and picked colours are
// stored there and written out to the edits, while typed text comes back in through ReadEdits.
// ApplyAdjustment reads the edits again before it starts the job, so a member changed in code has
// to be shown in its edit first. The opener sets the document, target and backup pointers, and
// without a document or target no preview runs.
struct Field {
    int edit;
    const char* label;
    // The ends of the slider only; ReadEdits applies its own limits to typed values.
    int min, max;
};

// Hue, saturation, lightness, red, green, blue: the order of the sliders 1033..1038.
const Field kFields[6] = {
    {CColorAdjustDlg::IDC_HUE, "色 相: [0 : 255]", 0, 255},
    {CColorAdjustDlg::IDC_SATURATION, "饱和度:[0 : 255]", 0, 255},
    {CColorAdjustDlg::IDC_LIGHTNESS, "亮 度: [0 :100]%", 0, 100},
    {CColorAdjustDlg::IDC_RED, "红:[-255 : 255]", -255, 255},
    {CColorAdjustDlg::IDC_GREEN, "绿:[-255 : 255]", -255, 255},
    {CColorAdjustDlg::IDC_BLUE, "蓝:[-255 : 255]", -255, 255},
};

}  // namespace

// OK and Cancel are left to wxDialog; the sliders are bound one by one in the constructor.
wxBEGIN_EVENT_TABLE(CColorAdjustDlg, wxDialog)
    EVT_BUTTON(CColorAdjustDlg::IDC_PICK_COLOR, CColorAdjustDlg::OnButton)
    EVT_BUTTON(CColorAdjustDlg::IDC_RESTORE, CColorAdjustDlg::OnButton)
wxEND_EVENT_TABLE()

CColorAdjustDlg::CColorAdjustDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, U("色彩调整"))
{
    // The two radio buttons are created in succession so that the second joins the group
    // wxRB_GROUP opens here, and selecting one clears the other.
    m_pHslRadio = new wxRadioButton(this, IDC_HSL, "HSL", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_pRgbRadio = new wxRadioButton(this, IDC_RGB, "RGB");
    auto* top = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* grid = nullptr;
    // Rows 0 and 3 each put their radio button down and start a new grid, so grid is set before
    // the first row uses it.
    for (int i = 0; i < 6; ++i) {
        if (i == 0 || i == 3) {
            top->Add(i == 0 ? m_pHslRadio : m_pRgbRadio, 0, wxLEFT | wxTOP, 10);
            grid = new wxFlexGridSizer(3, 4, 8);
            grid->AddGrowableCol(2);
            top->Add(grid, 0, wxALL | wxEXPAND, 6);
        }
        m_pEdit[i] = new wxTextCtrl(this, kFields[i].edit, wxEmptyString, wxDefaultPosition, wxSize(60, -1));
        m_pSlider[i] = new wxSlider(this, IDC_SLIDER_FIRST + i, 0, kFields[i].min, kFields[i].max,
                                    wxDefaultPosition, wxSize(200, -1));
        // This event comes once a move is finished, not for each step of a drag, so a drag does
        // not start a job at every position.
        m_pSlider[i]->Bind(wxEVT_SCROLL_CHANGED, &CColorAdjustDlg::OnSliderEvent, this);
        grid->Add(new wxStaticText(this, wxID_ANY, U(kFields[i].label)), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(m_pEdit[i], 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(m_pSlider[i], 1, wxEXPAND);
    }
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* pick = new CShadedButton(this, IDC_PICK_COLOR, U("选择颜色..."));
    pick->SetIcon(ButtonArt::Draw(ButtonArt::Shape::Pick));
    buttons->Add(pick, 0, wxRIGHT, 8);
    buttons->Add(new CShadedButton(this, IDC_RESTORE, U("还原图像")), 0, wxRIGHT, 24);
    buttons->Add(new CShadedButton(this, wxID_OK, U("确定")), 0, wxRIGHT, 8);
    buttons->Add(new CShadedButton(this, wxID_CANCEL, U("取消")));
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(top);
}

// wxDialog calls this when the dialog is initialised, after the opener could set the public
// values; the constructor would be too early. It selects HSL mode whatever m_bHsl holds.
bool CColorAdjustDlg::TransferDataToWindow()
{
    RefreshEdits();
    SelectHsl(true);
    SetSliders();
    return true;
}

// Called by wxDialog on OK; returning false keeps the dialog open at the refused edit.
bool CColorAdjustDlg::TransferDataFromWindow()
{
    return ReadEdits(false);
}

bool CColorAdjustDlg::ReadEdits(bool quiet)
{
    long v[6];
    for (int i = 0; i < 6; ++i) {
        // What the edits accept: 0..255 for the three bytes, any 32-bit number for the shifts.
        const bool byte = i < 3;
        const bool number = m_pEdit[i]->GetValue().Trim().Trim(false).ToLong(&v[i]);
        // The 32-bit test matters where long has 64 bits: ApplyAdjustment later casts the shifts
        // to int.
        if (number && (byte ? v[i] >= 0 && v[i] <= 255 : v[i] >= INT32_MIN && v[i] <= INT32_MAX))
            continue;
        if (!quiet) {
            wxMessageBox(U(number ? "请输入 0 到 255 之间的数字。" : "请输入一个数字。"), GetTitle(),
                         wxOK | wxICON_EXCLAMATION, this);
            m_pEdit[i]->SetFocus();
        }
        return false;
    }
    // Stored only after all six edits passed, so a refusal never leaves a mix of old and new
    // values.
    m_nHue = BYTE(v[0]);
    m_nSaturation = BYTE(v[1]);
    m_nLightness = BYTE(v[2]);
    m_nRed = v[3];
    m_nGreen = v[4];
    m_nBlue = v[5];
    return true;
}

void CColorAdjustDlg::RefreshEdits()
{
    const long v[6] = {m_nHue, m_nSaturation, m_nLightness, m_nRed, m_nGreen, m_nBlue};
    // ChangeValue sends no text event, unlike SetValue.
    for (int i = 0; i < 6; ++i)
        m_pEdit[i]->ChangeValue(wxString::Format("%ld", v[i]));
}

void CColorAdjustDlg::SetSliders()
{
    const long v[6] = {m_nHue, m_nSaturation, m_nLightness, m_nRed, m_nGreen, m_nBlue};
    // Only the slider is clamped: a red shift of 300 puts it at 255, while the member and the edit
    // keep 300.
    for (int i = 0; i < 6; ++i)
        m_pSlider[i]->SetValue(int(std::clamp<long>(v[i], kFields[i].min, kFields[i].max)));
}

void CColorAdjustDlg::SelectHsl(bool hsl)
{
    (hsl ? m_pHslRadio : m_pRgbRadio)->SetValue(true);
}

void CColorAdjustDlg::OnSliderEvent(wxScrollEvent& event)
{
    // The control id gives the index: 1036 - 1033 = 3, the red slider.
    OnSliderReleased(event.GetId() - IDC_SLIDER_FIRST, event.GetPosition());
}

void CColorAdjustDlg::OnSliderReleased(int slider, int position)
{
    if (slider < 0 || slider >= 6)
        return;
    const bool hslSlider = slider < 3;
    // Moving a slider of the other group switches the mode, because ApplyAdjustment takes the mode
    // from the radio button.
    if (hslSlider != m_pHslRadio->GetValue())
        SelectHsl(hslSlider);
    m_pSlider[slider]->SetValue(position);
    switch (slider) {
    case 0: m_nHue = BYTE(position); break;
    case 1: m_nSaturation = BYTE(position); break;
    case 2: m_nLightness = BYTE(position); break;
    case 3: m_nRed = position; break;
    case 4: m_nGreen = position; break;
    default: m_nBlue = position; break;
    }
    // Must precede ApplyAdjustment, which reads the edits back and would otherwise overwrite the
    // new value with the old text.
    RefreshEdits();
    ApplyAdjustment();
}

void CColorAdjustDlg::ApplyAdjustment()
{
    m_bHsl = m_pHslRadio->GetValue() ? 1 : 0;
    // A quiet read: if an edit is refused, the preview runs with the values already held.
    ReadEdits();
    if (!m_pDoc || !m_pTarget)
        return;
    m_pDoc->TimeOperation(0);
    // The first preview skips this, as nothing has been applied that would need undoing.
    if (m_bApplied && m_pBackup) {
        // The preview before this one may still be running on the layer: it is stopped first.
        CancelImageJobs(m_pDoc);
        m_pTarget->Copy(*m_pBackup);
        // Its undo step goes with it: the dialog leaves one step, its last preview's.
        if (m_pDoc->InTentativeChange()) {
            m_pDoc->CancelTentativeChange();
            m_pDoc->BeginTentativeChange();
        }
    }
    m_pDoc->StartColorAdjustJob(m_bHsl, m_nHue, m_nSaturation, m_nLightness, int(m_nRed), int(m_nGreen),
                                int(m_nBlue));
    m_pDoc->TimeOperation(1);
    m_bApplied = 1;
}

bool CColorAdjustDlg::ChooseColour(COLORREF& colour)
{
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(wxColour(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    const wxColour c = dialog.GetColourData().GetColour();
    colour = RGB(c.Red(), c.Green(), c.Blue());
    return true;
}

void CColorAdjustDlg::OnPickColor()
{
    ReadEdits();
    const bool hsl = m_pHslRadio->GetValue();
    COLORREF colour;
    if (hsl) {
        // The HSL triple travels in an RGBQUAD: hue in red, saturation in green, lightness in
        // blue. The picker starts from a fixed lightness of 128, not from m_nLightness.
        RGBQUAD hslQuad{};
        hslQuad.rgbRed = m_nHue;
        hslQuad.rgbGreen = m_nSaturation;
        hslQuad.rgbBlue = 128;
        const RGBQUAD rgb = PxImage::HSLtoRGB(hslQuad);
        colour = RGB(rgb.rgbRed, rgb.rgbGreen, rgb.rgbBlue);
    } else {
        colour = RGB(BYTE(m_nRed), BYTE(m_nGreen), BYTE(m_nBlue));
    }
    if (ChooseColour(colour)) {
        if (hsl) {
            RGBQUAD rgb{};
            rgb.rgbRed = GetRValue(colour);
            rgb.rgbGreen = GetGValue(colour);
            rgb.rgbBlue = GetBValue(colour);
            const RGBQUAD h = PxImage::RGBtoHSL(rgb);
            m_nHue = h.rgbRed;
            m_nSaturation = h.rgbGreen;
            m_nLightness = h.rgbBlue;
        } else {
            // The picked channels become the shifts directly, so a pick gives 0 to 255 and no
            // negative shift.
            m_nRed = GetRValue(colour);
            m_nGreen = GetGValue(colour);
            m_nBlue = GetBValue(colour);
        }
        SetSliders();
    }
    // Runs after a cancelled pick too: the edits are rewritten from the unchanged values and the
    // preview is started again.
    RefreshEdits();
    ApplyAdjustment();
}

void CColorAdjustDlg::OnRestore()
{
    if (!m_pDoc || !m_pTarget || !m_pBackup)
        return;
    m_pDoc->TimeOperation(0);
    // Stopped before the copy, or a running job could still write to the layer being restored. The
    // values and controls stay as they are, so the next preview uses them again.
    CancelImageJobs(m_pDoc);
    m_pTarget->Copy(*m_pBackup);
    m_pDoc->TimeOperation(1);
    m_pDoc->UpdateViews(0);
}

void CColorAdjustDlg::OnButton(wxCommandEvent& event)
{
    // The event table sends only two ids here, so the other one is IDC_RESTORE.
    if (event.GetId() == IDC_PICK_COLOR)
        OnPickColor();
    else
        OnRestore();
}
