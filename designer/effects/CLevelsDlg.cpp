// The levels dialog.
#include "CLevelsDlg.h"
#include "CShadedButton.h"

#include "CPictureDoc.h"
#include "SliderBoth.h"
#include "Utf8Text.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Builds the levels dialog and turns its gamma slider, two range sliders and four edits into
// preview calls on the document. A range slider writes its ends into its two edits, and
// ApplyLevels then reads all four edits, so the edits hold the values that count. Typing goes the
// other way: it moves the slider and starts no preview. Handlers write the edits with ChangeValue,
// which raises no text event, so the two directions do not call each other in a loop. Without
// m_pDoc the controls still follow each other but nothing is previewed.
wxBEGIN_EVENT_TABLE(CLevelsDlg, wxDialog)
    EVT_COMMAND_SCROLL_CHANGED(CLevelsDlg::IDC_GAMMA, CLevelsDlg::OnGammaEvent)
    EVT_SLIDER(CLevelsDlg::IDC_INPUT_RANGE, CLevelsDlg::OnRangeEvent)
    EVT_SLIDER(CLevelsDlg::IDC_OUTPUT_RANGE, CLevelsDlg::OnRangeEvent)
    EVT_TEXT(CLevelsDlg::IDC_IN_LOW, CLevelsDlg::OnInputEditChange)
    EVT_TEXT(CLevelsDlg::IDC_IN_HIGH, CLevelsDlg::OnInputEditChange)
    EVT_TEXT(CLevelsDlg::IDC_OUT_LOW, CLevelsDlg::OnOutputEditChange)
    EVT_TEXT(CLevelsDlg::IDC_OUT_HIGH, CLevelsDlg::OnOutputEditChange)
wxEND_EVENT_TABLE()

CLevelsDlg::CLevelsDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, U("色阶调整"))
{
    m_pGamma = new wxSlider(this, IDC_GAMMA, 123, 0, 500, wxDefaultPosition, wxSize(240, -1));
    m_pGammaValue = new wxTextCtrl(this, IDC_GAMMA_VALUE, wxEmptyString, wxDefaultPosition, wxSize(60, -1),
                                   wxTE_READONLY);
    // The ids given here tie the edits to the event table; the range edits start at 0 and 255, the
    // same limits the sliders get below.
    auto edit = [this](int id, const char* text) {
        return new wxTextCtrl(this, id, text, wxDefaultPosition, wxSize(60, -1));
    };
    m_pInLow = edit(IDC_IN_LOW, "0");
    m_pInHigh = edit(IDC_IN_HIGH, "255");
    m_pOutLow = edit(IDC_OUT_LOW, "0");
    m_pOutHigh = edit(IDC_OUT_HIGH, "255");
    // The range sliders sit to the right of their labels, 240 pixels wide and 27 high.
    m_pInput = new SliderBoth;
    // The rectangle gives only the size that matters: the sizer places the slider later, and
    // wxFIXED_MINSIZE keeps it at 240 by 27.
    m_pInput->Create(this, wxRect(0, 0, 240, 27), IDC_INPUT_RANGE);
    m_pOutput = new SliderBoth;
    m_pOutput->Create(this, wxRect(0, 0, 240, 27), IDC_OUTPUT_RANGE);
    m_pInput->SetRange(0, 255, true);
    m_pOutput->SetRange(0, 255, true);
    auto* preview = new wxCheckBox(this, IDC_PREVIEW, U("预览效果"));
    preview->Hide();

    auto* gamma = new wxBoxSizer(wxHORIZONTAL);
    gamma->Add(new wxStaticText(this, wxID_ANY, U("伽玛值:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    gamma->Add(m_pGamma, 1, wxRIGHT, 6);
    gamma->Add(m_pGammaValue, 0, wxALIGN_CENTER_VERTICAL);
    // Builds one block for either range: label and slider on the first line, the two edits below.
    // The controls already exist, so the sizers only arrange them.
    auto range = [this](int labelId, const char* label, SliderBoth* slider, wxTextCtrl* low, wxTextCtrl* high) {
        auto* box = new wxBoxSizer(wxVERTICAL);
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        line->Add(new wxStaticText(this, labelId, U(label)), 0, wxALIGN_BOTTOM | wxRIGHT, 10);
        line->Add(slider, 0, wxFIXED_MINSIZE);
        auto* edits = new wxBoxSizer(wxHORIZONTAL);
        edits->Add(new wxStaticText(this, wxID_ANY, U("最小值:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        edits->Add(low, 0, wxRIGHT, 16);
        edits->Add(new wxStaticText(this, wxID_ANY, U("最大值:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        edits->Add(high);
        box->Add(line);
        box->Add(edits, 0, wxTOP, 6);
        return box;
    };
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new CShadedButton(this, wxID_OK, U("确定")), 0, wxRIGHT, 8);
    buttons->Add(new CShadedButton(this, wxID_CANCEL, U("取消")));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(gamma, 0, wxALL | wxEXPAND, 10);
    top->Add(range(IDC_IN_LABEL, "输入:", m_pInput, m_pInLow, m_pInHigh), 0, wxALL, 10);
    top->Add(range(IDC_OUT_LABEL, "输出:", m_pOutput, m_pOutLow, m_pOutHigh), 0, wxALL, 10);
    top->Add(preview);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(top);
}

bool CLevelsDlg::TransferDataToWindow()
{
    // %g drops trailing zeros, so 2.0 shows as "2" and 1.5 as "1.5".
    m_pGammaValue->ChangeValue(wxString::Format("%g", double(m_fGamma)));
    m_pGamma->SetValue(123);
    return true;
}

long CLevelsDlg::Number(const wxTextCtrl* edit)
{
    // Read as the dialog's edits are read: a leading signed number, 0 when there is none.
    long v = 0;
    wxString text = edit->GetValue();
    text.Trim().Trim(false);
    // ToLong accepts only text that is a number throughout, so " 40 " gives 40 after trimming
    // while "12a" and an empty edit give 0. The bounds keep the callers' casts to int exact where
    // long is wider.
    if (!text.ToLong(&v) || v < INT32_MIN || v > INT32_MAX)
        v = 0;
    return v;
}

void CLevelsDlg::OnGammaEvent(wxScrollEvent& event)
{
    OnGammaReleased(event.GetPosition());
}

void CLevelsDlg::OnGammaReleased(int position)
{
    // SetValue raises no scroll event, so this cannot re-enter OnGammaEvent; it matters when the
    // method is called directly rather than by the slider.
    m_pGamma->SetValue(position);
    m_pGammaValue->ChangeValue(wxString::Format("%d", position));
    m_fGamma = float(position);
    if (m_pDoc)
        m_pDoc->PreviewGamma(position);
}

void CLevelsDlg::OnRangeEvent(wxCommandEvent& event)
{
    OnRangeMoved(event.GetId());
}

void CLevelsDlg::OnRangeMoved(int id)
{
    int low = 0, high = 0;
    if (id == IDC_INPUT_RANGE) {
        m_pInput->GetPosition(low, high);
        // ChangeValue is needed here: SetValue would raise EVT_TEXT after the first edit, and
        // OnInputEditChange would set the slider from the new low and the old high.
        m_pInLow->ChangeValue(wxString::Format("%d", low));
        m_pInHigh->ChangeValue(wxString::Format("%d", high));
    } else if (id == IDC_OUTPUT_RANGE) {
        m_pOutput->GetPosition(low, high);
        m_pOutLow->ChangeValue(wxString::Format("%d", low));
        m_pOutHigh->ChangeValue(wxString::Format("%d", high));
    } else {
        // An id of neither slider leaves the edits alone and starts no preview.
        return;
    }
    ApplyLevels();
}

void CLevelsDlg::ApplyLevels()
{
    // Both ranges go to the document in one call, so moving the output slider keeps the input
    // levels in force.
    if (m_pDoc)
        m_pDoc->PreviewLevels(int(Number(m_pInLow)), int(Number(m_pInHigh)), int(Number(m_pOutLow)),
                              int(Number(m_pOutHigh)));
}

void CLevelsDlg::OnInputEditChange(wxCommandEvent&)
{
    // Runs on each keystroke, so half-typed text counts too: clearing the edit to type a new
    // number moves that end to 0 for the moment.
    m_pInput->SetPosition(int(Number(m_pInLow)), int(Number(m_pInHigh)));
}

void CLevelsDlg::OnOutputEditChange(wxCommandEvent&)
{
    m_pOutput->SetPosition(int(Number(m_pOutLow)), int(Number(m_pOutHigh)));
}
