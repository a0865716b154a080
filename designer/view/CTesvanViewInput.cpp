// The picture view's input: keys and arrow nudges, the wheel, the mouse buttons and moves with
// picking, moving and resizing layers, panning and the crop rectangle, double clicks, the right
// button, the context menu, cursors and the status readout. The other mouse tools are in
// CTesvanViewTools.cpp, the outline and path tools in CTesvanViewPaths.cpp.
#include "CTesvanView.h"

#include "CTesvanDoc.h"
#include "PxImage.h"
#include "ViewToolGeometry.h"

#include <algorithm>
#include <vector>
#include <cstdio>
#include <cmath>
#include <cstring>

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/toplevel.h>

namespace {

// Handed to InflateRectBy for both directions, once per wheel event. ResizeSelectionWithWheel
// doubles it while Ctrl is held, so one event gives 5 or 10.
constexpr int kWheelStep = 5;
// Measured on the 0 to 255 alpha scale, so going from 255 to 0 takes 128 presses, the last one
// clamped.
constexpr int kTransparencyStep = 2;

POINT PointOf(const wxMouseEvent& event)
{
    return POINT{event.GetX(), event.GetY()};
}

// The index must lie in 0 to kCursorCount - 1, since the table is read unchecked. SetToolCursor
// calls this only after testing for a value of at least 0. The entries follow the tracker's own
// numbering: four diagonals, four straight edges, then two general sizing cursors.
wxStockCursor TrackerCursor(int index)
{
    static const wxStockCursor kTable[CImageTracker::kCursorCount] = {
        wxCURSOR_SIZENWSE, wxCURSOR_SIZENESW, wxCURSOR_SIZENWSE, wxCURSOR_SIZENESW, wxCURSOR_SIZENS,
        wxCURSOR_SIZEWE,   wxCURSOR_SIZENS,  wxCURSOR_SIZEWE,   wxCURSOR_SIZING,   wxCURSOR_SIZING};
    return kTable[index];
}

// A layer that has pixels fails the first test, even if it also holds text. The layer must not be
// null.
bool HasText(const PxImage* layer)
{
    return !layer->IsValid() && layer->GetTextInfo()->text[0] != 0;
}

}  // namespace

// ---- Keys ----

void CTesvanView::OnSetFocus()
{
    CTesvanDoc* doc = GetDocument();
    if (!doc)
        return;
    doc->UpdateStatusBar();
    // A click gives the focus too; the selection it makes must stay.
    if (doc->m_nToolMode != TOOL_CROP && !m_bLButtonDown && !m_tracker.IsTracking() && !m_bFocusByClick)
        m_tracker.m_rect = RECT{};
    // The flag excuses one focus gain from clearing the selection and is used up here;
    // OnLButtonDown sets it again on every press.
    m_bFocusByClick = false;
}

// Returns false and changes nothing when there is no document, no area or no permission to edit.
// True means that ApplyCrop was called, not that its outcome was checked.
bool CTesvanView::CropToSelection()
{
    CTesvanDoc* doc = GetDocument();
    RECT& sel = m_tracker.m_rect;
    if (!doc || IsRectEmptyArea(sel) || !CanEdit())
        return false;
    doc->ApplyCrop();
    // The frame was measured on the uncropped picture, so it is emptied after the crop. sel is a
    // reference, which means this clears the tracker's own rectangle.
    sel = RECT{};
    return true;
}

void CTesvanView::OnKeyDown(wxKeyEvent& event)
{
    m_bControlHeld = event.ControlDown();
    CTesvanDoc* doc = GetDocument();
    if (!doc) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    RECT& sel = m_tracker.m_rect;
    switch (key) {
    case WXK_ESCAPE:
        // Cancel comes before the clearing, so whatever rectangle it leaves in the tracker is
        // emptied as well.
        m_tracker.Cancel();
        sel = RECT{};
        Redraw();
        LeaveFullScreen();
        return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        CropToSelection();
        return;
    case WXK_DELETE:
        if (doc->m_pImage)
            DeleteLayer(int(doc->m_pImage->GetSelLayerID()));
        return;
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_UP:
    case WXK_DOWN:
        // With Ctrl the arrows are the layer-order accelerators of the menus; the scrolled
        // window would take them for scrolling, so the view hands them to the menus itself.
        if (event.ControlDown() && (key == WXK_UP || key == WXK_DOWN)) {
            const bool up = key == WXK_UP;
            // The same four numbers stand in the arrange submenu of OnContextMenu: 32977 to the
            // front, 32978 to the back, 32980 one up, 32979 one down. Change them in both places.
            // Ctrl with Left or Right does not come here and nudges as usual.
            PostFrameCommand(event.ShiftDown() ? (up ? 32977 : 32978) : (up ? 32980 : 32979));
            return;
        }
        NudgeSelection(key, event.ShiftDown());
        return;
    // '=' counts as plus only together with Shift, for keyboards that have both signs on one key.
    // Without Shift it breaks out of the switch and ends at event.Skip(), as do all five keys when
    // Ctrl or Alt is down.
    case '+':
    case '=':
    case '-':
    case WXK_NUMPAD_ADD:
    case WXK_NUMPAD_SUBTRACT:
        // The zoom accelerators have no modifier: the window with the focus gets them first.
        if (!event.ControlDown() && !event.AltDown() && (key != '=' || event.ShiftDown())) {
            PostFrameCommand(key == '-' || key == WXK_NUMPAD_SUBTRACT ? CMD_ZOOM_OUT : CMD_ZOOM_IN);
            return;
        }
        break;
    default:
        break;
    }
    if (key == 'D' && event.ControlDown()) {
        // The outline's point count, open flag, tool and timer are reset together; OnRButtonDown
        // does the same. Leaving the timer running would keep the animation ticking with no
        // outline to draw.
        doc->m_nOutlinePoints = 0;
        m_bOutlineOpen = FALSE;
        m_nOutlineTool = -1;
        m_antsTimer.Stop();
        Redraw();
        return;
    }
    if ((key == '[' || key == ']') && s_panels.retouchKey && s_panels.retouchKey(key))
        return;
    // Reached only when the optional retouchKey hook is unset or has returned false, so a retouch
    // panel that takes the bracket keys keeps them from changing the layer's opacity.
    if ((key == '[' || key == ']') && CanEdit()) {
        if (PxImage* layer = SelectedPixelLayer()) {
            if (!layer->AlphaIsValid())
                layer->AlphaCreate(255);
            const int step = key == '[' ? -kTransparencyStep : kTransparencyStep;
            // The clamp catches the odd ends of the scale: '[' at 1 would give -1 and stores 0,
            // ']' at 254 would give 256 and stores 255.
            layer->SetImageAlpha(std::clamp(layer->GetImageAlpha() + step, 0, 255));
            Redraw();
            return;
        }
    }
    // Skipping lets wxWidgets go on with its own handling, such as producing the character event;
    // a key that returned earlier is consumed.
    event.Skip();
}

// The command is queued, so the menu handler runs after the current key handler has returned.
// wxQueueEvent takes ownership of the new event. With no top window the command is silently
// dropped.
void CTesvanView::PostFrameCommand(int number)
{
    if (wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr)
        wxQueueEvent(top, new wxCommandEvent(wxEVT_MENU, MenuIdOf(number)));
}

// Works on one of three things: the scroll position when nothing is selected, a layer's position,
// or a path layer's points. The frame and the layer are changed together, so that the frame keeps
// lying on what it selects.
void CTesvanView::NudgeSelection(int key, bool shift)
{
    // Sampled before anything here touches the view, because NoteSelectedLayerMoved needs to know
    // whether the view was up to date before the move.
    const bool frameWasCurrent = !m_bDirty;
    CTesvanDoc* doc = GetDocument();
    RECT& sel = m_tracker.m_rect;
    if (IsRectEmptyArea(sel)) {
        // Without a selection the keys scroll: a page across, a line up, a page down.
        const POINT s = ScrollPosition();
        const SIZE c = ClientSize();
        switch (key) {
        case WXK_LEFT: ScrollToPosition(s.x - c.cx, s.y); break;
        case WXK_RIGHT: ScrollToPosition(s.x + c.cx, s.y); break;
        // A tenth of the client height, so a height of 600 scrolls by 60. The lower limit of 1
        // keeps the key working when the height is below 10.
        case WXK_UP: ScrollToPosition(s.x, s.y - std::max(1L, long(c.cy) / 10)); break;
        case WXK_DOWN: ScrollToPosition(s.x, s.y + c.cy); break;
        }
        return;
    }
    PxImage* image = doc->m_pImage;
    if (!image)
        return;
    int step = DocApp()->m_nNudgeStep;
    if (shift)
        step *= 2;
    // The move is tried on a copy. The tracker's frame stays as it was through the checks below,
    // and the path branch needs the old position for its offset.
    RECT n = sel;
    switch (key) {
    case WXK_LEFT: OffsetRectBy(n, -step, 0); break;
    case WXK_UP: OffsetRectBy(n, 0, -step); break;
    case WXK_RIGHT: OffsetRectBy(n, step, 0); break;
    case WXK_DOWN: OffsetRectBy(n, 0, step); break;
    }
    const int tool = doc->m_nToolMode;
    // The rectangles are equal when the configured step is 0. A crop frame is not moved by the
    // arrows at all.
    if (SameRect(n, sel) || tool == TOOL_CROP)
        return;
    if (tool != TOOL_SELECT && tool != TOOL_TEXT && tool != TOOL_PATH_SELECT) {
        doc->TimeOperation(1);
        OnUpdate(nullptr, nullptr);
        return;
    }
    const long index = image->GetSelLayerID();
    // The selected id is -1 when no layer is picked, so the range is tested before the lookup. A
    // frame left without a layer is cleared just below.
    PxImage* layer = index >= 0 && index < image->GetNumLayers() ? image->GetLayer(index) : nullptr;
    if (!layer) {
        sel = RECT{};
        OnUpdate(nullptr, nullptr);
        return;
    }
    if (!CanEdit())
        return;
    const POINT s = ScrollPosition();
    const wxSize total(m_totalSize.cx, m_totalSize.cy);
    // A text layer has no pixels, so its position is read back from the layer and shifted. The
    // shown width and height are passed on unchanged, which makes this a pure move without
    // rescaling.
    if (tool == TOOL_TEXT && !layer->IsValid()) {
        int l = 0, t = 0;
        layer->GetLeftTop(l, t);
        const PxImageInfo& info = layer->GetInfo();
        if (key == WXK_LEFT)
            l -= step;
        else if (key == WXK_RIGHT)
            l += step;
        else if (key == WXK_UP)
            t -= step;
        else
            t += step;
        layer->SetLeftTop(l, t, info.nShowWidth, info.nShowHeight);
        doc->SetModifiedFlag(true);
        sel = n;
        if (s_textLayerMoved)
            s_textLayerMoved(this, layer);
    } else if (tool != TOOL_PATH_SELECT) {
        // Both sizes are divisors in the conversion below.
        if (total.x <= 0 || total.y <= 0)
            return;
        // Turns the frame's corner from client into picture coordinates: add the scroll position,
        // take off the picture's origin, then scale. For a picture 1000 wide shown 500 wide, with
        // scroll 100, frame left 60 and origin 10, this gives 2 * (100 + 60 - 10) = 300.
        const int x = int(double(image->GetWidth()) / total.x * (s.x + n.left - m_rcImage.left));
        const int y = int(double(image->GetHeight()) / total.y * (s.y + n.top - m_rcImage.top));
        const PxImageInfo& info = layer->GetInfo();
        doc->TimeOperation(0);
        layer->SetLeftTop(x, y, info.nShowWidth, info.nShowHeight);
        doc->TimeOperation(1);
        doc->SetModifiedFlag(true);
        sel = NormalizedRect(n);
        if (s_textLayerMoved)
            s_textLayerMoved(this, layer);
        OnUpdate(nullptr, nullptr);
        NoteSelectedLayerMoved(frameWasCurrent);
        return;
    } else {
        const RECT old = sel;
        sel = NormalizedRect(n);
        const int type = layer->GetPathType();
        // These three shapes are defined by two corner points, so both are recomputed from the
        // moved frame. Any other path has its points shifted one by one.
        if (type == PXPATH_RECTANGLE || type == PXPATH_ELLIPSE || type == PXPATH_ROUNDRECT) {
            m_pathRect = n;
            // An unscrolled axis is measured from the picture's origin in the window, a scrolled
            // one from the scroll position. Unscrolled, with m_rcImage.left 50, a frame left of
            // 306 becomes 256; for a picture 1024 wide shown 512 wide the path point lands at 512.
            const long dy = s.y < 1 ? -m_rcImage.top : s.y, dx = s.x < 1 ? -m_rcImage.left : s.x;
            OffsetRectBy(m_pathRect, dx, dy);
            const double iw = RectWidth(m_rcImage), ih = RectHeight(m_rcImage);
            const double W = image->GetWidth(), H = image->GetHeight();
            if (iw > 0 && ih > 0) {
                layer->SetPathPoint(0, POINT{LONG(m_pathRect.left * (1 / iw) * W), LONG(m_pathRect.top * (1 / ih) * H)});
                layer->SetPathPoint(1, POINT{LONG(m_pathRect.right * (1 / iw) * W), LONG(m_pathRect.bottom * (1 / ih) * H)});
            }
            doc->m_nOutlinePoints = 0;
        } else {
            // The points are shifted in a copy, so SetPathPoints is not handed the layer's own
            // array as its source. The offset is the frame's movement: with a step of 5, the Right
            // key adds 5 to every x.
            std::vector<POINT> points(layer->GetPathPoints(), layer->GetPathPoints() + layer->GetPathPointCount());
            for (POINT& p : points) {
                p.x += n.left - old.left;
                p.y += n.top - old.top;
            }
            layer->SetPathPoints(points.data(), int(points.size()));
        }
        doc->TimeOperation(1);
        doc->SetModifiedFlag(true);
    }
    OnUpdate(nullptr, nullptr);
}

// ---- The wheel ----

void CTesvanView::OnMouseWheel(wxMouseEvent& event)
{
    m_bControlHeld = event.ControlDown();
    CTesvanDoc* doc = GetDocument();
    if (!doc || !doc->m_pImage || event.GetWheelRotation() == 0)
        return;
    // While an animation plays the wheel does nothing, neither zooming nor resizing. The event is
    // not skipped, so it does not scroll the window either.
    if (s_panels.isGifPlaying && s_panels.isGifPlaying(this))
        return;
    // Only the sign of the rotation counts: a large rotation reported in one event is still a
    // single step.
    const bool forward = event.GetWheelRotation() > 0;
    if (IsRectEmptyArea(m_tracker.m_rect))
        ZoomWithWheel(forward, PointOf(event));
    else
        ResizeSelectionWithWheel(forward, event.ControlDown());
}

void CTesvanView::ZoomWithWheel(bool in, POINT cursor)
{
    CTesvanDoc* doc = GetDocument();
    // At the zoom limit the method leaves before the scroll position is touched.
    if (in ? !doc->CanZoomIn() : !doc->CanZoomOut())
        return;
    // The picture point under the cursor stays under it.
    RECT before;
    GetImageRect(&before, doc, true);
    const POINT s = ScrollPosition();
    const double z0 = doc->GetZoom();
    // Example: with zoom 1, scroll 0, picture left 100 and cursor 300, px is 200. If zoom 2 brings
    // the picture's left to 0, the new scroll is 200 * 2 + 0 - 300 = 100, which puts point 200
    // under the cursor again.
    const double px = (cursor.x + s.x - before.left) / z0, py = (cursor.y + s.y - before.top) / z0;
    if (in)
        doc->OnZoomIn();
    else
        doc->OnZoomOut();
    RECT after;
    // The rectangle has to be fetched again, because the picture's origin in the window can change
    // with its size.
    GetImageRect(&after, doc, true);
    const double z1 = doc->GetZoom();
    ScrollToPosition(long(std::lround(px * z1 + after.left - cursor.x)),
                     long(std::lround(py * z1 + after.top - cursor.y)));
}

void CTesvanView::ResizeSelectionWithWheel(bool grow, bool ctrl)
{
    const int d = (ctrl ? 2 : 1) * kWheelStep * (grow ? 1 : -1);
    InflateRectBy(m_tracker.m_rect, d, d);
    // Without an editable pixel layer only the frame changes size; the picture is left alone.
    if (SelectedPixelLayer() && CanEdit()) {
        ApplySelectionToLayer(CImageTracker::hitBottomRight);
        // ApplySelectionToLayer already does this when it succeeds. It returns early when a job
        // holds the picture, and then this line still keeps both rectangles equal.
        m_rcSelectedLayer = m_tracker.m_rect;
    }
    Redraw();
}

// ---- Picking, moving and resizing layers ----

bool CTesvanView::PickSelectLayer(POINT pt)
{
    // A true result tells OnLButtonDown to start a tracker drag. False means that there is nothing
    // to drag, that a corner circle was pressed, or that the press went to the text tool.
    CTesvanDoc* doc = GetDocument();
    PxImage* image = doc->m_pImage;
    RECT& sel = m_tracker.m_rect;
    const bool hasSelection = !IsRectEmptyArea(sel);
    // A press on a corner circle leaves the layer and the frame as they are and starts no tracker
    // drag.
    if (hasSelection && CornerCircleAt(sel, pt))
        return false;
    const int hit = m_tracker.HitTest(pt);
    // A press on a resize handle belongs to the current layer, even where another layer lies under
    // the handle. The middle is excluded, since a press there may pick a different layer.
    if (hit >= 0 && hit != CImageTracker::hitMiddle)
        return SelectedPixelLayer() != nullptr;

    long picked = -1;
    // The selected layer is tried first, so it can be dragged even where a higher layer covers it.
    // This needs a frame that still matches the layer's rectangle and a press that hits the
    // layer's pixels.
    if (hasSelection) {
        if (PxImage* layer = SelectedPixelLayer()) {
            RECT r = LayerClientRect(layer);
            if (PtInRectangle(r, pt) && SameRect(r, sel) &&
                HitTestLayerPixel(pt.x, pt.y, r.left, r.top, r.right, r.bottom, layer))
                picked = image->GetSelLayerID();
        }
    }
    // Runs from the highest index down and ends at the first hit. Text layers are matched by their
    // rectangle, pixel layers also by HitTestLayerPixel; where that test fails, the search goes on
    // to the layers below.
    for (long i = image->GetNumLayers() - 1; picked < 0 && i >= 0; --i) {
        PxImage* layer = image->GetLayer(i);
        if (!layer)
            continue;
        if (HasText(layer)) {
            RECT r = LayerClientRect(layer, false);
            if (PtInRectangle(r, pt)) {
                // A text layer under the press: the text tool takes over.
                doc->m_nToolMode = TOOL_TEXT;
                ShowTextPanelFor(layer);
                TextPress(pt);
                return false;
            }
            continue;
        }
        if (!layer->IsValid() || i == image->GetFrameLayer())
            continue;
        RECT r = LayerClientRect(layer);
        if (PtInRectangle(r, pt) && HitTestLayerPixel(pt.x, pt.y, r.left, r.top, r.right, r.bottom, layer))
            picked = i;
    }
    if (picked < 0) {
        // A press that hits no layer drops the selection, including the remembered layer
        // rectangle.
        image->SetSelLayerID(-1);
        sel = RECT{};
        m_rcSelectedLayer = RECT{};
        return false;
    }
    image->SetSelLayerID(picked);
    RECT r = LayerClientRect(image->GetLayer(picked));
    // The frame, the remembered rectangle and the aspect reference all start out equal. The next
    // press compares the frame with the layer's rectangle to see whether it still fits.
    sel = r;
    m_rcSelectedLayer = r;
    m_tracker.m_rectAspect = r;
    m_tracker.m_bKeepAspect = TRUE;
    return true;
}

// Data runs from the frame to the layer and back: the frame is converted to a placement, the layer
// is placed, and the frame is then read back from it. The handle tells the conversion which part
// of the frame was dragged.
void CTesvanView::ApplySelectionToLayer(int handle)
{
    CTesvanDoc* doc = GetDocument();
    PxImage* layer = SelectedPixelLayer();
    if (!doc || !layer || !m_pCanvas)
        return;
    // The lock is only tried, so the window does not freeze while a job works on the picture. If
    // the job holds it, the layer stays where it was. The mutex is recursive, so a lock already
    // held by this thread is no obstacle.
    std::unique_lock<std::recursive_mutex> lock(doc->m_jobMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    PxImage* image = doc->m_pImage;
    LayerPlacement place;
    const SIZE picture{LONG(image->GetWidth()), LONG(image->GetHeight())};
    const SIZE pixels{LONG(layer->GetWidth()), LONG(layer->GetHeight())};
    if (!PlaceLayerFromSelection(m_tracker.m_rect, handle, doc->GetZoom(), m_rcImage, ScrollPosition(), m_totalSize,
                                 picture, pixels, &place))
        return;
    doc->TimeOperation(0);
    layer->SetLeftTop(place.left, place.top, place.width, place.height);
    doc->TimeOperation(1);
    doc->SetModifiedFlag(true);
    // Read back from the layer, so the frame shows the placement actually stored, including any
    // rounding to whole picture units.
    RECT r = LayerClientRect(layer);
    m_tracker.m_rect = r;
    m_rcSelectedLayer = r;
}

// ---- Mouse buttons and moves ----

void CTesvanView::OnLButtonDown(wxMouseEvent& event)
{
    m_bControlHeld = event.ControlDown();
    m_bLButtonDown = TRUE;
    // State from an earlier press is cleared before the first return, so an unfinished rotation
    // cannot carry over into this one.
    m_bRotateArmed = 0;
    m_nRotateCorner = 0;
    m_bDoubleClicked = 0;
    m_bFocusByClick = true;
    CTesvanDoc* doc = GetDocument();
    if (!doc || !doc->m_pImage || !m_pCanvas) {
        event.Skip();
        return;
    }
    if (s_panels.pointCartoonPanel)
        s_panels.pointCartoonPanel(doc);
    const POINT pt = PointOf(event);
    // The outline and path tools are asked first; when they take the press, the switch below is
    // not reached.
    if (PathToolPress(pt))
        return;
    switch (doc->m_nToolMode) {
    case TOOL_PAN:
        // Panning works from the press point and the scroll position at that moment, not from move
        // to move, so no error builds up during a long drag.
        m_ptPanStart = pt;
        m_ptPanScroll = ScrollPosition();
        if (!m_pCanvas->HasCapture())
            m_pCanvas->CaptureMouse();
        break;
    case TOOL_SELECT:
        if (!CanEdit())
            return;
        // The crop tool turns this on, so it must be turned off here for layers to be dragged
        // beyond the picture's edge.
        m_tracker.m_bKeepInside = 0;
        if (PickSelectLayer(pt)) {
            // Set before Track and taken back if no drag began. The second test asks IsTracking
            // because the first condition also fails when the canvas already has the capture.
            m_bTracking = 1;
            if (m_tracker.Track(pt, true) && !m_pCanvas->HasCapture())
                m_pCanvas->CaptureMouse();
            else if (!m_tracker.IsTracking())
                m_bTracking = 0;
        }
        Redraw();
        break;
    case TOOL_ZOOM:
        ZoomBoxPress(pt);
        break;
    case TOOL_TEXT:
        TextPress(pt);
        break;
    case TOOL_CROP: {
        RECT bound = m_rcImage;
        const POINT s = ScrollPosition();
        // The tracker works in client coordinates, so the scroll position is taken off: a picture
        // left of 0 scrolled by 120 gives a bound starting at -120.
        OffsetRectBy(bound, -s.x, -s.y);
        m_tracker.m_bKeepInside = 1;
        m_tracker.m_rectBound = bound;
        m_tracker.m_bKeepAspect = FALSE;
        // A press away from the frame starts a new rectangle; a press on it moves or resizes the
        // existing one.
        if (m_tracker.HitTest(pt) < 0)
            m_tracker.TrackRubberBand(pt, true);
        else
            m_tracker.Track(pt, true);
        if (!m_pCanvas->HasCapture())
            m_pCanvas->CaptureMouse();
        Redraw();
        break;
    }
    case TOOL_INSERT_DECORATION:
        InsertDecorationPress(pt, event);
        break;
    case TOOL_INSERT_PICTURE:
        InsertPicturePress(pt, event);
        break;
    case TOOL_PICK_SCREEN_COLOR:
        PickScreenColour();
        break;
    case TOOL_PICK_REVEAL_CENTER:
        PickEffectCentre(pt, CONTROL_REVEAL_SLIDER);
        break;
    case TOOL_PICK_FOCUS_CENTER:
        PickEffectCentre(pt, CONTROL_FOCUS_SLIDER);
        break;
    default:
        event.Skip();
        break;
    }
}

void CTesvanView::OnLButtonUp(wxMouseEvent& event)
{
    m_bLButtonDown = FALSE;
    // Copied before the reset because PathToolRelease needs it. OnLButtonDblClk sets the flag, so
    // this is the release that follows a double click.
    const bool doubleClicked = m_bDoubleClicked;
    m_bDoubleClicked = 0;
    CTesvanDoc* doc = GetDocument();
    const POINT pt = PointOf(event);
    // The capture is given back before any of the returns below, so no path through the release
    // can leave the mouse captured.
    if (m_pCanvas && m_pCanvas->HasCapture())
        m_pCanvas->ReleaseMouse();
    if (!doc || !doc->m_pImage) {
        event.Skip();
        return;
    }
    if (PathToolRelease(pt, doubleClicked))
        return;
    const int tool = doc->m_nToolMode;
    if (tool == TOOL_SELECT && m_bRotateArmed && RotateRelease())
        return;
    switch (tool) {
    case TOOL_BRUSH_REDEYE:
    case TOOL_BRUSH_SPOT:
    case TOOL_BRUSH_SMOOTH:
        ApplyRetouchBrush(pt.x, pt.y);
        return;
    case TOOL_ZOOM:
        if (m_bRubberBand)
            ZoomBoxRelease(pt);
        return;
    case TOOL_ZOOM_OUT:
        PostViewCommand(CMD_ZOOM_OUT);
        return;
    case TOOL_INSERT_LIST:
        InsertRandomListPicture(pt);
        return;
    default:
        break;
    }
    if (!m_tracker.IsTracking()) {
        m_bTextDrag = false;
        if (tool != TOOL_SELECT)
            event.Skip();
        return;
    }
    // Fetched before OnButtonUp ends the drag, since ApplySelectionToLayer needs the handle
    // afterwards.
    const int handle = m_tracker.GetTrackHandle();
    const bool changed = m_tracker.OnButtonUp(pt);
    m_bInfoShown = false;
    if (tool == TOOL_CROP) {
        // A rubber band can be drawn in any direction: from (200, 150) to (50, 40) it must become
        // left 50, top 40, right 200, bottom 150. Only then is it tested and given to the
        // document.
        m_tracker.m_rect = NormalizedRect(m_tracker.m_rect);
        if (IsRectEmptyArea(m_tracker.m_rect))
            m_tracker.m_rect = RECT{};
        else
            SetImageSelection(doc, &m_tracker.m_rect);
    } else if (m_bTextDrag) {
        TextRelease(changed);
    } else if (m_bTracking) {
        if (changed && CanEdit()) {
            // Sampled before the layer moves and the view is redrawn, for the same reason as in
            // NudgeSelection.
            const bool frameWasCurrent = !m_bDirty;
            ApplySelectionToLayer(handle);
            Redraw();
            NoteSelectedLayerMoved(frameWasCurrent);
            return;
        }
        if (!changed)
            m_bTracking = 0;
    }
    Redraw();
}

// When the capture is taken away in mid-drag, the button release may never arrive, so the drag
// state is cleared here. ReleaseMouse is not called, because the capture is already gone.
void CTesvanView::OnCaptureLost()
{
    m_tracker.Cancel();
    CTesvanDoc* doc = GetDocument();
    // A cancelled crop rubber band leaves no selection.
    if (doc && doc->m_nToolMode == TOOL_CROP && IsRectEmptyArea(m_tracker.m_rect))
        m_tracker.m_rect = RECT{};
    m_bLButtonDown = FALSE;
    m_bInfoShown = false;
    m_bTextDrag = false;
    m_bRubberBand = 0;
    Redraw();
}

void CTesvanView::OnMouseMove(wxMouseEvent& event)
{
    m_bControlHeld = event.ControlDown();
    const POINT pt = PointOf(event);
    m_ptCursor = pt;
    // During a drag the tracker takes every move; the cursor, the status readout and the tools are
    // left alone until it ends.
    if (m_tracker.IsTracking()) {
        m_tracker.OnMouseMove(pt);
        if (m_pCanvas)
            m_pCanvas->Refresh(false);
        return;
    }
    CTesvanDoc* doc = GetDocument();
    if (!doc || !doc->m_pImage) {
        event.Skip();
        return;
    }
    // Repairs the flags when the button was released where the view received no event.
    if (!event.LeftIsDown()) {
        m_bTracking = 0;
        m_bLButtonDown = FALSE;
    }
    SetToolCursor(wxPoint(pt.x, pt.y));
    if (FilterMouseMove())
        return;
    const int tool = doc->m_nToolMode;
    if (tool == TOOL_ZOOM && m_bRubberBand) {
        ZoomBoxMove(pt);
        return;
    }
    const bool overPicture = ShowStatusReadout(pt);
    // The path tools also see moves beside the picture; the tools in the switch react only over
    // it.
    if (PathToolMouseMove(pt, event.LeftIsDown(), overPicture) || !overPicture)
        return;
    switch (tool) {
    case TOOL_PAN:
        if (m_bLButtonDown && m_pCanvas) {
            const SIZE c = ClientSize();
            // Where the whole picture fits, the scroll stays 0. Otherwise the picture follows the
            // pointer: with a start scroll of 100, a press at 300 and the pointer at 250, the new
            // scroll is 150.
            const long x = c.cx >= m_totalSize.cx ? 0 : m_ptPanScroll.x + m_ptPanStart.x - pt.x;
            const long y = c.cy >= m_totalSize.cy ? 0 : m_ptPanScroll.y + m_ptPanStart.y - pt.y;
            ScrollToPosition(x, y);
        }
        break;
    case TOOL_SELECT:
        RotateMouseMove(pt, event.LeftIsDown());
        break;
    case TOOL_TEXT:
        if (!event.LeftIsDown())
            TextHover(pt);
        break;
    default:
        break;
    }
}

// Returns whether the point lies on the picture, which OnMouseMove uses to decide if the tools
// react. Beside the picture it also forgets the remembered layer rectangle and writes an empty
// text, clearing the old readout.
bool CTesvanView::ShowStatusReadout(POINT pt)
{
    CTesvanDoc* doc = GetDocument();
    PxImage* image = doc->m_pImage;
    if (doc->m_fZoom == 0)
        doc->m_fZoom = 1.0f;
    int x = pt.x, y = pt.y;
    ClientToImage(doc, image, &x, &y);
    const long w = long(image->GetWidth()), h = long(image->GetHeight());
    char text[160] = "";
    const bool inside = x >= 0 && y >= 0 && x < w && y < h;
    if (!inside) {
        m_rcSelectedLayer = RECT{};
    } else if (image->IsValid()) {
        // The pixels are read only while no job holds the picture.
        std::unique_lock<std::recursive_mutex> lock(doc->m_jobMutex, std::try_to_lock);
        if (lock.owns_lock()) {
            // The image's rows are counted from the bottom: in a picture 100 high, y 0 reads row
            // 99. The readout itself shows the y counted from the top.
            const long row = h - y - 1;
            RGBQUAD c = image->GetPixelColor(x, row, true);
            const int alpha = image->AlphaIsValid() ? image->AlphaGet(x, row) : c.rgbReserved;
            std::snprintf(text, sizeof text, "x: %d y: %d  idx: %d  RGBA: (%d, %d, %d, %d) ", x, y,
                          int(image->GetPixelIndex(x, row)), c.rgbRed, c.rgbGreen, c.rgbBlue, alpha);
        } else {
            std::snprintf(text, sizeof text, "x: %d y: %d  ", x, y);
        }
    } else {
        std::snprintf(text, sizeof text, "x: %d y: %d  ", x, y);
    }
    DocShell()->SetStatusText(0, text);
    return inside;
}

void CTesvanView::OnLButtonDblClk(wxMouseEvent& event)
{
    // Set before any return; the release that follows reads it and clears it.
    m_bDoubleClicked = 1;
    CTesvanDoc* doc = GetDocument();
    PxImage* image = doc ? doc->m_pImage : nullptr;
    if (!image) {
        event.Skip();
        return;
    }
    const POINT pt = PointOf(event);
    if (doc->m_nToolMode == TOOL_TEXT && s_loadTextLayer) {
        PickTextLayer(pt);
        return;
    }
    if (doc->m_nToolMode == TOOL_SELECT && CanEdit()) {
        // Searches from the top layer down and passes over the frame layer. The hit only changes
        // the selected id; the tracker's frame is not set here.
        for (long i = image->GetNumLayers() - 1; i >= 0; --i) {
            PxImage* layer = image->GetLayer(i);
            if (!layer || !layer->IsValid() || i == image->GetFrameLayer())
                continue;
            RECT r = LayerClientRect(layer);
            if (PtInRectangle(r, pt) && HitTestLayerPixel(pt.x, pt.y, r.left, r.top, r.right, r.bottom, layer)) {
                image->SetSelLayerID(i);
                Redraw();
                return;
            }
        }
        // Beside every layer, while the adjustment page shows, the double click applies it.
        if (DocShell()->GetResourcePage() == 1) {
            DocShell()->ApplyAdjustPanel();
            return;
        }
    } else if (doc->m_nToolMode == TOOL_CROP && RectWidth(m_tracker.m_rect) >= 1 &&
               RectHeight(m_tracker.m_rect) >= 1 && CanEdit()) {
        doc->ApplyCrop();
        m_tracker.m_rect = RECT{};
        return;
    }
    event.Skip();
}

// The caller must have checked that there is a picture and that s_loadTextLayer is set. The search
// runs from index 0 upwards, so where text blocks overlap the lowest index is taken, unlike in
// PickSelectLayer.
void CTesvanView::PickTextLayer(POINT pt)
{
    PxImage* image = GetImage();
    for (long i = 0; i < image->GetNumLayers(); ++i) {
        PxImage* layer = image->GetLayer(i);
        if (!layer || !HasText(layer))
            continue;
        // The text block's display size already carries the zoom it was drawn at.
        const RECT r = LayerClientRect(layer, false);
        if (!PtInRectangle(r, pt))
            continue;
        image->SetSelLayerID(i);
        m_tracker.m_rect = r;
        m_rcSelectedLayer = r;
        s_loadTextLayer(this, layer);
        OnUpdate(nullptr, nullptr);
        return;
    }
}

void CTesvanView::LeaveFullScreen()
{
    // Esc while the main window fills the screen leaves full-screen mode.
    auto* top = m_pCanvas ? dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(m_pCanvas)) : nullptr;
    // Leaving goes through the menu command, and only when the window is in full-screen mode,
    // since Esc is pressed for other reasons too.
    if (top && top->IsFullScreen())
        wxQueueEvent(top, new wxCommandEvent(wxEVT_MENU, MenuIdOf(CMD_FULL_SCREEN)));
}

void CTesvanView::OnRButtonDown(wxMouseEvent& event)
{
    CTesvanDoc* doc = GetDocument();
    if (m_tracker.IsTracking()) {
        m_tracker.Cancel();   // the right button cancels a drag, as Esc does
        if (m_pCanvas && m_pCanvas->HasCapture())
            m_pCanvas->ReleaseMouse();
        m_bInfoShown = false;
        Redraw();
        return;
    }
    if (!doc) {
        event.Skip();
        return;
    }
    // With no drag to cancel, the right button discards the outline in every tool mode, before the
    // zoom tool uses the same press to zoom out.
    doc->m_nOutlinePoints = 0;
    m_nAntsPhase = 0;
    m_bOutlineOpen = FALSE;
    m_nOutlineTool = -1;
    m_bRubberBand = 0;
    m_antsTimer.Stop();
    if (doc->m_nToolMode == TOOL_ZOOM) {
        if (doc->CanZoomOut())
            doc->OnZoomOut();
        return;
    }
    event.Skip();
}

void CTesvanView::OnContextMenu(const wxPoint& screen)
{
    CTesvanDoc* doc = GetDocument();
    // With the zoom tool the right button already zooms out, so no menu may open on top of that.
    if (!doc || doc->m_nToolMode == TOOL_ZOOM || DocShell()->GetResourcePage() == 1 || !m_pCanvas)
        return;
    struct Item {
        int number;
        const char* text;
    };
    static const Item kItems[] = {
        {33095, "添加图片水印"},       {33087, "添加相框模板"},     {33059, "更新图像"},
        {33043, "转换为GIF帧"},        {33093, "保存为图片水印"},   {32968, "复制图层"},
        {33014, "图层符合全部"},       {33066, "所有图层居中显示"}, {32855, "旋转90度(逆时针)"},
        {32856, "旋转90度(顺时针)"},   {32779, "旋转..."},          {32794, "调整大小..."},
        {32957, "背景转换为图层"},     {33017, "相框转换为图层"},   {33069, "图层转换相框"},
        {32966, "画布适应相框大小"},
    };
    static const Item kArrange[] = {{32977, "移到最前\tCtrl+Shift+↑"}, {32980, "上移一层\tCtrl+↑"},
                                    {32979, "下移一层\tCtrl+↓"}, {32978, "移到最后\tCtrl+Shift+↓"}};
    wxMenu menu;
    for (const Item& item : kItems)
        menu.Append(MenuIdOf(item.number), wxString::FromUTF8(item.text));
    // Made with new because AppendSubMenu passes its ownership to the outer menu, which deletes
    // it.
    auto* arrange = new wxMenu;
    for (const Item& item : kArrange)
        arrange->Append(MenuIdOf(item.number), wxString::FromUTF8(item.text));
    menu.AppendSubMenu(arrange, wxString::FromUTF8("排列"));
    // wxDefaultPosition means that the menu was asked for by keyboard; the mouse position then
    // stands in for it.
    wxPoint at = screen == wxDefaultPosition ? wxGetMousePosition() : screen;
    // PopupMenu returns only once the menu is closed, so the menu can live on the stack. It
    // expects coordinates relative to the window it is called on.
    GetFrame()->PopupMenu(&menu, GetFrame()->ScreenToClient(at));
}

void CTesvanView::SetToolCursor(const wxPoint& client)
{
    CTesvanDoc* doc = GetDocument();
    if (!doc || !m_pCanvas)
        return;
    const POINT pt{client.x, client.y};
    const int tracked = m_tracker.GetCursorIndex(pt);
    // Tools not named in the switch keep this null cursor, which makes SetCursor restore the
    // default one.
    wxCursor cursor = wxNullCursor;
    switch (doc->m_nToolMode) {
    case TOOL_PAN: cursor = wxCursor(wxCURSOR_HAND); break;
    case TOOL_SELECT:
    case TOOL_PATH_SELECT:
    case TOOL_FRAME_INSETS: cursor = wxCursor(tracked >= 0 ? TrackerCursor(tracked) : wxCURSOR_ARROW); break;
    case TOOL_ZOOM:
    case TOOL_ZOOM_OUT: cursor = wxCursor(wxCURSOR_MAGNIFIER); break;
    case TOOL_TEXT: cursor = wxCursor(tracked >= 0 ? TrackerCursor(tracked) : wxCURSOR_IBEAM); break;
    case TOOL_CROP: cursor = wxCursor(tracked >= 0 ? TrackerCursor(tracked) : wxCURSOR_CROSS); break;
    case TOOL_PATH_LASSO:
        // More than a cursor choice: each call under the lasso also resets the open flag, and
        // OnMouseMove calls this on moves outside a tracker drag.
        m_bOutlineOpen = FALSE;
        cursor = wxCursor(wxCURSOR_PENCIL);
        break;
    case TOOL_FACE_OUTLINE:
    case TOOL_PATH_POLYGON: cursor = wxCursor(wxCURSOR_PENCIL); break;
    case TOOL_PATH_RECT:
    case TOOL_PATH_ELLIPSE:
    case TOOL_PATH_ROUNDRECT:
    case TOOL_PICK_REVEAL_CENTER:
    case TOOL_PICK_FOCUS_CENTER:
    case TOOL_PICK_SCREEN_COLOR: cursor = wxCursor(wxCURSOR_CROSS); break;
    case TOOL_BRUSH_REDEYE:
    case TOOL_BRUSH_SPOT:
    case TOOL_BRUSH_SMOOTH: cursor = m_brushCursor; break;
    default: break;
    }
    m_pCanvas->SetCursor(cursor);
}

void CTesvanView::UpdateTipText(const wxString& text)
{
    if (m_pCanvas)
        m_pCanvas->SetToolTip(text);
}
