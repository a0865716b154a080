// The resource pane's pages.
#include "CDockPageBar.h"

#include "UserMessage.h"

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/aui/auibook.h>
#include <wx/sizer.h>

// Holds the pages in a notebook and keeps the index of the active one. A click on a tab comes in
// through OnPageChanged and a call from the program through SetActivePage; both end in Activated,
// which stores the index, then tells the caption and the main window. The stored index also serves
// to drop repeats. Create has to run before pages are made, since they must be children of the
// notebook.
bool CDockPageBar::Create(wxWindow* parent, int id)
{
    if (!wxPanel::Create(parent, id))
        return false;
    // Compact tabs along the bottom, as a docking page bar has them; pages stay put.
    m_pBook = new wxAuiNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_NB_BOTTOM);
    m_pBook->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &CDockPageBar::OnPageChanged, this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pBook, 1, wxEXPAND);
    SetSizer(sizer);
    return true;
}

wxWindow* CDockPageBar::GetPageParent() const
{
    return m_pBook;
}

bool CDockPageBar::AddPage(wxWindow* page, const wxString& title, const wxBitmap& icon)
{
    if (!page || page->GetParent() != m_pBook)
        return false;
    // The first page is active from the start, without a message.
    const bool first = m_pBook->GetPageCount() == 0;
    // Set ahead of the insertion, so a page-changed event raised by it finds the index already
    // active and OnPageChanged stays quiet.
    if (first)
        m_nActive = 0;
    if (!m_pBook->AddPage(page, title, first, icon)) {
        // Back to -1, the value for no active page, as the notebook is still empty.
        if (first)
            m_nActive = -1;
        return false;
    }
    // Activated does not run for the first page, so the caption is told here.
    if (first && m_onCaption)
        m_onCaption(title);
    return true;
}

int CDockPageBar::GetPageCount() const
{
    return m_pBook ? int(m_pBook->GetPageCount()) : 0;
}

wxString CDockPageBar::GetPageTitle(int index) const
{
    if (index < 0 || index >= GetPageCount())
        return wxString();
    return m_pBook->GetPageText(size_t(index));
}

void CDockPageBar::SetActivePage(int index)
{
    if (index == m_nActive || index < 0 || index >= GetPageCount())
        return;
    m_pBook->ChangeSelection(size_t(index));   // no page-changed event: Activated follows here
    Activated(index);
}

void CDockPageBar::OnPageChanged(wxBookCtrlEvent& event)
{
    event.Skip();
    // A notebook nested in a page sends its events up through this one; its indices mean nothing
    // here.
    if (event.GetEventObject() != m_pBook)
        return;
    int index = event.GetSelection();
    if (index != m_nActive && index >= 0)
        Activated(index);
}

void CDockPageBar::Activated(int index)
{
    m_nActive = index;
    if (m_onCaption)
        m_onCaption(GetPageTitle(index));
    PostUserMessage(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, WM_RESOURCE_PAGE_CHANGED,
                    uintptr_t(index), 0);
}

wxBitmap CDockPageBar::MakePageIcon()
{
    wxBitmap icon(16, 16, 24);
    wxMemoryDC dc(icon);
    dc.SetBackground(wxBrush(wxColour(231, 231, 231)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(0x3A, 0x6E, 0xA5)));
    dc.SetBrush(wxBrush(wxColour(0xF0, 0xC0, 0x40)));
    dc.DrawRoundedRectangle(2, 3, 12, 10, 2);
    dc.SetBrush(wxBrush(wxColour(0x3A, 0x6E, 0xA5)));
    dc.DrawRectangle(4, 5, 4, 3);
    // The bitmap must leave the drawing context before it can be used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return icon;
}
