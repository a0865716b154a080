#include "CLoginStatsDlg.h"

#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {
constexpr int TIMER_STEP = 8;
constexpr int TIMER_CHECK = 9;
}  // namespace

CLoginStatsDlg::CLoginStatsDlg(wxWindow* parent, WorkDoneToken token, std::function<void()> onDone)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("进度"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxFRAME_FLOAT_ON_PARENT),
      m_token(std::move(token)), m_onDone(std::move(onDone)), m_step(this, TIMER_STEP), m_check(this, TIMER_CHECK)
{
    SetBackgroundColour(wxColour(231, 231, 231));
    m_pLabel = new wxStaticText(this, 1119, wxString::FromUTF8("进度:"));
    m_pBar = new wxGauge(this, 1068, 100, wxDefaultPosition, wxSize(250, 16));
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(m_pLabel, 0, wxALL, 8);
    box->Add(m_pBar, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(box);
    Bind(wxEVT_TIMER, &CLoginStatsDlg::OnStep, this, TIMER_STEP);
    Bind(wxEVT_TIMER, &CLoginStatsDlg::OnCheck, this, TIMER_CHECK);
    m_step.Start(20);
    m_check.Start(500);
}

void CLoginStatsDlg::SetLabel(int which)
{
    const char* text = which == 1 ? "正在载入:" : which == 2 ? "正在抠图:" : "操作完成!";
    m_pLabel->SetLabel(wxString::FromUTF8(text));
}

void CLoginStatsDlg::OnStep(wxTimerEvent&)
{
    m_pBar->Pulse();
}

void CLoginStatsDlg::OnCheck(wxTimerEvent&)
{
    if (!m_token || !m_token->load())
        return;
    m_check.Stop();
    m_step.Stop();
    SetLabel(0);
    auto done = std::move(m_onDone);
    Destroy();
    if (done)
        done();
}
