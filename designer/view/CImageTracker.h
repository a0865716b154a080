// The rectangle tracker of the picture view: a selection rectangle with resize handles, hit
// tests, cursor codes, an aspect keeper, a bound for moves, and a drag driven by the view's
// mouse events (no modal loop). Drawing goes to the device-context stand-in.
#pragma once

#include "CLayerCompositor.h"
#include "RectMath.h"
#include "WinTypes.h"

#include <functional>
#include <memory>

class GdiCanvas;

// Objects every tracker draws with; they live as long as any tracker does.
struct CTrackerResources {
    BYTE hatch[8];           // rows of the 8 x 8 hatch pattern, high bit the left pixel
    int nHandleSize;         // shared handle size
    COLORREF crPen;          // colour of the solid and dotted pens
};

class CImageTracker : public CCompositorOverlay {
public:
    enum StyleFlags {
        solidLine = 1,
        dottedLine = 2,
        hatchedBorder = 4,
        resizeInside = 8,
        resizeOutside = 16,
        hatchInside = 32,
    };
    enum TrackerHit {
        hitNothing = -1,
        hitTopLeft = 0,
        hitTopRight = 1,
        hitBottomRight = 2,
        hitBottomLeft = 3,
        hitTop = 4,
        hitRight = 5,
        hitBottom = 6,
        hitLeft = 7,
        hitMiddle = 8,
    };
    // Cursor table entries: 0..7 the handles, 8 the four-way track cursor, 9 the move cursor.
    static constexpr int kCursorCount = 10;
    static constexpr int kDefaultHandleSize = 4;

    CImageTracker();
    CImageTracker(const RECT& rect, UINT style);
    virtual ~CImageTracker();
    CImageTracker(const CImageTracker&) = delete;
    CImageTracker& operator=(const CImageTracker&) = delete;

    // One step of a drag: records the rectangle shown for it and tells the owner.
    virtual void DrawTrackerRect(const RECT* rect);
    virtual void AdjustRect(int handle, RECT* rect);
    virtual void OnChangedRect(int handle, const RECT& rectOld);
    virtual UINT GetHandleMask() const;
    virtual int GetHandleSize(const RECT* rect = nullptr) const;

    void Draw(GdiCanvas* dc) const override;
    void GetTrueRect(RECT* out) const;
    int HitTest(POINT pt) const;
    int NormalizeHit(int handle) const;
    // The cursor table entry for the point, or -1 when the tracker offers none there.
    int GetCursorIndex(POINT pt) const;
    void GetHandleRect(int handle, RECT* out) const;
    int HitTestHandles(POINT pt) const;

    // Starting a drag: Track on a handle or the middle (false when the point hits nothing),
    // TrackRubberBand for a new rectangle from the point. The owner then feeds the mouse:
    // OnMouseMove for every move, OnButtonUp at the release (true when the rectangle
    // changed), Cancel for Esc or the right button.
    bool Track(POINT pt, bool allowInvert);
    void TrackRubberBand(POINT pt, bool allowInvert);
    bool IsTracking() const { return m_nTrackHandle != hitNothing; }
    int GetTrackHandle() const { return m_nTrackHandle; }
    void OnMouseMove(POINT pt);
    bool OnButtonUp(POINT pt);
    void Cancel();
    // The drag outline to overlay on the view: false when none is shown.
    bool GetDragOutline(RECT* rect, SIZE* border) const;
    // Draws the drag outline inverted over the canvas.
    void DrawDragOutline(GdiCanvas* dc) const;

    // Called with the normalised rectangle on every drag step (the view's information box).
    std::function<void(const RECT&)> m_onDragStep;
    // The template editor's crop view keeps the aspect on the side handles too.
    bool m_bSidesKeepAspect = false;

    BOOL m_bKeepAspect = 0;
    BOOL m_bInitialized = 0;
    BYTE m_bKeepInside = 0;
    RECT m_rectBound = {};
    UINT m_nStyle = 0;
    RECT m_rect = {};
    SIZE m_sizeMin = {};
    int m_nHandleSize = 0;
    RECT m_rectAspect = {};
    COLORREF m_crColor = 0;
    BOOL m_bAllowInvert = 0;
    RECT m_rectLast = {};
    SIZE m_sizeLast = {};
    BOOL m_bErase = 0;
    BOOL m_bFinalErase = 0;

    // The shared objects; trackers alive share one set.
    const CTrackerResources& Resources() const { return *m_resources; }
    static long LiveResourceSets();

private:
    void Construct();
    void GetModifyPointers(int handle, LONG** px, LONG** py, LONG* x, LONG* y);
    void BeginTrack(int handle, POINT pt);
    bool Step(POINT pt, bool buttonUp);
    void EndTrack();
    void KeepInsideBound();

    std::shared_ptr<const CTrackerResources> m_resources;

    // Drag state.
    int m_nTrackHandle = hitNothing;
    RECT m_rectSave = {};
    LONG* m_px = nullptr;
    LONG* m_py = nullptr;
    LONG m_xDiff = 0, m_yDiff = 0;
    LONG m_nWidth = 0, m_nHeight = 0;
    bool m_bMoved = false;
};
