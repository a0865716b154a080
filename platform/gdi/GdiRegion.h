// A clip region as GDI knows it: a set of pixels kept as sorted runs per row, built from
// rectangles, winding polygons, ellipses and rounded rectangles and combined by set operations.
#pragma once

#include "WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Combine modes with the values GDI gives them.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

class GdiRegion {
public:
    struct Span {
        int32_t left;    // first pixel of the run
        int32_t right;   // one past the last pixel
    };

    // Coordinates are clamped to +-kCoordLimit so a wild path cannot make a huge region.
    static constexpr long kCoordLimit = 1L << 18;

    GdiRegion() = default;   // the empty region

    // Shapes exclude their right and bottom edges; a pixel belongs to a shape when its
    // centre lies inside the shape's outline.
    static GdiRegion Rect(long left, long top, long right, long bottom);
    static GdiRegion Polygon(const POINT* points, int count);   // winding fill
    static GdiRegion Ellipse(long left, long top, long right, long bottom);
    static GdiRegion RoundRect(long left, long top, long right, long bottom, long cornerWidth,
                               long cornerHeight);

    // Replaces this region by (this op other); RGN_COPY takes a copy of other.
    void Combine(const GdiRegion& other, int mode);
    void Offset(long dx, long dy);

    bool IsEmpty() const { return spans_.empty(); }
    bool IsRect() const;
    bool Contains(long x, long y) const;
    RECT GetBox() const;   // tight bounding box; all 0 when empty
    bool operator==(const GdiRegion& other) const;

    // Rows run from GetTop() to GetBottom() - 1; each row's runs are sorted and disjoint.
    long GetTop() const { return top_; }
    long GetBottom() const { return top_ + long(rowStart_.empty() ? 0 : rowStart_.size() - 1); }
    const Span* RowBegin(long y) const;
    const Span* RowEnd(long y) const;

private:
    using RowSpans = std::vector<Span>;
    static GdiRegion FromRows(long top, const std::vector<RowSpans>& rows);
    RowSpans Row(long y) const;
    // Drops the empty rows at both ends and works out the horizontal extent.
    void Trim();
    // Keeps only the rows [first, last).
    void DropEmptyEnds(size_t first, size_t last);

    long top_ = 0;
    std::vector<uint32_t> rowStart_;   // rows + 1 offsets into spans_
    std::vector<Span> spans_;
    long left_ = 0, right_ = 0;        // horizontal extent of all runs
};
