// The frame's main pane: a thin flat border around the page manager. The side lists that
// never show are left out; the page manager fills the pane.
#pragma once

#include <wx/panel.h>

class CIEView;
class CViewManView;
typedef struct _WebKitWebView WebKitWebView;

class CContainerView : public wxPanel {
public:
    explicit CContainerView(wxWindow* parent);

    // Adds the first page, shows it and gives it the tab "请稍候……".
    void OnInitialUpdate();

    CIEView* AddPage(WebKitWebView* opener = nullptr);
    bool ActivatePage(int index);
    CIEView* GetActivePage() const;
    CViewManView* GetPageManager() const { return m_pViewManView; }

private:
    CViewManView* m_pViewManView = nullptr;
};
