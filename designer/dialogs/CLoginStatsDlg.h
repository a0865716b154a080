// The small progress window of the cut-out runs: a label, a bar and a 500-ms check of the run's
// completion token. Given where to read the run's progress, the bar and a percentage follow it
// every 333 ms; otherwise the bar just moves. Once the worker has set the token the window says
// "操作完成!" and closes itself on its next check.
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

    // 1 "正在载入:", 2 "正在抠图:", 3 "正在保存:", 4 "正在打印:", 5 "正在处理:", 6 "正在复制:",
    // anything else "操作完成!".
    void SetLabel(int which);
    // Shown modal until the token is set (Esc or a close does not end it early), then gone at
    // once: the caller's work ends while the windows keep answering and take no input.
    void WaitModal();
    // The run's progress in percent, read on the window's thread.
    void SetProgressSource(std::function<long()> progress);
    // Whether the run failed, read once it ended: a failed run does not say "操作完成!", the
    // window goes at once and the caller says why.
    void SetFailureSource(std::function<bool()> failed) { m_failed = std::move(failed); }

private:
    void OnStep(wxTimerEvent& event);
    void OnPoll(wxTimerEvent& event);
    void OnCheck(wxTimerEvent& event);
    void ShowPercent(long percent);

    WorkDoneToken m_token;
    std::function<void()> m_onDone;
    std::function<long()> m_progress;
    std::function<bool()> m_failed;
    wxStaticText* m_pLabel = nullptr;
    wxStaticText* m_pPercent = nullptr;
    wxGauge* m_pBar = nullptr;
    wxTimer m_step;
    wxTimer m_poll;
    wxTimer m_check;
    bool m_bFinished = false;
    bool m_bWaitModal = false;   // WaitModal's caller owns the window and ends it
};
