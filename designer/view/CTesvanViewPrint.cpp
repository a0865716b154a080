// The picture view's printing: the part of the design that the page holds, composed at the
// printer's resolution band by band on a worker into the page's picture, which the worker also
// makes ready for the printer, so that the toolkit's print run takes it at once; the design
// drawn whole at a small scale for thumbnails, by the same road; and the whole design flattened
// on a worker.
#include "CTesvanView.h"

#include "CBufferDC.h"
#include "CTesvanDoc.h"
#include "CTesvanPrintout.h"
#include "DocServices.h"
#include "GdiCanvas.h"
#include "PxFile.h"
#include "PxImage.h"
#include "PxImageJPG.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <cairo.h>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcprint.h>
#include <wx/image.h>

namespace {

// The picture's corner lies this many printer pixels from the page's corner.
constexpr int kPrintMargin = 100;
// Pixels composed at a time: a page at a printer's resolution is far larger than a screen.
constexpr long kBandPixels = 4L << 20;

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

// The printed page's JPEG: fine enough that paper shows no difference, its colours at full
// resolution.
constexpr int kPageJpegQuality = 95;

}  // namespace

// The page's picture. Beside its pixels it carries the same pixels as a JPEG, which the
// toolkit's PDF and PostScript writers take as they stand: without it they would compress the
// whole page on the user-interface thread while the windows wait. The picture must outlive the
// print run, which reads it when the page and the document end.
class PrintedPage {
public:
    PrintedPage(int width, int height) : m_surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {}
    ~PrintedPage() { cairo_surface_destroy(m_surface); }
    PrintedPage(const PrintedPage&) = delete;
    PrintedPage& operator=(const PrintedPage&) = delete;

    bool IsValid() const { return cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS; }
    int Width() const { return cairo_image_surface_get_width(m_surface); }
    int Height() const { return cairo_image_surface_get_height(m_surface); }

    // The composed rows of a band from row `top` on (the canvas's pixels and the picture's are
    // both blue, green, red and a spare byte).
    void TakeRows(const GdiCanvas& band, int top, int rows)
    {
        cairo_surface_flush(m_surface);
        unsigned char* bits = cairo_image_surface_get_data(m_surface);
        const int stride = cairo_image_surface_get_stride(m_surface);
        const size_t bytes = size_t(std::min(band.GetWidth(), Width())) * 4;
        for (int y = 0; y < rows && top + y < Height(); ++y)
            std::memcpy(bits + size_t(top + y) * size_t(stride), band.GetBits() + size_t(y) * size_t(band.GetStride()),
                        bytes);
        cairo_surface_mark_dirty(m_surface);
    }

    // Encodes the JPEG that the writers take; a page without one is still printed, from its
    // pixels.
    void AttachJpeg()
    {
        const int w = Width(), h = Height();
        PxImage picture;
        if (!picture.Create(DWORD(w), DWORD(h), 24, PXIMAGE_FORMAT_JPG))
            return;
        const unsigned char* bits = cairo_image_surface_get_data(m_surface);
        const int stride = cairo_image_surface_get_stride(m_surface);
        for (int y = 0; y < h; ++y) {
            const unsigned char* in = bits + size_t(y) * size_t(stride);
            BYTE* out = picture.GetBits(DWORD(h - 1 - y));   // rows count from the bottom
            for (int x = 0; x < w; ++x, in += 4, out += 3)
                std::memcpy(out, in, 3);
        }
        picture.SetJpegQuality(BYTE(kPageJpegQuality));
        picture.SetCodecOption(JPG_OPT_SUBSAMPLE_444, PXIMAGE_FORMAT_JPG);
        PxMemFile file;
        if (!file.Open() || !picture.Encode(&file, PXIMAGE_FORMAT_JPG))
            return;
        const unsigned long size = (unsigned long)file.Size();
        BYTE* jpeg = file.GetBuffer(true);
        if (!jpeg)
            return;
        if (cairo_surface_set_mime_data(m_surface, CAIRO_MIME_TYPE_JPEG, jpeg, size, free, jpeg) !=
            CAIRO_STATUS_SUCCESS)
            free(jpeg);
    }

    // Paints the page's picture with its top-left corner at (left, top) of a context in the
    // printer's pixels.
    void DrawOn(cairo_t* cr, int left, int top) const
    {
        cairo_save(cr);
        cairo_set_source_surface(cr, m_surface, left, top);
        cairo_rectangle(cr, left, top, Width(), Height());
        cairo_fill(cr);
        cairo_restore(cr);
    }

    // The pixels as an opaque picture, for a context that is not the printer's (a preview).
    wxImage ToImage() const
    {
        const int w = Width(), h = Height();
        wxImage image(w, h, false);
        unsigned char* out = image.GetData();
        const unsigned char* bits = cairo_image_surface_get_data(m_surface);
        const int stride = cairo_image_surface_get_stride(m_surface);
        for (int y = 0; y < h; ++y) {
            const unsigned char* p = bits + size_t(y) * size_t(stride);
            for (int x = 0; x < w; ++x, p += 4, out += 3) {
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
            }
        }
        return image;
    }

private:
    cairo_surface_t* m_surface;
};

wxPrintout* CTesvanView::OnCreatePrintout()
{
    return new CTesvanPrintout(this);
}

void CTesvanView::OnUpdatePrint(wxUpdateUIEvent& event)
{
    event.Enable(CanEdit());
}

bool CTesvanView::PrintPage(wxDC& target, wxSize printerPpi, wxSize page, std::shared_ptr<PrintedPage>& kept)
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
    if (shownWidth <= 0 || shownHeight <= 0)
        return true;   // the margin takes the whole page
    if (shownWidth > GdiCanvas::kMaxSide || shownHeight > GdiCanvas::kMaxSide)
        return false;
    CompositorDoc scene = SceneOfDocument();
    CompositorView view;
    view.client = SIZE{LONG(shownWidth), LONG(shownHeight)};
    view.pTemplateLogo = s_pTemplateLogo;
    lock.unlock();

    // The printer's own context (cairo's) takes the page as it is; another (a preview's) is
    // drawn on as any context.
    cairo_t* printer = target.IsKindOf(wxCLASSINFO(wxPrinterDC)) && target.GetImpl()
                           ? static_cast<cairo_t*>(target.GetImpl()->GetCairoContext())
                           : nullptr;
    // The page is composed on a worker that holds the picture, band by band, and made ready
    // for the printer there, while the windows answer; the document neither changes nor
    // closes meanwhile.
    std::shared_ptr<PrintedPage> sheet;
    doc->BeginWritingOut();
    DocShell()->WaitForWork(CDocShell::WorkKind::Printing, [&] {
        auto made = std::make_shared<PrintedPage>(int(shownWidth), int(shownHeight));
        if (!made->IsValid())
            return;
        {
            std::lock_guard<std::recursive_mutex> held(doc->m_jobMutex);
            DisplaySizes keep(image);
            const long bandRows = std::clamp(kBandPixels / shownWidth, 1L, shownHeight);
            for (long y = 0; y < shownHeight; y += bandRows) {
                const int rows = int(std::min(bandRows, shownHeight - y));
                GdiCanvas band(int(shownWidth), rows);
                if (!band.IsValid())
                    return;
                band.Clear(RGB(255, 255, 255));
                print.at = POINT{0, LONG(-y)};
                DrawLayersArgs args;
                args.print = &print;
                CLayerCompositor(scene, view).DrawLayers(band, args);
                made->TakeRows(band, int(y), rows);
            }
        }
        if (printer)
            made->AttachJpeg();
        sheet = std::move(made);
    });
    doc->EndWritingOut();
    if (!sheet)
        return false;

    if (printer) {
        // Device pixels are the context's units; the page's picture stays with the printout
        // until the print run has written it.
        sheet->DrawOn(printer, left, top);
        kept = sheet;
        return true;
    }
    CBufferDC buffer(&target);
    wxDC& dc = buffer;
    double userX = 1, userY = 1;
    dc.GetUserScale(&userX, &userY);
    const wxPoint logicalOrigin = dc.GetLogicalOrigin(), deviceOrigin = dc.GetDeviceOrigin();
    dc.SetUserScale(1, 1);
    dc.SetLogicalOrigin(0, 0);
    dc.SetDeviceOrigin(0, 0);
    dc.DrawBitmap(wxBitmap(sheet->ToImage()), left, top);
    dc.SetDeviceOrigin(deviceOrigin.x, deviceOrigin.y);
    dc.SetLogicalOrigin(logicalOrigin.x, logicalOrigin.y);
    dc.SetUserScale(userX, userY);
    return true;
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

std::function<bool(PxImage&)> CTesvanView::PrepareFlatten(bool keepClear)
{
    CTesvanDoc* doc = GetDocument();
    if (!doc)
        return {};
    // A flatten draws no selection or tracker: the worker keeps no pointer into the view.
    CompositorView view = SceneOfView();
    view.pSelection = nullptr;
    view.pTracker = nullptr;
    return [doc, view, keepClear](PxImage& target) {
        std::lock_guard<std::recursive_mutex> held(doc->m_jobMutex);
        PxImage* image = doc->m_pImage;
        if (!image)
            return false;
        // The design is read under the lock: a job that held it may have replaced the picture.
        DisplaySizes keep(image);
        CompositorView shown = view;
        // The compositor keeps a reference to the scene: it must outlive the compositor.
        const CompositorDoc scene = doc->Scene();
        CLayerCompositor compositor(scene, shown);
        // Where the ground shows as see-through (a background made a layer, a cut-out picture)
        // it is written so.
        if (keepClear && image->GetNumLayers() > 0 && !compositor.GroundCovers())
            return compositor.FlattenLayers(&target, true);
        return compositor.FlattenToImage(&target, false, 1.0, -1);
    };
}
