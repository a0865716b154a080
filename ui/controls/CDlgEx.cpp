// Modeless panels made from a template.
#include "CDlgEx.h"

// Brings the OK and Cancel buttons, Esc and the close box together in the virtual OnOK and
// OnCancel, so an override of either covers its every route; a modeless panel is only hidden by
// them and can be shown again.
wxBEGIN_EVENT_TABLE(CDlgEx, wxDialog)
    EVT_BUTTON(wxID_OK, CDlgEx::OnButtonOK)
    EVT_BUTTON(wxID_CANCEL, CDlgEx::OnButtonCancel)
    EVT_CHAR_HOOK(CDlgEx::OnCharHook)
    EVT_CLOSE(CDlgEx::OnCloseWindow)
wxEND_EVENT_TABLE()

CDlgEx::CDlgEx(unsigned nIDTemplate, wxWindow* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd)
{
}

bool CDlgEx::CreateWnd(wxWindow* pParent)
{
    if (!pParent)
        pParent = m_pParentWnd;
    if (!Create(pParent, wxID_ANY, m_strTemplateTitle, wxDefaultPosition, m_templateSize,
                m_nTemplateStyle))
        return false;
    return OnInitDialog();
}

void CDlgEx::EndWith(int code)
{
    if (IsModal())
        EndModal(code);
    else
        Hide();
}

void CDlgEx::OnOK()
{
    EndWith(wxID_OK);
}

void CDlgEx::OnCancel()
{
    EndWith(wxID_CANCEL);
}

void CDlgEx::OnButtonOK(wxCommandEvent&)
{
    OnOK();
}

void CDlgEx::OnButtonCancel(wxCommandEvent&)
{
    OnCancel();
}

void CDlgEx::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE)
        OnCancel();
    else
        event.Skip();
}

void CDlgEx::OnCloseWindow(wxCloseEvent& event)
{
    // A close that cannot be vetoed destroys the window; one that can counts as a cancel.
    if (event.CanVeto()) {
        OnCancel();
        return;
    }
    Destroy();
}
