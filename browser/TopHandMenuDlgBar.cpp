// The tab bar: a 30-pixel strip whose tab control sits 5 pixels down, 25 pixels high.
#include "TopHandMenuDlgBar.h"

#include "BrowserIds.h"
#include "FlatTabCtrl.h"

#include <wx/dc.h>

wxBEGIN_EVENT_TABLE(CTopHandMenuDlgBar, wxPanel)
    EVT_SIZE(CTopHandMenuDlgBar::OnSize)
    EVT_ERASE_BACKGROUND(CTopHandMenuDlgBar::OnEraseBackground)
wxEND_EVENT_TABLE()

CTopHandMenuDlgBar::CTopHandMenuDlgBar(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxSize(800, kBarHeight), wxBORDER_NONE)
{
    SetBackgroundColour(wxColour(231, 231, 231));
    SetMinSize(wxSize(-1, kBarHeight));
    m_wndTab = new CFlatTabCtrl(this, IDC_FLAT_TAB);
    // A 9-point label font at the screen's resolution.
    int dpi = GetDPI().y > 0 ? GetDPI().y : 96;
    m_wndTab->SetLabelFontHeight((9 * dpi + 36) / 72);
}

void CTopHandMenuDlgBar::OnSize(wxSizeEvent& event)
{
    if (m_wndTab)
        m_wndTab->SetSize(0, kStripTop, event.GetSize().x, kStripHeight);
}

void CTopHandMenuDlgBar::OnEraseBackground(wxEraseEvent& event)
{
    wxDC* dc = event.GetDC();
    dc->SetBackground(wxBrush(wxColour(231, 231, 231)));
    dc->Clear();
}
