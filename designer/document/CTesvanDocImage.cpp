// The document's image commands in the framework: every command reaches the document's rules,
// one update handler keeps them disabled without a picture or while a job runs, and the
// commands' dialogs are shown over the document's frame.
#include "CTesvanDoc.h"

#include "CColorAdjustDlg.h"
#include "CLevelsDlg.h"
#include "CResizeDlg.h"
#include "CRotateDlg.h"
#include "CommandIds.h"
#include "ImageCommands.h"

#include <wx/app.h>

void CTesvanDoc::BindImageCommands()
{
    auto bind = [this](int number) {
        Bind(wxEVT_MENU, [this, number](wxCommandEvent&) { OnImageCommand(number); }, CommandId(number));
        Bind(wxEVT_UPDATE_UI, &CTesvanDoc::OnUpdateImageCommand, this, CommandId(number));
    };
    for (int number : kPlainImageCommands)
        bind(number);
    for (int number : kValueImageCommands)
        bind(number);
}

void CTesvanDoc::OnUpdateImageCommand(wxUpdateUIEvent& event)
{
    event.Enable(HasPicture() && !IsBusy());
}

wxWindow* CTesvanDoc::DialogParent()
{
    if (wxView* view = GetFirstView())
        if (wxWindow* frame = view->GetFrame())
            return frame;
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

bool CTesvanDoc::RunRotateDialog(RotateDlgValues& values)
{
    CRotateDlg dialog(DialogParent());
    dialog.m_fAngle = values.fAngle;
    dialog.m_nMethod = values.nMethod;
    if (dialog.ShowModal() != wxID_OK)
        return false;
    values.fAngle = dialog.m_fAngle;
    values.nMethod = dialog.m_nMethod;
    values.nOverflow = dialog.m_nOverflow;
    values.bKeepSize = dialog.m_bKeepSize;
    return true;
}

bool CTesvanDoc::RunResizeDialog(ResizeDlgValues& values)
{
    CResizeDlg dialog(DialogParent());
    dialog.m_nDibSize = values.nDibSize;
    dialog.m_nBpp = values.nBpp;
    dialog.m_nSrcWidth = values.nSrcWidth;
    dialog.m_nSrcHeight = values.nSrcHeight;
    dialog.m_fFactor = values.fFactor;
    dialog.m_nWidth = values.nWidth;
    dialog.m_nHeight = values.nHeight;
    dialog.m_fRatio = values.fRatio;
    if (dialog.ShowModal() != wxID_OK)
        return false;
    values.nMode = dialog.m_nMode;
    values.nMethod = dialog.m_nMethod;
    values.fFactor = dialog.m_fFactor;
    values.nWidth = dialog.m_nWidth;
    values.nHeight = dialog.m_nHeight;
    return true;
}

bool CTesvanDoc::RunColorAdjustDialog(PxImage* target, PxImage* backup)
{
    CColorAdjustDlg dialog(DialogParent());
    dialog.m_pDoc = this;
    dialog.m_pTarget = target;
    dialog.m_pBackup = backup;
    dialog.m_nHue = 0;
    dialog.m_nSaturation = 0;
    dialog.m_nLightness = 50;
    dialog.m_nRed = 50;
    dialog.m_nGreen = -50;
    dialog.m_nBlue = -50;
    return dialog.ShowModal() == wxID_OK;
}

bool CTesvanDoc::RunLevelsDialog(float gamma)
{
    CLevelsDlg dialog(DialogParent());
    dialog.m_pDoc = this;
    dialog.m_fGamma = gamma;
    return dialog.ShowModal() == wxID_OK;
}
