// Runs pixel rows whose results do not depend on one another on several cores, writing the
// image's progress field and watching its escape field while they run.
#pragma once

#include "PxImage.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace pxrows {

// Threads worth starting for a loop over `pixels` pixels: small pictures stay on the caller.
inline unsigned ThreadsFor(size_t pixels)
{
    constexpr size_t kPixelsPerThread = size_t(1) << 16;
    if (pixels < 2 * kPixelsPerThread)
        return 1;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return unsigned(std::min<size_t>({size_t(cores), size_t(16), pixels / kPixelsPerThread}));
}

// Where a loop reports: progress runs from `from` to `to` over the rows; either field may be
// null (not written, not watched).
struct Report {
    PxSharedLong* progress = nullptr;
    const PxSharedLong* escape = nullptr;
    long from = 0;
    long to = 100;
};

// Calls body(first, last) on consecutive blocks of the rows [0, rows). Only the calling thread
// writes the progress field (before each block it takes); no block starts once the escape
// field is non-zero. Returns false when the escape field stopped the loop.
template <class Body>
bool ForEachRowBlock(long rows, size_t pixelsPerRow, const Report& r, Body&& body, bool allowThreads = true)
{
    if (rows <= 0)
        return true;
    auto report = [&](long done) {
        if (r.progress)
            *r.progress = r.from + (r.to - r.from) * done / rows;
    };
    auto stopped = [&] { return r.escape && r.escape->load() != 0; };

    unsigned threads = allowThreads ? ThreadsFor(size_t(rows) * std::max<size_t>(pixelsPerRow, 1)) : 1;
    threads = unsigned(std::min<long>(long(threads), rows));
    if (threads <= 1) {
        for (long y = 0; y < rows; ++y) {
            report(y);
            if (stopped())
                return false;
            body(y, y + 1);
        }
        return true;
    }

    const long block = std::max(1L, rows / (long(threads) * 8));
    std::atomic<long> next{0};
    std::atomic<bool> halted{false};
    auto work = [&](bool reporter) {
        for (;;) {
            const long first = next.fetch_add(block);
            if (first >= rows)
                return;
            if (reporter)
                report(first);
            if (stopped()) {
                halted = true;
                return;
            }
            body(first, std::min(rows, first + block));
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (unsigned i = 1; i < threads; ++i) {
        try {
            pool.emplace_back(work, false);
        } catch (...) {
            break;   // fewer threads: the caller's thread still does all that is left
        }
    }
    work(true);
    for (std::thread& t : pool)
        t.join();
    return !halted;
}

} // namespace pxrows
