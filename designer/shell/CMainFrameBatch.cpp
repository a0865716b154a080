// The main frame's batch work over every open document: saving them all under one numbered
// name, and putting one photo frame on each. The worker never touches a document or a window:
// each step runs on the user-interface thread while the worker waits, then the worker pauses
// so the frame repaints.
#include "AppGlobals.h"
#include "CDesignerOpenDlg.h"
#include "CMainFrame.h"
#include "CStepProDlg.h"
#include "CTesvanDoc.h"
#include "DocServices.h"

#include <algorithm>
#include <cstdio>

#include <wx/docview.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

namespace {

constexpr int kStepPauseMs = 555;
constexpr int kBusyPauseMs = 333;
constexpr int kEndPauseMs = 300;
constexpr int kKindFrameFiles = 22;

constexpr const char* kSaveAllFilter = "jpeg (.jpg)|*.jpg|tvc (.tvc)|*.tvc";
constexpr const char* kFrameFilter = "TESVAN相框 (.tvk)|*.tvk||";

// The open documents in the order the document manager keeps them.
std::vector<wxDocument*> OpenDocuments()
{
    wxDocManager* manager = wxDocManager::GetDocumentManager();
    if (!manager)
        return {};
    wxDocVector docs = manager->GetDocumentsVector();
    return std::vector<wxDocument*>(docs.begin(), docs.end());
}

// The document when it is still open (a step may come after the user closed it).
CTesvanDoc* StillOpen(wxDocument* doc)
{
    const std::vector<wxDocument*> docs = OpenDocuments();
    if (std::find(docs.begin(), docs.end(), doc) == docs.end())
        return nullptr;
    return dynamic_cast<CTesvanDoc*>(doc);
}

}  // namespace

std::string CMainFrame::BatchSavePath(const std::string& folder, const std::string& title, int number,
                                      const std::string& ext)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%d.", number);
    return folder + title + suffix + ext;
}

void CMainFrame::StartBatchSave()
{
    wxFileDialog dialog(this, wxString::FromUTF8("全部输出"), wxString(), wxString(), wxString::FromUTF8(kSaveAllFilter),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxFileName chosen(dialog.GetPath());
    if (!chosen.HasExt())
        chosen.SetExt(dialog.GetFilterIndex() == 1 ? "tvc" : "jpg");
    m_strBatchTitle = chosen.GetName().utf8_string();
    m_strBatchFolder = chosen.GetPathWithSep().utf8_string();
    m_strBatchExt = chosen.GetExt().utf8_string();
    StartBatchWorker(STEP_SAVE_ALL, [this] { BatchSaveDocs(); });
}

void CMainFrame::StartApplyFrameToAll()
{
    CDesignerOpenDlg dialog(this, true, "*.tvk", "", wxFD_FILE_MUST_EXIST, kFrameFilter, "全部加相框");
    dialog.m_nKind = kKindFrameFiles;
    if (dialog.DoModal() != wxID_OK)
        return;
    m_strBatchFolder = dialog.GetPath().utf8_string();
    StartBatchWorker(STEP_FRAME_ALL, [this] { BatchApplyFrame(); });
}

// The step window and the worker of every batch; the worker ends the step window when its work
// returns, stopped or not.
void CMainFrame::StartBatchWorker(int kind, std::function<void()> work)
{
    StopBatch();
    auto* progress = new CStepProDlg(nullptr);
    progress->m_bFinished = false;
    progress->m_nStepKind = kind;
    if (!progress->CreateWnd(this)) {
        progress->Destroy();
        return;
    }
    g_bBatchRunning = true;
    SetBatchProgressDlg(progress);
    progress->Show();
    m_bStopBatch = false;
    m_batchThread = std::thread([this, work = std::move(work)] {
        work();
        FinishBatchProgress();
        g_bBatchRunning = false;
        SetBatchProgressDlg(nullptr);
    });
}

bool CMainFrame::WaitWhileBusy()
{
    while (m_bBusy)
        if (!PauseBatch(kBusyPauseMs))
            return false;
    return !m_bStopBatch;
}

void CMainFrame::BatchSaveDocs()
{
    std::vector<wxDocument*> docs;
    std::string folder, title, ext;
    RunOnFrame([&] {
        docs = OpenDocuments();
        folder = m_strBatchFolder;
        title = m_strBatchTitle;
        ext = m_strBatchExt;
    });
    PostStepProgress(0, intptr_t(docs.size()));
    CDocApp& app = *DocApp();
    int number = 0;
    for (wxDocument* doc : docs) {
        ++number;
        const std::string path = BatchSavePath(folder, title, number, ext);
        if (!WaitWhileBusy())
            break;
        // Only the first picture of the batch may ask for the JPEG options.
        if (number > 1)
            app.m_bAskJpegOptions = false;
        if (!RunOnFrame([this, doc, path] { OnBatchSaveDoc(doc, path); }) || !PauseBatch(kStepPauseMs))
            break;
        PostStepProgress(1, number);
    }
    app.m_bAskJpegOptions = true;
    if (PauseBatch(kEndPauseMs))
        RunOnFrame([this] { OnBatchDone(0, 0); });
}

void CMainFrame::BatchApplyFrame()
{
    std::vector<wxDocument*> docs;
    std::string frame;
    RunOnFrame([&] {
        docs = OpenDocuments();
        frame = m_strBatchFolder;
    });
    PostStepProgress(0, intptr_t(docs.size()));
    int number = 0;
    for (wxDocument* doc : docs) {
        ++number;
        if (!WaitWhileBusy())
            break;
        if (!RunOnFrame([this, doc, frame] { OnBatchApplyFrame(doc, frame); }) || !PauseBatch(kStepPauseMs))
            break;
        PostStepProgress(1, number);
    }
    if (PauseBatch(kEndPauseMs))
        RunOnFrame([this] { OnBatchDone(0, 0); });
}

void CMainFrame::OnBatchSaveDoc(wxDocument* doc, const std::string& path)
{
    m_bBusy = true;
    if (CTesvanDoc* open = StillOpen(doc))
        open->DoSave(path, true);
    m_bBusy = false;
}

void CMainFrame::OnBatchApplyFrame(wxDocument* doc, const std::string& path)
{
    m_bBusy = true;
    if (CTesvanDoc* open = StillOpen(doc))
        open->ApplyFrameTemplate(path);
    m_bBusy = false;
}

// The end of a batch over the documents: with a view the view's frame is activated and the
// view redrawn; a count above one activates the first document's view; (0, 0) does nothing.
void CMainFrame::OnBatchDone(uintptr_t wParam, intptr_t lParam)
{
    wxView* view = reinterpret_cast<wxView*>(wParam);
    if (!view && (lParam & 0xFFFF) > 1) {
        const std::vector<wxDocument*> docs = OpenDocuments();
        if (!docs.empty())
            view = docs.front()->GetFirstView();
    }
    if (!view)
        return;
    if (wxWindow* frame = view->GetFrame())
        frame->Raise();
    view->Activate(true);
    if (wxDocument* doc = view->GetDocument())
        doc->UpdateAllViews();
}
