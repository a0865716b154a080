// Client-side title bar.
#include "CaptionBar.h"

#include "FixedClientSize.h"

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

CaptionBar::CaptionBar(wxWindow* parent, const wxString& caption, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, wxID_ANY, pos, size, wxBORDER_NONE), m_strCaption(caption)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetName("CaptionBar");
    Bind(wxEVT_PAINT, &CaptionBar::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CaptionBar::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CaptionBar::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CaptionBar::OnMotion, this);
}

void CaptionBar::ToggleRollUp(const wxSize& full, bool& rolledUp)
{
    wxWindow* window = wxGetTopLevelParent(this);
    if (!window)
        return;
    // Sized through the client area: the toolkit keeps a client size once set as the least
    // the window may shrink to. A window manager's frame, which the toolkit learns of only
    // some time after the window shows, stays out of the sums.
    const int height = rolledUp ? full.y : GetPosition().y + GetSize().y + 3;
    FixedClientSize::Set(window, wxSize(full.x, height));
    rolledUp = !rolledUp;
}

void CaptionBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_ACTIVECAPTION)));
    dc.Clear();
    wxFont font = GetFont();
    font.SetWeight(wxFONTWEIGHT_BOLD);
    dc.SetFont(font);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_CAPTIONTEXT));
    const wxString shown = wxControl::Ellipsize(m_strCaption, dc, wxELLIPSIZE_END, size.x - 12);
    dc.DrawText(shown, 6, (size.y - dc.GetTextExtent(shown).y) / 2);
}

// The toolkit keeps sending the pointer's moves to the bar while the button is held. The grab
// is taken where the button went down, not where the pointer is now: a busy program handles
// the press after the pointer has gone on, and would move the window by less, or not at all.
void CaptionBar::OnLeftDown(wxMouseEvent& event)
{
    wxWindow* window = wxGetTopLevelParent(this);
    if (!window)
        return;
    m_ptGrab = ClientToScreen(event.GetPosition()) - window->GetPosition();
    m_bDragging = true;
    event.Skip();
}

void CaptionBar::OnMotion(wxMouseEvent& event)
{
    wxWindow* window = wxGetTopLevelParent(this);
    if (m_bDragging && event.LeftIsDown() && window)
        window->Move(wxGetMousePosition() - m_ptGrab);
}

// The release ends the move where the pointer is: a busy toolkit may have merged the last
// moves into it.
void CaptionBar::OnLeftUp(wxMouseEvent& event)
{
    wxWindow* window = wxGetTopLevelParent(this);
    if (m_bDragging && window)
        window->Move(wxGetMousePosition() - m_ptGrab);
    m_bDragging = false;
    event.Skip();
}
