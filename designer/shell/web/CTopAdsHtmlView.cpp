// The ads strip.
#include "CTopAdsHtmlView.h"

#include "AppGlobals.h"
#include "SiteHosts.h"
#include "SitePage.h"

#include <cstdlib>
#include <filesystem>

#include <wx/webview.h>

CTopAdsHtmlView::CTopAdsHtmlView() : m_firstTimer(this, kFirstTimer), m_adsTimer(this, kAdsTimer)
{
}

bool CTopAdsHtmlView::Create(wxWindow* parent)
{
    if (!CHtmlViewEx::Create(parent, kId, wxPoint(0, 0), wxSize(180, kHeight)))
        return false;
    Hide();
    Bind(wxEVT_TIMER, [](wxTimerEvent&) { }, kFirstTimer);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { NavigateAds(); }, kAdsTimer);
    m_firstTimer.StartOnce(kFirstDelayMs);
    m_adsTimer.StartOnce(AdsDelayMs());
    return true;
}

int CTopAdsHtmlView::AdsDelayMs()
{
    const char* text = std::getenv("TESVAN_ADS_DELAY_MS");
    int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : kAdsDelayMs;
}

void CTopAdsHtmlView::NavigateAds()
{
    const std::string local = g_strAppFolder + "ads.htm";
    std::error_code ec;
    Navigate(std::filesystem::is_regular_file(local, ec) ? local : SiteHosts::GetWebRoot() + "qsqs/record/ads.htm");
}

// Shown only when the advertisement page itself loaded and answers for its document.
void CTopAdsHtmlView::OnDocumentComplete(const std::string& address)
{
    std::string lower = address;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    size_t at = lower.find("ads.htm");
    if (at == std::string::npos || at == 0 || !GetBrowser())
        return;
    // A site without the page answers with an error page, which the strip does not show.
    if (!SitePage::HasGoodPage(static_cast<WebKitWebView*>(GetBrowser()->GetNativeBackend()))) {
        Hide();
        return;
    }
    wxString domain;
    Show(GetBrowser()->RunScript("document.domain", &domain));
}

// A strip too small for a page of ours: when the site cannot be reached it stays hidden.
void CTopAdsHtmlView::PrepareView(WebKitWebView* view)
{
    SitePage::Prepare(view, false);
}
