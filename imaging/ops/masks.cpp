// PxImage selection and alpha masks: creation, box, rectangles and polygons, flips, and the
// layer mask built from another picture.
#include "PxImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Masks come from malloc or calloc because their owners release them with free; mixing in new[]
// would break that. An empty image yields null, which callers treat like a failed allocation.
BYTE* AllocMask(size_t size, BYTE fill)
{
    if (size == 0)
        return nullptr;
    BYTE* p = fill ? static_cast<BYTE*>(malloc(size)) : static_cast<BYTE*>(calloc(1, size));
    if (p && fill)
        memset(p, fill, size);
    return p;
}

// Swaps rows in place from both ends towards the middle. With height 5, rows 0 and 4 and rows 1
// and 3 change places and row 2 stays. The only failure is the row buffer, before the mask is
// touched.
bool FlipRows(BYTE* mask, long width, long height)
{
    std::vector<BYTE> row;
    try {
        row.resize(size_t(width));
    } catch (...) {
        return false;
    }
    for (long y = 0; y < height / 2; ++y) {
        BYTE* a = mask + size_t(y) * width;
        BYTE* b = mask + size_t(height - 1 - y) * width;
        memcpy(row.data(), a, size_t(width));
        memcpy(a, b, size_t(width));
        memcpy(b, row.data(), size_t(width));
    }
    return true;
}

// Returns a new mask and leaves the input alone; the caller frees the old one and takes ownership
// of the result. On null the old mask is still intact.
BYTE* MirrorRows(const BYTE* mask, long width, long height)
{
    BYTE* out = static_cast<BYTE*>(malloc(size_t(width) * height));
    if (!out)
        return nullptr;
    for (long y = 0; y < height; ++y) {
        const BYTE* s = mask + size_t(y) * width;
        BYTE* d = out + size_t(y) * width + width - 1;
        for (long x = 0; x < width; ++x)
            *d-- = s[x];
    }
    return out;
}

// ---- Polygon selection ----

struct PointD {
    // Doubles keep the crossing points exact enough through four successive clips; rounding
    // happens once, at the end.
    double x, y;
};

// Clips one closed polygon to the rectangle [0, w-1] x [0, h-1] (Sutherland-Hodgman), so a
// lasso dragged past the edge still encloses its inside with a boundary drawn on the image.
std::vector<POINT> ClipPolygon(const std::vector<POINT>& poly, long w, long h)
{
    std::vector<PointD> pts;
    for (const POINT& p : poly)
        pts.push_back(PointD{double(p.x), double(p.y)});
    // Runs one clipping side over the closed polygon: the modulo makes the last point the
    // predecessor of the first. A crossing is added whenever an edge changes sides, before the
    // current point if it enters. An empty polygon passes through unchanged.
    auto clip = [&](auto inside, auto cross) {
        std::vector<PointD> out;
        for (size_t i = 0; i < pts.size(); ++i) {
            const PointD& cur = pts[i];
            const PointD& prev = pts[(i + pts.size() - 1) % pts.size()];
            const bool ci = inside(cur), pi = inside(prev);
            if (ci) {
                if (!pi)
                    out.push_back(cross(prev, cur));
                out.push_back(cur);
            } else if (pi) {
                out.push_back(cross(prev, cur));
            }
        }
        pts.swap(out);
    };
    auto atX = [](double edge) {
        return [edge](const PointD& a, const PointD& b) {
            // The divisor cannot be zero: a crossing is only computed when one end is inside and
            // the other outside, so their x differ. From (50, 10) to (150, 30) at edge 99, y is 10
            // + 20 * 49 / 100 = 19.8.
            return PointD{edge, a.y + (b.y - a.y) * (edge - a.x) / (b.x - a.x)};
        };
    };
    auto atY = [](double edge) {
        return [edge](const PointD& a, const PointD& b) {
            return PointD{a.x + (b.x - a.x) * (edge - a.y) / (b.y - a.y), edge};
        };
    };
    const double right = double(w - 1), top = double(h - 1);
    clip([](const PointD& p) { return p.x >= 0.0; }, atX(0.0));
    clip([&](const PointD& p) { return p.x <= right; }, atX(right));
    clip([](const PointD& p) { return p.y >= 0.0; }, atY(0.0));
    clip([&](const PointD& p) { return p.y <= top; }, atY(top));

    std::vector<POINT> out;
    for (const PointD& p : pts) {
        // The clamp before rounding absorbs small floating-point errors, so every point lies on
        // the image. Neighbours that round to the same pixel are merged; the last point may still
        // equal the first, which DrawEdge draws as nothing.
        POINT q{LONG(std::lround(std::clamp(p.x, 0.0, right))), LONG(std::lround(std::clamp(p.y, 0.0, top)))};
        if (out.empty() || out.back().x != q.x || out.back().y != q.y)
            out.push_back(q);
    }
    return out;
}

// Draws the line twice, stepping by x and then by y, so that neither flat nor steep edges have
// gaps. From (0, 0) to (2, 10) the x pass sets only rows 0, 5 and 10, and the y pass sets the
// rest. A gap would let FloodOutside leak into the polygon.
void DrawEdge(BYTE* work, long w, long h, POINT p, POINT q)
{
    auto plot = [&](long x, long y) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            work[size_t(y) * w + x] = 255;
    };
    if (p.x != q.x) {
        const float slope = float(q.y - p.y) / float(q.x - p.x);
        const long step = q.x > p.x ? 1 : -1;
        for (long x = p.x;; x += step) {
            plot(x, long(float(p.y) + slope * float(x - p.x)));
            if (x == q.x)
                break;
        }
    }
    if (p.y != q.y) {
        const float islope = float(q.x - p.x) / float(q.y - p.y);
        const long step = q.y > p.y ? 1 : -1;
        for (long y = p.y;; y += step) {
            plot(long(float(p.x) + islope * float(y - p.y)), y);
            if (y == q.y)
                break;
        }
    }
}

// Rows count from the bottom of the image, so top is the larger y and bottom the smaller.
struct WorkBox {
    long left, top, right, bottom;   // inclusive on every side
};

// Marks with 1 every 0 pixel of the box reachable from the box's sides (4-connected scan lines).
void FloodOutside(BYTE* work, long w, const WorkBox& box)
{
    std::vector<POINT> stack;
    auto seed = [&](long x, long y) {
        if (work[size_t(y) * w + x] == 0)
            stack.push_back(POINT{LONG(x), LONG(y)});
    };
    // The sides of the box are the starting points. Pixels already drawn as an edge are not
    // seeded, so an outline that runs along the image border keeps its inside closed.
    for (long x = box.left; x <= box.right; ++x) {
        seed(x, box.bottom);
        seed(x, box.top);
    }
    for (long y = box.bottom; y <= box.top; ++y) {
        seed(box.left, y);
        seed(box.right, y);
    }
    while (!stack.empty()) {
        const POINT p = stack.back();
        stack.pop_back();
        BYTE* row = work + size_t(p.y) * w;
        // The same pixel can be pushed more than once, at the corners or from two neighbouring
        // runs; by the time it is popped again it may already be filled.
        if (row[p.x] != 0)
            continue;
        long x0 = p.x, x1 = p.x;
        while (x0 > box.left && row[x0 - 1] == 0)
            --x0;
        while (x1 < box.right && row[x1 + 1] == 0)
            ++x1;
        memset(row + x0, 1, size_t(x1 - x0 + 1));
        for (long ny : {long(p.y) - 1, long(p.y) + 1}) {
            if (ny < box.bottom || ny > box.top)
                continue;
            const BYTE* nrow = work + size_t(ny) * w;
            for (long x = x0; x <= x1; ++x) {
                // Only the first pixel of each unfilled run is pushed, since popping it fills the
                // whole run. If the run covers x 3..8 and the next row has an edge at 5 only, 3
                // and 6 are pushed.
                if (nrow[x] == 0 && (x == x0 || nrow[x - 1] != 0))
                    stack.push_back(POINT{LONG(x), LONG(ny)});
            }
        }
    }
}

// ---- Layer mask helpers ----

inline BYTE Luminance(RGBQUAD c)
{
    // The weights add up to 1024, so the shift by 10 maps white to exactly 255 and the result
    // cannot exceed a byte.
    return BYTE((306 * c.rgbRed + 601 * c.rgbGreen + 117 * c.rgbBlue) >> 10);
}

// Samples a plane bilinearly with the edge pixels repeated outside (the float form).
float SampleBilinear(const std::vector<float>& plane, long w, long h, float x, float y)
{
    // The plane must have at least one pixel, or the upper bound would be below 0. In the last
    // column or row the second neighbour is the pixel itself, which keeps the reads inside the
    // plane.
    x = std::clamp(x, 0.0f, float(w - 1));
    y = std::clamp(y, 0.0f, float(h - 1));
    const long ix = long(x), iy = long(y);
    const long ix1 = std::min(ix + 1, w - 1), iy1 = std::min(iy + 1, h - 1);
    const float t1 = x - float(ix), t2 = y - float(iy);
    // The four weights sum to 1. With t1 0.5 and t2 0.25, d is 0.125, b 0.375, c 0.125 and a
    // 0.375.
    const float d = t1 * t2, b = t1 - d, c = t2 - d, a = 1.0f - t1 - c;
    return a * plane[size_t(iy) * w + ix] + b * plane[size_t(iy) * w + ix1] + c * plane[size_t(iy1) * w + ix] +
           d * plane[size_t(iy1) * w + ix1];
}

// Average of the plane over the rectangle of size (aw, ah) centred on (xc, yc), each pixel
// weighted by its overlap; outside pixels repeat the edge.
float SampleArea(const std::vector<float>& plane, long w, long h, float xc, float yc, float aw, float ah)
{
    if (aw <= 1.0f && ah <= 1.0f)
        return SampleBilinear(plane, w, h, xc, yc);
    const PxRectF area(xc - aw / 2, yc - ah / 2, xc + aw / 2, yc + ah / 2);
    // Pixel x covers x - 0.5 to x + 0.5, so adding 0.5 finds the pixel holding a border. An area
    // from 5.5 to 7.5 gives 6 to 8; pixel 8 only touches it and drops out with weight 0.
    const long x1 = long(area.x1 + 0.5f), y1 = long(area.y1 + 0.5f);
    const long x2 = long(area.x2 + 0.5f), y2 = long(area.y2 + 0.5f);
    float sum = 0.0f, weight = 0.0f;
    for (long y = y1; y <= y2; ++y) {
        for (long x = x1; x <= x2; ++x) {
            const PxRectF cell = area.CrossSection(PxRectF(x - 0.5f, y - 0.5f, x + 0.5f, y + 0.5f));
            const float wgt = cell.Surface();
            if (wgt <= 0.0f)
                continue;
            const long cx = std::clamp(x, 0L, w - 1), cy = std::clamp(y, 0L, h - 1);
            sum += wgt * plane[size_t(cy) * w + cx];
            weight += wgt;
        }
    }
    return weight > 0.0f ? sum / weight : SampleBilinear(plane, w, h, xc, yc);
}

} // namespace

// ---- Selection ----

bool PxImage::SelectionCreate()
{
    // Any earlier selection is discarded first. The new mask is all zero, so an existing but empty
    // selection selects nothing, whereas no mask at all selects everything.
    SelectionDelete();
    if (!m_pDib)
        return false;
    m_pSelection = AllocMask(size_t(GetWidth()) * GetHeight(), 0);
    return m_pSelection != nullptr;
}

bool PxImage::SelectionDelete()
{
    // A ghost does not own its masks, so only the pointer is dropped.
    if (!m_pGhost)
        free(m_pSelection);
    m_pSelection = nullptr;
    // The empty box is inverted: left and bottom at their maximum, right and top at 0. The first
    // pixel added then sets all four sides through plain min and max.
    m_info.rSelectionBox = RECT{LONG(GetWidth()), 0, 0, LONG(GetHeight())};
    return true;
}

bool PxImage::SelectionClear(BYTE level)
{
    if (!m_pSelection)
        return false;
    memset(m_pSelection, level, size_t(GetWidth()) * GetHeight());
    // A nonzero level selects every pixel, so the box becomes the full image; level 0 gives the
    // inverted empty box.
    if (level)
        m_info.rSelectionBox = RECT{0, LONG(GetHeight()), LONG(GetWidth()), 0};
    else
        m_info.rSelectionBox = RECT{LONG(GetWidth()), 0, 0, LONG(GetHeight())};
    return true;
}

// Recomputes the tight box by scanning the mask, for use after changes that do not maintain it,
// such as SelectionSet. Left and bottom are inclusive, right and top exclusive: a single pixel at
// (4, 7) gives 4..5 and 7..8.
void PxImage::SelectionRebuildBox()
{
    const long w = long(GetWidth()), h = long(GetHeight());
    RECT box{LONG(w), 0, 0, LONG(h)};
    if (m_pSelection) {
        for (long y = 0; y < h; ++y) {
            const BYTE* row = m_pSelection + size_t(y) * w;
            for (long x = 0; x < w; ++x) {
                if (!row[x])
                    continue;
                box.left = std::min<LONG>(box.left, x);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::min<LONG>(box.bottom, y);
                box.top = std::max<LONG>(box.top, y + 1);
            }
        }
    }
    m_info.rSelectionBox = box;
}

bool PxImage::SelectionIsInside(long x, long y) const
{
    if (!IsInside(x, y))
        return false;
    // Without a mask there is no restriction, so every pixel of the image counts as selected.
    return !m_pSelection || m_pSelection[size_t(y) * GetWidth() + x] != 0;
}

// The caller must guarantee that x and y lie in the image; with a mask present, they index it
// directly.
bool PxImage::SelectionIsInsideUnchecked(long x, long y) const
{
    return !m_pSelection || m_pSelection[size_t(y) * GetWidth() + x] != 0;
}

// Leaves the selection box alone; SelectionRebuildBox brings it up to date after a series of
// calls.
void PxImage::SelectionSet(long x, long y, BYTE level)
{
    if (m_pSelection && IsInside(x, y))
        m_pSelection[size_t(y) * GetWidth() + x] = level;
}

bool PxImage::SelectionCopy(const PxImage& from)
{
    // The masks are copied byte for byte, so both images must have the same size. Copying from
    // itself is reported as failure.
    if (!from.m_pSelection || from.GetWidth() != GetWidth() || from.GetHeight() != GetHeight() || &from == this)
        return false;
    if (!m_pSelection) {
        m_pSelection = AllocMask(size_t(GetWidth()) * GetHeight(), 0);
        if (!m_pSelection)
            return false;
    }
    memcpy(m_pSelection, from.m_pSelection, size_t(GetWidth()) * GetHeight());
    m_info.rSelectionBox = from.m_info.rSelectionBox;
    return true;
}

// The corners may come in any order and both belong to the rectangle. A missing selection is
// created first, and the level replaces what the covered pixels held.
bool PxImage::SelectionAddRect(RECT r, BYTE level)
{
    if (!m_pSelection && !SelectionCreate())
        return false;
    const long w = long(GetWidth()), h = long(GetHeight());
    const long xmin = std::min(r.left, r.right), xmax = std::max(r.left, r.right);
    const long ymin = std::min(r.top, r.bottom), ymax = std::max(r.top, r.bottom);

    RECT& box = m_info.rSelectionBox;
    // The box only grows here. The inclusive maximum becomes an exclusive side: columns 10..19 on
    // an empty selection give left 10 and right 20.
    if (box.top <= ymax)
        box.top = LONG(std::clamp(ymax + 1, 0L, h));
    if (box.left > xmin)
        box.left = LONG(std::clamp(xmin, 0L, w));
    if (box.right <= xmax)
        box.right = LONG(std::clamp(xmax + 1, 0L, w));
    if (box.bottom > ymin)
        box.bottom = LONG(std::clamp(ymin, 0L, h));

    const long x0 = std::max(xmin, 0L), x1 = std::min(xmax, w - 1);
    const long y0 = std::max(ymin, 0L), y1 = std::min(ymax, h - 1);
    // The x test belongs in the condition: for a rectangle beside the image x1 is less than x0,
    // and a negative length converted to size_t would be huge.
    for (long y = y0; y <= y1 && x0 <= x1; ++y)
        memset(m_pSelection + size_t(y) * w + x0, level, size_t(x1 - x0 + 1));
    return true;
}

// Draws the outlines into a scratch plane, floods the outside from the box sides and gives the
// level to whatever the flood did not reach. The outline itself is therefore selected too, and
// pixels outside the polygons keep their earlier level.
bool PxImage::SelectionAddPolygon(const POINT* points, long npoints, BYTE level)
{
    if (!points || npoints < 3)
        return false;
    if (!m_pSelection && !SelectionCreate())
        return false;
    const long w = long(GetWidth()), h = long(GetHeight());

    // Split at the x = -1 separators and clip each polygon to the image.
    std::vector<std::vector<POINT>> polygons(1);
    for (long i = 0; i < npoints; ++i) {
        if (points[i].x == -1) {
            polygons.emplace_back();
            continue;
        }
        polygons.back().push_back(points[i]);
    }

    // In the scratch plane 0 means not reached, 1 outside and 255 outline.
    BYTE* work = AllocMask(size_t(w) * h, 0);
    if (!work)
        return false;
    WorkBox box{w, 0, 0, h};
    bool anyEdge = false;
    // All polygons share one plane and one flood. One lying inside another is not reached from
    // outside, so it adds no hole.
    for (const std::vector<POINT>& raw : polygons) {
        if (raw.empty())
            continue;
        const std::vector<POINT> poly = ClipPolygon(raw, w, h);
        for (size_t i = 0; i < poly.size(); ++i) {
            const POINT p = poly[i], q = poly[(i + 1) % poly.size()];
            DrawEdge(work, w, h, p, q);
            // The box keeps one pixel of space around the outlines where the image allows it, so
            // the flood can run all the way round them.
            box.left = std::clamp(std::min<long>(box.left, std::min(p.x, q.x) - 1), 0L, w - 1);
            box.right = std::clamp(std::max<long>(box.right, std::max(p.x, q.x) + 1), 0L, w - 1);
            box.bottom = std::clamp(std::min<long>(box.bottom, std::min(p.y, q.y) - 1), 0L, h - 1);
            box.top = std::clamp(std::max<long>(box.top, std::max(p.y, q.y) + 1), 0L, h - 1);
            anyEdge = true;
        }
    }
    if (anyEdge) {
        FloodOutside(work, w, box);
        for (long y = box.bottom; y <= box.top; ++y) {
            const BYTE* wrow = work + size_t(y) * w;
            BYTE* srow = m_pSelection + size_t(y) * w;
            for (long x = box.left; x <= box.right; ++x) {
                if (wrow[x] != 1)
                    srow[x] = level;
            }
        }
        // The inclusive working box becomes an exclusive one. It includes the extra pixel of
        // space: an outline from 10 to 20 gives a working box of 9..21 and selection sides 9 and
        // 22.
        RECT& sel = m_info.rSelectionBox;
        if (box.top >= sel.top)
            sel.top = LONG(std::min(h, box.top + 1));
        if (box.left < sel.left)
            sel.left = LONG(std::min(w, box.left));
        if (box.right >= sel.right)
            sel.right = LONG(std::min(w, box.right + 1));
        if (box.bottom < sel.bottom)
            sel.bottom = LONG(std::min(h, box.bottom));
    }
    free(work);
    return true;
}

bool PxImage::SelectionFlip()
{
    if (!m_pSelection || !FlipRows(m_pSelection, long(GetWidth()), long(GetHeight())))
        return false;
    RECT& box = m_info.rSelectionBox;
    const LONG top = box.top;
    // Row y goes to height - 1 - y, so the exclusive top turns into the inclusive bottom. With
    // height 100, the box 7..8 becomes 92..93; the empty box stays empty.
    box.top = LONG(GetHeight()) - box.bottom;
    box.bottom = LONG(GetHeight()) - top;
    return true;
}

bool PxImage::SelectionMirror()
{
    if (!m_pSelection)
        return false;
    // The old mask is freed only once the mirrored one exists, so a failed allocation leaves the
    // selection unchanged.
    BYTE* mirrored = MirrorRows(m_pSelection, long(GetWidth()), long(GetHeight()));
    if (!mirrored)
        return false;
    free(m_pSelection);
    m_pSelection = mirrored;
    RECT& box = m_info.rSelectionBox;
    const LONG left = box.left;
    box.left = LONG(GetWidth()) - box.right;
    box.right = LONG(GetWidth()) - left;
    return true;
}

// ---- Alpha ----

bool PxImage::AlphaCreate(BYTE level)
{
    // The level applies only to a newly created plane. An existing one is kept with its contents
    // and also returns true, so callers can use this to make sure there is an alpha mask. Without
    // pixels none is created.
    if (!m_pAlpha && m_pDib) {
        m_pAlpha = AllocMask(size_t(GetWidth()) * GetHeight(), level);
        MarkChanged();
    }
    return m_pAlpha != nullptr;
}

void PxImage::AlphaDelete()
{
    // Unlike SelectionDelete, a ghost keeps its pointer here. For an owner the YY mask goes
    // together with the alpha.
    if (m_pGhost)
        return;
    free(m_pAlpha);
    m_pAlpha = nullptr;
    FreeYYMask();
    MarkChanged();
}

void PxImage::AlphaClear()
{
    if (m_pAlpha)
        memset(m_pAlpha, 0, size_t(GetWidth()) * GetHeight());
}

void PxImage::AlphaInvert()
{
    if (!m_pAlpha)
        return;
    const size_t n = size_t(GetWidth()) * GetHeight();
    for (size_t i = 0; i < n; ++i)
        m_pAlpha[i] = BYTE(255 - m_pAlpha[i]);
}

void PxImage::AlphaSet(long x, long y, BYTE level)
{
    if (m_pAlpha && IsInside(x, y))
        m_pAlpha[size_t(y) * GetWidth() + x] = level;
}

BYTE PxImage::AlphaGet(long x, long y) const
{
    if (m_pAlpha && IsInside(x, y))
        return m_pAlpha[size_t(y) * GetWidth() + x];
    // A missing mask and a point outside both read as 0, the same as a transparent pixel;
    // AlphaIsValid tells the first case apart.
    return 0;
}

// Called with x 0 it gives the start of a row of GetWidth() bytes without padding. Rows run in the
// order of the pixel buffer, and null means no mask or a point outside.
BYTE* PxImage::AlphaGetPointer(long x, long y) const
{
    if (m_pAlpha && IsInside(x, y))
        return m_pAlpha + size_t(y) * GetWidth() + x;
    return nullptr;
}

bool PxImage::AlphaCopy(const PxImage& from)
{
    if (!from.m_pAlpha || from.GetWidth() != GetWidth() || from.GetHeight() != GetHeight() || &from == this)
        return false;
    if (!m_pAlpha) {
        m_pAlpha = AllocMask(size_t(GetWidth()) * GetHeight(), 0);
        if (!m_pAlpha)
            return false;
    }
    memcpy(m_pAlpha, from.m_pAlpha, size_t(GetWidth()) * GetHeight());
    // The overall maximum belongs to the mask's values and has to travel with them.
    m_info.nAlphaMax = from.m_info.nAlphaMax;
    MarkChanged();
    return true;
}

bool PxImage::AlphaFlip()
{
    return m_pAlpha && FlipRows(m_pAlpha, long(GetWidth()), long(GetHeight()));
}

bool PxImage::AlphaMirror()
{
    if (!m_pAlpha)
        return false;
    // MirrorRows writes to a fresh buffer, so on failure the current alpha stays in place.
    BYTE* mirrored = MirrorRows(m_pAlpha, long(GetWidth()), long(GetHeight()));
    if (!mirrored)
        return false;
    free(m_pAlpha);
    m_pAlpha = mirrored;
    return true;
}

// One palette entry with a nonzero fourth byte is enough; a palette with only zeros there counts
// as having no alpha.
bool PxImage::AlphaPaletteIsValid() const
{
    const RGBQUAD* pal = GetPalette();
    if (!pal)
        return false;
    for (DWORD i = 0; i < m_head.biClrUsed; ++i) {
        if (pal[i].rgbReserved)
            return true;
    }
    return false;
}

// ---- Layer mask ----

// Resizes the mask picture to (w, h) the way a bilinear resize with repeated edges does
// (area averaging when it shrinks, the alpha then taken from the nearest source pixel) and
// turns it into an 8-bit grey picture, in place.
static bool ResizeMaskToGrey(PxImage& mask, long w, long h)
{
    const long sw = long(mask.GetWidth()), sh = long(mask.GetHeight());
    // Reading through the colour accessor lets indexed and 24-bit masks share one path. Grey and
    // alpha are held as floats so that the samplers can work on either plane.
    std::vector<float> grey(size_t(sw) * sh), alpha;
    for (long y = 0; y < sh; ++y)
        for (long x = 0; x < sw; ++x)
            grey[size_t(y) * sw + x] = Luminance(mask.GetPixelColorUnchecked(x, y, false));
    const bool hasAlpha = mask.AlphaIsValid();
    if (hasAlpha) {
        alpha.resize(grey.size());
        for (long y = 0; y < sh; ++y)
            for (long x = 0; x < sw; ++x)
                alpha[size_t(y) * sw + x] = mask.AlphaGetUnchecked(x, y);
    }

    // The result is built in a separate image and handed over only at the end, so the failures
    // before that leave the mask as it was.
    PxImage out(DWORD(w), DWORD(h), 8, mask.GetType());
    if (!out.IsValid())
        return false;
    out.CopyInfo(mask);
    out.SetGrayRamp();
    if (hasAlpha && !out.AlphaCreate(255))
        return false;
    const float xs = float(sw) / float(w), ys = float(sh) / float(h);
    // One shrinking side is enough to choose area averaging for the whole picture; otherwise
    // source pixels would be skipped along that side.
    const bool enlarging = xs <= 1.0f && ys <= 1.0f;
    for (long y = 0; y < h; ++y) {
        BYTE* row = out.GetBits(DWORD(y));
        const float sy = (float(y) + 0.5f) * ys - 0.5f;
        for (long x = 0; x < w; ++x) {
            // Maps pixel centres to pixel centres. Enlarging 50 to 100 columns gives xs 0.5, so x
            // 0 maps to -0.25, which the sampler clamps to 0, and x 1 to 0.25.
            const float sx = (float(x) + 0.5f) * xs - 0.5f;
            const float g = enlarging ? SampleBilinear(grey, sw, sh, sx, sy) : SampleArea(grey, sw, sh, sx, sy, xs, ys);
            row[x] = BYTE(std::clamp(g, 0.0f, 255.0f));
            if (!hasAlpha)
                continue;
            float a;
            // When shrinking, x * xs is truncated to a source column, so 200 to 100 columns takes
            // column 6 for x 3. The limits sw - 1 and sh - 1 guard against float rounding past the
            // edge.
            if (enlarging)
                a = SampleBilinear(alpha, sw, sh, sx, sy);
            else
                a = alpha[size_t(std::min(long(float(y) * ys), sh - 1)) * sw + std::min(long(float(x) * xs), sw - 1)];
            out.AlphaSet(x, y, BYTE(std::clamp(a, 0.0f, 255.0f)));
        }
    }
    return mask.Transfer(out, false);
}

bool PxImage::AlphaApplyMask(PxImage& mask, int mode)
{
    if (!m_pDib || &mask == this)
        return false;
    const long w = long(GetWidth()), h = long(GetHeight());
    // The mask itself is changed: it is resized here and converted to grey below, so the caller
    // gets it back in that form. A mask of another size is refused for modes below 1.
    if (mask.GetWidth() != GetWidth() || mask.GetHeight() != GetHeight()) {
        if (mode < 1 || !mask.IsValid() || !ResizeMaskToGrey(mask, w, h))
            return false;
    }
    if (mask.IsValid() && !mask.IsGrayScale() && !mask.GrayScale())
        return false;
    // An existing alpha is kept, and it is what modes 2 and 4 blend with; otherwise they start
    // from an opaque plane.
    if (!AlphaCreate(255))
        return false;

    for (long y = 0; y < h; ++y) {
        m_info.nProgress = 100 * y / h;
        BYTE* alpha = m_pAlpha + size_t(y) * w;
        const BYTE* grey = mask.GetBits(DWORD(y));
        // A mask without alpha counts as fully opaque.
        const BYTE* malpha = mask.AlphaIsValid() ? mask.AlphaGetPointer(0, y) : nullptr;
        switch (mode <= 1 ? 1 : mode) {
        case 1:
            if (!grey)
                return false;
            // Copying w bytes a row relies on the mask being 8-bit grey by now, one byte a pixel.
            // Modes below 1 end up here as well.
            memcpy(alpha, grey, size_t(w));
            break;
        case 2:
            if (!grey)
                return false;
            for (long x = 0; x < w; ++x)
                alpha[x] = BYTE(((255 - grey[x]) * alpha[x] + grey[x] * grey[x]) / 255);
            break;
        case 3:
            for (long x = 0; x < w; ++x)
                alpha[x] = BYTE(255 - (malpha ? malpha[x] : 255));
            break;
        case 4:
            for (long x = 0; x < w; ++x) {
                const int m = malpha ? malpha[x] : 255;
                // The inverted mask alpha is weight and value at once: m 255 keeps the alpha, m 0
                // sets 255. With m 204 and alpha 100 the result is (20400 + 51 * 51) / 255 = 90.
                alpha[x] = BYTE((m * alpha[x] + (255 - m) * (255 - m)) / 255);
            }
            break;
        default:
            // A mode above 4 changes no alpha value, but the plane created above remains.
            return true;
        }
    }
    return true;
}
