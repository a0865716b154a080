// PxEmfPlayer's further records: arcs, pies and chords, poly-polylines, pixels, bitmaps blitted,
// stretched, blended or keyed, and the dispatch of the clip, brush, region and gradient records.
// Records it does not draw are passed over and counted.
#include "PxEmfPlayer.h"
#include "PxEmfRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace emfrec;

// Plays the metafile records that MoreRecord receives onto the player's pixel canvas: it picks a
// handler by record type, and the handler checks the record's size, reads its fields at fixed
// offsets and draws or updates m_state. Arcs become mapped point lists that are stroked, filled or
// added to the open path. Blits are first read into a Blit and a Dib, which DrawDib samples pixel
// by pixel through the clip and the raster operation, while a BITBLT without a bitmap goes to
// PatternBlt. State set by earlier records, such as arc direction, current position, brush and
// clip, decides how later ones draw, so records must be played in file order. A false result means
// a malformed record; a record that is understood but not drawn still returns true.
constexpr uint32_t EMR_POLYPOLYLINE = 7, EMR_SETPIXELV = 15, EMR_OFFSETCLIPRGN = 26,
                   EMR_EXCLUDECLIPRECT = 29, EMR_INTERSECTCLIPRECT = 30, EMR_SCALEVIEWPORTEXTEX = 31,
                   EMR_SCALEWINDOWEXTEX = 32, EMR_ANGLEARC = 41, EMR_ARC = 45, EMR_CHORD = 46, EMR_PIE = 47,
                   EMR_EXTFLOODFILL = 53, EMR_ARCTO = 55, EMR_POLYDRAW = 56, EMR_SETARCDIRECTION = 57,
                   EMR_SELECTCLIPPATH = 67, EMR_COMMENT = 70, EMR_FILLRGN = 71, EMR_FRAMERGN = 72,
                   EMR_INVERTRGN = 73, EMR_PAINTRGN = 74, EMR_EXTSELECTCLIPRGN = 75, EMR_BITBLT = 76,
                   EMR_STRETCHBLT = 77, EMR_MASKBLT = 78, EMR_PLGBLT = 79, EMR_SETDIBITSTODEVICE = 80,
                   EMR_EXTTEXTOUTA = 83, EMR_POLYPOLYLINE16 = 90, EMR_POLYDRAW16 = 92, EMR_CREATEMONOBRUSH = 93,
                   EMR_CREATEDIBPATTERNBRUSHPT = 94, EMR_POLYTEXTOUTA = 96, EMR_POLYTEXTOUTW = 97,
                   EMR_SMALLTEXTOUT = 108, EMR_ALPHABLEND = 114, EMR_TRANSPARENTBLT = 116,
                   EMR_GRADIENTFILL = 118, EMR_LAST = 122;
constexpr uint32_t kEmfPlusSignature = 0x2B464D45;   // "EMF+"
constexpr uint32_t SRCCOPY = 0x00CC0020;

// Copies the bytes instead of casting the pointer, so the float may sit at any alignment in the
// record.
float F32(const BYTE* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// A ternary raster operation on one channel of pattern, source and destination: bit
// (4·P + 2·S + D) of the operation's index byte is the result for those three bits.
BYTE Rop3(uint32_t rop, BYTE p, BYTE s, BYTE d)
{
    // The index is bits 16 to 23 of the operation. For SRCCOPY it is 0xCC, with bits 2, 3, 6 and 7
    // set: exactly the combinations in which the source bit is 1, so the result equals s.
    const unsigned index = (rop >> 16) & 0xFF;
    unsigned out = 0;
    // Each set index bit contributes a mask of the bit positions where p, s and d match that
    // combination. This works out all eight bits of the channel at once, and the masks never
    // overlap.
    for (unsigned k = 0; k < 8; ++k)
        if (index & (1u << k))
            out |= (k & 4 ? p : BYTE(~p)) & (k & 2 ? s : BYTE(~s)) & (k & 1 ? d : BYTE(~d));
    return BYTE(out);
}

// Drawing records this player does not draw (every other record it does not play sets state
// that no drawing here depends on).
bool UnknownDrawing(uint32_t type, const BYTE* p, size_t size)
{
    switch (type) {
    case EMR_EXTFLOODFILL:
    case EMR_POLYDRAW:
    case EMR_POLYDRAW16:
    case EMR_MASKBLT:
    case EMR_PLGBLT:
    case EMR_EXTTEXTOUTA:
    case EMR_POLYTEXTOUTA:
    case EMR_POLYTEXTOUTW:
    case EMR_SMALLTEXTOUT:
        return true;
    case EMR_COMMENT:   // EMF+ drawing carried in comments
        // The size test must come first, because the signature occupies bytes 12 to 15 of the
        // record. Comments without the signature are passed over without being counted.
        return size >= 16 && U32(p + 12) == kEmfPlusSignature;
    default:
        return type == 0 || type >= EMR_LAST;
    }
}

} // namespace

// Returns false only when a record is too short or its handler rejects it. Records with nothing to
// draw, including those of unknown type, return true so that playing can go on.
bool PxEmfPlayer::MoreRecord(uint32_t type, const BYTE* p, size_t size)
{
    switch (type) {
    case EMR_INTERSECTCLIPRECT:
    case EMR_EXCLUDECLIPRECT:
    case EMR_EXTSELECTCLIPRGN:
    case EMR_OFFSETCLIPRGN:
    case EMR_SELECTCLIPPATH:
        return ClipRecord(type, p, size);
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT:
        return BrushRecord(type, p, size);
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
    case EMR_ARCTO:
    case EMR_ANGLEARC:
        return ArcRecord(type, p, size);
    case EMR_SETARCDIRECTION:
        if (size < 12)
            return false;
        // Only the value 2 selects clockwise; anything else means counter-clockwise. ArcPoints
        // reads this flag, so it affects the arcs that follow and not those already drawn.
        m_state.clockwise = I32(p + 8) == 2;
        return true;
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYLINE16:
        return PolyPolyline(type, p, size);
    case EMR_SETPIXELV:
        if (size < 20)
            return false;
        if (!m_inPath) {
            const PointF at = Map(I32(p + 8), I32(p + 12));
            // The colour is stored as red, green, blue from byte 16, whereas RGBQUAD starts with
            // blue, hence the reversed indices. Flooring picks the canvas pixel that contains the
            // mapped point.
            Plot(long(std::floor(at.x)), long(std::floor(at.y)), RGBQUAD{p[18], p[17], p[16], 0});
        }
        return true;
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX: {
        if (size < 24)
            return false;
        const long xNum = I32(p + 8), xDen = I32(p + 12), yNum = I32(p + 16), yDen = I32(p + 20);
        POINT& ext = type == EMR_SCALEWINDOWEXTEX ? m_state.windowExt : m_state.viewportExt;
        // A zero in either denominator leaves both extents as they were, and the record is still
        // accepted. The product is formed in 64 bits before dividing, so an extent of 1000 scaled
        // by 3/2 gives 1500 without losing the fraction early.
        if (xDen && yDen) {
            ext.x = long(int64_t(ext.x) * xNum / xDen);
            ext.y = long(int64_t(ext.y) * yNum / yDen);
        }
        return true;
    }
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_SETDIBITSTODEVICE:
    case EMR_ALPHABLEND:
    case EMR_TRANSPARENTBLT:
        // Inside a path the record is accepted unread, so neither its size nor its bitmap is
        // checked there.
        return m_inPath || BlitRecord(type, p, size);
    case EMR_GRADIENTFILL:
        return m_inPath || GradientFill(p, size);
    case EMR_FILLRGN:
    case EMR_FRAMERGN:
    case EMR_INVERTRGN:
    case EMR_PAINTRGN:
        return m_inPath || RegionRecord(type, p, size);
    default:
        if (UnknownDrawing(type, p, size))
            ++m_unknown;
        return true;
    }
}

// The points of an elliptic arc of the box from the radial through `start` to the radial
// through `end`, counter-clockwise as seen on a page whose y grows downwards unless the arc
// direction is clockwise; equal radials give the whole ellipse.
std::vector<PxEmfPlayer::PointF> PxEmfPlayer::ArcPoints(long l, long t, long r, long b, POINT start, POINT end) const
{
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    const double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0;
    // Gives the ellipse's parameter rather than the plain geometric angle, by scaling each offset
    // with the other radius. For the box 0,0 to 200,100 and the point (200,0) both arguments are
    // 5000, so the angle is 45 degrees and the curve point is about (170.7, 14.6), which lies on
    // the radial through (200,0). Negating y makes angles grow counter-clockwise on a page whose y
    // grows downwards.
    auto angle = [&](POINT q) { return std::atan2(-(q.y - cy) * rx, (q.x - cx) * ry); };
    const double a0 = angle(start);
    double sweep = angle(end) - a0;
    // Brings the sweep to the sign of the direction, at most one full turn. From 90 degrees to 0
    // the raw sweep is -90: clockwise keeps it, counter-clockwise turns it into 270. A sweep of 0
    // becomes a whole turn either way.
    if (m_state.clockwise) {
        while (sweep >= 0)
            sweep -= 2 * M_PI;
    } else {
        while (sweep <= 0)
            sweep += 2 * M_PI;
    }
    // The step count for the whole ellipse is cut down to the part swept, with at least two steps
    // so that a short arc still bends. The loop includes both ends, giving steps + 1 points.
    const int steps = std::max(2, int(std::ceil(CurveSteps(MapF(l, t), MapF(r, b)) * std::fabs(sweep) / (2 * M_PI))));
    std::vector<PointF> pts;
    for (int i = 0; i <= steps; ++i) {
        const double a = a0 + sweep * i / steps;
        pts.push_back(MapF(cx + rx * std::cos(a), cy - ry * std::sin(a)));
    }
    return pts;
}

// ARC (the curve), CHORD (closed by its chord), PIE (closed through the centre), ARCTO (a line
// from the current position, then the curve; the position moves to its end) and ANGLEARC (a
// circle's arc by angles, joined to the current position the same way).
bool PxEmfPlayer::ArcRecord(uint32_t type, const BYTE* p, size_t size)
{
    std::vector<PointF> pts;
    POINT last{0, 0};
    if (type == EMR_ANGLEARC) {
        if (size < 28)
            return false;
        const long cx = I32(p + 8), cy = I32(p + 12);
        const double radius = U32(p + 16), from = F32(p + 20), sweep = F32(p + 24);
        // Angles that are not finite would spoil every point, and the limits of ten turns and a
        // radius of ten million keep the step count bounded. Such a record is skipped without
        // moving the current position.
        if (!std::isfinite(from) || !std::isfinite(sweep) || std::fabs(sweep) > 3600 || radius > 1e7)
            return true;
        const int steps = std::max(2, int(std::ceil(CurveSteps(MapF(cx - radius, cy - radius),
                                                                 MapF(cx + radius, cy + radius)) *
                                                      std::fabs(sweep) / 360.0)));
        for (int i = 0; i <= steps; ++i) {
            // The angles are in degrees and the sign of the sweep gives the direction;
            // m_state.clockwise plays no part here. Subtracting the sine makes positive angles run
            // counter-clockwise on the page.
            const double a = (from + sweep * i / steps) * M_PI / 180;
            pts.push_back(MapF(cx + radius * std::cos(a), cy - radius * std::sin(a)));
        }
        const double a = (from + sweep) * M_PI / 180;
        // Kept in logical units, unlike the mapped points, because it becomes the current
        // position. Centre (100,100), radius 50, from 0 through 90 degrees ends at (100,50).
        last = POINT{LONG(std::lround(cx + radius * std::cos(a))), LONG(std::lround(cy - radius * std::sin(a)))};
    } else {
        if (size < 40)
            return false;
        const long l = I32(p + 8), t = I32(p + 12), r = I32(p + 16), b = I32(p + 20);
        const POINT start{I32(p + 24), I32(p + 28)}, end{I32(p + 32), I32(p + 36)};
        // A box without width or height has no ellipse to follow: nothing is drawn, and for ARCTO
        // the current position stays put.
        if (l == r || t == b)
            return true;
        pts = ArcPoints(l, t, r, b, start, end);
        // The arc ends on the box's ellipse where the end radial meets it.
        const double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = std::fabs(r - l) / 2.0, ry = std::fabs(b - t) / 2.0;
        const double a = std::atan2(-(end.y - cy) * rx, (end.x - cx) * ry);
        last = POINT{LONG(std::lround(cx + rx * std::cos(a))), LONG(std::lround(cy - ry * std::sin(a)))};
    }
    if (type == EMR_ARCTO || type == EMR_ANGLEARC) {
        // The old position must go in before the next line replaces it, since it is where the
        // joining line starts. The position moves even when there is no pen to stroke with.
        pts.insert(pts.begin(), Map(m_state.current.x, m_state.current.y));
        m_state.current = last;
        if (m_inPath)
            AddLine(pts, true);
        else if (!m_state.pen.none)
            StrokePolyline(pts, false);
        return true;
    }
    if (type == EMR_PIE) {
        const long l = I32(p + 8), t = I32(p + 12), r = I32(p + 16), b = I32(p + 20);
        // The centre comes last, after the end of the curve, so the outline runs in along one
        // radius and back out along the other. MapF keeps the half unit of a box with an odd width
        // or height.
        pts.push_back(MapF((l + r) / 2.0, (t + b) / 2.0));
    }
    if (type == EMR_ARC) {
        if (m_inPath)
            AddFigure(pts, false);
        else if (!m_state.pen.none)
            StrokePolyline(pts, false);
        return true;
    }
    // Only CHORD and PIE get here. A chord hands over the bare curve, so its closing edge joins
    // the two ends directly.
    Shape(pts);
    return true;
}

bool PxEmfPlayer::PolyPolyline(uint32_t type, const BYTE* p, size_t size)
{
    std::vector<std::vector<PointF>> lines;
    // All the lines are read before any is drawn, so a malformed record leaves no partial drawing
    // behind.
    if (!ReadPolyPoly(p, size, type == EMR_POLYPOLYLINE16, lines))
        return false;
    for (const auto& line : lines)
        if (m_inPath)
            AddFigure(line, false);
        else if (!m_state.pen.none)
            StrokePolyline(line, false);
    return true;
}

RGBQUAD PxEmfPlayer::Dib::At(long x, long y) const
{
    // A positive height means the bottom row is stored first: with height 10, y = 0 reads stored
    // row 9. Neither coordinate is checked here, so callers must keep x below width and y below
    // the absolute height.
    const BYTE* row = bits + stride * size_t(height > 0 ? height - 1 - y : y);
    // Moves the masked field down to bit 0 and stretches it to 0..255. With mask 0x7C00 the shift
    // is 10 and the field's maximum 31, so a field value of 16 becomes 16 * 255 / 31 = 131. An
    // empty mask gives 0, which also avoids an endless loop and a division by zero.
    auto channel = [](uint32_t v, uint32_t mask) -> BYTE {
        if (!mask)
            return 0;
        int shift = 0;
        while (!(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return BYTE(((v >> shift) & mask) * 255 / mask);
    };
    switch (bpp) {
    case 32:
    case 16: {
        const uint32_t v = bpp == 32 ? U32(row + size_t(x) * 4) : U16(row + size_t(x) * 2);
        // Without masks the bytes are already in blue, green, red order. The fourth byte is passed
        // on only when alpha is set; otherwise the pixel counts as opaque.
        if (bpp == 32 && !masks[0])
            return RGBQUAD{row[x * 4], row[x * 4 + 1], row[x * 4 + 2], alpha ? row[x * 4 + 3] : BYTE(255)};
        return RGBQUAD{channel(v, masks[2]), channel(v, masks[1]), channel(v, masks[0]), 255};
    }
    case 24: {
        const BYTE* q = row + size_t(x) * 3;
        return RGBQUAD{q[0], q[1], q[2], 255};
    }
    default: {
        // Packed pixels start at the high end of the byte: at 4 bits, 0xA3 holds index 10 and then
        // 3, and at 1 bit the leftmost pixel is bit 7.
        const uint32_t index = bpp == 8 ? row[x] : bpp == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                                            : (row[x / 8] >> (7 - x % 8)) & 1;
        // Keeps an index beyond the stored palette from reading past it; such pixels come out
        // black.
        if (index >= colours)
            return RGBQUAD{0, 0, 0, 255};
        return RGBQUAD{palette[index * 4], palette[index * 4 + 1], palette[index * 4 + 2], 255};
    }
    }
}

// The bitmap a record carries at the given offsets: -1 when the offsets or sizes leave the
// record, 0 when it is a kind this player does not draw (compressed runs, JPEG, PNG), 1 when read.
int PxEmfPlayer::ReadDib(const BYTE* record, size_t size, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                         uint32_t cbBits, Dib& dib) const
{
    // Comparing each length with what remains after its offset avoids adding the two, which could
    // wrap in 32 bits and pass. The minimum of 40 bytes covers all the fixed header fields read
    // below.
    if (offBmi > size || cbBmi > size - offBmi || offBits > size || cbBits > size - offBits || cbBmi < 40)
        return -1;
    const BYTE* bmi = record + offBmi;
    const uint32_t headerSize = U32(bmi);
    dib.width = I32(bmi + 4);
    dib.height = I32(bmi + 8);
    dib.bpp = I16(bmi + 14);
    const uint32_t compression = U32(bmi + 16);
    if (headerSize < 40 || headerSize > cbBmi)
        return -1;
    // An empty or oversized bitmap is reported as a kind not drawn, not as a broken record, so
    // BlitRecord counts it and playing goes on.
    if (dib.width <= 0 || dib.height == 0 || dib.width > 65535 || std::labs(dib.height) > 65535 ||
        (dib.bpp != 1 && dib.bpp != 4 && dib.bpp != 8 && dib.bpp != 16 && dib.bpp != 24 && dib.bpp != 32) ||
        !(compression == 0 || (compression == 3 && (dib.bpp == 16 || dib.bpp == 32))))
        return 0;
    // Rows are padded to a multiple of four bytes: 10 pixels at 24 bits need 30 bytes, and (240 +
    // 31) / 32 * 4 gives 32.
    dib.stride = (size_t(dib.width) * dib.bpp + 31) / 32 * 4;
    if (dib.stride * size_t(std::labs(dib.height)) > cbBits)
        return -1;
    size_t paletteAt = headerSize;
    if (compression == 3) {
        if (52 > cbBmi)   // the masks follow a plain header and sit inside a longer one
            return -1;
        for (int i = 0; i < 3; ++i)
            dib.masks[i] = U32(bmi + 40 + 4 * i);
        if (headerSize == 40)
            paletteAt += 12;
    } else if (dib.bpp == 16) {
        // A 16-bit bitmap without masks of its own has five bits per channel, red highest.
        dib.masks[0] = 0x7C00;
        dib.masks[1] = 0x03E0;
        dib.masks[2] = 0x001F;
    }
    dib.colours = U32(bmi + 32);
    if (dib.bpp <= 8) {
        // Zero, or more than the depth can address, means a full palette. The count is then cut to
        // the entries that fit in the record: a 40-byte header in a 140-byte block leaves 25, and
        // At shows higher indices as black.
        if (dib.colours == 0 || dib.colours > (1u << dib.bpp))
            dib.colours = 1u << dib.bpp;
        dib.colours = uint32_t(std::min<size_t>(dib.colours, paletteAt <= cbBmi ? (cbBmi - paletteAt) / 4 : 0));
        dib.palette = bmi + paletteAt;
    }
    // The bits and the palette point into the record and are not copied, so the Dib is usable only
    // while the record's memory lasts.
    dib.bits = record + offBits;
    return 1;
}

// BITBLT, STRETCHBLT, SETDIBITSTODEVICE, ALPHABLEND and TRANSPARENTBLT: the source bitmap into the
// destination rectangle; a BITBLT without one paints the brush through its raster operation.
bool PxEmfPlayer::BlitRecord(uint32_t type, const BYTE* p, size_t size)
{
    Blit b{};
    uint32_t offBmi, cbBmi, offBits, cbBits;
    if (type == EMR_SETDIBITSTODEVICE) {
        if (size < 76)
            return false;
        b.xDest = I32(p + 24);
        b.yDest = I32(p + 28);
        b.xSrc = I32(p + 32);
        b.ySrc = I32(p + 36);
        b.cxSrc = b.cxDest = I32(p + 40);
        b.cySrc = b.cyDest = I32(p + 44);
        offBmi = U32(p + 48);
        cbBmi = U32(p + 52);
        offBits = U32(p + 56);
        cbBits = U32(p + 60);
        b.rop = SRCCOPY;
    } else {
        // A BITBLT ends before the source extents and is never scaled in logical units, so it
        // needs 100 bytes rather than 108 and borrows the destination's extents as its source's.
        const bool stretch = type != EMR_BITBLT;
        if (size < (stretch ? 108u : 100u))
            return false;
        b.xDest = I32(p + 24);
        b.yDest = I32(p + 28);
        b.cxDest = I32(p + 32);
        b.cyDest = I32(p + 36);
        b.rop = U32(p + 40);
        b.xSrc = I32(p + 44);
        b.ySrc = I32(p + 48);
        offBmi = U32(p + 84);
        cbBmi = U32(p + 88);
        offBits = U32(p + 92);
        cbBits = U32(p + 96);
        b.cxSrc = stretch ? I32(p + 100) : b.cxDest;
        b.cySrc = stretch ? I32(p + 104) : b.cyDest;
        // For the alpha and transparent kinds the field read into rop is no raster operation;
        // DrawDib takes it apart as blend settings or as the key colour.
        b.kind = type == EMR_ALPHABLEND ? Blit::Alpha : type == EMR_TRANSPARENTBLT ? Blit::Transparent : Blit::Rop;
        // Only the raster kind can do without a bitmap. The other two go on to ReadDib, which
        // rejects an empty header.
        if (cbBmi == 0 && b.kind == Blit::Rop) {
            PatternBlt(b.xDest, b.yDest, b.cxDest, b.cyDest, b.rop);
            return true;
        }
    }
    Dib dib;
    const int read = ReadDib(p, size, offBmi, cbBmi, offBits, cbBits, dib);
    if (read < 0)
        return false;
    if (read == 0) {
        ++m_unknown;
        return true;
    }
    if (type == EMR_SETDIBITSTODEVICE) {
        // The rows held are a band of scans; the source rectangle counts from the bitmap's foot.
        const long startScan = I32(p + 68), scans = I32(p + 72), rows = std::labs(dib.height);
        // The height must be cut to the band before ySrc is worked out, because At turns bottom-up
        // rows over using this same height.
        if (scans > 0 && scans < rows)
            dib.height = dib.height > 0 ? scans : -scans;
        const long held = std::labs(dib.height);
        // Turns a row counted from the foot into one counted from the top of the band. For a
        // bottom-up band of 10 scans starting at scan 20, a source of 10 rows at ySrc 20 gives 10
        // - 0 - 10 = 0, the band's top row.
        b.ySrc = dib.height > 0 ? held - (b.ySrc - startScan) - b.cySrc : b.ySrc - startScan;
    }
    DrawDib(dib, b);
    return true;
}

// The bitmap's source rectangle onto the destination rectangle, nearest pixel; mirrored when an
// extent is negative.
void PxEmfPlayer::DrawDib(const Dib& dib, const Blit& b)
{
    // Both corners are mapped and kept in their given order, so a flipped mapping mirrors the
    // picture just as a negative extent does.
    const PointF d0 = Map(b.xDest, b.yDest), d1 = Map(b.xDest + b.cxDest, b.yDest + b.cyDest);
    if (b.cxSrc == 0 || b.cySrc == 0 || d0.x == d1.x || d0.y == d1.y)
        return;
    // A pixel belongs to the rectangle when its centre does: an edge at 2.3 starts at pixel 2, one
    // at 2.6 at pixel 3. Rectangles that share an edge therefore neither overlap nor leave a gap.
    // The bounds are also cut to the canvas, which keeps the pixel writes inside m_pixels.
    const long x0 = std::max(0L, long(std::ceil(std::min(d0.x, d1.x) - 0.5)));
    const long x1 = std::min(m_width, long(std::ceil(std::max(d0.x, d1.x) - 0.5)));
    const long y0 = std::max(0L, long(std::ceil(std::min(d0.y, d1.y) - 0.5)));
    const long y1 = std::min(m_height, long(std::ceil(std::max(d0.y, d1.y) - 0.5)));
    const long rows = std::labs(dib.height);
    // The same field is split in two ways. For Alpha, bits 16 to 23 are the constant alpha and bit
    // 24 says whether the pixels carry their own; for Transparent, it is a colour with red in the
    // lowest byte.
    const BYTE constAlpha = BYTE(b.rop >> 16);
    const bool srcAlpha = (b.rop >> 24) & 1;
    const RGBQUAD key = RGBQUAD{BYTE(b.rop >> 16), BYTE(b.rop >> 8), BYTE(b.rop), 0};
    for (long y = y0; y < y1; ++y) {
        // Samples at the pixel's centre. With 5 source rows over canvas 0 to 10, y = 3 gives 3.5 /
        // 10 * 5 = 1.75, row 1. When the destination runs from 10 to 0, y = 0 gives 4.75, row 4,
        // so the image is mirrored.
        const long sy = b.ySrc + long(std::floor((y + 0.5 - d0.y) / (d1.y - d0.y) * b.cySrc));
        // Parts of the source rectangle outside the bitmap leave the canvas as it was; this check
        // and the one on sx are what At relies on.
        if (sy < 0 || sy >= rows)
            continue;
        for (long x = x0; x < x1; ++x) {
            const long sx = b.xSrc + long(std::floor((x + 0.5 - d0.x) / (d1.x - d0.x) * b.cxSrc));
            if (sx < 0 || sx >= dib.width || Clipped(x, y))
                continue;
            RGBQUAD s = dib.At(sx, sy);
            BYTE* d = &m_pixels[(size_t(y) * m_width + x) * 4];
            if (b.kind == Blit::Transparent) {
                if (s.rgbBlue == key.rgbBlue && s.rgbGreen == key.rgbGreen && s.rgbRed == key.rgbRed)
                    continue;
                d[0] = s.rgbBlue;
                d[1] = s.rgbGreen;
                d[2] = s.rgbRed;
            } else if (b.kind == Blit::Alpha) {
                // Premultiplied source pixels over the canvas, scaled by the constant alpha.
                const unsigned a = srcAlpha && dib.bpp == 32 ? s.rgbReserved : 255;
                const unsigned sa = a * constAlpha / 255;
                const BYTE src[3] = {s.rgbBlue, s.rgbGreen, s.rgbRed};
                // With a pixel alpha and a constant alpha of 128 each, sa is 64; a source channel
                // of 100 over a canvas value of 200 gives 50 + 149 = 199. The cap at 255 matters
                // when a colour exceeds its alpha, where the sum could otherwise wrap in the byte.
                for (int c = 0; c < 3; ++c)
                    d[c] = BYTE(std::min(255u, src[c] * constAlpha / 255 + d[c] * (255 - sa) / 255));
            } else {
                RGBQUAD pat{0, 0, 0, 0};
                // The result is not tested, unlike in PatternBlt: an operation such as SRCCOPY
                // ignores the pattern, so the source must be drawn even where the brush gives no
                // colour.
                BrushAt(x, y, pat);
                d[0] = Rop3(b.rop, pat.rgbBlue, s.rgbBlue, d[0]);
                d[1] = Rop3(b.rop, pat.rgbGreen, s.rgbGreen, d[1]);
                d[2] = Rop3(b.rop, pat.rgbRed, s.rgbRed, d[2]);
            }
            m_drew = true;
        }
    }
}

// A blit without a source: the brush (or black, white, the inverse) through the operation.
void PxEmfPlayer::PatternBlt(long x, long y, long cx, long cy, uint32_t rop)
{
    if (m_inPath)
        return;
    const PointF d0 = Map(x, y), d1 = Map(x + cx, y + cy);
    // Uses the same pixel-centre rule as DrawDib, so painted areas and bitmaps with a common edge
    // meet exactly.
    const long x0 = std::max(0L, long(std::ceil(std::min(d0.x, d1.x) - 0.5)));
    const long x1 = std::min(m_width, long(std::ceil(std::max(d0.x, d1.x) - 0.5)));
    const long y0 = std::max(0L, long(std::ceil(std::min(d0.y, d1.y) - 0.5)));
    const long y1 = std::min(m_height, long(std::ceil(std::max(d0.y, d1.y) - 0.5)));
    for (long v = y0; v < y1; ++v)
        for (long u = x0; u < x1; ++u) {
            if (Clipped(u, v))
                continue;
            RGBQUAD pat{0, 0, 0, 0};
            // Without a brush the pixel is still processed, with a pattern of 0, because some
            // operations need none: index 0x00 gives black, 0xFF white, and 0x55 the inverse,
            // turning 200 into 55.
            if (!m_state.brush.none && !BrushAt(u, v, pat))
                continue;   // the gaps of a hatch over a transparent background
            BYTE* d = &m_pixels[(size_t(v) * m_width + u) * 4];
            // The source is passed as 0, so an operation that does refer to one sees black.
            d[0] = Rop3(rop, pat.rgbBlue, 0, d[0]);
            d[1] = Rop3(rop, pat.rgbGreen, 0, d[1]);
            d[2] = Rop3(rop, pat.rgbRed, 0, d[2]);
            m_drew = true;
        }
}
