// PxEmfPlayer: plays the drawing records of an enhanced metafile (lines, polygons, rectangles,
// ellipses, bitmaps) into a BGRA canvas of its own; bounded in size and record count.
#pragma once

#include "WinTypes.h"

#include <cstddef>
#include <cstdint>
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
        long width = 1;
        RGBQUAD colour = {0, 0, 0, 0};
    };
    struct Brush {
        bool none = false;
        RGBQUAD colour = {255, 255, 255, 0};
    };
    struct Object {
        enum Kind { Empty, PenObject, BrushObject, Other } kind = Empty;
        Pen pen;
        Brush brush;
    };
    struct State {
        Pen pen;
        Brush brush;
        int mapMode = 1;
        POINT windowOrg = {0, 0}, windowExt = {1, 1}, viewportOrg = {0, 0}, viewportExt = {1, 1};
        POINT current = {0, 0};
        int fillMode = 1;   // 1 alternate, 2 winding
    };
    struct PointF {
        double x, y;
    };

    bool Record(uint32_t type, const BYTE* p, size_t size);
    PointF Map(long x, long y) const;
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

    long m_width, m_height;
    std::vector<BYTE> m_pixels;
    RECT m_bounds = {0, 0, 1, 1};
    State m_state;
    std::vector<State> m_saved;
    std::vector<Object> m_objects;
};
