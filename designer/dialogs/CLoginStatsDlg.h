// The small progress window of the cut-out runs: a label, a moving bar and a 500-ms check of
// the run's completion token; it closes itself once the worker has set the token.
#pragma once

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <memory>

class wxGauge;
class wxStaticText;

// Set by the worker when its work ends; read only by the window's timer on the UI thread.
using WorkDoneToken = std::shared_ptr<std::atomic<bool>>;

class CLoginStatsDlg : public wxDialog {
public:
    CLoginStatsDlg(wxWindow* parent, WorkDoneToken token, std::function<void()> onDone);

    // 1 "正在载入:", 2 "正在抠图:", anything else "操作完成!".
    void SetLabel(int which);

private:
    void OnStep(wxTimerEvent& event);
    void OnCheck(wxTimerEvent& event);

    WorkDoneToken m_token;
    std::function<void()> m_onDone;
    wxStaticText* m_pLabel = nullptr;
    wxGauge* m_pBar = nullptr;
    wxTimer m_step;
    wxTimer m_check;
};
