// The picture designer's document in the framework: a wxDocument of the one document template,
// whose rules live in CPictureDoc and whose views answer the document through CDocView.
#pragma once

#include "CPictureDoc.h"

#include <wx/docview.h>

#include <functional>
#include <map>

// The hint an update of the views carries (HINT_IMAGE_REPLACED or 0).
class CViewHint : public wxObject {
public:
    explicit CViewHint(int hint) : m_nHint(hint) {}
    int m_nHint;
};

// The hint of an update; 0 when it carried none of ours.
int GetViewHint(const wxObject* hint);

class CTesvanDoc : public wxDocument, public CPictureDoc {
    wxDECLARE_DYNAMIC_CLASS(CTesvanDoc);
    wxDECLARE_EVENT_TABLE();

public:
    CTesvanDoc();

    // The framework's steps.
    bool OnNewDocument() override;
    // The picture is read by a worker; a file that turns out unreadable has its message shown,
    // its document closes and m_onUnreadable (when set) runs.
    bool OnOpenDocument(const wxString& filename) override;
    std::function<void()> m_onUnreadable;
    bool OnSaveDocument(const wxString& filename) override;
    // Tells the tool windows first (DocWatch), while the picture is still whole.
    bool OnCloseDocument() override;
    // A document whose file or printed page is being made does not close under the maker.
    bool Close() override;
    // Saving on close and any other save the framework starts: the document's own path.
    bool Save() override;
    // Always asks for the file.
    bool SaveAs() override;
    bool IsModified() const override { return wxDocument::IsModified(); }
    void Modify(bool modified) override;
    // How many times the document was marked changed: a save made from a copy of the picture
    // clears the mark only when no change came since the copy.
    unsigned long GetChangeCount() const { return m_nChangeCount; }
    // A modified frame of an animation whose siblings are modified too asks, while all
    // documents close, once for all of them.
    bool OnSaveModified() override;

    // While it lives, the documents are closing all together (关闭所有, 退出): an answer for
    // the frames of an animation holds for each of them.
    class ClosingAll {
    public:
        ClosingAll();
        ~ClosingAll();
        ClosingAll(const ClosingAll&) = delete;
        ClosingAll& operator=(const ClosingAll&) = delete;

        // Asks about every changed document before any of them closes (是 saves at once);
        // false when the person cancelled or a save failed: then nothing has closed and the
        // documents answered 否 keep their changes and their mark.
        bool AskFirst(wxDocManager* manager);

    private:
        friend class CTesvanDoc;
        ClosingAll* m_pOuter;
        std::map<std::shared_ptr<const std::string>, int> m_answers;
    };

    // What CPictureDoc keeps in the framework's document. A job's worker may mark the
    // document modified; the framework's document is touched on its own thread only, so the
    // worker's mark waits there until the job's end is handled.
    void SetModifiedFlag(bool modified) override;
    void ApplyPendingModified();
    void SetPathName(const std::string& path) override;
    std::string GetPathName() const override;
    void SetDocTitle(const std::string& title) override;
    std::string GetDocTitle() const override;
    std::vector<CDocView*> GetDocViews() override;
    void UpdateViews(int hint) override;
    void CloseDocument() override;

    // The image commands' dialogs (CTesvanDocImage.cpp).
    bool RunRotateDialog(RotateDlgValues& values) override;
    bool RunResizeDialog(ResizeDlgValues& values) override;
    bool RunColorAdjustDialog(PxImage* target, PxImage* backup) override;
    bool RunLevelsDialog(float gamma) override;

    // The frame-loading job calls this on its worker: the fit, which reads the main frame's
    // and the view's windows, then runs on the window's thread (CTesvanDocLayers.cpp).
    void FitCanvasToFrame(CDocView* view) override;
    // Whether the first view's frame fills the main frame's client area; false without a view.
    bool IsViewMaximized();
    // The document's frame, else the main window: the parent of the commands' dialogs.
    wxWindow* DialogParent();
    // The layer commands' dialogs and program folder (CTesvanDocLayers.cpp).
    std::string WatermarkFolder() const override;
    bool ChooseInsertFiles(std::vector<std::string>& files) override;
    bool AskAutomaticLayout() override;
    bool ChooseFrameTemplate(std::string& path) override;
    // Windows of other parts the layer commands open; unset while those parts are absent:
    // the cut-out editor (source, the selected layer or -1 for the whole picture), the shadow
    // dialog and the photo-frame save dialog.
    struct LayerHooks {
        std::function<void(CTesvanDoc*, int layer)> openCutoutEditor;
        std::function<void(CTesvanDoc*, int layer)> runShadowDialog;
        std::function<void(CTesvanDoc*)> openFrameSaveDialog;
    };
    static LayerHooks s_layerHooks;

private:
    std::atomic<int> m_nPendingModified{-1};
    unsigned long m_nChangeCount = 0;
    static ClosingAll* s_pClosingAll;
    int ModifiedFramesOfAnimation(bool* animationFile) const;
    int AskAboutAnimation(int frames, bool animationFile);
    // The close's question (wxYES, wxNO or wxCANCEL), asked once for an animation's frames.
    int AskSaveModified();

    // The layer commands and their update handler (CTesvanDocLayers.cpp).
    void BindLayerCommands();
    void OnLayerCommand(int command);
    void OnUpdateLayerCommand(wxUpdateUIEvent& event);
    bool IsFirstViewPlayingGif();

    void OnFileSave(wxCommandEvent& event);
    void OnFileSaveLayered(wxCommandEvent& event);
    void OnUpdateSave(wxUpdateUIEvent& event);
    void OnUpdateNeedImage(wxUpdateUIEvent& event);
    // The image commands and their update handler (CTesvanDocImage.cpp).
    void BindImageCommands();
    // Copy, duplicate, zoom, tools, crop and the other small commands (CTesvanDocCommands.cpp).
    void BindSmallCommands();
    void OnUpdateImageCommand(wxUpdateUIEvent& event);
};
