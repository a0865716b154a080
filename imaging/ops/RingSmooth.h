// Ring smoothing of a byte mask around one point: the soft outline of shadows, feathered
// alpha edges and brush rims all come from it.
#pragma once

#include <cstdint>

namespace pxring {

// Integer mean of the 3x3 neighbourhood of (x, y) over the points inside the w x h buffer.
inline uint8_t Mean3x3(const uint8_t* buf, long w, long h, long x, long y)
{
    unsigned sum = 0, count = 0;
    for (long yy = y - 1; yy <= y + 1; ++yy) {
        if (yy < 0 || yy >= h)
            continue;
        const uint8_t* row = buf + yy * w;
        for (long xx = x - 1; xx <= x + 1; ++xx) {
            if (xx < 0 || xx >= w)
                continue;
            sum += row[xx];
            ++count;
        }
    }
    return uint8_t(count ? sum / count : 0);
}

// Replaces the centre, then every ring at Chebyshev distance 1..n, by their 3x3 means, in
// place and in a fixed order (so later points see the new values of earlier ones). A ring
// point must lie in the buffer, in the square cx-n <= x < cx+n, cy-n <= y < cy+n, and pass
// accept(x, y).
template <class Accept>
void RingSmooth(uint8_t* buf, long w, long h, long cx, long cy, long n, Accept accept)
{
    auto visit = [&](long x, long y) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        if (x < cx - n || x >= cx + n || y < cy - n || y >= cy + n || !accept(x, y))
            return;
        buf[y * w + x] = Mean3x3(buf, w, h, x, y);
    };
    if (cx >= 0 && cy >= 0 && cx < w && cy < h)
        buf[cy * w + cx] = Mean3x3(buf, w, h, cx, cy);
    for (long k = 1; k <= n; ++k) {
        for (long x = cx - k; x <= cx + k; ++x) {
            visit(x, cy - k);
            visit(x, cy + k);
        }
        for (long y = cy - k + 1; y <= cy + k - 1; ++y) {
            visit(cx - k, y);
            visit(cx + k, y);
        }
    }
}

inline void RingSmooth(uint8_t* buf, long w, long h, long cx, long cy, long n)
{
    RingSmooth(buf, w, h, cx, cy, n, [](long, long) { return true; });
}

}  // namespace pxring
