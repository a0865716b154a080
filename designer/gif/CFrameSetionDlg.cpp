/*
 * Asks two either-or questions with radio buttons: whether to add a frame or insert into all
 * current ones, and whether to go on top or at the bottom. wxDialog moves the answers between the
 * buttons and the two flags as it opens and on OK, so cancelling leaves both flags alone.
 */
#include "CFrameSetionDlg.h"
#include "Utf8Text.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

CFrameSetionDlg::CFrameSetionDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, U("添加帧/插入图片"))
{
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, U("操作"));
    wxWindow* box = group->GetStaticBox();
    m_pAddFrame = new wxRadioButton(box, IDC_ADD_FRAME, U("添加帧"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_pInsertAll = new wxRadioButton(box, IDC_INSERT_ALL, U("插入到当前所有帧"));
    // All four buttons share one parent, so wxRB_GROUP has to start a second group here; otherwise
    // choosing a position would clear the operation.
    m_pOnTop = new wxRadioButton(box, IDC_ON_TOP, U("最上层"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_pAtBottom = new wxRadioButton(box, IDC_AT_BOTTOM, U("最下层"));
    auto* what = new wxBoxSizer(wxHORIZONTAL);
    what->Add(m_pAddFrame, 0, wxRIGHT, 12);
    what->Add(m_pInsertAll);
    auto* where = new wxBoxSizer(wxHORIZONTAL);
    where->Add(m_pOnTop, 0, wxRIGHT, 12);
    where->Add(m_pAtBottom);
    group->Add(what, 0, wxALL, 6);
    group->Add(where, 0, wxALL, 6);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, U("确定")), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("取消")));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(group, 0, wxALL | wxEXPAND, 10);
    top->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_RIGHT, 10);
    SetSizerAndFit(top);
}

bool CFrameSetionDlg::TransferDataToWindow()
{
    (m_bAddFrame ? m_pAddFrame : m_pInsertAll)->SetValue(true);
    // The position starts at the bottom on each opening, whatever m_bOnTop holds; only the
    // operation is preset from its flag.
    m_pAtBottom->SetValue(true);
    return true;
}

bool CFrameSetionDlg::TransferDataFromWindow()
{
    m_bAddFrame = m_pAddFrame->GetValue() ? TRUE : FALSE;
    m_bOnTop = m_pOnTop->GetValue() ? TRUE : FALSE;
    return true;
}
