// The mask window over the top of the main window.
#include "CWindowMaskDlg.h"

#include "ScreenBackdrop.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dcclient.h>

wxBEGIN_EVENT_TABLE(CWindowMaskDlg, wxFrame)
    EVT_ERASE_BACKGROUND(CWindowMaskDlg::OnEraseBackground)
    EVT_PAINT(CWindowMaskDlg::OnPaint)
    EVT_LEFT_DOWN(CWindowMaskDlg::OnLeftDown)
    EVT_LEFT_UP(CWindowMaskDlg::OnLeftDown)
    EVT_LEFT_DCLICK(CWindowMaskDlg::OnLeftDown)
wxEND_EVENT_TABLE()

CWindowMaskDlg::CWindowMaskDlg(wxWindow*)
{
}

bool CWindowMaskDlg::Create(wxWindow* owner)
{
    const long style = wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR
                       | wxFRAME_FLOAT_ON_PARENT;
    if (!wxFrame::Create(owner, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(372, kHeight), style))
        return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxBLACK);
    // Without a compositing display the strip shows a dimmed copy of what it covers instead.
    m_bBlends = ScreenBackdrop::DisplayBlends();
    if (m_bBlends)
        SetTransparent(kAlpha);
    return true;
}

void CWindowMaskDlg::CoverTopOf(wxWindow* owner)
{
    // The strip covers the top of the window as it stands on the screen, so it ends where it
    // does without decorations.
    wxRect r = ScreenBackdrop::OuterRect(owner);
    owner->Update();
    if (!m_bBlends)
        m_under = ScreenBackdrop::DimmedCopy(wxRect(r.x, r.y, r.width, kHeight), kAlpha);
    SetSize(r.x, r.y, r.width, kHeight);
    ShowWithoutActivating();
}

void CWindowMaskDlg::OnOK()
{
    Destroy();
}

void CWindowMaskDlg::OnEraseBackground(wxEraseEvent&)
{
}

void CWindowMaskDlg::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (m_under.IsOk())
        dc.DrawBitmap(m_under, 0, 0);
}

// Only the press activates the main window; release and double click are swallowed.
void CWindowMaskDlg::OnLeftDown(wxMouseEvent& event)
{
    if (event.LeftDown())
        if (wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr)
            top->Raise();
}
