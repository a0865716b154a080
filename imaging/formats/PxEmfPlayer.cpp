// PxEmfPlayer: a small player of enhanced-metafile drawing records onto a BGRA canvas.
#include "PxEmfPlayer.h"
#include "PxEmfRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace emfrec;

// Play reads one of these numbers from the first four bytes of each record and Record switches on
// it. The names ending in 16 carry points as two 16-bit values instead of two 32-bit ones.
constexpr uint32_t EMR_HEADER = 1, EMR_POLYBEZIER = 2, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_POLYBEZIERTO = 5,
                   EMR_POLYLINETO = 6, EMR_POLYPOLYGON = 8, EMR_SETWINDOWEXTEX = 9, EMR_SETWINDOWORGEX = 10,
                   EMR_SETVIEWPORTEXTEX = 11, EMR_SETVIEWPORTORGEX = 12, EMR_EOF = 14, EMR_SETMAPMODE = 17,
                   EMR_SETBKMODE = 18, EMR_SETPOLYFILLMODE = 19, EMR_SETTEXTALIGN = 22, EMR_SETTEXTCOLOR = 24,
                   EMR_SETBKCOLOR = 25, EMR_MOVETOEX = 27, EMR_SAVEDC = 33, EMR_RESTOREDC = 34,
                   EMR_SETWORLDTRANSFORM = 35, EMR_MODIFYWORLDTRANSFORM = 36,
                   EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40,
                   EMR_ELLIPSE = 42, EMR_RECTANGLE = 43, EMR_ROUNDRECT = 44, EMR_LINETO = 54,
                   EMR_BEGINPATH = 59, EMR_ENDPATH = 60, EMR_CLOSEFIGURE = 61, EMR_FILLPATH = 62,
                   EMR_STROKEANDFILLPATH = 63, EMR_STROKEPATH = 64, EMR_FLATTENPATH = 65, EMR_WIDENPATH = 66,
                   EMR_ABORTPATH = 68,
                   EMR_STRETCHDIBITS = 81, EMR_EXTCREATEFONTINDIRECTW = 82, EMR_EXTTEXTOUTW = 84,
                   EMR_POLYBEZIER16 = 85, EMR_POLYGON16 = 86, EMR_POLYLINE16 = 87, EMR_POLYBEZIERTO16 = 88,
                   EMR_POLYLINETO16 = 89, EMR_POLYPOLYGON16 = 91, EMR_EXTCREATEPEN = 95;
constexpr uint32_t kEmfSignature = 0x464D4520;
// A handle with this bit set is answered by SelectStock and never looked up in m_objects.
constexpr uint32_t kStockFlag = 0x80000000u;
// Bounds the table that EMR_CREATEPEN grows, since the index comes straight from the file.
constexpr uint32_t kMaxObjects = 65536;
// Checked before a record's size is worked out from its count, so a huge count is refused before
// memory is set aside for it.
constexpr uint32_t kMaxPoints = 1u << 20;
constexpr int kBezierSteps = 24;   // line pieces per cubic segment
// Limit on the points of a whole path, counted in m_pathPoints. A line or figure that would pass
// it is dropped and playing goes on.
constexpr size_t kMaxPathPoints = 1u << 22;
constexpr uint32_t MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3;

// Copies the bytes instead of casting the pointer, so p needs no alignment. The value is taken in
// the machine's own byte order.
float F32(const BYTE* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// The product a·b of two world transforms (row vectors: a is applied first).
void Multiply(const double a[6], const double b[6], double out[6])
{
    // The result is built apart because Transform passes the same array as an input and as out. As
    // an example, a scale by 2 followed by a shift by 10 takes x = 3 to 6 and then to 16.
    const double r[6] = {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
                         a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
                         a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
    std::copy(r, r + 6, out);
}

// Red sits in the lowest byte of c, while RGBQUAD starts with blue, so the bytes are turned round:
// 0x000000FF gives blue 0, green 0, red 255.
RGBQUAD FromColorRef(uint32_t c)
{
    return RGBQUAD{BYTE(c >> 16), BYTE(c >> 8), BYTE(c), 0};
}

} // namespace

// Line pieces for a whole ellipse whose box has these corners on the canvas: short enough that
// the outline stays within a fraction of a pixel of the curve.
int PxEmfPlayer::CurveSteps(PointF a, PointF b)
{
    // The longer side of the box in pixels sets the count, held between 72 and 1440. It is then
    // cut to a multiple of four, so 103 becomes 100, because RoundRect gives a quarter of the
    // steps to each corner.
    const double span = std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    return int(std::clamp(span, 72.0, 1440.0)) / 4 * 4;
}

// Sides outside 1..kMaxSide are clamped, not refused, so the canvas always has at least one pixel
// and the last row and column used for clamping elsewhere are never negative. Alpha is set to 255
// here, and Plot leaves that byte alone.
PxEmfPlayer::PxEmfPlayer(long width, long height, RGBQUAD background)
    : m_width(std::clamp(width, 1L, kMaxSide)), m_height(std::clamp(height, 1L, kMaxSide))
{
    m_pixels.resize(size_t(m_width) * m_height * 4);
    for (size_t i = 0; i < m_pixels.size(); i += 4) {
        m_pixels[i] = background.rgbBlue;
        m_pixels[i + 1] = background.rgbGreen;
        m_pixels[i + 2] = background.rgbRed;
        m_pixels[i + 3] = 255;
    }
}

// Needs the first 108 bytes of the file. The size is tested first, so the reads at 0 and 40 stay
// inside the data, and bounds is left as it was when the answer is false.
bool PxEmfPlayer::ReadBounds(const BYTE* data, size_t size, RECT& bounds)
{
    if (size < 108 || U32(data) != EMR_HEADER || U32(data + 40) != kEmfSignature)
        return false;
    bounds = RECT{I32(data + 8), I32(data + 12), I32(data + 16), I32(data + 20)};
    return true;
}

// Walks the records from the header on, handing each to Record until the end record, the end of
// the data or a malformed record. What was drawn before a false result stays on the canvas.
bool PxEmfPlayer::Play(const BYTE* data, size_t size)
{
    if (!ReadBounds(data, size, m_bounds))
        return false;
    size_t pos = 0, records = 0;
    while (pos + 8 <= size) {
        const uint32_t type = U32(data + pos), length = U32(data + pos + 4);
        // The length includes the eight bytes of type and length, so a smaller one would stall the
        // walk. Comparing with size - pos cannot wrap, because the loop condition keeps pos below
        // size.
        if (length < 8 || length % 4 != 0 || length > size - pos || ++records > kMaxRecords)
            return false;
        if (type == EMR_EOF)
            return true;
        if (!Record(type, data + pos, length))
            return false;
        pos += length;
    }
    return true;   // a missing end record still leaves what was drawn
}

// Maps a logical point in three stages: world transform, window to viewport, then bounds to
// canvas. With an identity transform, origins at 0, window extent 1000, viewport extent 500,
// bounds 0 to 250 and a canvas 1000 wide, x = 100 becomes 50 and then 200.
PxEmfPlayer::PointF PxEmfPlayer::MapF(double x, double y) const
{
    const State& s = m_state;
    const double* m = s.xform;
    const double wx = x * m[0] + y * m[2] + m[4], wy = x * m[1] + y * m[3] + m[5];
    x = wx;
    y = wy;
    double dx, dy;
    if (s.mapMode == 7 || s.mapMode == 8) {   // isotropic, anisotropic
        // A window extent of zero would divide by zero, so that axis keeps a scale of 1.
        const double sx = s.windowExt.x ? double(s.viewportExt.x) / s.windowExt.x : 1.0;
        const double sy = s.windowExt.y ? double(s.viewportExt.y) / s.windowExt.y : 1.0;
        dx = (x - s.windowOrg.x) * sx + s.viewportOrg.x;
        dy = (y - s.windowOrg.y) * sy + s.viewportOrg.y;
    } else {
        // In the other mapping modes the extents are ignored and only the origins shift the point.
        dx = x - s.windowOrg.x + s.viewportOrg.x;
        dy = y - s.windowOrg.y + s.viewportOrg.y;
    }
    // Reference-device pixels onto the canvas through the bounds rectangle.
    const double bw = std::max<double>(1.0, double(m_bounds.right) - m_bounds.left);
    // At least 1, as the width is, so empty or reversed bounds cannot cause a division by zero.
    // The subtraction is done in double, where extreme 32-bit edges do not overflow.
    const double bh = std::max<double>(1.0, double(m_bounds.bottom) - m_bounds.top);
    return PointF{(dx - m_bounds.left) * m_width / bw, (dy - m_bounds.top) * m_height / bh};
}

// Canvas pixels per logical unit down the page (font heights are vertical measures).
double PxEmfPlayer::ScaleY() const
{
    // Subtracting two mapped points cancels the shifts and leaves the scale alone; fabs covers
    // mappings that turn the page upside down.
    return std::fabs(MapF(0.0, 1.0).y - MapF(0.0, 0.0).y);
}

// Starts from a fresh Brush so that nothing of the former one, such as its none flag, outlives the
// change of colour.
void PxEmfPlayer::SolidBrush(RGBQUAD colour)
{
    m_state.brush = Brush{};
    m_state.brush.colour = colour;
}

// Numbers 0 to 4 are solid brushes from white to black, and 6 and 7 are pens of width 1. Numbers 5
// and 8 only raise the none flag, which makes the drawing code skip filling or stroking. Other
// numbers leave the selection as it is.
void PxEmfPlayer::SelectStock(uint32_t index)
{
    switch (index & ~kStockFlag) {
    case 0: SolidBrush({255, 255, 255, 0}); break;
    case 1: SolidBrush({192, 192, 192, 0}); break;
    case 2: SolidBrush({128, 128, 128, 0}); break;
    case 3: SolidBrush({64, 64, 64, 0}); break;
    case 4: SolidBrush({0, 0, 0, 0}); break;
    case 5: m_state.brush.none = true; break;
    case 6: m_state.pen = Pen{false, 1, {255, 255, 255, 0}}; break;
    case 7: m_state.pen = Pen{false, 1, {0, 0, 0, 0}}; break;
    case 8: m_state.pen.none = true; break;
    default: break;
    }
}

// Offsets count from the start of the record, so its own data begins at 8, and Play guarantees at
// least those eight bytes. A false result ends the whole playback, so it is kept for records too
// short or inconsistent to read; harmless oddities return true.
bool PxEmfPlayer::Record(uint32_t type, const BYTE* p, size_t size)
{
    auto need = [&](size_t bytes) { return size >= bytes; };
    switch (type) {
    case EMR_HEADER:
        return true;
    case EMR_SETWINDOWEXTEX:
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTEXTEX:
    case EMR_SETVIEWPORTORGEX:
    case EMR_MOVETOEX:
    case EMR_LINETO: {
        if (!need(16))
            return false;
        const POINT v{I32(p + 8), I32(p + 12)};
        if (type == EMR_SETWINDOWEXTEX)
            m_state.windowExt = v;
        else if (type == EMR_SETWINDOWORGEX)
            m_state.windowOrg = v;
        else if (type == EMR_SETVIEWPORTEXTEX)
            m_state.viewportExt = v;
        else if (type == EMR_SETVIEWPORTORGEX)
            m_state.viewportOrg = v;
        else if (type == EMR_LINETO && m_inPath)
            AddLine({Map(m_state.current.x, m_state.current.y), Map(v.x, v.y)}, true);
        else if (type == EMR_LINETO && !m_state.pen.none)
            DrawLine(Map(m_state.current.x, m_state.current.y), Map(v.x, v.y));
        // A move ends the figure being built, so the next line in a path starts a new one in
        // AddLine instead of joining the old.
        if (type == EMR_MOVETOEX)
            m_figureOpen = false;
        // The position is kept in logical units and mapped at each use, so a change of mapping
        // between two records also applies to the start of the next line.
        if (type == EMR_MOVETOEX || type == EMR_LINETO)
            m_state.current = v;
        return true;
    }
    // The values are stored unchecked. MapF looks only for modes 7 and 8 and FillPolygon only for
    // fill mode 2, so any other number acts as the plain case.
    case EMR_SETMAPMODE:
    case EMR_SETPOLYFILLMODE:
        if (!need(12))
            return false;
        (type == EMR_SETMAPMODE ? m_state.mapMode : m_state.fillMode) = I32(p + 8);
        return true;
    case EMR_SAVEDC:
        // Further saves are ignored once 1024 states are held, which bounds the memory a file can
        // claim by saving repeatedly.
        if (m_saved.size() < 1024)
            m_saved.push_back(m_state);
        return true;
    case EMR_RESTOREDC: {
        if (!need(12))
            return false;
        const int32_t n = I32(p + 8);
        // A negative n counts back from the newest state: -1 takes the last one saved, -3 the
        // third newest and discards the two above it. Zero and positive values count as 1.
        // Negating in 64 bits keeps the smallest 32-bit value from overflowing, and a count beyond
        // the stack leaves everything as it is.
        const size_t drop = n < 0 ? size_t(-int64_t(n)) : 1;
        if (drop <= m_saved.size()) {
            m_state = m_saved[m_saved.size() - drop];
            m_saved.resize(m_saved.size() - drop);
        }
        return true;
    }
    case EMR_CREATEBRUSHINDIRECT:
        return BrushRecord(type, p, size);
    case EMR_CREATEPEN:
    case EMR_EXTCREATEPEN: {
        // Each minimum is the end of the colour field, the last one read: 24 + 4 for the simple
        // pen, 40 + 4 for the extended one.
        if (!need(type == EMR_EXTCREATEPEN ? 44 : 28))
            return false;
        const uint32_t index = U32(p + 8);
        if (index >= kMaxObjects)
            return false;
        if (index >= m_objects.size())
            m_objects.resize(index + 1);
        // The reference is taken only after the resize, which may move the objects.
        Object& o = m_objects[index];
        const size_t at = type == EMR_CREATEPEN ? 12 : 28;
        o = Object{};
        o.kind = Object::PenObject;
        // Style 5 in the low four bits means a pen that draws nothing. A negative width becomes 0,
        // and DrawLine draws that one pixel wide.
        o.pen = Pen{(U32(p + at) & 0xF) == 5, std::max<long>(0, I32(p + at + 4)),
                    FromColorRef(U32(p + (type == EMR_CREATEPEN ? 24 : 40)))};
        return true;
    }
    case EMR_SELECTOBJECT: {
        if (!need(12))
            return false;
        const uint32_t index = U32(p + 8);
        // Selecting a pen copies it into the state, so emptying or reusing its slot later does not
        // change the pen in use. An index outside the table leaves the selection alone.
        if (index & kStockFlag)
            SelectStock(index);
        else if (index < m_objects.size() && m_objects[index].kind == Object::PenObject)
            m_state.pen = m_objects[index].pen;
        else if (index < m_objects.size() && m_objects[index].kind == Object::BrushObject)
            m_state.brush = m_objects[index].brush;
        else if (index < m_objects.size() && m_objects[index].kind == Object::FontObject)
            m_state.font = m_objects[index].font;
        return true;
    }
    case EMR_DELETEOBJECT:
        // The slot is emptied, not removed, so the other handles keep their numbers. A short
        // record or a handle outside the table is ignored.
        if (need(12) && U32(p + 8) < m_objects.size())
            m_objects[U32(p + 8)] = Object{};
        return true;
    case EMR_RECTANGLE:
    case EMR_ROUNDRECT:
    case EMR_ELLIPSE: {
        if (!need(24))
            return false;
        const long l = I32(p + 8), t = I32(p + 12), r = I32(p + 16), b = I32(p + 20);
        // A rounded rectangle too short to hold its corner sizes is drawn with square corners. The
        // plain rectangle maps all four corners separately, so a turned or sheared transform gives
        // a turned or sheared shape.
        if (type == EMR_ELLIPSE)
            Shape(Ellipse(l, t, r, b));
        else if (type == EMR_ROUNDRECT && need(32))
            Shape(RoundRect(l, t, r, b, I32(p + 24), I32(p + 28)));
        else
            Shape({Map(l, t), Map(r, t), Map(r, b), Map(l, b)});
        return true;
    }
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYLINETO:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYLINETO16: {
        if (!need(28))
            return false;
        // Relies on the numbering: the 16-bit types of this case are 86, 87 and 89, the 32-bit
        // ones 3, 4 and 6.
        const bool small = type >= EMR_POLYGON16;
        const uint32_t count = U32(p + 24);
        const size_t step = small ? 4 : 8;
        // The points must fit the record: three 16-bit points need 28 + 12 = 40 bytes.
        if (count > kMaxPoints || 28 + size_t(count) * step > size)
            return false;
        std::vector<PointF> pts;
        const bool lineTo = type == EMR_POLYLINETO || type == EMR_POLYLINETO16;
        if (lineTo)
            pts.push_back(Map(m_state.current.x, m_state.current.y));
        // Starting from the current position means that a record with no points leaves it where it
        // was.
        POINT last = m_state.current;
        for (uint32_t i = 0; i < count; ++i) {
            const BYTE* q = p + 28 + i * step;
            last = small ? POINT{I16(q), I16(q + 2)} : POINT{I32(q), I32(q + 4)};
            pts.push_back(Map(last.x, last.y));
        }
        if (type == EMR_POLYGON || type == EMR_POLYGON16)
            Shape(pts);
        else if (m_inPath)
            lineTo ? AddLine(pts, true) : AddFigure(pts, false);
        else if (!m_state.pen.none)
            StrokePolyline(pts, false);
        if (lineTo)
            m_state.current = last;
        return true;
    }
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYGON16: {
        std::vector<std::vector<PointF>> rings;
        if (!ReadPolyPoly(p, size, type == EMR_POLYPOLYGON16, rings))
            return false;
        if (m_inPath) {
            for (const auto& ring : rings)
                AddFigure(ring, true);
            return true;
        }
        // All rings go into one fill so that an inner ring can cut a hole in an outer one. The
        // outlines follow, so that the brush does not cover them.
        if (!m_state.brush.none)
            FillPolygon(rings);
        if (!m_state.pen.none)
            for (const auto& ring : rings)
                StrokePolyline(ring, true);
        return true;
    }
    case EMR_POLYBEZIER:
    case EMR_POLYBEZIERTO:
    case EMR_POLYBEZIER16:
    case EMR_POLYBEZIERTO16:
        return PolyBezier(type, p, size);
    case EMR_SETBKMODE:
    case EMR_SETTEXTALIGN:
        if (!need(12))
            return false;
        if (type == EMR_SETBKMODE)
            m_state.opaqueBack = I32(p + 8) == 2;
        else
            m_state.textAlign = U32(p + 8);
        return true;
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
        if (!need(12))
            return false;
        (type == EMR_SETTEXTCOLOR ? m_state.textColour : m_state.backColour) = FromColorRef(U32(p + 8));
        return true;
    case EMR_EXTCREATEFONTINDIRECTW:
        return CreateFont(p, size);
    case EMR_EXTTEXTOUTW:
        return TextOut(p, size);
    case EMR_STRETCHDIBITS:
        // While a path is being built a bitmap is passed over, without its record being checked.
        return m_inPath || StretchDib(p, size);
    case EMR_SETWORLDTRANSFORM:
    case EMR_MODIFYWORLDTRANSFORM:
        return Transform(type, p, size);
    case EMR_BEGINPATH:
    case EMR_ENDPATH:
    case EMR_CLOSEFIGURE:
    case EMR_FILLPATH:
    case EMR_STROKEANDFILLPATH:
    case EMR_STROKEPATH:
    case EMR_FLATTENPATH:
    case EMR_WIDENPATH:
    case EMR_ABORTPATH:
        return PathRecord(type, p, size);
    default:
        return MoreRecord(type, p, size);
    }
}

// The figures of a POLYPOLYGON or POLYPOLYLINE record (16- or 32-bit points); false when the
// counts do not fit the record.
bool PxEmfPlayer::ReadPolyPoly(const BYTE* p, size_t size, bool small, std::vector<std::vector<PointF>>& figures) const
{
    // The counts of the figures start at 32 and all the points follow the last count. When a later
    // count is bad, the figures read so far remain in the list, so the caller must not use it
    // after a false result.
    if (size < 32)
        return false;
    const uint32_t polys = U32(p + 24), total = U32(p + 28);
    const size_t step = small ? 4 : 8;
    if (polys > kMaxPoints || total > kMaxPoints || 32 + size_t(polys) * 4 + size_t(total) * step > size)
        return false;
    size_t at = 32 + size_t(polys) * 4, used = 0;
    for (uint32_t k = 0; k < polys; ++k) {
        const uint32_t n = U32(p + 32 + k * 4);
        // used never exceeds total, so the subtraction cannot wrap. With a total of 5 and counts 3
        // and 3, the second is refused because only 2 points are left.
        if (n > total - used)
            return false;
        used += n;
        std::vector<PointF> figure;
        for (uint32_t i = 0; i < n; ++i, at += step) {
            const BYTE* q = p + at;
            figure.push_back(small ? Map(I16(q), I16(q + 2)) : Map(I32(q), I32(q + 4)));
        }
        figures.push_back(std::move(figure));
    }
    return true;
}

std::vector<PxEmfPlayer::PointF> PxEmfPlayer::Ellipse(long l, long t, long r, long b) const
{
    std::vector<PointF> pts;
    const double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0;
    // The points are computed in logical units and then mapped, so a turned transform turns the
    // ellipse; only the number of steps depends on its size on the canvas. The first point is not
    // repeated at the end, since Shape closes the outline.
    const int steps = CurveSteps(MapF(l, t), MapF(r, b));
    for (int i = 0; i < steps; ++i) {
        const double a = 2 * M_PI * i / steps;
        pts.push_back(MapF(cx + rx * std::cos(a), cy + ry * std::sin(a)));
    }
    return pts;
}

// A rectangle whose corners are quarters of an ellipse of the given width and height.
std::vector<PxEmfPlayer::PointF> PxEmfPlayer::RoundRect(long l, long t, long r, long b, long cornerWidth,
                                                        long cornerHeight) const
{
    // Ordered edges keep the width and height from going negative, which the limits on the radii
    // below depend on.
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    // The corner is held to the size of the box: with a width of 40 and a corner width of 100, rx
    // is 20 and the two arcs meet in the middle.
    const double rx = std::min(std::fabs(double(cornerWidth)), double(r - l)) / 2.0;
    const double ry = std::min(std::fabs(double(cornerHeight)), double(b - t)) / 2.0;
    // Corner centres clockwise from the top right, each with the angle its arc starts at.
    const struct {
        double cx, cy, from;
    } corners[4] = {{r - rx, t + ry, -M_PI / 2}, {r - rx, b - ry, 0.0}, {l + rx, b - ry, M_PI / 2},
                    {l + rx, t + ry, M_PI}};
    // Both ends of each arc are added, so the straight sides appear as the lines between one
    // corner's last point and the next one's first. At the minimum of 72 steps each corner gets 18
    // steps and 19 points.
    const int steps = CurveSteps(MapF(l, t), MapF(r, b)) / 4;
    std::vector<PointF> pts;
    for (const auto& c : corners)
        for (int i = 0; i <= steps; ++i) {
            const double a = c.from + M_PI / 2 * i / steps;
            pts.push_back(MapF(c.cx + rx * std::cos(a), c.cy + ry * std::sin(a)));
        }
    return pts;
}

// Cubic segments drawn as short lines: the start point (the current position for the "to"
// records), then three points per segment. A trailing incomplete segment is not drawn.
bool PxEmfPlayer::PolyBezier(uint32_t type, const BYTE* p, size_t size)
{
    if (size < 28)
        return false;
    const bool small = type == EMR_POLYBEZIER16 || type == EMR_POLYBEZIERTO16;
    const bool to = type == EMR_POLYBEZIERTO || type == EMR_POLYBEZIERTO16;
    const uint32_t count = U32(p + 24);
    const size_t step = small ? 4 : 8;
    if (count > kMaxPoints || 28 + size_t(count) * step > size)
        return false;
    std::vector<POINT> pts;
    if (to)
        pts.push_back(m_state.current);
    for (uint32_t i = 0; i < count; ++i) {
        const BYTE* q = p + 28 + i * step;
        pts.push_back(small ? POINT{I16(q), I16(q + 2)} : POINT{I32(q), I32(q + 4)});
    }
    if (pts.empty())
        return true;
    std::vector<PointF> line{Map(pts[0].x, pts[0].y)};
    size_t i = 0;
    // i moves from one segment's end point to the next and stops on the last one reached. With 8
    // points it stops at 6, after two segments, and the point at 7 is not used. For the "to"
    // records that end point then becomes the current position.
    for (; i + 3 < pts.size(); i += 3)
        Flatten(Map(pts[i].x, pts[i].y), Map(pts[i + 1].x, pts[i + 1].y), Map(pts[i + 2].x, pts[i + 2].y),
                Map(pts[i + 3].x, pts[i + 3].y), line);
    if (m_inPath)
        to ? AddLine(line, true) : AddFigure(line, false);
    else if (!m_state.pen.none)
        StrokePolyline(line, false);
    if (to)
        m_state.current = pts[i];
    return true;
}

// Appends the points after a but not a itself, which the caller has already put in the line. At k
// = kBezierSteps the weight of d is 1 and the others are 0, so the piece ends exactly on d and the
// next one joins it.
void PxEmfPlayer::Flatten(PointF a, PointF b, PointF c, PointF d, std::vector<PointF>& out)
{
    for (int k = 1; k <= kBezierSteps; ++k) {
        const double t = double(k) / kBezierSteps, u = 1 - t;
        const double wa = u * u * u, wb = 3 * u * u * t, wc = 3 * u * t * t, wd = t * t * t;
        out.push_back(PointF{wa * a.x + wb * b.x + wc * c.x + wd * d.x, wa * a.y + wb * b.y + wc * c.y + wd * d.y});
    }
}

// Takes the outline in canvas coordinates without a repeated first point, since both the fill and
// the stroke close it. The stroke comes second so that it lies over the fill.
void PxEmfPlayer::Shape(const std::vector<PointF>& outline)
{
    if (m_inPath) {
        AddFigure(outline, true);
        return;
    }
    if (!m_state.brush.none)
        FillPolygon({outline});
    if (!m_state.pen.none)
        StrokePolyline(outline, true);
}

bool PxEmfPlayer::Clipped(long x, long y) const
{
    // The mask has one entry per canvas pixel, zero where drawing is blocked, and no mask means no
    // clipping. There is no range check here, so x and y must already be on the canvas; Plot tests
    // them first for that reason.
    return m_state.clip && !(*m_state.clip)[size_t(y) * m_width + x];
}

void PxEmfPlayer::Plot(long x, long y, RGBQUAD c)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || Clipped(x, y))
        return;
    // Set only when a pixel really lands on the canvas, not when a drawing was clipped away or
    // fell outside.
    m_drew = true;
    BYTE* px = &m_pixels[(size_t(y) * m_width + x) * 4];
    px[0] = c.rgbBlue;
    px[1] = c.rgbGreen;
    px[2] = c.rgbRed;
}

// Pixels whose centres lie inside the span, in the brush.
void PxEmfPlayer::FillSpan(long y, double x0, double x1)
{
    // A pixel belongs to the span when x0 <= x + 0.5 < x1. From 2.5 to 5.5 that gives pixels 2, 3
    // and 4, and a span starting at 5.5 begins with pixel 5, so neighbouring spans neither overlap
    // nor leave a gap.
    const long from = std::max(0L, long(std::ceil(x0 - 0.5)));
    const long to = std::min(m_width - 1, long(std::ceil(x1 - 0.5)) - 1);
    RGBQUAD c;
    // Where BrushAt returns false the pixel keeps what it had.
    for (long x = from; x <= to; ++x)
        if (BrushAt(x, y, c))
            Plot(x, y, c);
}

// Scan-line fill at pixel centres, alternate or winding as the fill mode says.
void PxEmfPlayer::FillPolygon(const std::vector<std::vector<PointF>>& rings)
{
    // If the rings hold no points these limits stay crossed and the row loop does not run.
    double top = 1e18, bottom = -1e18;
    for (const auto& ring : rings)
        for (const PointF& q : ring) {
            top = std::min(top, q.y);
            bottom = std::max(bottom, q.y);
        }
    const long y0 = std::max(0L, long(std::floor(top))), y1 = std::min(m_height - 1, long(std::ceil(bottom)));
    struct Cross {
        double x;
        int dir;
    };
    std::vector<Cross> xs;
    for (long y = y0; y <= y1; ++y) {
        const double sy = y + 0.5;
        xs.clear();
        for (const auto& ring : rings) {
            for (size_t i = 0; i < ring.size(); ++i) {
                // The modulo joins the last point to the first, so every ring is filled as closed.
                const PointF a = ring[i], b = ring[(i + 1) % ring.size()];
                // An end lying exactly on the sample line counts as above it, so a vertex there is
                // crossed once by a line passing through. At sy = 10.5, an edge from 5 to 10.5 is
                // skipped and the next one from 10.5 to 20 is counted. Level edges are skipped
                // too, which keeps the division below from being by zero.
                if ((a.y <= sy) == (b.y <= sy))
                    continue;
                xs.push_back(Cross{a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y), b.y > a.y ? 1 : -1});
            }
        }
        std::sort(xs.begin(), xs.end(), [](const Cross& a, const Cross& b) { return a.x < b.x; });
        int winding = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            winding += xs[i].dir;
            // Two nested rings running the same way give directions 1, 1, -1, -1 and windings 1,
            // 2, 1, so winding mode fills all three spans. Alternate mode fills the first and
            // third and leaves the inner ring open.
            const bool inside = m_state.fillMode == 2 ? winding != 0 : (i % 2) == 0;
            if (inside)
                FillSpan(y, xs[i].x, xs[i + 1].x);
        }
    }
}

void PxEmfPlayer::StrokePolyline(const std::vector<PointF>& points, bool closed)
{
    for (size_t i = 0; i + 1 < points.size(); ++i)
        DrawLine(points[i], points[i + 1]);
    // With only two points the closing line would retrace the one already drawn.
    if (closed && points.size() > 2)
        DrawLine(points.back(), points.front());
}

// A line of the pen's width, as squares stamped along it. Only the steps whose square can
// touch the canvas are visited. Between two steps the square walks one pixel at a time and
// paints just the row and column it moves into: a wide pen across a large canvas costs its
// length times its width, and a step that rounding (or the step cap of a very long line)
// makes jump two pixels still leaves no notch in the band.
void PxEmfPlayer::DrawLine(PointF a, PointF b)
{
    const PointF unit = Map(1, 0), origin = Map(0, 0);
    const double scale = std::hypot(unit.x - origin.x, unit.y - origin.y);   // turned axes too
    const long w = std::clamp(long(std::lround(m_state.pen.width * scale)), 1L, 256L);   // 0: one pixel
    // For a width of 3 the square reaches from -1 to 1, for a width of 4 from -1 to 2, so it is
    // always exactly w pixels wide.
    const long lo = -(w - 1) / 2, hi = w / 2;   // the square's reach from its centre pixel
    // Measured along the longer axis, so that one step moves the centre by about a pixel at most
    // until the cap on steps applies. Equal end points give no steps and a single square.
    const double len = std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    const long steps = std::min(long(std::ceil(len)), 4 * kMaxSide);
    long first = 0, last = steps;
    if (!StepsOnCanvas(a, b, steps, double(w + 1), first, last))
        return;
    long px = 0, py = 0;
    for (long i = first; i <= last; ++i) {
        const double t = steps ? double(i) / steps : 0.0;
        const long cx = long(std::floor(a.x + (b.x - a.x) * t)), cy = long(std::floor(a.y + (b.y - a.y) * t));
        // Only the first visited step paints the whole square; the later ones rely on it and add
        // just the edges they move into.
        if (i == first) {
            FillRect(cx + lo, cy + lo, cx + hi, cy + hi);
            px = cx;
            py = cy;
        }
        while (px != cx || py != cy) {
            // Each is -1, 0 or 1, so the square moves diagonally until one axis arrives and then
            // straight. From (5,5) to (7,6) it passes through (6,6).
            const long mx = (cx > px) - (cx < px), my = (cy > py) - (cy < py);
            px += mx;
            py += my;
            if (mx)   // the column the square moved into
                FillRect(mx > 0 ? px + hi : px + lo, py + lo, mx > 0 ? px + hi : px + lo, py + hi);
            if (my)   // the row the square moved into
                FillRect(px + lo, my > 0 ? py + hi : py + lo, px + hi, my > 0 ? py + hi : py + lo);
        }
    }
}

// The range of steps i (of 0..steps along a→b) whose centre lies within `margin` of the
// canvas; false when none does. The range is widened by a step at each end so rounding
// never drops a square that touches the canvas.
bool PxEmfPlayer::StepsOnCanvas(PointF a, PointF b, long steps, double margin, long& first, long& last) const
{
    // For each axis this finds the part of the line, as a fraction from 0 to 1, that lies between
    // the limits, and keeps the overlap of both. With x from -100 to 300 in 400 steps, a canvas
    // 200 wide and a margin of 2, the steps kept run from about 97 to 303.
    double t0 = 0.0, t1 = 1.0;
    const double d[2] = {b.x - a.x, b.y - a.y}, from[2] = {a.x, a.y};
    const double lower[2] = {-margin, -margin}, upper[2] = {m_width + margin, m_height + margin};
    for (int k = 0; k < 2; ++k) {
        // A line that does not move along this axis cannot be divided by its length; it is either
        // within the limits all the way or never.
        if (d[k] == 0.0) {
            if (from[k] < lower[k] || from[k] > upper[k])
                return false;
            continue;
        }
        double ta = (lower[k] - from[k]) / d[k], tb = (upper[k] - from[k]) / d[k];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (!(t0 <= t1))
        return false;
    first = std::max(0L, long(std::floor(t0 * steps)) - 1);
    last = std::min(steps, long(std::ceil(t1 * steps)) + 1);
    return true;
}

// Both corners are included. Cutting the rectangle to the canvas first keeps the loops short for
// far-off coordinates, and one wholly outside ends up with crossed limits and paints nothing. Plot
// still applies the clip mask.
void PxEmfPlayer::FillRect(long x0, long y0, long x1, long y1)
{
    x0 = std::max(x0, 0L);
    y0 = std::max(y0, 0L);
    x1 = std::min(x1, m_width - 1);
    y1 = std::min(y1, m_height - 1);
    for (long y = y0; y <= y1; ++y)
        for (long x = x0; x <= x1; ++x)
            Plot(x, y, m_state.pen.colour);
}

// STRETCHDIBITS: a device-independent bitmap into its destination rectangle through the raster
// operation; the source rectangle of a bottom-up bitmap counts from its foot.
bool PxEmfPlayer::StretchDib(const BYTE* p, size_t size)
{
    if (size < 80)
        return false;
    Blit b{};
    b.xDest = I32(p + 24);
    b.yDest = I32(p + 28);
    b.xSrc = I32(p + 32);
    b.ySrc = I32(p + 36);
    b.cxSrc = I32(p + 40);
    b.cySrc = I32(p + 44);
    b.rop = U32(p + 68);
    b.cxDest = I32(p + 72);
    b.cyDest = I32(p + 76);
    Dib dib;
    const int read = ReadDib(p, size, U32(p + 48), U32(p + 52), U32(p + 56), U32(p + 60), dib);
    if (read < 0)
        return false;
    // A result of zero skips the bitmap and counts it in m_unknown while playback goes on; only a
    // negative one rejects the record.
    if (read == 0) {
        ++m_unknown;
        return true;
    }
    // Turns the offset from the foot into one from the top: with a height of 100, a source 20 high
    // starting at 10 gives 100 - 10 - 20 = 70.
    if (dib.height > 0)
        b.ySrc = dib.height - b.ySrc - b.cySrc;
    DrawDib(dib, b);
    return true;
}

// SetWorldTransform and ModifyWorldTransform: six floats (then the mode for the latter).
bool PxEmfPlayer::Transform(uint32_t type, const BYTE* p, size_t size)
{
    if (size < (type == EMR_SETWORLDTRANSFORM ? 32u : 36u))
        return false;
    double x[6];
    // All six values are read and tested before the state is touched, so an unusable one leaves
    // the former transform whole.
    for (int i = 0; i < 6; ++i) {
        x[i] = F32(p + 8 + 4 * i);
        if (!std::isfinite(x[i]) || std::fabs(x[i]) > 1e9)
            return true;   // a transform that cannot be drawn through is left out
    }
    double* m = m_state.xform;
    // Left multiplication applies the new transform before the present one, right multiplication
    // after it. With a present scale of 2 and a new shift of 10, x = 3 gives 26 on the left and 16
    // on the right. An unknown mode changes nothing.
    const uint32_t mode = type == EMR_SETWORLDTRANSFORM ? 0 : U32(p + 32);
    if (type == EMR_SETWORLDTRANSFORM)
        std::copy(x, x + 6, m);
    else if (mode == MWT_IDENTITY)
        std::copy_n(State{}.xform, 6, m);
    else if (mode == MWT_LEFTMULTIPLY)
        Multiply(x, m, m);
    else if (mode == MWT_RIGHTMULTIPLY)
        Multiply(m, x, m);
    return true;
}

// The path records: between BeginPath and EndPath the drawing records add figures instead of
// drawing; FillPath, StrokePath and StrokeAndFillPath then draw the path and discard it.
bool PxEmfPlayer::PathRecord(uint32_t type, const BYTE* p, size_t size)
{
    switch (type) {
    case EMR_BEGINPATH:
        m_path.clear();
        m_pathPoints = 0;
        m_inPath = true;
        m_figureOpen = false;
        return true;
    case EMR_ENDPATH:
        // The figures are kept, as the fill and stroke records that draw them come after this one.
        m_inPath = false;
        return true;
    case EMR_CLOSEFIGURE:
        if (m_inPath && m_figureOpen && !m_path.empty())
            m_path.back().closed = true;
        m_figureOpen = false;
        return true;
    case EMR_ABORTPATH:
        m_path.clear();
        m_pathPoints = 0;
        m_inPath = false;
        return true;
    case EMR_FILLPATH:
    case EMR_STROKEANDFILLPATH:
    case EMR_STROKEPATH: {
        if (size < 24)
            return false;
        // Drawing also ends a path that is still open. The figures were mapped when they were
        // added, so later mapping changes do not move them, though the pen's width is scaled as it
        // stands now.
        m_inPath = false;
        if (type != EMR_STROKEPATH && !m_state.brush.none) {
            std::vector<std::vector<PointF>> rings;
            // Open figures are filled as if closed, and those with fewer than three points enclose
            // nothing. The closed flag matters only to the stroke below.
            for (const Figure& f : m_path)
                if (f.points.size() > 2)
                    rings.push_back(f.points);
            FillPolygon(rings);
        }
        if (type != EMR_FILLPATH && !m_state.pen.none)
            for (const Figure& f : m_path)
                StrokePolyline(f.points, f.closed);
        // The point count has to be reset along with the figures, or the next path would start
        // partly used up against kMaxPathPoints.
        m_path.clear();
        m_pathPoints = 0;
        return true;
    }
    default:   // flattening: the figures are lines already; widening is not drawn apart
        return true;
    }
}

// Lines from the current position: they continue the open figure, or start one there.
void PxEmfPlayer::AddLine(const std::vector<PointF>& points, bool continues)
{
    if (points.empty())
        return;
    if (m_pathPoints + points.size() > kMaxPathPoints)
        return;
    if (continues && m_figureOpen && !m_path.empty()) {
        m_pathPoints += points.size();
        auto& last = m_path.back().points;
        // The first point is left out because it is the current position, where the open figure
        // already ends.
        last.insert(last.end(), points.begin() + 1, points.end());
        return;
    }
    AddFigure(points, false);
    // Must follow AddFigure, which clears the flag; set earlier, it would be lost and each line
    // would become a figure of its own.
    m_figureOpen = true;
}

void PxEmfPlayer::AddFigure(const std::vector<PointF>& points, bool closed)
{
    if (m_pathPoints + points.size() > kMaxPathPoints)
        return;
    m_pathPoints += points.size();
    m_path.push_back(Figure{points, closed});
    // A figure added whole is not continued, so a line that follows it in the path starts another.
    m_figureOpen = false;
}
