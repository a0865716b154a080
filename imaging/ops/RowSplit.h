// Runs independent rows (or columns) of a pixel loop on several cores, keeping progress and escape.
#pragma once

#include "PxImage.h"

#include <algorithm>
#include <atomic>
#include <sched.h>
#include <thread>
#include <vector>

namespace rowsplit {

// Below this many bytes of work a loop stays on the calling thread.
constexpr long kMinParallelWork = 1L << 18;

// The processors this process may run on (a task set or container may give it fewer than the
// machine has), at most 8.
inline int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = 0;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        n = CPU_COUNT(&set);
    if (n <= 0)
        n = int(std::thread::hardware_concurrency());
    return std::clamp(n, 1, 8);
}

inline int WorkerCount(long lines, long workPerLine)
{
    if (lines < 2 || lines * std::max(workPerLine, 1L) < kMinParallelWork)
        return 1;
    return int(std::min<long>(UsableCores(), lines));
}

// Calls body(y0, y1) on consecutive blocks of the lines [first, last); on one thread every block
// is one line. Only the calling thread reports progress (lines handed out so far, scaled to
// base..base+span) and polls escape; the others follow its stop flag. Returns false when escape
// stopped the loop. The result must not depend on the order in which blocks are done.
template <class Body, class Progress, class Escaped>
bool ForBlocks(long first, long last, long workPerLine, Body&& body, Progress&& progress, Escaped&& escaped,
               long base = 0, long span = 100, bool allowThreads = true)
{
    const long lines = last - first;
    if (lines <= 0)
        return true;
    const int workers = allowThreads ? WorkerCount(lines, workPerLine) : 1;
    if (workers == 1) {
        for (long y = first; y < last; ++y) {
            progress(base + (y - first) * span / lines);
            if (escaped())
                return false;
            body(y, y + 1);
        }
        return true;
    }
    progress(base);
    if (escaped())
        return false;
    const long chunk = std::max(1L, lines / (long(workers) * 16));
    std::atomic<long> next{first};
    std::atomic<bool> stop{false};
    auto run = [&](bool reporter) {
        for (;;) {
            if (reporter) {
                long done = std::min(next.load(std::memory_order_relaxed), last) - first;
                progress(base + done * span / lines);
                if (escaped())
                    stop.store(true, std::memory_order_relaxed);
            }
            if (stop.load(std::memory_order_relaxed))
                return;
            long y0 = next.fetch_add(chunk, std::memory_order_relaxed);
            if (y0 >= last)
                return;
            body(y0, std::min(last, y0 + chunk));
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(size_t(workers - 1));
    for (int i = 1; i < workers; ++i) {
        try {
            pool.emplace_back(run, false);
        } catch (...) {
            break;   // fewer threads: the caller's thread still does all that is left
        }
    }
    run(true);
    for (auto& t : pool)
        t.join();
    return !stop.load();
}

// ForBlocks with body(line) called for every line.
template <class Body, class Progress, class Escaped>
bool ForLines(long first, long last, long workPerLine, Body&& body, Progress&& progress,
              Escaped&& escaped, long base = 0, long span = 100)
{
    return ForBlocks(
        first, last, workPerLine,
        [&](long y0, long y1) {
            for (long y = y0; y < y1; ++y)
                body(y);
        },
        progress, escaped, base, span);
}

// An image's progress and escape fields for a loop: progress runs from `from` to `to`; either
// field may be null (not written, not watched).
struct Fields {
    PxSharedLong* progress = nullptr;
    const PxSharedLong* escape = nullptr;
    long from = 0;
    long to = 100;
};

// ForBlocks over the lines [0, lines) reporting through an image's fields. allowThreads = false
// keeps the loop on the calling thread (bodies that share a cache).
template <class Body>
bool ForBlocks(long lines, long workPerLine, const Fields& f, Body&& body, bool allowThreads = true)
{
    return ForBlocks(
        0, lines, workPerLine, body,
        [&](long p) {
            if (f.progress)
                *f.progress = p;
        },
        [&] { return f.escape && f.escape->load() != 0; }, f.from, f.to - f.from, allowThreads);
}

}  // namespace rowsplit
