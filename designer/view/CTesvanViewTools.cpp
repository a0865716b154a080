// The picture view's mouse tools beyond picking, moving and cropping: rotating a layer by its
// corner circles, the zoom box, the text tool, the insertion tools and dropped files, the effect
// dialogs' pickers, the retouch brushes, the tips of a mouse move, the job starters they use
// and the inverted outlines they draw.
#include "CTesvanView.h"

#include "CTesvanDoc.h"
#include "GbkText.h"
#include "ImageJob.h"
#include "InvertedLine.h"
#include "PxImage.h"
#include "PxRandom.h"
#include "UserMessage.h"
#include "ViewToolGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/utils.h>

namespace {

// PostSliderMoved sends this to the top window with the control's number as the first parameter
// and the slider's value as the second.
constexpr unsigned WM_SLIDER_MOVED = 10450;

// It must not be empty: IsTextLayer does not count a layer with empty text, so the text tool could
// neither find nor drag it.
constexpr const char* kNewTextLayerText = "请输入";
constexpr const char* kNewTextLayerFace = "宋体";
constexpr const char* kTipSelect = "缩放图像:滚动鼠标中键; 移动图像:按住鼠标左键拖动或键盘方向键";
constexpr const char* kTipCropDraw = "按住鼠标左键拖动，画裁切区域!";
constexpr const char* kTipCropApply = "双击鼠标左键裁切选定区域!";
constexpr const char* kTipInsertDecoration = "单击鼠标左键,即在当前位置插入图像!";
constexpr const char* kTipInsertList = "单击鼠标左键,即在当前位置添加梦幻图!";

// One-shot tips: each shows once per run. The select tool's tip returns for another layer.
BYTE g_bTipInsertList = 1;
BYTE g_bTipInsertDecoration = 1;
BYTE g_bTipCropDraw = 1;
BYTE g_bTipCropApply = 1;
// The layer index that last showed the select tip. It starts at -1, which no valid selection
// equals, so the first selected layer shows the tip.
long g_nTipLayer = -1;

// A text layer has no pixels of its own and a text that is not empty. A null layer gives false, so
// callers may pass the result of a failed lookup.
bool IsTextLayer(const PxImage* layer)
{
    return layer && !layer->IsValid() && layer->GetTextInfo()->text[0] != 0;
}

void SetFaceName(LOGFONTA& font, const std::string& utf8)
{
    // The font record holds the name in GBK bytes, not UTF-8. The field is zeroed first and at
    // most its size less one is copied, so a terminating zero always remains.
    const std::string gbk = Utf8ToGbk(utf8);
    std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
    std::memcpy(font.lfFaceName, gbk.data(), std::min(gbk.size(), sizeof font.lfFaceName - 1));
}

// The colour of the screen pixel at a point of the screen; black when it cannot be read.
COLORREF ScreenPixel(wxPoint at)
{
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pixel = root ? gdk_pixbuf_get_from_window(root, at.x, at.y, 1, 1) : nullptr;
    if (!pixel)
        return RGB(0, 0, 0);
    const guchar* p = gdk_pixbuf_get_pixels(pixel);
    const COLORREF c = RGB(p[0], p[1], p[2]);
    // The pixel buffer belongs to the caller and p points into it, so the colour is copied out
    // before the buffer is released.
    g_object_unref(pixel);
    return c;
}

void InvertPolygon(GdiCanvas& dc, const POINT* points, int count)
{
    // The modulo closes the outline: with four points the edges are 0-1, 1-2, 2-3 and 3-0. A count
    // of zero draws nothing.
    for (int i = 0; i < count; ++i)
        InvertLine(dc, points[i], points[(i + 1) % count]);
}

wxCursor RotateCursor()
{
    return wxCursor(wxCURSOR_BULLSEYE);
}

}  // namespace

// Makes the helper above, which is local to this source, callable from elsewhere.
COLORREF ScreenPixelColour(wxPoint at)
{
    return ScreenPixel(at);
}

// ---- Tips ----

bool CTesvanView::FilterMouseMove()
{
    CTesvanDoc* doc = GetDocument();
    PxImage* image = doc->m_pImage;
    const bool hasSelection = !IsRectEmptyArea(m_tracker.m_rect);
    auto tip = [this](BYTE& flag, const char* text) {
        if (!flag)
            return;
        UpdateTipText(wxString::FromUTF8(text));
        flag = 0;
    };
    // The result does not simply mean that a tip was shown. The select tool returns true only when
    // it shows one, while the crop and insertion tools return true whenever their condition holds,
    // even after their tip is used up.
    switch (doc->m_nToolMode) {
    case TOOL_SELECT: {
        const long index = image->GetSelLayerID();
        if (index < 0 || index >= image->GetNumLayers() || !hasSelection || index == g_nTipLayer)
            return false;
        UpdateTipText(wxString::FromUTF8(kTipSelect));
        g_nTipLayer = index;
        return true;
    }
    case TOOL_CROP:
        // Cropping has two tips with separate flags: how to draw the area while there is no
        // selection, and how to apply it once there is one.
        tip(hasSelection ? g_bTipCropApply : g_bTipCropDraw, hasSelection ? kTipCropApply : kTipCropDraw);
        return true;
    case TOOL_INSERT_DECORATION:
        if (doc->GetLastPlacedPath().empty())
            return false;
        tip(g_bTipInsertDecoration, kTipInsertDecoration);
        return true;
    case TOOL_INSERT_LIST:
        if (doc->m_insertList.empty())
            return false;
        tip(g_bTipInsertList, kTipInsertList);
        return true;
    default:
        return false;
    }
}

// ---- Rotating a layer by its corner circles ----

bool CTesvanView::RotateMouseMove(POINT pt, bool buttonDown)
{
    const RECT sel = m_tracker.m_rect;
    if (!SelectedPixelLayer() || IsRectEmptyArea(sel) || m_bTracking || !m_pCanvas)
        return false;
    // The first move over a corner circle only arms the rotation, whether or not the button is
    // down. The drag starts from the corner itself and not from the cursor, so where in the circle
    // the cursor entered does not matter.
    if (!m_bRotateArmed) {
        m_dRotateAngle = 0;
        m_nRotateCorner = short(CornerCircleAt(sel, pt));
        if (m_nRotateCorner == 0)
            return false;
        m_pCanvas->SetCursor(RotateCursor());
        m_ptRotateStart = SelectionCorner(sel, m_nRotateCorner);
        m_bRotateArmed = 1;
        // Corners are numbered from 1, zero meaning none, while the arrays count from 0.
        // m_rotOrigin keeps the unrotated corners for the whole drag and m_rotQuad holds what is
        // drawn.
        for (int i = 0; i < 4; ++i)
            m_rotOrigin[i] = m_rotQuad[i] = SelectionCorner(sel, i + 1);
        return true;
    }
    // A move without the button disarms, even inside a circle; the next move there arms again. If
    // an outline was showing, one more repaint removes it.
    if (!buttonDown) {
        if (CornerCircleAt(sel, pt))
            m_pCanvas->SetCursor(RotateCursor());
        m_bRotateArmed = 0;
        m_nRotateCorner = 0;
        if (m_bRotated) {
            m_bRotated = 0;
            m_pCanvas->Refresh(false);
        }
        return true;
    }
    m_pCanvas->SetCursor(RotateCursor());
    m_ptRotateCurrent = pt;
    double angle = 0;
    // When no angle can be worked out for this position, the previous angle and outline stay as
    // they are.
    if (!RotationDragAngle(sel, m_nRotateCorner, m_ptRotateStart, pt, &angle))
        return true;
    m_dRotateAngle = angle;
    const POINT c = RotationCentre(sel);
    // Each move turns the original corners by the full angle rather than turning the last outline
    // further, so the rounding to whole pixels does not add up during a drag.
    for (int i = 0; i < 4; ++i) {
        double x = m_rotOrigin[i].x, y = m_rotOrigin[i].y;
        RotatePoint(angle, &x, &y, c.x, c.y);
        m_rotQuad[i] = POINT{LONG(x), LONG(y)};
    }
    m_bRotated = 1;
    m_pCanvas->Refresh(false);
    return true;
}

bool CTesvanView::RotateRelease()
{
    m_bRotateArmed = 0;
    if (m_bRotated) {
        m_bRotated = 0;
        if (m_pCanvas)
            m_pCanvas->Refresh(false);
    }
    // The angle outlives the two flags cleared above. It is zero when a circle was armed but never
    // dragged, and then the release is left to the caller.
    if (m_dRotateAngle == 0)
        return false;
    // The job rotates the selected layer; the selection follows when the job has ended.
    if (CanEdit()) {
        // An empty selection also keeps RotateMouseMove from arming again on the old corners while
        // the job runs. The job takes the angle with the opposite sign to the one measured on the
        // screen.
        m_tracker.m_rect = RECT{};
        GetDocument()->StartRotateJob(-m_dRotateAngle);
    }
    // A real drag counts as handled even when editing is not allowed and no job was started.
    return true;
}

// ---- The zoom box ----

// The box is drawn as the rubber band of the rectangle and ellipse tools, kept on the picture.
void CTesvanView::ZoomBoxPress(POINT pt)
{
    ShapePress(pt);
}

void CTesvanView::ZoomBoxMove(POINT pt)
{
    ShapeMove(pt);
}

namespace {

// The cursor kept on the picture where the zoom box ends, as the band was while drawn.
POINT KeepOnPicture(POINT pt, const RECT& image, POINT scroll)
{
    // The picture's rectangle is shifted by the scroll position into client coordinates, where the
    // cursor is. An empty rectangle returns the point unchanged, because clamping needs a lower
    // bound not above the upper one.
    RECT r = image;
    OffsetRectBy(r, -scroll.x, -scroll.y);
    if (IsRectEmptyArea(r))
        return pt;
    // The right and bottom edges lie outside the picture, hence the minus one: with a picture from
    // 0 to 100, a cursor at 150 becomes 99.
    return POINT{std::clamp(pt.x, r.left, LONG(r.right - 1)), std::clamp(pt.y, r.top, LONG(r.bottom - 1))};
}

}  // namespace

void CTesvanView::ZoomBoxRelease(POINT pt)
{
    // Cleared before any redraw, since HasToolOverlay and DrawToolOverlay draw the box for as long
    // as this is set.
    m_bRubberBand = 0;
    CTesvanDoc* doc = GetDocument();
    PxImage* image = doc->m_pImage;
    pt = KeepOnPicture(pt, m_rcImage, ScrollPosition());
    const SIZE picture{LONG(image->GetWidth()), LONG(image->GetHeight())};
    const ZoomBoxResult box = ComputeZoomBox(POINT{m_pathRect.left, m_pathRect.top}, pt, m_rcImage, ScrollPosition(),
                                             ClientSize(), picture);
    if (box.zoomIn) {
        PostViewCommand(CMD_ZOOM_IN);
        Redraw();
        return;
    }
    // The order matters: the zoom is set and read back as the document holds it, the scroll extent
    // is sized from it, and only then is the position set, so that it is measured against the new
    // extent. A picture 1000 pixels wide at zoom 2 gets an extent of 2000.
    doc->SetZoom(float(box.zoom));
    const double z = doc->GetZoom();
    SetScrollExtent(long(picture.cx * z), long(picture.cy * z));
    ScrollToPosition(box.scrollX, box.scrollY);
    RECT r;
    GetImageRect(&r, doc, true);
    Redraw();
}

void CTesvanView::PostViewCommand(int number)
{
    // The queue takes ownership of the event. The command runs later from the event loop, after
    // the mouse handler has returned.
    wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, MenuIdOf(number)));
}

void CTesvanView::OnZoomInCommand(wxCommandEvent&)
{
    if (CTesvanDoc* doc = GetDocument(); doc && doc->m_pImage)
        doc->OnZoomIn();
}

void CTesvanView::OnZoomOutCommand(wxCommandEvent&)
{
    if (CTesvanDoc* doc = GetDocument(); doc && doc->m_pImage)
        doc->OnZoomOut();
}

// ---- The text tool ----

void CTesvanView::TextPress(POINT pt)
{
    CTesvanDoc* doc = GetDocument();
    PxImage* image = doc->m_pImage;
    if (!s_panels.textPanelExists || !s_panels.textPanelExists() || !CanEdit())
        return;
    // Layers are tried from index 0 upwards, so where text blocks overlap the lowest index is
    // taken.
    for (long i = 0; i < image->GetNumLayers(); ++i) {
        PxImage* layer = image->GetLayer(i);
        if (!IsTextLayer(layer))
            continue;
        const RECT r = LayerClientRect(layer, false);
        if (!PtInRectangle(r, pt))
            continue;
        // The tracker needs the layer's rectangle before Track tests the point against it. Aspect
        // and inside limits left by another tool are switched off here.
        m_tracker.m_rect = r;
        m_rcSelectedLayer = r;
        image->SetSelLayerID(i);
        m_tracker.m_bKeepAspect = FALSE;
        m_tracker.m_bKeepInside = 0;
        // When tracking starts, the mouse is captured so that the release arrives even outside the
        // canvas, and TextRelease shows the panel. Otherwise the panel is shown at once. Capturing
        // twice is an error in wxWidgets, hence the test.
        if (m_tracker.Track(pt, true)) {
            m_bTextDrag = true;
            if (m_pCanvas && !m_pCanvas->HasCapture())
                m_pCanvas->CaptureMouse();
        } else {
            ShowTextPanelFor(layer);
        }
        Redraw();
        return;
    }
    m_tracker.m_rect = RECT{};
    int x = pt.x, y = pt.y;
    ClientToImage(doc, image, &x, &y);
    // IsInside counts rows from the bottom: in a picture 100 high, y = 0 is row 99, and y = 100
    // gives -1, which is outside. A click beside the picture only clears the selection.
    if (image->IsInside(x, long(image->GetHeight()) - y - 1))
        CreateTextLayer(pt);
    Redraw();
}

void CTesvanView::TextRelease(bool changed)
{
    m_bTextDrag = false;
    CTesvanDoc* doc = GetDocument();
    PxImage* image = doc->m_pImage;
    const long index = image->GetSelLayerID();
    PxImage* layer = index >= 0 && index < image->GetNumLayers() ? image->GetLayer(index) : nullptr;
    if (!IsTextLayer(layer))
        return;
    LayerPlacement place;
    const SIZE picture{LONG(image->GetWidth()), LONG(image->GetHeight())};
    // The middle handle stands for a move, not a resize. An unchanged release, or one while
    // editing is not allowed, leaves the layer alone and only brings up its panel.
    if (changed && CanEdit() &&
        PlaceLayerFromSelection(m_tracker.m_rect, CImageTracker::hitMiddle, doc->GetZoom(), m_rcImage,
                                ScrollPosition(), m_totalSize, picture, SIZE{0, 0}, &place)) {
        // The compositor measures the block again at the next paint; until then the selection
        // keeps the size it has at the new place.
        const PxImageInfo& info = layer->GetInfo();
        // The old size goes in first because the client rectangle is worked out from the layer's
        // placement; only after that is the size set to zero, which asks for a new measurement.
        layer->SetLeftTop(place.left, place.top, info.nShowWidth, info.nShowHeight);
        const RECT r = LayerClientRect(layer, false);
        layer->SetLeftTop(place.left, place.top, 0, 0);
        doc->SetModifiedFlag(true);
        m_tracker.m_rect = r;
        m_rcSelectedLayer = r;
    }
    ShowTextPanelFor(layer);
}

void CTesvanView::TextHover(POINT pt)
{
    PxImage* image = GetImage();
    for (long i = 0; i < image->GetNumLayers(); ++i) {
        PxImage* layer = image->GetLayer(i);
        if (!IsTextLayer(layer))
            continue;
        const RECT r = LayerClientRect(layer, false);
        if (!PtInRectangle(r, pt))
            continue;
        // Repaints only when the cursor reaches a different block, not at every move within the
        // same one.
        if (!SameRect(r, m_tracker.m_rect))
            Redraw();
        // Hovering moves only the outline. The picture's selected layer stays as it was until
        // TextPress sets it.
        m_tracker.m_rect = r;
        m_rcSelectedLayer = r;
        return;
    }
}

void CTesvanView::CreateTextLayer(POINT pt)
{
    CTesvanDoc* doc = GetDocument();
    PxImage* image = doc->m_pImage;
    // The undo step must be taken before the layer exists. If the layer cannot be created the step
    // is dropped again, so undo never has a step that changes nothing.
    doc->PushUndo();
    if (!image->LayerCreate(-1)) {
        doc->DropLastUndo();
        return;
    }
    const long index = image->GetNumLayers() - 1;
    PxImage* layer = image->GetLayer(index);
    image->SetSelLayerID(index);
    const double zoom = doc->GetZoom();
    const POINT at = ViewToImage(pt);
    // A zero size leaves the measuring of the text to the compositor, as in TextRelease.
    layer->SetLeftTop(at.x, at.y, 0, 0);
    layer->SetShowZoom(zoom);

    // A complete default look is written first, so the layer is usable even when the panel's
    // values cannot be read.
    PxTextInfo& t = *layer->GetTextInfo();
    PxImage::TextInfoSetText(t, kNewTextLayerText);
    std::memset(&t.lfont, 0, sizeof t.lfont);
    SetFaceName(t.lfont, kNewTextLayerFace);
    // Dividing by the zoom keeps new text about equally large on the screen: 24 at zoom 0.5, 6 at
    // zoom 2.
    t.lfont.lfHeight = LONG(12 / zoom);
    t.lfont.lfWeight = 100;
    t.nTextJ = 0;
    t.nRot = 0;
    t.fcolor = m_crTextColor;
    t.align = 0;
    t.nLineHeight = 0;
    t.nAlpha = 255;
    t.nYYOffset = 1;
    t.nYYX = 1;
    t.nYYY = 1;
    t.nBorder = 0;
    t.crYY = RGB(0, 0, 0);
    t.crBorder = RGB(255, 0, 0);

    TextPanelValues panel;
    // Without panel values the layer keeps the defaults above and no panel is loaded; TextPress
    // still redraws.
    if (!s_panels.readTextPanel || !s_panels.readTextPanel(panel))
        return;
    // The panel shows the new layer's text; the rest of the look comes from the panel.
    SetFaceName(t.lfont, panel.faceName);
    // The panel's size replaces the default height as it stands, without division by the zoom.
    t.lfont.lfHeight = panel.size;
    t.lfont.lfWeight = panel.bold ? 700 : 100;
    t.lfont.lfUnderline = panel.underline ? 1 : 0;
    t.lfont.lfItalic = panel.italic ? 1 : 0;
    t.nTextJ = panel.spacing;
    t.fcolor = panel.colour;
    t.nLineHeight = panel.lineHeight;
    t.nAlpha = panel.opacity;
    t.nYYOffset = panel.shadowOffset;
    t.nBorder = panel.border;
    t.crYY = panel.shadowColour;
    t.crBorder = panel.borderColour;
    Redraw();
    ShowTextPanelFor(layer);
}

void CTesvanView::ShowTextPanelFor(PxImage* layer)
{
    if (s_loadTextLayer)
        s_loadTextLayer(this, layer);
}

// ---- Insertion ----

void CTesvanView::InsertDecorationPress(POINT pt, wxMouseEvent& event)
{
    CTesvanDoc* doc = GetDocument();
    const std::string path = doc->GetLastPlacedPath();
    // With nothing to insert, the event is passed on so that other handlers still get the press.
    if (path.empty()) {
        event.Skip();
        return;
    }
    if (!CanEdit())
        return;
    // The old selection is dropped before placing, so its outline does not stay around a layer
    // that is no longer selected.
    doc->m_pImage->SetSelLayerID(-1);
    m_tracker.m_rect = RECT{};
    m_rcSelectedLayer = RECT{};
    PlaceAt(path, ViewToImage(pt), true);
}

void CTesvanView::InsertRandomListPicture(POINT pt)
{
    CTesvanDoc* doc = GetDocument();
    if (!doc || !doc->m_pImage || doc->m_insertList.empty() || !CanEdit())
        return;
    const size_t n = doc->m_insertList.size();
    // Scales the random number to an index. The added one keeps the largest draw below n: with
    // four entries, PX_RAND_MAX gives 3, and a draw halfway up gives 2. The size_t casts keep the
    // product from overflowing an int.
    const size_t pick = size_t(PxRand()) * n / (size_t(PX_RAND_MAX) + 1);
    // The tool is not reset, unlike for a decoration, so further clicks can go on adding pictures.
    PlaceAt(doc->m_insertList[pick], ViewToImage(pt), false);
}

void CTesvanView::InsertPicturePress(POINT pt, wxMouseEvent& event)
{
    CTesvanDoc* doc = GetDocument();
    const std::string path = doc->GetInsertPicturePath();
    if (path.empty()) {
        event.Skip();
        return;
    }
    // The animation is given the point in client coordinates, whereas PlaceAt expects picture
    // pixels.
    if (CanEdit())
        GetDocument()->AddGifAnimation(path, pt.x, pt.y, TRUE);
}

void CTesvanView::PlaceAt(const std::string& path, POINT at, bool resetTool)
{
    // The -1 names no layer to replace; OnUpdatePicture passes the placeholder's index in the same
    // place.
    GetDocument()->PlacePicture(path, at.x, at.y, -1, resetTool, 0, 0, 0);
}

// ---- The effect dialogs' pickers ----

namespace {

void PostSliderMoved(int control)
{
    // The value is read when the message is posted, not when it is handled, and is zero when no
    // panel supplies one. Without a top window nothing is sent.
    const int value = CTesvanView::s_panels.sliderValue ? CTesvanView::s_panels.sliderValue(control) : 0;
    if (wxWindow* frame = wxTheApp ? wxTheApp->GetTopWindow() : nullptr)
        PostUserMessage(frame, WM_SLIDER_MOVED, uintptr_t(control), intptr_t(value));
}

}  // namespace

void CTesvanView::PickScreenColour()
{
    const COLORREF colour = ScreenPixel(wxGetMousePosition());
    // The colour is handed over before the message is posted, so it is already in place when the
    // message is handled. PickEffectCentre keeps the same order.
    if (s_panels.setPickedColour)
        s_panels.setPickedColour(colour);
    PostSliderMoved(CONTROL_SKIN_SLIDER);
}

void CTesvanView::PickEffectCentre(POINT pt, int control)
{
    CTesvanDoc* doc = GetDocument();
    int x = pt.x, y = pt.y;
    // The centre is given in picture pixels with y counted from the top; it is not turned into a
    // bottom-up row as the brushes do.
    ClientToImage(doc, doc->m_pImage, &x, &y);
    if (s_panels.setEffectCentre)
        s_panels.setEffectCentre(POINT{x, y});
    PostSliderMoved(control);
}

// ---- The tools' outlines ----

bool CTesvanView::HasToolOverlay() const
{
    CTesvanDoc* doc = GetDocument();
    if (!doc)
        return false;
    // These conditions must match those in DrawToolOverlay: an outline added there but not here
    // would go unreported.
    return (m_bRubberBand && doc->m_nToolMode == TOOL_ZOOM) || (m_bRotateArmed && m_bRotated) ||
           HasPathToolOverlay() || m_bDropTicks;
}

void CTesvanView::DrawToolOverlay(GdiCanvas& dc)
{
    CTesvanDoc* doc = GetDocument();
    if (!doc)
        return;
    // The outlines are kept in client coordinates, so the origin is moved to the corner of the
    // client area and the caller's state is restored at the end.
    dc.SaveDC();
    dc.SetOrigin(0, 0);
    if (m_bRubberBand && doc->m_nToolMode == TOOL_ZOOM) {
        const RECT& r = m_pathRect;
        const POINT box[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        InvertPolygon(dc, box, 4);
    }
    if (m_bRotateArmed && m_bRotated)
        InvertPolygon(dc, m_rotQuad, 4);
    DrawPathToolOverlay(dc);
    if (m_bDropTicks) {
        // At each corner one stroke of 8 pixels along the top or bottom edge and one along the
        // side, two pixels wide.
        const RECT& r = m_rcDropTicks;
        const LONG xs[2] = {r.left, r.right}, ys[2] = {r.top, r.bottom};
        for (int cx = 0; cx < 2; ++cx)
            for (int cy = 0; cy < 2; ++cy) {
                // Strokes run inwards from each corner. For a box from (10, 20) to (110, 80), the
                // top right corner gets rows 20 and 21 from x = 110 to 102, and columns 110 and
                // 109 from y = 20 to 28.
                const LONG x = xs[cx], y = ys[cy], dx = cx ? -8 : 8, dy = cy ? -8 : 8;
                for (int w = 0; w < 2; ++w) {
                    const LONG ox = cx ? -w : w, oy = cy ? -w : w;
                    InvertLine(dc, POINT{x, y + oy}, POINT{x + dx, y + oy});
                    InvertLine(dc, POINT{x + ox, y}, POINT{x + ox, y + dy});
                }
            }
    }
    dc.RestoreDC(-1);
}

// ---- Dropped files ----

void CTesvanView::OnDropFiles(const wxPoint& client, const wxArrayString& files)
{
    CTesvanDoc* doc = GetDocument();
    if (!doc || !doc->m_pImage || files.empty() || !CanEdit())
        return;
    // Only the first file counts. A longer name than the 511 bytes a drop carries is refused
    // rather than cut, which would name another file.
    const std::string path = files[0].utf8_string();
    // The limit counts UTF-8 bytes, not characters: 170 Chinese characters of three bytes each
    // make 510 and pass, 171 make 513 and are refused.
    if (path.size() > 511)
        return;
    PlaceAt(path, ViewToImage(POINT{client.x, client.y}), true);
}

// ---- Retouch brushes ----

void CTesvanView::ApplyRetouchBrush(int x, int y)
{
    CTesvanDoc* doc = GetDocument();
    PxImage* image = doc ? doc->m_pImage : nullptr;
    // A dab never runs while a job holds the picture.
    if (!image || !CanEdit())
        return;
    // Tries the lock instead of waiting, so a busy picture costs a skipped dab and not a frozen
    // window.
    std::unique_lock<std::recursive_mutex> lock(doc->m_jobMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    const double z = doc->GetZoom();
    // The brush radius is in screen pixels: 20 at zoom 0.5 covers 40 picture pixels.
    double radius = doc->m_nBrushRadius / z;
    ClientToImage(doc, image, &x, &y);
    // The brush works on the pixels the person sees under it: the selected layer's, or the
    // first layer's when the picture itself has none (a frame of an animation).
    PxImage* target = ChooseJobTarget(doc, 0);
    // From here the point and radius are in the layer's own pixels, which may differ from its size
    // in the design. A layer 800 pixels wide shown 400 wide from x = 100 turns x = 150 into 100
    // and doubles the radius. An empty shown size is turned away first, as it would divide by
    // zero.
    if (target && target != image) {
        RECT r;
        target->GetLayerRect(r, true, false);
        const long w = r.right - r.left, h = r.bottom - r.top;
        if (w <= 0 || h <= 0)
            return;
        const double sx = double(target->GetWidth()) / w, sy = double(target->GetHeight()) / h;
        x = int((x - r.left) * sx);
        y = int((y - r.top) * sy);
        radius *= sx;
        image = target;
    }
    // The brushes count rows from the bottom. The point is tested before the undo step is taken,
    // so a dab beside the picture leaves no step behind.
    const long row = long(image->GetHeight()) - y - 1;
    if (!image->IsValid() || !image->IsInside(x, row))
        return;
    doc->PushUndo();
    // The setting counts in tenths: 5 becomes 0.5.
    const double strength = doc->m_nBrushStrength * 0.1;
    switch (doc->m_nToolMode) {
    case TOOL_BRUSH_REDEYE: image->RedEyeRemove(x, row, long(radius), strength); break;
    case TOOL_BRUSH_SPOT: image->SpotRemove(x, row, long(radius), strength); break;
    case TOOL_BRUSH_SMOOTH: image->BlurBrush(x, row, long(radius), strength); break;
    default: break;
    }
    Redraw();
}

void CTesvanView::UpdateBrushCursor(BOOL)
{
    CTesvanDoc* doc = GetDocument();
    if (!doc)
        return;
    // The radius is used without the zoom because the cursor lives in screen pixels;
    // ApplyRetouchBrush makes the matching conversion for the picture.
    const int r = doc->m_nBrushRadius;
    if (r <= 0 || r > 256)
        return;
    // A blue circle of the brush's size, transparent elsewhere, with the hot spot in its middle.
    wxImage circle(2 * r + 1, 2 * r + 1, true);
    // The image starts out black and black is the mask colour, so everything but the blue ring is
    // see-through.
    circle.SetMaskColour(0, 0, 0);
    // 720 steps of half a degree go once round. Rounded offsets stay between -r and r, so with r =
    // 20 the pixels fall within 0 to 40 of an image 41 wide.
    for (int a = 0; a < 720; ++a) {
        const double t = a * M_PI / 360.0;
        const int px = r + int(std::lround(r * std::cos(t))), py = r + int(std::lround(r * std::sin(t)));
        circle.SetRGB(px, py, 0, 0, 255);
    }
    // The hot spot must be set before the cursor is built, since the cursor takes it from the
    // image's options.
    circle.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, r);
    circle.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, r);
    m_brushCursor = wxCursor(circle);
    if (m_pCanvas)
        m_pCanvas->SetCursor(m_brushCursor);
}
