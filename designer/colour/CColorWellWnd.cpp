// The colour well.
#include "CColorWellWnd.h"

#include "CColorDrawHelper.h"
#include "CColorSelectorWnd.h"
#include "CColorTableDlg.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

// Shows the chosen colour in a framed box and passes the field's changes on to the dialog. When
// the field announces a change, the well fetches the colour from m_pSource, keeps it as its own
// and has the dialog rewrite its edits. Mouse presses never alter the colour.
wxBEGIN_EVENT_TABLE(CColorWellWnd, wxWindow)
    EVT_PAINT(CColorWellWnd::OnPaint)
    EVT_LEFT_DOWN(CColorWellWnd::OnMouseDown)
    EVT_MIDDLE_DOWN(CColorWellWnd::OnMouseDown)
    EVT_LEFT_DCLICK(CColorWellWnd::OnMouseDown)
    EVT_MIDDLE_DCLICK(CColorWellWnd::OnMouseDown)
    EVT_LEFT_UP(CColorWellWnd::OnMouseUp)
    EVT_MIDDLE_UP(CColorWellWnd::OnMouseUp)
    EVT_MOUSE_CAPTURE_LOST(CColorWellWnd::OnCaptureLost)
    EVT_USER_MESSAGE(WM_COLOR_WIDGET_CHANGED, CColorWellWnd::OnFieldChanged)
wxEND_EVENT_TABLE()

bool CColorWellWnd::Create(wxWindow* parent, int id, const wxRect& rect)
{
    if (!wxWindow::Create(parent, id, rect.GetPosition(), rect.GetSize(), wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE,
                          kTitle))
        return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetLabel(kTitle);
    m_pSource = dynamic_cast<CColorSelectorWnd*>(parent);
    return true;
}

void CColorWellWnd::SetColor(COLORREF color)
{
    m_crColor = color;
    Refresh();
}

void CColorWellWnd::OnFieldChanged(CUserMessageEvent&)
{
    if (m_pSource)
        m_crColor = m_pSource->GetColor();
    // The colour has to be stored before this call, since UpdateDisplay reads it back through
    // GetColor.
    if (m_pDialog)
        m_pDialog->UpdateDisplay();
    Refresh();
}

// Presses take the focus and the mouse, and change nothing.
void CColorWellWnd::OnMouseDown(wxMouseEvent&)
{
    SetFocus();
    // A second button pressed while the first is held finds the mouse already captured.
    if (!HasCapture())
        CaptureMouse();
}

void CColorWellWnd::OnMouseUp(wxMouseEvent&)
{
    if (HasCapture())
        ReleaseMouse();
}

// wxWidgets requires a window that captures the mouse to handle this event; there is no drag state
// to reset.
void CColorWellWnd::OnCaptureLost(wxMouseCaptureLostEvent&)
{
}

void CColorWellWnd::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(GetRValue(m_crColor), GetGValue(m_crColor), GetBValue(m_crColor))));
    dc.DrawRectangle(2, 2, size.x - 2, size.y - 2);
    // Drawn after the fill, which runs to the right and bottom edges and would cover the frame
    // there.
    CColorDrawHelper().DrawFrame(dc, 0, 0, size.x - 1, size.y - 1,
                                 CColorDrawHelper::FRAME_SUNKEN | CColorDrawHelper::FRAME_BLACK_INSIDE);
}
