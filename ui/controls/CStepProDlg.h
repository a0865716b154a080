// The small window that shows how far a batch job has come: (done, total) from the
// WM_STEP_PROGRESS messages that the batch worker posts, and it closes itself once the worker
// sets m_bFinished.
#pragma once

#include "CDlgEx.h"
#include "UserMessage.h"

#include <atomic>
#include <cstdint>

#include <wx/timer.h>

class wxGauge;
class wxStaticText;

constexpr unsigned WM_STEP_PROGRESS = 1144;

// Kinds of batch work the window shows.
enum : int {
    STEP_OPEN_FILES = 1,
    STEP_SAVE_ALL = 2,
    STEP_FILL_TEMPLATES = 3,
    STEP_FRAME_ALL = 4,
};

class CStepProDlg : public CDlgEx {
public:
    explicit CStepProDlg(wxWindow* pParentWnd);
    ~CStepProDlg() override;

    // Written by the program: the kind before or after CreateWnd, the finish flag by the
    // worker thread.
    std::atomic<int> m_nStepKind{0};
    std::atomic<bool> m_bFinished{false};

    int GetTotal() const { return m_nTotal; }
    int GetDone() const { return m_nDone; }
    // The caption of a kind of work.
    static wxString CaptionOfKind(int kind);

protected:
    bool OnInitDialog() override;

private:
    void OnStepProgress(CUserMessageEvent& event);
    void OnTimer(wxTimerEvent& event);
    void ShowProgress();

    int m_nTotal = 0;
    int m_nDone = 0;
    int m_nShownKind = -1;
    wxGauge* m_pGauge = nullptr;
    wxStaticText* m_pText = nullptr;
    wxTimer m_timer;

    wxDECLARE_EVENT_TABLE();
};

// Set while a batch worker runs; with the open window below it decides whether progress is
// posted at all.
extern std::atomic<bool> g_bBatchRunning;

// The step window of the running batch (the user-interface thread sets it after showing the
// window; the window clears it when it is destroyed).
void SetBatchProgressDlg(CStepProDlg* dlg);
CStepProDlg* GetBatchProgressDlg();

// Posts WM_STEP_PROGRESS to the batch's window, only while g_bBatchRunning is set and the
// window exists; safe from the worker thread.
void PostStepProgress(uintptr_t wParam, intptr_t lParam);
// Sets the window's finish flag when it still exists (the worker's last act).
void FinishBatchProgress();
