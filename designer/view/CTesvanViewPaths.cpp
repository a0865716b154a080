// The picture view's outline and path tools: the face outline and the polygon clicked point by
// point, the free-hand lasso, rectangle, ellipse and rounded-rectangle placeholders dragged as
// a rubber band, moving and resizing a placeholder's path with the tracker, and the border
// handles of a photo frame. Their rubber lines and bands are drawn inverted over the canvas.
#include "CTesvanView.h"

#include "CTesvanDoc.h"
#include "InvertedLine.h"
#include "PxImage.h"
#include "ViewPathGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// Measured in picture pixels: MakePlaceholderLayer stores it unscaled on the layer, while the
// rubber band multiplies it by the zoom. At zoom 0.5 the 50 is drawn as 25.
int g_nTemplateCornerRadius = 50;

namespace {

// The lasso stops growing at this many points; one more closes it.
constexpr int kLassoPointLimit = 2998;
// A polygon holds what a path holds, less the point that closes it.
constexpr int kPolygonPointLimit = std::min(MAX_OUTLINE_POINTS, PXPATH_MAX_POINTS) - 1;

// ShapeRelease hands the tool number straight to MakePlaceholderLayer as the path type, which
// IsShapePath then tests. The code therefore relies on these three tool values being equal to the
// matching PXPATH values.
bool IsShapeTool(int tool)
{
    return tool == TOOL_PATH_RECT || tool == TOOL_PATH_ELLIPSE || tool == TOOL_PATH_ROUNDRECT;
}

bool IsShapePath(int type)
{
    return type == PXPATH_RECTANGLE || type == PXPATH_ELLIPSE || type == PXPATH_ROUNDRECT;
}

// Shown over the first point when a click there closes the outline.
wxCursor CloseOutlineCursor()
{
    return wxCursor(wxCURSOR_BULLSEYE);
}

// A shape's outline inverted: drawn white on a black scratch canvas over its box, then every
// pixel it touched is inverted on the canvas.
template <class Draw>
void InvertOutline(GdiCanvas& dc, RECT box, Draw draw)
{
    // The callers pass the band as it was dragged, so after a drag up or to the left its right
    // edge is smaller than its left. The clipping below needs ordered edges.
    box = NormalizedRect(box);
    // Two pixels of margin keep the pen's line from being cut off where it runs on or just outside
    // the box edge.
    InflateRectBy(box, 2, 2);
    RECT client{0, 0, dc.GetWidth(), dc.GetHeight()};
    const long l = std::max(box.left, client.left), t = std::max(box.top, client.top);
    const long r = std::min(box.right, client.right), b = std::min(box.bottom, client.bottom);
    if (r <= l || b <= t)
        return;
    // Inverting a pixel twice restores it, so strokes that cross or overlap would leave gaps if
    // they were inverted directly. Collecting them on the scratch canvas first makes a pixel flip
    // once, however many strokes touched it. Clipping to the canvas also keeps the scratch small
    // when the box reaches far outside.
    GdiCanvas scratch(int(r - l), int(b - t));
    if (!scratch.IsValid())
        return;
    scratch.Clear(RGB(0, 0, 0));
    // With this origin the callback can draw in canvas coordinates: for a box clipped at l = 100,
    // canvas x 100 lands in scratch column 0. The origin goes back to 0 before the pixels are
    // read, since the loop subtracts l and t itself.
    scratch.SetOrigin(-l, -t);
    draw(scratch);
    scratch.SetOrigin(0, 0);
    for (long y = t; y < b; ++y)
        for (long x = l; x < r; ++x)
            if (scratch.GetPixel(x - l, y - t) != RGB(0, 0, 0))
                InvertPixel(dc, x, y);
}

}  // namespace

// ---- Dispatch ----

bool CTesvanView::IsPathTool(int tool) const
{
    switch (tool) {
    case TOOL_FACE_OUTLINE:
    case TOOL_PATH_LASSO:
    case TOOL_PATH_POLYGON:
    case TOOL_PATH_RECT:
    case TOOL_PATH_ELLIPSE:
    case TOOL_PATH_ROUNDRECT:
    case TOOL_PATH_SELECT:
    case TOOL_FRAME_INSETS: return true;
    default: return false;
    }
}

// True means that the press belonged to a path tool, even when a running job kept it from having
// any effect. The lasso takes no position here because its points come from the mouse moves that
// follow.
bool CTesvanView::PathToolPress(POINT pt)
{
    CTesvanDoc* doc = GetDocument();
    const int tool = doc->m_nToolMode;
    if (!IsPathTool(tool))
        return false;
    // Nothing changes the design or its outline while a job holds the picture.
    if (!CanEdit())
        return true;
    if (tool == TOOL_PATH_LASSO)
        LassoPress();
    else if (IsShapeTool(tool))
        ShapePress(pt);
    else if (tool == TOOL_PATH_SELECT)
        PathSelectPress(pt);
    else if (tool == TOOL_FRAME_INSETS)
        FrameInsetsPress(pt);
    return true;   // the face outline and the polygon act on the release
}

bool CTesvanView::PathToolRelease(POINT pt, bool doubleClicked)
{
    CTesvanDoc* doc = GetDocument();
    const int tool = doc->m_nToolMode;
    if (!IsPathTool(tool))
        return false;
    // Tracker and rubber-band drags are finished before the general CanEdit test further down. If
    // a job starts in the middle of a drag, the release must still end the tracking or the band;
    // the result is then dropped, as both branches ask CanEdit before they change the design.
    if (tool == TOOL_PATH_SELECT || tool == TOOL_FRAME_INSETS) {
        if (!m_tracker.IsTracking())
            return true;
        const bool changed = m_tracker.OnButtonUp(pt);
        m_bInfoShown = false;
        m_bTracking = 0;
        if (changed && CanEdit()) {
            if (tool == TOOL_PATH_SELECT)
                PathSelectChanged();
            else
                FrameInsetsChanged();
        }
        Redraw();
        return true;
    }
    if (IsShapeTool(tool)) {
        if (m_bRubberBand)
            ShapeRelease(pt);
        return true;
    }
    if (!CanEdit())
        return true;
    if (tool == TOOL_FACE_OUTLINE)
        FaceOutlineRelease(pt, doubleClicked);
    else if (tool == TOOL_PATH_POLYGON)
        PolygonRelease(pt, doubleClicked);
    else if (tool == TOOL_PATH_LASSO)
        LassoRelease();
    return true;
}

// The select and frame tools fall into the default and give false, although IsPathTool counts them
// as path tools. For the others the move counts as handled even when it had no effect.
bool CTesvanView::PathToolMouseMove(POINT pt, bool buttonDown, bool overPicture)
{
    CTesvanDoc* doc = GetDocument();
    switch (doc->m_nToolMode) {
    case TOOL_FACE_OUTLINE:
    case TOOL_PATH_POLYGON:
        // The hover is limited to the tool that began the outline, since the face outline and the
        // polygon share one point store but keep different coordinates in it.
        if (m_bOutlineOpen && !buttonDown && m_nOutlineTool == doc->m_nToolMode)
            OutlineHover(pt);
        return true;
    case TOOL_PATH_LASSO:
        if (buttonDown && m_bLButtonDown && overPicture && CanEdit())
            LassoMove(pt);
        return true;
    case TOOL_PATH_RECT:
    case TOOL_PATH_ELLIPSE:
    case TOOL_PATH_ROUNDRECT:
        if (m_bRubberBand)
            ShapeMove(pt);
        return true;
    default:
        return false;
    }
}

POINT CTesvanView::PictureOriginOnScreen() const
{
    // m_rcImage lies in document coordinates, so the scroll position is taken off to get client
    // pixels. With the image at 20 and a scroll of 120 the origin is -100, left of the window.
    const POINT s = ScrollPosition();
    return POINT{m_rcImage.left - s.x, m_rcImage.top - s.y};
}

// ---- The face outline and the polygon ----

void CTesvanView::FaceOutlineRelease(POINT pt, bool doubleClicked)
{
    CTesvanDoc* doc = GetDocument();
    // Face points are stored in image coordinates and turned back into screen positions when
    // needed, so they follow zoom and scroll. The polygon keeps client pixels until it is closed.
    const POINT p = ViewToImage(pt);
    m_ptRubberEnd = p;
    POINT* points = doc->m_pOutlinePoints;
    int& count = doc->m_nOutlinePoints;
    // An outline left open by another tool is discarded here, and this click becomes the first
    // point of a new one.
    if (!m_bOutlineOpen || m_nOutlineTool != TOOL_FACE_OUTLINE) {
        points[0] = p;
        count = 1;
        m_bOutlineOpen = TRUE;
        m_nOutlineTool = TOOL_FACE_OUTLINE;
        m_nAntsPhase = 0;
        Redraw();
        return;
    }
    const POINT first = OutlinePointOnScreen(points[0], doc->GetZoom(), m_rcImage, ScrollPosition());
    // Closing takes at least three points; with fewer, a double click is handled as an ordinary
    // click. Unlike the polygon, the face outline keeps its points after closing and does not
    // repeat the first one at the end.
    if (count > 2 && (InCentredCloseSquare(first, pt) || doubleClicked)) {
        m_bOutlineOpen = FALSE;
        doc->m_bShowOutline = 1;
        m_bDoubleClicked = 0;
        Redraw();
        return;
    }
    if (AppendDistinctPoint(points, count, MAX_OUTLINE_POINTS, p))
        Redraw();
}

void CTesvanView::PolygonRelease(POINT pt, bool doubleClicked)
{
    CTesvanDoc* doc = GetDocument();
    m_ptRubberEnd = pt;
    POINT* points = doc->m_pOutlinePoints;
    int& count = doc->m_nOutlinePoints;
    if (!m_bOutlineOpen || m_nOutlineTool != TOOL_PATH_POLYGON) {
        points[0] = pt;
        count = 1;
        m_bOutlineOpen = TRUE;
        m_nOutlineTool = TOOL_PATH_POLYGON;
        m_nAntsPhase = 0;
        Redraw();
        return;
    }
    if (count > 2 && (InCornerCloseSquare(points[0], pt) || doubleClicked)) {
        m_bOutlineOpen = FALSE;
        points[count++] = points[0];   // room is kept for it
        // The points were clicked in client pixels; the path holds picture pixels.
        PxImage* image = doc->m_pImage;
        // The conversion has to wait for the picture's size and uses the current scroll position.
        // The repeated first point goes through it too, so three clicked corners give a path of
        // four points.
        const SIZE picture{LONG(image->GetWidth()), LONG(image->GetHeight())};
        std::vector<POINT> path(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            path[size_t(i)] = ClientToPicturePixel(points[i], ScrollPosition(), m_rcImage, picture);
        MakePlaceholderLayer(PXPATH_POLYGON, path.data(), count);
        // The outline now lives in the new layer's path, so the working store is emptied.
        count = 0;
        m_bDoubleClicked = 0;
        Redraw();
        return;
    }
    if (AppendDistinctPoint(points, count, kPolygonPointLimit, pt))
        Redraw();
}

void CTesvanView::OutlineHover(POINT pt)
{
    CTesvanDoc* doc = GetDocument();
    const int count = doc->m_nOutlinePoints;
    if (count < 1 || !m_pCanvas)
        return;
    const bool face = doc->m_nToolMode == TOOL_FACE_OUTLINE;
    const POINT first = doc->m_pOutlinePoints[0];
    // These are the same squares that the release tests, and three points are its minimum as well,
    // so the closing cursor appears where a click would really close the outline.
    const bool overFirst =
        face ? InCentredCloseSquare(OutlinePointOnScreen(first, doc->GetZoom(), m_rcImage, ScrollPosition()), pt)
             : InCornerCloseSquare(first, pt);
    if (count >= 3 && overFirst)
        m_pCanvas->SetCursor(CloseOutlineCursor());
    // The rubber end must use the same coordinates as the stored points, because
    // DrawPathToolOverlay converts both in the same way.
    m_ptRubberEnd = face ? ViewToImage(pt) : pt;
    m_pCanvas->Refresh(false);
}

// ---- The lasso ----

void CTesvanView::LassoPress()
{
    CTesvanDoc* doc = GetDocument();
    // A lasso drag starts from an empty store, with the ants stopped until LassoRelease has closed
    // the outline. Setting m_nOutlineTool also matters to OutlineShowsAnts, which would otherwise
    // still see the clicked tool that came before.
    m_bOutlineOpen = FALSE;
    m_nOutlineTool = TOOL_PATH_LASSO;
    m_antsTimer.Stop();
    doc->m_nOutlinePoints = 0;
    m_nAntsPhase = 0;
    if (m_pCanvas)
        m_pCanvas->Refresh(false);
}

void CTesvanView::LassoMove(POINT pt)
{
    CTesvanDoc* doc = GetDocument();
    const double z = doc->GetZoom();
    const POINT s = ScrollPosition();
    int& count = doc->m_nOutlinePoints;
    // The store keeps one place for the point that closes the outline.
    if (count >= std::min(kLassoPointLimit, MAX_OUTLINE_POINTS - 1))
        return;
    doc->m_pOutlinePoints[count++] = POINT{LONG((pt.x + s.x) / z), LONG((pt.y + s.y) / z)};
    if (m_pCanvas)
        m_pCanvas->Refresh(false);
}

void CTesvanView::LassoRelease()
{
    CTesvanDoc* doc = GetDocument();
    int& count = doc->m_nOutlinePoints;
    // One or two points enclose no area, so they are left unclosed and the ants do not start.
    if (count >= 3) {
        doc->m_pOutlinePoints[count] = doc->m_pOutlinePoints[0];
        ++count;
        m_antsTimer.Start(ANTS_INTERVAL_MS);
    }
    Redraw();
}

// ---- Rectangle, ellipse and rounded-rectangle placeholders ----

void CTesvanView::ShapePress(POINT pt)
{
    m_antsTimer.Stop();
    // The pressed point stays as left and top for the whole drag, while ShapeMove changes right
    // and bottom. The rectangle may therefore be inverted until a user of it normalizes it.
    m_pathRect = RECT{pt.x, pt.y, pt.x, pt.y};
    // The capture keeps moves and the release coming when the cursor leaves the canvas. wxWidgets
    // does not allow a window to capture the mouse again while it holds it, hence the test.
    if (m_pCanvas && !m_pCanvas->HasCapture())
        m_pCanvas->CaptureMouse();
    m_bRubberBand = 1;
}

void CTesvanView::ShapeMove(POINT pt)
{
    // The band stays on the picture.
    const POINT o = PictureOriginOnScreen();
    const long w = RectWidth(m_rcImage), h = RectHeight(m_rcImage);
    // std::clamp needs a low bound no greater than the high one, which an empty image rectangle
    // would break. With an origin of 10 and a width of 200, x is held between 10 and 209, the last
    // picture column.
    if (w > 0 && h > 0) {
        pt.x = std::clamp(pt.x, o.x, LONG(o.x + w - 1));
        pt.y = std::clamp(pt.y, o.y, LONG(o.y + h - 1));
    }
    m_pathRect.right = pt.x;
    m_pathRect.bottom = pt.y;
    if (m_pCanvas)
        m_pCanvas->Refresh(false);
}

void CTesvanView::ShapeRelease(POINT pt)
{
    // The band is switched off before any test, so the final redraw removes it even when no layer
    // is made. A release outside the visible picture rectangle cancels the shape.
    m_bRubberBand = 0;
    CTesvanDoc* doc = GetDocument();
    const POINT o = PictureOriginOnScreen();
    const RECT shown{o.x, o.y, LONG(o.x + RectWidth(m_rcImage)), LONG(o.y + RectHeight(m_rcImage))};
    if (PtInRectangle(shown, pt) && CanEdit()) {
        PxImage* image = doc->m_pImage;
        const SIZE picture{LONG(image->GetWidth()), LONG(image->GetHeight())};
        const POINT s = ScrollPosition();
        const POINT corners[2] = {ClientToPicturePixel(POINT{m_pathRect.left, m_pathRect.top}, s, m_rcImage, picture),
                                  ClientToPicturePixel(pt, s, m_rcImage, picture)};
        MakePlaceholderLayer(doc->m_nToolMode, corners, 2);
        doc->m_nOutlinePoints = 0;
    }
    Redraw();
}

// Inserts a layer at the selection, gives it the path and selects it. The result is null when the
// layer could not be created. Points beyond PXPATH_MAX_POINTS are cut off.
PxImage* CTesvanView::MakePlaceholderLayer(int type, const POINT* points, int count)
{
    CTesvanDoc* doc = GetDocument();
    PxImage* image = doc->m_pImage;
    const long layers = image->GetNumLayers();
    const long selected = image->GetSelLayerID();
    // With three layers and layer 1 selected, the new layer gets index 1; with nothing selected it
    // gets index 3, on top of the stack.
    const long index = selected >= 0 && selected < layers ? selected : layers;
    // The undo step must be taken before the stack changes. If the creation fails it is dropped
    // again, so that undo has no step that does nothing.
    doc->PushUndo();
    if (!image->LayerCreate(index)) {
        doc->DropLastUndo();
        return nullptr;
    }
    // The frame layer keeps its layer when the new one goes below it.
    const long frame = image->GetFrameLayer();
    if (frame >= index)
        image->SetFrameLayer(frame + 1);
    image->SetSelLayerID(index);
    PxImage* layer = image->GetLayer(index);
    layer->SetPathType(type);
    if (IsShapePath(type))
        layer->SetCornerRadius(g_nTemplateCornerRadius);
    layer->SetShowZoom(doc->GetZoom());
    layer->SetPathPoints(points, std::min(count, PXPATH_MAX_POINTS));
    return layer;
}

// ---- Moving and resizing a placeholder's path ----

PxImage* CTesvanView::SelectedAnyLayer() const
{
    PxImage* image = GetImage();
    if (!image)
        return nullptr;
    const long sel = image->GetSelLayerID();
    return sel >= 0 && sel < image->GetNumLayers() ? image->GetLayer(sel) : nullptr;
}

// Gives the path's bounding box in client pixels. With a hit point it succeeds only if the point
// lies in the region itself, so a click in the empty corner of an ellipse's box is a miss. On
// failure the box is left as it was.
bool CTesvanView::PathBoxOnScreen(PxImage* layer, RECT* box, const POINT* hit) const
{
    GdiRegion region;
    if (!layer || !layer->PathToRegion(region, m_rcImage.left, m_rcImage.top, false) || region.IsEmpty())
        return false;
    // The region lies in document coordinates: client plus scroll.
    const POINT s = ScrollPosition();
    if (hit && !region.Contains(hit->x + s.x, hit->y + s.y))
        return false;
    *box = region.GetBox();
    OffsetRectBy(*box, -s.x, -s.y);
    return true;
}

void CTesvanView::PathSelectPress(POINT pt)
{
    PxImage* image = GetImage();
    // This is a reference, so assigning to it moves the tracker's own rectangle.
    RECT& sel = m_tracker.m_rect;
    PxImage* selected = SelectedAnyLayer();
    RECT box;
    // A press inside the selected path keeps that layer, even if another one lies over it, and
    // goes straight to tracking.
    if (!IsRectEmptyArea(sel) && selected && PathBoxOnScreen(selected, &box, &pt)) {
        m_rcSelectedLayer = box;
    } else {
        const int hit = m_tracker.HitTest(pt);
        // The middle of the tracker's box counts as a miss here, because the test above has
        // already shown that the point is outside the selected path. Another layer can so be
        // picked through an empty corner of the box. The outer handles go on to resize.
        if (hit < 0 || hit == CImageTracker::hitMiddle) {
            long picked = -1;
            // The search runs from the highest index down, so the topmost path under the cursor
            // wins. The frame layer is passed over.
            for (long i = image->GetNumLayers() - 1; i >= 0 && picked < 0; --i)
                if (i != image->GetFrameLayer() && PathBoxOnScreen(image->GetLayer(i), &box, &pt))
                    picked = i;
            if (picked < 0) {
                image->SetSelLayerID(-1);
                sel = RECT{};
                m_rcSelectedLayer = RECT{};
                Redraw();
                return;
            }
            image->SetSelLayerID(picked);
            m_rcSelectedLayer = box;
            sel = NormalizedRect(box);
            m_tracker.m_rectAspect = sel;
            m_tracker.m_bKeepAspect = TRUE;
        } else if (!selected) {
            return;
        }
    }
    // PathSelectChanged measures the move from this rectangle, so it has to be saved before the
    // tracker starts to alter its own.
    m_rcTrackStart = sel;
    m_tracker.m_bKeepInside = 0;
    m_bTracking = 1;
    if (m_tracker.Track(pt, true)) {
        if (m_pCanvas && !m_pCanvas->HasCapture())
            m_pCanvas->CaptureMouse();
    } else {
        m_bTracking = 0;
    }
    Redraw();
}

void CTesvanView::PathSelectChanged()
{
    CTesvanDoc* doc = GetDocument();
    PxImage* layer = SelectedAnyLayer();
    if (!layer)
        return;
    // The window's thread must not wait for a running job. If the job holds the mutex, the drag is
    // given up and the layer keeps its old path.
    std::unique_lock<std::recursive_mutex> lock(doc->m_jobMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    const RECT n = m_tracker.m_rect;
    doc->TimeOperation(0);
    // A shape is defined by two corners, so writing both covers a move as well as a resize. Other
    // paths are shifted as a whole by the travel of the top left corner: from 100 to 150 on screen
    // at zoom 2 adds 25 to x.
    if (IsShapePath(layer->GetPathType())) {
        PxImage* image = doc->m_pImage;
        const SIZE picture{LONG(image->GetWidth()), LONG(image->GetHeight())};
        const POINT s = ScrollPosition();
        m_pathRect = n;
        layer->SetPathPoint(0, ClientToPicturePixel(POINT{n.left, n.top}, s, m_rcImage, picture));
        layer->SetPathPoint(1, ClientToPicturePixel(POINT{n.right, n.bottom}, s, m_rcImage, picture));
        doc->m_nOutlinePoints = 0;
    } else {
        const double z = doc->GetZoom();
        const LONG dx = LONG((n.left - m_rcTrackStart.left) / z), dy = LONG((n.top - m_rcTrackStart.top) / z);
        std::vector<POINT> points(layer->GetPathPoints(), layer->GetPathPoints() + layer->GetPathPointCount());
        for (POINT& p : points) {
            p.x += dx;
            p.y += dy;
        }
        layer->SetPathPoints(points.data(), int(points.size()));
    }
    doc->TimeOperation(1);
    doc->SetModifiedFlag(true);
    RECT box;
    if (PathBoxOnScreen(layer, &box, nullptr))
        m_rcSelectedLayer = box;
    Redraw();
}

// ---- The photo frame's border handles ----

void CTesvanView::FrameInsetsPress(POINT pt)
{
    PxImage* image = GetImage();
    if (image->GetFrameKind() <= 0)
        return;
    const POINT origin = PictureOriginOnScreen();
    RECT bound{origin.x, origin.y, LONG(origin.x + RectWidth(m_rcImage)), LONG(origin.y + RectHeight(m_rcImage))};
    // The select tool shares this tracker and turns the limit off, so both tools set it again on a
    // press. Here the handles must stay within the visible picture.
    m_tracker.m_bKeepInside = 1;
    m_tracker.m_rectBound = bound;
    m_tracker.m_bKeepAspect = TRUE;
    RECT& sel = m_tracker.m_rect;
    // A chosen handle is the only one a press tracks; Esc empties the selection to pick another.
    if (IsRectEmptyArea(sel) || m_nFrameHandle < 0) {
        const SIZE picture{LONG(image->GetWidth()), LONG(image->GetHeight())};
        RECT onScreen;
        const int handle =
            FrameHandleAt(image->GetFrameGeometry(), picture, GetDocument()->GetZoom(), origin, pt, &onScreen);
        if (handle < 0) {
            // m_nFrameHandle may keep its old value, since the empty rectangle alone makes the
            // next press look for a handle again.
            sel = RECT{};
            Redraw();
            return;
        }
        m_nFrameHandle = short(handle);
        sel = onScreen;
        m_tracker.m_rectAspect = onScreen;
    }
    if (m_tracker.Track(pt, false) && m_pCanvas && !m_pCanvas->HasCapture())
        m_pCanvas->CaptureMouse();
    Redraw();
}

void CTesvanView::FrameInsetsChanged()
{
    CTesvanDoc* doc = GetDocument();
    PxImage* image = doc->m_pImage;
    if (m_nFrameHandle < 0 || m_nFrameHandle > kFrameHandleInset)
        return;
    std::unique_lock<std::recursive_mutex> lock(doc->m_jobMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    const double z = doc->GetZoom();
    const POINT o = PictureOriginOnScreen();
    const RECT r = NormalizedRect(m_tracker.m_rect);
    const RECT pic{LONG((r.left - o.x) / z), LONG((r.top - o.y) / z), LONG((r.right - o.x) / z),
                   LONG((r.bottom - o.y) / z)};
    const SIZE picture{LONG(image->GetWidth()), LONG(image->GetHeight())};
    // The tracker takes over the rectangle that came back, not the one dragged, so it shows what
    // whole picture pixels allow. With origin 10 and zoom 2, an edge dragged to 61 becomes picture
    // pixel 25; if that is kept, the edge returns to 60.
    const RECT stored = ApplyFrameHandle(image->GetFrameGeometry(), picture, m_nFrameHandle, pic);
    const RECT shown{LONG(stored.left * z) + o.x, LONG(stored.top * z) + o.y, LONG(stored.right * z) + o.x,
                     LONG(stored.bottom * z) + o.y};
    m_tracker.m_rect = shown;
    m_tracker.m_rectAspect = shown;
    Redraw();
}

// ---- Drawing ----

bool CTesvanView::OutlineShowsAnts() const
{
    // A face outline shows as its curve, whichever tool is chosen later.
    CTesvanDoc* doc = GetDocument();
    // Both tools are asked: the current one, and the one that made the outline. A lasso outline
    // thus stops showing ants while the polygon tool is chosen and shows them again under the
    // lasso.
    auto clicked = [](int tool) { return tool == TOOL_FACE_OUTLINE || tool == TOOL_PATH_POLYGON; };
    return doc && !clicked(doc->m_nToolMode) && !clicked(m_nOutlineTool);
}

bool CTesvanView::HasPathToolOverlay() const
{
    CTesvanDoc* doc = GetDocument();
    if (!doc)
        return false;
    const int tool = doc->m_nToolMode;
    if (IsShapeTool(tool))
        return m_bRubberBand;
    // Requiring the tool that began the outline also keeps the drawing from reading client pixels
    // as image coordinates, or the reverse.
    return (tool == TOOL_FACE_OUTLINE || tool == TOOL_PATH_POLYGON) && m_bOutlineOpen && m_nOutlineTool == tool &&
           doc->m_nOutlinePoints > 0;
}

void CTesvanView::DrawPathToolOverlay(GdiCanvas& dc)
{
    if (!HasPathToolOverlay())
        return;
    CTesvanDoc* doc = GetDocument();
    const int tool = doc->m_nToolMode;
    if (IsShapeTool(tool)) {
        const RECT r = m_pathRect;
        const GdiPen pen{RGB(255, 255, 255), 1};
        const GdiBrush none{0, true};
        const long corner = long(g_nTemplateCornerRadius * doc->GetZoom());
        InvertOutline(dc, r, [&](GdiCanvas& c) {
            const RECT n = NormalizedRect(r);
            if (tool == TOOL_PATH_RECT)
                c.Rectangle(n.left, n.top, n.right, n.bottom, pen, none);
            else if (tool == TOOL_PATH_ELLIPSE)
                c.Ellipse(n.left, n.top, n.right, n.bottom, pen, none);
            else
                c.RoundRect(n.left, n.top, n.right, n.bottom, corner, corner, pen, none);
        });
        return;
    }
    // The clicked lines and the rubber line to the cursor, on screen.
    const bool face = tool == TOOL_FACE_OUTLINE;
    const double z = doc->GetZoom();
    const POINT s = ScrollPosition();
    auto screen = [&](POINT p) { return face ? OutlinePointOnScreen(p, z, m_rcImage, s) : p; };
    std::vector<POINT> line;
    for (int i = 0; i < doc->m_nOutlinePoints; ++i)
        line.push_back(screen(doc->m_pOutlinePoints[i]));
    // The cursor position ends the list, so three clicked points give three lines, the last of
    // them to the cursor. With a single point there is just the rubber line.
    line.push_back(screen(m_ptRubberEnd));
    for (size_t i = 1; i < line.size(); ++i)
        InvertLine(dc, line[i - 1], line[i]);
}
