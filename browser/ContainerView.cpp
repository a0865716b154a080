// The container view: holds the page manager and starts the first page.
#include "ContainerView.h"

#include "BrowserIds.h"
#include "FlatTabCtrl.h"
#include "IEView.h"
#include "MainFrame.h"
#include "ViewManView.h"

#include <wx/sizer.h>

// Builds a panel that the page manager fills and passes page calls on to it. OnInitialUpdate
// expects the parent to be the CMainFrame, with its tab strip already made.
CContainerView::CContainerView(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_STATIC)
{
    m_pViewManView = new CViewManView(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pViewManView, 1, wxEXPAND);
    SetSizer(sizer);
}

void CContainerView::OnInitialUpdate()
{
    CIEView* page = AddPage();
    if (!page)
        return;
    ActivatePage(0);
    auto* frame = static_cast<CMainFrame*>(GetParent());
    // The page goes in as the tab's data, because CIEView later finds its own tab by that pointer
    // to set the title.
    frame->GetTabCtrl()->InsertItem(0, wxString::FromUTF8(kWaitLabel), page);
}

CIEView* CContainerView::AddPage(WebKitWebView* opener)
{
    return m_pViewManView->AddPage(opener);
}

bool CContainerView::ActivatePage(int index)
{
    return m_pViewManView->ActivatePage(index);
}

CIEView* CContainerView::GetActivePage() const
{
    return m_pViewManView->GetActivePage();
}
