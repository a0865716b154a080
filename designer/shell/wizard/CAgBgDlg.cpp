// The dimmed backdrop of the start wizard.
#include "CAgBgDlg.h"

#include "CSelectTypeDlg.h"
#include "ScreenBackdrop.h"

#include <wx/dcclient.h>
#include <wx/frame.h>

CAgBgDlg::CAgBgDlg(wxWindow* mainWindow) : m_pMainWindow(mainWindow)
{
    Create(mainWindow, wxID_ANY, wxString(), wxDefaultPosition, wxSize(186, 95),
           wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR);
    SetBackgroundColour(*wxBLACK);
    Bind(wxEVT_ERASE_BACKGROUND, &CAgBgDlg::OnEraseBackground, this);
    Bind(wxEVT_PAINT, &CAgBgDlg::OnPaint, this);
}

int CAgBgDlg::ShowModal()
{
    OnInitDialog();
    return wxDialog::ShowModal();
}

void CAgBgDlg::RunStartWizard(wxWindow* mainWindow)
{
    // On the heap: the wizard on it goes first, when the pending windows are deleted.
    auto* backdrop = new CAgBgDlg(mainWindow);
    backdrop->m_nFollowUpDialog = kStartWizard;
    backdrop->ShowModal();
    backdrop->Destroy();
}

// Half transparent where the display can blend windows; where it cannot, a dimmed copy of the
// main window taken before the backdrop covers it.
void CAgBgDlg::OnInitDialog()
{
    if (m_pMainWindow)
        SetSize(m_pMainWindow->GetScreenRect());
    if (ScreenBackdrop::DisplayBlends())
        SetTransparent(kAlpha);
    else {
        if (m_pMainWindow)
            m_pMainWindow->Update();
        m_under = ScreenBackdrop::DimmedCopy(GetScreenRect(), kAlpha);
    }
    if (m_nFollowUpDialog == kStartWizard)
        CallAfter([this] { OpenStartWizard(); });
}

void CAgBgDlg::OpenStartWizard()
{
    auto* wizard = new CSelectTypeDlg;
    if (!wizard->CreateWnd(this)) {
        wizard->Destroy();
        EndModal(wxID_CANCEL);
        return;
    }
    wizard->m_bOverBackdrop = true;
    wizard->ShowOverBackdrop();
}

void CAgBgDlg::OnEraseBackground(wxEraseEvent& event)
{
    if (wxDC* dc = event.GetDC()) {
        dc->SetBackground(*wxBLACK_BRUSH);
        dc->Clear();
        if (m_under.IsOk())
            dc->DrawBitmap(m_under, 0, 0);
    }
}

void CAgBgDlg::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (m_under.IsOk())
        dc.DrawBitmap(m_under, 0, 0);
}
