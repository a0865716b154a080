// GdiCanvas: surface, origin, clip region, read-back, DIB transfer and shape drawing.
#include "GdiCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Emptiness is tested first, so an empty region answers NULLREGION whatever IsRect says of it.
int RegionKind(const GdiRegion& r)
{
    if (r.IsEmpty())
        return NULLREGION;
    return r.IsRect() ? SIMPLEREGION : COMPLEXREGION;
}

void SetSource(cairo_t* cr, COLORREF c)
{
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// The colour of one pixel of a DIB row, as blue, green, red.
void DibPixel(const uint8_t* row, long x, int bpp, const RGBQUAD* palette, int paletteCount, uint8_t* bgr)
{
    // Only the palette depths set an index. The 24 and 32 bit cases copy blue, green and red
    // straight from the row and return, so the palette plays no part in them.
    int index = -1;
    switch (bpp) {
    // The leftmost pixel sits in the highest bit. Pixel 10 is in byte 1 (10 >> 3) and is shifted
    // down by 5 (7 - 2).
    case 1: index = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
    // Two pixels share a byte, the even one in the high half and the odd one in the low half.
    case 4: index = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4); break;
    case 8: index = row[x]; break;
    case 24: std::memcpy(bgr, row + x * 3, 3); return;
    default: std::memcpy(bgr, row + x * 4, 3); return;
    }
    // A missing palette and an index past its end both give black, so a short palette is never
    // read beyond its entries.
    if (palette && index < paletteCount) {
        bgr[0] = palette[index].rgbBlue;
        bgr[1] = palette[index].rgbGreen;
        bgr[2] = palette[index].rgbRed;
    } else {
        bgr[0] = bgr[1] = bgr[2] = 0;
    }
}

}  // namespace

GdiCanvas::GdiCanvas(int width, int height)
{
    // A refused size leaves surface_ null and the members at their defaults, which is what IsValid
    // reports and the other methods test for.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure through an error surface instead of a null pointer, so the status has
    // to be asked for, and that surface is released like any other.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    surface_ = s;
    width_ = width;
    height_ = height;
    stride_ = cairo_image_surface_get_stride(s);
    // Cairo wants a flush before its memory is touched directly and a dirty mark afterwards. Each
    // method here that writes pixels itself keeps to this pair.
    cairo_surface_flush(s);
    data_ = cairo_image_surface_get_data(s);
    std::memset(data_, 0, size_t(stride_) * size_t(height_));
    cairo_surface_mark_dirty(s);
    clip_ = GdiRegion::Rect(0, 0, width, height);
}

// The second surface is laid over the first one's memory and does not own it, so destroying the
// view leaves the pixels in place. Origin and clip are copies that change independently from then
// on, and the list of saved states starts empty.
GdiCanvas::GdiCanvas(GdiCanvas& whole, long top, long bottom)
{
    if (!whole.surface_)
        return;
    cairo_surface_t* s = cairo_image_surface_create_for_data(whole.data_, CAIRO_FORMAT_ARGB32, whole.width_,
                                                             whole.height_, whole.stride_);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    surface_ = s;
    width_ = whole.width_;
    height_ = whole.height_;
    stride_ = whole.stride_;
    data_ = whole.data_;
    origin_ = whole.origin_;
    clip_ = whole.clip_;
    // The rows are logical while the clip is in device coordinates, hence the added origin. With
    // an origin of y = 10, rows [0, 50) become device rows [10, 60). RGN_AND can only shrink the
    // inherited clip.
    clip_.Combine(GdiRegion::Rect(0, top + origin_.y, width_, bottom + origin_.y), RGN_AND);
}

GdiCanvas::~GdiCanvas()
{
    if (surface_)
        cairo_surface_destroy(surface_);
}

// Pending Cairo drawing is flushed first so that the bytes are current. A caller that writes
// through the pointer must call MarkDirty afterwards. On an invalid canvas the result is null.
uint8_t* GdiCanvas::GetBits()
{
    if (surface_)
        cairo_surface_flush(surface_);
    return data_;
}

const uint8_t* GdiCanvas::GetBits() const
{
    if (surface_)
        cairo_surface_flush(surface_);
    return data_;
}

void GdiCanvas::SetOrigin(long x, long y)
{
    origin_ = POINT{LONG(x), LONG(y)};
}

// The box is shifted back from device to logical coordinates, but an empty clip's box is handed
// out as GetBox gives it. The box may be null when only the region kind is wanted.
int GdiCanvas::GetClipBox(RECT* box) const
{
    RECT r = clip_.GetBox();
    if (!clip_.IsEmpty()) {
        r.left -= origin_.x;
        r.right -= origin_.x;
        r.top -= origin_.y;
        r.bottom -= origin_.y;
    }
    if (box)
        *box = r;
    return surface_ ? RegionKind(clip_) : GDI_ERROR_REGION;
}

int GdiCanvas::IntersectClipRect(long left, long top, long right, long bottom)
{
    if (!surface_)
        return GDI_ERROR_REGION;
    clip_.Combine(GdiRegion::Rect(left + origin_.x, top + origin_.y, right + origin_.x,
                                  bottom + origin_.y), RGN_AND);
    return RegionKind(clip_);
}

// Unlike IntersectClipRect, the modes here can also widen the clip. The return value is the kind
// of the resulting region, or GDI_ERROR_REGION with the clip left unchanged.
int GdiCanvas::SelectClipRegion(const GdiRegion* region, int mode)
{
    if (!surface_ || mode < RGN_AND || mode > RGN_COPY)
        return GDI_ERROR_REGION;
    GdiRegion surfaceRect = GdiRegion::Rect(0, 0, width_, height_);
    if (!region) {
        // Without a region there is nothing to combine, so only RGN_COPY has a meaning: it resets
        // the clip to the whole surface.
        if (mode != RGN_COPY)
            return GDI_ERROR_REGION;
        clip_ = surfaceRect;
        return RegionKind(clip_);
    }
    GdiRegion device = *region;
    device.Offset(origin_.x, origin_.y);
    clip_.Combine(device, mode);
    // RGN_OR or RGN_COPY may bring in parts that lie off the surface. They are cut away here
    // because the pixel writers take addresses from the clip without a bounds test of their own.
    clip_.Combine(surfaceRect, RGN_AND);
    return RegionKind(clip_);
}

GdiRegion GdiCanvas::GetClipRegion() const
{
    GdiRegion r = clip_;
    r.Offset(-origin_.x, -origin_.y);
    return r;
}

bool GdiCanvas::PtVisible(long x, long y) const
{
    return clip_.Contains(x + origin_.x, y + origin_.y);
}

// The returned level is the depth after the push, so the first save is 1. RestoreDC takes this
// number.
int GdiCanvas::SaveDC()
{
    saved_.push_back(State{origin_, clip_});
    return int(saved_.size());
}

bool GdiCanvas::RestoreDC(int level)
{
    int count = int(saved_.size());
    // With three saves, -1 gives 3 (the latest) and -2 gives 2. Level 0 gives 0 and is refused, as
    // is a level beyond the number of saves.
    int target = level < 0 ? count + level + 1 : level;   // the save to go back to
    if (target < 1 || target > count)
        return false;
    origin_ = saved_[size_t(target - 1)].origin;
    // The clip can be moved out because the resize below drops this entry, together with the saves
    // made after it.
    clip_ = std::move(saved_[size_t(target - 1)].clip);
    saved_.resize(size_t(target - 1));
    return true;
}

void GdiCanvas::Clear(COLORREF colour)
{
    if (!surface_)
        return;
    cairo_surface_flush(surface_);
    for (int y = 0; y < height_; ++y) {
        // Rows are stepped by the stride and not by width * 4, as Cairo chooses the row length.
        uint8_t* p = data_ + y * stride_;
        for (int x = 0; x < width_; ++x, p += 4) {
            p[0] = GetBValue(colour);
            p[1] = GetGValue(colour);
            p[2] = GetRValue(colour);
            p[3] = 255;
        }
    }
    cairo_surface_mark_dirty(surface_);
}

COLORREF GdiCanvas::GetPixel(long x, long y) const
{
    long dx = x + origin_.x, dy = y + origin_.y;
    // The test is against the surface and not the clip, so pixels that are clipped for writing can
    // still be read.
    if (!surface_ || dx < 0 || dy < 0 || dx >= width_ || dy >= height_)
        return CLR_INVALID;
    const uint8_t* p = GetBits() + dy * stride_ + dx * 4;
    return RGB(p[2], p[1], p[0]);
}

BYTE GdiCanvas::GetAlpha(long x, long y) const
{
    long dx = x + origin_.x, dy = y + origin_.y;
    if (!surface_ || dx < 0 || dy < 0 || dx >= width_ || dy >= height_)
        return 0;
    return GetBits()[dy * stride_ + dx * 4 + 3];
}

void GdiCanvas::SetPixel(long x, long y, COLORREF colour)
{
    // The clip lies within the surface, so this one test also keeps the pixel address in bounds.
    if (!PtVisible(x, y))
        return;
    cairo_surface_flush(surface_);
    uint8_t* p = DevicePixel(x + origin_.x, y + origin_.y);
    p[0] = GetBValue(colour);
    p[1] = GetGValue(colour);
    p[2] = GetRValue(colour);
    p[3] = 255;
    cairo_surface_mark_dirty(surface_);
}

void GdiCanvas::ReadDib24(long x, long y, long width, long height, uint8_t* bits) const
{
    if (width <= 0 || height <= 0 || !bits)
        return;
    // Rows are rounded up to whole 32-bit units: 5 pixels take 120 bits, which gives 4 units or 16
    // bytes, 15 of colour and 1 of padding.
    size_t rowSize = ((size_t(width) * 24 + 31) / 32) * 4;
    const uint8_t* data = GetBits();
    for (long k = 0; k < height; ++k) {
        uint8_t* out = bits + size_t(k) * rowSize;
        // Output row 0 is the bottom row of the rectangle, so k counts upwards through the canvas.
        long dy = y + origin_.y + (height - 1 - k);
        // The wanted columns cut to the surface, in device coordinates. With x = -2, width 5 and
        // no origin, first is 0 and last is 3, so 6 zero bytes lead and 9 bytes of colour follow.
        long first = std::max<long>(0, x + origin_.x), last = std::min<long>(width_, x + origin_.x + width);
        if (!data || dy < 0 || dy >= height_ || first >= last) {
            std::memset(out, 0, rowSize);
            continue;
        }
        // What lies off the canvas, and the row's padding, read as zero.
        const size_t lead = size_t(first - x - origin_.x) * 3, used = size_t(last - first) * 3;
        std::memset(out, 0, lead);
        std::memset(out + lead + used, 0, rowSize - lead - used);
        const uint8_t* in = data + dy * stride_ + first * 4;
        uint8_t* o = out + lead;
        for (long n = last - first; n > 0; --n, in += 4, o += 3) {
            o[0] = in[0];
            o[1] = in[1];
            o[2] = in[2];
        }
    }
}

bool GdiCanvas::SetDIBitsToDevice(long x, long y, const BITMAPINFOHEADER& header, const RGBQUAD* palette,
                                  int paletteCount, const uint8_t* bits)
{
    int bpp = header.biBitCount;
    // All checks come before the first write, so a refused DIB leaves the canvas unchanged.
    // Compressed data and other depths are not handled.
    if (!surface_ || !bits || header.biCompression != BI_RGB || header.biWidth <= 0 ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
        return false;
    long w = header.biWidth;
    long h = std::abs(long(header.biHeight));
    bool bottomUp = header.biHeight > 0;
    // DIB rows are padded to 4 bytes at every depth: 10 pixels of 1 bit take 4 bytes, 9 pixels of
    // 4 bits take 8.
    size_t rowSize = ((size_t(w) * size_t(bpp) + 31) / 32) * 4;
    cairo_surface_flush(surface_);
    for (long row = 0; row < h; ++row) {
        long dy = y + origin_.y + row;   // device row of this picture row (top-down)
        const GdiRegion::Span* s = clip_.RowBegin(dy);
        const GdiRegion::Span* e = clip_.RowEnd(dy);
        // A row without clip spans is skipped. A picture that is clipped away entirely still
        // counts as success.
        if (!s)
            continue;
        // A positive biHeight means that the bottom row is stored first, so picture row 0 of 10 is
        // read from stored row 9.
        const uint8_t* src = bits + size_t(bottomUp ? h - 1 - row : row) * rowSize;
        for (; s != e; ++s) {
            long first = std::max<long>(s->left, x + origin_.x);
            long last = std::min<long>(s->right, x + origin_.x + w);
            // 24-bit rows have the same byte order as the surface, so they are copied in a tight
            // loop without the per-pixel call to DibPixel.
            if (bpp == 24 && first < last) {
                uint8_t* p = DevicePixel(first, dy);
                const uint8_t* q = src + (first - x - origin_.x) * 3;
                for (long n = last - first; n > 0; --n, p += 4, q += 3) {
                    p[0] = q[0];
                    p[1] = q[1];
                    p[2] = q[2];
                    p[3] = 255;
                }
                continue;
            }
            for (long dx = first; dx < last; ++dx) {
                uint8_t* p = DevicePixel(dx, dy);
                DibPixel(src, dx - x - origin_.x, bpp, palette, paletteCount, p);
                p[3] = 255;
            }
        }
    }
    cairo_surface_mark_dirty(surface_);
    return true;
}

// The callback runs before Paint returns, and not at all when the canvas is invalid or the clip is
// empty, so callers must not rely on its side effects.
void GdiCanvas::Paint(const std::function<void(cairo_t*)>& draw)
{
    if (!surface_ || clip_.IsEmpty())
        return;
    // Pixels may have been written directly since the last drawing, so Cairo is told to drop what
    // it remembers of them.
    cairo_surface_mark_dirty(surface_);
    cairo_t* cr = cairo_create(surface_);
    // Rows with the same runs are joined into bands so the clip stays a short list of boxes.
    for (long y = clip_.GetTop(); y < clip_.GetBottom();) {
        const GdiRegion::Span* s = clip_.RowBegin(y);
        long n = long(clip_.RowEnd(y) - s);
        long y2 = y + 1;
        // The band grows while the next row has the same number of spans with the same edges. A
        // rectangular clip thus ends up as a single box.
        while (y2 < clip_.GetBottom() && clip_.RowEnd(y2) - clip_.RowBegin(y2) == n &&
               std::equal(s, s + n, clip_.RowBegin(y2), [](const auto& a, const auto& b) {
                   return a.left == b.left && a.right == b.right;
               }))
            ++y2;
        for (long i = 0; i < n; ++i)
            cairo_rectangle(cr, s[i].left, y, s[i].right - s[i].left, y2 - y);
        y = y2;
    }
    // The boxes are in device coordinates, so the clip has to be set before the origin is applied.
    // cairo_clip also consumes the path, which leaves the callback an empty one.
    cairo_clip(cr);
    cairo_translate(cr, origin_.x, origin_.y);
    draw(cr);
    cairo_destroy(cr);
    // Brings the result into data_ for the code that reads or writes the bytes directly.
    cairo_surface_flush(surface_);
}

// Works on the current path. The fill comes first so that the outline covers its edge, the
// preserving calls keep the path for both, and it is cleared at the end so that nothing leaks into
// later drawing.
void GdiCanvas::FillAndStroke(cairo_t* cr, const GdiPen& pen, const GdiBrush& brush)
{
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (!brush.hollow) {
        SetSource(cr, brush.colour);
        cairo_fill_preserve(cr);
    }
    if (pen.width > 0) {
        SetSource(cr, pen.colour);
        cairo_set_line_width(cr, pen.width);
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
}

// The outline runs through pixel centres, so a pen of width 1 covers [left, right) x [top, bottom).
void GdiCanvas::Rectangle(long left, long top, long right, long bottom, const GdiPen& pen, const GdiBrush& brush)
{
    long l = std::min(left, right), r = std::max(left, right);
    long t = std::min(top, bottom), b = std::max(top, bottom);
    if (r - l < 1 || b - t < 1)
        return;
    Paint([&](cairo_t* cr) {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_rectangle(cr, l + 0.5, t + 0.5, r - l - 1.0, b - t - 1.0);
        FillAndStroke(cr, pen, brush);
    });
}

void GdiCanvas::Ellipse(long left, long top, long right, long bottom, const GdiPen& pen, const GdiBrush& brush)
{
    // Corners as large as the whole shape are cut by RoundRect to half of the outline's size, so
    // the four arcs meet and leave no straight edges.
    RoundRect(left, top, right, bottom, right - left, bottom - top, pen, brush);
}

void GdiCanvas::RoundRect(long left, long top, long right, long bottom, long cornerWidth, long cornerHeight,
                          const GdiPen& pen, const GdiBrush& brush)
{
    // The edges are moved to pixel centres: 0 to 10 becomes 0.5 to 9.5, which limits rx to 4.5. A
    // shape less than two pixels wide or high draws nothing.
    double l = std::min(left, right) + 0.5, r = std::max(left, right) - 0.5;
    double t = std::min(top, bottom) + 0.5, b = std::max(top, bottom) - 0.5;
    if (r <= l || b <= t)
        return;
    double rx = std::min(std::abs(cornerWidth) / 2.0, (r - l) / 2);
    double ry = std::min(std::abs(cornerHeight) / 2.0, (b - t) / 2);
    Paint([&](cairo_t* cr) {
        if (rx <= 0 || ry <= 0) {
            cairo_rectangle(cr, l, t, r - l, b - t);
        } else {
            // Each corner is a quarter ellipse, drawn as a scaled quarter circle.
            const double corners[4][3] = {{r - rx, t + ry, -M_PI / 2}, {r - rx, b - ry, 0},
                                          {l + rx, b - ry, M_PI / 2}, {l + rx, t + ry, M_PI}};
            for (const auto& c : corners) {
                cairo_save(cr);
                cairo_translate(cr, c[0], c[1]);
                cairo_scale(cr, rx, ry);
                // cairo_arc joins its start to the current point with a line, so the straight
                // sides appear by themselves as the corners are visited clockwise from the top
                // right.
                cairo_arc(cr, 0, 0, 1, c[2], c[2] + M_PI / 2);
                // Restoring brings back the scale but keeps the path, so the pen is later stroked
                // at its true width and not stretched by rx and ry.
                cairo_restore(cr);
            }
            cairo_close_path(cr);
        }
        FillAndStroke(cr, pen, brush);
    });
}

void GdiCanvas::Polygon(const POINT* points, int count, const GdiPen& pen, const GdiBrush& brush)
{
    if (!points || count < 2)
        return;
    Paint([&](cairo_t* cr) {
        // GDI fills polygons in alternate mode unless told otherwise.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        for (int i = 0; i < count; ++i)
            cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
        cairo_close_path(cr);
        FillAndStroke(cr, pen, brush);
    });
}
