// The off-screen drawing context.
#include "CBufferDC.h"

#include <wx/dcclient.h>
#include <wx/dcprint.h>
#include <wx/window.h>
#include <wx/dcps.h>

#include <algorithm>

bool CBufferDC::IsPrinting(const wxDC& dc)
{
    return dynamic_cast<const wxPrinterDC*>(&dc) != nullptr || dynamic_cast<const wxPostScriptDC*>(&dc) != nullptr;
}

// The target's clip box in its logical coordinates. A window's paint context keeps its clip in
// the toolkit's drawing context, not in the box the DC reports: there the area being painted is
// the window's update region (the whole client area when the toolkit gives none).
wxRect CBufferDC::ClipBoxOf(const wxDC& dc)
{
    if (const wxWindow* window = dc.GetWindow(); window && dynamic_cast<const wxPaintDC*>(&dc)) {
        wxRect box = window->GetUpdateRegion().GetBox();
        const wxRect client(window->GetClientSize());
        box = box.IsEmpty() ? client : box.Intersect(client);
        return wxRect(dc.DeviceToLogicalX(box.x), dc.DeviceToLogicalY(box.y), dc.DeviceToLogicalXRel(box.width),
                      dc.DeviceToLogicalYRel(box.height));
    }
    wxCoord x = 0, y = 0, w = 0, h = 0;
    dc.GetClippingBox(&x, &y, &w, &h);
    return wxRect(x, y, std::max(0, w), std::max(0, h));
}

// A window whose paint the toolkit already gathers off screen and shows in one go (GTK does for
// every window) is painted on directly: a second buffer would only copy the pixels once more.
bool CBufferDC::IsBufferedByToolkit(const wxDC& dc)
{
    const wxWindow* window = dc.GetWindow();
    return window && window->IsDoubleBuffered() && dynamic_cast<const wxPaintDC*>(&dc) != nullptr;
}

CBufferDC::CBufferDC(wxDC* target)
    : m_pDC(target), m_bOffScreen(target && !IsPrinting(*target) && !IsBufferedByToolkit(*target))
{
    if (!m_pDC)
        return;
    m_rect = ClipBoxOf(*m_pDC);
    if (!m_bOffScreen) {
        FillBackground(*m_pDC);
        return;
    }
    // The bitmap spans the clip box in device pixels; the memory context keeps the target's
    // scale and puts the box's top-left logical corner at its origin.
    // An empty box still gets a pixel, so that drawing there is harmless; nothing is copied.
    const int dw = std::max(1, m_pDC->LogicalToDeviceXRel(m_rect.width));
    const int dh = std::max(1, m_pDC->LogicalToDeviceYRel(m_rect.height));
    m_bitmap.Create(dw, dh, 24);
    m_memDC.SelectObject(m_bitmap);
    double sx = 1, sy = 1;
    m_pDC->GetUserScale(&sx, &sy);
    m_memDC.SetUserScale(sx, sy);
    m_memDC.SetLogicalOrigin(m_rect.x, m_rect.y);
    if (m_memDC.IsOk())
        FillBackground(m_memDC);
}

CBufferDC::~CBufferDC()
{
    if (!m_bOffScreen || !m_pDC || !m_bitmap.IsOk())
        return;
    if (!m_rect.IsEmpty())
        m_pDC->Blit(m_rect.x, m_rect.y, m_rect.width, m_rect.height, &m_memDC, m_rect.x, m_rect.y, wxCOPY);
    m_memDC.SelectObject(wxNullBitmap);
}

void CBufferDC::FillBackground(wxDC& dc) const
{
    const wxBrush& background = m_pDC->GetBackground();
    dc.SetBrush(background.IsOk() ? background : *wxWHITE_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(m_rect);
    dc.SetBrush(wxNullBrush);
    dc.SetPen(wxNullPen);
}
