// The picture view's printing: the part of the design that the page holds, composed at the
// printer's resolution band by band on a worker, then drawn on the page through the buffered
// context (which draws straight on paper); and the design drawn whole at a small scale for
// thumbnails, by the same road.
#include "CTesvanView.h"

#include "CBufferDC.h"
#include "CTesvanDoc.h"
#include "CTesvanPrintout.h"
#include "DocServices.h"
#include "GdiCanvas.h"
#include "PxImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>

namespace {

// The picture's corner lies this many printer pixels from the page's corner.
constexpr int kPrintMargin = 100;
// Pixels composed at a time: a page at a printer's resolution is far larger than a screen.
constexpr long kBandPixels = 4L << 20;

// The composed rows as an opaque picture (the band was cleared to white first).
wxImage BandImage(GdiCanvas& band, int rows)
{
    const int w = band.GetWidth();
    wxImage image(w, rows, false);
    unsigned char* out = image.GetData();
    const uint8_t* bits = band.GetBits();
    for (int y = 0; y < rows; ++y) {
        const uint8_t* p = bits + size_t(y) * size_t(band.GetStride());
        for (int x = 0; x < w; ++x, p += 4, out += 3) {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
    }
    return image;
}

// The text layers' display sizes, which drawing a text block sets at the drawing's scale: a
// print must leave the design as the screen had it.
class DisplaySizes {
public:
    explicit DisplaySizes(PxImage* image)
    {
        for (long i = 0; i < image->GetNumLayers(); ++i)
            if (PxImage* layer = image->GetLayer(i))
                m_kept.push_back({layer, layer->GetInfo().nShowWidth, layer->GetInfo().nShowHeight});
    }
    ~DisplaySizes()
    {
        for (const Kept& k : m_kept) {
            int left = 0, top = 0;
            k.layer->GetLeftTop(left, top);
            k.layer->SetLeftTop(left, top, k.width, k.height);
        }
    }
    DisplaySizes(const DisplaySizes&) = delete;
    DisplaySizes& operator=(const DisplaySizes&) = delete;

private:
    struct Kept {
        PxImage* layer;
        int width, height;
    };
    std::vector<Kept> m_kept;
};

}  // namespace

wxPrintout* CTesvanView::OnCreatePrintout()
{
    return new CTesvanPrintout(this);
}

void CTesvanView::OnUpdatePrint(wxUpdateUIEvent& event)
{
    event.Enable(CanEdit());
}

bool CTesvanView::PrintPage(wxDC& target, wxSize printerPpi, wxSize page)
{
    CTesvanDoc* doc = GetDocument();
    if (!doc || page.x <= 0 || page.y <= 0 || printerPpi.x <= 0 || printerPpi.y <= 0)
        return false;
    std::unique_lock<std::recursive_mutex> lock(doc->m_jobMutex);
    PxImage* image = doc->m_pImage;
    if (!image || image->GetWidth() == 0 || image->GetHeight() == 0)
        return false;

    // Everything is worked out in the context's own pixels: a printer's are the page's, a
    // preview's are fewer.
    const wxSize device = target.GetSize();
    const double toDeviceX = double(device.x) / page.x, toDeviceY = double(device.y) / page.y;
    const long dpiX = image->GetXDPI() > 0 ? image->GetXDPI() : 96;
    const long dpiY = image->GetYDPI() > 0 ? image->GetYDPI() : 96;
    PrintPlacement print;
    print.scaleX = double(printerPpi.x) / double(dpiX) * toDeviceX;
    print.scaleY = double(printerPpi.y) / double(dpiY) * toDeviceY;
    const long width = long(image->GetWidth() * print.scaleX), height = long(image->GetHeight() * print.scaleY);
    if (width <= 0 || height <= 0)
        return false;
    const int left = int(kPrintMargin * toDeviceX), top = int(kPrintMargin * toDeviceY);
    // Only what lies on the page is composed: a photo at its physical size is often many
    // pages wide, and what the paper cannot hold would be drawn, sent and clipped for nothing.
    const long shownWidth = std::min(width, long(device.x) - left);
    const long shownHeight = std::min(height, long(device.y) - top);
    if (shownWidth > GdiCanvas::kMaxSide || shownHeight > GdiCanvas::kMaxSide)
        return false;
    CompositorDoc scene = SceneOfDocument();
    CompositorView view;
    view.client = SIZE{LONG(std::max(shownWidth, 0L)), LONG(std::max(shownHeight, 0L))};
    view.pTemplateLogo = s_pTemplateLogo;
    lock.unlock();

    // The page is composed on a worker that holds the picture, band by band, while the
    // windows answer; the document neither changes nor closes meanwhile.
    std::vector<wxImage> bands;
    bool drawn = true;
    doc->BeginWritingOut();
    DocShell()->WaitForWork(CDocShell::WorkKind::Printing, [&] {
        std::lock_guard<std::recursive_mutex> held(doc->m_jobMutex);
        DisplaySizes keep(image);
        const long bandRows = shownWidth > 0 ? std::clamp(kBandPixels / shownWidth, 1L, shownHeight) : 1;
        for (long y = 0; y < shownHeight && shownWidth > 0; y += bandRows) {
            const int rows = int(std::min(bandRows, shownHeight - y));
            GdiCanvas band(int(shownWidth), rows);
            if (!band.IsValid()) {
                drawn = false;
                return;
            }
            band.Clear(RGB(255, 255, 255));
            print.at = POINT{0, LONG(-y)};
            DrawLayersArgs args;
            args.print = &print;
            CLayerCompositor(scene, view).DrawLayers(band, args);
            bands.push_back(BandImage(band, rows));
        }
    });
    doc->EndWritingOut();

    CBufferDC buffer(&target);
    wxDC& dc = buffer;
    double userX = 1, userY = 1;
    dc.GetUserScale(&userX, &userY);
    const wxPoint logicalOrigin = dc.GetLogicalOrigin(), deviceOrigin = dc.GetDeviceOrigin();
    dc.SetUserScale(1, 1);
    dc.SetLogicalOrigin(0, 0);
    dc.SetDeviceOrigin(0, 0);
    int y = 0;
    for (const wxImage& band : bands) {
        dc.DrawBitmap(wxBitmap(band), left, top + y);
        y += band.GetHeight();
    }
    dc.SetDeviceOrigin(deviceOrigin.x, deviceOrigin.y);
    dc.SetLogicalOrigin(logicalOrigin.x, logicalOrigin.y);
    dc.SetUserScale(userX, userY);
    return drawn;
}

bool CTesvanView::FlattenScaled(PxImage& target, double scale)
{
    CTesvanDoc* doc = GetDocument();
    if (!doc || !(scale > 0))
        return false;
    // A job at work keeps the picture: the caller draws later rather than wait for it.
    std::unique_lock<std::recursive_mutex> lock(doc->m_jobMutex, std::try_to_lock);
    PxImage* image = doc->m_pImage;
    if (!lock.owns_lock() || !image || image->GetWidth() == 0 || image->GetHeight() == 0)
        return false;
    const long width = std::max(1L, std::lround(image->GetWidth() * scale));
    const long height = std::max(1L, std::lround(image->GetHeight() * scale));
    if (width > GdiCanvas::kMaxSide || height > GdiCanvas::kMaxSide)
        return false;
    GdiCanvas canvas{int(width), int(height)};
    if (!canvas.IsValid())
        return false;
    canvas.Clear(RGB(255, 255, 255));
    PrintPlacement placement;
    placement.scaleX = placement.scaleY = scale;
    CompositorDoc scene = SceneOfDocument();
    CompositorView view;
    view.client = SIZE{LONG(width), LONG(height)};
    view.pTemplateLogo = s_pTemplateLogo;
    DisplaySizes keep(image);
    DrawLayersArgs args;
    args.print = &placement;
    CLayerCompositor(scene, view).DrawLayers(canvas, args);
    return target.CreateFromHBITMAP(&canvas);
}
