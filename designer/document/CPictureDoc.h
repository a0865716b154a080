// The picture designer's document without its window ties: one layered picture, the undo
// ring, zoom, tool mode, stopwatch, crop and frame-border geometry, opening and saving.
// CTesvanDoc joins it to the framework's document; tests drive it headless.
#pragma once

#include "DocServices.h"
#include "WinTypes.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

class PxImage;
class PxImageJPG;
struct CompositorDoc;
struct ImageJobParams;
struct ResizeDlgValues;
struct RotateDlgValues;

enum ToolMode {
    TOOL_PAN = 0,
    TOOL_SELECT = 1,
    TOOL_ZOOM = 2,
    TOOL_TEXT = 3,
    TOOL_CROP = 4,
    TOOL_INSERT_DECORATION = 5,
    TOOL_INSERT_LIST = 6,
    TOOL_INSERT_PICTURE = 7,
    TOOL_FACE_OUTLINE = 8,
    TOOL_ZOOM_OUT = 9,
    TOOL_PATH_LASSO = 10,
    TOOL_PATH_POLYGON = 11,
    TOOL_PATH_RECT = 12,
    TOOL_PATH_ELLIPSE = 13,
    TOOL_PATH_ROUNDRECT = 14,
    TOOL_PATH_SELECT = 15,
    TOOL_FRAME_INSETS = 16,
    TOOL_PICK_SCREEN_COLOR = 118,
    TOOL_PICK_REVEAL_CENTER = 119,
    TOOL_PICK_FOCUS_CENTER = 120,
    TOOL_BRUSH_REDEYE = 121,
    TOOL_BRUSH_SPOT = 122,
    TOOL_BRUSH_SMOOTH = 123,
};

constexpr int MAX_UNDO_LEVELS = 12;
constexpr int HINT_IMAGE_REPLACED = 1025;
constexpr int SOURCE_WHOLE_IMAGE = -8;
constexpr int MAX_OUTLINE_POINTS = 3000;

// Texts the document shows.
inline constexpr const char* TEXT_CLIPBOARD_FAILED = "Unable to set Clipboard data";
inline constexpr const char* TEXT_SAVE_LAYERED_TITLE = "保存文件:";
inline constexpr const char* FILTER_TEMPLATE = "TESVAN套版 (.tvt)|*.tvt||";
inline constexpr const char* FILTER_DESIGN = "TESVAN文档 (.tvc)|*.tvc||";
inline constexpr const char* TEXT_EDITOR_TITLE_1 = "铺铺～";
inline constexpr const char* TEXT_EDITOR_TITLE_2 = "Beta 泰斯万之网店装修软件";

// The text of the "saveok:" hand-off: at most 255 bytes, as the 256-byte message carries it.
std::string FormatSaveOk(const std::string& returnPath);

// A picture or layered document read from a file, off the user-interface thread: the picture,
// or null with the library's words on why it could not be read.
struct PictureRead {
    std::unique_ptr<PxImage> image;
    std::string error;
    std::unique_ptr<PxImageJPG> exif;   // a JPEG photo's camera data, read beside it
};

// The paths of the template-filling batch's list: split at commas, empty items dropped.
std::vector<std::string> SplitPhotoList(const std::string& list);

// Composites a design into one 24-bit picture of its canvas size: the container's own pixels
// (white where it has none) with every layer that has pixels blended on at its place. Used
// when no view can flatten the picture as it is shown.
bool FlattenPicture(const PxImage& src, PxImage& target);

class CPictureDoc {
public:
    CPictureDoc();
    virtual ~CPictureDoc();
    CPictureDoc(const CPictureDoc&) = delete;
    CPictureDoc& operator=(const CPictureDoc&) = delete;

    // Framework state; CTesvanDoc keeps it in the framework's document.
    virtual bool IsModified() const { return m_bModified; }
    virtual void SetModifiedFlag(bool modified)
    {
        NoteModifiedFlag(modified);
        m_bModified = modified;
    }
    // Sets the path and, as the framework does, the title to the path's file name.
    virtual void SetPathName(const std::string& path);
    virtual std::string GetPathName() const { return m_strPathName; }
    virtual void SetDocTitle(const std::string& title) { m_strTitle = title; }
    virtual std::string GetDocTitle() const { return m_strTitle; }
    virtual std::vector<CDocView*> GetDocViews() { return {}; }
    virtual void UpdateViews(int hint) {}
    virtual void CloseDocument() {}

    // Opening and saving.
    bool OnNewDocument();
    bool OnOpenDocument(const std::string& path);
    // Opens like OnOpenDocument with the reading done by a worker behind the please-wait
    // window, so the windows keep answering; `done` hears on the user-interface thread whether
    // the document got its picture (not when it closed meanwhile).
    void OpenInBackground(const std::string& path, std::function<void(bool opened)> done);
    // Whether a picture is being read for the document.
    bool IsOpening() const { return m_opening && *m_opening; }
    // Reads the picture of a file as opening does; safe on any thread.
    static PictureRead ReadPicture(const std::string& path, int id);
    bool DoSave(const std::string& path, bool replace);
    bool OnSaveDocument(const std::string& path);
    bool OnSaveAsLayered();
    bool SaveLayeredDocument(const std::string& path);
    static int GetFileType(const std::string& path);
    // The design name a further frame of an animation was given beside its file: no file of
    // this document's own, so an existing file of that name is not written over unasked.
    std::string m_strProposedPath;
    // The file name of the animation whose frames were opened as this and its sibling documents
    // (one object shared by them, so a closing can ask once for all of them); null otherwise.
    std::shared_ptr<const std::string> m_pAnimation;
    // Where that animation was read from, and the frame (from 0) this document's picture was.
    std::string m_strAnimationPath;
    long m_nAnimationFrame = -1;

    // New change markers for the picture, its layers and frames: a view's kept copies of
    // them are made anew. Undo steps, undo, redo and image jobs call it.
    void MarkDesignChanged();

    // Undo ring.
    void PushUndo();
    // A step whose changed picture was made beside the document (on a worker, from a copy of
    // the picture): the picture as it stands goes into the ring uncopied and `changed` takes
    // its place. Undo and redo give back the same pictures as after PushUndo and the change.
    void PushUndoReplacing(std::unique_ptr<PxImage> changed);
    // Takes back the last step PushUndo stored, when the change it was made for did not happen.
    void DropLastUndo();
    void FreeUndo();
    void Undo();
    void Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    int GetUndoLevel() const { return m_nUndoLevel; }
    // The picture is as in its file (opened or just saved): the ring remembers this step, and
    // undo or redo back to it clears the modified flag.
    void MarkSavedState();
    int GetSavedUndoLevel() const { return m_nSavedUndoLevel; }
    PxImage* GetUndoSlot(int i) const { return m_undo[i]; }
    // A dialog that may be cancelled (an effect, an adjustment) opens a tentative change: its
    // steps go into the ring as any others, but cancelling puts the ring, redo pictures
    // included, and the modified flag back as they stood when it began. Keeping ends it.
    void BeginTentativeChange();
    void KeepTentativeChange();
    void CancelTentativeChange();
    bool InTentativeChange() const { return m_tentative.active; }

    // Zoom and tools.
    void SetZoom(float zoom);
    float GetZoom() const { return m_fZoom == 0 ? 1.0f : m_fZoom; }
    void FitZoomToWindow();
    bool CanZoomIn() const;
    bool CanZoomOut() const;
    void OnZoomIn();
    void OnZoomOut();
    void OnViewActualSize();
    void OnToolPan();
    void OnToolSelect();
    void OnToolZoom();
    void OnAddText();
    void OnCrop();
    void OnSmoothDisplay();
    void OnInsertDecorationTool();
    void OnResourceList();
    void OnEditCopy();
    void OnEllipseTransform();
    void OnFalseColor();

    // Small services of the document.
    void TimeOperation(int what);
    void UpdateStatusBar();
    // The status bar's texts of the picture: its type (pane 3) and its size (pane 4); empty
    // without a picture.
    std::string StatusTypeText() const;
    std::string StatusSizeText() const;
    void SavePreviewBackup();
    void RestorePreviewBackup();
    bool DuplicateDocument();
    void BeginInsertPicture(const std::string& path);
    void BeginInsertPictureList(const std::string& list);
    std::string GetInsertPicturePath() const { return m_strInsertPicture; }
    std::string GetLastPlacedPath() const { return m_strLastPlaced; }
    bool HasSelectedLayerInView();
    void SetOutlineColor(COLORREF color);
    void UpdateBrushCursors();
    void InitCropSelection();
    void InitBorderHandles();
    void ApplyCrop();
    void RecenterAfterTransform(const RECT& oldRect, int oldWidth, int oldHeight, PxImage* layer,
                                CDocView* view);
    // A picture whose pixels all lie in its frame layer (a frame of an opened animation) is
    // that layer stretched over the canvas: when a transform gives the layer another size, the
    // canvas takes it, so the picture keeps its shape. False, changing nothing, for any other
    // layer, which keeps the canvas of its design.
    bool FitCanvasToWholeLayer(PxImage* layer);
    static void MapSquareToDisc(double x, double y, double& ox, double& oy);

    bool HasPicture() const { return m_pImage != nullptr; }
    // Every document's own number, never given twice, and whether its closing was announced
    // (DocRef); IsLive tells whether a pointer is a document that still exists.
    unsigned long GetSerial() const { return m_nSerial; }
    bool IsClosing() const { return m_bClosing; }
    void MarkClosing() { m_bClosing = true; }
    static bool IsLive(const CPictureDoc* doc);
    bool IsBusy() const { return m_hWorkerThread != 0 || IsOpening() || m_nWritingOut > 0; }
    // Busy with more than a kept effect's final run: the commands that wait for that run and
    // then act on the picture with the effect in it (undo, redo, save) stay open during it.
    bool IsBusyBeyondEffect() const
    {
        return IsBusy() && !(m_bEffectCommitPending && !IsOpening() && m_nWritingOut == 0);
    }
    // While a save writes the picture's file or a print makes its page, the document neither
    // changes nor closes; the writer counts itself in and out on the user-interface thread.
    bool IsWritingOut() const { return m_nWritingOut > 0; }
    void BeginWritingOut() { m_nWritingOut++; }
    void EndWritingOut() { m_nWritingOut--; }
    // Holds the document so for a scope (a wait the windows answer around), ended also by a throw.
    class HeldWhileWritingOut {
    public:
        explicit HeldWhileWritingOut(CPictureDoc& doc) : m_doc(doc) { m_doc.BeginWritingOut(); }
        ~HeldWhileWritingOut() { m_doc.EndWritingOut(); }
        HeldWhileWritingOut(const HeldWhileWritingOut&) = delete;
        HeldWhileWritingOut& operator=(const HeldWhileWritingOut&) = delete;

    private:
        CPictureDoc& m_doc;
    };

    // ---- Layer commands (CPictureDocLayers.cpp) ----
    // Opens the selected layer (else the whole picture) in a new image-adjust document, or
    // switches this document to the tool when it has no layers; false when there is nothing
    // to adjust.
    virtual bool OpenLayerForAdjust(int toolMode);
    // A new image-adjust document on a copy of source, which hands its result back to
    // sourceLayer of this document.
    void OpenAdjustDocument(const PxImage& source, int sourceLayer, int toolMode);
    // The picture's own pixels become layer 0. The frame-loading job ends with this and
    // FitCanvasToFrame on its worker, so neither touches a window.
    virtual void OnBackgroundToLayer();
    // The pixel-less canvas takes the frame layer's size; null means the first view.
    virtual void FitCanvasToFrame(CDocView* view);
    void OnFitCanvasToFrame();
    void OnCopyLayer();
    void OnDeleteFrameLayer();
    void OnLayerToBottom();
    void OnLayerDown();
    void OnLayerToTop();
    void OnLayerUp();
    void OnMergeLayers();
    // Every layer as the design shows it becomes one layer over the picture.
    void MergeAllLayersIntoFirst();
    // What the layer compositor reads of the document.
    CompositorDoc Scene() const;
    void DeleteSelectedLayer();
    void OnFrameToLayer();
    void OnLayerToFrame();
    void OnFitLayerToContent();
    void OnCenterAllLayers();
    void OnImageAdjust();
    void OnFitToWindow();
    void OnMakeTemplate();
    void OnDreamPictures();
    void OnMaskPanel();
    void OnGifPanel();
    void OpenResourcePanel(const std::string& url, int kind);
    void SetTool(int toolMode) { m_nToolMode = toolMode; }
    void InsertDecoration(const std::string& path);
    void OnSavePictureWatermark();
    void OnAddPictureWatermark();
    void OnInsertImage();
    // The insertion of chosen files: the first one by hand, or up to four laid out on the
    // canvas.
    void InsertPictures(const std::vector<std::string>& files, bool automatic);
    void OnAddFrameTemplate();
    // Runs a layer command that needs no window of its own; false for the others.
    bool RunLayerCommand(int command);
    // Whether the layer command is enabled now, and whether its menu item is ticked.
    bool IsLayerCommandEnabled(int command) const;
    bool IsLayerCommandChecked(int command) const;
    // Where the picture-watermark files live: the program folder.
    virtual std::string WatermarkFolder() const { return {}; }
    // The dialogs of the layer commands; false when cancelled.
    virtual bool ChooseInsertFiles(std::vector<std::string>& files) { return false; }
    // Asked when several files were chosen: true for the automatic layout.
    virtual bool AskAutomaticLayout() { return true; }
    virtual bool ChooseFrameTemplate(std::string& path) { return false; }

    // ---- Image commands and the starters of image jobs (CPictureDocJobs.cpp) ----
    // Every starter builds the job with its values and starts it; the commands' update
    // handlers keep them disabled while a job runs.
    void OnImageCommand(int command);
    void OnRotate();
    void OnResize();
    void OnColorAdjust();
    void OnLevels();
    void StartResampleJob(int width, int height, int method, int followUp);
    void StartRotateJob(double angle);
    void StartColorAdjustJob(BYTE colorize, BYTE hue, BYTE saturation, BYTE blend, int red, int green, int blue);
    void StartColorizeJob(BYTE colorize, BYTE hue, BYTE saturation, BYTE blend, int red, int green, int blue,
                          int phase);
    void StartShadowJob(int direction, int offset, int size, int transparency, COLORREF color);
    void StartBrightnessJob(int brightness, int phase);
    void StartContrastJob(int contrast, int phase);
    void StartSaturationJob(int change, int colorSpace, int phase);
    void StartGammaJob(int gamma, int phase);
    void StartSoftLightJob(int strength, int transparency, int brightness, int phase);
    void StartSoftSkinJob(int strength, int skinColor, int tolerance, int brightness, int phase);
    void StartColorRevealJob(int x, int y, int hue, int radius, int softness, int mode, int phase);
    void StartSoftFocusJob(int x, int y, int strength, int radius, int softness, int mode, int phase);
    void StartAutoColorJob();
    void PreviewGamma(double gamma);
    void PreviewLevels(int inLow, int inHigh, int outLow, int outHigh);
    // Starters that load pictures into the design.
    void LoadFrameLayer(const std::string& path);
    void ReplaceBackground(const std::string& path);
    void LoadForeground(const std::string& path);
    void ApplyFrameTemplate(const std::string& path);
    void ApplyLayerMask(const std::string& path);
    void PlacePicture(const std::string& path, int left, int top, int layer, BOOL reset, BYTE below,
                      int boxWidth, int boxHeight);
    void AddGifAnimation(const std::string& path, int x, int y, BOOL reset);
    int AddLayerFromImage(const PxImage* source);
    // ---- Stored text watermark, face outline layer, soft circle (CPictureDocWatermark.cpp) ----
    enum class WatermarkResult { Added, NoFile, NoPicture };
    // Appends the watermark stored in the INI file at `path` as a new selected text layer;
    // `added` receives the layer.
    WatermarkResult AddTextWatermark(const std::string& path, PxImage** added);
    // Draws the outline points as a closed curve in the picture's line and fill colours onto
    // a transparent canvas-sized picture saved as `facePath` (the empty one as `blankPath`),
    // places it as the bottom layer and empties the outline. False without a picture or with
    // fewer than three points.
    bool MakeOutlineLayer(const std::string& blankPath = "face.png", const std::string& facePath = "face2.png");
    // Lays a drawn canvas-sized face over the canvas as the bottom layer, selected.
    void AddFaceLayer(const PxImage& face);
    // Fills `mask` with a 24-bit width x height picture: white within radius - softness / 2
    // of (cx, cy) (top-down), a ramp to black at radius + softness / 2, black beyond.
    static bool DrawSoftCircleMask(PxImage& mask, long width, long height, int cx, int cy, int radius,
                                   int softness);
    // ---- Template photos and animation frames (CPictureDocTemplate.cpp) ----
    // Fills the placeholder layers, in layer order, with one photo each until the photos or
    // the placeholders run out, and returns the number of photos used. `origin` is the
    // picture's top-left corner in view coordinates; `toImage` turns a view point into picture
    // pixels. Each placeholder keeps its outline and the photo covers it, centred.
    int FillTemplatePhotos(const std::vector<std::string>& paths, POINT origin,
                           const std::function<POINT(POINT)>& toImage);
    // Whether the selected layer is a placeholder whose photo the user may replace, with the
    // view's selection rectangle.
    bool CanReplacePlaceholderPhoto(const RECT& selection) const;
    // Ends the inserted animation: its first frame becomes a layer of this design at picture
    // point `at`, every further frame a new document holding this design and that frame.
    void ConvertGifFrames(POINT at);
    // Every starter's job passes here just before its worker starts.
    virtual void OnImageJobStarting(int command, const ImageJobParams* params) {}
    // The modal dialogs of the commands; false when they did not end with OK. The colour
    // adjust and levels dialogs preview through the starters while they are open.
    virtual bool RunRotateDialog(RotateDlgValues& values) { return false; }
    virtual bool RunResizeDialog(ResizeDlgValues& values) { return false; }
    virtual bool RunColorAdjustDialog(PxImage* target, PxImage* backup) { return false; }
    virtual bool RunLevelsDialog(float gamma) { return false; }

    // Fields, in the order the other parts of the designer know them.
    std::recursive_mutex m_jobMutex;
    int m_nWizardChoice = -1;
    int m_nBrushRadius = 0;
    int m_nBrushStrength = 0;
    BYTE m_bCommitBusy = 0;
    int m_nSavedLayerAlpha = 0;
    std::binary_semaphore m_jobSemaphore{1};
    std::string m_strJobSemaphoreName;
    CPictureDoc* m_pSourceDoc = nullptr;
    int m_nSourceLayer = -1;
    PxImage* m_pGifImage = nullptr;
    BYTE m_bShowFaceGuide = 0;
    BYTE m_bFillOutline = 0;
    BYTE m_bShowOutline = 0;
    PxImage* m_pImage = nullptr;
    PxImage* m_pEffectBackup = nullptr;
    // The picture shown is an effect's preview (reduced, the effect applied) and
    // m_pEffectBackup the picture itself: saves write the backup.
    bool m_bShowsEffectPreview = false;
    // A live effect's final run was started and its result is not yet the picture. Read and
    // written on the user-interface thread only.
    bool m_bEffectCommitPending = false;
    // Makes the result of a kept live effect the picture: waits for its final run (a moment)
    // and flattens it with its backup. Whatever acts on the picture next calls it first.
    void CommitPendingEffect();
    // An effect dialog works on this picture (set and cleared by the window that runs it).
    bool m_bEffectOpen = false;
    // Undo while an effect dialog works on the picture (its reduced preview shown, or the
    // retouch brushes at work) ends that effect as its "取消" does.
    static std::function<void(CPictureDoc*)> s_cancelEffectPreview;
    std::atomic<uintptr_t> m_hWorkerThread{0};
    std::atomic<uintptr_t> m_hProgressThread{0};
    POINT m_pOutlinePoints[MAX_OUTLINE_POINTS] = {};
    int m_nOutlinePoints = 0;
    int m_nToolMode = TOOL_SELECT;
    int m_nCurveTension = 50;
    BOOL m_bRotatedCrop = FALSE;
    std::unique_ptr<PxImageJPG> m_exifReader;
    PxImage* m_pPreviewBackup = nullptr;
    std::vector<std::string> m_insertList;
    BOOL m_bSmoothDisplay = FALSE;
    PxImage* m_undo[MAX_UNDO_LEVELS] = {};
    int m_nUndoLevel = 0;
    // The ring's step that holds the picture as in its file; -1 when no step does.
    int m_nSavedUndoLevel = 0;
    float m_fZoom = 1.0f;
    std::chrono::steady_clock::time_point m_swStart, m_swStop;
    std::atomic<float> m_fElapsed{0};   // written by a job's worker, shown by the window
    std::string m_strLastPlaced;
    std::string m_strInsertPicture;

protected:
    CDocView* FirstView();
    // Every setting of the modified flag passes here: a change the ring holds no step for
    // means the saved picture can no longer come back by undo or redo.
    void NoteModifiedFlag(bool modified);

private:
    unsigned long m_nSerial = 0;
    bool m_bClosing = false;
    // Opening's steps before the reading and after it; BeginOpen gives the format id.
    int BeginOpen(const std::string& path);
    bool FinishOpen(const std::string& path, int id, PictureRead read);
    void TakeLayeredPicture(std::unique_ptr<PxImage> image, bool& textTool);
    std::shared_ptr<std::atomic<bool>> m_opening;
    int m_nWritingOut = 0;
    // Makes the picture, which the save owns, with `make` and writes it, then tells `after`
    // whether it was written, all on a worker while the windows answer and the document stays
    // as it is.
    bool WriteImageAway(const std::string& path, int id, const std::function<PxImage&()>& make,
                        const std::function<void(bool)>& after);
    void OpenFurtherFrames(const std::string& path, int id, const std::string& folder,
                           const std::string& name);
    bool WriteImageFile(const std::string& path, int id, PxImage& picture);
    bool FlattenForSave(PxImage& target);
    // Whether a save to the path writes over the animation this document is a frame of.
    bool WritesOverAnimation(const std::string& path) const;
    // For a file of several pictures that can be written with one only: whether the person
    // lets the others go.
    bool MayDropOtherFrames(const std::string& path, int id);
    // Writes the whole animation over its file, this document's frame being the picture `make`
    // makes; as WriteImageAway, on a worker, with every open frame held and flattened there.
    bool WriteAnimationAway(const std::string& path, int id, const std::function<PxImage&()>& make,
                            const std::function<void(bool)>& after, std::string& error);
    // FlattenForSave made ready on the user-interface thread to run on a worker; `keepClear`
    // as the view's PrepareFlatten.
    std::function<bool(PxImage&)> PrepareFlattenForSave(bool keepClear = false);
    bool HasPlaceholderLayer() const;

    // The ring as a tentative change found it. Its pictures that the ring lets go meanwhile
    // are kept here, so that a cancel can put them back.
    struct TentativeChange {
        bool active = false;
        bool modified = false;
        int level = 0;
        int savedLevel = 0;
        PxImage* slots[MAX_UNDO_LEVELS] = {};
        std::vector<PxImage*> kept;
    };
    TentativeChange m_tentative;
    bool IsTentativeSlot(const PxImage* picture) const;
    void KeepUnlessUnchanged(const PxImage& target, const PxImage& before);
    // The modified flag as the ring's step stands to the saved one.
    void SetModifiedByRing();
    void ReleaseSlot(PxImage* picture);
    PxImage* TakeSlot(int i);
    // Makes room at the ring's level for a new step (the oldest goes when it is full, the redo
    // steps go); false without a picture, which has no step to keep.
    bool OpenUndoSlot();

    bool m_bModified = false;
    std::string m_strPathName;
    std::string m_strTitle;
};
