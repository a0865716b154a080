// The picture designer's application object: the settings every part reads (the window-free
// ones live in CTesvanAppBase), start-up (pending update, splash, settings, the look at the
// maker's site, the document template and the main frame, the command line), the
// application commands, the file dialogs and the settings written at exit.
#pragma once

#include "CTesvanAppBase.h"
#include "PxImage.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/string.h>

class CDocShellWx;
class CMainFrame;
class CWelcomeDlg;
class wxDocManager;
class wxDocTemplate;
class wxLocale;

// Runs call on the user-interface thread while the application runs; callable from any
// thread, dropped once the application has begun to end.
void PostToUserInterface(std::function<void()> call);
// A background result to the user-interface thread, also where only an application object and
// no running program is (tests); dropped once the program ends.
void PostWorkerResult(std::function<void()> call);

class CTesvanApp : public wxApp, public CTesvanAppBase {
public:
    CTesvanApp();
    ~CTesvanApp() override;

    // The program's start-up and exit; the program's entry runs them from OnInit and OnExit
    // (tests that only need an application object leave them out).
    bool InitInstance();
    void ExitInstance();

    // Settings read by the rest of the program (more in CTesvanAppBase).
    std::atomic<bool> m_bWorkDone{false};
    CWelcomeDlg* m_pSplash = nullptr;
    PxTextInfo m_textDefaults{};
    wxDocManager* m_pDocManager = nullptr;
    wxDocTemplate* m_pDocTemplate = nullptr;

    // True when the start ended because an update was waiting to be installed (readable
    // after the application object is gone).
    static bool EndedForUpdate() { return s_bEndedForUpdate; }
    // The file of the command line turned out unreadable once the window was up.
    static bool StartFailed() { return s_bStartFailed; }

    // Helpers for the rest of the program.
    static bool RunAndWait(const std::string& program, const std::string& arguments);
    static std::string ReadUrlText(const std::string& address, const std::atomic<bool>* cancel = nullptr);
    static std::string ExtractBetween(const std::string& text, const std::string& start,
                                      const std::string& end);
    static bool IsInternetReachable(const std::atomic<bool>* cancel = nullptr);
    // Reads the update page; true when it announces a newer release.
    static bool CheckForUpdate(const std::atomic<bool>* cancel = nullptr);

protected:
    bool RunFileDialog(const ImagePromptProposal& proposal, long flags, bool open,
                       std::string& path, int& filterIndex) override;

private:
    // The toolkit's own texts (stock buttons, the save prompt, file dialogs) in Chinese.
    void SetUpLocale();
    bool StartPendingUpdate();
    bool ShowSplash();
    bool ReadRegistry();
    void LoadProfile();
    void LoadTextDefaults();
    void PruneRecentFiles();
    void StartSiteCheck(bool updateDue);
    // The command line's words after the program's name.
    std::vector<std::string> Arguments() const;
    static std::string AbsolutePath(const std::string& path);

    void BindDialogCommands();
    void OnFileNew(wxCommandEvent& event);
    void OnAppAbout(wxCommandEvent& event);
    void OnFileCloseAll(wxCommandEvent& event);

    CDocShellWx* m_pDocShell = nullptr;
    std::unique_ptr<wxLocale> m_pLocale;
    std::thread m_siteCheck;
    std::atomic<bool> m_bQuitting{false};   // ends the site check's reads
    static inline bool s_bEndedForUpdate = false;
    static inline bool s_bStartFailed = false;

    wxDECLARE_EVENT_TABLE();
};

// The running application object; null when the process runs another wxApp.
CTesvanApp* TheApp();
