// Start-up, settings and exit of the picture designer.
#include "CTesvanApp.h"

#include "AppGlobals.h"
#include "CAboutDlg.h"
#include "ChineseLocale.h"
#include "MessageBoxLabels.h"
#include "CDocShellWx.h"
#include "CIpcEditorHandoff.h"
#include "CLeftHtmlView.h"
#include "CMainFrame.h"
#include "CRegistry.h"
#include "ShellFileTypes.h"
#include "CTesvanDoc.h"
#include "CTesvanView.h"
#include "CKTDlg.h"
#include "CTvkSaveDlg.h"
#include "ChineseLocale.h"
#include "CWelcomeDlg.h"
#include "DataFolder.h"
#include "SafeSave.h"
#include "DesignerProfile.h"
#include "FatalMessage.h"
#include "FileDialogs.h"
#include "ShellIds.h"
#include "SiteHosts.h"
#include "StartupRules.h"
#include "UrlText.h"
#include "PictureReaders.h"
#include "WorkerThreads.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

#include <gtk/gtk.h>
#include <wx/config.h>
#include <wx/dirdlg.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/docview.h>
#include <wx/fileconf.h>
#include <wx/filehistory.h>
#include <wx/clipbrd.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>
#include <wx/utils.h>
#include <wx/frame.h>
#include <wx/statusbr.h>

wxBEGIN_EVENT_TABLE(CTesvanApp, wxApp)
    EVT_MENU(ID_APP_ABOUT, CTesvanApp::OnAppAbout)
    EVT_MENU(ID_FILE_CLOSE_ALL, CTesvanApp::OnFileCloseAll)
wxEND_EVENT_TABLE()

namespace {

// The framework's own answer to the save commands, reached when no view of a document took
// them: they do what the document's commands do (the image save prompt and the layered Save
// As), never a silent rewrite of the current path. Closing with "save" still goes through the
// document's Save.
class CTesvanDocManager : public wxDocManager {
public:
    CTesvanDocManager()
    {
        Bind(wxEVT_MENU, [this](wxCommandEvent&) {
            if (CTesvanDoc* doc = ActiveDoc())
                doc->DoSave(std::string(), true);
        }, wxID_SAVE);
        Bind(wxEVT_MENU, [this](wxCommandEvent&) {
            if (CTesvanDoc* doc = ActiveDoc())
                doc->OnSaveAsLayered();
        }, wxID_SAVEAS);
    }

private:
    CTesvanDoc* ActiveDoc()
    {
        if (auto* frame = dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()))
            return frame->GetActiveDoc();
        return dynamic_cast<CTesvanDoc*>(GetCurrentDocument());
    }
};

// The site check runs on a worker; what it learns reaches the application through CallAfter,
// and only while the application still runs.
std::mutex g_appAliveMutex;
bool g_bAppAlive = false;
bool g_bAppStarted = false;   // the program's start-up ran (an application object alone does not)

void PostToApp(std::function<void(CTesvanApp&)> call)
{
    std::lock_guard<std::mutex> lock(g_appAliveMutex);
    if (g_bAppAlive)
        if (CTesvanApp* app = TheApp())
            app->CallAfter([app, call] { call(*app); });
}

// Files dropped on the frame open as documents.
class CFrameDropTarget : public wxFileDropTarget {
public:
    explicit CFrameDropTarget(wxDocManager* manager) : m_pManager(manager) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override
    {
        for (const wxString& file : files)
            m_pManager->CreateDocument(file, wxDOC_SILENT);
        return true;
    }

private:
    wxDocManager* m_pManager;
};

// Shows pending windows at once, so the splash is seen while the start goes on.
void PaintPendingWindows()
{
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

} // namespace

void PostToUserInterface(std::function<void()> call)
{
    PostToApp([call = std::move(call)](CTesvanApp&) { call(); });
}

void PostWorkerResult(std::function<void()> call)
{
    std::lock_guard<std::mutex> lock(g_appAliveMutex);
    // Dropped once the program is ending; an application that never ran the program's start-up
    // (the document tests') takes the result as it comes.
    if (wxTheApp && (g_bAppAlive || !g_bAppStarted))
        wxTheApp->CallAfter(std::move(call));
}

CTesvanApp* TheApp()
{
    return dynamic_cast<CTesvanApp*>(wxTheApp);
}

CTesvanApp::CTesvanApp()
{
    // Documents the program makes itself are numbered from 1.
    m_nDocNumber = 1;
}

CTesvanApp::~CTesvanApp()
{
    CTesvanView::s_pTemplateLogo = nullptr;
    delete g_pTemplateLogo;
    g_pTemplateLogo = nullptr;
}

void CTesvanApp::SetUpLocale()
{
    m_pLocale = InstallChineseLocale();
    DropEmptyMessageLabels();
}

bool CTesvanApp::InitInstance()
{
    SetAppName("Tesvan");
    SetUpLocale();
    LoadProfile();

    g_strAppFolder = DataFolder::UserFolder();
    m_strAppFolder = g_strAppFolder;
    std::string error;
    if (!DataFolder::Seed(DataFolder::ShippedFolder(), g_strAppFolder, &error))
        std::fprintf(stderr, "Tesvan: %s\n", error.c_str());
    // The temporary files of saves that a killed program left go now, not only at the next
    // save into their folder.
    CSafeSave::SetRecordFolder((std::filesystem::path(g_strAppFolder) / "saves").string());
    CSafeSave::RemoveEndedSaves();
    g_strTempFolder = wxFileName::GetTempDir().utf8_string();
    if (g_strTempFolder.empty() || g_strTempFolder.back() != '/')
        g_strTempFolder += '/';

    if (StartPendingUpdate())
        return false;
    if (!ShowSplash())
        return false;
    bool updateDue = ReadRegistry();

    m_pDocManager = new CTesvanDocManager;
    m_pDocManager->SetMaxDocsOpen(1000);
    m_pDocTemplate = new wxDocTemplate(m_pDocManager, "Tesvan", "*.*", "", "tvc", "CTesvanDoc", "CTesvanView",
                                       CLASSINFO(CTesvanDoc), CLASSINFO(CTesvanView));
    m_pDocShell = new CDocShellWx(m_pDocManager, std::make_unique<CIpcEditorHandoff>());
    SetDocShell(m_pDocShell);
    BindDialogCommands();
    CTesvanDoc::s_layerHooks.openFrameSaveDialog = [](CTesvanDoc*) { CTvkSaveDlg::OpenFrameMaking(); };
    InstallCutoutEditorHook();
    if (wxConfigBase* config = wxConfigBase::Get()) {
        config->SetPath("/Recent File List");
        m_pDocManager->FileHistoryLoad(*config);
        config->SetPath("/");
    }

    auto* frame = new CMainFrame;
    if (!frame->Create(m_pDocManager)) {
        frame->Destroy();
        if (m_pSplash)
            m_pSplash->Destroy();
        m_pSplash = nullptr;
        return false;
    }
    SetTopWindow(frame);
    frame->SetDropTarget(new CFrameDropTarget(m_pDocManager));
    ShellFileTypes::Register(DataFolder::ProgramBeside("Tesvan"), DataFolder::ProgramBeside(CMainFrame::kShortcutTarget));

    g_pTemplateLogo = new PxImage;
    g_pTemplateLogo->Load((g_strAppFolder + "mblogo.png").c_str(), PXIMAGE_FORMAT_PNG);
    CTesvanView::s_pTemplateLogo = g_pTemplateLogo;

    const StartupRules::CommandLineFile given = StartupRules::ParseCommandLine(Arguments());
    std::vector<std::string> files;
    for (const std::string& path : given.paths)
        files.push_back(AbsolutePath(path));
    const std::string commandLine = files.empty() ? std::string() : files.front();
    PruneRecentFiles();
    LoadTextDefaults();
    m_nJpegQuality = 95;

    // Maximised before it is shown, so the window asks for it in its first state.
    frame->Maximize(true);
    frame->Show();
    if (m_pSplash)
        m_pSplash->Destroy();
    m_pSplash = nullptr;
    frame->Update();

    // The command line's file opens in the shown frame (so its zoom fits the client area). Only
    // a picture the template editor handed over is saved back to its path; a file opened from
    // the desktop is saved as one opened with 打开... is. A file that cannot be opened (its
    // message has been shown) ends the start.
    {
        std::lock_guard<std::mutex> lock(g_appAliveMutex);
        g_bAppAlive = true;
        g_bAppStarted = true;
    }
    if (files.size() > 1) {
        // Files chosen together open each as a tab, in their order; one that cannot be read
        // says why and the others stay.
        for (const std::string& file : files)
            frame->OnBatchOpenFile(file);
    } else if (!commandLine.empty()) {
        auto* doc = dynamic_cast<CTesvanDoc*>(m_pDocManager->CreateDocument(wxString::FromUTF8(commandLine), wxDOC_SILENT));
        if (!doc) {
            frame->Destroy();
            return false;
        }
        if (doc->IsOpening())
            doc->m_onUnreadable = [frame] {
                s_bStartFailed = true;
                frame->Destroy();
            };
        if (given.returnPath)
            m_strReturnPath = commandLine;
    } else if (m_bRunWizard) {
        frame->CallAfter([frame] { frame->RunStartWizard(); });
    }
    StartSiteCheck(updateDue);
    return true;
}

void CTesvanApp::ExitInstance()
{
    {
        std::lock_guard<std::mutex> lock(g_appAliveMutex);
        g_bAppAlive = false;
    }
    m_bQuitting = true;
    if (m_siteCheck.joinable())
        m_siteCheck.join();
    // Workers of the windows gone have been told to stop; the documents and the shell they
    // may still post to go below.
    WorkerThreads::JoinAll();
    PictureReaders::Stop();
    // A copied picture stays on the clipboard after the program ends: a clipboard manager
    // takes it over.
    if (wxTheClipboard)
        wxTheClipboard->Flush();
    if (wxConfigBase* config = wxConfigBase::Get()) {
        WriteUrlSection(*config);
        if (m_pDocManager) {
            // Entries beyond the list's end would come back at the next start.
            config->DeleteGroup("/Recent File List");
            config->SetPath("/Recent File List");
            m_pDocManager->FileHistorySave(*config);
            config->SetPath("/");
        }
        config->Flush();
    }
    SetDocShell(nullptr);
    delete m_pDocShell;
    m_pDocShell = nullptr;
    delete m_pDocManager;
    m_pDocManager = nullptr;
}

// The profile is a settings file named after the program in the user's config folder.
void CTesvanApp::LoadProfile()
{
    wxString path = wxString::FromUTF8(DesignerProfilePath());
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0700, wxPATH_MKDIR_FULL);
    delete wxConfigBase::Set(new wxFileConfig("Tesvan", wxEmptyString, path, wxEmptyString,
                                              wxCONFIG_USE_LOCAL_FILE));
}

// An update that was unpacked but not yet copied into place: the updater finishes it and
// the designer does not start.
bool CTesvanApp::StartPendingUpdate()
{
    if (!StartupRules::StartPendingUpdate(g_strAppFolder, StartupRules::kUpdaterCopyArgument))
        return false;
    s_bEndedForUpdate = true;
    return true;
}

bool CTesvanApp::ShowSplash()
{
    auto* splash = new CWelcomeDlg(nullptr);
    if (!splash->CreateWnd(nullptr)) {
        splash->Destroy();
        return false;
    }
    m_pSplash = splash;
    splash->Show();
    PaintPendingWindows();
    return true;
}

// Reads "RUNAG" and whether the update check is due; the key is made when missing.
bool CTesvanApp::ReadRegistry()
{
    CRegistry registry(HKEY_CURRENT_USER);
    if (registry.Open("Software\\") && registry.Open("Software\\Tesvan")) {
        int runWizard = 1;
        if (registry.Read("RUNAG", runWizard))
            m_bRunWizard = runWizard;
    }
    registry.Close();

    bool due = true;
    if (!registry.VerifyKey("Software\\Tesvan"))
        registry.CreateKey("Software\\Tesvan");
    std::string lastCheck;
    if (registry.Open("Software\\Tesvan") && registry.Read("tesvan_update", lastCheck))
        due = StartupRules::IsUpdateCheckDue(lastCheck, wxDateTime::Now());
    registry.Close();
    return due;
}

void CTesvanApp::PruneRecentFiles()
{
    wxFileHistory* history = m_pDocManager ? m_pDocManager->GetFileHistory() : nullptr;
    if (!history)
        return;
    for (size_t i = history->GetCount(); i-- > 0;) {
        wxString file = history->GetHistoryFile(i);
        if (!file.empty() && !wxFileName::FileExists(file))
            history->RemoveFileFromHistory(i);
    }
}

void CTesvanApp::LoadTextDefaults()
{
    PxImage::InitTextInfo(&m_textDefaults);
    if (wxConfigBase* config = wxConfigBase::Get())
        ReadTextToolSection(*config, m_textDefaults);
}

// A relative path names a file of the folder the program was started in: made whole, it stays
// right in the recent-file list and as the return path, whatever the current folder becomes.
std::string CTesvanApp::AbsolutePath(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    std::error_code error;
    std::filesystem::path here = std::filesystem::current_path(error);
    if (error)
        return path;
    return (here / path).lexically_normal().string();
}

std::vector<std::string> CTesvanApp::Arguments() const
{
    std::vector<std::string> words;
    for (int i = 1; i < argc; i++)
        words.push_back(argv[i].utf8_string());
    return words;
}

// The probe and the update page are read on a worker, so an offline start never waits; the
// exit ends the reads and waits for the worker.
void CTesvanApp::StartSiteCheck(bool updateDue)
{
    m_siteCheck = std::thread([this, updateDue] {
        bool online = IsInternetReachable(&m_bQuitting);
        bool newer = online && updateDue && CheckForUpdate(&m_bQuitting);
        PostToApp([online, newer](CTesvanApp& app) {
            app.m_bOnline = online;
            auto* frame = dynamic_cast<CMainFrame*>(app.GetTopWindow());
            if (frame && newer)
                frame->StartUpdaterTimer();
            if (frame && online && frame->m_pMaterialsView)
                frame->m_pMaterialsView->StartHomeFilesTimer();
            // The materials pane's first page: the site's, or offline its saved copy, which
            // is why it waits for the probe.
            if (frame && frame->m_pMaterialsView)
                frame->m_pMaterialsView->StartHomeTimer();
        });
    });
}

bool CTesvanApp::IsInternetReachable(const std::atomic<bool>* cancel)
{
    std::string root = UrlText::WithScheme(SiteHosts::GetWebHost());
    wxString lower = wxString::FromUTF8(root).Lower();
    long status = UrlText::StatusOf(lower.utf8_string() + "/", StartupRules::kProbeAgent,
                                    UrlText::kProbeTimeoutMs, cancel);
    return StartupRules::IsReachableStatus(status);
}

bool CTesvanApp::CheckForUpdate(const std::atomic<bool>* cancel)
{
    std::string page = ReadUrlText("http://" + SiteHosts::GetImageHost() + StartupRules::kUpdatePage, cancel);
    return !page.empty() && StartupRules::AnnouncesNewerRelease(page);
}

std::string CTesvanApp::ReadUrlText(const std::string& address, const std::atomic<bool>* cancel)
{
    return UrlText::ReadText(UrlText::WithScheme(address), "Tesvan", UrlText::kPageTimeoutMs, 1 << 20, cancel);
}

std::string CTesvanApp::ExtractBetween(const std::string& text, const std::string& start,
                                       const std::string& end)
{
    return StartupRules::ExtractBetween(text, start, end);
}

// The program with its arguments split at blanks, as a command line is; the caller waits
// until the program ends. Safe on a worker thread.
bool CTesvanApp::RunAndWait(const std::string& program, const std::string& arguments)
{
    std::vector<std::string> words{program};
    size_t pos = 0;
    while (pos < arguments.size()) {
        size_t end = arguments.find(' ', pos);
        if (end == std::string::npos)
            end = arguments.size();
        if (end > pos)
            words.push_back(arguments.substr(pos, end - pos));
        pos = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) == -1)
        if (errno != EINTR)
            return false;
    return true;
}

void CTesvanApp::OnAppAbout(wxCommandEvent&)
{
    CAboutDlg dialog(GetTopWindow());
    dialog.ShowModal();
}

// Every document closes in turn, a modified one after asking whether to save it; 取消 stops
// there and keeps it and the ones after it open.
void CTesvanApp::OnFileCloseAll(wxCommandEvent&)
{
    if (!m_pDocManager)
        return;
    {
        CTesvanDoc::ClosingAll closing;
        if (closing.AskFirst(m_pDocManager))
            m_pDocManager->CloseDocuments(false);
    }
    if (auto* frame = dynamic_cast<CMainFrame*>(GetTopWindow()))
        frame->ClearPictureStatus();
}

bool CTesvanApp::RunFileDialog(const ImagePromptProposal& proposal, long flags, bool open,
                               std::string& path, int& filterIndex)
{
    long style = open ? wxFD_OPEN | wxFD_FILE_MUST_EXIST : wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    wxFileName proposed(wxString::FromUTF8(path));
    wxFileDialog dialog(GetTopWindow(), wxString::FromUTF8(proposal.title), proposed.GetPath(),
                        proposed.GetFullName(), ToDialogFilter(proposal.filter), style | flags);
    dialog.SetFilterIndex(filterIndex - 1);
    PrepareToShowAgain(dialog);
    // The proposed name carries the extension of the proposed format (the toolkit would put
    // the first pattern of the list's first row there).
    if (!open)
        dialog.SetFilename(wxString::FromUTF8(
            NameForSaveRow(proposed.GetFullName().utf8_string(), filterIndex, proposal.defaultExt)));
    for (;;) {
        if (dialog.ShowModal() != wxID_OK)
            return false;
        filterIndex = dialog.GetFilterIndex() + 1;
        const std::string typed = dialog.GetPath().utf8_string();
        // The extension typed decides the format; the chosen row only adds a missing one.
        path = open ? typed : NameForSaveRow(typed, filterIndex, proposal.defaultExt);
        if (open || MayReplaceChosenFile(dialog.GetParent(), proposal.title, typed, path))
            return true;
        ShowAgainWith(dialog, typed);
    }
}
