// PxEmfPlayer: plays the drawing records of an enhanced metafile (lines, polygons, rectangles,
// rounded rectangles, ellipses, arcs, pies and chords, Bezier curves, paths, text, bitmaps,
// gradients, with solid, hatch and pattern brushes, under the world transform and the clip
// region) into a BGRA canvas of its own; bounded in size and record count.
#pragma once

#include "WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PxEmfPlayer {
public:
    static constexpr long kMaxSide = 4000;
    static constexpr size_t kMaxRecords = 200000;

    // A canvas of the given size, filled with the background colour (blue, green, red).
    PxEmfPlayer(long width, long height, RGBQUAD background);

    // Plays the metafile into the whole canvas; false when its records are malformed.
    bool Play(const BYTE* data, size_t size);

    long Width() const { return m_width; }
    long Height() const { return m_height; }
    // Rows top-down, four bytes per pixel (blue, green, red, unused).
    const BYTE* Row(long y) const { return &m_pixels[size_t(y) * m_width * 4]; }

    // The bounds rectangle of an enhanced metafile header, or false when it is not one.
    static bool ReadBounds(const BYTE* data, size_t size, RECT& bounds);

    // After Play: whether records this player does not draw were passed over while no record
    // drew anything (a picture made only of such records would otherwise come out blank).
    bool OnlyUnknownRecords() const { return m_unknown > 0 && !m_drew; }

private:
    struct Pen {
        bool none = false;
        long width = 1;   // logical units; 0 is one device pixel
        RGBQUAD colour = {0, 0, 0, 0};
    };
    // A bitmap inside a record (or a brush's copy of one): its header, colours and rows.
    struct Dib {
        long width = 0, height = 0;   // height > 0: rows bottom-up
        int bpp = 0;
        size_t stride = 0;
        uint32_t colours = 0;
        uint32_t masks[3] = {0, 0, 0};   // 16- and 32-bit pixels: red, green, blue
        const BYTE* palette = nullptr;
        const BYTE* bits = nullptr;
        bool alpha = false;   // 32-bit pixels carry alpha in their fourth byte
        // Pixel (x, y), y counted from the top; the fourth byte is alpha.
        RGBQUAD At(long x, long y) const;
    };
    struct Brush {
        bool none = false;
        RGBQUAD colour = {255, 255, 255, 0};
        enum Style { Solid, Hollow, Hatched, Pattern } style = Solid;
        int hatch = 0;
        std::shared_ptr<const std::vector<BYTE>> patternBytes;   // keeps `pattern`'s memory
        Dib pattern;
        bool mono = false;   // a monochrome brush: set bits are the background colour
    };
    // Clip: one byte per canvas pixel, non-zero inside; none is the whole canvas.
    using ClipMask = std::shared_ptr<const std::vector<BYTE>>;
    // The part of a LOGFONTW that drawing needs; the face name as UTF-8.
    struct Font {
        long height = 0;       // logical units: negative the em, positive the cell, 0 a default
        long escapement = 0;   // tenths of a degree, counter-clockwise
        long weight = 400;
        bool italic = false;
        std::string face;
    };
    struct Object {
        enum Kind { Empty, PenObject, BrushObject, FontObject, Other } kind = Empty;
        Pen pen;
        Brush brush;
        Font font;
    };
    struct State {
        Pen pen;
        Brush brush;
        int mapMode = 1;
        POINT windowOrg = {0, 0}, windowExt = {1, 1}, viewportOrg = {0, 0}, viewportExt = {1, 1};
        POINT current = {0, 0};
        int fillMode = 1;   // 1 alternate, 2 winding
        Font font;
        RGBQUAD textColour = {0, 0, 0, 0};
        RGBQUAD backColour = {255, 255, 255, 0};
        bool opaqueBack = true;   // background mode OPAQUE, as a fresh device context has
        uint32_t textAlign = 0;
        // World transform: x' = x·m11 + y·m21 + dx, y' = x·m12 + y·m22 + dy.
        double xform[6] = {1, 0, 0, 1, 0, 0};
        ClipMask clip;
        bool clockwise = false;   // arc direction
    };
    struct PointF {
        double x, y;
    };
    // A figure of the path being built, in canvas pixels.
    struct Figure {
        std::vector<PointF> points;
        bool closed = false;
    };

    bool Record(uint32_t type, const BYTE* p, size_t size);
    bool DrawRecord(uint32_t type, const BYTE* p, size_t size);
    bool MoreRecord(uint32_t type, const BYTE* p, size_t size);
    bool ClipRecord(uint32_t type, const BYTE* p, size_t size);
    bool BrushRecord(uint32_t type, const BYTE* p, size_t size);
    bool ArcRecord(uint32_t type, const BYTE* p, size_t size);
    bool BlitRecord(uint32_t type, const BYTE* p, size_t size);
    bool GradientFill(const BYTE* p, size_t size);
    bool RegionRecord(uint32_t type, const BYTE* p, size_t size);
    bool PolyPolyline(uint32_t type, const BYTE* p, size_t size);
    bool ReadPolyPoly(const BYTE* p, size_t size, bool small, std::vector<std::vector<PointF>>& figures) const;
    void CombineClip(const std::vector<BYTE>& shape, int mode);
    void ClipRect(PointF a, PointF b, bool intersect);
    std::vector<BYTE> RectMask(PointF a, PointF b) const;
    std::vector<BYTE> PolygonMask(const std::vector<std::vector<PointF>>& rings, int fillMode) const;
    bool RegionMask(const BYTE* p, size_t size, std::vector<BYTE>& mask) const;
    PointF FromDevice(double x, double y) const;
    int ReadDib(const BYTE* record, size_t size, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                uint32_t cbBits, Dib& dib) const;
    struct Blit {
        long xDest, yDest, cxDest, cyDest, xSrc, ySrc, cxSrc, cySrc;
        uint32_t rop;
        enum Kind { Rop, Alpha, Transparent } kind = Rop;
    };
    void DrawDib(const Dib& dib, const Blit& b);
    void PatternBlt(long x, long y, long cx, long cy, uint32_t rop);
    std::vector<PointF> ArcPoints(long l, long t, long r, long b, POINT start, POINT end) const;
    bool Clipped(long x, long y) const;
    bool BrushAt(long x, long y, RGBQUAD& c) const;
    bool PathRecord(uint32_t type, const BYTE* p, size_t size);
    bool Transform(uint32_t type, const BYTE* p, size_t size);
    void AddLine(const std::vector<PointF>& points, bool continues);
    void AddFigure(const std::vector<PointF>& points, bool closed);
    PointF Map(long x, long y) const { return MapF(double(x), double(y)); }
    PointF MapF(double x, double y) const;
    double ScaleY() const;
    void SelectStock(uint32_t index);
    void SolidBrush(RGBQUAD colour);
    void FillPolygon(const std::vector<std::vector<PointF>>& rings);
    void StrokePolyline(const std::vector<PointF>& points, bool closed);
    void DrawLine(PointF a, PointF b);
    bool StepsOnCanvas(PointF a, PointF b, long steps, double margin, long& first, long& last) const;
    void FillRect(long x0, long y0, long x1, long y1);
    void FillSpan(long y, double x0, double x1);
    void Plot(long x, long y, RGBQUAD c);
    void Shape(const std::vector<PointF>& outline);
    bool StretchDib(const BYTE* p, size_t size);
    std::vector<PointF> Ellipse(long l, long t, long r, long b) const;
    static int CurveSteps(PointF a, PointF b);
    std::vector<PointF> RoundRect(long l, long t, long r, long b, long cornerWidth, long cornerHeight) const;
    bool PolyBezier(uint32_t type, const BYTE* p, size_t size);
    static void Flatten(PointF a, PointF b, PointF c, PointF d, std::vector<PointF>& out);
    bool CreateFont(const BYTE* p, size_t size);
    bool TextOut(const BYTE* p, size_t size);
    void RestoreOutsideClip(const std::vector<BYTE>& before);

    long m_width, m_height;
    std::vector<BYTE> m_pixels;
    RECT m_bounds = {0, 0, 1, 1};
    State m_state;
    std::vector<State> m_saved;
    std::vector<Object> m_objects;
    bool m_inPath = false;   // drawing records build the path instead of drawing
    std::vector<Figure> m_path;
    bool m_figureOpen = false;     // lines continue the last figure (no move since)
    size_t m_pathPoints = 0;       // points held by the path: bounded per path
    size_t m_charsLeft = 65536;   // text is laid out glyph by glyph: bounded per metafile
    size_t m_unknown = 0;         // records passed over as unknown
    bool m_drew = false;          // a drawing record was played
};
