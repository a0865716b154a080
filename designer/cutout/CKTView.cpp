/*
 * Displays the working copy of a picture at a chosen zoom and turns mouse input into key picks,
 * line samples, selections, brush strokes, zooming and panning. Edits go to m_working, while
 * m_untouched feeds the source view and the restore brush. Compose renders the visible part into a
 * bitmap, and OnPaint draws that with rubber bands and marching ants on top. A gesture runs
 * through OnLeftDown, OnMotion and OnLeftUp, which share m_anchor, m_prev, m_bDragging and
 * m_bInProgress. m_points holds picture pixels with rows from the top, whereas PxImage counts rows
 * from the bottom, so rows are flipped on the way.
 */
#include "CKTView.h"

#include "CBufferDC.h"
#include "CKTDlg.h"
#include "PxImage.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int ANTS_TIMER = 1;
constexpr int FIT_MARGIN = 5;
// ZoomIn steps while the zoom is below 16, so its last step may overshoot; SetZoom therefore
// allows up to 16 * 1.1 = 17.6.
constexpr double MAX_ZOOM = 16.0, MIN_ZOOM = 0.0625, ZOOM_STEP = 1.1;
const wxColour kOutside(112, 112, 112);

// Relies on the brush tools having consecutive enumerators: a tool inserted between TOOL_ERASER
// and TOOL_RESTORE counts as a brush too.
bool IsBrush(int tool)
{
    return tool >= CKTView::TOOL_ERASER && tool <= CKTView::TOOL_RESTORE;
}

// The result is the level handed to AlphaBrush. The negative values lie outside the 0..255 alpha
// range and so cannot collide with a real level; 255 also makes ApplyBrush pass the untouched
// picture along.
int BrushLevel(int tool)
{
    switch (tool) {
    case CKTView::TOOL_ERASER: return 0;
    case CKTView::TOOL_LIGHTEN: return -2;
    case CKTView::TOOL_DEEPEN: return -1;
    default: return 255;
    }
}

bool UsesRubberBand(int tool)
{
    return tool == CKTView::TOOL_PICK || tool == CKTView::TOOL_RECT || tool == CKTView::TOOL_ELLIPSE ||
           tool == CKTView::TOOL_ZOOM;
}

}  // namespace

CKTView::CKTView(wxWindow* parent, CKTDlg* editor)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxBORDER_SIMPLE),
      m_pEditor(editor), m_ants(this, ANTS_TIMER)
{
    SetName("canvas");
    // Tells wxWidgets not to erase the background before a paint, which would flicker under the
    // buffered drawing.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CKTView::OnPaint, this);
    Bind(wxEVT_SIZE, &CKTView::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CKTView::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CKTView::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &CKTView::OnLeftDClick, this);
    Bind(wxEVT_MOTION, &CKTView::OnMotion, this);
    Bind(wxEVT_RIGHT_DOWN, &CKTView::OnRightDown, this);
    Bind(wxEVT_TIMER, &CKTView::OnAntsTimer, this, ANTS_TIMER);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CKTView::OnCaptureLost, this);
    // Built before UpdateCursor, which shows the brush cursor only once it is valid.
    MakeBrushCursor();
    UpdateCursor();
}

CKTView::~CKTView()
{
    m_ants.Stop();
}

// Takes two copies, one to edit and one to restore from. An invalid source leaves the current
// picture in place.
void CKTView::SetSourceImage(const PxImage& source)
{
    if (!source.IsValid())
        return;
    m_untouched = std::make_unique<PxImage>(source);
    m_working = std::make_unique<PxImage>(source);
    m_viewMode = VIEW_TRANSPARENT;
    // Zoom and scroll must suit the new size before Rebuild composes with them.
    FitToWindow();
    Rebuild();
}

// Replaces the working object itself, not just its pixels, so a pointer to the old working picture
// is dead afterwards. Zoom, scroll and view mode stay.
void CKTView::RestoreUntouched()
{
    if (!m_untouched)
        return;
    m_working = std::make_unique<PxImage>(*m_untouched);
    m_working->SelectionDelete();
    m_points.clear();
    m_bInProgress = false;
    Rebuild();
}

// An out-of-range mode goes to the nearest valid one: -1 becomes 0 and 7 becomes 3.
void CKTView::SetViewMode(int mode)
{
    m_viewMode = std::clamp(mode, 0, 3);
    Rebuild();
}

void CKTView::SetTool(int tool)
{
    m_tool = tool;
    // These tools end a polygon in progress. Under zoom or pan it stays, points included, so the
    // user can move the view and carry on.
    if (tool == TOOL_PICK || tool == TOOL_LASSO || tool == TOOL_MANUAL)
        m_bInProgress = false;
    // The mouse capture is not released here; OnLeftUp gives it back through EndDrag when the
    // button comes up.
    m_bDragging = false;
    UpdateCursor();
    Refresh(false);
}

void CKTView::UpdateCursor()
{
    if (IsBrush(m_tool) && m_brushCursor.IsOk()) {
        SetCursor(m_brushCursor);
        return;
    }
    wxStockCursor stock = wxCURSOR_ARROW;
    switch (m_tool) {
    // The bullseye marks automatic mode, where the RunIfAuto call at the end of PickKeyColor can
    // start a run. The check box is read at this moment, so a later change shows after the next
    // call.
    case TOOL_PICK: stock = m_pEditor && m_pEditor->IsAutoChecked() ? wxCURSOR_BULLSEYE : wxCURSOR_CROSS; break;
    case TOOL_LINE: stock = wxCURSOR_PENCIL; break;
    case TOOL_MANUAL: stock = wxCURSOR_BULLSEYE; break;
    case TOOL_LASSO: stock = wxCURSOR_PENCIL; break;
    case TOOL_POLYGON:
    case TOOL_RECT:
    case TOOL_ELLIPSE: stock = wxCURSOR_CROSS; break;
    case TOOL_ZOOM: stock = wxCURSOR_MAGNIFIER; break;
    case TOOL_PAN: stock = wxCURSOR_HAND; break;
    default: break;
    }
    SetCursor(wxCursor(stock));
}

// Does not compose by itself: the repaint notices that ImageRect has changed and composes then.
// m_bFitted makes OnSize fit again whenever the window is resized.
void CKTView::FitToWindow()
{
    m_bFitted = true;
    m_scroll = wxPoint(0, 0);
    if (!m_working || !m_working->IsValid())
        return;
    const wxSize size = GetClientSize();
    const float w = float(m_working->GetWidth()), h = float(m_working->GetHeight());
    const float availableW = float(size.x - 2 * FIT_MARGIN), availableH = float(size.y - 2 * FIT_MARGIN);
    // Small pictures stay at 1:1 and are not enlarged. A 2000 x 1000 picture in a 1010 x 810
    // window has 1000 x 800 available, so the zoom is min(0.5, 0.8) = 0.5. In a window smaller
    // than its margins the quotient is negative, and the 0.001 floor keeps the zoom positive for
    // the divisions elsewhere.
    if (w <= availableW && h <= availableH)
        m_zoom = 1.0;
    else
        m_zoom = std::max(0.001f, std::min(availableW / w, availableH / h));
    Refresh(false);
}

// The scroll stays the same in screen pixels, so the picture point at the corner moves: a scroll
// of 100 shows column 100 at zoom 1 but column 90 at zoom 1.1.
void CKTView::SetZoom(double zoom)
{
    m_zoom = std::clamp(zoom, 0.001, MAX_ZOOM * ZOOM_STEP);
    m_bFitted = false;
    ClampScroll();
    Refresh(false);
}

void CKTView::ZoomIn()
{
    if (m_zoom < MAX_ZOOM)
        SetZoom(m_zoom * ZOOM_STEP);
}

// A fitted zoom can already lie below MIN_ZOOM; it is then left as it is.
void CKTView::ZoomOut()
{
    if (m_zoom > MIN_ZOOM)
        SetZoom(m_zoom * (1.0 / ZOOM_STEP));
}

void CKTView::SetBackground(bool use, unsigned long colour)
{
    m_bUseBackground = use;
    m_crBackground = colour;
    Rebuild();
}

// Switched off while a run changes the pixels. Switching it on again composes nothing, so a result
// with the same size and zoom appears at the next Rebuild.
void CKTView::SetInputEnabled(bool enabled)
{
    m_inputEnabled = enabled;
    // Cuts off a drag under way, so its release finds nothing to finish. A polygon or line in
    // progress is kept.
    if (!enabled && m_bDragging) {
        m_bDragging = false;
        if (HasCapture())
            ReleaseMouse();
    }
}

void CKTView::Rebuild()
{
    // The pixels may be changing on a worker thread, so the last composition is merely painted
    // again. A view mode or background set meanwhile is stored and takes effect at a later
    // composition.
    if (!m_inputEnabled) {
        Refresh(false);
        return;
    }
    Compose();
    Refresh(false);
}

// Only the part of the picture the window shows is composed, one pixel per screen pixel: a big
// picture fitted into the window costs what the window's own pixels cost, not the picture's.
void CKTView::Compose()
{
    // Cleared first, so that an early return leaves nothing stale for OnPaint or ShowStatus to
    // use.
    m_shown = wxBitmap();
    m_shownImage = wxImage();
    m_shownRect = wxRect();
    if (!m_working || !m_working->IsValid() || m_zoom <= 0)
        return;
    const wxRect r = ImageRect();
    const wxRect visible = r.Intersect(wxRect(GetClientSize()));
    // Recorded before the empty check, so OnPaint does not compose again on each paint while no
    // part of the picture is in view.
    m_shownAt = r;
    m_shownClient = GetClientSize();
    if (visible.IsEmpty())
        return;
    const long w = long(m_working->GetWidth()), h = long(m_working->GetHeight());
    // The picture column and row under each screen pixel, as ClientToPicture finds them.
    auto pictureAt = [this](int client, int origin, long size) {
        // With the picture starting at client column 5 and a zoom of 0.5, client column 8 shows
        // picture column (8 - 5) / 0.5 = 6. The clamp keeps rounding from reading past the last
        // column or row.
        return std::clamp(long(std::floor((client - origin) / m_zoom)), 0L, size - 1);
    };
    // The columns are the same for each row, so they are worked out once.
    std::vector<long> columns(size_t(visible.width));
    for (int i = 0; i < visible.width; i++)
        columns[size_t(i)] = pictureAt(visible.x + i, r.x, w);
    const bool source = m_viewMode == VIEW_SOURCE;
    // The positions come from the working picture's size, so the source view relies on both
    // pictures having the same size.
    const PxImage& pixels = source ? *m_untouched : *m_working;
    // The source and filtered views ignore alpha and show the plain colours. Without an alpha
    // channel a pixel counts as 255, so the mask view is white.
    const bool hasAlpha = !source && m_working->AlphaIsValid() && m_viewMode != VIEW_FILTERED;
    // Whole-layer transparency shows in the transparent view.
    const int layerOpacity = m_viewMode == VIEW_TRANSPARENT ? 255 - m_working->GetImageAlpha() : 255;
    wxImage image(visible.width, visible.height, false);
    unsigned char* out = image.GetData();
    const unsigned char bgR = GetRValue(m_crBackground), bgG = GetGValue(m_crBackground),
                        bgB = GetBValue(m_crBackground);
    // Rows are read straight from the buffers, not through a call per pixel.
    const bool direct = pixels.GetNumColors() == 0;
    for (int j = 0; j < visible.height; j++) {
        const long y = pictureAt(visible.y + j, r.y, h);
        const long row = h - 1 - y;  // the picture's rows run bottom-up
        const BYTE* bits = direct ? pixels.GetBits(DWORD(row)) : nullptr;
        const BYTE* alpha = hasAlpha ? m_working->AlphaGetPointer(0, row) : nullptr;
        for (const long x : columns) {
            // Without a palette a pixel is three bytes in blue, green, red order, which is also
            // RGBQUAD's member order. Palette pictures take the slower call.
            const RGBQUAD c = bits ? RGBQUAD{bits[3 * x], bits[3 * x + 1], bits[3 * x + 2], 0}
                                   : pixels.GetPixelColor(x, row, false);
            int a = alpha ? alpha[x] : 255;
            // Pixel alpha and layer opacity multiply: 128 under an opacity of 127 gives 128 * 127
            // / 255 = 63.
            a = a * layerOpacity / 255;
            unsigned char gr = bgR, gg = bgG, gb = bgB;
            // The squares are 8 picture pixels wide, so they grow with the zoom. At x = 8, y = 0
            // the sum is odd and the square is grey; at x = 8, y = 8 it is white.
            if (!m_bUseBackground)
                gr = gg = gb = ((x / 8 + y / 8) & 1) ? 204 : 255;  // checkerboard behind transparency
            if (m_viewMode == VIEW_MASK) {
                // The mask: black where cut away, white where kept.
                out[0] = out[1] = out[2] = (unsigned char)a;
            } else {
                // A linear blend with the ground: red 200 at alpha 128 over white gives (200 * 128
                // + 255 * 127) / 255 = 227.
                out[0] = (unsigned char)((c.rgbRed * a + gr * (255 - a)) / 255);
                out[1] = (unsigned char)((c.rgbGreen * a + gg * (255 - a)) / 255);
                out[2] = (unsigned char)((c.rgbBlue * a + gb * (255 - a)) / 255);
            }
            out += 3;
        }
    }
    // Kept beside the bitmap because ShowStatus reads the displayed colour from it.
    m_shownImage = image;
    m_shown = wxBitmap(image);
    m_shownRect = visible;
}

// Where the whole picture lies in client coordinates, including parts outside the window. An axis
// that fits is centred and ignores the scroll: 200 screen pixels in a 300 wide window start at 50.
// The minimum of 1 keeps the rectangle non-empty at tiny zooms.
wxRect CKTView::ImageRect() const
{
    if (!m_working || !m_working->IsValid())
        return wxRect();
    const wxSize size = GetClientSize();
    const int w = int(m_working->GetWidth() * m_zoom), h = int(m_working->GetHeight() * m_zoom);
    const int x = w < size.x ? (size.x - w) / 2 : -m_scroll.x;
    const int y = h < size.y ? (size.y - h) / 2 : -m_scroll.y;
    return wxRect(x, y, std::max(w, 1), std::max(h, 1));
}

// For a point off the picture it returns false but still sets x and y to the position beyond the
// edge, which the lasso and polygon use. Without a valid picture they are not written, so callers
// initialise them.
bool CKTView::ClientToPicture(const wxPoint& client, long& x, long& y) const
{
    if (!m_working || !m_working->IsValid() || m_zoom <= 0)
        return false;
    const wxRect r = ImageRect();
    // Rounding down matters left of the picture: -0.5 becomes column -1, where a plain cast would
    // give column 0.
    x = long(std::floor((client.x - r.x) / m_zoom));
    y = long(std::floor((client.y - r.y) / m_zoom));
    return x >= 0 && y >= 0 && x < long(m_working->GetWidth()) && y < long(m_working->GetHeight());
}

// Gives the top-left corner of the pixel's square on the screen, not its middle.
wxPoint CKTView::PictureToClient(long x, long y) const
{
    const wxRect r = ImageRect();
    return wxPoint(int(x * m_zoom) + r.x, int(y * m_zoom) + r.y);
}

void CKTView::ClampScroll()
{
    if (!m_working || !m_working->IsValid())
        return;
    const wxSize size = GetClientSize();
    const int w = int(m_working->GetWidth() * m_zoom), h = int(m_working->GetHeight() * m_zoom);
    // A picture 1000 screen pixels wide in a 300 wide window scrolls from 0 to 700. An axis that
    // fits goes back to 0.
    m_scroll.x = w > size.x ? std::clamp(m_scroll.x, 0, w - size.x) : 0;
    m_scroll.y = h > size.y ? std::clamp(m_scroll.y, 0, h - size.y) : 0;
}

bool CKTView::CanEdit() const
{
    return m_inputEnabled && m_working && m_working->IsValid();
}

// ---- Painting ----

void CKTView::OnPaint(wxPaintEvent&)
{
    wxPaintDC target(this);
    target.SetBackground(wxBrush(kOutside));
    CBufferDC buffer(&target);
    wxDC& dc = buffer;
    // A zoom, scroll or size since the last composition shows another part; while a run
    // changes the picture the last composition stays.
    if (m_inputEnabled && (ImageRect() != m_shownAt || GetClientSize() != m_shownClient))
        Compose();
    if (!m_shown.IsOk())
        return;
    dc.DrawBitmap(m_shown, m_shownRect.GetPosition());
    DrawOverlays(dc);
}

void CKTView::DrawOverlays(wxDC& dc)
{
    // Rubber bands in black with a white dash over it, visible on any ground.
    auto band = [&dc](auto draw) {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(*wxBLACK, 1));
        draw();
        dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_SHORT_DASH));
        draw();
    };
    if (m_bDragging && UsesRubberBand(m_tool)) {
        const wxRect rect(m_anchor, m_prev);
        if (m_tool == TOOL_ELLIPSE)
            band([&] { dc.DrawEllipse(rect); });
        else
            band([&] { dc.DrawRectangle(rect); });
    }
    if (m_bInProgress && m_tool == TOOL_LINE)
        band([&] { dc.DrawLine(m_lineStart, m_prev); });
    // The corners are picture pixels mapped afresh at each paint, so they follow zoom and scroll.
    // The last stretch runs to the pointer.
    if (m_bInProgress && m_tool == TOOL_POLYGON && !m_points.empty()) {
        band([&] {
            for (size_t i = 1; i < m_points.size(); i++)
                dc.DrawLine(PictureToClient(m_points[i - 1].x, m_points[i - 1].y),
                            PictureToClient(m_points[i].x, m_points[i].y));
            dc.DrawLine(PictureToClient(m_points.back().x, m_points.back().y), m_prev);
        });
    }
    DrawAnts(dc);
}

void CKTView::DrawAnts(wxDC& dc)
{
    // During a lasso drag the selection mask does not exist yet, so the outline is drawn without
    // one.
    const bool lassoing = m_tool == TOOL_LASSO && m_bDragging;
    if (m_points.size() <= 2 || !m_working || (!m_working->SelectionIsValid() && !lassoing))
        return;
    // Four white pixels, four black, shifted by the phase each tick.
    std::vector<wxPoint> white, black;
    // The counter runs on from segment to segment, so the dashes do not restart at corners. From
    // phase 0 the first four pixels count 1 to 4 and are white, the next four count 5 to 8 and are
    // black.
    int counter = m_antsPhase;
    for (size_t i = 1; i < m_points.size() && i < kMaxPoints; i++) {
        const wxPoint a = PictureToClient(m_points[i - 1].x, m_points[i - 1].y);
        const wxPoint b = PictureToClient(m_points[i].x, m_points[i].y);
        // One pixel per step along the longer axis: from (0, 0) to (10, 4) step 5 of 10 lands on
        // (5, 2). Two points on the same screen pixel give zero steps, so the division is not
        // reached.
        const int steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
        for (int s = 0; s < steps; s++) {
            const wxPoint p(a.x + (b.x - a.x) * s / steps, a.y + (b.y - a.y) * s / steps);
            counter++;
            (counter <= 4 ? white : black).push_back(p);
            if (counter >= 8)
                counter = 0;
        }
    }
    dc.SetPen(*wxWHITE_PEN);
    for (const wxPoint& p : white)
        dc.DrawPoint(p);
    dc.SetPen(*wxBLACK_PEN);
    for (const wxPoint& p : black)
        dc.DrawPoint(p);
}

void CKTView::OnAntsTimer(wxTimerEvent&)
{
    m_antsPhase = (m_antsPhase + 1) % 8;
    Refresh(false);
}

void CKTView::OnSize(wxSizeEvent& event)
{
    // A fitted view fits again; a zoom chosen by the user is kept and just its scroll is brought
    // back into range.
    if (m_bFitted)
        FitToWindow();
    else
        ClampScroll();
    event.Skip();
}

// ---- Mouse ----

void CKTView::OnLeftDown(wxMouseEvent& event)
{
    m_bDoubleClick = false;
    if (!CanEdit())
        return;
    const wxPoint p = event.GetPosition();
    SetFocus();
    if (UsesRubberBand(m_tool)) {
        // Both corners start at the press, so the first paint does not show the end of an earlier
        // drag.
        m_anchor = m_prev = p;
        m_bDragging = true;
        CaptureMouse();
    } else if (m_tool == TOOL_LASSO) {
        // A new lasso discards the old selection at once; its points are then gathered by
        // OnMotion.
        m_ants.Stop();
        m_working->SelectionDelete();
        m_points.clear();
        m_antsPhase = 0;
        m_bInProgress = false;
        m_bDragging = true;
        CaptureMouse();
    } else if (IsBrush(m_tool)) {
        // Pushed once per press and before the first dab, so one undo takes back the whole stroke.
        if (m_pEditor)
            m_pEditor->PushUndo();
        m_bDragging = true;
        CaptureMouse();
        ApplyBrush(p, BrushLevel(m_tool));
    } else if (m_tool == TOOL_PAN) {
        m_panScroll = m_scroll;
        m_panStart = p;
        m_bDragging = true;
        CaptureMouse();
    }
}

void CKTView::OnMotion(wxMouseEvent& event)
{
    const wxPoint p = event.GetPosition();
    // Comes before the editing check because it reads the composed image, not the working picture,
    // and so can go on during a run.
    ShowStatus(p);
    if (!CanEdit())
        return;
    // These tools work click by click, so the band follows the pointer with no button held.
    if (m_bInProgress && (m_tool == TOOL_POLYGON || m_tool == TOOL_LINE)) {
        m_prev = p;
        // The bullseye shows that a click here would close the polygon, under the same
        // three-corner condition as in PolygonStep.
        if (m_tool == TOOL_POLYGON && m_points.size() > 2) {
            SetCursor(wxCursor(NearFirstPoint(p) ? wxCURSOR_BULLSEYE : wxCURSOR_CROSS));
        }
        Refresh(false);
        return;
    }
    if (!m_bDragging || !event.LeftIsDown())
        return;
    if (UsesRubberBand(m_tool)) {
        m_prev = p;
        Refresh(false);
    } else if (m_tool == TOOL_LASSO) {
        long x = 0, y = 0;
        ClientToPicture(p, x, y);
        // Leaves room for the closing point OnLeftUp adds. Once full, further points are dropped
        // and the outline closes from the last one kept.
        if (m_points.size() < kMaxPoints - 2)
            m_points.push_back(POINT{LONG(x), LONG(y)});
        Refresh(false);
    } else if (IsBrush(m_tool)) {
        ApplyBrush(p, BrushLevel(m_tool));
    } else if (m_tool == TOOL_PAN) {
        // Measured from where the drag began, so clamping and rounding do not add up: starting at
        // scroll 50, a move 30 pixels to the right gives 20.
        m_scroll = m_panScroll + m_panStart - p;
        ClampScroll();
        Refresh(false);
    }
}

// The second press of a double click arrives here instead of as a left-down, so it starts no drag.
// The flag waits for the release.
void CKTView::OnLeftDClick(wxMouseEvent&)
{
    m_bDoubleClick = true;
}

// The capture is already gone, so it must not be released again. Dabs already painted stay.
void CKTView::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    m_bDragging = false;
}

void CKTView::EndDrag()
{
    // Polygon and line clicks do not capture the mouse, and releasing without a capture is an
    // error in wxWidgets.
    if (HasCapture())
        ReleaseMouse();
}

void CKTView::OnLeftUp(wxMouseEvent& event)
{
    // The drag state is copied and reset before the editing check, so a release during a run still
    // ends the drag and frees the mouse.
    const bool doubleClick = m_bDoubleClick;
    m_bDoubleClick = false;
    const bool dragged = m_bDragging;
    m_bDragging = false;
    EndDrag();
    if (!CanEdit())
        return;
    const wxPoint p = event.GetPosition();
    switch (m_tool) {
    case TOOL_PICK:
        if (dragged)
            PickKeyColor(p);
        break;
    case TOOL_LINE:
        if (ImageRect().Contains(p))
            SampleLine(p);
        break;
    case TOOL_MANUAL:
        m_bInProgress = false;
        if (m_pEditor) {
            long x = 0, y = 0;
            // A click off the picture keeps the former key colour, and StartSingleColorRun is
            // called all the same.
            if (ClientToPicture(p, x, y)) {
                const RGBQUAD c = m_working->GetPixelColor(x, long(m_working->GetHeight()) - 1 - y, false);
                m_crKey = RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
            }
            m_pEditor->StartSingleColorRun();
        }
        break;
    case TOOL_LASSO:
        // Fewer than three points enclose no area; such a click just removes the selection.
        // Otherwise the first point is repeated to close the outline.
        if (m_points.size() > 2) {
            m_points.push_back(m_points.front());
            ApplyPolygon();
        } else {
            m_working->SelectionDelete();
            Refresh(false);
        }
        break;
    case TOOL_POLYGON:
        // PolygonStep reads the member, which was cleared above, so it is put back for this one
        // call.
        m_bDoubleClick = doubleClick;
        PolygonStep(p);
        m_bDoubleClick = false;
        break;
    case TOOL_RECT:
    case TOOL_ELLIPSE:
        // The second release of a double click has no drag behind it and therefore clears the
        // selection.
        if (dragged)
            ShapeSelection(p);
        else
            m_working->SelectionDelete();
        Refresh(false);
        break;
    case TOOL_ZOOM:
        if (dragged)
            ZoomToRubberBand(p);
        break;
    default: break;
    }
}

void CKTView::OnRightDown(wxMouseEvent&)
{
    if (!CanEdit())
        return;
    if (m_tool == TOOL_ZOOM) {
        ZoomOut();
        return;
    }
    if (!m_pEditor)
        return;
    m_bDragging = m_bDoubleClick = m_bInProgress = false;
    m_antsPhase = 0;
    m_points.clear();
    // The editor is called while the selection mask still exists, although m_points is already
    // empty; the mask goes afterwards.
    m_pEditor->OnCanvasRightClick();
    m_working->SelectionDelete();
    Rebuild();
}

void CKTView::PickKeyColor(const wxPoint& release)
{
    if (!m_pEditor)
        return;
    const wxRect r = ImageRect();
    // One end on the picture is enough. A drag with both ends outside is ignored even if it
    // crosses the picture.
    if (!r.Contains(m_anchor) && !r.Contains(release)) {
        Refresh(false);
        return;
    }
    long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ClientToPicture(m_anchor, x0, y0);
    ClientToPicture(release, x1, y1);
    const long w = long(m_working->GetWidth()), h = long(m_working->GetHeight());
    // The part beyond the edge is cut off: a drag from column -5 to column 12 takes columns 0 to
    // 12.
    const long left = std::max(0L, std::min(x0, x1)), right = std::min(w - 1, std::max(x0, x1));
    const long top = std::max(0L, std::min(y0, y1)), bottom = std::min(h - 1, std::max(y0, y1));
    auto colourAt = [&](long x, long y) { return m_working->GetPixelColor(x, h - 1 - y, false); };
    COLORREF key;
    if (right > left || bottom > top) {
        // A rectangle: the average hue, saturation and value of its pixels.
        double sumH = 0, sumS = 0, sumV = 0;
        long count = 0;
        for (long y = top; y <= bottom; y++)
            for (long x = left; x <= right; x++) {
                const RGBQUAD c = colourAt(x, y);
                double hh = 0, ss = 0, vv = 0;
                PxImage::RGBtoHSV(c.rgbRed, c.rgbGreen, c.rgbBlue, &hh, &ss, &vv);
                sumH += hh;
                sumS += ss;
                sumV += vv;
                count++;
            }
        if (count == 0)
            return;
        double red = 0, green = 0, blue = 0;
        PxImage::HSVtoRGB(sumH / count, sumS / count, sumV / count, &red, &green, &blue);
        key = RGB(BYTE(std::clamp(std::lround(red), 0L, 255L)), BYTE(std::clamp(std::lround(green), 0L, 255L)),
                  BYTE(std::clamp(std::lround(blue), 0L, 255L)));
        double kl = 0, ka = 0, kb = 0;
        PxImage::RGBtoLab(GetRValue(key), GetGValue(key), GetBValue(key), &kl, &ka, &kb);
        double largest = 0;
        // A second pass is needed because distances can be measured only once the key colour is
        // known. The largest one lets the editor raise its strength range.
        for (long y = top; y <= bottom; y++)
            for (long x = left; x <= right; x++) {
                const RGBQUAD c = colourAt(x, y);
                double l = 0, a = 0, b = 0;
                PxImage::RGBtoLab(c.rgbRed, c.rgbGreen, c.rgbBlue, &l, &a, &b);
                largest = std::max(largest, PxImage::ColorDistance(kl, ka, kb, l, a, b));
            }
        m_pEditor->RaiseStrength(largest);
        m_pEditor->SetPickArea(left, top, right, bottom);
    } else {
        long x = 0, y = 0;
        // The release can be outside here: a drag along one row from column 0 to column -3 is cut
        // to the single column 0. Nothing is picked then.
        if (!ClientToPicture(release, x, y))
            return;
        const RGBQUAD c = colourAt(x, y);
        key = RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
        m_pEditor->SetPickArea(x, y, x, y);
    }
    m_crKey = key;
    double hh = 0, ss = 0, vv = 0;
    PxImage::RGBtoHSV(GetRValue(key), GetGValue(key), GetBValue(key), &hh, &ss, &vv);
    int* ranges = m_pEditor->m_sampleRange;
    // Low and high are made equal on purpose: SampleLine takes an equal hue pair as a sign to
    // replace the ranges instead of widening them.
    ranges[0] = ranges[1] = int(hh);
    ranges[2] = ranges[3] = int(ss);
    ranges[4] = ranges[5] = int(vv);
    m_pEditor->SetKeyColor(key, int(hh));
    Refresh(false);
    // Comes last because a run reads its settings from the editor, which must hold the new key and
    // area by then.
    m_pEditor->RunIfAuto();
}

// Works in two clicks: the first stores the start and drops the selection, the second samples the
// pixels in between and merges their hue, saturation and value ranges into the editor's.
void CKTView::SampleLine(const wxPoint& release)
{
    m_prev = release;
    if (!m_bInProgress) {
        m_ants.Stop();
        m_working->SelectionDelete();
        m_bInProgress = true;
        m_lineStart = release;
        m_points.clear();
        Refresh(false);
        return;
    }
    if (release == m_lineStart || !m_pEditor)
        return;
    // One client point per pixel along the longer axis, then the release point.
    std::vector<wxPoint> line;
    const int dx = release.x - m_lineStart.x, dy = release.y - m_lineStart.y;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    for (int s = 0; s < steps && line.size() < kMaxPoints - 1; s++)
        line.emplace_back(m_lineStart.x + int(std::lround(double(dx) * s / steps)),
                          m_lineStart.y + int(std::lround(double(dy) * s / steps)));
    line.push_back(release);
    // A line this short is not sampled. m_bInProgress stays set, so the next click can end the
    // line farther away.
    if (line.size() <= 2)
        return;
    m_bInProgress = false;
    const long h = long(m_working->GetHeight());
    // Start inverted, so the first sampled pixel sets both ends.
    int lo[3] = {INT32_MAX, INT32_MAX, INT32_MAX}, hi[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    bool any = false;
    for (const wxPoint& p : line) {
        long x = 0, y = 0;
        // Parts of the line beyond the picture are skipped. If nothing was on it, the editor's
        // ranges stay as they were.
        if (!ClientToPicture(p, x, y))
            continue;
        const RGBQUAD c = m_working->GetPixelColor(x, h - 1 - y, false);
        double v[3] = {0, 0, 0};
        PxImage::RGBtoHSV(c.rgbRed, c.rgbGreen, c.rgbBlue, &v[0], &v[1], &v[2]);
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], int(short(v[k])));
            hi[k] = std::max(hi[k], int(short(v[k])));
        }
        any = true;
    }
    m_points.clear();
    if (!any)
        return;
    const int top[3] = {360, 100, 100};
    for (int k = 0; k < 3; k++) {
        // Widened by 2 on each side within the scale: a hue found at just 359 gives 357 to 360.
        // The margin also makes low and high differ, so the next line extends the ranges.
        lo[k] = std::max(0, lo[k] - 2);
        hi[k] = std::min(top[k], hi[k] + 2);
    }
    int* ranges = m_pEditor->m_sampleRange;
    // Decided before the loop, which overwrites the hue pair first. After a pick left 240 to 240,
    // a line giving 230 to 245 replaces it; a further line giving 225 to 235 then widens it to 225
    // to 245.
    const bool replace = ranges[0] == ranges[1];
    for (int k = 0; k < 3; k++) {
        ranges[2 * k] = replace ? lo[k] : std::min(ranges[2 * k], lo[k]);
        ranges[2 * k + 1] = replace ? hi[k] : std::max(ranges[2 * k + 1], hi[k]);
    }
    m_pEditor->ApplySampleRanges();
    Refresh(false);
}

bool CKTView::NearFirstPoint(const wxPoint& client) const
{
    if (m_points.empty())
        return false;
    // Measured on the screen from the middle of the first point's pixel, which at a high zoom
    // is a square of many screen pixels: a click anywhere on it counts too.
    long x = -1, y = -1;
    if (ClientToPicture(client, x, y) && x == m_points[0].x && y == m_points[0].y)
        return true;
    const int half = int(m_zoom / 2);
    const wxPoint first = PictureToClient(m_points[0].x, m_points[0].y) + wxPoint(half, half);
    // With the middle at (100, 50), a click at (103, 47) counts and one at (104, 50) does not.
    return std::abs(client.x - first.x) <= 3 && std::abs(client.y - first.y) <= 3;
}

void CKTView::PolygonStep(const wxPoint& release)
{
    m_prev = release;
    long x = 0, y = 0;
    // The result is ignored on purpose: corners may lie beyond the picture, and ApplyPolygon
    // clamps them when the outline closes.
    ClientToPicture(release, x, y);
    const POINT candidate{LONG(x), LONG(y)};
    if (!m_bInProgress) {
        m_bInProgress = true;
        m_points.assign(1, candidate);
        m_antsPhase = 0;
        Refresh(false);
        return;
    }
    if (m_points.size() > 2) {
        // The closing click adds no corner of its own. In a double click the first release has
        // already placed the last corner.
        if (NearFirstPoint(release) || m_bDoubleClick) {
            m_bInProgress = false;
            m_points.push_back(m_points.front());
            ApplyPolygon();
            m_bDoubleClick = false;
            UpdateCursor();
            return;
        }
    }
    // A second click on the same pixel adds nothing.
    if (m_points.size() < kMaxPoints && (m_points.back().x != candidate.x || m_points.back().y != candidate.y))
        m_points.push_back(candidate);
    Refresh(false);
}

// Turns the dragged box into a closed outline in m_points and hands it to ApplyPolygon. A drag
// with both ends off the picture leaves the former selection alone.
void CKTView::ShapeSelection(const wxPoint& release)
{
    const wxRect r = ImageRect();
    if (!r.Contains(m_anchor) && !r.Contains(release))
        return;
    m_points.clear();
    m_antsPhase = 0;
    long ax = 0, ay = 0, bx = 0, by = 0;
    ClientToPicture(m_anchor, ax, ay);
    ClientToPicture(release, bx, by);
    if (m_tool == TOOL_RECT) {
        m_points = {POINT{LONG(ax), LONG(ay)}, POINT{LONG(bx), LONG(ay)}, POINT{LONG(bx), LONG(by)},
                    POINT{LONG(ax), LONG(by)}, POINT{LONG(ax), LONG(ay)}};
    } else {
        // The ellipse inside the dragged box, flattened to one point per few client pixels.
        const double cx = (m_anchor.x + release.x) / 2.0, cy = (m_anchor.y + release.y) / 2.0;
        const double rx = std::abs(release.x - m_anchor.x) / 2.0, ry = std::abs(release.y - m_anchor.y) / 2.0;
        // Radii of 150 and 100 give 2 * pi * 150 / 3 = 314 points. The limits keep tiny ellipses
        // at 8 points and bound the work for huge ones.
        const int count = std::clamp(int(2 * M_PI * std::max(rx, ry) / 3), 8, 1024);
        for (int i = 0; i < count; i++) {
            const double t = 2 * M_PI * i / count;
            long px = 0, py = 0;
            ClientToPicture(wxPoint(int(std::lround(cx + rx * std::cos(t))), int(std::lround(cy + ry * std::sin(t)))),
                            px, py);
            m_points.push_back(POINT{LONG(px), LONG(py)});
        }
        if (!m_points.empty())
            m_points.push_back(m_points.front());
    }
    if (m_points.size() < 3) {
        m_working->SelectionDelete();
        return;
    }
    ApplyPolygon();
}

void CKTView::ZoomToRubberBand(const wxPoint& release)
{
    const wxRect r = ImageRect();
    const double ax = (m_anchor.x - r.x) / m_zoom, ay = (m_anchor.y - r.y) / m_zoom;
    const double bx = (release.x - r.x) / m_zoom, by = (release.y - r.y) / m_zoom;
    Refresh(false);
    // Needs a drag down and to the right over at least 11 picture pixels each way; a plain click
    // or another drag falls through to a single ZoomIn step.
    if (ax < bx && ay < by && bx - ax >= 11 && by - ay >= 11) {
        const wxSize size = GetClientSize();
        // The width alone decides: a box 200 picture pixels wide in an 800 wide window gives zoom
        // 4. The scroll then brings the box's top-left corner to the window's, as far as
        // ClampScroll allows.
        m_zoom = std::min(MAX_ZOOM, size.x / (bx - ax));
        m_bFitted = false;
        m_scroll = wxPoint(int(ax * m_zoom), int(ay * m_zoom));
        ClampScroll();
        Refresh(false);
        return;
    }
    ZoomIn();
}

// Reports the colour as displayed, so checkerboard, background and mask are included, and the grey
// surround when the pointer is off the picture. The position is in screen pixels from the
// picture's corner.
void CKTView::ShowStatus(const wxPoint& client)
{
    if (!m_pEditor)
        return;
    unsigned char red = kOutside.Red(), green = kOutside.Green(), blue = kOutside.Blue();
    if (m_shownImage.IsOk() && m_shownRect.Contains(client)) {
        const wxPoint at = client - m_shownRect.GetPosition();
        red = m_shownImage.GetRed(at.x, at.y);
        green = m_shownImage.GetGreen(at.x, at.y);
        blue = m_shownImage.GetBlue(at.x, at.y);
    }
    double hh = 0, ss = 0, vv = 0;
    PxImage::RGBtoHSV(red, green, blue, &hh, &ss, &vv);
    const wxRect r = ImageRect();
    m_pEditor->SetStatusTexts(wxString::Format("RGB:%d,%d,%d;Pt:%d,%d", red, green, blue, client.x - r.x, client.y - r.y),
                              wxString::Format(wxString::FromUTF8("色相:%d饱和度:%d亮度:%d"), int(hh), int(ss), int(vv)));
}

// ---- Brushes and selections ----

void CKTView::ApplyBrush(const wxPoint& client, int level)
{
    if (!m_working || !m_working->IsValid())
        return;
    long x = 0, y = 0;
    ClientToPicture(client, x, y);
    const float zoom = float(m_zoom);
    // Brush size and softening are set in screen pixels, so the brush matches its cursor at
    // different zooms: size 20 at zoom 0.5 covers a radius of 40 picture pixels. The limits keep
    // the value within a short.
    const short radius = short(std::clamp(long(float(m_nBrushSize) / zoom), 0L, 32767L));
    const short soft = short(std::clamp(long(float(m_nSoftening) / zoom), 0L, 32767L));
    m_working->AlphaBrush(x, long(m_working->GetHeight()) - 1 - y, radius, short(level), soft,
                          level == 255 ? m_untouched.get() : nullptr);
    // Saved after each dab, so the alpha backup includes the stroke so far.
    if (m_pEditor)
        m_pEditor->SaveAlphaBackup();
    Rebuild();
}

// Turns the outline in m_points into the selection mask and starts the ants. Fewer than three
// points change nothing.
void CKTView::ApplyPolygon()
{
    if (!m_working || !m_working->IsValid() || m_points.size() < 3)
        return;
    m_ants.Start(333);
    const long w = long(m_working->GetWidth()), h = long(m_working->GetHeight());
    std::vector<POINT> flipped;
    for (POINT& p : m_points) {
        // The clamped position is written back, so the ants follow the outline that was really
        // selected.
        p.x = LONG(std::clamp(long(p.x), 0L, w - 1));
        p.y = LONG(std::clamp(long(p.y), 0L, h - 1));
        // The mask counts rows from the bottom: in a picture 100 high, row 0 becomes 99. A
        // separate list is used because drawing needs m_points with rows from the top.
        flipped.push_back(POINT{p.x, LONG(h - 1 - p.y)});
    }
    if (!m_working->SelectionIsValid())
        m_working->SelectionCreate();
    // Emptied first, so the new outline replaces the old selection instead of adding to it.
    m_working->SelectionClear(0);
    m_working->SelectionAddPolygon(flipped.data(), long(flipped.size()), 255);
    Refresh(false);
}

void CKTView::DropSelection()
{
    if (m_working)
        m_working->SelectionDelete();
    m_points.clear();
    m_bInProgress = false;
    Refresh(false);
}

// Returns whether there was a polygon or line to cancel, so the caller can tell if the request was
// used up. The leftover points are not drawn without a selection, and the next first click
// replaces them.
bool CKTView::CancelInProgress()
{
    if (!m_bInProgress || (m_tool != TOOL_POLYGON && m_tool != TOOL_LINE))
        return false;
    m_bInProgress = false;
    if (m_working)
        m_working->SelectionDelete();
    Refresh(false);
    return true;
}

// Moves by picture pixels, with positive dy going down, and builds the mask again from the moved
// points.
void CKTView::NudgePolygon(long dx, long dy)
{
    for (POINT& p : m_points) {
        p.x += LONG(dx);
        p.y += LONG(dy);
    }
    ApplyPolygon();
}

void CKTView::MakeBrushCursor()
{
    // An unfilled circle in light red on black; black is see-through.
    const int size = int(std::clamp(m_nBrushSize, 1L, 256L));
    wxBitmap bitmap(2 * size, 2 * size, 24);
    {
        // The inner block ends the drawing context before the conversion, since a bitmap should
        // not be read while still selected into one.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(wxColour(255, 127, 127), 1));
        dc.DrawCircle(size, size, std::max(1, size - 1));
    }
    wxImage image = bitmap.ConvertToImage();
    image.SetMaskColour(0, 0, 0);
    // The hotspot is the circle's centre, where ApplyBrush places the dab.
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, size);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, size);
    wxCursor cursor(image);
    // On failure the former brush cursor stays in use.
    if (!cursor.IsOk()) {
        wxMessageBox("Cannot create And and Xor masks...!");
        return;
    }
    m_brushCursor = cursor;
    if (IsBrush(m_tool))
        SetCursor(m_brushCursor);
}
