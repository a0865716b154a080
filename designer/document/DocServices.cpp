// The shell and the application object the documents talk to, and the silent stand-ins they
// use when the program set none.
#include "DocServices.h"

namespace {

CDocShell* g_pShell = nullptr;
CDocApp* g_pApp = nullptr;

// Knows no image type and cancels every prompt.
class CNoApp : public CDocApp {
public:
    int ImageTypeOfPath(const std::string&) override { return 0; }
    std::string ExtensionOfType(int) override { return {}; }
    std::string DescriptionOfType(int) override { return {}; }
    bool TypeIsWritable(int) override { return false; }
    bool PromptForImageFile(std::string&, long, bool, int*) override { return false; }
    bool IsInProgramFolder(const std::string&) const override { return false; }
    std::string ResourcePageUrl(const std::string&) override { return {}; }
};

}  // namespace

CDocApp* DocApp()
{
    static CNoApp none;
    return g_pApp ? g_pApp : &none;
}

void SetDocApp(CDocApp* app)
{
    g_pApp = app;
}

CDocShell* DocShell()
{
    static CSilentShell none;
    return g_pShell ? g_pShell : &none;
}

void SetDocShell(CDocShell* shell)
{
    g_pShell = shell;
}

void CWorkerPoster::Post(std::function<void()> step)
{
    // Held through the call, so a Revoke on another thread returns only after the step was handed
    // over.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_pShell)
        m_pShell->PostFromWorker(std::move(step));
}

void CWorkerPoster::Revoke()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_pShell = nullptr;
}

bool CWorkerPoster::IsRevoked()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_pShell == nullptr;
}

CDocShell::~CDocShell()
{
    // By now the derived part is gone; revoking again after an earlier call changes nothing.
    RevokeWorkerPoster();
}

std::shared_ptr<CWorkerPoster> CDocShell::WorkerPoster()
{
    if (!m_poster)
        m_poster = std::make_shared<CWorkerPoster>(this);
    return m_poster;
}

void CDocShell::RevokeWorkerPoster()
{
    if (m_poster)
        m_poster->Revoke();
}
