// The top tab bar of the main frame (dialog bar 271): six tabs that switch between the
// designer and pages of the maker's site, one checked at a time. The frame makes it and keeps
// it as wide as its client area.
#pragma once

#include "CDialogBar.h"

#include <wx/bitmap.h>

class CTopAdsHtmlView;
class wxAnyButton;

class CTopHandMenuDlgBar : public CDialogBar {
public:
    static constexpr int kHeight = 29;
    static constexpr int kTabCount = 6;

    struct TabDef {
        int id;
        const char* tip;
        int x;
    };
    static const TabDef kTabs[kTabCount];

    CTopHandMenuDlgBar() = default;
    bool Create(wxWindow* parent, int id);

    // Checks the design tab (1140) or the templates tab (1142), unchecking the others.
    void CheckDesignTab() { CheckTab(1140); }
    void CheckTemplatesTab() { CheckTab(1142); }
    bool IsTabChecked(int id) const;
    CTopAdsHtmlView* GetAdsView() const { return m_pAds; }

private:
    void CheckTab(int id);
    void OnButton(int id) override;
    void OnPaint(wxPaintEvent& event);

    void PlaceAds();

    wxAnyButton* m_tabs[kTabCount] = {};
    CTopAdsHtmlView* m_pAds = nullptr;
    wxBitmap m_tile;
};
