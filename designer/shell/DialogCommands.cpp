// The commands that open the shared dialogs: the new picture of the application, the open
// command of the main frame with its batch, and the document's JPEG options and file choosing.
#include "CDesignerOpenDlg.h"
#include "CDocShellWx.h"
#include "CFileNewDlg.h"
#include "CInsertImageDlg.h"
#include "CMainFrame.h"
#include "CSaveJpgDialog.h"
#include "CStepProDlg.h"
#include "CTesvanApp.h"
#include "CTesvanAppBase.h"
#include "FailureText.h"
#include "FatalMessage.h"
#include "ModalDialogs.h"
#include "NewPicture.h"
#include "ShellIds.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>

#include <wx/docview.h>

namespace {

// Kinds of the open dialog's remembered folders.
constexpr int kKindOpenFiles = 23;

constexpr const char* kOpenFilter =
    "所有支持类型 (.tvc;.tvt;.tvk;.jpg;.jpeg;.png;.bmp;.gif;.tif)|*.tvc;*.tvk;*.tvt;*.jpg;*.jpeg;*.png;*.bmp;*.gif;"
    "*.tif|TESVAN图像格式 (.tvc)|*.tvc|TESVAN套版 (.tvt)|*.tvt|TESVAN相框 (.tvk)|*.tvk|JPG (.jpg)|*.jpg|PNG "
    "(.png)|*.png|gif (.gif)|*.gif|tif (.tif)|*.tif|位图 (*.bmp)|*.bmp||";

// The pauses of the batch: between steps, while the frame is busy, and at the end.
constexpr int kStepPauseMs = 555;
constexpr int kBusyPauseMs = 333;
constexpr int kEndPauseMs = 300;
// Missing files named together (a start's, a hand-over's) are said once this long after the last.
constexpr int kMissingFilesPauseMs = 400;
constexpr size_t kMissingFilesListed = 12;

} // namespace

// ---- The application ----

// The document manager answers the new command before the application would see it; this
// handler sits in front of its own.
void CTesvanApp::BindDialogCommands()
{
    if (m_pDocManager)
        m_pDocManager->Bind(wxEVT_MENU, &CTesvanApp::OnFileNew, this, ID_FILE_NEW);
}

void CTesvanApp::OnFileNew(wxCommandEvent&)
{
    CFileNewDlg dialog(GetTopWindow());
    if (dialog.ShowModal() != wxID_OK)
        return;
    std::string error;
    if (!OpenNewPicture(dialog.m_nWidth, dialog.m_nHeight, dialog.m_crBackground, &error) && !error.empty())
        ShowProgramMessage(GetTopWindow(), wxString::FromUTF8(ChineseImageFailure(error)));
}

// ---- The main frame ----

void CMainFrame::BindOpenCommands()
{
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnOpenFiles(); }, ID_FILE_OPEN_MANY);
}

void CMainFrame::OnOpenFiles()
{
    CDesignerOpenDlg dialog(this, true, "*.*", "", wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE, kOpenFilter);
    dialog.m_nKind = kKindOpenFiles;
    if (dialog.DoModal() != wxID_OK)
        return;
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    // The names go to the batch as a list: a comma is a character of a file name.
    std::vector<std::string> paths;
    m_strOpenList.clear();
    for (const wxString& path : chosen) {
        paths.push_back(path.utf8_string());
        m_strOpenList += paths.back() + ",";
    }
    StartBatchOpen(std::move(paths));
}

void CMainFrame::OpenFileList(const std::string& list)
{
    m_strOpenList = list;
    StartBatchOpen();
}

std::vector<std::string> CMainFrame::SplitOpenList(const std::string& list)
{
    std::vector<std::string> paths;
    for (size_t start = 0; start < list.size();) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        if (comma > start)
            paths.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return paths;
}

void CMainFrame::StartBatchOpen(std::vector<std::string> paths)
{
    StartBatchWorker(STEP_OPEN_FILES, [this, paths = std::move(paths)] { BatchOpenFiles(paths); });
}

void CMainFrame::OnBatchOpenFile(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error) {
        NoteMissingFile(path);
        TesvanApp()->m_nDocNumber++;
        return;
    }
    m_bBusy = true;
    if (wxDocManager* manager = GetDocumentManager())
        manager->CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT);
    TesvanApp()->m_nDocNumber++;
    m_bBusy = false;
}

void CMainFrame::NoteMissingFile(const std::string& path)
{
    if (std::find(m_missingFiles.begin(), m_missingFiles.end(), path) == m_missingFiles.end())
        m_missingFiles.push_back(path);
    m_missingTimer.StartOnce(kMissingFilesPauseMs);
}

void CMainFrame::SayMissingFiles()
{
    // Files that come while the message shows are said in the next one.
    std::vector<std::string> files = std::move(m_missingFiles);
    m_missingFiles.clear();
    if (files.empty())
        return;
    std::string text;
    if (files.size() == 1) {
        text = "无法打开 " + files.front() + "：文件不存在";
    } else {
        text = "以下 " + std::to_string(files.size()) + " 个文件无法打开：文件不存在";
        const size_t shown = std::min(files.size(), kMissingFilesListed);
        for (size_t i = 0; i < shown; i++)
            text += "\n" + files[i];
        if (files.size() > shown)
            text += "\n……另有 " + std::to_string(files.size() - shown) + " 个";
    }
    ShowProgramMessage(this, wxString::FromUTF8(text));
}

// Sleeps in short steps; false when the frame asked the batch to stop.
bool CMainFrame::PauseBatch(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (m_bStopBatch)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !m_bStopBatch;
}

// Runs work on the user-interface thread and waits until it is done, as a sent message does.
// With `afterDialogs`, a step that brings a picture in waits while a dialog is up (the dialog
// goes on with the picture it was opened for). The other batches' steps do not: they work on
// the pictures already open, and their own steps may show dialogs that stay up while the
// batch goes on. A step still waiting when the batch stops never runs, as what it writes is gone.
bool CMainFrame::RunOnFrame(std::function<void()> work, bool afterDialogs)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    auto givenUp = std::make_shared<std::atomic<bool>>(false);
    CallAfter([this, work = std::move(work), done, givenUp, afterDialogs] {
        auto run = [work, done, givenUp] {
            if (*givenUp)
                return;
            work();
            done->set_value();
        };
        if (afterDialogs)
            ModalDialogs::WhenNoneOpen(this, run);
        else
            run();
    });
    while (finished.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        if (m_bStopBatch) {
            *givenUp = true;
            return false;
        }
    return true;
}

// The worker: one file at a time, each after the frame is no longer busy, with a pause
// between files so the frame repaints.
void CMainFrame::BatchOpenFiles(std::vector<std::string> paths)
{
    std::string list;
    RunOnFrame([this, &list] { list = m_strOpenList; });
    if (paths.empty())
        paths = SplitOpenList(list);
    if (!paths.empty()) {
        PostStepProgress(0, intptr_t(paths.size()));
        int done = 0;
        for (const std::string& path : paths) {
            while (m_bBusy)
                if (!PauseBatch(kBusyPauseMs))
                    break;
            if (m_bStopBatch || !RunOnFrame([this, path] { OnBatchOpenFile(path); }, true) || !PauseBatch(kStepPauseMs))
                break;
            PostStepProgress(1, ++done);
        }
        // A list handed in meanwhile (a second archive found while this batch ends) is the
        // next batch's: only the list this batch opened is cleared.
        if (PauseBatch(kEndPauseMs))
            RunOnFrame([this, &list] {
                if (m_strOpenList == list)
                    m_strOpenList.clear();
            });
    }
}

void CMainFrame::StopBatch()
{
    m_bStopBatch = true;
    if (m_batchThread.joinable())
        m_batchThread.join();
}

// ---- The document's shell ----

void CDocShellWx::ShowJpegOptions(PxImage& image, const std::string& path)
{
    CSaveJpgDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    dialog.m_pImage = &image;
    dialog.m_strPath = path;
    dialog.ShowModal();
}

void CDocShellWx::NoteSavedFile(const std::string& path)
{
    if (m_pManager && !path.empty())
        m_pManager->AddFileToHistory(wxString::FromUTF8(path));
}

namespace {

// The picking dialogs' titles, by the folder kind they remember.
const char* TitleOfKind(int kind)
{
    switch (kind) {
    case 20: return "导入相片";
    case 28: return "加相框";
    case 29: return "插入图像";
    default: return "打开";
    }
}

}  // namespace

bool CDocShellWx::ChooseFilesOfKind(int kind, const std::string& filter, std::vector<std::string>& files,
                                    const std::string& title)
{
    CDesignerOpenDlg dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, true, "*.*", "",
                           wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE, filter,
                           title.empty() ? TitleOfKind(kind) : title.c_str());
    dialog.m_nKind = kind;
    if (dialog.DoModal() != wxID_OK)
        return false;
    wxArrayString paths;
    dialog.GetPaths(paths);
    files.clear();
    for (const wxString& path : paths)
        files.push_back(path.utf8_string());
    return !files.empty();
}

bool CDocShellWx::ChooseAutomaticInsert()
{
    CInsertImageDlg dialog(nullptr);
    return dialog.ShowModal() == wxID_OK;
}
