// The compositor's road through a design: furniture, picture, frames, layers with their
// shadows, placeholders and texts, then the selection; and flattening into a picture.
#include "CLayerCompositor.h"

#include "CScaledLayers.h"
#include "CTextBlocks.h"
#include "GdiCanvas.h"
#include "PxImage.h"
#include "RectMath.h"
#include "ops/RowSplit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kPieceCount = 8;
// Bands of fewer rows cost more in setting up each layer than they save.
constexpr long kMinBandRows = 16;

struct Box {
    long left, top, right, bottom;
};

// The part of r inside the canvas, in device pixels (the canvas origin is 0 on these roads).
Box ClipToCanvas(const GdiCanvas& dc, const RECT& r)
{
    RECT clip;
    dc.GetClipBox(&clip);
    return Box{std::max<long>(r.left, clip.left), std::max<long>(r.top, clip.top),
               std::min<long>(r.right, clip.right), std::min<long>(r.bottom, clip.bottom)};
}

uint32_t Opaque(COLORREF c)
{
    return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

uint32_t* PixelRow(GdiCanvas& dc, long y)
{
    return reinterpret_cast<uint32_t*>(dc.GetBits() + size_t(y) * size_t(dc.GetStride()));
}

void FillOpaque(GdiCanvas& dc, const RECT& r, COLORREF colour)
{
    Box b = ClipToCanvas(dc, r);
    if (b.right <= b.left || b.bottom <= b.top)
        return;
    const uint32_t v = Opaque(colour);
    uint8_t* bits = dc.GetBits();   // flushes the canvas: once, not for every row
    const size_t stride = size_t(dc.GetStride());
    // The first row is filled pixel by pixel, the others copied from it in whole blocks.
    uint32_t* first = reinterpret_cast<uint32_t*>(bits + size_t(b.top) * stride) + b.left;
    const size_t bytes = size_t(b.right - b.left) * sizeof(uint32_t);
    std::fill(first, first + (b.right - b.left), v);
    for (long y = b.top + 1; y < b.bottom; ++y)
        std::memcpy(bits + size_t(y) * stride + size_t(b.left) * sizeof(uint32_t), first, bytes);
}

// The view's grey surround: the client area less the picture shown in it.
void FillSurround(GdiCanvas& dc, const RECT& client, const RECT& shown)
{
    FillOpaque(dc, RECT{client.left, client.top, client.right, shown.top}, kSurroundColour);
    FillOpaque(dc, RECT{client.left, shown.bottom, client.right, client.bottom}, kSurroundColour);
    FillOpaque(dc, RECT{client.left, std::max(client.top, shown.top), shown.left, std::min(client.bottom, shown.bottom)},
               kSurroundColour);
    FillOpaque(dc, RECT{shown.right, std::max(client.top, shown.top), client.right, std::min(client.bottom, shown.bottom)},
               kSurroundColour);
}

// The 16 x 16 checkerboard of 8 x 8 squares, aligned to the canvas as a pattern brush is.
void FillChecker(GdiCanvas& dc, const RECT& r)
{
    Box b = ClipToCanvas(dc, r);
    const uint32_t grey = Opaque(kCheckerGrey), white = Opaque(RGB(255, 255, 255));
    for (long y = b.top; y < b.bottom; ++y) {
        uint32_t* row = PixelRow(dc, y);
        for (long x = b.left; x < b.right; ++x)
            row[x] = (((x >> 3) ^ (y >> 3)) & 1) ? white : grey;
    }
}

// The rectangle's one-pixel rim, inside it (what a black 3-D frame gives).
void FrameRect(GdiCanvas& dc, const RECT& r, COLORREF colour)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    FillOpaque(dc, RECT{r.left, r.top, r.right, r.top + 1}, colour);
    FillOpaque(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, colour);
    FillOpaque(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, colour);
    FillOpaque(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, colour);
}

// Dims the picture rectangle outside the selection: black blended with a constant alpha.
void DarkenOutside(GdiCanvas& dc, const RECT& picture, const RECT& keep, int alpha)
{
    Box b = ClipToCanvas(dc, picture);
    const unsigned keepPart = unsigned(255 - alpha);
    for (long y = b.top; y < b.bottom; ++y) {
        uint8_t* row = reinterpret_cast<uint8_t*>(PixelRow(dc, y));
        for (long x = b.left; x < b.right; ++x) {
            if (x >= keep.left && x < keep.right && y >= keep.top && y < keep.bottom)
                continue;
            uint8_t* p = row + 4 * x;   // premultiplied: black over it keeps a part of each channel
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t((p[c] * keepPart + 127) / 255);
            p[3] = uint8_t(alpha + (p[3] * keepPart + 127) / 255);
        }
    }
}

RECT Offset(RECT r, long dx, long dy)
{
    OffsetRectBy(r, dx, dy);
    return r;
}

// Whether r reaches into the canvas's clip box.
bool Reaches(const GdiCanvas& dc, const RECT& r)
{
    RECT clip;
    dc.GetClipBox(&clip);
    return r.left < r.right && r.top < r.bottom && r.left < clip.right && clip.left < r.right && r.top < clip.bottom &&
           clip.top < r.bottom;
}

// Where a layer drawn at r casts its shadow: moved by the offset in its direction, grown by
// the shadow size.
RECT ShadowRect(const PxImage* layer, RECT s)
{
    const long o = layer->GetYYPos(), size = layer->GetYYSize();
    if (o > 0) {
        static const int dir[10][2] = {{0, 0}, {-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                       {0, 0}, {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
        const int t = layer->GetYYType();
        if (t >= 1 && t <= 9)
            OffsetRectBy(s, dir[t][0] * o, dir[t][1] * o);
    }
    InflateRectBy(s, size, size);
    return s;
}

RECT Scaled(const RECT& r, double z)
{
    return RECT{LONG(r.left * z), LONG(r.top * z), LONG(r.right * z), LONG(r.bottom * z)};
}

bool HasEightPieces(const PxImage* frame)
{
    return frame && frame->GetNumLayers() == kPieceCount;
}

const RECT& PieceRect(PxImage* frame, int piece)
{
    PxFrameGeometry& g = frame->GetFrameGeometry();
    const RECT* rects[kPieceCount] = {&g.rcTopLeft, &g.rcTop,    &g.rcTopRight,   &g.rcRight,
                                      &g.rcBottomRight, &g.rcBottom, &g.rcBottomLeft, &g.rcLeft};
    return *rects[piece];
}

// Where the eight pieces of a photo frame go around t, grown by the insets: the corners at
// their size at the zoom, the edges stretched between them.
void PlacePieces(PxImage* frame, const RECT& t, const RECT& in, double zoom, RECT placed[kPieceCount])
{
    const long left = t.left - in.left, top = t.top - in.top;
    const long right = t.right + in.right, bottom = t.bottom + in.bottom;
    for (int i = 0; i < kPieceCount; ++i) {
        RECT r = Offset(Scaled(PieceRect(frame, i), zoom), t.left, t.top);
        const long ww = RectWidth(r), hh = RectHeight(r);
        switch (i) {
        case 0: r = RECT{LONG(left), LONG(top), LONG(left + ww), LONG(top + hh)}; break;
        case 1: r.top = LONG(top); r.bottom = LONG(top + hh); break;
        case 2: r = RECT{LONG(right - ww), LONG(top), LONG(right), LONG(top + hh)}; break;
        case 3: r.left = LONG(right - ww); r.right = LONG(right); break;
        case 4: r = RECT{LONG(right - ww), LONG(bottom - hh), LONG(right), LONG(bottom)}; break;
        case 5: r.top = LONG(bottom - hh); r.bottom = LONG(bottom); break;
        case 6: r = RECT{LONG(left), LONG(bottom - hh), LONG(left + ww), LONG(bottom)}; break;
        case 7: r.left = LONG(left); r.right = LONG(left + ww); break;
        }
        placed[i] = r;
    }
    const struct {
        int piece, from, to;
        bool horizontal;
    } edges[] = {{1, 0, 2, true}, {5, 6, 4, true}, {7, 0, 6, false}, {3, 2, 4, false}};
    for (const auto& e : edges) {
        RECT& r = placed[e.piece];
        if (e.horizontal) {
            r.left = placed[e.from].right;
            r.right = placed[e.to].left;
        } else {
            r.top = placed[e.from].bottom;
            r.bottom = placed[e.to].top;
        }
    }
}

// Whether drawing the layer writes nothing but canvas pixels under the clip, so that it may be
// drawn band by band on several threads: all but placeholder shapes and texts.
bool DrawsPixelsOnly(PxImage* layer)
{
    return !layer || layer->IsValid() || (!layer->IsPathLayer() && !layer->GetTextInfo()->text[0]);
}

void SetCairoColour(cairo_t* cr, COLORREF c)
{
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

}  // namespace

CCompositorBase::CCompositorBase() = default;
CCompositorBase::~CCompositorBase() = default;

std::array<long long, 24> CLayerCompositor::BaseKey(const GdiCanvas& dc, long layer) const
{
    const PxImage* image = m_doc.pImage;
    const RECT& r = m_view.rcImage;
    float zoom = m_doc.fZoom;
    int zoomBits = 0;
    std::memcpy(&zoomBits, &zoom, sizeof zoomBits);
    return {reinterpret_cast<long long>(image),
            reinterpret_cast<long long>(image->GetLayer(layer)),
            layer,
            image->GetNumLayers(),
            zoomBits,
            m_doc.bSmoothDisplay,
            m_doc.bCommitBusy,
            m_doc.nToolMode,
            m_doc.bShowOutline,
            m_doc.bShowFaceGuide,
            m_doc.nOutlinePoints,
            r.left,
            r.top,
            r.right,
            r.bottom,
            m_view.scroll.x,
            m_view.scroll.y,
            m_view.client.cx,
            m_view.client.cy,
            dc.GetWidth(),
            dc.GetHeight(),
            dc.GetOrigin().x,
            dc.GetOrigin().y,
            reinterpret_cast<long long>(m_view.pTemplateLogo)};
}

int CLayerCompositor::ClosedCardinalToBezier(const POINT* p, int n, double tension, double* out)
{
    // A cardinal spline segment from p[i] to p[i+1] is the Bezier curve whose inner control
    // points lie a third of the tension along the neighbours' chords.
    const double k = tension / 3.0;
    int o = 0;
    auto at = [&](int i) { return p[((i % n) + n) % n]; };
    out[o++] = p[0].x;
    out[o++] = p[0].y;
    for (int i = 0; i < n; ++i) {
        POINT a = at(i - 1), b = at(i), c = at(i + 1), d = at(i + 2);
        out[o++] = b.x + k * (c.x - a.x);
        out[o++] = b.y + k * (c.y - a.y);
        out[o++] = c.x - k * (d.x - b.x);
        out[o++] = c.y - k * (d.y - b.y);
        out[o++] = c.x;
        out[o++] = c.y;
    }
    return o / 2;
}

void CLayerCompositor::DrawLayers(GdiCanvas& dc, const DrawLayersArgs& args)
{
    PxImage* image = m_doc.pImage;
    if (!image || !dc.IsValid())
        return;
    const PrintPlacement* print = args.print;
    const bool placement = args.mode == 1 && !print;
    const bool screen = !args.unzoomed && !placement && !print;
    // Texts, paths and frame pieces take one factor: on paper the horizontal one.
    const double zoom = print ? print->scaleX : args.unzoomed ? 1.0 : (m_doc.fZoom == 0 ? 1.0 : double(m_doc.fZoom));
    const long w = long(image->GetWidth()), h = long(image->GetHeight());

    // The picture rectangle in document coordinates; the canvas shows the client area on the
    // screen road, so everything there moves by minus the scroll position.
    RECT picture{0, 0, LONG(zoom * w), LONG(zoom * h)};
    if (print)
        picture = RECT{print->at.x, print->at.y, LONG(print->at.x + w * print->scaleX),
                       LONG(print->at.y + h * print->scaleY)};
    else if (!args.unzoomed)
        picture = m_view.rcImage;
    if (placement)
        picture = RECT{args.dx, args.dy, LONG(args.dx + RectWidth(picture) * args.scale),
                       LONG(args.dy + RectHeight(picture) * args.scale)};
    m_dcOffset = screen ? POINT{-m_view.scroll.x, -m_view.scroll.y} : POINT{0, 0};
    const RECT shown = Offset(picture, m_dcOffset.x, m_dcOffset.y);

    const bool furniture = screen && !args.plain;
    // The kept frame under the selected layer: on the plain screen road, outside the text
    // tool (whose text blocks place the selection as they are drawn).
    CCompositorBase* base = furniture && !args.clip && m_doc.nToolMode != kToolText ? args.base : nullptr;
    const long keepUnder = base ? image->GetSelLayerID() : -1;
    const bool keeping = keepUnder >= 0 && keepUnder < image->GetNumLayers();
    m_furniture = furniture;
    long firstLayer = 0;
    bool underPending = false;
    if (base && args.movedLayer >= 0 && args.movedLayer == base->m_layer && base->m_canvas &&
        base->m_key == BaseKey(dc, base->m_layer)) {
        std::memcpy(dc.GetBits(), base->m_canvas->GetBits(), size_t(dc.GetStride()) * size_t(dc.GetHeight()));
        dc.MarkDirty();
        firstLayer = base->m_layer;
    } else {
        if (base)
            base->Forget();
        underPending = true;
    }
    m_drawn.clear();
    m_shadows.clear();
    m_pieces.clear();
    if (screen && args.scaled)
        PrepareScaled(*args.scaled);
    m_texts = screen ? args.texts : nullptr;
    if (m_texts)
        m_texts->BeginFrame();
    // The grey surround covers whatever the layers draw outside the picture. When the client
    // area is the whole canvas it is filled by the first band pass, and from then on the layers
    // are clipped to the picture: the same pixels, without a pass of its own.
    const RECT client{0, 0, m_view.client.cx, m_view.client.cy};
    m_client = client;
    m_shown = shown;
    const bool canvasIsClient = dc.GetWidth() <= client.right && dc.GetHeight() <= client.bottom;
    m_surroundPending = furniture && canvasIsClient;
    m_clippedToPicture = false;
    DrawLayerRuns(dc, picture, shown, zoom, args, underPending, firstLayer, keeping ? base : nullptr);
    m_drawn.clear();
    m_shadows.clear();
    m_pieces.clear();
    if (m_texts)
        m_texts->EndFrame();
    m_texts = nullptr;
    if (m_clippedToPicture)
        dc.RestoreDC(-1);

    if (!args.unzoomed && !args.plain)
        FrameRect(dc, shown, RGB(0, 0, 0));
    if (furniture) {
        if (m_surroundPending || !canvasIsClient)
            InBands(dc, 1, [&](GdiCanvas& band) { FillSurround(band, client, shown); });
        DrawSelectionFurniture(dc, shown);
    }
}

void CLayerCompositor::PrepareScaled(CScaledLayers& scaled)
{
    // Made here, before the layers are drawn band by band on several threads, which then only
    // read them.
    PxImage* image = m_doc.pImage;
    const long count = image->GetNumLayers();
    m_drawn.assign(size_t(count + 1), nullptr);
    m_shadows.assign(size_t(count), KeptShadow{});
    scaled.BeginFrame();
    const RECT& picture = m_view.rcImage;
    m_pieces.clear();
    const double zoom = m_doc.fZoom == 0 ? 1.0 : double(m_doc.fZoom);
    if (!m_doc.bSmoothDisplay && image->IsValid()) {
        m_drawn[size_t(count)] = scaled.Get(image, RectWidth(picture), RectHeight(picture));
        if (image->GetFrameKind() == PXFRAME_ATTACHED && HasEightPieces(image->GetSubImage()))
            PrepareFramePieces(scaled, image->GetSubImage(), picture, RECT{}, zoom);
    }
    for (long i = 0; i < count; ++i) {
        PxImage* layer = image->GetLayer(i);
        if (!layer || !layer->IsValid())
            continue;
        if (i == image->GetFrameLayer()) {
            m_drawn[size_t(i)] = scaled.Get(layer, RectWidth(picture), RectHeight(picture));
            continue;
        }
        RECT r;
        layer->GetLayerRect(r, false, true);
        m_drawn[size_t(i)] = scaled.Get(layer, RectWidth(r), RectHeight(r));
        PxImage* frame = layer->GetSubImage();
        if (layer->GetFrameKind() == PXFRAME_ATTACHED && HasEightPieces(frame))
            PrepareFramePieces(scaled, frame, r,
                               layer->GetFrameOutside() ? Scaled(frame->GetFrameGeometry().rcInset, zoom) : RECT{},
                               zoom);
        if (layer->YYMaskGetPointer()) {
            const RECT s = ShadowRect(layer, r);
            const SIZE size{LONG(RectWidth(s)), LONG(RectHeight(s))};
            m_shadows[size_t(i)] = KeptShadow{scaled.GetShadow(layer, size.cx, size.cy), size};
        }
    }
    scaled.EndFrame();
}

void CLayerCompositor::PrepareFramePieces(CScaledLayers& scaled, PxImage* frame, const RECT& target,
                                          const RECT& insets, double zoom)
{
    if (m_doc.bSmoothDisplay)
        return;   // smoothed pieces are sampled afresh
    // A stretched copy is kept while it is small beside the view: an edge grows with the zoom.
    const long most = std::max(0L, long(m_view.client.cx)) * std::max(0L, long(m_view.client.cy)) / 4;
    RECT placed[kPieceCount];
    PlacePieces(frame, target, insets, zoom, placed);
    for (int i = 0; i < kPieceCount; ++i) {
        PxImage* piece = frame->GetLayer(i);
        const long cx = RectWidth(placed[i]), cy = RectHeight(placed[i]);
        if (!piece || cx <= 0 || cy <= 0 || cx * cy > most)
            continue;
        if (PxImage* drawn = scaled.Get(piece, cx, cy, true))
            m_pieces.emplace_back(piece, drawn);
    }
}

const BYTE* CLayerCompositor::DrawnShadow(long index, const RECT& rect) const
{
    if (index < 0 || size_t(index) >= m_shadows.size())
        return nullptr;
    const KeptShadow& kept = m_shadows[size_t(index)];
    return kept.mask && kept.size.cx == RectWidth(rect) && kept.size.cy == RectHeight(rect) ? kept.mask : nullptr;
}

PxImage* CLayerCompositor::Drawn(PxImage* image, long index) const
{
    const size_t slot = index < 0 ? m_drawn.size() - 1 : size_t(index);
    if (m_drawn.empty() || slot >= m_drawn.size() || !m_drawn[slot])
        return image;
    return m_drawn[slot];
}

// An opaque picture without a path covers every pixel of its rectangle that the clip lets
// through.
bool CLayerCompositor::GroundCovers() const
{
    const PxImage* image = m_doc.pImage;
    const PxImageInfo& info = image->GetInfo();
    return image->IsValid() && info.bEnabled && !image->IsTransparent() && !image->AlphaIsValid() &&
           !info.bAlphaPaletteEnabled && image->GetPathPointCount() < 2;
}

void CLayerCompositor::DrawUnderLayers(GdiCanvas& dc, const RECT& shown, double zoom, bool placement, bool furniture,
                                       const DrawLayersArgs& args)
{
    PxImage* image = m_doc.pImage;
    if (args.part == DrawnPart::Layers)
        return;
    // Where the picture covers its rectangle the checkerboard would not show.
    if (furniture && !GroundCovers())
        FillChecker(dc, shown);

    if (image->IsValid()) {
        if (m_doc.bCommitBusy) {
            PxImage* under = m_doc.pPreviewBackup && m_doc.pPreviewBackup->IsValid() ? m_doc.pPreviewBackup
                             : m_doc.pEffectBackup && m_doc.pEffectBackup->IsValid() ? m_doc.pEffectBackup
                                                                                      : nullptr;
            if (under)
                under->DrawInPath(&dc, shown, args.clip, m_doc.bSmoothDisplay);
        }
        Drawn(image, -1)->DrawInPath(&dc, shown, args.clip, m_doc.bSmoothDisplay);
        if (m_doc.nToolMode == kToolFrameInsets && !placement && !image->GetSubImage() &&
            image->GetFrameKind() > 0)
            DrawFrameHandles(dc, shown, zoom);
        PxImage* frame = image->GetSubImage();
        if (image->GetFrameKind() == PXFRAME_ATTACHED && HasEightPieces(frame))
            DrawFramePieces(dc, frame, shown, RECT{}, zoom, args.clip);
    }
}

bool CLayerCompositor::HasGuides(bool placement, const DrawLayersArgs& args) const
{
    return !placement && !args.plain && ((m_doc.nOutlinePoints > 2 && m_doc.bShowOutline) || m_doc.bShowFaceGuide);
}

void CLayerCompositor::DrawGuides(GdiCanvas& dc, const RECT& shown, double zoom, const DrawLayersArgs& args)
{
    if (!HasGuides(args.mode == 1, args))
        return;
    if (m_doc.nOutlinePoints > 2 && m_doc.bShowOutline)
        DrawOutlineCurve(dc, shown, zoom, args.unzoomed);
    if (m_doc.bShowFaceGuide)
        DrawFaceGuide(dc, shown, zoom);
}

void CLayerCompositor::DrawLayerRuns(GdiCanvas& dc, const RECT& picture, const RECT& shown, double zoom,
                                     const DrawLayersArgs& args, bool under, long first, CCompositorBase* base)
{
    PxImage* image = m_doc.pImage;
    const bool placement = args.mode == 1;
    const long count = image->GetNumLayers();
    // The frame under the selected layer is kept on its way up, on a frame drawn from the bottom.
    const long keepUnder = base && first == 0 ? image->GetSelLayerID() : -1;
    const bool guides = HasGuides(placement, args);
    long i = first;
    while (under || i < count) {
        if (!under && i == keepUnder)
            KeepBase(dc, *base, i);
        // A run of layers that touch nothing but pixels under the clip is drawn band by band;
        // it stops under the guides and at the layer whose frame is kept.
        long end = i;
        if (!(under && (guides || i == keepUnder)))
            while (end < count && DrawsPixelsOnly(image->GetLayer(end)) && !(end > i && end == keepUnder))
                ++end;
        if (!under && end == i) {
            DrawLayer(dc, image->GetLayer(i), int(i), picture, zoom, args);
            ++i;
            continue;
        }
        const bool withUnder = under, surround = m_surroundPending;
        InBands(dc, end - i + 1, [&](GdiCanvas& band) {
            // The band may be the canvas itself (one thread): its clip is put back after.
            if (surround) {
                FillSurround(band, m_client, shown);
                band.SaveDC();
                band.IntersectClipRect(shown.left, shown.top, shown.right, shown.bottom);
            }
            if (withUnder)
                DrawUnderLayers(band, shown, zoom, placement, m_furniture, args);
            for (long j = i; j < end; ++j)
                DrawLayer(band, image->GetLayer(j), int(j), picture, zoom, args);
            if (surround)
                band.RestoreDC(-1);
        });
        if (surround)
            ClipToPicture(dc);
        if (under)
            DrawGuides(dc, shown, zoom, args);
        under = false;
        i = end;
    }
}

void CLayerCompositor::ClipToPicture(GdiCanvas& dc)
{
    dc.SaveDC();
    dc.IntersectClipRect(m_shown.left, m_shown.top, m_shown.right, m_shown.bottom);
    m_surroundPending = false;
    m_clippedToPicture = true;
}

void CLayerCompositor::InBands(GdiCanvas& dc, long layers, const std::function<void(GdiCanvas&)>& draw)
{
    RECT box;
    dc.GetClipBox(&box);
    const long rows = box.bottom - box.top;
    const long bandWork = long(std::max(0L, long(box.right - box.left))) * 4 * std::max(1L, layers);
    const int workers = rowsplit::WorkerCount(rows, bandWork);
    if (workers <= 1 || rows < 2 * kMinBandRows) {
        draw(dc);
        return;
    }
    // Several bands per worker, so that one held up by other work or by a band where many layers
    // overlap leaves its share to the rest.
    const long bands = std::min(rows / kMinBandRows, 8L * workers);
    dc.GetBits();
    rowsplit::ForBlocks(bands, bandWork * (rows / bands), rowsplit::Fields{}, [&](long b0, long b1) {
        rowsplit::OneThreadHere oneThread;
        for (long b = b0; b < b1; ++b) {
            GdiCanvas band(dc, box.top + rows * b / bands, box.top + rows * (b + 1) / bands);
            if (band.IsValid())
                draw(band);
        }
    });
    dc.MarkDirty();
}

void CCompositorBase::TakeCanvas(CCompositorBase& other)
{
    m_canvas = std::move(other.m_canvas);
    m_layer = other.m_layer = -1;
}

void CLayerCompositor::KeepBase(GdiCanvas& dc, CCompositorBase& base, long layer)
{
    if (!base.m_canvas || base.m_canvas->GetWidth() != dc.GetWidth() || base.m_canvas->GetHeight() != dc.GetHeight())
        base.m_canvas = std::make_unique<GdiCanvas>(dc.GetWidth(), dc.GetHeight());
    if (!base.m_canvas->IsValid() || base.m_canvas->GetStride() != dc.GetStride()) {
        base.Forget();
        return;
    }
    std::memcpy(base.m_canvas->GetBits(), dc.GetBits(), size_t(dc.GetStride()) * size_t(dc.GetHeight()));
    base.m_canvas->MarkDirty();
    base.m_layer = layer;
    base.m_key = BaseKey(dc, layer);
}

void CLayerCompositor::DrawLayer(GdiCanvas& dc, PxImage* layer, int index, const RECT& picture, double zoom,
                                 const DrawLayersArgs& args)
{
    if (!layer || args.part == DrawnPart::UnderLayers)
        return;
    PxImage* image = m_doc.pImage;
    const bool placement = args.mode == 1 && !args.print;
    const RECT shown = Offset(picture, m_dcOffset.x, m_dcOffset.y);
    if (index == image->GetFrameLayer() && layer->IsValid()) {
        Drawn(layer, index)->DrawInPath(&dc, shown, args.clip, false);
        return;
    }
    const PrintPlacement* print = args.print;
    const bool unzoomed = args.unzoomed || print;
    RECT r;
    layer->GetLayerRect(r, unzoomed, true);
    if (print)
        r = RECT{LONG(r.left * print->scaleX), LONG(r.top * print->scaleY), LONG(r.right * print->scaleX),
                 LONG(r.bottom * print->scaleY)};
    const double drawZoom = placement ? zoom * args.scale : zoom;
    // In placement mode the layer's place is scaled within the placed picture.
    RECT L = placement ? Offset(Scaled(r, args.scale), picture.left, picture.top)
                       : Offset(r, picture.left + m_dcOffset.x, picture.top + m_dcOffset.y);
    const bool shadow = !placement && layer->YYMaskGetPointer();
    const RECT s = shadow ? ShadowRect(layer, Offset(r, picture.left + m_dcOffset.x, picture.top + m_dcOffset.y)) : L;
    if (layer->IsValid() && !(layer->GetFrameKind() == PXFRAME_ATTACHED && HasEightPieces(layer->GetSubImage())) &&
        !Reaches(dc, L) && !Reaches(dc, s))
        return;   // a band of the frame that the layer and its shadow miss

    if (shadow)
        layer->DrawShadow(&dc, s, DrawnShadow(index, s));

    const POINT scroll = placement ? POINT{0, 0} : m_view.scroll;
    if (layer->IsValid()) {
        Drawn(layer, index)->DrawInPath(&dc, L, args.clip, false, unzoomed, scroll.x, scroll.y, picture.left,
                                        picture.top, drawZoom, args.dx, args.dy);
        PxImage* frame = layer->GetSubImage();
        if (layer->GetFrameKind() == PXFRAME_ATTACHED && HasEightPieces(frame)) {
            RECT insets{};
            if (layer->GetFrameOutside())
                insets = Scaled(frame->GetFrameGeometry().rcInset, drawZoom);
            DrawFramePieces(dc, frame, L, insets, drawZoom, args.clip);
        }
    } else if (layer->IsPathLayer()) {
        if (args.part == DrawnPart::Layers)
            return;
        layer->DrawPathOutline(&dc, args.unzoomed && !print, picture.left + m_dcOffset.x, picture.top + m_dcOffset.y,
                               args.dx, args.dy, m_view.pTemplateLogo, drawZoom, true);
    } else if (layer->GetTextInfo()->text[0]) {
        DrawTextBlock(L.left, L.top, dc, layer, drawZoom, index, !args.unzoomed && !placement && !print);
    }
}

void CLayerCompositor::DrawFramePieces(GdiCanvas& dc, PxImage* frame, const RECT& t, const RECT& in,
                                       double zoom, RECT* clip)
{
    RECT placed[kPieceCount];
    PlacePieces(frame, t, in, zoom, placed);
    // Corners first, then the edges stretched between them: top, bottom, left, right.
    for (int i : {0, 2, 4, 6, 1, 5, 7, 3}) {
        PxImage* piece = frame->GetLayer(i);
        if (piece && piece->IsValid())
            DrawnPiece(piece, placed[i])->DrawInPath(&dc, placed[i], clip, m_doc.bSmoothDisplay);
    }
}

PxImage* CLayerCompositor::DrawnPiece(PxImage* piece, const RECT& r) const
{
    for (const auto& [source, drawn] : m_pieces)
        if (source == piece)
            return long(drawn->GetWidth()) == RectWidth(r) && long(drawn->GetHeight()) == RectHeight(r) ? drawn : piece;
    return piece;
}

void CLayerCompositor::DrawFrameHandles(GdiCanvas& dc, const RECT& r, double zoom)
{
    PxImage* image = m_doc.pImage;
    PxFrameGeometry& g = image->GetFrameGeometry();
    const long w = long(image->GetWidth()), h = long(image->GetHeight());
    const RECT inset{g.rcInset.left, g.rcInset.top, LONG(w - g.rcInset.right), LONG(h - g.rcInset.bottom)};
    const RECT* order[] = {&g.rcTopLeft, &g.rcBottomLeft, &g.rcLeft, &g.rcBottom, &g.rcRight,
                           &g.rcBottomRight, &g.rcTopRight, &g.rcTop, &inset};
    for (const RECT* handle : order)
        FrameRect(dc, Offset(Scaled(*handle, zoom), r.left, r.top), RGB(0, 0, 0));
}

void CLayerCompositor::DrawOutlineCurve(GdiCanvas& dc, const RECT& r, double zoom, bool unzoomed)
{
    const int n = m_doc.nOutlinePoints;
    const double z = unzoomed ? 1.0 : zoom;
    std::vector<POINT> p(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        p[size_t(i)] = POINT{LONG(m_doc.pOutlinePoints[i].x * z + r.left), LONG(m_doc.pOutlinePoints[i].y * z + r.top)};
    std::vector<double> bezier(size_t(2 * (3 * n + 1)));
    ClosedCardinalToBezier(p.data(), n, m_doc.nCurveTension * 0.01, bezier.data());
    const COLORREF line = m_doc.pImage->GetLineColor(), fill = m_doc.pImage->GetFillColor();
    const bool filled = m_doc.bFillOutline;
    dc.Paint([&](cairo_t* cr) {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
        cairo_move_to(cr, bezier[0], bezier[1]);
        for (int i = 0; i < n; ++i) {
            const double* c = &bezier[size_t(2 + 6 * i)];
            cairo_curve_to(cr, c[0], c[1], c[2], c[3], c[4], c[5]);
        }
        cairo_close_path(cr);
        SetCairoColour(cr, line);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke_preserve(cr);
        if (filled) {
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            SetCairoColour(cr, fill);
            cairo_fill(cr);
        }
        cairo_new_path(cr);
    });
}

void CLayerCompositor::DrawFaceGuide(GdiCanvas& dc, const RECT& r, double zoom)
{
    const long s = long(zoom * 150), t = long(zoom * 365);
    const long l = r.left + (RectWidth(r) - s) / 2;
    const long top = r.top + (RectHeight(r) - t) / 2;
    dc.Rectangle(l, top, l + s, top + s, GdiPen{kFaceGuideColour, 1}, GdiBrush{0, true});
}

void CLayerCompositor::DrawSelectionFurniture(GdiCanvas& dc, const RECT& picture)
{
    if (!m_view.pSelection || IsRectEmptyArea(*m_view.pSelection))
        return;
    const RECT sel = *m_view.pSelection;
    if (m_view.pTracker)
        m_view.pTracker->Draw(&dc);
    const int tool = m_doc.nToolMode;
    if (tool == kToolCrop) {
        DarkenOutside(dc, picture, NormalizedRect(sel), kCropVeilAlpha);
        return;
    }
    if (tool == kToolText || tool == kToolPathSelect)
        return;
    // The rotation circles outside the four corners.
    const RECT circles[4] = {{sel.left - 8, sel.top - 8, sel.left - 2, sel.top - 2},
                             {sel.right + 2, sel.top - 8, sel.right + 8, sel.top - 2},
                             {sel.right + 2, sel.bottom + 2, sel.right + 8, sel.bottom + 8},
                             {sel.left - 8, sel.bottom + 2, sel.left - 2, sel.bottom + 8}};
    for (const RECT& c : circles)
        dc.Ellipse(c.left, c.top, c.right, c.bottom, GdiPen{RGB(0, 0, 0), 1}, GdiBrush{RGB(255, 255, 255), false});
}

bool CLayerCompositor::FlattenToImage(PxImage* target, bool noBackground, double scale, int mode)
{
    if (!target)
        return false;
    if (target->IsValid())
        target->Destroy(true);
    PxImage* image = m_doc.pImage;
    if (!image)
        return false;
    long w = long(image->GetWidth()), h = long(image->GetHeight());
    if (mode == 1) {
        w = long(w * scale);
        h = long(h * scale);
    }
    if (w <= 0 || h <= 0 || w > GdiCanvas::kMaxSide || h > GdiCanvas::kMaxSide)
        return false;
    GdiCanvas canvas{int(w), int(h)};
    if (!canvas.IsValid())
        return false;
    if (!noBackground)
        canvas.Clear(RGB(255, 255, 255));
    DrawLayersArgs args;
    args.unzoomed = true;
    args.scale = scale;
    args.mode = mode;
    args.plain = noBackground;
    DrawLayers(canvas, args);
    return target->CreateFromHBITMAP(&canvas);
}

bool CLayerCompositor::FlattenLayers(PxImage* target, bool withGround)
{
    if (!target)
        return false;
    if (target->IsValid())
        target->Destroy(true);
    PxImage* image = m_doc.pImage;
    if (!image)
        return false;
    const long w = long(image->GetWidth()), h = long(image->GetHeight());
    if (w <= 0 || h <= 0 || w > GdiCanvas::kMaxSide || h > GdiCanvas::kMaxSide)
        return false;
    // The drawing roads lay pictures over an opaque canvas. The layers drawn once over black
    // and once over white tell each pixel's coverage (how much of the white still shows); the
    // colour is then the one that, laid with that coverage over what lies under the layers,
    // gives the flattened design, so that a soft edge comes out as it was seen.
    GdiCanvas overBlack{int(w), int(h)}, overWhite{int(w), int(h)}, under{int(w), int(h)}, whole{int(w), int(h)};
    if (!overBlack.IsValid() || !overWhite.IsValid() || !under.IsValid() || !whole.IsValid())
        return false;
    overBlack.Clear(RGB(0, 0, 0));
    overWhite.Clear(RGB(255, 255, 255));
    under.Clear(RGB(255, 255, 255));
    whole.Clear(RGB(255, 255, 255));
    // With the ground, what lies under it is the white canvas alone.
    DrawLayersArgs args;
    args.unzoomed = true;
    args.plain = true;
    args.part = withGround ? DrawnPart::Everything : DrawnPart::Layers;
    DrawLayers(overBlack, args);
    DrawLayers(overWhite, args);
    args.plain = false;
    args.part = DrawnPart::UnderLayers;
    if (!withGround)
        DrawLayers(under, args);
    args.part = DrawnPart::Everything;
    DrawLayers(whole, args);
    if (!target->Create(DWORD(w), DWORD(h), 24, 0) || !target->AlphaCreate(0))
        return false;
    BYTE* alpha = target->AlphaGetPointer();
    for (long y = 0; y < h; ++y) {
        const size_t at = size_t(y) * size_t(overBlack.GetStride());
        const uint8_t* b = overBlack.GetBits() + at;
        const uint8_t* wh = overWhite.GetBits() + at;
        const uint8_t* u = under.GetBits() + at;
        const uint8_t* r = whole.GetBits() + at;
        const DWORD row = DWORD(h - 1 - y);   // rows count from the bottom
        BYTE* out = target->GetBits(row);
        BYTE* a = alpha + size_t(row) * size_t(w);
        for (long x = 0; x < w; ++x, b += 4, wh += 4, u += 4, r += 4, out += 3) {
            int through = 0;
            for (int c = 0; c < 3; ++c)
                through = std::max(through, int(wh[c]) - int(b[c]));
            const int cover = 255 - std::clamp(through, 0, 255);
            a[x] = BYTE(cover);
            for (int c = 0; c < 3; ++c) {
                const int shown = int(r[c]) * 255 - int(u[c]) * (255 - cover);
                out[c] = cover == 0 ? 0 : BYTE(std::clamp((shown + cover / 2) / cover, 0, 255));
            }
        }
    }
    return true;
}

bool CLayerCompositor::RenderPicture(GdiCanvas& canvas, const RECT& r, PxImage* image)
{
    if (!canvas.IsValid() || !image)
        return false;
    canvas.Clear(RGB(255, 255, 255));
    image->DrawInPath(&canvas, r, nullptr, true, true, 0, 0, 0, 0, -1.0);
    return true;
}
