// The page manager: creates, lists, shows and removes the page views; exactly one is shown.
#pragma once

#include <vector>
#include <wx/panel.h>

class CIEView;
class CMainFrame;
typedef struct _WebKitWebView WebKitWebView;

class CViewManView : public wxPanel {
public:
    explicit CViewManView(wxWindow* parent);

    // Creates a page (hidden and disabled, at the home page) and appends it; null on failure.
    // A page opened as another page's new window is left unloaded for WebKit.
    CIEView* AddPage(WebKitWebView* opener = nullptr);
    // Destroys the page at the index; false for an index outside the list.
    bool RemovePage(int index);
    // Shows the page at the index (the one shown before is hidden) and makes it the active one.
    bool ActivatePage(int index);

    CIEView* GetActivePage() const { return m_pActivePage; }
    int GetActiveIndex() const { return m_nActiveIndex; }
    int GetPageCount() const { return int(m_pages.size()); }
    CIEView* GetPage(int index) const;
    int IndexOf(const CIEView* page) const;

private:
    CIEView* CreatePageView(WebKitWebView* opener);
    CMainFrame* GetFrame() const;
    void OnSize(wxSizeEvent& event);

    std::vector<CIEView*> m_pages;
    CIEView* m_pLastCreated = nullptr;
    CIEView* m_pActivePage = nullptr;
    int m_nActiveIndex = -1;

    wxDECLARE_EVENT_TABLE();
};
