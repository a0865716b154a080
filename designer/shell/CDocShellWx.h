// The shell services of the picture document answered with the framework's windows: the
// main frame's client area and status bar, the document template, message boxes and the
// layered-file dialog. Parts of the main frame and panels that do not exist yet answer as a
// frame without them.
#pragma once

#include "DocServices.h"

#include <memory>

// Answers the document's requests for windows, dialogs, status display, clipboard and background
// work by looking up the application's top window at each call, so the shell stores no frame
// pointer. Without that window, or the part of it asked for, an answer falls back to false, -1,
// null or doing nothing, as the question allows. Some calls may come from workers: OnMakeGif,
// UpdateGifFrameDelays and UpdatePhotoCount then post themselves again to the window thread.
class wxDocManager;

class CDocShellWx : public CDocShell {
public:
    // Takes over the handoff but borrows the manager; with a null manager OpenNewDocument gives
    // null and OpenDocuments an empty list.
    explicit CDocShellWx(wxDocManager* manager, std::unique_ptr<CEditorHandoff> handoff);
    ~CDocShellWx() override;

    bool GetMDIClientRect(RECT& out) override;
    // The client area less the tab strip: a client 800 high with a page 770 high gives a strip of
    // 30, so the top moves down by 30.
    bool GetViewArea(RECT& out) override;
    SIZE GetScreenSize() override;
    void SetZoomSlider(int min, int max, int pos) override;
    void SetStatusText(int pane, const std::string& text) override;
    void SetStatusProgress(int percent) override;
    // True when there is no frame or top bar to ask.
    bool IsDesignTabChecked() override;
    void CheckDesignTab() override;
    int GetResourcePage() override;
    void ShowResourcePage(int page) override;
    void ShowWebResources(int kind, const std::string& url) override;
    void OnMakeGif() override;
    void CloseMainWindow() override;
    CPictureDoc* OpenNewDocument() override;
    std::vector<CPictureDoc*> OpenDocuments() override;
    void RunSoon(std::function<void()> step) override;
    void RunInBackground(std::function<void()> work) override;
    void ReadInBackground(std::function<void()> work) override;
    // Returns after the work has ended and rethrows what it threw; the progress window opens if
    // the work takes longer than 150 ms.
    void WaitForWork(WorkKind kind, std::function<void()> work) override;
    void PostFromWorker(std::function<void()> step) override;
    bool IsGifPanelOpen() override;
    void UpdateGifFrameDelays(int from) override;
    // On a worker this says just that the panel exists; UpdatePhotoCount checks its visibility on
    // the window thread.
    bool IsPhotoPanelVisible() override;
    void UpdatePhotoCount() override;
    void ShowTextPanel(CPictureDoc& doc) override;
    void HideTextPanel() override;
    void ApplyAdjustPanel() override;
    void StopTextToolBlink() override;
    const PxImage* GetDefaultPhotoFrame() override;
    void MessageBox(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    bool PromptForLayeredFile(const std::string& title, const std::string& filter,
                              const std::string& defaultExt, const std::string& folder,
                              std::string& path) override;
    void ShowJpegOptions(PxImage& image, const std::string& path) override;
    void NoteSavedFile(const std::string& path) override;
    std::unique_ptr<CClipboardCopy> MakeClipboardCopy(const PxImage& image) override;
    bool SetClipboardCopy(std::unique_ptr<CClipboardCopy> copy) override;
    void BeginWaitCursor() override;
    void OpenWaitWindow(std::function<bool()> isJobRunning) override;
    void ReportJobFailure(const std::string& text) override;
    void EndWaitCursor() override;
    bool RunRotateDialog(CPictureDoc& doc, RotateDlgValues& values) override;
    bool RunResizeDialog(CPictureDoc& doc, ResizeDlgValues& values) override;
    bool RunColorAdjustDialog(CPictureDoc& doc, PxImage* target, PxImage* backup) override;
    bool RunLevelsDialog(CPictureDoc& doc, float gamma) override;
    bool ChooseFiles(const std::string& filter, std::vector<std::string>& files) override;
    bool ChooseFilesOfKind(int kind, const std::string& filter, std::vector<std::string>& files,
                           const std::string& title = {}) override;
    bool ChooseAutomaticInsert() override;
    // Needs the constructor to have been given a handoff, since the pointer is dereferenced here.
    CEditorHandoff& EditorHandoff() override { return *m_pHandoff; }

private:
    wxDocManager* m_pManager;
    std::unique_ptr<CEditorHandoff> m_pHandoff;
};
