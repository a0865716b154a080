// The document's layer commands that change the layer list in place: arranging, converting,
// flattening, deleting and centring layers, fitting the canvas to the frame, the image-adjust
// document, the collage layouts of the insertion, and when the commands are enabled.
#include "CPictureDoc.h"

#include "CPictureDocLayers.h"
#include "PxImage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// An index of -1, which stands here for no selection and no frame layer, fails this test, and so
// does every index into an empty list, so callers need no separate check for either.
bool InRange(long index, long count)
{
    return index >= 0 && index < count;
}

// A missing picture counts as one with no layers, so the order commands and the enabling rules can
// compare indexes against it without a null check of their own.
long LayerCount(const PxImage* picture)
{
    return picture ? picture->GetNumLayers() : 0;
}

// The selected layer when it wears a photo frame of its own (an inserted photo's), else null.
PxImage* SelectedFramedLayer(const PxImage* picture)
{
    if (!picture || !InRange(picture->GetSelLayerID(), picture->GetNumLayers()))
        return nullptr;
    PxImage* layer = picture->GetLayer(picture->GetSelLayerID());
    return layer && layer->GetFrameKind() == PXFRAME_ATTACHED && layer->GetSubImage() ? layer : nullptr;
}

// The layer at index with pixels, or null.
PxImage* PixelLayer(const PxImage* picture, long index)
{
    if (!picture || !InRange(index, picture->GetNumLayers()))
        return nullptr;
    PxImage* layer = picture->GetLayer(index);
    return layer && layer->IsValid() ? layer : nullptr;
}

// An ordinary layer at (0, 0) in its natural size, at the document's zoom.
void ResetLayerPlace(PxImage& layer, double zoom)
{
    layer.SetLeftTop(0, 0, 0, 0);
    layer.SetShowZoom(zoom);
}

}  // namespace

// Scales a 15-bit random number to the span and cuts off the fraction. For 1 to 3, numbers up to
// 16383 give 1 and those from 16384 to 32766 give 2. InsertPictures uses it to choose among the
// collage layouts.
int RandomInRange(int low, int high)
{
    // The initialiser of a static local runs once, on the first call, so later calls continue the
    // same random sequence instead of restarting it.
    static const bool seeded = [] {
        std::srand(unsigned(std::time(nullptr)));
        return true;
    }();
    (void)seeded;
    // The generator's 15-bit range: high itself comes only from its largest value.
    const int r = std::rand() & 0x7FFF;
    return low + int(double(r) * 3.0518509475997192e-05 * double(high - low));
}

// Returns one rectangle per picture in picture pixels, in the order InsertPictures hands out its
// files: cell i receives file i. The cells are first laid edge to edge or overlapping, then all
// are shrunk by one common margin. The shown size decides the orientation of a pair and the width
// of the margin.
std::vector<RECT> InsertLayoutCells(int count, long width, long height, long shownWidth, long shownHeight,
                                    int choice)
{
    // Picture sizes and RECT fields are ints.
    const LONG W = LONG(width), H = LONG(height);
    // Cuts off the fraction, so an edge used by two neighbours has to come from the same
    // expression. With a width of 1001, W2 is 500 and serves as the right edge of one cell and the
    // left edge of the next, leaving neither gap nor overlap.
    auto t = [](double v) { return LONG(v); };
    const LONG W2 = t(W * 0.5), H2 = t(H * 0.5);
    std::vector<RECT> cells;
    double k = 0;
    // More than four pictures get the four-cell layout; a count of zero or less falls to the
    // default and yields no cells, so nothing is placed.
    switch (std::min(count, 4)) {
    case 1:
        k = 0.05;
        cells = {{0, 0, W, H}};
        break;
    case 2:
        k = 0.04;
        // A pair goes side by side or along the diagonal when the picture is shown wider than
        // tall; a square one takes the other branch, with the stacked layouts.
        if (shownWidth > shownHeight) {
            if (choice == 1)
                cells = {{0, 0, W2, H}, {W2, 0, W, H}};
            else if (choice == 2)
                cells = {{0, 0, t(3 * W * 0.25), t(3 * H * 0.25)}, {t(W * 0.25), t(H * 0.25), W, H}};
            else
                cells = {{0, 0, t(3 * W * 0.2), t(3 * H * 0.2)}, {t(3 * W * 0.2), 0, W, H}};
        } else {
            if (choice == 1)
                cells = {{0, 0, W, H2}, {0, H2, W, H}};
            else if (choice == 2)
                cells = {{0, 0, t(3 * W * 0.25), t(3 * H * 0.25)}, {t(3 * W * 0.2), t(3 * H * 0.2), W, H}};
            else
                cells = {{0, 0, W, t(4 * H * 0.14285714285714285)}, {0, 0, W, H}};
        }
        break;
    case 3: {
        k = 0.03333333333333333;
        const LONG h3 = t(3 * H * 0.2);
        if (choice == 1)
            cells = {{0, 0, W2, H}, {W2, 0, W, H2}, {W2, H2, W, H}};
        else if (choice == 2)
            cells = {{0, 0, W2, H2}, {0, H2, W2, H}, {W2, 0, W, H}};
        else if (choice == 3)
            cells = {{0, 0, W, H2}, {0, H2, W2, H}, {W2, H2, W, H}};
        else
            cells = {{0, 0, W, h3}, {0, h3, W2, H}, {W2, h3, W, H}};
        break;
    }
    case 4:
        k = 0.02857142857142857;
        // The order runs down the left column first, then down the right: top left, bottom left,
        // top right, bottom right.
        cells = {{0, 0, W2, H2}, {0, H2, W2, H}, {W2, 0, W, H2}, {W2, H2, W, H}};
        break;
    default:
        return {};
    }
    // The margin is a share of the shown size but comes off cells in picture pixels. Two halves of
    // a picture 1000 wide, shown 500 wide, have a k of 0.04 and a margin of 20: they become 20 to
    // 480 and 520 to 980, with a gap of 40 between them.
    const LONG mx = t(double(shownWidth) * k), my = t(double(shownHeight) * k);
    for (RECT& c : cells) {
        c.left += mx;
        c.right -= mx;
        c.top += my;
        c.bottom -= my;
    }
    return cells;
}

// ---- The image-adjust document ----

bool CPictureDoc::OpenLayerForAdjust(int toolMode)
{
    // With no picture at all the answer is still true, so OnImageAdjust goes on to show its
    // resource page.
    if (!m_pImage)
        return true;
    for (CDocView* view : GetDocViews())
        if (view->HasWindow())
            view->ResetSelection();
    const long selected = m_pImage->GetSelLayerID();
    if (m_pImage->GetNumLayers() > 0) {
        if (InRange(selected, m_pImage->GetNumLayers())) {
            // A selected layer without pixels, such as a text or an empty placeholder, ends the
            // command here; it does not fall back to the whole picture.
            PxImage* layer = PixelLayer(m_pImage, selected);
            if (!layer)
                return false;
            TimeOperation(0);
            OpenAdjustDocument(*layer, int(selected), toolMode);
            TimeOperation(1);
            return true;
        }
        if (m_pImage->IsValid()) {
            TimeOperation(0);
            OpenAdjustDocument(*m_pImage, SOURCE_WHOLE_IMAGE, toolMode);
            TimeOperation(1);
            return true;
        }
    }
    if (!m_pImage->IsValid())
        return false;
    // Reached only without layers, so no copy is made: the tool mode and the border handles are
    // set on this document.
    m_nToolMode = toolMode;
    if (toolMode == TOOL_FRAME_INSETS) {
        FitZoomToWindow();
        InitBorderHandles();
    }
    return true;
}

// The new document owns a copy of the source and keeps a pointer to this document together with
// the layer index, or SOURCE_WHOLE_IMAGE, which record where the copy came from.
void CPictureDoc::OpenAdjustDocument(const PxImage& source, int sourceLayer, int toolMode)
{
    CPictureDoc* doc = DocShell()->OpenNewDocument();
    if (!doc)
        return;
    // The new document's own picture is released before the pointer is replaced, otherwise it
    // would leak.
    delete doc->m_pImage;
    doc->m_pImage = new PxImage(source, true, true, true, false, true);
    char title[512];
    // A long document title is cut to fit the buffer, and the layer number at its end is then the
    // first part to go.
    std::snprintf(title, sizeof title, "图像调整_%s_%d", GetDocTitle().c_str(), sourceLayer);
    doc->SetDocTitle(title);
    doc->m_pSourceDoc = this;
    doc->m_nSourceLayer = sourceLayer;
    doc->m_nToolMode = toolMode;
    if (toolMode == TOOL_CROP)
        doc->InitCropSelection();
    else if (toolMode == TOOL_FRAME_INSETS)
        doc->InitBorderHandles();
    doc->UpdateViews(HINT_IMAGE_REPLACED);
}

void CPictureDoc::OnImageAdjust()
{
    if (OpenLayerForAdjust(TOOL_SELECT))
        DocShell()->ShowResourcePage(1);
}

// ---- Background, frame and canvas ----

void CPictureDoc::OnBackgroundToLayer()
{
    if (!m_pImage || !m_pImage->IsValid())
        return;
    std::lock_guard<std::recursive_mutex> lock(m_jobMutex);
    TimeOperation(0);
    if (m_pImage->MoveToBottomLayer())
        m_pImage->SetSelLayerID(0);
    TimeOperation(1);
    m_nToolMode = TOOL_SELECT;
}

// Gives the picture the size of its frame layer, picks a zoom at which the frame fits the view
// area, and moves the other layers to the part of the canvas in view. A null view means the first
// one. Without a view or a frame with pixels nothing changes.
void CPictureDoc::FitCanvasToFrame(CDocView* view)
{
    TimeOperation(0);
    if (!view)
        view = FirstView();
    PxImage* frame = m_pImage ? PixelLayer(m_pImage, m_pImage->GetFrameLayer()) : nullptr;
    if (!view || !frame) {
        TimeOperation(1);
        return;
    }
    const long c = long(frame->GetWidth()), d = long(frame->GetHeight());
    RECT a{};
    // When the shell has no usable view area, the room is estimated from the screen size less a
    // fixed allowance.
    if (!DocShell()->GetViewArea(a) || a.right <= a.left || a.bottom <= a.top) {
        const SIZE screen = DocShell()->GetScreenSize();
        a = RECT{0, 0, screen.cx - 300, screen.cy - 100};
    }
    const long aw = a.right - a.left - 3, ah = a.bottom - a.top - 3;
    double zoom = 1.0;
    long dx = 0, dy = 0;
    // The zoom only ever shrinks. A frame of 2000 by 1000 in a room of 1000 by 800 has ratios of
    // 0.5 across and 0.8 down; the smaller wins, so the zoom is 0.5 and dy is half of the 300 left
    // over, 150. A frame that fits keeps zoom 1 and no offsets.
    if (aw < c || ah < d) {
        const double t = double(ah) / double(d), u = double(aw) / double(c);
        if (t < u) {
            zoom = t;
            dx = long((aw - c * t) * 0.5);
        } else {
            zoom = u;
            dy = long((ah - d * u) * 0.5);
        }
    }
    // The zoom as SetZoom sets it, without its reset of the views: this may run on a job's
    // worker, which must not touch a window. The callers on the window's thread reset them.
    m_fZoom = zoom > 0 ? float(zoom) : 1.0f;
    m_pImage->ResizeHeader(c, d);
    m_pImage->SetShowZoom(m_fZoom);
    // View distances become frame pixels by their share of the scrolled extent: 100 across an
    // extent of 1000, with a frame 2000 wide, puts the layers at 200.
    const RECT r = view->GetCachedImageRect();
    const POINT s = view->GetScrollPosition();
    const SIZE extent = view->GetScrollExtent();
    // Before the view knows its scrolled area the layers go to the canvas origin.
    const long m = extent.cx > 0 ? long(double(s.x + dx - r.left) / extent.cx * c) : 0;
    const long o = extent.cy > 0 ? long(double(s.y + dy - r.top) / extent.cy * d) : 0;
    const long frameIndex = m_pImage->GetFrameLayer();
    for (long i = 0; i < m_pImage->GetNumLayers(); ++i)
        if (i != frameIndex)
            m_pImage->GetLayer(i)->SetLeftTop(int(m), int(o), 0, 0);
    TimeOperation(1);
}

void CPictureDoc::OnFitCanvasToFrame()
{
    PushUndo();
    FitCanvasToFrame(nullptr);
    // The views are reset here because FitCanvasToFrame leaves them alone, and this command runs
    // on the window's thread.
    for (CDocView* view : GetDocViews())
        if (view->HasWindow())
            view->ResetSelection();
    UpdateViews(0);
}

void CPictureDoc::OnDeleteFrameLayer()
{
    if (!m_pImage)
        return;
    // The frame layer goes first; a frame worn by the selected photo is removed only when there is
    // no frame layer. With neither, the command returns without an undo step or a redraw.
    if (InRange(m_pImage->GetFrameLayer(), m_pImage->GetNumLayers())) {
        PushUndo();
        m_pImage->LayerDelete(m_pImage->GetFrameLayer());
        m_pImage->SetFrameLayer(-1);
    } else if (SelectedFramedLayer(m_pImage)) {
        // Without a frame layer, the frame the selected photo wears is the one taken off.
        PushUndo();
        PxImage* layer = SelectedFramedLayer(m_pImage);
        layer->SetSubImage(nullptr);
        layer->SetFrameKind(PXFRAME_NONE);
        layer->SetFrameOutside(0);
    } else {
        return;
    }
    UpdateViews(HINT_IMAGE_REPLACED);
}

void CPictureDoc::OnFrameToLayer()
{
    if (!m_pImage)
        return;
    // The index is read before the frame mark is cleared, since it is needed to select the layer.
    // The layer keeps its place in the list and loses only its role as frame.
    const long frame = m_pImage->GetFrameLayer();
    if (!InRange(frame, m_pImage->GetNumLayers()))
        return;
    PushUndo();
    TimeOperation(0);
    m_pImage->SetFrameLayer(-1);
    m_pImage->SetSelLayerID(frame);
    ResetLayerPlace(*m_pImage->GetLayer(frame), GetZoom());
    TimeOperation(1);
    UpdateViews(HINT_IMAGE_REPLACED);
}

void CPictureDoc::OnLayerToFrame()
{
    if (!m_pImage)
        return;
    const long count = m_pImage->GetNumLayers();
    PushUndo();
    TimeOperation(0);
    const long frame = m_pImage->GetFrameLayer();
    // The old frame steps down before the new one is named. If the selected layer already is the
    // frame, it is released and then marked again; with no selection the old frame simply stays an
    // ordinary layer.
    if (InRange(frame, count)) {
        m_pImage->SetFrameLayer(-1);
        ResetLayerPlace(*m_pImage->GetLayer(frame), GetZoom());
    }
    const long selected = m_pImage->GetSelLayerID();
    if (InRange(selected, count)) {
        m_pImage->SetFrameLayer(selected);
        m_pImage->GetLayer(selected)->SetLeftTop(0, 0, 0, 0);
    }
    TimeOperation(1);
    UpdateViews(HINT_IMAGE_REPLACED);
}

// ---- Order ----

void CPictureDoc::OnLayerToBottom()
{
    const long selected = m_pImage ? m_pImage->GetSelLayerID() : -1;
    // Index 0 is the bottom of the stack, so a layer already there has nowhere to go and no undo
    // step is pushed. LayerMove takes the destination first, then the layer to move.
    if (selected > 0 && selected < LayerCount(m_pImage)) {
        PushUndo();
        m_pImage->LayerMove(0, selected);
        UpdateViews(0);
    }
}

void CPictureDoc::OnLayerDown()
{
    const long selected = m_pImage ? m_pImage->GetSelLayerID() : -1;
    if (selected > 0 && selected < LayerCount(m_pImage)) {
        PushUndo();
        m_pImage->LayerMove(selected - 1, selected);
        UpdateViews(0);
    }
}

void CPictureDoc::OnLayerToTop()
{
    const long selected = m_pImage ? m_pImage->GetSelLayerID() : -1;
    // The top is the last index: with four layers, a selection of 0 to 2 can rise and 3 cannot.
    if (selected >= 0 && selected < LayerCount(m_pImage) - 1) {
        PushUndo();
        m_pImage->LayerMove(LayerCount(m_pImage) - 1, selected);
        UpdateViews(0);
    }
}

void CPictureDoc::OnLayerUp()
{
    const long selected = m_pImage ? m_pImage->GetSelLayerID() : -1;
    if (selected >= 0 && selected < LayerCount(m_pImage) - 1) {
        PushUndo();
        m_pImage->LayerMove(selected + 1, selected);
        UpdateViews(0);
    }
}

// ---- Copying, merging, deleting ----

void CPictureDoc::OnMergeLayers()
{
    if (!m_pImage)
        return;
    TimeOperation(0);
    PxImage flat;
    CDocView* view = FirstView();
    if (view && view->HasWindow())
        view->ResetSelection();
    bool flattened = view && view->FlattenToImage(flat);
    if (!flattened)
        flattened = FlattenPicture(*m_pImage, flat);
    // A design that could not be flattened stays as it is rather than being lost.
    if (flattened && flat.IsValid()) {
        // The undo step has to come before Destroy, while the layers still exist. The result is
        // held in flat, a separate picture, so emptying this one does not lose it.
        PushUndo();
        m_pImage->Destroy();
        m_pImage->Copy(flat);
        m_pImage->LayerDeleteAll();
    }
    m_bCommitBusy = 0;
    TimeOperation(1);
}

void CPictureDoc::DeleteSelectedLayer()
{
    if (!m_pImage)
        return;
    const long selected = m_pImage->GetSelLayerID();
    if (!InRange(selected, m_pImage->GetNumLayers()))
        return;
    PushUndo();
    PxImage* layer = m_pImage->GetLayer(selected);
    // Deleting a filled placeholder therefore takes two commands: the first clears its pixels, the
    // second finds it empty and removes it from the list.
    if (layer->GetPathPointCount() > 1 && layer->IsValid()) {
        // A filled placeholder keeps its shape and becomes empty again.
        layer->Destroy();
    } else {
        m_pImage->LayerDelete(selected);
        // The frame is remembered by index, so removing a layer below it shifts it down by one:
        // with the frame at 3, deleting layer 1 makes it 2. Without this another layer would
        // become the frame.
        const long frame = m_pImage->GetFrameLayer();
        if (frame == selected)
            m_pImage->SetFrameLayer(-1);
        else if (frame > selected)
            m_pImage->SetFrameLayer(frame - 1);
    }
    for (CDocView* view : GetDocViews())
        if (view->HasWindow())
            view->ResetSelection();
    UpdateViews(0);
}

// ---- Place and size ----

void CPictureDoc::OnFitLayerToContent()
{
    // The command is enabled for any selected layer, so one without pixels is turned away here,
    // before an undo step is pushed.
    PxImage* layer = m_pImage ? PixelLayer(m_pImage, m_pImage->GetSelLayerID()) : nullptr;
    if (!layer)
        return;
    PushUndo();
    layer->AlphaCropKeepPosition();
    UpdateViews(HINT_IMAGE_REPLACED);
}

void CPictureDoc::OnCenterAllLayers()
{
    CDocView* view = FirstView();
    if (!m_pImage || !view)
        return;
    PushUndo();
    TimeOperation(0);
    const RECT r = view->GetCachedImageRect();
    for (long i = 0; i < m_pImage->GetNumLayers(); ++i) {
        PxImage* layer = m_pImage->GetLayer(i);
        if (!layer->IsValid())
            continue;
        RECT lr{};
        m_pImage->GetLayer(i)->GetLayerRect(lr, false, true);
        // Half the difference in size is the offset from the picture's edge. In a picture shown
        // from 0 to 1000, a layer 200 wide starts at 400 and one 1200 wide at -100, hanging over
        // equally on both sides. The point is worked out in view coordinates and then converted to
        // image ones.
        const long x = r.left + ((r.right - r.left) - (lr.right - lr.left)) / 2;
        const long y = r.top + ((r.bottom - r.top) - (lr.bottom - lr.top)) / 2;
        const POINT at = view->ViewToImage(POINT{LONG(x), LONG(y)});
        const PxImageInfo& info = layer->GetInfo();
        // The shown width and height are passed back unchanged, because zeros would return a
        // resized layer to its natural size.
        layer->SetLeftTop(int(at.x), int(at.y), info.nShowWidth, info.nShowHeight);
    }
    TimeOperation(1);
    UpdateViews(HINT_IMAGE_REPLACED);
}

void CPictureDoc::OnFitToWindow()
{
    FitZoomToWindow();
    UpdateViews(0);
}

// ---- Panels and tools ----

void CPictureDoc::OnMakeTemplate()
{
    DocShell()->ShowResourcePage(2);
}

void CPictureDoc::OnDreamPictures()
{
    DocShell()->ShowWebResources(3, DocApp()->ResourcePageUrl("URL_MH"));
    m_nToolMode = TOOL_INSERT_LIST;
}

void CPictureDoc::OnMaskPanel()
{
    DocShell()->ShowWebResources(7, DocApp()->ResourcePageUrl("URL_MASK"));
}

void CPictureDoc::OnGifPanel()
{
    DocShell()->ShowWebResources(8, DocApp()->ResourcePageUrl("URL_GIF"));
    m_nToolMode = TOOL_INSERT_PICTURE;
}

void CPictureDoc::OpenResourcePanel(const std::string& url, int kind)
{
    DocShell()->ShowWebResources(kind, url);
    // Only this kind changes the tool: it enters the mode in which InsertDecoration leaves a
    // decoration waiting for a click. Other kinds keep the current tool.
    if (kind == 2)
        m_nToolMode = TOOL_INSERT_DECORATION;
}

// ---- Update rules ----

bool CPictureDoc::IsLayerCommandEnabled(int command) const
{
    const PxImage* p = m_pImage;
    const long count = LayerCount(p);
    const long selected = p ? p->GetSelLayerID() : -1;
    const long frame = p ? p->GetFrameLayer() : -1;
    const bool pixels = p && p->IsValid();
    const bool layers = count > 0;
    // Commands that change the picture wait for a running job.
    const bool idle = !IsBusy();
    switch (command) {
    case LCMD_BACKGROUND_TO_LAYER: return idle && pixels;
    case LCMD_FIT_CANVAS_TO_FRAME: return idle && p && !pixels && InRange(frame, count);
    case LCMD_COPY_LAYER: return idle && layers && selected >= 0;
    // The second condition matches the fallback in OnDeleteFrameLayer, where the frame worn by the
    // selected photo is removed.
    case LCMD_DELETE_FRAME_LAYER: return idle && layers && (frame >= 0 || SelectedFramedLayer(p));
    case LCMD_LAYER_TO_BOTTOM:
    case LCMD_LAYER_DOWN: return idle && layers && selected > 0;
    case LCMD_LAYER_TO_TOP:
    case LCMD_LAYER_UP: return idle && layers && selected >= 0 && selected < count - 1;
    case LCMD_MERGE_LAYERS: return idle && layers;
    case LCMD_INSERT_IMAGE: return p != nullptr;
    case LCMD_EDIT_CUTOUT: {
        // The editor cuts the selected layer's pixels, else the picture's: a text layer has none.
        const PxImage* source = InRange(selected, count) ? p->GetLayer(selected) : p;
        // Without a valid selection the source is the picture pointer itself, which may be null,
        // hence the check before IsValid.
        return idle && source && source->IsValid();
    }
    case LCMD_FRAME_TO_LAYER: return idle && layers && frame >= 0;
    case LCMD_FIT_LAYER_TO_CONTENT:
    case LCMD_ADD_SHADOW: return idle && layers && selected >= 0;
    case LCMD_CENTER_ALL_LAYERS: return idle && p;
    case LCMD_LAYER_TO_FRAME: return idle && layers && selected >= 0;
    case LCMD_DELETE_IMAGE: return idle && layers && selected >= 0;
    case LCMD_MAKE_TEMPLATE:
    case LCMD_MAKE_FRAME: return p != nullptr;
    case LCMD_ADD_FRAME_TEMPLATE: return pixels || InRange(selected, count);
    case LCMD_SAVE_PICTURE_WATERMARK: return idle && PixelLayer(p, selected) != nullptr;
    case LCMD_CONVERT_TO_GIF_FRAMES: return false;   // the view answers while its player plays
    default: return true;
    }
}

// The four path tools behave like radio buttons, since each is compared with the one current tool
// mode that SetTool is asked to change.
bool CPictureDoc::IsLayerCommandChecked(int command) const
{
    switch (command) {
    case LCMD_TOOL_PATH_POLYGON: return m_nToolMode == TOOL_PATH_POLYGON;
    case LCMD_TOOL_PATH_LASSO: return m_nToolMode == TOOL_PATH_LASSO;
    case LCMD_TOOL_PATH_RECT: return m_nToolMode == TOOL_PATH_RECT;
    case LCMD_TOOL_PATH_ELLIPSE: return m_nToolMode == TOOL_PATH_ELLIPSE;
    default: return false;
    }
}
