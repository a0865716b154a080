// Flicker-free painting: the caller draws into an off-screen canvas that covers the target's
// clip box, cleared to the background colour, and the destructor copies the result into the
// target in one go. Drawing uses the target's logical coordinates.
#pragma once

#include "GdiCanvas.h"

class CBufferDC : public GdiCanvas {
public:
    explicit CBufferDC(GdiCanvas* target, COLORREF background = 0xFFFFFF);
    ~CBufferDC();

    // The area drawn, in the target's logical coordinates (its clip box).
    const RECT& GetRect() const { return m_rect; }

private:
    static RECT ClipBoxOf(GdiCanvas* target);
    void CopyBack();

    GdiCanvas* m_pTarget;   // not owned
    RECT m_rect;
};
