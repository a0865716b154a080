// Start-up of the template editor and its shared services.
#include "CPupuApp.h"

#include "AssertLog.h"
#include "CPupuDlg.h"
#include "ChineseLocale.h"
#include "MessageBoxLabels.h"
#include "DataFolder.h"
#include "SafeSave.h"
#include "SiteHosts.h"
#include "StartupRules.h"
#include "UrlText.h"

#include <cstdio>
#include <filesystem>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace fs = std::filesystem;

// Starts the editor and offers static helpers for picture types and updates. OnInit sets up
// logging, language and the data folder, then either hands over to a pending update or opens the
// main window. The data folder must be known first, since the save notes and the update check both
// build on it.
CPupuApp::~CPupuApp() = default;

bool CPupuApp::OnInit()
{
    // SetActiveTarget returns the former log target and leaves it to the caller to delete.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    LogToolkitAssertions("Pupu");
    m_pLocale = InstallChineseLocale();
    DropEmptyMessageLabels();
    m_strAppFolder = DataFolder::UserFolder();
    // The designer and the editor share the notes of running saves, and both tidy up after a
    // killed one.
    CSafeSave::SetRecordFolder((std::filesystem::path(m_strAppFolder) / "saves").string());
    CSafeSave::RemoveEndedSaves();
    // Returning false from OnInit ends the program before its event loop starts.
    if (StartPendingUpdate())
        return false;
    auto* dlg = new CPupuDlg;
    if (!dlg->OnInitDialog()) {
        dlg->Destroy();
        return false;
    }
    SetTopWindow(dlg);
    return true;
}

// An update that was unpacked but not yet copied into place: the updater finishes it and the
// editor does not start.
bool CPupuApp::StartPendingUpdate()
{
    return StartupRules::StartPendingUpdate(m_strAppFolder, StartupRules::kPupuUpdaterCopyArgument);
}

// Letter case is kept: "photo.JPG" gives "JPG", which GetImageTypeFromExtension answers with 0, so
// callers that compare must lower it themselves. No dot, or a dot at the end, gives an empty text.
std::string CPupuApp::GetFileExtension(const std::string& path)
{
    size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

int CPupuApp::GetImageTypeFromExtension(const std::string& ext)
{
    static const struct {
        const char* ext;
        int type;
    } table[] = {{"bmp", 1}, {"jpg", 3}, {"jpeg", 3}, {"gif", 2}, {"png", 4}, {"mng", 17}, {"jng", 17},
                 {"ico", 5}, {"tif", 6}, {"tiff", 6}, {"tga", 7}, {"pcx", 8}, {"wbmp", 9}, {"wmf", 10},
                 {"emf", 10}, {"jp2", 11}, {"j2k", 11}, {"jpc", 12}, {"j2c", 12}, {"pgx", 13}, {"ras", 15},
                 {"pnm", 14}, {"pgm", 14}, {"ppm", 14}, {"tvc", 20}, {"tvt", 20}, {"tvk", 20}};
    for (const auto& row : table)
        if (ext == row.ext)
            return row.type;
    return 0;
}

// Waits for the page, so it suits a worker thread; `cancel` lets another thread give it up. An
// empty page counts as no newer release.
bool CPupuApp::CheckForUpdate(const std::atomic<bool>* cancel)
{
    std::string page = UrlText::ReadText("http://" + SiteHosts::GetImageHost() + StartupRules::kUpdatePage, "pupu",
                                         UrlText::kPageTimeoutMs, 1 << 20, cancel);
    return !page.empty() && StartupRules::AnnouncesNewerRelease(page);
}

void CPupuApp::StartUpdater()
{
    std::string updater = DataFolder::ProgramBeside(StartupRules::kUpdaterName);
    std::error_code ec;
    // A missing updater is passed over silently.
    if (!fs::exists(updater, ec))
        return;
    // An argument array, ended by a null pointer, keeps a path with spaces in one piece.
    const char* argv[] = {updater.c_str(), nullptr};
    wxExecute(argv, wxEXEC_ASYNC | wxEXEC_HIDE_CONSOLE);
}
