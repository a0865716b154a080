// PxEmfPlayer's clip region and brushes: clip rectangles, regions and paths as a mask of the
// canvas, combined as the clip records say and saved with the device context; hatch and pattern
// brushes, region fills and gradient fills.
#include "PxEmfPlayer.h"
#include "PxEmfRecords.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace emfrec;

// Clip and region shapes become one byte per canvas pixel: RectMask and PolygonMask rasterise
// them, RegionMask unites a region's rectangles, and ClipRect and CombineClip fold the result into
// the clip held in the drawing state. BrushRecord stores brushes in the object table, RegionRecord
// borrows them from there for one record, and BrushAt gives the selected brush's colour at a
// pixel. A pixel belongs to a shape when its centre does, so abutting shapes neither overlap nor
// leave a gap. Record handlers check lengths before reading fields and return false for malformed
// data, but true for a well-formed record they pass over.
constexpr uint32_t EMR_OFFSETCLIPRGN = 26, EMR_EXCLUDECLIPRECT = 29, EMR_INTERSECTCLIPRECT = 30,
                   EMR_SELECTCLIPPATH = 67, EMR_FILLRGN = 71, EMR_FRAMERGN = 72, EMR_INVERTRGN = 73,
                   EMR_PAINTRGN = 74, EMR_EXTSELECTCLIPRGN = 75, EMR_CREATEBRUSHINDIRECT = 39,
                   EMR_CREATEMONOBRUSH = 93, EMR_CREATEDIBPATTERNBRUSHPT = 94;
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
constexpr uint32_t BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2;
// Bounds the object table, which grows to the highest index a record names; without it one record
// could demand a huge allocation.
constexpr uint32_t kMaxObjects = 65536;
constexpr uint32_t kMaxRegionRects = 1u << 20;
constexpr uint32_t kMaxGradientItems = 1u << 20;

// The low byte is red while RGBQUAD starts with blue, so the order is reversed: 0x00FF8000 gives
// blue 255, green 128, red 0.
RGBQUAD FromColorRef(uint32_t c)
{
    return RGBQUAD{BYTE(c >> 16), BYTE(c >> 8), BYTE(c), 0};
}

// Whether a hatch line passes through device pixel (x, y): lines every eight pixels.
bool HatchBit(int style, long x, long y)
{
    // Masking with 7 yields 0 to 7 even for a negative difference: at (3, 11), x - y is -8 and f
    // is 0, so that falling diagonal passes there. Positions count from the canvas origin, not the
    // shape's, so hatches of neighbouring shapes line up.
    const long h = y & 7, v = x & 7, f = (x - y) & 7, b = (x + y) & 7;
    switch (style) {
    case 0: return h == 0;
    case 1: return v == 0;
    case 2: return f == 0;
    case 3: return b == 0;
    case 4: return h == 0 || v == 0;
    case 5: return f == 0 || b == 0;
    default: return true;
    }
}

} // namespace

// Gives the selected brush's colour at a canvas pixel, or returns false when the pixel must keep
// what it has: under a hollow brush, or between hatch lines with a transparent background. Text
// and background colours are read here, at drawing time, so changing them alters a brush that is
// already selected.
bool PxEmfPlayer::BrushAt(long x, long y, RGBQUAD& c) const
{
    const Brush& b = m_state.brush;
    switch (b.style) {
    case Brush::Solid:
        c = b.colour;
        return true;
    case Brush::Hatched:
        if (HatchBit(b.hatch, x, y))
            c = b.colour;
        else if (m_state.opaqueBack)
            c = m_state.backColour;
        else
            return false;
        return true;
    case Brush::Pattern: {
        const Dib& d = b.pattern;
        // The bitmap tiles from the canvas origin. Its height is negative when the rows are stored
        // top-down, hence the absolute value; neither dimension may be zero, as both are divisors.
        const RGBQUAD s = d.At(x % d.width, y % std::labs(d.height));
        if (b.mono)   // the pattern's set bits take the background colour, clear ones the text colour
            c = (s.rgbRed | s.rgbGreen | s.rgbBlue) ? m_state.backColour : m_state.textColour;
        else
            c = RGBQUAD{s.rgbBlue, s.rgbGreen, s.rgbRed, 0};
        return true;
    }
    default:
        return false;
    }
}

// CREATEBRUSHINDIRECT (solid, hollow, hatched) and the pattern brushes, which keep a copy of
// their bitmap.
bool PxEmfPlayer::BrushRecord(uint32_t type, const BYTE* p, size_t size)
{
    // The smaller size covers the style, colour and hatch fields, the larger one the usage and the
    // four bitmap offsets and lengths read below.
    if (size < (type == EMR_CREATEBRUSHINDIRECT ? 24u : 32u))
        return false;
    const uint32_t index = U32(p + 8);
    if (index >= kMaxObjects)
        return false;
    Brush brush;
    if (type == EMR_CREATEBRUSHINDIRECT) {
        const uint32_t style = U32(p + 12);
        brush.colour = FromColorRef(U32(p + 16));
        // Both marks are needed for a null brush: RegionRecord tests none, while BrushAt looks at
        // the style.
        brush.none = style == BS_NULL;
        brush.style = style == BS_NULL ? Brush::Hollow : style == BS_HATCHED ? Brush::Hatched : Brush::Solid;
        brush.hatch = size >= 24 ? int(U32(p + 20)) : 0;
        if (style != BS_SOLID && style != BS_NULL && style != BS_HATCHED)
            brush.style = Brush::Solid;   // pattern styles name no bitmap here
    } else {
        const uint32_t usage = U32(p + 12), offBmi = U32(p + 16), cbBmi = U32(p + 20);
        const uint32_t offBits = U32(p + 24), cbBits = U32(p + 28);
        Dib dib;
        // Negative means a malformed record and fails it; zero means a bitmap that can't be read,
        // which still leaves a usable brush.
        const int read = ReadDib(p, size, offBmi, cbBmi, offBits, cbBits, dib);
        if (read < 0)
            return false;
        if (read == 0) {
            brush.colour = RGBQUAD{128, 128, 128, 0};   // a bitmap this player cannot read: a grey
        } else {
            // The brush keeps its own copy of the record: pointers into it stay valid.
            auto bytes = std::make_shared<std::vector<BYTE>>(p, p + size);
            // ReadDib's pointers lead into the record, so each is moved to the same offset in the
            // copy: a palette 40 bytes into the record is 40 bytes into the copy. Copies of the
            // brush share that memory through patternBytes, which must travel with the pattern.
            dib.palette = dib.palette ? bytes->data() + (dib.palette - p) : nullptr;
            dib.bits = bytes->data() + (dib.bits - p);
            brush.style = Brush::Pattern;
            brush.pattern = dib;
            brush.patternBytes = bytes;
            brush.mono = type == EMR_CREATEMONOBRUSH || (usage == 2 && dib.bpp == 1);
        }
    }
    if (index >= m_objects.size())
        m_objects.resize(index + 1);
    Object& o = m_objects[index];
    // A reused index drops whatever object was there. The selected brush is a copy held in the
    // state, so it doesn't change.
    o = Object{};
    o.kind = Object::BrushObject;
    o.brush = brush;
    return true;
}

// Maps device units to canvas pixels by stretching the bounds over the canvas, without the world
// transform or the mapping mode. With bounds from 100 to 300 and a canvas 400 wide, x = 150
// becomes 50 * 400 / 200 = 100. An extent below one counts as one, which avoids dividing by zero.
PxEmfPlayer::PointF PxEmfPlayer::FromDevice(double x, double y) const
{
    const double bw = std::max<double>(1.0, double(m_bounds.right) - m_bounds.left);
    const double bh = std::max<double>(1.0, double(m_bounds.bottom) - m_bounds.top);
    return PointF{(x - m_bounds.left) * m_width / bw, (y - m_bounds.top) * m_height / bh};
}

// The pixels whose centres lie in the rectangle of two corners (left and top in, right and bottom out).
std::vector<BYTE> PxEmfPlayer::RectMask(PointF a, PointF b) const
{
    std::vector<BYTE> mask(size_t(m_width) * m_height, 0);
    const double l = std::min(a.x, b.x), r = std::max(a.x, b.x), t = std::min(a.y, b.y), bt = std::max(a.y, b.y);
    // Pixel x has its centre at x + 0.5, so the first one inside is ceil(l - 0.5). From 1.2 to 3.5
    // this gives x0 = 1 and x1 = 3: pixels 1 and 2 are set, and pixel 3, centred exactly on the
    // right edge, is not.
    const long x0 = std::max(0L, long(std::ceil(l - 0.5))), x1 = std::min(m_width, long(std::ceil(r - 0.5)));
    const long y0 = std::max(0L, long(std::ceil(t - 0.5))), y1 = std::min(m_height, long(std::ceil(bt - 0.5)));
    for (long y = y0; y < y1; ++y)
        std::fill_n(mask.begin() + size_t(y) * m_width + x0, std::max(0L, x1 - x0), BYTE(1));
    return mask;
}

// Scans each row along its pixel centres, collects where the rings' edges cross that line, sorts
// the crossings and fills between them by the fill mode. Rings close themselves, as the last point
// joins the first.
std::vector<BYTE> PxEmfPlayer::PolygonMask(const std::vector<std::vector<PointF>>& rings, int fillMode) const
{
    std::vector<BYTE> mask(size_t(m_width) * m_height, 0);
    std::vector<std::pair<double, int>> xs;
    for (long y = 0; y < m_height; ++y) {
        const double sy = y + 0.5;
        xs.clear();
        for (const auto& ring : rings)
            for (size_t i = 0; i < ring.size(); ++i) {
                const PointF a = ring[i], b = ring[(i + 1) % ring.size()];
                // Counting one end as inclusive makes a vertex lying exactly on the scan line
                // count once where an edge passes through it. Horizontal edges never qualify, so
                // the division by b.y - a.y can't be by zero. The sign records whether the edge
                // runs down or up.
                if ((a.y <= sy) != (b.y <= sy))
                    xs.emplace_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y), b.y > a.y ? 1 : -1);
            }
        std::sort(xs.begin(), xs.end());
        int winding = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            winding += xs[i].second;
            // Winding fill skips a span only where the directions cancel out; alternate fill keeps
            // the spans after crossings 0, 2, 4 and so on. Two nested rings running the same way
            // thus fill solid in mode 2 and leave a hole in mode 1.
            if (fillMode == 2 ? winding == 0 : i % 2 != 0)
                continue;
            const long x0 = std::max(0L, long(std::ceil(xs[i].first - 0.5)));
            const long x1 = std::min(m_width, long(std::ceil(xs[i + 1].first - 0.5)));
            for (long x = x0; x < x1; ++x)
                mask[size_t(y) * m_width + x] = 1;
        }
    }
    return mask;
}

// A region's rectangles (RGNDATA) as a mask; the rectangles are in device units.
bool PxEmfPlayer::RegionMask(const BYTE* p, size_t size, std::vector<BYTE>& mask) const
{
    if (size < 32)
        return false;
    const uint32_t header = U32(p), count = U32(p + 8);
    // The header is compared with the size before the subtraction, which would otherwise wrap
    // round, and the count is widened before it is multiplied.
    if (header < 32 || header > size || count > kMaxRegionRects || size_t(count) * 16 > size - header)
        return false;
    // A region without rectangles leaves the mask all zero and still succeeds, so copying it into
    // the clip hides everything.
    mask.assign(size_t(m_width) * m_height, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const BYTE* r = p + header + 16 * i;
        const std::vector<BYTE> one = RectMask(FromDevice(I32(r), I32(r + 4)), FromDevice(I32(r + 8), I32(r + 12)));
        for (size_t k = 0; k < mask.size(); ++k)
            mask[k] |= one[k];
    }
    return true;
}

// A clip rectangle intersected with the clip, or cut out of it: the old mask copied, and the
// rows and spans outside (or inside) the rectangle cleared, as files clip once per shape.
void PxEmfPlayer::ClipRect(PointF a, PointF b, bool intersect)
{
    const double l = std::min(a.x, b.x), r = std::max(a.x, b.x), t = std::min(a.y, b.y), bt = std::max(a.y, b.y);
    // Holding x1 at x0 or above keeps the fills below from running backwards when the rectangle is
    // empty or off the canvas; an intersection then clears everything and an exclusion nothing.
    const long x0 = std::clamp(long(std::ceil(l - 0.5)), 0L, m_width), x1 = std::clamp(long(std::ceil(r - 0.5)), x0, m_width);
    const long y0 = std::clamp(long(std::ceil(t - 0.5)), 0L, m_height), y1 = std::clamp(long(std::ceil(bt - 0.5)), y0, m_height);
    // Masks are shared between copies of the state, so a change goes into a new one; editing in
    // place would alter the clip of saved states too.
    auto out = m_state.clip ? std::make_shared<std::vector<BYTE>>(*m_state.clip)
                            : std::make_shared<std::vector<BYTE>>(size_t(m_width) * m_height, BYTE(1));
    BYTE* m = out->data();
    for (long y = 0; y < m_height; ++y) {
        BYTE* row = m + size_t(y) * m_width;
        const bool inRows = y >= y0 && y < y1;
        if (intersect && !inRows) {
            std::fill_n(row, m_width, BYTE(0));
        } else if (intersect) {
            std::fill(row, row + x0, BYTE(0));
            std::fill(row + x1, row + m_width, BYTE(0));
        } else if (inRows) {
            std::fill(row + x0, row + x1, BYTE(0));
        }
    }
    m_state.clip = out;
}

// Combines a canvas-sized mask with the clip by one of the region modes. A missing clip counts as
// all ones, so a difference then leaves everything but the shape.
void PxEmfPlayer::CombineClip(const std::vector<BYTE>& shape, int mode)
{
    auto out = std::make_shared<std::vector<BYTE>>(shape);
    const std::vector<BYTE>* old = m_state.clip.get();
    for (size_t k = 0; k < out->size(); ++k) {
        const BYTE a = old ? (*old)[k] : 1, s = shape[k];
        switch (mode) {
        case RGN_AND: (*out)[k] = a && s; break;
        case RGN_OR: (*out)[k] = a || s; break;
        case RGN_XOR: (*out)[k] = (a != 0) != (s != 0); break;
        case RGN_DIFF: (*out)[k] = a && !s; break;
        default: break;   // copy
        }
    }
    m_state.clip = out;
}

bool PxEmfPlayer::ClipRecord(uint32_t type, const BYTE* p, size_t size)
{
    switch (type) {
    case EMR_INTERSECTCLIPRECT:
    case EMR_EXCLUDECLIPRECT: {
        if (size < 24)
            return false;
        ClipRect(Map(I32(p + 8), I32(p + 12)), Map(I32(p + 16), I32(p + 20)), type == EMR_INTERSECTCLIPRECT);
        return true;
    }
    case EMR_EXTSELECTCLIPRGN: {
        if (size < 16)
            return false;
        const uint32_t bytes = U32(p + 8);
        const int mode = I32(p + 12);
        if (bytes > size - 16)
            return false;
        if (mode == RGN_COPY && bytes == 0) {   // the default clip: the whole picture
            m_state.clip.reset();
            return true;
        }
        std::vector<BYTE> mask;
        // An unusable mode or region leaves the clip as it was and lets playback go on; only a
        // length that overruns the record fails.
        if (mode < RGN_AND || mode > RGN_COPY || !RegionMask(p + 16, bytes, mask))
            return true;
        CombineClip(mask, mode);
        return true;
    }
    case EMR_OFFSETCLIPRGN: {
        if (size < 16)
            return false;
        if (!m_state.clip)
            return true;
        // Subtracting the mapped origin leaves the offset alone, without the transform's
        // translation: at a scale of 2, an offset of 5 moves the mask by 10 pixels.
        const PointF o = Map(0, 0), d = Map(I32(p + 8), I32(p + 12));
        const long dx = std::lround(d.x - o.x), dy = std::lround(d.y - o.y);
        auto out = std::make_shared<std::vector<BYTE>>(m_state.clip->size(), 0);
        for (long y = 0; y < m_height; ++y)
            for (long x = 0; x < m_width; ++x) {
                // Each target pixel looks back to its source; those whose source is off the canvas
                // stay zero, so the area uncovered by the shift is clipped away.
                const long sx = x - dx, sy = y - dy;
                if (sx >= 0 && sy >= 0 && sx < m_width && sy < m_height)
                    (*out)[size_t(y) * m_width + x] = (*m_state.clip)[size_t(sy) * m_width + sx];
            }
        m_state.clip = out;
        return true;
    }
    case EMR_SELECTCLIPPATH: {
        if (size < 12)
            return false;
        std::vector<std::vector<PointF>> rings;
        for (const Figure& f : m_path)
            if (f.points.size() > 2)
                rings.push_back(f.points);
        const int mode = I32(p + 8);
        // Path points are already canvas pixels and need no mapping. The path is used up below
        // even when the mode is out of range.
        if (mode >= RGN_AND && mode <= RGN_COPY)
            CombineClip(PolygonMask(rings, m_state.fillMode), mode);
        m_path.clear();
        m_pathPoints = 0;
        m_inPath = false;
        return true;
    }
    default:
        return true;
    }
}

// FILLRGN (a brush object), PAINTRGN (the selected brush), INVERTRGN and FRAMERGN (the edges of
// the region, the stroke's width and height wide, in the brush). The region is in logical units.
bool PxEmfPlayer::RegionRecord(uint32_t type, const BYTE* p, size_t size)
{
    // The region data follows the fixed fields: FILLRGN adds a brush index at 28, and FRAMERGN
    // adds the stroke's width and height after that.
    const size_t at = type == EMR_FILLRGN ? 32 : type == EMR_FRAMERGN ? 40 : 28;
    if (size < at)
        return false;
    const uint32_t bytes = U32(p + 24);
    if (bytes > size - at || bytes < 32)
        return false;
    const BYTE* rgn = p + at;
    const uint32_t header = U32(rgn), count = U32(rgn + 8);
    if (header < 32 || header > bytes || count > kMaxRegionRects || size_t(count) * 16 > bytes - header)
        return false;
    // The record's brush is selected only while it plays; the restore at the end must be reached
    // once this has changed. An index that names no brush object leaves the selected brush in use.
    const Brush saved = m_state.brush;
    if (type == EMR_FILLRGN || type == EMR_FRAMERGN) {
        const uint32_t index = U32(p + 28);
        if (index & 0x80000000u)
            SelectStock(index);
        else if (index < m_objects.size() && m_objects[index].kind == Object::BrushObject)
            m_state.brush = m_objects[index].brush;
    }
    const long fw = type == EMR_FRAMERGN ? std::max(1L, long(I32(p + 32))) : 0;
    const long fh = type == EMR_FRAMERGN ? std::max(1L, long(I32(p + 36))) : 0;
    for (uint32_t i = 0; i < count && !m_state.brush.none; ++i) {
        const BYTE* r = rgn + header + 16 * i;
        const long l = I32(r), t = I32(r + 4), rt = I32(r + 8), b = I32(r + 12);
        std::vector<std::vector<PointF>> parts;
        auto box = [&](long x0, long y0, long x1, long y1) {
            // All four corners are mapped, not just two, so a rectangle stays correct as a turned
            // or sheared quadrilateral under the world transform.
            parts.push_back({Map(x0, y0), Map(x1, y0), Map(x1, y1), Map(x0, y1)});
        };
        if (type == EMR_FRAMERGN) {
            box(l, t, rt, t + fh);
            box(l, b - fh, rt, b);
            box(l, t, l + fw, b);
            box(rt - fw, t, rt, b);
        } else {
            box(l, t, rt, b);
        }
        for (const auto& part : parts) {
            if (type != EMR_INVERTRGN) {
                FillPolygon({part});
                continue;
            }
            const std::vector<BYTE> m = PolygonMask({part}, 1);
            for (size_t k = 0; k < m.size(); ++k)
                if (m[k] && !Clipped(long(k % m_width), long(k / m_width)))
                    for (int c = 0; c < 3; ++c)
                        m_pixels[k * 4 + c] = BYTE(~m_pixels[k * 4 + c]);
            m_drew = true;
        }
    }
    m_state.brush = saved;
    return true;
}

// GRADIENTFILL: rectangles shaded across or down between the colours of their two corners, or
// triangles shaded between their three.
bool PxEmfPlayer::GradientFill(const BYTE* p, size_t size)
{
    if (size < 36)
        return false;
    const uint32_t vertices = U32(p + 24), items = U32(p + 28), mode = U32(p + 32);
    // Triangles list three vertex indices of four bytes, rectangles two.
    const size_t itemBytes = mode == 2 ? 12 : 8;
    if (vertices > kMaxGradientItems || items > kMaxGradientItems ||
        36 + size_t(vertices) * 16 + size_t(items) * itemBytes > size)
        return false;
    if (mode > 2)
        return true;
    struct Vertex {
        PointF at;
        double c[3];   // red, green, blue
    };
    std::vector<Vertex> v(vertices);
    for (uint32_t i = 0; i < vertices; ++i) {
        const BYTE* q = p + 36 + 16 * i;
        // Channels are 16 bits wide with the colour in the high byte: 0xFF00 / 256 gives 255.
        v[i] = Vertex{Map(I32(q), I32(q + 4)), {U16(q + 8) / 256.0, U16(q + 10) / 256.0, U16(q + 12) / 256.0}};
    }
    const BYTE* list = p + 36 + size_t(vertices) * 16;
    for (uint32_t k = 0; k < items; ++k) {
        const BYTE* q = list + k * itemBytes;
        const uint32_t i0 = U32(q), i1 = U32(q + 4), i2 = mode == 2 ? U32(q + 8) : 0;
        // A bad index drops only its own item. Rectangles use 0 for the third vertex, which is
        // valid whenever the other two are, and its weight stays zero.
        if (i0 >= vertices || i1 >= vertices || i2 >= vertices)
            continue;
        const Vertex &a = v[i0], &b = v[i1], &c = v[i2];
        double l, t, r, bt;
        if (mode == 2) {
            l = std::min({a.at.x, b.at.x, c.at.x});
            r = std::max({a.at.x, b.at.x, c.at.x});
            t = std::min({a.at.y, b.at.y, c.at.y});
            bt = std::max({a.at.y, b.at.y, c.at.y});
        } else {
            l = std::min(a.at.x, b.at.x);
            r = std::max(a.at.x, b.at.x);
            t = std::min(a.at.y, b.at.y);
            bt = std::max(a.at.y, b.at.y);
        }
        const long x0 = std::max(0L, long(std::ceil(l - 0.5))), x1 = std::min(m_width, long(std::ceil(r - 0.5)));
        const long y0 = std::max(0L, long(std::ceil(t - 0.5))), y1 = std::min(m_height, long(std::ceil(bt - 0.5)));
        // Twice the triangle's signed area. The weights below carry the same sign, which cancels
        // in the division, so the vertices may run either way round.
        const double area = (b.at.x - a.at.x) * (c.at.y - a.at.y) - (c.at.x - a.at.x) * (b.at.y - a.at.y);
        for (long y = y0; y < y1; ++y)
            for (long x = x0; x < x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                double wa, wb, wc;
                if (mode == 2) {
                    if (area == 0)
                        continue;
                    // The weights say how near the pixel centre is to each corner. For (0,0),
                    // (10,0), (0,10) the area is 100, and pixel (2, 3) gets wb = 0.25, wc = 0.35
                    // and wa = 0.4; a negative weight means outside.
                    wb = ((px - a.at.x) * (c.at.y - a.at.y) - (c.at.x - a.at.x) * (py - a.at.y)) / area;
                    wc = ((b.at.x - a.at.x) * (py - a.at.y) - (px - a.at.x) * (b.at.y - a.at.y)) / area;
                    wa = 1 - wb - wc;
                    if (wa < 0 || wb < 0 || wc < 0)
                        continue;
                } else {
                    // The span is signed, so corners given right to left still shade from the
                    // first to the second: from x = 10 to 0, a centre at 2.5 gives -7.5 / -10 =
                    // 0.75 of the second colour.
                    const double span = mode == 0 ? b.at.x - a.at.x : b.at.y - a.at.y;
                    const double along = mode == 0 ? px - a.at.x : py - a.at.y;
                    wb = span ? std::clamp(along / span, 0.0, 1.0) : 0.0;
                    wa = 1 - wb;
                    wc = 0;
                }
                double rgb[3];
                for (int ch = 0; ch < 3; ++ch)
                    rgb[ch] = std::clamp(wa * a.c[ch] + wb * b.c[ch] + wc * c.c[ch], 0.0, 255.0);
                Plot(x, y, RGBQUAD{BYTE(rgb[2] + 0.5), BYTE(rgb[1] + 0.5), BYTE(rgb[0] + 0.5), 0});
            }
    }
    return true;
}
