// Crop view: drawing, the crop frame and the replacement.
#include "CPicModifyView.h"

#include "CBufferDC.h"
#include "CHtmlEditor.h"
#include "CPicModifyDlg.h"
#include "CPupuApp.h"
#include "CPupuDlg.h"
#include "CropGeometry.h"
#include "ReplacementName.h"
#include "TemplateText.h"
#include "WorkerThreads.h"
#include "WxImageBridge.h"

#include <algorithm>
#include <cairo.h>
#include <ctime>
#include <filesystem>
#include <wx/dcclient.h>
#include <wx/graphics.h>

// Loads a picture on a worker, shows it scaled to the view with a crop frame over it, and turns
// the framed part into the record's new JPEG. LoadPicture hands its result back to FinishLoading
// on the window's thread, and FitAndFrame then sets the zoom, the bitmap and the first frame.
// Pointer, wheel and arrow keys change m_tracker.m_rect in view coordinates, and SyncSelection
// carries that frame over into the picture's own selection. CropAndReplace cuts from the
// selection, not from the frame, so a change to the frame has to be followed by SyncSelection
// before a replacement.
wxBEGIN_EVENT_TABLE(CPicModifyView, wxWindow)
    EVT_PAINT(CPicModifyView::OnPaint)
    EVT_LEFT_DOWN(CPicModifyView::OnLeftDown)
    EVT_MOTION(CPicModifyView::OnMotion)
    EVT_LEFT_UP(CPicModifyView::OnLeftUp)
    EVT_LEFT_DCLICK(CPicModifyView::OnLeftDClick)
    EVT_MOUSEWHEEL(CPicModifyView::OnWheel)
    EVT_SET_CURSOR(CPicModifyView::OnSetCursor)
wxEND_EVENT_TABLE()

namespace {

POINT PointOf(const wxPoint& p)
{
    return {LONG(p.x), LONG(p.y)};
}

} // namespace

// The dialog is kept as a plain pointer and used without a null check, so it must be given and
// must outlive the view's event handling. The window itself does not exist until CreateInDialog.
CPicModifyView::CPicModifyView(CPicModifyDlg* dlg) : m_pDlg(dlg) {}

// The result posted by a worker holds a bare pointer to this view, so the link has to be cut
// before the view goes.
CPicModifyView::~CPicModifyView()
{
    StopLoading();
}

bool CPicModifyView::CreateInDialog(wxWindow* parent, const wxRect& rect)
{
    if (!parent)
        return false;
    // OnPaint draws the whole client area through a buffer, so the toolkit need not erase it
    // first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    return Create(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE | wxWANTS_CHARS);
}

void CPicModifyView::LoadPicture(const std::string& path, std::function<void()> failed)
{
    // Cuts an earlier load and drops its waiting steps before the new link is stored; done after,
    // it would cut the new load instead.
    DeletePicture();
    auto link = std::make_shared<CWorkerLink>();
    m_loading = link;
    m_loadFailed = std::move(failed);
    // The size is read here because window calls belong to this thread; the worker gets a copy and
    // touches no member of the view.
    const wxSize client = GetClientSize();
    const DWORD type = CPupuApp::GetImageTypeFromExtension(CPupuApp::GetFileExtension(path));
    WorkerThreads::Start([this, link, path, type, client] {
        auto picture = std::make_unique<PxImage>();
        const bool read = picture->Load(path.c_str(), type) && picture->IsValid() && !link->StopAsked();
        std::unique_ptr<PxImage> fitted;
        if (read) {
            // The drawn size as FitAndFrame finds it for this client area.
            const RECT r = CropGeometry::FitPicture(client.x, client.y, long(picture->GetWidth()),
                                                    long(picture->GetHeight())).rect;
            const long w = std::max<long>(1, r.right - r.left), h = std::max<long>(1, r.bottom - r.top);
            fitted = std::make_unique<PxImage>();
            if (!picture->Resample(w, h, 0, fitted.get()) || !fitted->IsValid())
                fitted.reset();
        }
        // Shared ownership lets the posted step be copied, which a lambda holding the two
        // unique_ptr directly could not be.
        auto result = std::make_shared<std::pair<std::unique_ptr<PxImage>, std::unique_ptr<PxImage>>>(
            std::move(picture), std::move(fitted));
        link->Post([this, link, result, read] {
            // A result whose link is no longer the current one belongs to a load that was replaced
            // or stopped, and is dropped.
            if (m_loading == link)
                FinishLoading(std::move(result->first), std::move(result->second), read);
        });
    });
}

void CPicModifyView::FinishLoading(std::unique_ptr<PxImage> picture, std::unique_ptr<PxImage> fitted, bool read)
{
    // The loading state is cleared and the callbacks are moved into locals before any of them
    // runs. A callback may therefore start another load, whose StopLoading clears the members,
    // without destroying the function being run or the list being walked.
    m_loading.reset();
    std::function<void()> failed = std::move(m_loadFailed);
    std::vector<std::function<void()>> after = std::move(m_afterLoading);
    if (read) {
        m_pImage = std::move(picture);
        // A null fitted picture, left when the worker's scaling failed, is allowed: FitAndFrame
        // then scales the full picture itself.
        FitAndFrame(fitted.get());
    } else {
        Refresh();
        if (failed)
            failed();
    }
    for (auto& step : after)
        step();
}

// A step that waits is discarded, not run, when StopLoading ends the load, so it must not be the
// only place where something necessary is done.
void CPicModifyView::AfterLoading(std::function<void()> step)
{
    if (m_loading)
        m_afterLoading.push_back(std::move(step));
    else
        step();
}

void CPicModifyView::StopLoading()
{
    if (m_loading)
        m_loading->Cut();
    m_loading.reset();
    m_loadFailed = nullptr;
    m_afterLoading.clear();
}

// Besides the picture this empties the frame, which turns the wheel, the arrow keys and the double
// click into no-ops until another picture is fitted.
void CPicModifyView::DeletePicture()
{
    StopLoading();
    m_pImage.reset();
    m_bitmap = wxBitmap();
    m_rcImage = {0, 0, 0, 0};
    m_tracker.m_rect = {0, 0, 0, 0};
    Refresh();
}

// A frame of the target size centred in the view and the picture fitted into it.
void CPicModifyView::FitAndFrame(const PxImage* fitted)
{
    const IMG_STU* record = m_pDlg->CurrentRecord();
    m_tracker.m_rect = {0, 0, 0, 0};
    m_bitmap = wxBitmap();
    // Without a target size there are no proportions for a frame, so both frame and bitmap stay
    // empty and OnPaint draws no picture.
    if (!HasPicture() || !record || record->m_strOldPath.empty() || m_pDlg->m_nTargetWidth <= 0 ||
        m_pDlg->m_nTargetHeight <= 0)
        return;
    wxSize client = GetClientSize();
    m_tracker.m_rect = CropGeometry::CenteredFrame(client.x, client.y, m_pDlg->m_nTargetWidth, m_pDlg->m_nTargetHeight);
    auto fit = CropGeometry::FitPicture(client.x, client.y, long(m_pImage->GetWidth()), long(m_pImage->GetHeight()));
    m_dZoom = fit.zoom;
    m_rcImage = fit.rect;
    // A very long, thin picture can shrink to less than one pixel across, and scaling needs at
    // least one.
    int w = std::max<int>(1, m_rcImage.right - m_rcImage.left), h = std::max<int>(1, m_rcImage.bottom - m_rcImage.top);
    // A picture fitted on the reading worker spares this thread the whole photo's scaling.
    const bool ready = fitted && fitted->IsValid() && long(fitted->GetWidth()) == w && long(fitted->GetHeight()) == h;
    wxImage shown = ToWxImage(ready ? *fitted : *m_pImage);
    if (shown.GetWidth() != w || shown.GetHeight() != h)
        shown.Rescale(w, h, wxIMAGE_QUALITY_HIGH);
    m_bitmap = wxBitmap(shown);
    SyncSelection();
    Refresh();
}

// Works the place out anew from m_dZoom and the present client area, and stores it in m_rcImage.
// An 800 by 400 picture at zoom 0.5 in a 500 by 300 view is 400 by 200 and gets the rectangle 50,
// 50, 450, 250. A side that does not fit starts at 0.
RECT CPicModifyView::GetPictureRect()
{
    if (!HasPicture())
        return {0, 0, 0, 0};
    wxSize client = GetClientSize();
    long w = long(m_pImage->GetWidth() * m_dZoom), h = long(m_pImage->GetHeight() * m_dZoom);
    long x = w < client.x ? (client.x - w) / 2 : 0, y = h < client.y ? (client.y - h) / 2 : 0;
    m_rcImage = {LONG(x), LONG(y), LONG(x + w), LONG(y + h)};
    return m_rcImage;
}

// The frame becomes the picture's selection (rows of the library run bottom-up).
void CPicModifyView::SyncSelection()
{
    if (!HasPicture())
        return;
    // Clearing first makes the selection follow the present frame alone instead of growing with
    // each move.
    m_pImage->SelectionClear(0);
    RECT box;
    long pw = long(m_pImage->GetWidth()), ph = long(m_pImage->GetHeight());
    if (!CropGeometry::FrameToPictureBox(m_tracker.m_rect, GetPictureRect(), 0, 0, pw, ph, box))
        return;
    // The box excludes its right and bottom edges, while these rows and columns are inclusive,
    // hence the - 1. In a picture 100 rows high, a box from 10 to 30 becomes rows 89 down to 70,
    // which is 20 rows.
    RECT rows{box.left, LONG(ph - box.top - 1), LONG(box.right - 1), LONG(ph - box.bottom)};
    m_pImage->SelectionAddRect(rows, 255);
}

void CPicModifyView::OnPaint(wxPaintEvent&)
{
    wxPaintDC target(this);
    target.SetBackground(wxBrush(wxColour(0x70, 0x70, 0x70)));
    CBufferDC buffer(&target);
    wxDC& dc = buffer;
    wxSize client = GetClientSize();
    if (!HasPicture() || !m_bitmap.IsOk())
        return;
    RECT pic = GetPictureRect();
    dc.DrawBitmap(m_bitmap, pic.left, pic.top);
    RECT f = m_tracker.m_rect;
    if (CropGeometry::IsEmpty(f))
        return;
    // The picture outside the frame is dimmed by black at alpha 100.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
    if (gc) {
        cairo_t* cr = static_cast<cairo_t*>(gc->GetNativeContext());
        cairo_save(cr);
        // With the even-odd rule, an area covered by just one of the two rectangles is filled, and
        // where picture and frame overlap it is left clear.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_rectangle(cr, pic.left, pic.top, pic.right - pic.left, pic.bottom - pic.top);
        cairo_rectangle(cr, f.left, f.top, f.right - f.left, f.bottom - f.top);
        cairo_set_source_rgba(cr, 0, 0, 0, 100.0 / 255.0);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
    dc.DrawRectangle(f.left, f.top, f.right - f.left, f.bottom - f.top);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    // Relies on the handle codes running without a gap from hitTopLeft to hitLeft.
    for (int hit = CImageTracker::hitTopLeft; hit <= CImageTracker::hitLeft; hit++) {
        RECT h = m_tracker.HandleRect(hit);
        dc.DrawRectangle(h.left, h.top, h.right - h.left, h.bottom - h.top);
    }
    (void)client;
}

// Set at each press because the view may have been resized since, and again after a drag because a
// freely drawn frame sets the proportions to 0.
void CPicModifyView::SetTrackerLimits()
{
    m_tracker.m_rectBound = GetPictureRect();
    m_tracker.m_bBound = true;
    m_tracker.m_nAspectW = m_pDlg->m_nTargetWidth;
    m_tracker.m_nAspectH = m_pDlg->m_nTargetHeight;
}

void CPicModifyView::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();
    if (!HasPicture()) {
        event.Skip();
        return;
    }
    SetTrackerLimits();
    POINT p = PointOf(event.GetPosition());
    if (!m_tracker.BeginTrack(p)) {
        // Outside the frame a new one is drawn, of any proportions.
        m_tracker.m_nAspectW = m_tracker.m_nAspectH = 0;
        m_tracker.BeginRubberBand(p);
    }
    // With the mouse captured, a release outside the view still reaches OnLeftUp and ends the
    // drag.
    CaptureMouse();
    Refresh();
}

void CPicModifyView::OnMotion(wxMouseEvent& event)
{
    if (m_tracker.IsTracking() && event.LeftIsDown()) {
        m_tracker.TrackTo(PointOf(event.GetPosition()));
        Refresh();
    }
}

void CPicModifyView::OnLeftUp(wxMouseEvent& event)
{
    if (HasCapture())
        ReleaseMouse();
    if (!m_tracker.IsTracking())
        return;
    m_tracker.TrackTo(PointOf(event.GetPosition()));
    m_tracker.EndTrack();
    // A frame drawn up or to the left has its edges swapped; they are put in order before
    // SyncSelection reads them. During the drag the selection keeps the former frame.
    m_tracker.NormalizeRect();
    SetTrackerLimits();
    SyncSelection();
    Refresh();
}

void CPicModifyView::OnLeftDClick(wxMouseEvent& event)
{
    if (!CropGeometry::IsEmpty(m_tracker.m_rect))
        m_pDlg->ReplaceFromView();
}

void CPicModifyView::OnWheel(wxMouseEvent& event)
{
    OnWheelTurn(event.GetWheelRotation());
}

void CPicModifyView::OnWheelTurn(int delta)
{
    if (CropGeometry::IsEmpty(m_tracker.m_rect) || delta == 0)
        return;
    CropGeometry::WheelResize(m_tracker.m_rect, delta, m_pDlg->m_nTargetWidth, m_pDlg->m_nTargetHeight);
    SyncSelection();
    Refresh();
}

void CPicModifyView::OnArrowKey(int keyCode, bool shift)
{
    if (CropGeometry::IsEmpty(m_tracker.m_rect))
        return;
    // Y grows downwards, so Up gives -1. Another key gives 0, 0.
    int dx = keyCode == WXK_LEFT ? -1 : keyCode == WXK_RIGHT ? 1 : 0;
    int dy = keyCode == WXK_UP ? -1 : keyCode == WXK_DOWN ? 1 : 0;
    CropGeometry::Nudge(m_tracker.m_rect, dx, dy, shift);
    SyncSelection();
    Refresh();
}

void CPicModifyView::OnSetCursor(wxSetCursorEvent& event)
{
    int hit = m_tracker.HitTest({LONG(event.GetX()), LONG(event.GetY())});
    switch (hit) {
    case CImageTracker::hitMiddle: event.SetCursor(wxCursor(wxCURSOR_SIZING)); break;
    case CImageTracker::hitTopLeft:
    case CImageTracker::hitBottomRight: event.SetCursor(wxCursor(wxCURSOR_SIZENWSE)); break;
    case CImageTracker::hitTopRight:
    case CImageTracker::hitBottomLeft: event.SetCursor(wxCursor(wxCURSOR_SIZENESW)); break;
    case CImageTracker::hitTop:
    case CImageTracker::hitBottom: event.SetCursor(wxCursor(wxCURSOR_SIZENS)); break;
    case CImageTracker::hitLeft:
    case CImageTracker::hitRight: event.SetCursor(wxCursor(wxCURSOR_SIZEWE)); break;
    default: event.Skip();
    }
}

bool CPicModifyView::CropAndReplace(bool crop, std::string& error)
{
    // The selection is required even when the whole picture is taken. The false returned here
    // leaves `error` untouched, so a caller may get a failure without a reason.
    if (!HasPicture() || !m_pImage->SelectionIsValid())
        return false;
    PxImage picture;
    if (crop) {
        RECT box;
        m_pImage->SelectionGetBox(box);
        long h = long(m_pImage->GetHeight());
        // Turns the bottom-up selection back into top-down rows: with a height of 100, a box top
        // of 90 and bottom of 70 become 10 and 30.
        RECT topDown{box.left, LONG(h - box.top), box.right, LONG(h - box.bottom)};
        if (topDown.right <= topDown.left || topDown.bottom <= topDown.top)
            return false;
        if (!m_pImage->Crop(topDown, &picture))
            return false;
        if (m_pDlg->m_nTargetWidth > 0 && m_pDlg->m_nTargetHeight > 0 &&
            !picture.ResampleEx(m_pDlg->m_nTargetWidth, m_pDlg->m_nTargetHeight, PXI_BILINEAR, PXOF_EDGE))
            return false;
    }
    else {
        picture.Copy(*m_pImage);
    }
    return ReplacePicture(picture, error);
}

// The picture is saved under a new unique name; only when that worked does the record point
// at it. A replacement name it had before is left out of the upload.
bool CPicModifyView::ReplacePicture(PxImage& picture, std::string& error)
{
    std::shared_ptr<IMG_STU> record = m_pDlg->CurrentRecordShared();
    CPupuDlg* main = m_pDlg->MainDialog();
    if (!record || record->m_strOldPath.empty() || !main)
        return false;
    if (picture.SelectionIsValid())
        picture.SelectionDelete();
    // A GIF or a palette PNG has colours a JPEG cannot hold as they are.
    if (picture.IsIndexed() && !picture.IsGrayScale() && !picture.IncreaseBpp(24)) {
        error = picture.GetLastError();
        return false;
    }
    std::string path = ReplacementName::CreateUnique(main->m_strTemplateFolder + "images/", std::time(nullptr), error);
    if (path.empty())
        return false;
    picture.SetJpegQuality(85);
    if (!picture.Save(path.c_str(), PXIMAGE_FORMAT_JPG)) {
        error = picture.GetLastError();
        // The error_code form does not throw, so trouble with removing the unfinished file cannot
        // hide the reason the save failed.
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return false;
    }
    // Equal paths mean the record has not been replaced yet, and the page's own picture must not
    // be listed as superseded. Otherwise the folder part is cut off: "/t/images/a.jpg" leaves
    // "a.jpg".
    if (record->m_strNewPath != record->m_strOldPath) {
        std::string name = TemplateText::FolderOf(record->m_strNewPath);
        name = record->m_strNewPath.substr(name.size());
        if (!name.empty())
            main->AddSuperseded(name);
    }
    record->m_strNewPath = path;
    m_pDlg->TakeReplacement(picture);
    // Comes after the last use of `picture`, which would be freed here if a caller passed the
    // view's own image.
    DeletePicture();
    // The record already points at the saved file, so the result is true even if the page did not
    // take the picture; only the edited mark depends on that.
    if (main->m_pEditor && main->m_pEditor->UpdatePicture(record->m_nImgIndex, m_pDlg->m_nIndex))
        main->MarkEdited();
    m_pDlg->RefreshPreviews();
    return true;
}
