// What the design tools' windows ask of the main window around them: the active document,
// the resource pane and its pages, the mask, and the batch work the shell runs. The main frame
// answers; the tools never see it, so they build and link below the shell.
#pragma once

#include "WinTypes.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CTesvanDoc;

// Pages of the resource pane.
enum : int {
    PAGE_MATERIALS = 0,
    PAGE_ADJUST = 1,
    PAGE_TEMPLATE = 2,
    PAGE_PHOTOS = 3,
};

class CShellServices {
public:
    virtual ~CShellServices() = default;

    // The document of the active view of the active child frame; null when there is none.
    virtual CTesvanDoc* GetActiveDoc() const = 0;
    // Screen rectangle of the MDI client area; false before it exists.
    virtual bool GetMDIClientRect(RECT* rect) const = 0;

    // Shows the resource pane when hidden and activates the page.
    virtual void ShowResourcePage(int page) = 0;
    // Shows or hides the resource pane (when there is one) without changing its page.
    virtual void SetResourcePaneShown(bool shown) = 0;

    // The mask over the top of the frame.
    virtual bool IsMaskOpen() const = 0;
    virtual void OpenMask() = 0;
    virtual void CloseMask() = 0;

    // The active document's tool, and one of its commands by number.
    virtual void SetActiveToolMode(int mode) = 0;
    virtual void RunActiveDocumentCommand(int number) = 0;

    // Fills the empty placeholders of every open document with the photo panel's photos.
    virtual void StartAutoFill() = 0;
    // Opens every path of a ','-separated list, one step at a time; and one file at once.
    virtual void OpenFileList(const std::string& list) = 0;
    virtual void OnBatchOpenFile(const std::string& path) = 0;

    // Files fetched (address, local path) through the download list, in turn with the site's
    // archives, under one row named `name`. `done` runs on the user-interface thread, with
    // false when a file failed or the row was cancelled (the row says which).
    virtual void QueueDownload(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
                               std::function<void(bool ok)> done) = 0;
};

// The main window of this process; null while there is none.
CShellServices* Shell();
// The main window sets itself at its start and clears itself (null) when it goes.
void SetShell(CShellServices* shell);
