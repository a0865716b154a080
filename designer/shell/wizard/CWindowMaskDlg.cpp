// The mask window over the top of the main window.
#include "CWindowMaskDlg.h"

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
    // Without a compositing window manager the strip stays opaque black.
    if (CanSetTransparent())
        SetTransparent(kAlpha);
    return true;
}

void CWindowMaskDlg::CoverTopOf(wxWindow* owner)
{
    wxRect r = owner->GetScreenRect();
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
}

// Only the press activates the main window; release and double click are swallowed.
void CWindowMaskDlg::OnLeftDown(wxMouseEvent& event)
{
    if (event.LeftDown())
        if (wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr)
            top->Raise();
}
