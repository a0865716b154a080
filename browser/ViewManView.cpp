// The page manager's list of pages and the switch between them.
#include "ViewManView.h"

#include "IEView.h"
#include "MainFrame.h"

#include <wx/app.h>
#include <wx/weakref.h>

wxBEGIN_EVENT_TABLE(CViewManView, wxPanel)
    EVT_SIZE(CViewManView::OnSize)
wxEND_EVENT_TABLE()

CViewManView::CViewManView(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE)
{
}

CMainFrame* CViewManView::GetFrame() const
{
    for (wxWindow* w = GetParent(); w; w = w->GetParent())
        if (auto* frame = dynamic_cast<CMainFrame*>(w))
            return frame;
    return nullptr;
}

CIEView* CViewManView::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[size_t(index)] : nullptr;
}

int CViewManView::IndexOf(const CIEView* page) const
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i] == page)
            return int(i);
    return -1;
}

CIEView* CViewManView::CreatePageView(WebKitWebView* opener)
{
    auto* page = new CIEView(this, GetFrame(), opener);
    if (!page->IsCreated()) {
        page->Destroy();
        return nullptr;
    }
    page->Hide();
    page->Disable();
    m_pLastCreated = page;
    if (!opener)
        page->OnInitialUpdate();
    return page;
}

CIEView* CViewManView::AddPage(WebKitWebView* opener)
{
    CIEView* page = CreatePageView(opener);
    if (page)
        m_pages.push_back(page);
    return page;
}

bool CViewManView::RemovePage(int index)
{
    CIEView* page = GetPage(index);
    if (!page)
        return false;
    if (page == m_pActivePage)
        m_pActivePage = nullptr;
    if (page == m_pLastCreated)
        m_pLastCreated = nullptr;
    m_pages.erase(m_pages.begin() + index);
    // The shown index follows the shown page, so the next activation hides the right one.
    m_nActiveIndex = IndexOf(m_pActivePage);
    // The page may be closing from inside one of its own browser's signals: it leaves the
    // screen now and is deleted once that signal has returned.
    page->BeginClose();
    page->Hide();
    page->Disable();
    wxTheApp->ScheduleForDestruction(page);
    return true;
}

bool CViewManView::ActivatePage(int index)
{
    CIEView* page = GetPage(index);
    if (!page)
        return false;
    CIEView* before = m_pActivePage;
    if (before && before != page) {
        before->OnActivateView(false);
        before->Disable();
        before->Hide();
    }
    page->Enable();
    page->Show();
    m_pActivePage = page;
    m_nActiveIndex = index;
    page->OnActivateView(true);
    page->SetSize(0, 0, GetClientSize().x, GetClientSize().y);
    page->FocusPage();
    // A page shown just now is mapped only after this event: focus it again then.
    wxWeakRef<CIEView> weak(page);
    CallAfter([weak] {
        if (weak && weak->IsShown())
            weak->FocusPage();
    });
    return true;
}

void CViewManView::OnSize(wxSizeEvent&)
{
    if (m_pActivePage)
        m_pActivePage->SetSize(0, 0, GetClientSize().x, GetClientSize().y);
}
