/*
 * Shows one number in a text field and takes it back when the user confirms. wxDialog calls
 * TransferDataToWindow when the dialog opens and TransferDataFromWindow on OK, so m_dDelay must be
 * set before showing and changes only after valid input.
 */
#include "CFrameDlg.h"
#include "Utf8Text.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CFrameDlg::CFrameDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, U("帧属性"))
{
    m_pDelay = new wxTextCtrl(this, IDC_DELAY, wxEmptyString, wxDefaultPosition, wxSize(90, -1));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, U("帧间隔:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(m_pDelay, 1);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, U("确定")), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("取消")));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, 0, wxALL | wxEXPAND, 10);
    top->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_RIGHT, 10);
    SetSizerAndFit(top);
}

bool CFrameDlg::TransferDataToWindow()
{
    // Formats with a '.' whatever the locale, matching ToCDouble below.
    m_pDelay->ChangeValue(wxString::FromCDouble(m_dDelay));
    m_pDelay->SelectAll();
    return true;
}

bool CFrameDlg::TransferDataFromWindow()
{
    double delay = 0;
    // The trimming works on a copy of the text. Empty text or trailing letters fail, and m_dDelay
    // then keeps its old value.
    if (!m_pDelay->GetValue().Trim().Trim(false).ToCDouble(&delay)) {
        wxMessageBox(U("请输入一个数字。"), GetTitle(), wxOK | wxICON_EXCLAMATION, this);
        m_pDelay->SetFocus();
        return false;
    }
    m_dDelay = delay;
    return true;
}
