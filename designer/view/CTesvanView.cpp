// The picture view: creation and closing, the document's updates, coordinates, painting one
// composed canvas per frame with its overlays, timers and the image jobs it hosts.
#include "CTesvanView.h"

#include "CBufferDC.h"
#include "CTesvanDoc.h"
#include "FailureText.h"
#include "PxImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dnd.h>
#include <wx/graphics.h>
#include <wx/rawbmp.h>
#include <wx/thread.h>

namespace {

// A job of the document began (the host's own message).
constexpr unsigned WM_IMAGE_JOB_STARTED = 1028;
constexpr unsigned WM_IMAGE_JOB_FAILED = 1030;

// PaintOverlays pairs these by index with its three value lines (corner, size, cursor), so the
// order must match.
constexpr const char* kInfoTexts[3] = {" 顶点位置 ", " 矩形大小 ", " 光标坐标 "};
constexpr COLORREF kInfoTextColour = RGB(147, 147, 147);

class CViewDropTarget : public wxFileDropTarget {
public:
    explicit CViewDropTarget(CViewCanvas* canvas) : m_pCanvas(canvas) {}
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override
    {
        // The view is looked up at each drop because the canvas may have lost its view by then.
        if (CTesvanView* view = m_pCanvas->GetView())
            view->OnDropFiles(wxPoint(x, y), files);
        return true;
    }

private:
    CViewCanvas* m_pCanvas;
};

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CTesvanView, wxView);

wxBEGIN_EVENT_TABLE(CTesvanView, wxView)
    EVT_MENU(wxID_UNDO, CTesvanView::OnUndo)
    EVT_MENU(wxID_REDO, CTesvanView::OnRedo)
    EVT_UPDATE_UI(wxID_UNDO, CTesvanView::OnUpdateUndo)
    EVT_UPDATE_UI(wxID_REDO, CTesvanView::OnUpdateRedo)
    EVT_UPDATE_UI(MenuIdOf(CMD_OUTLINE_LAYER), CTesvanView::OnUpdateOutlineCommand)
    EVT_UPDATE_UI(wxID_PRINT, CTesvanView::OnUpdatePrint)
    EVT_UPDATE_UI(wxID_PREVIEW, CTesvanView::OnUpdatePrint)
    EVT_MENU(MenuIdOf(CMD_ZOOM_IN), CTesvanView::OnZoomInCommand)
    EVT_MENU(MenuIdOf(CMD_ZOOM_OUT), CTesvanView::OnZoomOutCommand)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(CViewCanvas, wxScrolledCanvas)
    EVT_PAINT(CViewCanvas::OnPaint)
    EVT_ERASE_BACKGROUND(CViewCanvas::OnEraseBackground)
    EVT_SIZE(CViewCanvas::OnSize)
    EVT_SCROLLWIN(CViewCanvas::OnScroll)
    EVT_MOUSE_EVENTS(CViewCanvas::OnMouse)
    EVT_MOUSE_CAPTURE_LOST(CViewCanvas::OnMouseCaptureLost)
    EVT_KEY_DOWN(CViewCanvas::OnKeyDown)
    EVT_TIMER(wxID_ANY, CViewCanvas::OnTimer)
    EVT_SET_FOCUS(CViewCanvas::OnSetFocus)
    EVT_CONTEXT_MENU(CViewCanvas::OnContextMenu)
    EVT_THREAD(wxID_ANY, CViewCanvas::OnJobMessage)
wxEND_EVENT_TABLE()

// ---- The window ----

CViewCanvas::CViewCanvas(CTesvanView* view, wxWindow* parent)
    : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      m_pView(view)
{
    // Tells the toolkit that the paint handler covers the whole window, so the background is not
    // erased first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // One pixel per scroll unit: GetViewStart and Scroll then work in pixels, which ScrollPosition
    // and ScrollToPosition count on.
    SetScrollRate(1, 1);
    // The bars come once the window has its size: a bar laid out in a window smaller than
    // itself upsets the toolkit.
    ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
    // The view scrolls its own picture: the window's contents are not moved for it.
    EnableScrolling(false, false);
    SetDropTarget(new CViewDropTarget(this));
}

void CViewCanvas::OnPaint(wxPaintEvent&)
{
    // wxWidgets requires a paint handler to create its wxPaintDC, so this is done even when there
    // is no view to draw.
    wxPaintDC target(this);
    target.SetBackground(wxBrush(GetBackgroundColour()));
    CBufferDC dc(&target);
    if (m_pView)
        m_pView->OnPaint(dc);
}

void CViewCanvas::OnSize(wxSizeEvent& event)
{
    event.Skip();
    if (event.GetSize().x > 40 && event.GetSize().y > 40)
        ShowScrollbars(wxSHOW_SB_DEFAULT, wxSHOW_SB_DEFAULT);
    if (m_pView)
        m_pView->OnSize();
}

void CViewCanvas::OnScroll(wxScrollWinEvent& event)
{
    // The scroll position changes only after this handler has returned, so the view is told later,
    // through CallAfter. By then the view may be gone, hence the second test.
    event.Skip();
    if (m_pView)
        CallAfter([this] {
            if (m_pView)
                m_pView->OnScrolled();
        });
}

void CViewCanvas::OnMouse(wxMouseEvent& event)
{
    if (!m_pView) {
        event.Skip();
        return;
    }
    if (event.LeftDown())
        SetFocus();
    if (event.GetEventType() == wxEVT_MOUSEWHEEL)
        m_pView->OnMouseWheel(event);
    else if (event.LeftDClick())
        m_pView->OnLButtonDblClk(event);
    else if (event.LeftDown())
        m_pView->OnLButtonDown(event);
    else if (event.LeftUp())
        m_pView->OnLButtonUp(event);
    else if (event.RightDown())
        m_pView->OnRButtonDown(event);
    else if (event.Moving() || event.Dragging())
        m_pView->OnMouseMove(event);
    else
        event.Skip();
}

void CViewCanvas::OnMouseCaptureLost(wxMouseCaptureLostEvent&)
{
    if (m_pView)
        m_pView->OnCaptureLost();
}

void CViewCanvas::OnKeyDown(wxKeyEvent& event)
{
    if (m_pView)
        m_pView->OnKeyDown(event);
    else
        event.Skip();
}

void CViewCanvas::OnTimer(wxTimerEvent& event)
{
    if (m_pView)
        m_pView->OnTimer(event.GetId());
}

void CViewCanvas::OnSetFocus(wxFocusEvent& event)
{
    event.Skip();
    if (m_pView)
        m_pView->OnSetFocus();
}

void CViewCanvas::OnContextMenu(wxContextMenuEvent& event)
{
    if (m_pView)
        m_pView->OnContextMenu(event.GetPosition());
}

void CViewCanvas::OnJobMessage(wxThreadEvent& event)
{
    // These events were queued by the Post methods, possibly from a worker, and are handled here
    // on the main thread. One may arrive after the view has detached; it is then dropped.
    if (!m_pView)
        return;
    switch (unsigned(event.GetId())) {
    case WM_IMAGE_JOB_DONE: m_pView->OnImageJobDone(); break;
    case WM_IMAGE_JOB_PROGRESS: m_pView->OnImageJobProgress(event.GetInt()); break;
    case WM_IMAGE_JOB_STARTED: m_pView->OnImageJobStarted(event.GetInt() != 0); break;
    case WM_IMAGE_JOB_FAILED: DocShell()->ReportJobFailure(event.GetString().utf8_string()); break;
    default: event.Skip(); break;
    }
}

// ---- Creation and closing ----

PxImage* CTesvanView::s_pTemplateLogo = nullptr;
// The hooks below are set from outside. The code here tests a hook before calling it, so an unset
// one just leaves its step out; s_createFrame is the exception, since OnCreate fails without it.
std::function<bool()> CTesvanView::s_isTextPanelVisible;
std::function<bool()> CTesvanView::s_isBrowserShown;
std::function<void(CTesvanView*, PxImage*)> CTesvanView::s_loadTextLayer;
std::function<void(CTesvanView*, PxImage*)> CTesvanView::s_textLayerMoved;
CTesvanView::PanelHooks CTesvanView::s_panels;
CTesvanView::GifFrameHooks CTesvanView::s_gifFrames;
// The view that painted last; TakeFramesOfHiddenView may take over its canvases. The destructor
// clears it, so that it does not point to a deleted view.
CTesvanView* CTesvanView::s_pLastPainter = nullptr;
std::function<wxFrame*(wxDocument*, wxView*)> CTesvanView::s_createFrame;

CTesvanView* FirstViewOf(wxDocument* doc)
{
    // The cast gives null when the document's first view is of another class, so callers must test
    // the result.
    return doc ? dynamic_cast<CTesvanView*>(doc->GetFirstView()) : nullptr;
}

CTesvanView::CTesvanView()
{
    m_tracker.m_nStyle = CImageTracker::dottedLine | CImageTracker::resizeOutside;
    m_tracker.m_rect = RECT{};
    m_tracker.m_onDragStep = [this](const RECT& r) { DrawTrackerInfo(&r); };
}

CTesvanView::~CTesvanView()
{
    if (s_pLastPainter == this)
        s_pLastPainter = nullptr;
    if (s_panels.textPanelViewGone)
        s_panels.textPanelViewGone(this);
    if (s_gifFrames.remove)
        s_gifFrames.remove(this);
    DestroyGifPlayer();
    if (CTesvanDoc* doc = GetDocument()) {
        if (m_bHostRegistered) {
            // Jobs are cancelled before the host is unregistered, because a running job may still
            // post to this view.
            CancelImageJobs(doc);
            UnregisterJobHost(doc, this);
        }
    }
    m_antsTimer.Stop();
    m_initialTimer.Stop();
    m_pollTimer.Stop();
    if (m_pCanvas)
        m_pCanvas->Detach();
}

bool CTesvanView::OnCreate(wxDocument* doc, long)
{
    wxFrame* frame = s_createFrame ? s_createFrame(doc, this) : nullptr;
    if (!frame)
        return false;
    SetFrame(frame);
    m_pCanvas = new CViewCanvas(this, frame);
    // The timers' events go to the canvas, whose OnTimer passes the id on to the view.
    m_antsTimer.SetOwner(m_pCanvas, TIMER_ANTS);
    m_initialTimer.SetOwner(m_pCanvas, TIMER_INITIAL);
    m_pollTimer.SetOwner(m_pCanvas, TIMER_JOB_POLL);
    BindTemplateCommands();
    if (CDocShell* shell = DocShell())
        m_pDefaultFrame = shell->GetDefaultPhotoFrame();
    // Only the document's first view hosts its image jobs; m_bHostRegistered remembers this, so
    // closing a second view cancels nothing.
    if (auto* ours = dynamic_cast<CPictureDoc*>(doc); ours && doc->GetFirstView() == this) {
        RegisterJobHost(ours, this);
        m_bHostRegistered = true;
    }
    frame->SetSize(frame->GetSize());
    frame->Show(true);
    // One shot after half a second: it goes through the ants branch of OnTimer, which repaints if
    // the document has an outline.
    m_initialTimer.StartOnce(500);
    if (s_gifFrames.add)
        s_gifFrames.add(this);
    Activate(true);
    return true;
}

void CTesvanView::OnActivateView(bool activate, wxView* activeView, wxView* deactiveView)
{
    wxView::OnActivateView(activate, activeView, deactiveView);
    if (activate && s_gifFrames.select)
        s_gifFrames.select(this);
    if (activate && s_panels.pointCartoonPanel && GetDocument())
        s_panels.pointCartoonPanel(GetDocument());
    if (activate && s_panels.textPanelViewShown)
        s_panels.textPanelViewShown(this);
}

bool CTesvanView::OnClose(bool deleteWindow)
{
    // A job still running is stopped at its next check and waited for: the picture and this
    // view must outlive it.
    CTesvanDoc* doc = GetDocument();
    if (doc && m_bHostRegistered)
        CancelImageJobs(doc);
    // If the base class refuses to close, the view goes on working, so the host is unregistered
    // and the timers are stopped only after this test.
    if (!wxView::OnClose(deleteWindow))
        return false;
    if (doc && m_bHostRegistered) {
        UnregisterJobHost(doc, this);
        m_bHostRegistered = false;
    }
    m_antsTimer.Stop();
    m_pollTimer.Stop();
    if (deleteWindow && GetFrame()) {
        // The player must not outlive the document's animation, whenever the frame goes.
        DestroyGifPlayer();
        // Destroy on a frame deletes it later, from the event loop. Detaching the canvas first
        // keeps its late events from reaching this view, and SetFrame(nullptr) makes the view
        // forget the dying frame.
        if (m_pCanvas)
            m_pCanvas->Detach();
        m_pCanvas = nullptr;
        GetFrame()->Destroy();
        SetFrame(nullptr);
    }
    return true;
}

CTesvanDoc* CTesvanView::GetDocument() const
{
    return dynamic_cast<CTesvanDoc*>(wxView::GetDocument());
}

PxImage* CTesvanView::GetImage() const
{
    CTesvanDoc* doc = GetDocument();
    return doc ? doc->m_pImage : nullptr;
}

int CTesvanView::GetFrameDelay() const
{
    PxImage* image = GetImage();
    return image ? int(image->GetFrameDelay()) : 500;
}

// ---- Scrolling ----

POINT CTesvanView::ScrollPosition() const
{
    if (!m_pCanvas)
        return POINT{0, 0};
    wxPoint p = m_pCanvas->GetViewStart();
    return POINT{p.x, p.y};
}

SIZE CTesvanView::ClientSize() const
{
    if (!m_pCanvas)
        return SIZE{0, 0};
    wxSize s = m_pCanvas->GetClientSize();
    return SIZE{s.x, s.y};
}

void CTesvanView::SetScrollExtent(long width, long height)
{
    if (!m_pCanvas)
        return;
    // The extent is the picture's size at the current zoom, not its own pixel size; ViewToImage
    // divides by it, and OnUpdate compares it with the next one.
    m_totalSize = SIZE{LONG(width), LONG(height)};
    m_pCanvas->SetVirtualSize(int(width), int(height));
    UpdateGeometrySnapshot();
}

void CTesvanView::ScrollToPosition(long x, long y)
{
    if (!m_pCanvas)
        return;
    // wxWidgets reads -1 as an order to leave that axis alone, so positions below zero are raised
    // to 0.
    m_pCanvas->Scroll(int(std::max(0L, x)), int(std::max(0L, y)));
    UpdateGeometrySnapshot();
    Redraw();
}

void CTesvanView::OnScrolled()
{
    UpdateGeometrySnapshot();
    Redraw();
}

void CTesvanView::OnSize()
{
    // Taken before GetImageRect overwrites m_rcImage; the difference is how far the picture moved.
    // If its left edge was at 300 and is now at 350, the selection moves 50 to the right.
    const RECT before = m_rcImage;
    RECT r;
    GetImageRect(&r, nullptr, true);
    // The picture is centred anew in the new size; the selection stays on the part of the
    // picture it framed (a design opened before its frame took its size selects its layer).
    if (!IsRectEmptyArea(m_tracker.m_rect))
        OffsetRectBy(m_tracker.m_rect, m_rcImage.left - before.left, m_rcImage.top - before.top);
    m_rcSelectedLayer = RECT{};
    Redraw();
}

void CTesvanView::Redraw()
{
    // This flag makes the next paint compose the frame anew. A bare Refresh, as the tracker and
    // the ants use it, only redraws the overlays over the kept frame.
    m_bDirty = true;
    // A general redraw drops the moved-layer shortcut, so NoteSelectedLayerMoved has to be called
    // after Redraw, not before.
    m_nMovedLayer = -1;
    if (m_pCanvas)
        m_pCanvas->Refresh(false);
}

// ---- Geometry ----

void CTesvanView::GetImageRect(RECT* out, CPictureDoc* doc, bool recompute)
{
    if (!doc)
        doc = GetDocument();
    // Without a window on screen the client size means nothing, so the last rectangle is given
    // back unchanged.
    if (!recompute || !m_pCanvas || !m_pCanvas->IsShownOnScreen() || !doc) {
        *out = m_rcImage;
        return;
    }
    PxImage* image = doc->m_pImage;
    // Here out is not written, so callers fill it in beforehand or ignore it.
    if (!image)
        return;
    // A zoom of 0 counts as 1; the same test elsewhere in this class keeps coordinates from being
    // divided by zero.
    const double z = doc->m_fZoom == 0 ? 1.0 : double(doc->m_fZoom);
    RECT r{0, 0, LONG(z * image->GetWidth()), LONG(z * image->GetHeight())};
    const SIZE client = ClientSize();
    const long w = RectWidth(r), h = RectHeight(r);
    // A picture smaller than the client area is centred on that axis: 800 pixels at zoom 0.5 in a
    // client 1000 wide run from 300 to 700. A larger one starts at 0 and is moved by the scroll
    // position.
    if (w < client.cx) {
        r.left = LONG((client.cx - w) * 0.5);
        r.right = r.left + w;
    }
    if (h < client.cy) {
        r.top = LONG((client.cy - h) * 0.5);
        r.bottom = r.top + h;
    }
    m_rcImage = r;
    *out = r;
    UpdateGeometrySnapshot();
}

void CTesvanView::UpdateGeometrySnapshot()
{
    // These are copies for other threads, which must not call the window. They are written
    // together, so a reader does not mix an old scroll position with a new rectangle. The lock is
    // a plain mutex, so a caller must not hold it already.
    std::lock_guard<std::mutex> lock(m_geometryLock);
    m_geoImage = m_rcImage;
    m_geoScroll = ScrollPosition();
    const wxSize total(m_totalSize.cx, m_totalSize.cy);
    m_geoTotal = SIZE{total.x, total.y};
    m_geoWindow = m_pCanvas != nullptr;
}

void CTesvanView::ClientToImage(CPictureDoc* doc, PxImage* image, int* x, int* y) const
{
    if (!doc || !image)
        return;
    // The coordinates are replaced in place. At zoom 2, with the picture at 0 and scrolled by 50,
    // client x 150 gives (150 + 50 - 0) / 2 = 100. The result is not clamped and may lie outside
    // the picture.
    const double z = doc->m_fZoom == 0 ? 1.0 : double(doc->m_fZoom);
    const POINT s = ScrollPosition();
    *x = int((*x + s.x - m_rcImage.left) / z);
    *y = int((*y + s.y - m_rcImage.top) / z);
}

void CTesvanView::ViewToImage(int x, int y, int width, int height, int* outX, int* outY) const
{
    RECT image;
    POINT scroll;
    SIZE total;
    {
        // The geometry comes from the snapshot, so a worker can call this, unlike ClientToImage.
        // It scales by the extent instead of the zoom: with left 300, no scroll, extent 400 and
        // width 800, x 350 gives 50 / 400 * 800 = 100.
        std::lock_guard<std::mutex> lock(m_geometryLock);
        image = m_geoImage;
        scroll = m_geoScroll;
        total = m_geoTotal;
    }
    *outX = total.cx > 0 ? int(double(x - image.left + scroll.x) / total.cx * width) : 0;
    *outY = total.cy > 0 ? int(double(y - image.top + scroll.y) / total.cy * height) : 0;
}

void CTesvanView::RotatePoint(double angle, double* x, double* y, double cx, double cy)
{
    // acos(0) is a quarter turn, so t is the angle in radians, negated. With y pointing down, a
    // positive angle turns anticlockwise on screen: 90 degrees takes (10, 0) round the origin to
    // (0, -10).
    const double t = std::acos(0.0) * angle * (-1.0 / 90.0);
    const double dx = *x - cx, dy = *y - cy;
    *x = cx + dx * std::cos(t) - dy * std::sin(t);
    *y = cy + dx * std::sin(t) + dy * std::cos(t);
}

bool CTesvanView::PtInScaledRect(double zoom, int dx, int dy, RECT r, RECT* out, POINT pt)
{
    *out = RECT{LONG(r.left * zoom) + dx, LONG(r.top * zoom) + dy, LONG(r.right * zoom) + dx,
                LONG(r.bottom * zoom) + dy};
    return PtInRectangle(*out, pt);
}

RECT CTesvanView::LayerClientRect(PxImage* layer, bool scaleSize) const
{
    RECT r;
    layer->GetLayerRect(r, false, scaleSize);
    const POINT s = ScrollPosition();
    OffsetRectBy(r, m_rcImage.left - s.x, m_rcImage.top - s.y);
    return r;
}

PxImage* CTesvanView::SelectedPixelLayer() const
{
    PxImage* image = GetImage();
    if (!image)
        return nullptr;
    const long sel = image->GetSelLayerID();
    if (sel < 0 || sel >= image->GetNumLayers())
        return nullptr;
    PxImage* layer = image->GetLayer(sel);
    return layer && layer->IsValid() ? layer : nullptr;
}

void CTesvanView::TrackSelectedLayer()
{
    PxImage* layer = SelectedPixelLayer();
    if (!layer)
        return;
    RECT r = LayerClientRect(layer);
    m_rcSelectedLayer = r;
    m_tracker.m_rect = r;
    m_tracker.m_rectAspect = r;
    m_tracker.m_bKeepAspect = TRUE;
}

BOOL CTesvanView::SetImageSelection(CPictureDoc* doc, const RECT* r)
{
    if (!doc || !doc->m_pImage)
        return FALSE;
    PxImage* image = doc->m_pImage;
    int l = r->left, t = r->top, rr = r->right, b = r->bottom;
    ClientToImage(doc, image, &l, &t);
    ClientToImage(doc, image, &rr, &b);
    // The selection counts rows from the bottom, so y is flipped: in a picture 100 high, row 10
    // from the top becomes 89. That leaves top larger than bottom in the rectangle handed on.
    const long h = long(image->GetHeight());
    image->SelectionClear();
    image->SelectionAddRect(RECT{l, LONG(h - t - 1), rr, LONG(h - b - 1)}, 255);
    return TRUE;
}

int CTesvanView::HitTestLayerPixel(int x, int y, int l, int t, int r, int b, PxImage* layer)
{
    CTesvanDoc* doc = GetDocument();
    if (r - l <= 0 || b - t <= 0 || !layer || !layer->IsValid() || !doc)
        return 0;
    // A layer with a path is tested against the path first, so a click in its box but outside the
    // shape is a miss.
    if (layer->GetPathPointCount() > 1) {
        doc->TimeOperation(0);
        bool inside = layer->PathHitTest(x, y, l, t);
        doc->TimeOperation(1);
        if (!inside)
            return 0;
    }
    if (!layer->AlphaIsValid())
        return 255;
    const double w = layer->GetWidth(), h = layer->GetHeight();
    doc->TimeOperation(0);
    // Maps the click to the layer's own pixels, with y from the bottom. For a layer of 100 by 50
    // shown at 200 by 100 from (0, 0), the click (50, 0) reads column 25 and row 0.5 * 99, cut to
    // 49, the top row.
    int a = layer->AlphaGet(long((x - l) * (w / (r - l))), long(h / (b - t) * (b - y - 1)));
    doc->TimeOperation(1);
    return a;
}

bool CTesvanView::DeleteLayer(int index)
{
    CTesvanDoc* doc = GetDocument();
    PxImage* image = GetImage();
    if (!doc || !image || index < 0 || index >= image->GetNumLayers() || !CanEdit())
        return false;
    PxImage* layer = image->GetLayer(index);
    if (!layer || !layer->IsValid() || index == image->GetFrameLayer())
        return false;
    // The undo state is taken after the last refusal and before the first change, so a refused
    // call leaves no empty step.
    doc->PushUndo();
    // Layers above the deleted one move down by one, so the frame's index follows: frame 3 becomes
    // 2 when layer 1 is deleted. Deleting the frame layer itself was refused above.
    if (image->GetFrameLayer() >= 0 && image->GetFrameLayer() > index)
        image->SetFrameLayer(image->GetFrameLayer() - 1);
    image->LayerDelete(index);
    image->SetSelLayerID(-1);
    m_tracker.m_rect = RECT{};
    Redraw();
    return true;
}

bool CTesvanView::CanEdit() const
{
    // Nothing changes the design while a job holds the picture.
    CTesvanDoc* doc = GetDocument();
    return doc && doc->m_pImage && !doc->IsBusy() && !IsJobRunning(doc);
}

// ---- The document's updates ----

void CTesvanView::OnUpdate(wxView*, wxObject* hintObject)
{
    if (s_gifFrames.redraw)
        s_gifFrames.redraw(this);
    CTesvanDoc* doc = GetDocument();
    PxImage* image = GetImage();
    const int hint = GetViewHint(hintObject);
    if (doc && image) {
        const double z = doc->m_fZoom == 0 ? 1.0 : double(doc->m_fZoom);
        const long nw = long(image->GetWidth() * z), nh = long(image->GetHeight() * z);
        if (hint == HINT_IMAGE_REPLACED) {
            // Position and old extent are read before SetScrollExtent, which overwrites
            // m_totalSize.
            const POINT s = ScrollPosition();
            const wxSize old(m_totalSize.cx, m_totalSize.cy);
            SetScrollExtent(nw, nh);
            if (old.x != 0 && old.y != 0) {
                const SIZE c = ClientSize();
                auto carry = [](long pos, long client, long extent, long oldExtent) -> long {
                    // Keeps the point at the middle of the window in place across a size change.
                    // With client 400, an extent going from 1000 to 2000 and position 100: (100 +
                    // 200) * 2 - 200 = 400. A picture that fitted before and no longer does starts
                    // out centred, at (extent - client) / 2.
                    if (client >= extent)
                        return 0;
                    if (pos != 0 || client < oldExtent) {
                        const long half = client / 2;
                        return long((pos + half) * double(extent) / oldExtent) - half;
                    }
                    return (extent - client) / 2;
                };
                ScrollToPosition(carry(s.x, c.cx, nw, old.x), carry(s.y, c.cy, nh, old.y));
            }
            RECT r;
            GetImageRect(&r, doc, true);
            // A selected layer without pixels (a text layer) keeps the rectangle it has.
            const long sel = image->GetSelLayerID();
            if (sel >= 0 && sel < image->GetNumLayers())
                TrackSelectedLayer();
            else
                m_tracker.m_rect = RECT{};
            if (!image->SelectionIsValid())
                m_antsTimer.Stop();
            image->SetJpegQuality(DocApp()->m_nJpegQuality);
            if (s_panels.textPanelPictureReplaced)
                s_panels.textPanelPictureReplaced(this);
        } else {
            // Other hints keep the scroll position and the selection rectangle as they are; only
            // the extent follows the zoom.
            SetScrollExtent(nw, nh);
        }
    }
    m_rcSelectedLayer = RECT{};
    Redraw();
}

void CTesvanView::ResetSelection()
{
    m_tracker.m_rect = RECT{};
    RECT r;
    GetImageRect(&r, nullptr, true);
}

RECT CTesvanView::GetImageRect()
{
    // On the main thread the rectangle is worked out afresh; a worker gets the last snapshot, as
    // it must not touch the window. r starts as the cached value because GetImageRect can return
    // without writing it.
    if (wxThread::IsMain()) {
        RECT r = m_rcImage;
        GetImageRect(&r, nullptr, true);
        return r;
    }
    std::lock_guard<std::mutex> lock(m_geometryLock);
    return m_geoImage;
}

RECT CTesvanView::GetCachedImageRect()
{
    if (wxThread::IsMain())
        return m_rcImage;
    std::lock_guard<std::mutex> lock(m_geometryLock);
    return m_geoImage;
}

SIZE CTesvanView::GetScrollExtent() const
{
    std::lock_guard<std::mutex> lock(m_geometryLock);
    return m_geoTotal;
}

RECT CTesvanView::GetSelectionRect() const
{
    return m_tracker.m_rect;
}

void CTesvanView::SetSelectionRect(const RECT& rect)
{
    m_tracker.m_rect = rect;
    SetImageSelection(GetDocument(), &rect);
    Redraw();
}

POINT CTesvanView::GetScrollPosition() const
{
    std::lock_guard<std::mutex> lock(m_geometryLock);
    return m_geoScroll;
}

POINT CTesvanView::ViewToImage(POINT p) const
{
    PxImage* image = GetImage();
    if (!image)
        return p;
    int x = 0, y = 0;
    ViewToImage(p.x, p.y, int(image->GetWidth()), int(image->GetHeight()), &x, &y);
    return POINT{x, y};
}

bool CTesvanView::HasWindow() const
{
    std::lock_guard<std::mutex> lock(m_geometryLock);
    return m_geoWindow;
}

// ---- Compositing ----

CompositorDoc CTesvanView::SceneOfDocument() const
{
    CTesvanDoc* doc = GetDocument();
    return doc ? doc->Scene() : CompositorDoc{};
}

CompositorView CTesvanView::SceneOfView()
{
    CompositorView v;
    v.rcImage = m_rcImage;
    v.scroll = ScrollPosition();
    v.client = ClientSize();
    const wxSize total(m_totalSize.cx, m_totalSize.cy);
    v.total = SIZE{total.x, total.y};
    // The view description holds pointers into this object, so it is to be used at once and not
    // kept.
    v.pSelection = &m_tracker.m_rect;
    v.pTracker = &m_tracker;
    v.bTextPanelVisible = s_isTextPanelVisible && s_isTextPanelVisible();
    v.pTemplateLogo = s_pTemplateLogo;
    return v;
}

void CTesvanView::DrawLayers(GdiCanvas& dc, bool unzoomed, double scale, int dx, int dy, int mode, RECT* clip,
                             bool plain)
{
    CTesvanDoc* doc = GetDocument();
    if (!doc)
        return;
    // Waits for a job that holds the picture, whereas ComposeFrame gives up at once. The mutex is
    // recursive, so a caller that already holds it can draw.
    std::lock_guard<std::recursive_mutex> lock(doc->m_jobMutex);
    if (doc->m_fZoom == 0)
        doc->m_fZoom = 1.0f;
    if (!unzoomed)
        GetImageRect(&m_rcImage, doc, true);
    CompositorDoc scene = SceneOfDocument();
    CompositorView view = SceneOfView();
    DrawLayersArgs args{unzoomed, scale, dx, dy, mode, clip, plain};
    CLayerCompositor(scene, view).DrawLayers(dc, args);
}

bool CTesvanView::FlattenToImage(PxImage* target, bool noBackground, double scale, int mode)
{
    CTesvanDoc* doc = GetDocument();
    if (!doc || !target)
        return false;
    std::lock_guard<std::recursive_mutex> lock(doc->m_jobMutex);
    CompositorDoc scene = SceneOfDocument();
    CompositorView view = SceneOfView();
    return CLayerCompositor(scene, view).FlattenToImage(target, noBackground, scale, mode);
}

bool CTesvanView::FlattenToImage(PxImage& target)
{
    return FlattenToImage(&target, false, 1.0, -1);
}

// The caller must have made m_frame at the client size. False means that the picture is held
// elsewhere: m_bDirty stays set, so a later paint tries again.
bool CTesvanView::ComposeFrame()
{
    CTesvanDoc* doc = GetDocument();
    if (!doc || !doc->m_pImage) {
        // With no picture the caches are dropped too, or they would keep pieces of the last one.
        m_frame->Clear(kSurroundColour);
        m_base.Forget();
        m_scaled.Clear();
        m_texts.Clear();
        m_bDirty = false;
        return true;
    }
    // Painting never waits for a job: while one holds the picture the last frame stays.
    std::unique_lock<std::recursive_mutex> lock(doc->m_jobMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    if (doc->m_fZoom == 0)
        doc->m_fZoom = 1.0f;
    GetImageRect(&m_rcImage, doc, true);
    CompositorDoc scene = SceneOfDocument();
    CompositorView view = SceneOfView();
    DrawLayersArgs args;
    args.base = &m_base;
    args.movedLayer = m_nMovedLayer;
    args.scaled = &m_scaled;
    args.texts = &m_texts;
    CLayerCompositor(scene, view).DrawLayers(*m_frame, args);
    m_nMovedLayer = -1;
    m_bDirty = false;
    return true;
}

void CTesvanView::TakeFramesOfHiddenView(const SIZE& client)
{
    CTesvanView* other = s_pLastPainter;
    // Canvases change hands only if their owner is hidden and its frame fits this client area
    // exactly; this saves allocating window-sized buffers when one view replaces another.
    if (!other || other == this || !other->m_frame || !other->m_pCanvas || other->m_pCanvas->IsShownOnScreen() ||
        other->m_frame->GetWidth() != client.cx || other->m_frame->GetHeight() != client.cy)
        return;
    m_frame = std::move(other->m_frame);
    m_screen = std::move(other->m_screen);
    m_base.TakeCanvas(other->m_base);
    other->m_bDirty = true;
    s_pLastPainter = nullptr;
    // What the other view drew is no frame of this picture.
    m_frame->Clear(kSurroundColour);
    m_bDirty = true;
}

void CTesvanView::NoteSelectedLayerMoved(bool frameWasCurrent)
{
    PxImage* image = GetImage();
    m_nMovedLayer = frameWasCurrent && image ? image->GetSelLayerID() : -1;
}

bool CTesvanView::SnapshotComposed(const RECT& client, PxImage& out)
{
    const SIZE size = ClientSize();
    const int w = int(client.right - client.left), h = int(client.bottom - client.top);
    if (size.cx <= 0 || size.cy <= 0 || w <= 0 || h <= 0)
        return false;
    // No paint needs to have happened: the frame is made and composed here if needed. If a job
    // holds the picture, the copy shows the last composed frame, or the bare surround when the
    // frame is new.
    if (!m_frame || m_frame->GetWidth() != size.cx || m_frame->GetHeight() != size.cy) {
        m_frame = std::make_unique<GdiCanvas>(int(size.cx), int(size.cy));
        m_frame->Clear(kSurroundColour);
        m_bDirty = true;
    }
    if (m_bDirty)
        ComposeFrame();
    GdiCanvas part(w, h);
    if (!part.IsValid())
        return false;
    part.Clear(kSurroundColour);
    // The rectangle may reach past the client area: only the part inside is copied.
    const int x0 = std::max(0, int(client.left)), y0 = std::max(0, int(client.top));
    const int x1 = std::min(m_frame->GetWidth(), int(client.right));
    const int y1 = std::min(m_frame->GetHeight(), int(client.bottom));
    // Rows are copied one by one because the two canvases can differ in stride; a pixel takes 4
    // bytes. With client.left at -10, x0 is 0 and the copy starts 10 pixels into the part.
    for (int y = y0; y < y1; ++y)
        if (x1 > x0)
            std::memcpy(part.GetBits() + size_t(y - client.top) * size_t(part.GetStride()) + size_t(x0 - client.left) * 4,
                        m_frame->GetBits() + size_t(y) * size_t(m_frame->GetStride()) + size_t(x0) * 4,
                        size_t(x1 - x0) * 4);
    // cairo must be told of pixels written straight to memory before the surface is used again.
    cairo_surface_mark_dirty(part.GetSurface());
    return out.CreateFromHBITMAP(&part);
}

void CTesvanView::OnDraw(wxDC* dc)
{
    if (dc)
        OnPaint(*dc);
}

void CTesvanView::OnPaint(wxDC& dc)
{
    // While the browser is shown the picture is not composed at all; m_bDirty stays as it is.
    if (s_isBrowserShown && s_isBrowserShown())
        return;
    const SIZE client = ClientSize();
    if (client.cx <= 0 || client.cy <= 0)
        return;
    if (!m_frame || m_frame->GetWidth() != client.cx || m_frame->GetHeight() != client.cy)
        TakeFramesOfHiddenView(client);
    if (!m_frame || m_frame->GetWidth() != client.cx || m_frame->GetHeight() != client.cy) {
        m_frame = std::make_unique<GdiCanvas>(int(client.cx), int(client.cy));
        m_frame->Clear(kSurroundColour);
        m_bDirty = true;
    }
    if (m_bDirty)
        ComposeFrame();
    s_pLastPainter = this;

    // Overlays go on a copy, so the composed frame stays for the next paint.
    GdiCanvas* shown = m_frame.get();
    CTesvanDoc* doc = GetDocument();
    const bool ants = doc && doc->m_nOutlinePoints > 2 && OutlineShowsAnts();
    const bool tool = HasToolOverlay();
    if (m_tracker.IsTracking() || ants || tool) {
        if (!m_screen || m_screen->GetWidth() != m_frame->GetWidth() || m_screen->GetHeight() != m_frame->GetHeight())
            m_screen = std::make_unique<GdiCanvas>(m_frame->GetWidth(), m_frame->GetHeight());
        std::memcpy(m_screen->GetBits(), m_frame->GetBits(), size_t(m_frame->GetStride()) * size_t(m_frame->GetHeight()));
        m_tracker.DrawDragOutline(m_screen.get());
        shown = m_screen.get();
        if (ants)
            DrawOutlineAnts(*shown);
        if (tool)
            DrawToolOverlay(*shown);
    }

    cairo_surface_t* surface = shown->GetSurface();
    cairo_surface_mark_dirty(surface);
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    if (cairo_t* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr) {
        cairo_save(cr);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    } else {
        wxImage image(shown->GetWidth(), shown->GetHeight(), false);
        unsigned char* out = image.GetData();
        for (int y = 0; y < shown->GetHeight(); ++y) {
            const uint8_t* row = shown->GetBits() + size_t(y) * size_t(shown->GetStride());
            for (int x = 0; x < shown->GetWidth(); ++x, out += 3) {
                // The canvas holds a pixel as blue, green, red and alpha bytes, while wxImage
                // wants red, green, blue.
                out[0] = row[4 * x + 2];
                out[1] = row[4 * x + 1];
                out[2] = row[4 * x];
            }
        }
        dc.DrawBitmap(wxBitmap(image), 0, 0);
    }
    PaintOverlays(dc);
}

void CTesvanView::DrawOutlineAnts(GdiCanvas& dc)
{
    // The marching ants: an open polyline at the zoom, less the scroll position, in dashes of
    // 4 white and 4 black pixels that move on by a pixel per tick.
    CTesvanDoc* doc = GetDocument();
    if (!doc || doc->m_nOutlinePoints <= 2)
        return;
    const double z = doc->m_fZoom == 0 ? 1.0 : double(doc->m_fZoom);
    const POINT s = ScrollPosition();
    // The counter runs from 1 to 8 along the line: 1 to 4 are white, 5 to 8 black. Starting it at
    // the phase shifts the pattern: with phase 3 the first pixel counts as 4, white, and the
    // second as 5, black. It is not reset between segments, so dashes run on round the corners.
    m_nDashCounter = m_nAntsPhase;
    for (int i = 1; i < doc->m_nOutlinePoints; ++i) {
        const POINT a = doc->m_pOutlinePoints[i - 1], b = doc->m_pOutlinePoints[i];
        const long x0 = long(a.x * z - s.x), y0 = long(a.y * z - s.y);
        const long x1 = long(b.x * z - s.x), y1 = long(b.y * z - s.y);
        // One pixel per step on the longer axis, so the line has no gaps; two equal points give n
        // = 0, and the loop with its division is skipped.
        const long n = std::max(std::labs(x1 - x0), std::labs(y1 - y0));
        for (long k = 0; k < n; ++k) {   // the end point is the next segment's first
            const long x = x0 + (x1 - x0) * k / n, y = y0 + (y1 - y0) * k / n;
            ++m_nDashCounter;
            if (x >= 0 && y >= 0 && x < dc.GetWidth() && y < dc.GetHeight())
                dc.SetPixel(x, y, m_nDashCounter > 4 ? RGB(0, 0, 0) : RGB(255, 255, 255));
            if (m_nDashCounter >= 8)
                m_nDashCounter = 0;
        }
    }
}

void CTesvanView::DrawTrackerInfo(const RECT* r)
{
    if (!GetDocument())
        return;
    m_infoRect = *r;
    m_bInfoShown = true;
    if (m_pCanvas)
        m_pCanvas->Refresh(false);
}

void CTesvanView::PaintOverlays(wxDC& dc)
{
    CTesvanDoc* doc = GetDocument();
    if (!m_bInfoShown || !m_tracker.IsTracking() || !doc)
        return;
    wxFont font(wxFontInfo(9).FaceName("WenQuanYi Zen Hei"));
    dc.SetFont(font);
    const int line = dc.GetCharHeight();
    const int width = dc.GetTextExtent(wxString::FromUTF8("顶点位置  ")).x;
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    // Three labels, each with a value line below it: label i stands on row 2i and its value on row
    // 2i + 1, six rows in all.
    dc.DrawRectangle(0, 0, width, 6 * line);
    dc.SetTextForeground(wxColour(GetRValue(kInfoTextColour), GetGValue(kInfoTextColour), GetBValue(kInfoTextColour)));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const double z = doc->m_fZoom == 0 ? 1.0 : double(doc->m_fZoom);
    const POINT s = ScrollPosition();
    const RECT& r = m_infoRect;
    char buf[3][64];
    std::snprintf(buf[0], sizeof buf[0], " (%d,%d)", int(r.left + s.x - m_rcImage.left), int(r.top + s.y - m_rcImage.top));
    // The size is turned back into picture pixels: 300 on screen at zoom 2 shows as 150.
    std::snprintf(buf[1], sizeof buf[1], " (%d,%d)", int(1 / z * RectWidth(r)), int(1 / z * RectHeight(r)));
    std::snprintf(buf[2], sizeof buf[2], " (%d,%d)", int(m_ptCursor.x), int(m_ptCursor.y));
    for (int i = 0; i < 3; ++i) {
        dc.DrawText(wxString::FromUTF8(kInfoTexts[i]), 0, 2 + 2 * i * line);
        dc.DrawText(buf[i], 0, 2 + (2 * i + 1) * line);
    }
}

// ---- Timers and jobs ----

void CTesvanView::OnTimer(int id)
{
    CTesvanDoc* doc = GetDocument();
    if (id == TIMER_JOB_POLL) {
        const long p = doc ? GetJobProgress(doc) : -1;
        // A negative progress ends the polling. 100 is left to the done message, which also puts
        // the result in place.
        if (p < 0)
            m_pollTimer.Stop();
        else if (p < 100)
            OnImageJobProgress(int(p));
        return;
    }
    // The phase runs from 0 to 7, matching the dash period of 8 pixels, so the ants wrap without a
    // jump.
    m_nAntsPhase = m_nAntsPhase >= 7 ? 0 : m_nAntsPhase + 1;
    if (doc && doc->m_nOutlinePoints > 2 && m_pCanvas)
        m_pCanvas->Refresh(false);
    if (id == TIMER_INITIAL)
        m_initialTimer.Stop();
}

void CTesvanView::OnImageJobStarted(bool showWaitWindow)
{
    CTesvanDoc* doc = GetDocument();
    if (doc && showWaitWindow)
        DocShell()->OpenWaitWindow(JobRunningProbe(doc));
    // No real percentage equals -1, so the first report of the new job gets through the repeat
    // test.
    m_nLastProgress = -1;
    if (!m_pollTimer.IsRunning())
        m_pollTimer.Start(JOB_PROGRESS_POLL_MS);
}

void CTesvanView::OnImageJobProgress(int percent)
{
    if (percent == m_nLastProgress)
        return;
    m_nLastProgress = percent;
    char text[32];
    std::snprintf(text, sizeof text, "%d %%", percent);
    DocShell()->SetStatusText(2, text);
    DocShell()->SetStatusProgress(percent);
}

void CTesvanView::OnImageJobDone()
{
    CTesvanDoc* doc = GetDocument();
    if (!doc)
        return;
    // The views are updated after the pending state and effect are applied, so that they draw the
    // final picture. Another job may be running by now; then the effect is not committed and
    // polling goes on.
    OnImageJobProgress(100);
    doc->ApplyPendingModified();
    // The last job was a kept live effect's final run: its result becomes the picture now.
    if (!IsJobRunning(doc))
        doc->CommitPendingEffect();
    doc->UpdateViews(HINT_IMAGE_REPLACED);
    doc->UpdateStatusBar();
    m_nLastProgress = -1;
    if (!IsJobRunning(doc))
        m_pollTimer.Stop();
}

void CTesvanView::PostJobMessage(unsigned message, int wParam)
{
    auto* event = new wxThreadEvent(wxEVT_THREAD, int(message));
    event->SetInt(wParam);
    // wxQueueEvent can be called from a worker and takes over the event, so it is not deleted
    // here. The canvas must exist: OnClose cancels the hosted jobs before it drops the canvas.
    wxQueueEvent(m_pCanvas, event);
}

void CTesvanView::PostJobStarted(bool showWaitWindow)
{
    PostJobMessage(WM_IMAGE_JOB_STARTED, showWaitWindow ? 1 : 0);
}

void CTesvanView::PostJobFailed(const std::string& text)
{
    auto* event = new wxThreadEvent(wxEVT_THREAD, int(WM_IMAGE_JOB_FAILED));
    event->SetString(wxString::FromUTF8(ChineseImageFailure(text)));
    wxQueueEvent(m_pCanvas, event);
}

void CTesvanView::PostJobDone()
{
    PostJobMessage(WM_IMAGE_JOB_DONE, 0);
}

void CTesvanView::PostPlayGif(PxImage* animation, int x, int y)
{
    // Dropped with the canvas's pending calls when the window goes first.
    CViewCanvas* canvas = m_pCanvas;
    // The animation is passed as a bare pointer, so it must still exist when the event loop gets
    // to the call. The view is looked up then, because it may have detached meanwhile.
    if (canvas)
        canvas->CallAfter([canvas, animation, x, y] {
            if (CTesvanView* view = canvas->GetView())
                view->PlayGifAt(animation, x, y);
        });
}

bool CTesvanView::IsControlDown()
{
    return m_bControlHeld;
}

// Undo and redo stay open while a kept effect's final run ends: they wait for it (the
// document's own checks refuse them while anything else holds the picture).
void CTesvanView::OnUndo(wxCommandEvent&)
{
    CTesvanDoc* doc = GetDocument();
    // CanUndo is asked again here, since the menu state may be out of date by the time the command
    // arrives.
    if (doc && doc->CanUndo())
        doc->Undo();
}

void CTesvanView::OnRedo(wxCommandEvent&)
{
    CTesvanDoc* doc = GetDocument();
    if (doc && doc->CanRedo())
        doc->Redo();
}

void CTesvanView::OnUpdateUndo(wxUpdateUIEvent& event)
{
    CTesvanDoc* doc = GetDocument();
    event.Enable(doc && doc->CanUndo());
}

void CTesvanView::OnUpdateRedo(wxUpdateUIEvent& event)
{
    CTesvanDoc* doc = GetDocument();
    event.Enable(doc && doc->CanRedo());
}

void CTesvanView::OnUpdateOutlineCommand(wxUpdateUIEvent& event)
{
    CTesvanDoc* doc = GetDocument();
    PxImage* image = GetImage();
    const long sel = image ? image->GetSelLayerID() : -1;
    // Needs a selected layer, a tracker rectangle that is not empty and an outline of at least 3
    // points.
    event.Enable(doc && image && sel >= 0 && sel < image->GetNumLayers() && !IsRectEmptyArea(m_tracker.m_rect) &&
                 doc->m_nOutlinePoints > 2);
}
