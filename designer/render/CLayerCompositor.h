// The layer compositor: turns a layered design into pixels on a canvas, either for the screen
// (at the document zoom, inside the view with its furniture) or into a picture (zoom 1, no
// furniture). It holds no window, so flattening and thumbnails run on any thread; the caller
// holds the document's job lock while it draws.
#pragma once

#include "WinTypes.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CScaledLayers;
class CTextBlocks;
class GdiCanvas;
class PxImage;

// Something the view draws over the finished picture (its rectangle tracker).
class CCompositorOverlay {
public:
    virtual ~CCompositorOverlay() = default;
    virtual void Draw(GdiCanvas* dc) const = 0;
};

// What the compositor reads of the document.
struct CompositorDoc {
    PxImage* pImage = nullptr;
    float fZoom = 1.0f;                 // 0 reads as 1
    BOOL bSmoothDisplay = FALSE;
    BYTE bCommitBusy = 0;
    PxImage* pPreviewBackup = nullptr;
    PxImage* pEffectBackup = nullptr;
    int nToolMode = 1;
    const POINT* pOutlinePoints = nullptr;
    int nOutlinePoints = 0;
    int nCurveTension = 50;             // hundredths
    BYTE bShowOutline = 0;
    BYTE bFillOutline = 0;
    BYTE bShowFaceGuide = 0;
};

// What it reads of the view (all rectangles but the picture's are client coordinates).
struct CompositorView {
    RECT rcImage = {};                  // the picture on screen, document coordinates
    POINT scroll = {};
    SIZE client = {};
    SIZE total = {};                    // scroll sizes
    RECT* pSelection = nullptr;         // the tracker's rectangle; the text tool may move it
    const CCompositorOverlay* pTracker = nullptr;
    bool bTextPanelVisible = false;
    PxImage* pTemplateLogo = nullptr;   // shown inside placeholder shapes
};

// A screen frame composed up to the selected layer (everything under it), kept by the view from
// one frame to the next so that moving that layer redraws only the layer and what lies above.
// It is used only when the caller vouches that nothing else changed since the frame that kept
// it, and when the view's geometry and settings are still those it was drawn with.
class CCompositorBase {
public:
    CCompositorBase();
    ~CCompositorBase();
    void Forget() { m_layer = -1; }
    // Takes the other's canvas for its own next frame; neither keeps a frame.
    void TakeCanvas(CCompositorBase& other);

private:
    friend class CLayerCompositor;
    std::unique_ptr<GdiCanvas> m_canvas;
    long m_layer = -1;                  // the layer the kept frame stops under; -1: none kept
    std::array<long long, 24> m_key{};  // what the kept frame was drawn with
};

// Where a printed page takes the picture: each axis scaled by its factor (the printer's dots
// per inch over the picture's), the picture's top-left at `at` in the canvas's pixels.
struct PrintPlacement {
    double scaleX = 1.0, scaleY = 1.0;
    POINT at = {};
};

// What a drawing takes of the design: everything, only the layers (neither the picture under
// them nor empty placeholders), or only what lies under the layers.
enum class DrawnPart { Everything, Layers, UnderLayers };

struct DrawLayersArgs {
    bool unzoomed = false;              // zoom 1 from the origin, no zoom-dependent furniture
    double scale = 1.0;                 // placement mode only
    int dx = 0, dy = 0;                 // placement mode only
    int mode = -1;                      // 1: placement mode
    RECT* clip = nullptr;               // handed to every picture drawing
    bool plain = false;                 // no checkerboard, curve, guide, frame line or handles
    CCompositorBase* base = nullptr;    // screen road: keeps the frame under the selected layer
    long movedLayer = -1;               // only this layer changed since the frame that kept base
    CScaledLayers* scaled = nullptr;    // screen road: shrunk copies of pictures kept between frames
    CTextBlocks* texts = nullptr;       // screen road: text blocks laid out, kept between frames
    const PrintPlacement* print = nullptr;   // the printing road: the picture at its physical size
    DrawnPart part = DrawnPart::Everything;
};

// Colours of the view's furniture.
constexpr COLORREF kSurroundColour = RGB(231, 231, 231);
constexpr COLORREF kCheckerGrey = RGB(128, 128, 128);
constexpr COLORREF kFaceGuideColour = RGB(255, 0, 0);
constexpr int kCropVeilAlpha = 100;
constexpr int kToolText = 3;
constexpr int kToolCrop = 4;
constexpr int kToolPathSelect = 15;
constexpr int kToolFrameInsets = 16;

class CLayerCompositor {
public:
    CLayerCompositor(const CompositorDoc& doc, CompositorView& view) : m_doc(doc), m_view(view) {}

    // Draws the picture and every layer. The canvas is the view's client area for the screen
    // road, or the target picture for the unzoomed and placement roads.
    void DrawLayers(GdiCanvas& dc, const DrawLayersArgs& args);

    // The text block of a text layer with its drawn top-left at (x, y); sets the layer's
    // display size (at this drawing's zoom) and, in the text tool, the selection around it.
    // screen: the canvas is (part of) the view's client area, whose size bounds the shadows;
    // elsewhere the canvas itself does, whatever the window's size.
    void DrawTextBlock(long x, long y, GdiCanvas& dc, PxImage* layer, double zoom, int index, bool screen);

    // Renders the design into target: 24 bits, the picture's size (times scale in mode 1).
    // noBackground leaves uncovered pixels black instead of white.
    bool FlattenToImage(PxImage* target, bool noBackground, double scale, int mode);

    // Renders the layers alone, as the design shows them (frames, shadows, texts, the design
    // frame), into a 24-bit picture of the picture's size with their coverage as its alpha,
    // coloured so that laid over what lies under the layers it gives the flattened design.
    // Empty placeholders are left out. With `withGround` the picture under the layers is
    // rendered too, its own transparency kept in the alpha: the whole design as a file with
    // alpha holds it.
    bool FlattenLayers(PxImage* target, bool withGround = false);

    // Whether the picture under the layers covers all of its rectangle: no pixels of its own
    // (a background made a layer), transparency or a path leave parts see-through.
    bool GroundCovers() const;

    // Draws a picture into r of a canvas first filled white (smoothed, at its own zoom); the
    // road by which the jobs scale pictures down through a bitmap.
    static bool RenderPicture(GdiCanvas& canvas, const RECT& r, PxImage* image);

    // The control points of the Bezier curve through a closed cardinal spline of the points:
    // 3 x count + 1 points (the start repeated at the end).
    static int ClosedCardinalToBezier(const POINT* points, int count, double tension, double* out);

private:
    void DrawFramePieces(GdiCanvas& dc, PxImage* frame, const RECT& target, const RECT& insets, double zoom,
                         RECT* clip);
    void DrawFrameHandles(GdiCanvas& dc, const RECT& r, double zoom);
    void DrawOutlineCurve(GdiCanvas& dc, const RECT& r, double zoom, bool unzoomed);
    void DrawFaceGuide(GdiCanvas& dc, const RECT& r, double zoom);
    void DrawLayer(GdiCanvas& dc, PxImage* layer, int index, const RECT& picture, double zoom,
                   const DrawLayersArgs& args);
    void DrawSelectionFurniture(GdiCanvas& dc, const RECT& picture);
    // The checkerboard, the picture with its frame and the guides: what lies under the layers.
    void DrawUnderLayers(GdiCanvas& dc, const RECT& shown, double zoom, bool placement, bool furniture,
                         const DrawLayersArgs& args);
    bool HasGuides(bool placement, const DrawLayersArgs& args) const;
    // The outline curve and the face guide, drawn over the picture and under the layers.
    void DrawGuides(GdiCanvas& dc, const RECT& shown, double zoom, const DrawLayersArgs& args);
    // What lies under the layers when `under` is set, then the layers from `first` up; keeps the
    // frame under the selected layer in base when given and drawing from the bottom.
    void DrawLayerRuns(GdiCanvas& dc, const RECT& picture, const RECT& shown, double zoom,
                       const DrawLayersArgs& args, bool under, long first, CCompositorBase* base);
    // Calls draw on views of row bands of the canvas's clip, on several threads when the work of
    // `layers` layers over it is worth it, else once on the canvas itself.
    static void InBands(GdiCanvas& dc, long layers, const std::function<void(GdiCanvas&)>& draw);
    // Saves the canvas's clip and cuts it to the picture shown (the surround is filled).
    void ClipToPicture(GdiCanvas& dc);
    void KeepBase(GdiCanvas& dc, CCompositorBase& base, long layer);
    std::array<long long, 24> BaseKey(const GdiCanvas& dc, long layer) const;

    // What to draw in place of a picture of the design at the size it is drawn: its kept
    // shrunk copy, else itself. index -1 is the picture, else the layer's index.
    PxImage* Drawn(PxImage* image, long index) const;
    // The layer's kept shrunk shadow mask when it was made for the rectangle's size, else null.
    const BYTE* DrawnShadow(long index, const RECT& rect) const;
    void PrepareScaled(CScaledLayers& scaled);
    // Keeps the stretched copies of a photo frame's pieces placed around target.
    void PrepareFramePieces(CScaledLayers& scaled, PxImage* frame, const RECT& target, const RECT& insets,
                            double zoom);
    // The piece's kept stretched copy when it was made for the rectangle's size, else the piece.
    PxImage* DrawnPiece(PxImage* piece, const RECT& r) const;

    const CompositorDoc& m_doc;
    CompositorView& m_view;
    POINT m_dcOffset = {};              // document to canvas coordinates
    bool m_furniture = false;           // screen road with the view's furniture
    RECT m_client = {};                 // the client area and the picture in it, canvas coordinates
    RECT m_shown = {};
    bool m_surroundPending = false;     // the first band pass fills the surround
    bool m_clippedToPicture = false;    // the canvas's clip is cut to the picture (saved before)
    std::vector<PxImage*> m_drawn;      // per layer, then the picture: the shrunk copy or null
    struct KeptShadow {
        const BYTE* mask = nullptr;
        SIZE size = {};
    };
    std::vector<KeptShadow> m_shadows;  // per layer: the shrunk shadow mask or null
    std::vector<std::pair<const PxImage*, PxImage*>> m_pieces;   // frame pieces and their stretched copies
    CTextBlocks* m_texts = nullptr;     // the text blocks kept between frames, if any
};
