// PxEmfPlayer: plays the drawing records of an enhanced metafile (lines, polygons, rectangles,
// rounded rectangles, ellipses, Bezier curves, paths, text, bitmaps, under the world transform)
// into a BGRA canvas of its own; bounded in size and record count.
#pragma once

#include "WinTypes.h"

#include <cstddef>
#include <cstdint>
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

private:
    struct Pen {
        bool none = false;
        long width = 1;   // logical units; 0 is one device pixel
        RGBQUAD colour = {0, 0, 0, 0};
    };
    struct Brush {
        bool none = false;
        RGBQUAD colour = {255, 255, 255, 0};
    };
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
    bool PathRecord(uint32_t type, const BYTE* p, size_t size);
    bool Transform(uint32_t type, const BYTE* p, size_t size);
    void AddLine(const std::vector<PointF>& points, bool continues);
    void AddFigure(const std::vector<PointF>& points, bool closed);
    PointF Map(long x, long y) const { return MapF(double(x), double(y)); }
    PointF MapF(double x, double y) const;
    double ScaleY() const;
    void SelectStock(uint32_t index);
    void FillPolygon(const std::vector<std::vector<PointF>>& rings);
    void StrokePolyline(const std::vector<PointF>& points, bool closed);
    void DrawLine(PointF a, PointF b);
    bool StepsOnCanvas(PointF a, PointF b, long steps, double margin, long& first, long& last) const;
    void FillRect(long x0, long y0, long x1, long y1);
    void FillSpan(long y, double x0, double x1, RGBQUAD c);
    void Plot(long x, long y, RGBQUAD c);
    void Shape(const std::vector<PointF>& outline);
    bool StretchDib(const BYTE* p, size_t size);
    std::vector<PointF> Ellipse(long l, long t, long r, long b) const;
    std::vector<PointF> RoundRect(long l, long t, long r, long b, long cornerWidth, long cornerHeight) const;
    bool PolyBezier(uint32_t type, const BYTE* p, size_t size);
    static void Flatten(PointF a, PointF b, PointF c, PointF d, std::vector<PointF>& out);
    bool CreateFont(const BYTE* p, size_t size);
    bool TextOut(const BYTE* p, size_t size);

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
};
