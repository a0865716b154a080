// The picture designer's application object: start-up (pending update, splash, settings,
// the look at the maker's site, the main frame, the command line), the settings every part
// reads, the application commands and the settings written at exit.
#pragma once

#include "PxImage.h"

#include <atomic>
#include <string>

#include <wx/app.h>

class CMainFrame;
class CWelcomeDlg;
class wxDocManager;
class wxDocTemplate;

class CTesvanApp : public wxApp {
public:
    CTesvanApp();
    ~CTesvanApp() override;

    bool OnInit() override;
    int OnExit() override;

    // Settings read by the rest of the program.
    int m_bRunWizard = 1;
    int m_nNudgeStep = 2;
    std::string m_strReturnPath;
    std::atomic<bool> m_bWorkDone{false};
    int m_nWizardChoice = -1;
    std::atomic<bool> m_bOnline{false};
    CWelcomeDlg* m_pSplash = nullptr;
    int m_nDocNumber = 1;
    int m_nJpegQuality = 95;
    PxTextInfo m_textDefaults{};
    wxDocManager* m_pDocManager = nullptr;
    wxDocTemplate* m_pDocTemplate = nullptr;

    // True when the start ended because an update was waiting to be installed (readable
    // after the application object is gone).
    static bool EndedForUpdate() { return s_bEndedForUpdate; }

    // Helpers for the rest of the program.
    static bool RunAndWait(const std::string& program, const std::string& arguments);
    static std::string ReadUrlText(const std::string& address);
    static std::string ExtractBetween(const std::string& text, const std::string& start,
                                      const std::string& end);
    static bool BrowseForFolder(std::string& folder, const std::string& title);
    static bool IsInternetReachable();
    // Reads the update page; true when it announces a newer release.
    static bool CheckForUpdate();

private:
    bool StartPendingUpdate();
    bool ShowSplash();
    bool ReadRegistry();
    void LoadProfile();
    void LoadTextDefaults();
    void PruneRecentFiles();
    void StartSiteCheck(bool updateDue);
    std::string RawCommandLine() const;

    void OnAppAbout(wxCommandEvent& event);
    void OnFileCloseAll(wxCommandEvent& event);

    static inline bool s_bEndedForUpdate = false;

    wxDECLARE_EVENT_TABLE();
};

// The running application object; null when the process runs another wxApp (tests).
CTesvanApp* TheApp();
