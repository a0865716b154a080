// Runs independent rows (or columns) of a pixel loop on several cores, keeping progress and escape.
#pragma once

#include "PxCores.h"
#include "PxImage.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace rowsplit {

// Below this many bytes of work a loop stays on the calling thread.
constexpr long kMinParallelWork = 1L << 18;

// The processors this process may run on, at most 8.
inline int UsableCores()
{
    return PxUsableCores();
}

// Set while a thread runs one share of an outer split that already keeps every core busy.
inline thread_local int tOneThread = 0;

// Keeps the loops started on this thread, while it lives, on this thread.
class OneThreadHere {
public:
    OneThreadHere() { ++tOneThread; }
    ~OneThreadHere() { --tOneThread; }
    OneThreadHere(const OneThreadHere&) = delete;
    OneThreadHere& operator=(const OneThreadHere&) = delete;
};

// One worker for every kMinParallelWork bytes of work, up to the usable processors: waking a
// thread costs more than a small share of work saves.
inline int WorkerCount(long lines, long workPerLine)
{
    const long work = lines * std::max(workPerLine, 1L);
    if (lines < 2 || work < kMinParallelWork || tOneThread > 0)
        return 1;
    return int(std::min<long>({long(UsableCores()), lines, work / kMinParallelWork + 1}));
}

// Threads kept for the life of the process, so that a loop run many times a second (a screen
// frame) does not start threads each time. A job is offered to idle workers; the caller works
// on it too and can finish it alone, so a loop nested inside a job never waits for a worker.
class WorkerPool {
public:
    static WorkerPool& Get()
    {
        // Never destroyed: its threads wait on it until the process ends.
        static WorkerPool* pool = new WorkerPool(UsableCores() - 1);
        return *pool;
    }

    // Runs own() on the calling thread while up to `helpers` idle workers run help(); returns
    // when own() and every help() that started are done.
    void Run(int helpers, const std::function<void()>& help, const std::function<void()>& own)
    {
        Job job{&help, helpers};
        if (helpers > 0 && !threads_.empty()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                queue_.push_back(&job);
            }
            if (size_t(helpers) >= threads_.size())
                wake_.notify_all();
            else
                for (int i = 0; i < helpers; ++i)
                    wake_.notify_one();
        }
        own();
        std::unique_lock<std::mutex> lock(mutex_);
        auto it = std::find(queue_.begin(), queue_.end(), &job);
        if (it != queue_.end())
            queue_.erase(it);
        job.closed = true;
        done_.wait(lock, [&] { return job.left == job.joined; });
    }

private:
    struct Job {
        const std::function<void()>* help;
        int wanted;
        int joined = 0;
        int left = 0;
        bool closed = false;   // taken off the queue: the caller waits for the last helper
    };

    explicit WorkerPool(int count)
    {
        for (int i = 0; i < count; ++i) {
            try {
                threads_.emplace_back([this] { Work(); });
                threads_.back().detach();
            } catch (...) {
                break;   // fewer workers: callers do the rest themselves
            }
        }
    }

    void Work()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return !queue_.empty(); });
            Job* job = queue_.front();
            if (++job->joined == job->wanted)
                queue_.pop_front();
            lock.unlock();
            (*job->help)();
            lock.lock();
            if (++job->left == job->joined && job->closed)
                done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Job*> queue_;
    std::vector<std::thread> threads_;
};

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
    WorkerPool::Get().Run(workers - 1, [&] { run(false); }, [&] { run(true); });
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
