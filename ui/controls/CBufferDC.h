// Flicker-free painting: the caller draws into an off-screen bitmap that covers the target's
// clip box, cleared to the target's background colour, and the destructor copies the result to
// the target in one blit at the same logical place. A printer target, and a window that the
// toolkit already paints off screen, are drawn on directly (after the same background fill).
//
// Use it where a wxDC is wanted: `CBufferDC buffer(&paintDc); wxDC& dc = buffer;`.
#pragma once

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/gdicmn.h>

class CBufferDC {
public:
    explicit CBufferDC(wxDC* target);
    ~CBufferDC();
    CBufferDC(const CBufferDC&) = delete;
    CBufferDC& operator=(const CBufferDC&) = delete;

    operator wxDC&() { return m_bOffScreen ? static_cast<wxDC&>(m_memDC) : *m_pDC; }

    // The area drawn, in the target's logical coordinates (its clip box).
    const wxRect& GetRect() const { return m_rect; }
    bool IsOffScreen() const { return m_bOffScreen; }

    // Whether a context draws on paper (a printer's, or a PostScript file's).
    static bool IsPrinting(const wxDC& dc);

private:
    static wxRect ClipBoxOf(const wxDC& dc);
    static bool IsBufferedByToolkit(const wxDC& dc);
    void FillBackground(wxDC& dc) const;

    wxDC* m_pDC;   // the target, not owned
    wxRect m_rect;
    wxBitmap m_bitmap;
    wxMemoryDC m_memDC;
    bool m_bOffScreen;
};
