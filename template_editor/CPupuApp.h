// The template editor's application object: start-up (the pending update first), the main
// window, and the small services the windows call.
#pragma once

#include <atomic>
#include <memory>
#include <wx/intl.h>
#include <string>
#include <wx/app.h>

class CPupuApp : public wxApp {
public:
    bool OnInit() override;

    // The text after the last '.' of the whole path, as it stands.
    static std::string GetFileExtension(const std::string& path);
    // The image format id of an extension, compared case-sensitively (anything else 0, which
    // the image library answers by looking at the content).
    static int GetImageTypeFromExtension(const std::string& ext);
    // Reads the update page; true when it announces a newer release.
    static bool CheckForUpdate(const std::atomic<bool>* cancel = nullptr);
    // Runs the updater hidden, without an argument, and does not wait.
    static void StartUpdater();

    // The per-user data folder that stands for the program folder, with a trailing '/'.
    std::string m_strAppFolder;

private:
    bool StartPendingUpdate();

    std::unique_ptr<wxLocale> m_pLocale;
};

wxDECLARE_APP(CPupuApp);
