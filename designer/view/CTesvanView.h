// The picture view: a scrolled window that paints one finished canvas per frame (the layers
// composited at the document zoom), overlays the tracker's drag outline and information box,
// turns mouse, wheel and keys into edits of the design, and hosts the document's image jobs.
#pragma once

#include "CImageTracker.h"
#include "CLayerCompositor.h"
#include "CScaledLayers.h"
#include "CTextBlocks.h"
#include "DocServices.h"
#include "GdiCanvas.h"
#include "ImageJob.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <wx/docview.h>
#include <wx/scrolwin.h>
#include <wx/cursor.h>
#include <wx/timer.h>

class CTesvanDoc;
class CTesvanView;
class PrintedPage;
class PxImage;

// The colour of the screen pixel at a point of the screen (black when it cannot be read).
COLORREF ScreenPixelColour(wxPoint at);

// The document's first picture view; none for no document or one without views.
CTesvanView* FirstViewOf(wxDocument* doc);

// Timer ids of the view.
constexpr int TIMER_ANTS = 1;
constexpr int TIMER_INITIAL = 98;
constexpr int TIMER_JOB_POLL = 1027;
constexpr int ANTS_INTERVAL_MS = 333;

// The program's command numbers from 32768 up sit 16384 lower among wx's ids, where no id of
// wx's own lies (the shell's menus number them the same way).
constexpr int MenuIdOf(int number)
{
    return number >= 32768 && number < 49152 ? number - 16384 : number;
}
constexpr int CMD_OUTLINE_LAYER = 33057;
constexpr int CMD_FULL_SCREEN = 32872;
constexpr int CMD_ZOOM_IN = 32786;
constexpr int CMD_ZOOM_OUT = 32787;
constexpr int CMD_UPDATE_PICTURE = 33059;
// The template-filling batch's message to the view: the document and a comma-separated list
// of picture paths allocated with new[].
constexpr int WM_FILL_TEMPLATE_PHOTOS = 1551;
// The effect sliders whose WM_SLIDER_MOVED the pickers post to the main frame.
constexpr int CONTROL_SKIN_SLIDER = 1148;
constexpr int CONTROL_FOCUS_SLIDER = 1153;
constexpr int CONTROL_REVEAL_SLIDER = 1155;

// Corner radius in picture pixels of new rounded-rectangle paths (the template panel's corner
// field sets it).
extern int g_nTemplateCornerRadius;

// The window of the view.
class CViewCanvas : public wxScrolledCanvas {
public:
    CViewCanvas(CTesvanView* view, wxWindow* parent);
    CTesvanView* GetView() const { return m_pView; }
    void Detach() { m_pView = nullptr; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnSize(wxSizeEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    // The job messages a worker posts: the number is the event's id, wParam its int.
    void OnJobMessage(wxThreadEvent& event);

    CTesvanView* m_pView;
    wxDECLARE_EVENT_TABLE();
};

class CTesvanView : public wxView, public CDocView, public CJobHost {
    wxDECLARE_DYNAMIC_CLASS(CTesvanView);

public:
    CTesvanView();
    ~CTesvanView() override;

    // The picture shown inside placeholder shapes, and whether the text panel is visible.
    static PxImage* s_pTemplateLogo;
    static std::function<bool()> s_isTextPanelVisible;
    // Whether the embedded browser covers the main window's client area (the view then paints
    // nothing).
    static std::function<bool()> s_isBrowserShown;
    // Binds the text panel to a view and a text layer, loads the layer's text into it and
    // shows it; unset while the program has no text panel.
    static std::function<void(CTesvanView*, PxImage*)> s_loadTextLayer;
    // A layer of the view was moved by the keys: the text panel, when bound to it, shows its
    // new place; unset while the program has no text panel.
    static std::function<void(CTesvanView*, PxImage*)> s_textLayerMoved;

    // What a new text layer takes from the text panel while the panel's window exists.
    struct TextPanelValues {
        std::string text, faceName;   // UTF-8
        int size = 12;
        bool bold = false, underline = false, italic = false;
        int spacing = 0, lineHeight = 0, opacity = 255, shadowOffset = 1, border = 0;
        COLORREF colour = 0, shadowColour = 0, borderColour = RGB(255, 0, 0);
    };
    // The panels and the main frame's effect settings as the mouse tools reach them. Each is
    // unset while the program has no such window; the tool then does without it.
    struct PanelHooks {
        // Whether the text panel exists (the text tool does nothing without it).
        std::function<bool()> textPanelExists;
        // The text panel's current values; false while its window does not exist.
        std::function<bool(TextPanelValues&)> readTextPanel;
        // The view is going away: the text panel lets go of it and hides when bound to it.
        std::function<void(CTesvanView*)> textPanelViewGone;
        // The view came to the front: a shown text panel bound to another view follows it.
        std::function<void(CTesvanView*)> textPanelViewShown;
        // The view's picture was replaced (undo, redo, a job): a text panel bound to it
        // follows the layer that now stands where its layer stood.
        std::function<void(CTesvanView*)> textPanelPictureReplaced;
        // Hands '[' or ']' to the skin-retouch dialog (it changes its brush size); false while
        // its window does not exist.
        std::function<bool(int key)> retouchKey;
        // Points the cartoon panel, when its window exists, at the document of a press.
        std::function<void(CPictureDoc*)> pointCartoonPanel;
        // The main frame's effect settings the pickers write, and a slider's current value.
        std::function<void(COLORREF)> setPickedColour;
        std::function<void(POINT)> setEffectCentre;
        std::function<int(int control)> sliderValue;
        // Whether the view's GIF player is playing (the wheel then does nothing).
        std::function<bool(const CTesvanView*)> isGifPlaying;
        // Stops and hides the view's GIF player when it plays, lets go of its animation and
        // gives the player window's top-left corner in client coordinates; false when none plays.
        std::function<bool(CTesvanView*, POINT* topLeft)> stopGifPlayer;
        // Places the view's player over the client rectangle and plays the animation (not
        // owned) over the background (owned by the player from then on).
        std::function<void(CTesvanView*, PxImage* animation, const RECT& client, PxImage* background)> playGif;
        // Stops and destroys the view's player; its animation is about to go.
        std::function<void(CTesvanView*)> destroyGifPlayer;
        // The main frame's busy flag, which the template-filling batch waits on.
        std::function<void(bool)> setFrameBusy;
        // The effect settings a reduction's chained preview runs with (soft light, soft focus,
        // colour reveal), read on the job's worker; false when there are none.
        std::function<bool(int command, ImageJobParams& params)> effectSettings;
    };
    static PanelHooks s_panels;
    // The GIF maker's frame strip, which follows the views while it is open: a view adds its
    // frame when made, removes it when destroyed, selects it when activated and has it
    // repainted when its picture changes. Unset while there is no maker.
    struct GifFrameHooks {
        std::function<void(CTesvanView*)> add, remove, select, redraw;
    };
    static GifFrameHooks s_gifFrames;
    // Makes the view's frame (the shell's MDI child frame); the view is not made without one.
    static std::function<wxFrame*(wxDocument*, wxView*)> s_createFrame;
    bool IsPlayingGif() const override { return s_panels.isGifPlaying && s_panels.isGifPlaying(this); }

    // ---- The framework's view ----
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC* dc) override;
    void OnUpdate(wxView* sender, wxObject* hint = nullptr) override;
    bool OnClose(bool deleteWindow) override;
    void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;

    // ---- Printing (CTesvanViewPrint.cpp) ----
    wxPrintout* OnCreatePrintout() override;
    // Prints the design on the page's context: the picture at its physical size (each axis at
    // the printer's dots per inch over the picture's), its top-left corner 100 printer pixels
    // from the page's. `page` is the page's size in printer pixels; a preview's context is
    // smaller and takes everything at its own scale. Only what the page holds is composed, on
    // a worker while the windows answer. False without a picture to print. On a printer's
    // context the page's picture is handed to `kept`, which must hold it until the print run
    // ends.
    bool PrintPage(wxDC& dc, wxSize printerPpi, wxSize page, std::shared_ptr<PrintedPage>& kept);
    // The design drawn whole at the scale as a print draws it (24 bits, white where nothing
    // covers): its cost follows the result's size, not the picture's. False without a picture
    // or while a job holds it.
    bool FlattenScaled(PxImage& target, double scale);
    std::function<bool(PxImage&)> PrepareFlatten(bool keepClear = false) override;

    // ---- What the document asks of its views (safe off the user-interface thread) ----
    bool HasWindow() const override;
    void ResetSelection() override;
    RECT GetImageRect() override;
    RECT GetSelectionRect() const override;
    void SetSelectionRect(const RECT& rect) override;
    POINT GetScrollPosition() const override;
    POINT ViewToImage(POINT p) const override;
    void UpdateBrushCursor() override { UpdateBrushCursor(false); }
    bool FlattenToImage(PxImage& target) override;
    bool DrawRegionMask(PxImage& mask, const PxImage& target, int cx, int cy, int radius, int softness) override;

    // ---- Layers from stored settings (CTesvanViewMask.cpp) ----
    // The text panel's "add watermark" button: the watermark stored in the program folder
    // becomes a new text layer that the panel then edits.
    void AddTextWatermark();
    // The cartoon panel's "merge face" button: the outline becomes the bottom picture layer.
    bool MakeOutlineLayer();
    // The soft circle on a 24-bit black mask of the target's size.
    static void DrawSoftCircle(PxImage& mask, int cx, int cy, int radius, int softness);
    RECT GetCachedImageRect() override;
    SIZE GetScrollExtent() const override;

    // ---- The job host ----
    CDocView* JobView() override { return this; }
    void PostJobStarted(bool showWaitWindow) override;
    void PostJobDone() override;
    void PostJobFailed(const std::string& text) override;
    void PostPlayGif(PxImage* animation, int x, int y) override;
    bool IsControlDown() override;
    bool GetSoftLightSettings(ImageJobParams& params) override
    {
        return s_panels.effectSettings && s_panels.effectSettings(JOB_SOFT_LIGHT, params);
    }
    bool GetFocusSettings(int command, ImageJobParams& params) override
    {
        return s_panels.effectSettings && s_panels.effectSettings(command, params);
    }
    const PxImage* DefaultPhotoFrame() override { return m_pDefaultFrame; }

    // ---- Operations other parts call ----
    CTesvanDoc* GetDocument() const;
    PxImage* GetImage() const;
    void GetImageRect(RECT* out, CPictureDoc* doc, bool recompute);
    int GetFrameDelay() const;
    void ClientToImage(CPictureDoc* doc, PxImage* image, int* x, int* y) const;
    void ViewToImage(int x, int y, int width, int height, int* outX, int* outY) const;
    static void RotatePoint(double angle, double* x, double* y, double cx, double cy);
    static bool PtInScaledRect(double zoom, int dx, int dy, RECT r, RECT* out, POINT pt);
    int HitTestLayerPixel(int x, int y, int left, int top, int right, int bottom, PxImage* layer);
    void TrackSelectedLayer();
    BOOL SetImageSelection(CPictureDoc* doc, const RECT* r);
    bool DeleteLayer(int index);
    // One dab of the retouch brush of the current tool at a client point.
    void ApplyRetouchBrush(int x, int y);
    // Rebuilds the brush cursor from the document's brush radius.
    void UpdateBrushCursor(BOOL updateSlider);
    void DrawTrackerInfo(const RECT* r);
    // The outline points' marching ants over the canvas of the client area.
    void DrawOutlineAnts(GdiCanvas& dc);
    void DrawLayers(GdiCanvas& dc, bool unzoomed, double scale, int dx, int dy, int mode, RECT* clip, bool plain);
    bool FlattenToImage(PxImage* target, bool noBackground, double scale, int mode);
    void UpdateTipText(const wxString& text);
    // The layer's rectangle on screen (client coordinates).
    RECT LayerClientRect(PxImage* layer, bool scaleSize = true) const;
    CViewCanvas* GetCanvas() const { return m_pCanvas; }
    // Schedules a full repaint (the composite is rebuilt at the next paint).
    void Redraw();
    // Enter of the crop tool: the selection becomes the picture. False without a selection.
    bool CropToSelection();

    // ---- Handlers the window forwards ----
    void OnPaint(wxDC& dc);
    void OnSize();
    void OnScrolled();
    void OnTimer(int id);
    void OnSetFocus();
    void OnKeyDown(wxKeyEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnLButtonDown(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnLButtonDblClk(wxMouseEvent& event);
    void OnRButtonDown(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnCaptureLost();
    void OnContextMenu(const wxPoint& screen);
    void OnImageJobStarted(bool showWaitWindow);
    void OnImageJobProgress(int percent);
    void OnImageJobDone();
    void OnDropFiles(const wxPoint& client, const wxArrayString& files);
    // The insert-list tool's release: a picture of the document's list, chosen at random,
    // placed at the point.
    void InsertRandomListPicture(POINT pt);
    void SetToolCursor(const wxPoint& client);

    // ---- Template photos and animation frames (CTesvanViewTemplate.cpp) ----
    // Fills the template's placeholders with the photos; false without a document.
    BOOL FillTemplatePhotos(const std::vector<std::string>* paths, int* filled);
    // The handler of WM_FILL_TEMPLATE_PHOTOS: takes the list (allocated with new[]) and frees
    // it; returns 1.
    long OnFillTemplatePhotos(CPictureDoc* doc, char* list);
    // Ends the playing animation's preview: its first frame joins this design, every further
    // frame opens as a new document.
    void ConvertGifToFrames() override;
    void DestroyGifPlayer() override;
    // The GIF job's animation, on the user-interface thread: the player shows it at the client
    // point over what the view shows there, and plays it.
    void PlayGifAt(PxImage* animation, int x, int y);
    // The composed picture under a client rectangle, from the view's own render buffer.
    bool SnapshotComposed(const RECT& client, PxImage& out);
    void OnUpdatePicture(wxCommandEvent& event);
    void OnUpdateUpdatePicture(wxUpdateUIEvent& event);
    // The first layer, from index 0 up, whose path region contains the client point; -1 when
    // none. `box` receives that region's bounding box in client coordinates.
    int PlaceholderAt(POINT client, RECT* box);
    // The corner ticks around the placeholder a photo is dragged over (client coordinates);
    // null takes them away.
    void ShowDropTicks(const RECT* box);
    bool HasDropTicks() const { return m_bDropTicks; }

    // ---- Fields ----
    RECT m_rcImage = {};
    CImageTracker m_tracker;
    BYTE m_bDoubleClicked = 0;
    int m_nDashCounter = 0;
    int m_nAntsPhase = 0;
    RECT m_rcSelectedLayer = {};
    RECT m_pathRect = {};
    BOOL m_bLButtonDown = FALSE;
    BYTE m_bTracking = 0;
    POINT m_ptPanStart = {};
    POINT m_ptPanScroll = {};
    BYTE m_bRubberBand = 0;
    BOOL m_bOutlineOpen = FALSE;
    short m_nRotateCorner = 0;
    BYTE m_bRotateArmed = 0;
    BYTE m_bRotated = 0;
    double m_dRotateAngle = 0;
    POINT m_ptRotateStart = {};
    POINT m_ptRotateCurrent = {};
    POINT m_rotOrigin[4] = {};
    POINT m_rotQuad[4] = {};
    COLORREF m_crTextColor = RGB(0, 0, 0);
    POINT m_ptRubberEnd = {};
    short m_nFrameHandle = -1;
    // The tool that opened the outline being clicked (its points mean picture or client pixels).
    int m_nOutlineTool = -1;
    // The corner ticks of a photo being dragged over a placeholder.
    RECT m_rcDropTicks = {};
    bool m_bDropTicks = false;

private:
    CompositorDoc SceneOfDocument() const;
    CompositorView SceneOfView();
    bool ComposeFrame();
    void PaintOverlays(wxDC& dc);
    void UpdateGeometrySnapshot();
    // Queues a job message for the window (from any thread).
    void PostJobMessage(unsigned message, int wParam);
    void SetScrollExtent(long width, long height);
    void ScrollToPosition(long x, long y);
    POINT ScrollPosition() const;
    SIZE ClientSize() const;
    // The selected layer with pixels, or null.
    PxImage* SelectedPixelLayer() const;
    bool PickSelectLayer(POINT pt);
    // The double click of the text tool: the first text layer under the point.
    void PickTextLayer(POINT pt);
    void LeaveFullScreen();
    void ApplySelectionToLayer(int handle);
    void NudgeSelection(int key, bool shift);
    // A command of the menus, as its accelerator gives it to the main frame.
    void PostFrameCommand(int number);
    void ZoomWithWheel(bool in, POINT cursor);
    void ResizeSelectionWithWheel(bool grow, bool ctrl);
    // The cursor's picture pixel in the status bar; false when it lies outside the picture.
    bool ShowStatusReadout(POINT pt);
    // ---- The mouse tools (CTesvanViewTools.cpp) ----
    // The tips of a mouse move; true when the move is consumed there.
    bool FilterMouseMove();
    // The rotation drag of the select tool: arming over a corner circle, the angle, the
    // outline; true when the move was the rotation's.
    bool RotateMouseMove(POINT pt, bool buttonDown);
    // The release of an armed rotation; true when it started the rotation job.
    bool RotateRelease();
    void ZoomBoxPress(POINT pt);
    void ZoomBoxMove(POINT pt);
    void ZoomBoxRelease(POINT pt);
    void TextPress(POINT pt);
    void TextRelease(bool changed);
    void TextHover(POINT pt);
    void CreateTextLayer(POINT pt);
    // Binds the text panel to the layer and shows it, when its window exists.
    void ShowTextPanelFor(PxImage* layer);
    void InsertDecorationPress(POINT pt, wxMouseEvent& event);
    void InsertPicturePress(POINT pt, wxMouseEvent& event);
    void PickScreenColour();
    void PickEffectCentre(POINT pt, int control);
    // The document's job starters the mouse tools use.
    // Places a picture file as a new layer at a picture point (the document's starter).
    void PlaceAt(const std::string& path, POINT at, bool resetTool);
    void PostViewCommand(int number);
    void OnZoomInCommand(wxCommandEvent& event);
    void OnZoomOutCommand(wxCommandEvent& event);
    // The tools' inverted outlines (rotation, zoom box) over the canvas of the client area.
    bool HasToolOverlay() const;
    void DrawToolOverlay(GdiCanvas& dc);
    bool CanEdit() const;
    void OnUndo(wxCommandEvent& event);
    void OnRedo(wxCommandEvent& event);
    void OnUpdateUndo(wxUpdateUIEvent& event);
    void OnUpdateRedo(wxUpdateUIEvent& event);
    void OnUpdateOutlineCommand(wxUpdateUIEvent& event);
    void OnUpdatePrint(wxUpdateUIEvent& event);
    // ---- The outline and path tools (CTesvanViewPaths.cpp) ----
    // The press of an outline or path tool; false when the tool is none of them.
    bool PathToolPress(POINT pt);
    // The release of an outline or path tool (doubleClicked: it ends a double click); false
    // when the tool is none of them.
    bool PathToolRelease(POINT pt, bool doubleClicked);
    // A move of an outline or path tool; true when the move was consumed.
    bool PathToolMouseMove(POINT pt, bool buttonDown, bool overPicture);
    bool IsPathTool(int tool) const;
    // Whether the document's outline points show as marching ants (not those of a face outline
    // or a polygon, nor while those tools are chosen: they have their own drawing).
    bool OutlineShowsAnts() const;
    bool HasPathToolOverlay() const;
    void DrawPathToolOverlay(GdiCanvas& dc);
    void FaceOutlineRelease(POINT pt, bool doubleClicked);
    void PolygonRelease(POINT pt, bool doubleClicked);
    void LassoPress();
    void LassoMove(POINT pt);
    void LassoRelease();
    void ShapePress(POINT pt);
    void ShapeMove(POINT pt);
    void ShapeRelease(POINT pt);
    void OutlineHover(POINT pt);
    // A placeholder layer with a path of the type and points (picture pixels); the new layer
    // goes below the selected one and becomes the selected layer.
    PxImage* MakePlaceholderLayer(int type, const POINT* points, int count);
    void PathSelectPress(POINT pt);
    void PathSelectChanged();
    // The selected layer whatever it holds, or null.
    PxImage* SelectedAnyLayer() const;
    // The layer's path region box on screen (client coordinates); false when it has none or
    // the point (client) lies outside the region when one is given.
    bool PathBoxOnScreen(PxImage* layer, RECT* box, const POINT* hit) const;
    void FrameInsetsPress(POINT pt);
    void FrameInsetsChanged();
    // The picture's top-left corner on screen (client coordinates).
    POINT PictureOriginOnScreen() const;
    void BindTemplateCommands();

    // Takes over the composed frames of the view that painted last when that one is hidden:
    // each new tab would otherwise make client-sized frames afresh (fresh memory comes slowly
    // beside a day's pictures), and every hidden view would keep its own.
    void TakeFramesOfHiddenView(const SIZE& client);
    static CTesvanView* s_pLastPainter;

    CViewCanvas* m_pCanvas = nullptr;
    wxTimer m_antsTimer, m_initialTimer, m_pollTimer;
    wxCursor m_brushCursor;
    // The last composed picture of the client area, and the one the overlays go on.
    std::unique_ptr<GdiCanvas> m_frame;
    std::unique_ptr<GdiCanvas> m_screen;
    bool m_bDirty = true;
    // The frame under the selected layer, kept so that moving that layer redraws only it and
    // what lies above; m_nMovedLayer names the one layer that alone changed since the last
    // frame (-1: anything may have changed).
    CCompositorBase m_base;
    CScaledLayers m_scaled;             // the layers shrunk for a zoomed-out frame, while unchanged
    CTextBlocks m_texts;                // the text layers laid out, while unchanged
    long m_nMovedLayer = -1;
    // After a move of the selected layer: when the frame showed everything else as it stands
    // (frameWasCurrent), the next frame starts from the kept one.
    void NoteSelectedLayerMoved(bool frameWasCurrent);
    // The scroll sizes: the picture's size at the zoom; 0 x 0 until the first update.
    SIZE m_totalSize = {};
    // What the drag's information box shows; empty when none.
    RECT m_infoRect = {};
    bool m_bInfoShown = false;
    POINT m_ptCursor = {};
    bool m_bFocusByClick = false;
    // The selection when the path tool's tracker started (a polygon moves by its change).
    RECT m_rcTrackStart = {};
    // The tracker drags a text layer of the text tool.
    bool m_bTextDrag = false;
    int m_nLastProgress = -1;
    bool m_bHostRegistered = false;
    // The main frame's default photo frame, read once on this thread for the jobs.
    const PxImage* m_pDefaultFrame = nullptr;
    // Whether Ctrl was held at the last key or mouse event (jobs read it off this thread).
    std::atomic<bool> m_bControlHeld{false};

    // The geometry the worker reads, kept by the user-interface thread.
    mutable std::mutex m_geometryLock;
    RECT m_geoImage = {};
    POINT m_geoScroll = {};
    SIZE m_geoTotal = {};
    bool m_geoWindow = false;

    wxDECLARE_EVENT_TABLE();
};
