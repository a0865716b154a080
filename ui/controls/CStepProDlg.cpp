// The step progress window of batch work.
#include "CStepProDlg.h"

#include <mutex>

#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// Shows "done / total" and a gauge for a batch job whose work runs on another thread. The worker
// side uses PostStepProgress and FinishBatchProgress, which reach the window through one global
// pointer guarded by a mutex. The window side handles the posted messages and a 200 ms timer. The
// finish flag is looked at only by that timer, so the window destroys itself on its own thread, on
// the first tick after the flag is set.
wxBEGIN_EVENT_TABLE(CStepProDlg, CDlgEx)
    EVT_USER_MESSAGE(WM_STEP_PROGRESS, CStepProDlg::OnStepProgress)
    EVT_TIMER(wxID_ANY, CStepProDlg::OnTimer)
wxEND_EVENT_TABLE()

std::atomic<bool> g_bBatchRunning{false};

namespace {

// Guards the window pointer against the window being destroyed while a worker posts to it.
std::mutex g_batchDlgMutex;
CStepProDlg* g_pBatchProgressDlg = nullptr;

constexpr int kPollMs = 200;

} // namespace

void SetBatchProgressDlg(CStepProDlg* dlg)
{
    std::lock_guard<std::mutex> lock(g_batchDlgMutex);
    g_pBatchProgressDlg = dlg;
}

CStepProDlg* GetBatchProgressDlg()
{
    std::lock_guard<std::mutex> lock(g_batchDlgMutex);
    return g_pBatchProgressDlg;
}

void PostStepProgress(uintptr_t wParam, intptr_t lParam)
{
    std::lock_guard<std::mutex> lock(g_batchDlgMutex);
    if (g_bBatchRunning && g_pBatchProgressDlg)
        PostUserMessage(g_pBatchProgressDlg, WM_STEP_PROGRESS, wParam, lParam);
}

void FinishBatchProgress()
{
    std::lock_guard<std::mutex> lock(g_batchDlgMutex);
    if (g_pBatchProgressDlg)
        g_pBatchProgressDlg->m_bFinished = true;
}

CStepProDlg::CStepProDlg(wxWindow* pParentWnd) : CDlgEx(0, pParentWnd), m_timer(this)
{
    m_nTemplateStyle = wxCAPTION | wxSTAY_ON_TOP | wxFRAME_TOOL_WINDOW;
}

CStepProDlg::~CStepProDlg()
{
    // The lock makes a post in progress finish before the pointer is cleared. The comparison keeps
    // the registration of another window that has taken this one's place.
    std::lock_guard<std::mutex> lock(g_batchDlgMutex);
    if (g_pBatchProgressDlg == this)
        g_pBatchProgressDlg = nullptr;
}

wxString CStepProDlg::CaptionOfKind(int kind)
{
    switch (kind) {
    case STEP_OPEN_FILES: return wxString::FromUTF8("正在打开文件");
    case STEP_SAVE_ALL: return wxString::FromUTF8("正在保存文件");
    case STEP_FILL_TEMPLATES: return wxString::FromUTF8("正在自动套版");
    case STEP_FRAME_ALL: return wxString::FromUTF8("正在添加相框");
    default: return wxString::FromUTF8("正在处理");
    }
}

bool CStepProDlg::OnInitDialog()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_pText = new wxStaticText(this, wxID_ANY, wxString());
    m_pGauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(260, -1));
    sizer->Add(m_pText, 0, wxALL | wxEXPAND, 8);
    sizer->Add(m_pGauge, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 8);
    SetSizerAndFit(sizer);
    ShowProgress();
    m_timer.Start(kPollMs);
    return true;
}

void CStepProDlg::ShowProgress()
{
    // The kind may be set after the window exists, so it is read here each time.
    if (m_nShownKind != m_nStepKind) {
        // m_nShownKind starts at -1, so the first call sets the caption even for kind 0.
        m_nShownKind = m_nStepKind;
        SetTitle(CaptionOfKind(m_nShownKind));
    }
    if (!m_pText)
        return;
    m_pText->SetLabel(wxString::Format("%d / %d", m_nDone, m_nTotal));
    // Whole percent: 3 of 8 gives 300 / 8 = 37. A total of 0 shows an empty gauge instead of
    // dividing by zero, and a done count above the total stays at 100.
    m_pGauge->SetValue(m_nTotal > 0 ? std::min(100, m_nDone * 100 / m_nTotal) : 0);
}

void CStepProDlg::OnStepProgress(CUserMessageEvent& event)
{
    // wParam 0 carries the total, other values the done count; negative numbers become 0.
    if (event.m_wParam == 0)
        m_nTotal = int(std::max<intptr_t>(0, event.m_lParam));
    else
        m_nDone = int(std::max<intptr_t>(0, event.m_lParam));
    ShowProgress();
}

void CStepProDlg::OnTimer(wxTimerEvent&)
{
    if (m_bFinished) {
        m_timer.Stop();
        Destroy();
        return;
    }
    ShowProgress();
}
