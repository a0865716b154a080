// The grey bar across the top of the browser frame that holds the tab strip.
#pragma once

#include <wx/panel.h>

class CFlatTabCtrl;

class CTopHandMenuDlgBar : public wxPanel {
public:
    static constexpr int kBarHeight = 30;
    static constexpr int kStripTop = 5;
    static constexpr int kStripHeight = 25;

    CTopHandMenuDlgBar(wxWindow* parent, wxWindowID id);

    CFlatTabCtrl* GetTabCtrl() const { return m_wndTab; }

private:
    void OnSize(wxSizeEvent& event);
    void OnEraseBackground(wxEraseEvent& event);

    CFlatTabCtrl* m_wndTab = nullptr;

    wxDECLARE_EVENT_TABLE();
};
