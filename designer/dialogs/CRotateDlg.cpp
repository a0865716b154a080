// The rotate dialog.
#include "CRotateDlg.h"
#include "CShadedButton.h"
#include "Utf8Text.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CRotateDlg::CRotateDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, U("旋转图像"))
{
    m_pAngle = new wxTextCtrl(this, IDC_ANGLE);
    m_pMethod = new wxChoice(this, IDC_METHOD);
    // The row index becomes m_nMethod. This list has one bilinear entry where CResizeDlg has two,
    // so the numbers differ from there on: "Bicubic (hard)" is 2 here and 3 in the resize dialog.
    for (const char* item : {"Nearest neighbour", "Bilinear", "Bicubic (hard)", "Bicubic 2 (soft)",
                             "BSpline (blur)", "Lanzcos (sharp)", "Hermite"})
        m_pMethod->Append(item);
    m_pOverflow = new wxChoice(this, IDC_OVERFLOW);
    for (const char* item : {"背景", "黑色", "白色", "边框色彩", "重复", "镜像", "透明"})
        m_pOverflow->Append(U(item));
    m_pKeepSize = new wxCheckBox(this, IDC_KEEP_SIZE, U("保持原有大小"));

    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->Add(new wxStaticText(this, wxID_ANY, U("角度 [度]:")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pAngle, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, U("插值法:")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pMethod, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, U("溢流法:")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pOverflow, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new CShadedButton(this, wxID_OK, U("确定")), 0, wxRIGHT, 8);
    buttons->Add(new CShadedButton(this, wxID_CANCEL, U("取消")));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxALL | wxEXPAND, 10);
    top->Add(m_pKeepSize, 0, wxLEFT | wxRIGHT, 10);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(top);
}

bool CRotateDlg::TransferDataToWindow()
{
    m_pAngle->ChangeValue(wxString::Format("%g", double(m_fAngle)));
    // The lists and the box start from fixed choices, not from m_nMethod, m_nOverflow or
    // m_bKeepSize; values put in those fields beforehand are replaced on OK.
    m_pMethod->SetSelection(1);
    // The last of the seven rows is 6, "透明", the same as m_nOverflow's initial value; a row
    // appended after it would become the starting choice.
    m_pOverflow->SetSelection(int(m_pOverflow->GetCount()) - 1);
    m_pKeepSize->SetValue(true);
    return true;
}

bool CRotateDlg::TransferDataFromWindow()
{
    double angle = 0;
    // The number is read into a local first, so a refused text leaves the fields as they were.
    // Spaces around it are dropped, the decimal sign is a point, and no range is checked: -90 and
    // 450 both pass.
    if (!m_pAngle->GetValue().Trim().Trim(false).ToCDouble(&angle)) {
        wxMessageBox(U(kBadNumber), GetTitle(), wxOK | wxICON_EXCLAMATION, this);
        m_pAngle->SetFocus();
        return false;
    }
    m_fAngle = float(angle);
    m_nMethod = m_pMethod->GetSelection();
    m_nOverflow = m_pOverflow->GetSelection();
    m_bKeepSize = m_pKeepSize->GetValue() ? TRUE : FALSE;
    return true;
}
