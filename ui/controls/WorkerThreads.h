// Worker threads a window starts and never waits for. Closing the window cuts its link: the
// worker is told to stop and what it still hands back is dropped, so it may finish its current
// step alone. The threads are joined when they are found finished or at the program's end,
// never while a window closes, so the user-interface thread does not wait on a busy worker.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// What a worker holds of its window: the stop request and the way back to the window.
class CWorkerLink : public std::enable_shared_from_this<CWorkerLink> {
public:
    // Runs step on the user-interface thread unless the link was cut before it runs; callable
    // from any thread.
    void Post(std::function<void()> step);
    // The window's end (on the user-interface thread): the worker is asked to stop and nothing
    // it posts from now on reaches the window.
    void Cut();
    bool StopAsked() const { return m_bStop; }
    const std::atomic<bool>* StopFlag() const { return &m_bStop; }

private:
    std::mutex m_lock;   // a post never crosses the cut
    std::atomic<bool> m_bCut{false};
    std::atomic<bool> m_bStop{false};
};

namespace WorkerThreads {

// The name every such thread carries while it runs (threads it starts inherit it).
constexpr const char* kThreadName = "window-worker";

// Runs work on a thread of its own that nobody waits for until the program ends.
void Start(std::function<void()> work);
// Waits for every thread started above; the program's end calls it (and it runs again, for
// what is left, when the program's statics go).
void JoinAll();

}  // namespace WorkerThreads
