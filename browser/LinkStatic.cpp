// Painting and hovering of the link label.
#include "LinkStatic.h"

#include "FlatTabCtrl.h"

#include <wx/dcclient.h>

// Draws a text label and turns mouse movement and clicks over it into colour changes and button
// events. Enter and leave both go through SetHover, which swaps the colour and underline and
// rebuilds the font; painting only reads what was left there.
wxBEGIN_EVENT_TABLE(CLinkStatic, wxWindow)
    EVT_PAINT(CLinkStatic::OnPaint)
    EVT_ENTER_WINDOW(CLinkStatic::OnEnter)
    EVT_LEAVE_WINDOW(CLinkStatic::OnLeave)
    EVT_LEFT_UP(CLinkStatic::OnLeftUp)
wxEND_EVENT_TABLE()

CLinkStatic::CLinkStatic(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& pos,
                         const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE | wxTRANSPARENT_WINDOW)
    , m_text(text)
{
    // The bar's grey shows through: the label has no background of its own.
    SetBackgroundColour(parent->GetBackgroundColour());
    CreateLinkFont();
}

void CLinkStatic::CreateLinkFont()
{
    m_font = wxFont(wxFontInfo(wxSize(0, 12)).FaceName(CFlatTabCtrl::kLabelFace).Underlined(m_bUnderline));
    Refresh();
}

void CLinkStatic::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetFont(m_font);
    dc.SetTextForeground(m_textColour);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(m_text, 0, 0);
}

void CLinkStatic::SetHover(bool hover)
{
    // A repeated enter must stop here: it would save the hover colour as the normal one, and the
    // leave could not bring the original back.
    if (hover == m_bHover)
        return;
    m_bHover = hover;
    if (hover) {
        m_savedColour = m_textColour;
        m_textColour = m_hoverColour;
    } else {
        m_textColour = m_savedColour;
    }
    m_bUnderline = (m_nUnderlineMode == 2) ? !hover : hover;
    SetCursor(hover ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
    CreateLinkFont();
}

void CLinkStatic::OnEnter(wxMouseEvent&)
{
    SetHover(true);
}

void CLinkStatic::OnLeave(wxMouseEvent&)
{
    SetHover(false);
}

void CLinkStatic::OnLeftUp(wxMouseEvent&)
{
    // A command event climbs to the parents, so the owner can handle the click like a button's.
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    ProcessWindowEvent(event);
}
