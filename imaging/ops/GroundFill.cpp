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

}  // namespace

std::vector<uint8_t> GrowGround(const LabPlane& lab, const std::vector<uint8_t>& open,
                                const std::vector<size_t>& seeds, const std::function<void(long)>& progress)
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
    return ground;
}

}  // namespace pxground
