/*
 * Renders the picture into a plain RGB bitmap and paints that bitmap scaled, so a zoom or resize
 * repaints without reading the picture again. A new source, view mode or background goes through
 * Rebuild, which blends colour and alpha into the bitmap; code that changes the working pixels
 * from outside must call it too before the change shows. Clicks travel the other way through
 * ClientToPicture, which has to undo the same offset and scale that OnPaint applies.
 */
#include "CKTView.h"

#include "PxImage.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>

#include <algorithm>

CKTView::CKTView(wxWindow* parent) : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE)
{
    // wxAutoBufferedPaintDC requires this style; it also stops a separate background erase that
    // would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CKTView::OnPaint, this);
    Bind(wxEVT_SIZE, &CKTView::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CKTView::OnLeftDown, this);
    Bind(wxEVT_RIGHT_DOWN, &CKTView::OnRightDown, this);
}

CKTView::~CKTView() = default;

// Both copies come from one source and so match in size, which lets Rebuild index either one with
// the working picture's dimensions.
void CKTView::SetSourceImage(const PxImage& source)
{
    m_working = std::make_unique<PxImage>(source);
    m_untouched = std::make_unique<PxImage>(source);
    // FitToWindow returns early on an invalid picture, so the flag is set here as well.
    m_bFitted = true;
    FitToWindow();
    Rebuild();
}

void CKTView::SetViewMode(int mode)
{
    m_viewMode = std::clamp(mode, 0, 3);
    Rebuild();
}

void CKTView::FitToWindow()
{
    if (!m_working || !m_working->IsValid())
        return;
    const wxSize size = GetClientSize();
    const double w = double(m_working->GetWidth()), h = double(m_working->GetHeight());
    // The tighter side decides: a 1600x900 picture in an 800x600 window gives min(0.5, 0.667) =
    // 0.5.
    double zoom = std::min(size.x / w, size.y / h);
    // A window without area yields 0, which would later be a divisor; the negated test also
    // catches NaN.
    if (!(zoom > 0))
        zoom = 1.0;
    m_zoom = std::min(zoom, 1.0);
    m_bFitted = true;
    Refresh(false);
}

void CKTView::SetZoom(double zoom)
{
    m_zoom = std::clamp(zoom, 0.02, 16.0);
    // Leaving fitted mode keeps OnSize from overriding the chosen zoom.
    m_bFitted = false;
    Refresh(false);
}

void CKTView::SetBackground(bool use, unsigned long colour)
{
    m_bUseBackground = use;
    m_crBackground = colour;
    Rebuild();
}

void CKTView::Rebuild()
{
    if (!m_working || !m_working->IsValid()) {
        m_shown = wxBitmap();
        Refresh(false);
        return;
    }
    const long w = long(m_working->GetWidth()), h = long(m_working->GetHeight());
    const PxImage& pixels = m_viewMode == VIEW_SOURCE ? *m_untouched : *m_working;
    const bool hasAlpha = m_working->AlphaIsValid();
    wxImage image(int(w), int(h), false);
    unsigned char* out = image.GetData();
    const unsigned char bgR = GetRValue(m_crBackground), bgG = GetGValue(m_crBackground),
                        bgB = GetBValue(m_crBackground);
    for (long y = 0; y < h; y++) {
        const long row = h - 1 - y;  // the picture's rows run bottom-up
        for (long x = 0; x < w; x++, out += 3) {
            const RGBQUAD c = pixels.GetPixelColor(x, row, false);
            // Without an alpha channel each pixel counts as opaque, so the mask view comes out
            // white.
            const int a = hasAlpha && m_viewMode != VIEW_SOURCE ? m_working->AlphaGet(x, row) : 255;
            if (m_viewMode == VIEW_MASK) {
                out[0] = out[1] = out[2] = (unsigned char)a;
                continue;
            }
            unsigned char gr = bgR, gg = bgG, gb = bgB;
            if (m_viewMode == VIEW_TRANSPARENT && !m_bUseBackground)
                gr = gg = gb = ((x / 8 + y / 8) & 1) ? 204 : 255;  // checkerboard behind transparency
            // Alpha blend in integers: colour 200 at alpha 128 over 255 gives (25600 + 32385) /
            // 255 = 227.
            out[0] = (unsigned char)((c.rgbRed * a + gr * (255 - a)) / 255);
            out[1] = (unsigned char)((c.rgbGreen * a + gg * (255 - a)) / 255);
            out[2] = (unsigned char)((c.rgbBlue * a + gb * (255 - a)) / 255);
        }
    }
    m_shown = wxBitmap(image);
    Refresh(false);
}

wxPoint CKTView::Origin() const
{
    if (!m_shown.IsOk())
        return wxPoint(0, 0);
    const wxSize size = GetClientSize();
    const int w = int(m_shown.GetWidth() * m_zoom), h = int(m_shown.GetHeight() * m_zoom);
    // Centres a smaller picture; a larger one is pinned to the top left and cut off at the right
    // and bottom.
    return wxPoint(std::max(0, (size.x - w) / 2), std::max(0, (size.y - h) / 2));
}

bool CKTView::ClientToPicture(const wxPoint& client, long& x, long& y) const
{
    if (!m_working || !m_working->IsValid() || m_zoom <= 0)
        return false;
    const wxPoint origin = Origin();
    x = long((client.x - origin.x) / m_zoom);
    y = long((client.y - origin.y) / m_zoom);
    // The cast above truncates towards zero, so a point just left of the origin would pass as
    // column 0 without the comparison with the origin.
    return client.x >= origin.x && client.y >= origin.y && x < long(m_working->GetWidth()) &&
           y < long(m_working->GetHeight());
}

void CKTView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxColour(128, 128, 128)));
    dc.Clear();
    if (!m_shown.IsOk())
        return;
    const wxPoint origin = Origin();
    dc.SetUserScale(m_zoom, m_zoom);
    // The user scale also multiplies positions, so the origin is divided first: 100 at zoom 0.5 is
    // passed as 200 and lands on 100.
    dc.DrawBitmap(m_shown, int(origin.x / m_zoom), int(origin.y / m_zoom));
    dc.SetUserScale(1, 1);
}

void CKTView::OnSize(wxSizeEvent& event)
{
    if (m_bFitted)
        FitToWindow();
    event.Skip();
}

void CKTView::OnLeftDown(wxMouseEvent& event)
{
    if (!m_inputEnabled)
        return;
    if (m_tool == TOOL_ZOOM) {
        SetZoom(m_zoom * 2);
        return;
    }
    long x = 0, y = 0;
    if (m_tool != TOOL_PICK || !ClientToPicture(event.GetPosition(), x, y))
        return;
    // Reads the untouched copy, so areas already keyed out still give their original colour; the
    // row is flipped to bottom-up.
    const RGBQUAD c = m_untouched->GetPixelColor(x, long(m_untouched->GetHeight()) - 1 - y, false);
    if (onPick)
        onPick(c.rgbRed, c.rgbGreen, c.rgbBlue);
}

void CKTView::OnRightDown(wxMouseEvent&)
{
    if (m_inputEnabled && m_tool == TOOL_ZOOM)
        SetZoom(m_zoom / 2);
}
