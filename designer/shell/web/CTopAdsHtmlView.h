// The ads strip at the right end of the top tab bar: a borderless web view, hidden until the
// site's advertisement page (the saved "ads.htm" when there is one) has loaded, which it asks
// for once, a while after the program started.
#pragma once

#include "CHtmlViewEx.h"

#include <wx/timer.h>

class CTopAdsHtmlView : public CHtmlViewEx {
public:
    static constexpr int kId = 1289;
    static constexpr int kWidth = 210, kHeight = 27;
    static constexpr int kFirstTimer = 100, kAdsTimer = 200;
    static constexpr int kFirstDelayMs = 15000, kAdsDelayMs = 35000;

    CTopAdsHtmlView();
    bool Create(wxWindow* parent);

    // x of the strip in a bar of the width: W − 224 on wide screens, else 800.
    static int PlaceX(int barWidth) { return barWidth > 1024 ? barWidth - 224 : 800; }

    void NavigateAds();
    // How long after creation the page is asked for (TESVAN_ADS_DELAY_MS shortens it in tests).
    static int AdsDelayMs();

protected:
    void OnDocumentComplete(const std::string& address) override;
    void PrepareView(WebKitWebView* view) override;

private:
    wxTimer m_firstTimer;
    wxTimer m_adsTimer;
};
