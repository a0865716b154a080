// The off-screen drawing context.
#include "CBufferDC.h"

#include <algorithm>
#include <cstring>

// Construction sizes a canvas to the target's clip box and shifts its origin to match; destruction
// copies the pixels back, so the target must outlive the buffer. A null target gives an empty box,
// and the copy is skipped.
RECT CBufferDC::ClipBoxOf(GdiCanvas* target)
{
    RECT box{};
    if (target)
        target->GetClipBox(&box);
    return box;
}

// The base class is built before m_rect exists, so the box is asked for again here.
CBufferDC::CBufferDC(GdiCanvas* target, COLORREF background)
    : GdiCanvas(std::max(0L, long(ClipBoxOf(target).right - ClipBoxOf(target).left)),
                std::max(0L, long(ClipBoxOf(target).bottom - ClipBoxOf(target).top))),
      m_pTarget(target), m_rect(ClipBoxOf(target))
{
    // For a box starting at (30, 50), logical point (30, 50) lands on buffer pixel (0, 0).
    SetOrigin(-m_rect.left, -m_rect.top);
    Clear(background);
}

CBufferDC::~CBufferDC()
{
    CopyBack();
}

// Copies the buffer to the target at the rectangle's place, pixel rows through the target's
// clip region, so nothing outside it changes.
void CBufferDC::CopyBack()
{
    if (!m_pTarget || !m_pTarget->IsValid() || !IsValid() || GetWidth() == 0 || GetHeight() == 0)
        return;
    const GdiRegion clip = m_pTarget->GetClipRegion();
    const POINT origin = m_pTarget->GetOrigin();
    const uint8_t* src = GetBits();
    uint8_t* dst = m_pTarget->GetBits();
    for (long y = m_rect.top; y < m_rect.bottom; y++) {
        const long deviceY = y + origin.y;
        if (deviceY < 0 || deviceY >= m_pTarget->GetHeight())
            continue;
        for (const GdiRegion::Span* s = clip.RowBegin(y); s != clip.RowEnd(y); ++s) {
            long left = std::max<long>(s->left, m_rect.left);
            long right = std::min<long>(s->right, m_rect.right);
            // Keeps the span inside the target's bitmap: with origin.x = -10 and width 200, x runs
            // from 10 to 210.
            left = std::max(left, -long(origin.x));
            right = std::min(right, long(m_pTarget->GetWidth()) - origin.x);
            if (left >= right)
                continue;
            std::memcpy(dst + deviceY * m_pTarget->GetStride() + (left + origin.x) * 4,
                        src + (y - m_rect.top) * GetStride() + (left - m_rect.left) * 4,
                        size_t(right - left) * 4);
        }
    }
    // The pixels were changed behind cairo's back, so it must drop anything cached.
    cairo_surface_mark_dirty(m_pTarget->GetSurface());
}
