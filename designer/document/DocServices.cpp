// The shell the documents talk to, and the silent one they use when the program set none.
#include "DocServices.h"

namespace {

class CNoHandoff : public CEditorHandoff {
public:
    bool SendSaveOk(const std::string&) override { return false; }
};

// Answers like a shell whose windows do not exist yet.
class CNoShell : public CDocShell {
public:
    bool GetMDIClientRect(RECT&) override { return false; }
    SIZE GetScreenSize() override { return SIZE{1280, 1024}; }
    void SetZoomSlider(int, int, int) override {}
    void SetStatusText(int, const std::string&) override {}
    void SetStatusProgress(int) override {}
    bool IsDesignTabChecked() override { return true; }
    void CheckDesignTab() override {}
    int GetResourcePage() override { return -1; }
    void ShowResourcePage(int) override {}
    void ShowWebResources(int, const std::string&) override {}
    void OnMakeGif() override {}
    void CloseMainWindow() override {}
    CPictureDoc* OpenNewDocument() override { return nullptr; }
    bool IsGifPanelOpen() override { return false; }
    void UpdateGifFrameDelays(int) override {}
    bool IsPhotoPanelVisible() override { return false; }
    void UpdatePhotoCount() override {}
    void ShowTextPanel(CPictureDoc&) override {}
    void MessageBox(const std::string&) override {}
    bool PromptForLayeredFile(const std::string&, const std::string&, const std::string&,
                              const std::string&, std::string&) override
    {
        return false;
    }
    void ShowJpegOptions(PxImage&, const std::string&) override {}
    bool SetClipboardDib(const PxImage&) override { return false; }
    CEditorHandoff& EditorHandoff() override { return m_handoff; }

private:
    CNoHandoff m_handoff;
};

CDocShell* g_pShell = nullptr;

}  // namespace

CDocShell* DocShell()
{
    static CNoShell none;
    return g_pShell ? g_pShell : &none;
}

void SetDocShell(CDocShell* shell)
{
    g_pShell = shell;
}
