// What the picture document asks of the windows around it: each of its views, and the main
// frame, panels and dialogs of the shell. The program answers with real windows; tests answer
// with a headless stand-in, so the document's rules run without a display.
#pragma once

#include "WinTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PxImage;
class CPictureDoc;
struct ResizeDlgValues;
struct RotateDlgValues;

// The format id the image-type table gives to every layered document (.tvc, .tvt, .tvk).
constexpr int TYPE_LAYERED_DOCUMENT = 20;

// What the documents read of the application object: the image-type table, the image file
// prompt, the program folder, the resource pages of the maker's site and the settings that
// start-up reads. The program's application object is the one answering.
class CDocApp {
public:
    virtual ~CDocApp() = default;

    // The image-type table: the format of a path by its extension (0 when unknown), and a
    // format's extension, description and whether it can be written.
    virtual int ImageTypeOfPath(const std::string& path) = 0;
    virtual std::string ExtensionOfType(int type) = 0;
    virtual std::string DescriptionOfType(int type) = 0;
    virtual bool TypeIsWritable(int type) = 0;
    // The image file prompt: `path` holds the proposal on entry and the choice on exit; the
    // chosen row's type goes to `type` when given. False when cancelled.
    virtual bool PromptForImageFile(std::string& path, long flags, bool open, int* type) = 0;
    // True when path lies inside the program folder (compared without case).
    virtual bool IsInProgramFolder(const std::string& path) const = 0;
    // The address of a resource page by its profile key ("URL_SM", "URL_MH", ...).
    virtual std::string ResourcePageUrl(const std::string& key) = 0;

    int m_nNudgeStep = 2;
    std::atomic<bool> m_bAskJpegOptions{true};   // the batch-save thread clears and sets it
    unsigned char m_nJpegQuality = 95;
    int m_nDocNumber = 0;            // running number of new documents
    int m_nWizardChoice = -1;        // pending start-wizard choice, -1 none
    std::string m_strReturnPath;     // picture path given by the template editor, else empty
    std::string m_strAppFolder;      // program folder, with a trailing '/'
};

// The application object the documents read; never null (a stand-in without image types or
// dialogs answers while the program has set none).
CDocApp* DocApp();
void SetDocApp(CDocApp* app);

// One view of a document.
class CDocView {
public:
    virtual ~CDocView() = default;
    virtual bool HasWindow() const = 0;
    // Empties the selection rectangle and recomputes the cached on-screen picture rectangle.
    virtual void ResetSelection() = 0;
    // The picture's rectangle on screen in document coordinates, recomputed.
    virtual RECT GetImageRect() = 0;
    virtual RECT GetSelectionRect() const = 0;
    // Stores the selection rectangle and makes it the picture's selection.
    virtual void SetSelectionRect(const RECT& rect) = 0;
    virtual POINT GetScrollPosition() const = 0;
    // A point in view coordinates to picture pixels, truncating.
    virtual POINT ViewToImage(POINT p) const = 0;
    // Rebuilds the brush cursor from the document's brush radius, without moving the slider.
    virtual void UpdateBrushCursor() = 0;
    // Replaces target with the picture and every layer composited as shown at 100 %.
    // False when the view cannot draw; the document then flattens on its own.
    virtual bool FlattenToImage(PxImage& target) = 0;
    // FlattenToImage made ready here, on the user-interface thread, to run on a worker: what
    // it reads of the view is taken now; it takes the document's job lock while it draws.
    // Empty when the view cannot draw. With `keepClear`, a design whose ground is see-through in
    // places (a background made a layer, a cut-out picture) keeps them so, for a file with alpha.
    virtual std::function<bool(PxImage&)> PrepareFlatten(bool keepClear = false) { return {}; }
    // The cached on-screen picture rectangle, not recomputed (safe off the UI thread).
    virtual RECT GetCachedImageRect() { return GetImageRect(); }
    // The scrolled area's size; 0 × 0 before it is known.
    virtual SIZE GetScrollExtent() const { return SIZE{0, 0}; }
    // Whether the view plays an inserted GIF animation, and turning that animation into
    // frames; a view without a player plays none.
    virtual bool IsPlayingGif() const { return false; }
    virtual void ConvertGifToFrames() {}
    // Stops and removes the player before its animation is deleted.
    virtual void DestroyGifPlayer() {}
};

// Tells the template editor that the picture it handed over has been saved there.
class CEditorHandoff {
public:
    virtual ~CEditorHandoff() = default;
    // Finds the template editor's window, brings it forward and sends it "saveok:" and the
    // path. False when no template editor is running.
    virtual bool SendSaveOk(const std::string& returnPath) = 0;
};

class CDocShell;

// A worker's way back to the user-interface thread, taken from the shell there before the work
// starts and held by the worker in place of the shell: it outlives the shell, and once the
// shell is gone what is posted is dropped.
class CWorkerPoster {
public:
    explicit CWorkerPoster(CDocShell* shell) : m_pShell(shell) {}
    // As the shell's PostFromWorker while the shell lives; callable from any thread.
    void Post(std::function<void()> step);
    // The shell's end: nothing reaches it from now on.
    void Revoke();
    // Whether the shell has ended: a worker waiting for a posted step stops waiting.
    bool IsRevoked();

private:
    // Recursive: a shell without an event loop runs the step at once, and it may post again.
    std::recursive_mutex m_lock;
    CDocShell* m_pShell;
};

// The main frame, the panels, the document template and the dialogs of the shell.
class CDocShell {
public:
    virtual ~CDocShell();

    // The poster a worker takes with it instead of the shell (user-interface thread).
    std::shared_ptr<CWorkerPoster> WorkerPoster();

    // Main frame.
    virtual bool GetMDIClientRect(RECT& out) = 0;   // false (out untouched) before it exists
    // Where a document's view shows its picture (the client area less its tab strip), which a
    // fitted picture fills; the client area unless the shell knows better.
    virtual bool GetViewArea(RECT& out) { return GetMDIClientRect(out); }
    virtual SIZE GetScreenSize() = 0;
    virtual void SetZoomSlider(int min, int max, int pos) = 0;
    virtual void SetStatusText(int pane, const std::string& text) = 0;
    virtual void SetStatusProgress(int percent) = 0;
    virtual bool IsDesignTabChecked() = 0;
    virtual void CheckDesignTab() = 0;
    virtual int GetResourcePage() = 0;
    virtual void ShowResourcePage(int page) = 0;
    virtual void ShowWebResources(int kind, const std::string& url) = 0;
    virtual void OnMakeGif() = 0;
    virtual void CloseMainWindow() = 0;

    // The document template: a new empty document with its frame and view, or null.
    virtual CPictureDoc* OpenNewDocument() = 0;
    // The open documents.
    virtual std::vector<CPictureDoc*> OpenDocuments() { return {}; }

    // Panels.
    virtual bool IsGifPanelOpen() = 0;
    virtual void UpdateGifFrameDelays(int from) = 0;
    virtual bool IsPhotoPanelVisible() = 0;
    virtual void UpdatePhotoCount() = 0;
    // Shows a hidden text panel bound to the document's first view, stepping to the next text
    // layer when the picture has layers.
    virtual void ShowTextPanel(CPictureDoc& doc) = 0;
    // Hides the text panel when it is shown (the text tool was left).
    virtual void HideTextPanel() {}
    // Stops the tool bar's blinking around the text-tool button.
    virtual void StopTextToolBlink() {}
    // The adjustment panel's apply (a double click beside every layer while its page shows).
    virtual void ApplyAdjustPanel() {}
    // The main frame's default photo frame, which a picture placed into a fit box gets; null
    // when there is none. It does not change while documents are open.
    virtual const PxImage* GetDefaultPhotoFrame() { return nullptr; }

    // Dialogs and the clipboard.
    virtual void MessageBox(const std::string& text) = 0;
    // A question answered 是 or 否; 否 where nobody can be asked.
    virtual bool AskYesNo(const std::string& text) { return false; }
    // A save dialog for a layered file; `path` holds the proposed name on entry.
    virtual bool PromptForLayeredFile(const std::string& title, const std::string& filter,
                                      const std::string& defaultExt, const std::string& folder,
                                      std::string& path) = 0;
    // The JPEG options dialog, which rewrites the file with the quality chosen there.
    virtual void ShowJpegOptions(PxImage& image, const std::string& path) = 0;
    // A picture was written to the file: it comes first in the recent files.
    virtual void NoteSavedFile(const std::string& path) {}
    // The clipboard takes a picture in two steps, so that a large one leaves the windows
    // answering: MakeClipboardCopy makes the bytes it is offered as (slow; callable from any
    // thread), SetClipboardCopy hands them to the clipboard on the windows' thread. Null, or
    // false, when the picture has no pixels or the clipboard refuses.
    class CClipboardCopy {
    public:
        virtual ~CClipboardCopy() = default;
    };
    virtual std::unique_ptr<CClipboardCopy> MakeClipboardCopy(const PxImage& image) = 0;
    virtual bool SetClipboardCopy(std::unique_ptr<CClipboardCopy> copy) = 0;
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
    // The please-wait window of an image job: shown unless one is open; it closes itself once
    // isJobRunning answers false.
    virtual void OpenWaitWindow(std::function<bool()> isJobRunning) {}
    // A job that failed: its message (the image library's text).
    virtual void ReportJobFailure(const std::string& text) { MessageBox(text); }
    // The document's dialogs of the image commands; each false when cancelled.
    virtual bool RunRotateDialog(CPictureDoc& doc, RotateDlgValues& values) { return false; }
    virtual bool RunResizeDialog(CPictureDoc& doc, ResizeDlgValues& values) { return false; }
    virtual bool RunColorAdjustDialog(CPictureDoc& doc, PxImage* target, PxImage* backup) { return false; }
    virtual bool RunLevelsDialog(CPictureDoc& doc, float gamma) { return false; }
    // An open dialog over the main window for one or more files of a "text|patterns|" filter;
    // false when cancelled.
    virtual bool ChooseFiles(const std::string& filter, std::vector<std::string>& files) { return false; }
    // The same through the open dialog with preview, which remembers the folder of each kind
    // of opening (29 inserting pictures, 28 photo-frame templates, 24 a placeholder's picture),
    // titled `title` or, when that is empty, after the kind.
    virtual bool ChooseFilesOfKind(int kind, const std::string& filter, std::vector<std::string>& files,
                                   const std::string& title = {})
    {
        return ChooseFiles(filter, files);
    }
    // Several pictures were picked for inserting: true inserts them laid out, false places
    // the first by hand.
    virtual bool ChooseAutomaticInsert() { return true; }

    virtual CEditorHandoff& EditorHandoff() = 0;

    // Runs the making of a file or a page on a worker and returns once it has ended; meanwhile
    // the windows answer but take no input, and a progress window saying what is made shows
    // when it outlasts a moment. Without windows: at once.
    // Effect: a kept effect's final run, which what acts on the picture next waits for.
    // Copying: the picture's bytes for the clipboard.
    // Inserting: a picture put into many documents, one step per turn of the event loop.
    enum class WorkKind { Saving, Printing, Effect, Copying, Inserting };
    virtual void WaitForWork(WorkKind kind, std::function<void()> work) { work(); }

    // Runs one step of a long piece of work once the windows have handled what waits for them;
    // a shell without an event loop runs it at once.
    virtual void RunSoon(std::function<void()> step) { step(); }
    // Runs work on a thread of its own; a shell without threads runs it at once.
    virtual void RunInBackground(std::function<void()> work) { work(); }
    // Reads a picture file on one of a few reading threads, in the order asked; a shell
    // without threads reads it at once.
    virtual void ReadInBackground(std::function<void()> work) { work(); }
    // Hands a worker's result to the user-interface thread; callable from any thread. What
    // arrives after the program's windows went is dropped. Without an event loop: at once.
    virtual void PostFromWorker(std::function<void()> step) { step(); }

protected:
    // A shell whose PostFromWorker is its own calls this first thing in its destructor, so no
    // worker reaches it half destroyed.
    void RevokeWorkerPoster();

private:
    std::shared_ptr<CWorkerPoster> m_poster;
};

// Answers like a shell whose windows do not exist yet: what the documents talk to when the
// program set no shell, and a base for stand-ins that answer only some of the calls.
class CSilentShell : public CDocShell {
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
    std::unique_ptr<CClipboardCopy> MakeClipboardCopy(const PxImage&) override { return nullptr; }
    bool SetClipboardCopy(std::unique_ptr<CClipboardCopy>) override { return false; }
    CEditorHandoff& EditorHandoff() override { return m_handoff; }

private:
    // No template editor runs.
    class CNoHandoff : public CEditorHandoff {
    public:
        bool SendSaveOk(const std::string&) override { return false; }
    } m_handoff;
};

// The shell the documents of this process talk to; set by the program at start and by tests.
CDocShell* DocShell();
void SetDocShell(CDocShell* shell);
