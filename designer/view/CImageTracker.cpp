// The tracker's geometry, hit tests, aspect keeper, bound and event-driven drag.
#include "CImageTracker.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

// Where each handle sits and which handle replaces it when the rectangle is inverted.
struct HandleInfo {
    bool xFromRight;   // x taken from the right edge (else the left)
    bool yFromBottom;  // y taken from the bottom edge (else the top)
    // Set to 1 on an axis where the handle sits at the middle of a side; GetHandleRect then adds
    // half of the free length.
    int centerX, centerY;
    int handleX, handleY;
    // The handle that takes over when that axis is inverted. An index equal to the handle's own
    // means the handle does not move that axis, which AdjustRect and GetModifyPointers rely on.
    int invertX, invertY;
};

// Rows follow the TrackerHit order 0 to 7, so a hit code is the index; hitMiddle (8) has no row
// and must be caught before a lookup.
constexpr HandleInfo kHandles[8] = {
    {false, false, 0, 0, 0, 0, 1, 3},
    {true, false, 0, 0, -1, 0, 0, 2},
    {true, true, 0, 0, -1, -1, 3, 1},
    {false, true, 0, 0, 0, -1, 2, 0},
    {false, false, 1, 0, 0, 0, 4, 6},
    {true, false, 0, 1, -1, 0, 7, 5},
    {false, true, 1, 0, 0, -1, 6, 4},
    {false, false, 0, 1, 0, 0, 5, 7},
};

std::mutex g_resourceLock;
std::weak_ptr<const CTrackerResources> g_resources;

std::shared_ptr<const CTrackerResources> AcquireResources(COLORREF pen)
{
    // Lookup and creation happen under one lock, so two trackers made at once on different threads
    // cannot each build a set. The pen colour counts only when the set is built; a later caller
    // gets the living set as it is.
    std::lock_guard<std::mutex> lock(g_resourceLock);
    if (auto live = g_resources.lock())
        return live;
    auto made = std::make_shared<CTrackerResources>(CTrackerResources{
        {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88}, CImageTracker::kDefaultHandleSize, pen});
    g_resources = made;
    return made;
}

}  // namespace

CImageTracker::CImageTracker()
{
    Construct();
}

CImageTracker::CImageTracker(const RECT& rect, UINT style)
{
    // Construct comes first because it resets the style to 0.
    Construct();
    m_rect = rect;
    m_nStyle = style;
}

CImageTracker::~CImageTracker() = default;

long CImageTracker::LiveResourceSets()
{
    std::lock_guard<std::mutex> lock(g_resourceLock);
    return g_resources.use_count();
}

void CImageTracker::Construct()
{
    m_bKeepAspect = 0;
    m_crColor = 0;
    m_resources = AcquireResources(m_crColor);
    m_bInitialized = 1;
    m_nStyle = 0;
    m_nHandleSize = m_resources->nHandleSize;
    // Room for two handles on each axis: 8 by 8 with the default size of 4.
    m_sizeMin = {2 * m_nHandleSize, 2 * m_nHandleSize};
    m_rectLast = {};
    m_sizeLast = {0, 0};
    m_bErase = m_bFinalErase = FALSE;
}

int CImageTracker::GetHandleSize(const RECT* rect) const
{
    const RECT& r = rect ? *rect : m_rect;
    int size = m_nHandleSize;
    if (!(m_nStyle & resizeOutside)) {
        int smaller = int(std::min(std::labs(RectWidth(r)), std::labs(RectHeight(r))));
        // Handles drawn inside must not overlap, so they shrink to half the shorter side: at size
        // 4, a rectangle 6 high gets handles of 3, and an empty one gets 0.
        if (2 * size > smaller)
            size = smaller / 2;
    }
    return size;
}

UINT CImageTracker::GetHandleMask() const
{
    UINT mask = 0x0F;
    int size = m_nHandleSize;
    // The corners (bits 0 to 3) are offered at any size. Top and bottom (bits 4 and 6) need width
    // for three handles plus 5 pixels, so 17 at size 4; right and left (bits 5 and 7) need the
    // same height.
    if (std::labs(RectWidth(m_rect)) - 3 * size >= 5)
        mask |= 0x50;
    if (std::labs(RectHeight(m_rect)) - 3 * size >= 5)
        mask |= 0xA0;
    return mask;
}

void CImageTracker::GetTrueRect(RECT* out) const
{
    RECT r = NormalizedRect(m_rect);
    int n = 0;
    if (m_nStyle & (resizeOutside | hatchedBorder))
        n += GetHandleSize() - 1;
    if (m_nStyle & (solidLine | dottedLine))
        n += 1;
    InflateRectBy(r, n, n);
    *out = r;
}

int CImageTracker::NormalizeHit(int handle) const
{
    if (handle < 0 || handle >= 8)
        return handle;
    // After a drag past the opposite edge, m_rect.left is the right-hand side on screen. Swapping
    // per axis turns the stored handle into the visible one: with both axes inverted, 0 becomes 1
    // and then 2.
    if (m_rect.right < m_rect.left)
        handle = kHandles[handle].invertX;
    if (m_rect.bottom < m_rect.top)
        handle = kHandles[handle].invertY;
    return handle;
}

void CImageTracker::GetHandleRect(int handle, RECT* out) const
{
    RECT r = NormalizedRect(m_rect);
    if (m_nStyle & (solidLine | dottedLine))
        InflateRectBy(r, 1, 1);
    handle = NormalizeHit(handle);
    int s = GetHandleSize();
    if (m_nStyle & resizeOutside)
        InflateRectBy(r, s - 1, s - 1);
    const HandleInfo& h = kHandles[handle];
    // The handle must be 0 to 7 here. Example with size 4, outside handles and a line: a rectangle
    // from 100 to 200 is grown to 96 to 204, so a left handle covers 96 to 100 and a right one 200
    // to 204.
    long left = (h.xFromRight ? r.right : r.left) + s * h.handleX + h.centerX * (RectWidth(r) - s) / 2;
    long top = (h.yFromBottom ? r.bottom : r.top) + s * h.handleY + h.centerY * (RectHeight(r) - s) / 2;
    *out = {LONG(left), LONG(top), LONG(left + s), LONG(top + s)};
}

int CImageTracker::HitTestHandles(POINT pt) const
{
    RECT truth;
    GetTrueRect(&truth);
    if (!PtInRectangle(truth, pt))
        return hitNothing;
    UINT mask = GetHandleMask();
    for (int i = 0; i < 8; i++) {
        if (!(mask & (1u << i)))
            continue;
        RECT h;
        // The index i is tied to a stored edge of m_rect, and GetHandleRect finds where that
        // shows. A drag needs the stored handle, so it is returned as it is; GetCursorIndex
        // normalises it to pick the cursor.
        GetHandleRect(i, &h);
        if (PtInRectangle(h, pt))
            return i;
    }
    if (m_nStyle & hatchedBorder)
        return hitMiddle;
    RECT inner = NormalizedRect(m_rect);
    InflateRectBy(inner, 1, 1);
    // A gap between outside handles lies within the true rectangle yet belongs to no handle, so
    // only the rectangle plus one pixel counts as the middle.
    return PtInRectangle(inner, pt) ? hitMiddle : hitNothing;
}

int CImageTracker::HitTest(POINT pt) const
{
    RECT truth;
    GetTrueRect(&truth);
    if (!PtInRectangle(truth, pt))
        return hitNothing;
    if (m_nStyle & (resizeInside | resizeOutside))
        return HitTestHandles(pt);
    return hitMiddle;
}

int CImageTracker::GetCursorIndex(POINT pt) const
{
    int hit = HitTestHandles(pt);
    if (hit < 0)
        return -1;
    hit = NormalizeHit(hit);
    if (hit == hitMiddle && (m_nStyle & hatchedBorder) && !PtInRectangle(NormalizedRect(m_rect), pt))
        hit = 9;
    return hit;
}

void CImageTracker::AdjustRect(int handle, RECT* rect)
{
    if (handle == hitMiddle || handle < 0 || handle > 8)
        return;
    const HandleInfo& h = kHandles[handle];
    if (h.invertX != handle) {
        long w = rect->right - rect->left;
        // Without inversion the signed width is kept, so a negative width also counts as too small
        // and dir comes out as 1: the dragged edge stops at the minimum. With inversion allowed,
        // dir is -1 for an inverted rectangle and the minimum is applied on that side.
        long a = m_bAllowInvert ? std::labs(w) : w;
        if (a < m_sizeMin.cx) {
            long dir = a == 0 ? 1 : w / a;
            if (h.xFromRight)
                rect->right = LONG(rect->left + dir * m_sizeMin.cx);    // opposite edge left, sign -1
            else
                rect->left = LONG(rect->right - dir * m_sizeMin.cx);    // opposite edge right, sign +1
        }
    }
    if (h.invertY != handle) {
        long ht = rect->bottom - rect->top;
        long a = m_bAllowInvert ? std::labs(ht) : ht;
        if (a < m_sizeMin.cy) {
            long dir = a == 0 ? 1 : ht / a;
            if (h.yFromBottom)
                rect->bottom = LONG(rect->top + dir * m_sizeMin.cy);
            else
                rect->top = LONG(rect->bottom - dir * m_sizeMin.cy);
        }
    }
}

void CImageTracker::OnChangedRect(int handle, const RECT& rectOld)
{
    int last = m_bSidesKeepAspect ? 7 : 3;
    if (handle < 0 || handle > last)
        return;
    long rw = m_rectAspect.right - m_rectAspect.left;
    long rh = m_rectAspect.bottom - m_rectAspect.top;
    if (rw <= 0 || rh <= 0)
        return;
    // Example: an aspect rectangle of 200 by 100 gives 2, so a corner drag to width 150 sets the
    // height to 75. The top corners move the top edge and the bottom corners the bottom edge,
    // which leaves the opposite edge in place.
    double ratio = double(rw) / double(rh);
    long w = m_rect.right - m_rect.left;
    switch (handle) {
    case hitTopLeft:
    case hitTopRight:
        m_rect.top = LONG(m_rect.bottom - long(w / ratio));
        break;
    case hitBottomRight:
    case hitBottomLeft:
    case hitRight:
    case hitLeft:
        m_rect.bottom = LONG(m_rect.top + long(w / ratio));
        break;
    case hitTop:
    case hitBottom:
        m_rect.right = LONG(m_rect.left + long(ratio * (m_rect.bottom - m_rect.top)));
        break;
    }
}

void CImageTracker::DrawTrackerRect(const RECT* rect)
{
    RECT r = NormalizedRect(*rect);
    long n = 0;
    // On the final erase n stays 0, which makes GetDragOutline report no outline.
    if (!m_bFinalErase) {
        if (m_nStyle & hatchedBorder) {
            n = std::max(1, GetHandleSize(&r) - 1);
            InflateRectBy(r, n, n);
        } else {
            n = 1;
        }
    }
    if (m_onDragStep)
        m_onDragStep(r);
    m_rectLast = r;
    m_sizeLast = {LONG(n), LONG(n)};
}

bool CImageTracker::GetDragOutline(RECT* rect, SIZE* border) const
{
    if (!IsTracking() || !m_bMoved || m_sizeLast.cx <= 0)
        return false;
    *rect = m_rectLast;
    *border = m_sizeLast;
    return true;
}

void CImageTracker::GetModifyPointers(int handle, LONG** px, LONG** py, LONG* x, LONG* y)
{
    if (handle == hitMiddle)
        handle = hitTopLeft;
    // A handle that moves only one axis gets no pointer for the other, so Step leaves that axis
    // alone. The middle drags the top left corner through both pointers, and Step rebuilds the far
    // corner from the saved size.
    const HandleInfo& h = kHandles[handle];
    *px = nullptr;
    *py = nullptr;
    if (h.invertX != handle) {
        *px = h.xFromRight ? &m_rect.right : &m_rect.left;
        *x = **px;
    } else {
        *x = m_rect.left + std::labs(RectWidth(m_rect)) / 2;
    }
    if (h.invertY != handle) {
        *py = h.yFromBottom ? &m_rect.bottom : &m_rect.top;
        *y = **py;
    } else {
        *y = m_rect.top + std::labs(RectHeight(m_rect)) / 2;
    }
}

bool CImageTracker::Track(POINT pt, bool allowInvert)
{
    int handle = HitTestHandles(pt);
    if (handle < 0)
        return false;
    m_bAllowInvert = allowInvert;
    BeginTrack(handle, pt);
    return true;
}

void CImageTracker::TrackRubberBand(POINT pt, bool allowInvert)
{
    m_bAllowInvert = allowInvert;
    m_rect = {pt.x, pt.y, pt.x, pt.y};
    BeginTrack(hitBottomRight, pt);
}

void CImageTracker::BeginTrack(int handle, POINT pt)
{
    m_nWidth = RectWidth(m_rect);
    m_nHeight = RectHeight(m_rect);
    m_rectSave = m_rect;
    LONG x = 0, y = 0;
    GetModifyPointers(handle, &m_px, &m_py, &x, &y);
    // Distance from the dragged edge to the pointer at the press. Step subtracts it, so the
    // rectangle does not jump: an edge at 100 grabbed at 103 goes to 117 when the pointer is at
    // 120.
    m_xDiff = pt.x - x;
    m_yDiff = pt.y - y;
    m_nTrackHandle = handle;
    m_bMoved = false;
    m_bErase = m_bFinalErase = FALSE;
    m_sizeLast = {0, 0};
}

void CImageTracker::OnMouseMove(POINT pt)
{
    if (IsTracking())
        Step(pt, false);
}

bool CImageTracker::OnButtonUp(POINT pt)
{
    if (!IsTracking())
        return false;
    Step(pt, true);
    // Without an actual move the release restores the start, so a plain click reports no change
    // even if AdjustRect enlarged a small rectangle.
    if (!m_bMoved)
        m_rect = m_rectSave;
    bool changed = !SameRect(m_rect, m_rectSave);
    EndTrack();
    return changed;
}

void CImageTracker::Cancel()
{
    if (!IsTracking())
        return;
    if (m_bMoved)
        m_bErase = m_bFinalErase = TRUE;
    m_rect = m_rectSave;
    EndTrack();
}

void CImageTracker::EndTrack()
{
    m_nTrackHandle = hitNothing;
    m_px = m_py = nullptr;
    m_bFinalErase = m_bErase = FALSE;
    m_sizeLast = {0, 0};
    m_bMoved = false;
}

bool CImageTracker::Step(POINT pt, bool buttonUp)
{
    // The order of the steps matters: edges from the pointer, then the size of a moved rectangle,
    // then the minimum, then the aspect, and the bound last.
    RECT rectOld = m_rect;
    if (m_px)
        *m_px = pt.x - m_xDiff;
    if (m_py)
        *m_py = pt.y - m_yDiff;
    if (m_nTrackHandle == hitMiddle) {
        m_rect.right = m_rect.left + m_nWidth;
        m_rect.bottom = m_rect.top + m_nHeight;
    }
    AdjustRect(m_nTrackHandle, &m_rect);
    m_bFinalErase = buttonUp;
    if (!SameRect(m_rect, rectOld) || m_bFinalErase) {
        if (m_bMoved) {
            m_bErase = TRUE;
            DrawTrackerRect(&rectOld);
        }
        if (m_bKeepAspect)
            OnChangedRect(m_nTrackHandle, rectOld);
        if (!buttonUp)
            m_bMoved = true;
        // Only a move is kept inside; the release of a resize, whose size did not change on
        // that last step, must not be pushed back either.
        if (m_bKeepInside && !IsRectEmptyArea(m_rectBound) && m_nTrackHandle == hitMiddle &&
            RectWidth(m_rect) == RectWidth(rectOld) && RectHeight(m_rect) == RectHeight(rectOld))
            KeepInsideBound();
    }
    if (m_bFinalErase)
        return true;
    if (!SameRect(m_rect, rectOld)) {
        m_bErase = FALSE;
        DrawTrackerRect(&m_rect);
    }
    return true;
}

void CImageTracker::KeepInsideBound()
{
    const RECT& b = m_rectBound;
    if (m_rect.left < b.left)
        OffsetRectBy(m_rect, b.left - m_rect.left, 0);
    if (m_rect.top < b.top)
        OffsetRectBy(m_rect, 0, b.top - m_rect.top);
    // Bottom and right are corrected last, so they win when the rectangle is larger than the
    // bound: one 120 wide in a bound of 0 to 100 ends up at -20 to 100.
    if (m_rect.bottom > b.bottom)
        OffsetRectBy(m_rect, 0, b.bottom - m_rect.bottom);
    if (m_rect.right > b.right)
        OffsetRectBy(m_rect, b.right - m_rect.right, 0);
}
