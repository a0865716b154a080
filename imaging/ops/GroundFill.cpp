#include "GroundFill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pxground {

LabPlane::LabPlane(long width, long height)
    : w(width), h(height), l(size_t(width) * size_t(height)), a(l.size()), b(l.size())
{
}

void LabPlane::Set(size_t i, double lightness, double greenRed, double blueYellow)
{
    l[i] = float(lightness);
    a[i] = float(greenRed);
    b[i] = float(blueYellow);
}

double LabPlane::Distance(size_t i, size_t j) const
{
    const double dl = l[i] - l[j], da = a[i] - a[j], db = b[i] - b[j];
    return std::sqrt(dl * dl + kColourWeight * kColourWeight * (da * da + db * db));
}

namespace {

// The largest colour change across the pixel, two pixels to either side along each axis and
// each diagonal (clamped at the picture's border): four pixels span a soft, anti-aliased or
// compressed rim whole, where neighbours alone would each differ a little.
double Contrast(const LabPlane& lab, long x, long y)
{
    static const int dirs[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    auto at = [&](long px, long py) {
        return size_t(std::clamp(py, 0L, lab.h - 1)) * size_t(lab.w) + size_t(std::clamp(px, 0L, lab.w - 1));
    };
    double most = 0;
    for (const auto& d : dirs)
        most = std::max(most, lab.Distance(at(x - 2 * d[0], y - 2 * d[1]), at(x + 2 * d[0], y + 2 * d[1])));
    return most;
}

// Breadth-first spread over the 8 neighbours, at most `reach` steps from the starting pixels:
// `step(from, to)` says whether the spread goes on from one pixel to the next and does what it
// needs there.
template <typename Step>
void Spread(const LabPlane& lab, std::vector<uint32_t> queue, long reach, Step step)
{
    std::vector<uint8_t> depth(size_t(lab.w) * size_t(lab.h), 0);
    for (size_t next = 0; next < queue.size(); ++next) {
        const size_t i = queue[next];
        if (depth[i] >= reach)
            continue;
        const long x = long(i % size_t(lab.w)), y = long(i / size_t(lab.w));
        for (long dy = -1; dy <= 1; ++dy)
            for (long dx = -1; dx <= 1; ++dx) {
                if ((dx == 0 && dy == 0) || x + dx < 0 || y + dy < 0 || x + dx >= lab.w || y + dy >= lab.h)
                    continue;
                const size_t j = size_t(y + dy) * size_t(lab.w) + size_t(x + dx);
                if (step(i, j)) {
                    depth[j] = uint8_t(depth[i] + 1);
                    queue.push_back(uint32_t(j));
                }
            }
    }
}

// The pixels of a mask with a neighbour outside it: a spread from them reaches what a spread
// from the whole mask would, and a big ground keeps its list short.
template <typename Inside>
std::vector<uint32_t> Border(const LabPlane& lab, Inside inside)
{
    std::vector<uint32_t> border;
    for (long y = 0; y < lab.h; ++y)
        for (long x = 0; x < lab.w; ++x) {
            const size_t i = size_t(y) * size_t(lab.w) + size_t(x);
            if (!inside(i))
                continue;
            bool edge = false;
            for (long dy = -1; dy <= 1 && !edge; ++dy)
                for (long dx = -1; dx <= 1 && !edge; ++dx)
                    edge = x + dx >= 0 && y + dy >= 0 && x + dx < lab.w && y + dy < lab.h &&
                           !inside(size_t(y + dy) * size_t(lab.w) + size_t(x + dx));
            if (edge)
                border.push_back(uint32_t(i));
        }
    return border;
}

// Next to goods a JPEG blurs their colour into the ground for up to a block of its colour
// planes, and anti-aliasing mixes the two: the edge stops the spread there and would leave a
// ring of ground standing around them. The ground takes the pixels the key would take that lie
// within kRimReach of it, one by one outwards from it, each when it looks more like the ground
// it comes from than like the nearest goods beyond that band (or goods the key leaves whole,
// wherever they lie). Goods narrower than the band, with nothing beyond it, are left as they are.
void TakeRims(const LabPlane& lab, const std::vector<uint8_t>& open, const std::vector<uint8_t>& solid,
              std::vector<uint8_t>& ground, std::vector<uint32_t>& reference)
{
    const size_t count = ground.size();
    constexpr uint32_t kNone = UINT32_MAX;
    const std::vector<uint32_t> starts = Border(lab, [&](size_t i) { return ground[i] != 0; });
    std::vector<uint8_t> band(ground);
    Spread(lab, starts, kRimReach, [&](size_t, size_t to) {
        if (band[to])
            return false;
        band[to] = 1;
        return true;
    });
    auto isGoods = [&](size_t i) { return solid[i] || (open[i] && !band[i]); };
    std::vector<uint32_t> goods(count, kNone);
    for (size_t i = 0; i < count; ++i)
        if (isGoods(i))
            goods[i] = uint32_t(i);
    std::vector<uint32_t> inner = Border(lab, isGoods);
    band.clear();
    band.shrink_to_fit();
    Spread(lab, std::move(inner), 2 * kRimReach + 2, [&](size_t from, size_t to) {
        if (goods[to] != kNone)
            return false;
        goods[to] = goods[from];
        return true;
    });
    Spread(lab, starts, kRimReach, [&](size_t from, size_t to) {
        if (ground[to] || !open[to] || goods[to] == kNone ||
            lab.Distance(to, reference[from]) >= lab.Distance(to, goods[to]))
            return false;
        ground[to] = 255;
        reference[to] = reference[from];
        return true;
    });
}

}  // namespace

std::vector<uint8_t> GrowGround(const LabPlane& lab, const std::vector<uint8_t>& open,
                                const std::vector<size_t>& seeds, const std::function<void(long)>& progress,
                                const std::vector<uint8_t>& solid)
{
    const size_t count = size_t(lab.w) * size_t(lab.h);
    std::vector<uint8_t> ground(count, 0);
    // Pixel numbers are kept in 32 bits, which halves the bookkeeping of a big photo; no picture
    // this library holds comes near that many pixels.
    if (open.size() != count || count > UINT32_MAX)
        return ground;
    // Each ground pixel keeps the last pixel off any edge on its way from the seed: on an edge
    // the spread compares with that one, so it cannot creep up a soft rim in small steps.
    std::vector<uint32_t> queue, reference(count);
    for (size_t s : seeds)
        if (s < count && open[s] && !ground[s]) {
            ground[s] = 255;
            reference[s] = uint32_t(s);
            queue.push_back(uint32_t(s));
        }
    for (size_t next = 0; next < queue.size(); ++next) {
        if (progress && (next & 0xFFFF) == 0)
            progress(long(100.0 * double(next) / double(count)));
        const size_t i = queue[next];
        const long x = long(i % size_t(lab.w)), y = long(i / size_t(lab.w));
        const bool onEdge = Contrast(lab, x, y) > kEdgeContrast;
        const size_t ref = onEdge ? reference[i] : i;
        const long nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || ny[k] < 0 || nx[k] >= lab.w || ny[k] >= lab.h)
                continue;
            const size_t j = size_t(ny[k]) * size_t(lab.w) + size_t(nx[k]);
            if (ground[j] || !open[j] || (onEdge && lab.Distance(ref, j) > kSameColour))
                continue;
            ground[j] = 255;
            reference[j] = uint32_t(ref);
            queue.push_back(uint32_t(j));
        }
    }
    if (solid.size() == count)
        TakeRims(lab, open, solid, ground, reference);
    return ground;
}

}  // namespace pxground
