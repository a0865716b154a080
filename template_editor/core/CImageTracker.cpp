// Rectangle tracker of the crop frame.
#include "CImageTracker.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The right and bottom edges are left out, so a point at r.right belongs to the handle that starts
// there and not to the frame as well.
bool Inside(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

// The handles lie outside the frame and touch its edges, so they take no room from the area that
// moves it. Any other hit code gives the frame itself.
RECT CImageTracker::HandleRect(int hit) const
{
    RECT r = m_rect;
    const LONG s = kHandleSize;
    LONG midX = (r.left + r.right) / 2 - s / 2, midY = (r.top + r.bottom) / 2 - s / 2;
    switch (hit) {
    case hitTopLeft: return {r.left - s, r.top - s, r.left, r.top};
    case hitTopRight: return {r.right, r.top - s, r.right + s, r.top};
    case hitBottomRight: return {r.right, r.bottom, r.right + s, r.bottom + s};
    case hitBottomLeft: return {r.left - s, r.bottom, r.left, r.bottom + s};
    case hitTop: return {midX, r.top - s, midX + s, r.top};
    case hitRight: return {r.right, midY, r.right + s, midY + s};
    case hitBottom: return {midX, r.bottom, midX + s, r.bottom + s};
    case hitLeft: return {r.left - s, midY, r.left, midY + s};
    default: return r;
    }
}

int CImageTracker::HitTest(POINT p) const
{
    if (m_rect.right <= m_rect.left || m_rect.bottom <= m_rect.top)
        return hitNothing;
    // The loop needs the codes from hitTopLeft to hitLeft to be consecutive. Where handles overlap
    // on a narrow frame, the lowest code wins.
    for (int hit = hitTopLeft; hit <= hitLeft; hit++)
        if (Inside(HandleRect(hit), p))
            return hit;
    return Inside(m_rect, p) ? hitMiddle : hitNothing;
}

bool CImageTracker::BeginTrack(POINT p)
{
    int hit = HitTest(p);
    if (hit == hitNothing)
        return false;
    m_nHit = hit;
    m_bRubber = false;
    m_start = p;
    // TrackTo works from this saved frame and start point rather than from its previous result, so
    // clamped or refused steps add up to no drift.
    m_startRect = m_rect;
    return true;
}

void CImageTracker::BeginRubberBand(POINT p)
{
    if (m_bBound) {
        p.x = std::clamp(p.x, m_rectBound.left, m_rectBound.right);
        p.y = std::clamp(p.y, m_rectBound.top, m_rectBound.bottom);
    }
    m_nHit = hitNothing;
    m_bRubber = true;
    m_start = p;
    m_startRect = m_rect;
    m_rect = {p.x, p.y, p.x, p.y};
}

void CImageTracker::TrackTo(POINT p)
{
    if (m_bRubber) {
        if (m_bBound) {
            p.x = std::clamp(p.x, m_rectBound.left, m_rectBound.right);
            p.y = std::clamp(p.y, m_rectBound.top, m_rectBound.bottom);
        }
        // The corners stay in drag order, so right may be less than left until EndTrack puts them
        // in order.
        m_rect = {m_start.x, m_start.y, p.x, p.y};
        return;
    }
    if (m_nHit == hitMiddle) {
        LONG dx = p.x - m_start.x, dy = p.y - m_start.y;
        RECT r = m_startRect;
        if (m_bBound) {
            // The shift is limited, so the frame keeps its size at the bounds: a frame from 10 to
            // 30 within 0 to 100 can move by -10 to 70. std::clamp needs the frame to be no larger
            // than the bounds.
            dx = std::clamp(dx, m_rectBound.left - r.left, m_rectBound.right - r.right);
            dy = std::clamp(dy, m_rectBound.top - r.top, m_rectBound.bottom - r.bottom);
        }
        m_rect = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        return;
    }
    if (m_nHit != hitNothing)
        Resize(p);
}

void CImageTracker::Resize(POINT p)
{
    RECT r = m_startRect;
    LONG dx = p.x - m_start.x, dy = p.y - m_start.y;
    switch (m_nHit) {
    case hitTopLeft: r.left += dx; r.top += dy; break;
    case hitTopRight: r.right += dx; r.top += dy; break;
    case hitBottomRight: r.right += dx; r.bottom += dy; break;
    case hitBottomLeft: r.left += dx; r.bottom += dy; break;
    case hitTop: r.top += dy; break;
    case hitRight: r.right += dx; break;
    case hitBottom: r.bottom += dy; break;
    case hitLeft: r.left += dx; break;
    default: break;
    }
    // The aspect correction can move an edge that was not dragged, so it has to come before the
    // bounds check.
    KeepAspect(r, m_nHit);
    // Only this copy is put in order for the check; m_rect receives r as dragged, even when an
    // edge has crossed the opposite one.
    RECT n = r;
    if (n.left > n.right)
        std::swap(n.left, n.right);
    if (n.top > n.bottom)
        std::swap(n.top, n.bottom);
    // A size that would leave the bounds keeps the last one that fitted.
    if (InsideBound(n))
        m_rect = r;
}

// The top corners move the top, the top and bottom sides change the width, the bottom corners
// and the left and right sides move the bottom.
void CImageTracker::KeepAspect(RECT& r, int hit) const
{
    // Without a positive width and height for the aspect, each edge moves freely.
    if (m_nAspectW <= 0 || m_nAspectH <= 0)
        return;
    double ratio = double(m_nAspectH) / double(m_nAspectW);
    switch (hit) {
    case hitTopLeft:
    case hitTopRight:
        // With an aspect of 4 by 3 the ratio is 0.75, so a width of 200 and a bottom of 300 put
        // the top at 150.
        r.top = LONG(r.bottom - (r.right - r.left) * ratio);
        break;
    case hitTop:
    case hitBottom:
        r.right = LONG(r.left + (r.bottom - r.top) / ratio);
        break;
    default:
        r.bottom = LONG(r.top + (r.right - r.left) * ratio);
        break;
    }
}

bool CImageTracker::InsideBound(const RECT& r) const
{
    if (!m_bBound)
        return true;
    return r.left >= m_rectBound.left && r.top >= m_rectBound.top && r.right <= m_rectBound.right &&
           r.bottom <= m_rectBound.bottom;
}

// For a rubber band the result tells whether a usable frame was drawn, for a move or resize
// whether the frame differs from where it began.
bool CImageTracker::EndTrack()
{
    bool rubber = m_bRubber;
    m_bRubber = false;
    m_nHit = hitNothing;
    if (rubber) {
        NormalizeRect();
        if (m_rect.right - m_rect.left < 2 || m_rect.bottom - m_rect.top < 2) {
            // A plain click or a sliver under 2 pixels clears the frame; the one before the rubber
            // band does not come back.
            m_rect = {0, 0, 0, 0};
            return false;
        }
        return true;
    }
    return !SameRect(m_rect, m_startRect);
}

void CImageTracker::NormalizeRect()
{
    if (m_rect.left > m_rect.right)
        std::swap(m_rect.left, m_rect.right);
    if (m_rect.top > m_rect.bottom)
        std::swap(m_rect.top, m_rect.bottom);
}
