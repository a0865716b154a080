// Construction, set operations and queries of GdiRegion.
#include "GdiRegion.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns shapes into rows of pixel runs and combines such sets row by row. Outlines are sampled at
// pixel centres into one run list per row; FromRows normalises the lists and packs them into the
// single array spans_, where row i owns the runs from rowStart_[i] up to rowStart_[i + 1]. Trim
// then cuts the empty rows at both ends and sets left_ and right_, while Rect writes that finished
// form directly. Combine ends in Trim as well, so equal pixel sets have equal tables, which
// operator== and IsRect rely on.
long Clamp(long v)
{
    return std::clamp(v, -GdiRegion::kCoordLimit, GdiRegion::kCoordLimit);
}

// First pixel whose centre lies at or right of x.
int32_t PixelAtOrAfter(double x)
{
    // Pixel n has its centre at n + 0.5: x = 2.5 gives 2, x = 2.6 gives 3. Used for both ends of a
    // run, it makes the right end exclusive.
    return int32_t(std::ceil(x - 0.5));
}

// Sorts the runs of a row and merges those that overlap or touch.
void NormaliseRow(std::vector<GdiRegion::Span>& row)
{
    // Empty runs must go first: one left in would make IsEmpty false for a region without pixels
    // and keep Trim from dropping its row.
    row.erase(std::remove_if(row.begin(), row.end(),
                             [](const GdiRegion::Span& s) { return s.right <= s.left; }),
              row.end());
    std::sort(row.begin(), row.end(),
              [](const GdiRegion::Span& a, const GdiRegion::Span& b) { return a.left < b.left; });
    size_t out = 0;
    for (size_t i = 0; i < row.size(); ++i) {
        // Using <= also joins runs that only touch: [0,3) and [3,5) become [0,5). Without this the
        // same pixels could be stored in two ways, and IsRect and operator== would fail on them.
        if (out > 0 && row[i].left <= row[out - 1].right)
            row[out - 1].right = std::max(row[out - 1].right, row[i].right);
        else
            row[out++] = row[i];
    }
    row.resize(out);
}

bool Apply(int mode, bool a, bool b)
{
    switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    default: return b;
    }
}

// Moves the caller's pointer forward and never back, so successive calls on a row must pass rising
// x. In return a whole row costs one pass over its runs.
bool InRuns(const GdiRegion::Span*& it, const GdiRegion::Span* end, int32_t x)
{
    while (it != end && it->right <= x)
        ++it;
    return it != end && it->left <= x;
}

// Runs of one row combined into out; evaluated on every interval between two run ends. xs is
// scratch space, kept by the caller so that a region's rows reuse it.
void CombineRow(const GdiRegion::Span* a, const GdiRegion::Span* ae, const GdiRegion::Span* b,
                const GdiRegion::Span* be, int mode, std::vector<int32_t>& xs, std::vector<GdiRegion::Span>& out)
{
    xs.clear();
    for (auto* s = a; s != ae; ++s) {
        xs.push_back(s->left);
        xs.push_back(s->right);
    }
    for (auto* s = b; s != be; ++s) {
        xs.push_back(s->left);
        xs.push_back(s->right);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());

    out.clear();
    // Membership cannot change between two neighbouring ends, so testing the left one settles the
    // interval. [0,10) RGN_DIFF [4,6) gives the ends 0, 4, 6, 10; [0,4) and [6,10) are kept, [4,6)
    // is not.
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        bool inA = InRuns(a, ae, xs[i]);
        bool inB = InRuns(b, be, xs[i]);
        if (Apply(mode, inA, inB))
            out.push_back({xs[i], xs[i + 1]});
    }
    // Neighbouring intervals that were both kept are still separate runs here and get joined.
    NormaliseRow(out);
}

}  // namespace

// rows[i] describes row top + i, so callers must pass an empty list for a row without pixels. The
// runs may come unsorted or overlapping.
GdiRegion GdiRegion::FromRows(long top, const std::vector<RowSpans>& rows)
{
    GdiRegion r;
    r.top_ = top;
    r.rowStart_.reserve(rows.size() + 1);
    for (const RowSpans& row : rows) {
        RowSpans sorted = row;
        NormaliseRow(sorted);
        r.rowStart_.push_back(uint32_t(r.spans_.size()));
        r.spans_.insert(r.spans_.end(), sorted.begin(), sorted.end());
    }
    // The closing offset lets the last row find its end in the same way as the others.
    r.rowStart_.push_back(uint32_t(r.spans_.size()));
    r.Trim();
    return r;
}

GdiRegion GdiRegion::Rect(long left, long top, long right, long bottom)
{
    long l = Clamp(std::min(left, right)), r = Clamp(std::max(left, right));
    long t = Clamp(std::min(top, bottom)), b = Clamp(std::max(top, bottom));
    // A shape wholly past the limit also ends here: left 300000 and right 400000 both clamp to
    // 262144, leaving no width.
    if (l == r || t == b)
        return GdiRegion();
    // Built in place: a clip rectangle is made for every picture drawn, so it must not cost
    // an allocation per row.
    GdiRegion region;
    region.top_ = t;
    const size_t rows = size_t(b - t);
    region.rowStart_.resize(rows + 1);
    // One run per row, so row i starts at run i and the last entry equals the run count.
    for (size_t i = 0; i <= rows; ++i)
        region.rowStart_[i] = uint32_t(i);
    region.spans_.assign(rows, Span{int32_t(l), int32_t(r)});
    region.left_ = l;
    region.right_ = r;
    return region;
}

GdiRegion GdiRegion::Polygon(const POINT* points, int count)
{
    if (!points || count < 3)
        return GdiRegion();
    std::vector<POINT> p(points, points + count);
    long minY = kCoordLimit, maxY = -kCoordLimit;
    for (POINT& q : p) {
        q.x = LONG(Clamp(q.x));
        q.y = LONG(Clamp(q.y));
        minY = std::min<long>(minY, q.y);
        maxY = std::max<long>(maxY, q.y);
    }
    struct Crossing {
        double x;
        int dir;
    };
    std::vector<RowSpans> rows;
    std::vector<Crossing> xs;
    for (long y = minY; y < maxY; ++y) {
        // Vertices have whole coordinates and row centres lie at halves, so a scan line never
        // passes through a vertex and no crossing is counted twice.
        double py = y + 0.5;
        xs.clear();
        for (int i = 0; i < count; ++i) {
            const POINT& a = p[i];
            const POINT& b = p[(i + 1) % count];
            // A level edge crosses no row centre, and its zero height would be the divisor below.
            if (a.y == b.y)
                continue;
            bool down = a.y < b.y;
            if (down ? (py < a.y || py >= b.y) : (py < b.y || py >= a.y))
                continue;
            // For the triangle (0,0), (4,0), (0,4), row 0 has py = 0.5 and meets the slanted edge
            // at 4 - 0.5 = 3.5 and the left edge at 0, which gives the run [0,3).
            double x = a.x + (py - a.y) * double(b.x - a.x) / double(b.y - a.y);
            xs.push_back({x, down ? 1 : -1});
        }
        std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        RowSpans row;
        // A run opens when the winding number leaves 0 and closes when it returns there. Parts
        // wound twice the same way stay filled, while opposite windings cancel and leave a hole.
        int winding = 0;
        double start = 0;
        for (const Crossing& c : xs) {
            int before = winding;
            winding += c.dir;
            if (before == 0 && winding != 0)
                start = c.x;
            else if (before != 0 && winding == 0)
                row.push_back({PixelAtOrAfter(start), PixelAtOrAfter(c.x)});
        }
        // Pushed even when empty, to keep the row index in step with y.
        rows.push_back(std::move(row));
    }
    return FromRows(minY, rows);
}

GdiRegion GdiRegion::Ellipse(long left, long top, long right, long bottom)
{
    // Corners as wide and high as the whole box leave no straight sides.
    return RoundRect(left, top, right, bottom, std::abs(right - left), std::abs(bottom - top));
}

GdiRegion GdiRegion::RoundRect(long left, long top, long right, long bottom, long cornerWidth,
                               long cornerHeight)
{
    long l = Clamp(std::min(left, right)), r = Clamp(std::max(left, right));
    long t = Clamp(std::min(top, bottom)), b = Clamp(std::max(top, bottom));
    if (l == r || t == b)
        return GdiRegion();
    double rx = std::clamp(double(std::abs(cornerWidth)), 0.0, double(r - l)) / 2;
    double ry = std::clamp(double(std::abs(cornerHeight)), 0.0, double(b - t)) / 2;
    if (rx <= 0 || ry <= 0)
        return Rect(l, t, r, b);
    std::vector<RowSpans> rows;
    rows.reserve(size_t(b - t));
    for (long y = t; y < b; ++y) {
        double py = y + 0.5;
        double dy = 0;   // distance into a corner band, measured from the corner's centre
        if (py < t + ry)
            dy = t + ry - py;
        else if (py > b - ry)
            dy = py - (b - ry);
        RowSpans row;
        if (dy < ry) {
            // Inset of the quarter ellipse at this height. In a 4 by 4 box with rx = ry = 2, row 0
            // has dy = 1.5 and an inset of about 0.68, giving [1,3); row 1 has dy = 0.5 and about
            // 0.06, giving [0,4).
            double inset = rx - rx * std::sqrt(1.0 - (dy / ry) * (dy / ry));
            row.push_back({PixelAtOrAfter(l + inset), PixelAtOrAfter(r - inset)});
        }
        rows.push_back(std::move(row));
    }
    return FromRows(t, rows);
}

GdiRegion::RowSpans GdiRegion::Row(long y) const
{
    return RowSpans(RowBegin(y), RowEnd(y));
}

const GdiRegion::Span* GdiRegion::RowBegin(long y) const
{
    // Outside the rows both RowBegin and RowEnd return null, which callers can walk as an empty
    // range.
    if (y < top_ || y >= GetBottom())
        return nullptr;
    return spans_.data() + rowStart_[size_t(y - top_)];
}

const GdiRegion::Span* GdiRegion::RowEnd(long y) const
{
    if (y < top_ || y >= GetBottom())
        return nullptr;
    return spans_.data() + rowStart_[size_t(y - top_) + 1];
}

void GdiRegion::Combine(const GdiRegion& other, int mode)
{
    if (mode == RGN_COPY) {
        *this = other;
        return;
    }
    if (mode < RGN_AND || mode > RGN_DIFF)
        return;
    long top, bottom;
    if (IsEmpty() && other.IsEmpty())
        return;
    if (mode == RGN_AND) {
        top = std::max(top_, other.top_);
        bottom = std::min(GetBottom(), other.GetBottom());
    } else if (mode == RGN_DIFF) {
        top = top_;
        bottom = GetBottom();
    } else {
        // An empty region has top_ 0, which is no real position: taking the minimum would stretch
        // the result from row 0 to the other region.
        top = IsEmpty() ? other.top_ : other.IsEmpty() ? top_ : std::min(top_, other.top_);
        bottom = std::max(GetBottom(), other.GetBottom());
    }
    GdiRegion result;
    result.top_ = top;
    // RGN_AND of regions that share no rows gives bottom < top; the loop then does not run and
    // Trim makes the result empty.
    result.rowStart_.reserve(size_t(std::max(0L, bottom - top)) + 1);
    std::vector<int32_t> xs;
    RowSpans row;
    for (long y = top; y < bottom; ++y) {
        CombineRow(RowBegin(y), RowEnd(y), other.RowBegin(y), other.RowEnd(y), mode, xs, row);
        result.rowStart_.push_back(uint32_t(result.spans_.size()));
        result.spans_.insert(result.spans_.end(), row.begin(), row.end());
    }
    result.rowStart_.push_back(uint32_t(result.spans_.size()));
    result.Trim();
    *this = std::move(result);
}

void GdiRegion::Offset(long dx, long dy)
{
    if (IsEmpty())
        return;
    top_ += dy;
    for (Span& s : spans_) {
        s.left = int32_t(s.left + dx);
        s.right = int32_t(s.right + dx);
    }
    left_ += dx;
    right_ += dx;
}

void GdiRegion::Trim()
{
    size_t rows = rowStart_.empty() ? 0 : rowStart_.size() - 1;
    size_t first = 0, last = rows;
    while (first < rows && rowStart_[first] == rowStart_[first + 1])
        ++first;
    while (last > first && rowStart_[last - 1] == rowStart_[last])
        --last;
    // No row has a run, so everything is reset, top_ included.
    if (first == last) {
        *this = GdiRegion();
        return;
    }
    if (first > 0 || last < rows)
        DropEmptyEnds(first, last);
    left_ = spans_.front().left;
    right_ = spans_.front().right;
    for (const Span& s : spans_) {
        left_ = std::min<long>(left_, s.left);
        right_ = std::max<long>(right_, s.right);
    }
}

void GdiRegion::DropEmptyEnds(size_t first, size_t last)
{
    // One offset more than rows is kept. With {0,0,2,2}, first 1 and last 2, the new table is
    // {0,2} and top_ moves down by 1.
    std::vector<uint32_t> starts(rowStart_.begin() + long(first), rowStart_.begin() + long(last) + 1);
    uint32_t base = starts.front();
    for (uint32_t& s : starts)
        s -= base;
    spans_ = std::vector<Span>(spans_.begin() + base, spans_.begin() + rowStart_[last]);
    rowStart_ = std::move(starts);
    top_ += long(first);
}

bool GdiRegion::IsRect() const
{
    if (IsEmpty())
        return false;
    for (size_t i = 0; i + 1 < rowStart_.size(); ++i) {
        // Exactly one run per row, each spanning the full extent; a gap or an empty row inside
        // fails here.
        if (rowStart_[i + 1] - rowStart_[i] != 1)
            return false;
        const Span& s = spans_[rowStart_[i]];
        if (s.left != left_ || s.right != right_)
            return false;
    }
    return true;
}

bool GdiRegion::Contains(long x, long y) const
{
    const Span* it = RowBegin(y);
    const Span* end = RowEnd(y);
    if (!it)
        return false;
    // Finds the first run ending right of x, the only one that can hold it, since runs are sorted
    // and disjoint.
    const Span* hit = std::upper_bound(it, end, x, [](long v, const Span& s) { return v < s.right; });
    return hit != end && hit->left <= x;
}

RECT GdiRegion::GetBox() const
{
    if (IsEmpty())
        return RECT{0, 0, 0, 0};
    return RECT{LONG(left_), LONG(top_), LONG(right_), LONG(GetBottom())};
}

bool GdiRegion::operator==(const GdiRegion& other) const
{
    if (IsEmpty() || other.IsEmpty())
        return IsEmpty() == other.IsEmpty();
    // left_ and right_ need no comparing, as they follow from the runs.
    if (top_ != other.top_ || rowStart_ != other.rowStart_ || spans_.size() != other.spans_.size())
        return false;
    for (size_t i = 0; i < spans_.size(); ++i)
        if (spans_[i].left != other.spans_[i].left || spans_[i].right != other.spans_[i].right)
            return false;
    return true;
}
