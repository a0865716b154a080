// Headless stand-ins for the application object, the shell and the views, shared by the
// document tests: they record what the document asked and answer as the test set them up.
#pragma once

#include "CPictureDoc.h"
#include "CTesvanAppBase.h"
#include "DocServices.h"
#include "PxImage.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TestApp : public CTesvanAppBase {
public:
    // The dialog answers with this path and filter index unless cancel is set.
    bool cancel = false;
    std::string answerPath;
    int answerFilter = 0;   // 0: keep the proposed one
    std::vector<ImagePromptProposal> prompts;

protected:
    bool RunFileDialog(const ImagePromptProposal& proposal, long, bool, std::string& path,
                       int& filterIndex) override
    {
        prompts.push_back(proposal);
        if (cancel)
            return false;
        if (!answerPath.empty())
            path = answerPath;
        if (answerFilter)
            filterIndex = answerFilter;
        return true;
    }
};

class TestHandoff : public CEditorHandoff {
public:
    bool editorRunning = false;
    std::vector<std::string> sent;
    bool SendSaveOk(const std::string& returnPath) override
    {
        if (!editorRunning)
            return false;
        sent.push_back(FormatSaveOk(returnPath));
        return true;
    }
};

class TestView : public CDocView {
public:
    RECT imageRect{0, 0, 400, 300};
    RECT selection{};
    bool hasWindow = true;
    int resets = 0;
    bool HasWindow() const override { return hasWindow; }
    void ResetSelection() override
    {
        selection = RECT{};
        resets++;
    }
    RECT GetImageRect() override { return imageRect; }
    RECT GetSelectionRect() const override { return selection; }
    void SetSelectionRect(const RECT& r) override { selection = r; }
    POINT GetScrollPosition() const override { return POINT{0, 0}; }
    POINT ViewToImage(POINT p) const override { return POINT{p.x - imageRect.left, p.y - imageRect.top}; }
    void UpdateBrushCursor() override {}
    bool FlattenToImage(PxImage&) override { return false; }
};

// A document as the program would make it, with one view and a record of its redraws.
class TestDoc : public CPictureDoc {
public:
    TestView view;
    std::vector<int> hints;
    bool closed = false;
    std::vector<CDocView*> GetDocViews() override { return {&view}; }
    void UpdateViews(int hint) override { hints.push_back(hint); }
    void CloseDocument() override { closed = true; }
};

// Records what the documents ask of the shell; what it does not override stays silent.
class TestShell : public CSilentShell {
public:
    TestHandoff handoff;
    RECT clientRect{0, 0, 800, 600};
    bool hasClient = true;
    std::map<int, std::string> status;
    int sliderMin = 0, sliderMax = 0, sliderPos = 0;
    int resourcePage = 0;
    std::vector<std::string> messages;
    std::vector<std::unique_ptr<TestDoc>> opened;   // documents the template opened
    bool canOpen = true;
    int gifMakerOpened = 0;
    bool closedMain = false;
    std::string layeredAnswer;   // empty: the layered dialog is cancelled
    std::string layeredTitle, layeredFilter;
    int textPanelShown = 0;

    bool GetMDIClientRect(RECT& out) override
    {
        if (hasClient)
            out = clientRect;
        return hasClient;
    }
    SIZE GetScreenSize() override { return SIZE{1300, 900}; }
    void SetZoomSlider(int min, int max, int pos) override
    {
        sliderMin = min;
        sliderMax = max;
        sliderPos = pos;
    }
    void SetStatusText(int pane, const std::string& text) override { status[pane] = text; }
    int GetResourcePage() override { return resourcePage; }
    void ShowResourcePage(int page) override { resourcePage = page; }
    void OnMakeGif() override { gifMakerOpened++; }
    void CloseMainWindow() override { closedMain = true; }
    CPictureDoc* OpenNewDocument() override
    {
        if (!canOpen)
            return nullptr;
        opened.push_back(std::make_unique<TestDoc>());
        return opened.back().get();
    }
    void ShowTextPanel(CPictureDoc&) override { textPanelShown++; }
    void MessageBox(const std::string& text) override { messages.push_back(text); }
    bool PromptForLayeredFile(const std::string& title, const std::string& filter,
                              const std::string&, const std::string&, std::string& path) override
    {
        layeredTitle = title;
        layeredFilter = filter;
        if (layeredAnswer.empty())
            return false;
        path = layeredAnswer;
        return true;
    }
    bool clipboardRefuses = false;
    // Each wait for work by its kind; the work runs inside it, as on the worker.
    std::vector<WorkKind> waited;
    bool inWork = false;
    void WaitForWork(WorkKind kind, std::function<void()> work) override
    {
        waited.push_back(kind);
        inWork = true;
        work();
        inWork = false;
    }
    // Called with each picture the clipboard's bytes are made of.
    std::function<void(const PxImage&)> onClipboardCopy;
    std::unique_ptr<CClipboardCopy> MakeClipboardCopy(const PxImage& image) override
    {
        if (onClipboardCopy)
            onClipboardCopy(image);
        return image.IsValid() ? std::make_unique<CClipboardCopy>() : nullptr;
    }
    bool SetClipboardCopy(std::unique_ptr<CClipboardCopy> copy) override { return copy && !clipboardRefuses; }
    CEditorHandoff& EditorHandoff() override { return handoff; }
};

// Sets up a program folder and home of their own and installs the stand-ins.
class DocFixture {
public:
    DocFixture()
    {
        setenv("TESVAN_HOME", (home / "data").c_str(), 1);
        setenv("HOME", home.Path().c_str(), 1);
        app = std::make_unique<TestApp>();
        SetDocShell(&shell);
    }
    ~DocFixture() { SetDocShell(nullptr); }

    TempFolder home;
    TestShell shell;
    std::unique_ptr<TestApp> app;
};
