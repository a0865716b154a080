/*
 * Shows that a background run is under way and ends by itself once the run's shared token turns
 * true. One of two timers drives the bar: a pulse every 20 ms or, once SetProgressSource gets a
 * reader, a poll of the percentage. A third timer watches the token. Normally OnCheck reports the
 * end, calls the completion callback and destroys the window one tick later. WaitModal changes
 * that path: OnCheck then only ends the modal loop, the callback is not called and the window
 * stays its caller's.
 */
#include "CLoginStatsDlg.h"

#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {
constexpr int TIMER_STEP = 8;
constexpr int TIMER_CHECK = 9;
constexpr int TIMER_POLL = 10;
}  // namespace

CLoginStatsDlg::CLoginStatsDlg(wxWindow* parent, WorkDoneToken token, std::function<void()> onDone)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("进度"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxFRAME_FLOAT_ON_PARENT),
      m_token(std::move(token)), m_onDone(std::move(onDone)), m_step(this, TIMER_STEP), m_poll(this, TIMER_POLL),
      m_check(this, TIMER_CHECK)
{
    SetBackgroundColour(wxColour(231, 231, 231));
    m_pLabel = new wxStaticText(this, 1119, wxString::FromUTF8("进度:"));
    m_pPercent = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(48, -1), wxALIGN_RIGHT);
    m_pBar = new wxGauge(this, 1068, 100, wxDefaultPosition, wxSize(250, 16));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_pLabel, 1, wxALIGN_CENTER_VERTICAL);
    row->Add(m_pPercent, 0, wxALIGN_CENTER_VERTICAL);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(row, 0, wxALL | wxEXPAND, 8);
    box->Add(m_pBar, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(box);
    Bind(wxEVT_TIMER, &CLoginStatsDlg::OnStep, this, TIMER_STEP);
    Bind(wxEVT_TIMER, &CLoginStatsDlg::OnPoll, this, TIMER_POLL);
    Bind(wxEVT_TIMER, &CLoginStatsDlg::OnCheck, this, TIMER_CHECK);
    m_step.Start(20);
    m_check.Start(500);
}

void CLoginStatsDlg::SetLabel(int which)
{
    const char* text = which == 1   ? "正在载入:"
                       : which == 2 ? "正在抠图:"
                       : which == 3 ? "正在保存:"
                       : which == 4 ? "正在打印:"
                       : which == 5 ? "正在处理:"
                       : which == 6 ? "正在复制:"
                                    : "操作完成!";
    m_pLabel->SetLabel(wxString::FromUTF8(text));
}

void CLoginStatsDlg::SetProgressSource(std::function<long()> progress)
{
    m_progress = std::move(progress);
    if (!m_progress)
        return;
    // A pulsing gauge shows no position, so the pulse has to stop before values are set. An empty
    // reader has returned above and leaves it running.
    m_step.Stop();
    ShowPercent(0);
    m_poll.Start(333);
}

void CLoginStatsDlg::ShowPercent(long percent)
{
    // Keeps the value inside the gauge's range of 100: 130 shows as 100% and -5 as 0%.
    percent = std::clamp(percent, 0L, 100L);
    m_pBar->SetValue(int(percent));
    m_pPercent->SetLabel(wxString::Format("%ld%%", percent));
}

void CLoginStatsDlg::OnStep(wxTimerEvent&)
{
    m_pBar->Pulse();
}

void CLoginStatsDlg::OnPoll(wxTimerEvent&)
{
    if (m_progress && !m_bFinished)
        ShowPercent(m_progress());
}

void CLoginStatsDlg::WaitModal()
{
    m_bWaitModal = true;
    m_check.Start(50);
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) { event.Veto(); });
    // Esc can still end ShowModal while the token is false; the loop then shows the dialog again,
    // and only a true token lets the caller go on.
    while (!m_token->load())
        ShowModal();
}

void CLoginStatsDlg::OnCheck(wxTimerEvent&)
{
    if (m_bWaitModal) {
        if (IsModal() && m_token && m_token->load())
            EndModal(wxID_OK);
        return;
    }
    // "操作完成!" stays for one check before the window goes.
    if (m_bFinished) {
        m_check.Stop();
        Destroy();
        return;
    }
    if (!m_token || !m_token->load())
        return;
    m_bFinished = true;
    m_step.Stop();
    m_poll.Stop();
    if (m_failed && m_failed())
        Hide();
    else {
        if (m_progress)
            ShowPercent(100);
        SetLabel(0);
    }
    // Moved to a local so that the callable outlives the window should the call destroy it.
    auto done = std::move(m_onDone);
    // What the caller does at the end may close this window's owner: nothing of it is used after.
    if (done)
        done();
}
