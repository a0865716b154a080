// The docking resource pane's page bar: pages with a title and an icon, one active at a time.
// Activating a page makes its title the pane's caption and posts WM_RESOURCE_PAGE_CHANGED to
// the program's main window.
#pragma once

#include <functional>
#include <vector>

#include <wx/panel.h>

class wxBookCtrlEvent;
class wxAuiNotebook;

// Posted to the main window when another page became active.
constexpr unsigned WM_RESOURCE_PAGE_CHANGED = 1145;

class CDockPageBar : public wxPanel {
public:
    CDockPageBar() = default;
    bool Create(wxWindow* parent, int id);

    // The window that a page will show is made as a child of this.
    wxWindow* GetPageParent() const;
    bool AddPage(wxWindow* page, const wxString& title, const wxBitmap& icon);
    // Nothing when the page is already active or does not exist; else it becomes active, the
    // caption follows and the main window hears of it.
    void SetActivePage(int index);
    int GetActivePage() const { return m_nActive; }
    int GetPageCount() const;
    wxString GetPageTitle(int index) const;

    // Told the new caption whenever the active page changes (the frame sets the pane's caption).
    std::function<void(const wxString&)> m_onCaption;

    // The page icon: a small resource card drawn in code.
    static wxBitmap MakePageIcon();

private:
    void OnPageChanged(wxBookCtrlEvent& event);
    void Activated(int index);

    wxAuiNotebook* m_pBook = nullptr;
    int m_nActive = -1;
};
