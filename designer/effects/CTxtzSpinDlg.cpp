// The quick-fix strip.
#include "CTxtzSpinDlg.h"

#include "CBitmapSlider.h"
#include "EffectIds.h"
#include "ShellServices.h"
#include "Utf8Text.h"

#include <wx/button.h>
#include <wx/frame.h>

// Only the window and its handlers are set up here. The slider and buttons are made in ShowModal,
// so the caller can fill in the range and start position after construction.
CTxtzSpinDlg::CTxtzSpinDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, U("快速调整"), wxDefaultPosition, wxSize(kWidth, kHeight),
               wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxSTAY_ON_TOP)
{
    SetBackgroundColour(wxColour(EFFECT_BACK_GREY, EFFECT_BACK_GREY, EFFECT_BACK_GREY));
    Bind(wxEVT_BUTTON, &CTxtzSpinDlg::OnButton, this);
    Bind(wxEVT_LEFT_DOWN, &CTxtzSpinDlg::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CTxtzSpinDlg::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CTxtzSpinDlg::OnLeftUp, this);
    SetEscapeId(wxID_CANCEL);
}

// Builds the controls from m_nMin, m_nMax and m_nPos as they stand at the call. Each call creates
// a new set of controls, so an object is meant to be shown once.
int CTxtzSpinDlg::ShowModal()
{
    // Drawn at 180/255 opacity where the display can.
    SetTransparent(180);
    m_pSlider = new CBitmapSlider;
    m_pSlider->Create(this, IDC_QUICKFIX_SLIDER, wxPoint(5, 5), wxSize(270, 26));
    m_pSlider->SetBitmapChannel(CBitmapSlider::MakeChannelBitmap(64, 12));
    m_pSlider->SetBitmapThumb(CBitmapSlider::MakeThumbBitmap(9, 20));
    m_pSlider->DrawFocusRect(false);
    // The slider reports to the parent window, not to the strip, so previews can follow it while
    // the modal loop runs.
    m_pSlider->m_hNotifyWnd = GetParent();
    m_pSlider->SetRange(m_nMin, m_nMax);
    m_pSlider->SetPos(m_nPos);
    m_pSlider->SetMargin(1, 0, 1, 0);
    new wxButton(this, wxID_OK, U("应 用"), wxPoint(283, 5), wxSize(80, 26));
    new wxButton(this, wxID_CANCEL, U("取 消"), wxPoint(370, 5), wxSize(80, 26));
    // The bottom-right corner 10 pixels inside the MDI client area's.
    if (CShellServices* frame = Shell()) {
        // Move takes screen coordinates for a top-level window, so the rectangle is used as such:
        // right 1280 and bottom 800 put the strip at (810, 754).
        RECT client;
        if (frame->GetMDIClientRect(&client))
            Move(client.right - kWidth - 10, client.bottom - kHeight - 10);
    }
    return wxDialog::ShowModal();
}

void CTxtzSpinDlg::OnButton(wxCommandEvent& event)
{
    if (event.GetId() == wxID_OK) {
        // Stored before the loop ends, so the caller finds the chosen value in m_nPos after OK;
        // cancelling leaves the start value there.
        m_nPos = m_pSlider ? m_pSlider->GetPos() : m_nPos;
        EndModal(wxID_OK);
    } else if (event.GetId() == wxID_CANCEL) {
        EndModal(wxID_CANCEL);
    } else {
        event.Skip();
    }
}

// The strip is dragged by its background.
void CTxtzSpinDlg::OnLeftDown(wxMouseEvent& event)
{
    // The pointer's offset from the window's corner, which OnMotion subtracts again: a window at
    // (800, 700) pressed at (820, 710) gives (20, 10), and a pointer at (830, 715) then moves it
    // to (810, 705).
    m_dragStart = ClientToScreen(event.GetPosition()) - GetPosition();
    m_bDragging = true;
    // Without the capture, a fast drag that leaves the narrow strip would lose its motion and
    // release events.
    CaptureMouse();
}

void CTxtzSpinDlg::OnMotion(wxMouseEvent& event)
{
    if (m_bDragging && event.Dragging())
        Move(ClientToScreen(event.GetPosition()) - m_dragStart);
}

void CTxtzSpinDlg::OnLeftUp(wxMouseEvent&)
{
    if (m_bDragging && HasCapture())
        ReleaseMouse();
    m_bDragging = false;
}
