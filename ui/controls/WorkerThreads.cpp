// Worker threads a window leaves behind.
#include "WorkerThreads.h"

#include <list>
#include <thread>

#include <pthread.h>

#include <wx/app.h>

void CWorkerLink::Post(std::function<void()> step)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bCut || !wxTheApp)
        return;
    wxTheApp->CallAfter([self = shared_from_this(), step = std::move(step)] {
        if (!self->m_bCut)
            step();
    });
}

void CWorkerLink::Cut()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_bStop = true;
    m_bCut = true;
}

namespace {

struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

// The threads started and not yet joined. Its end joins what is left, before the leak check at
// exit looks at memory the workers still hold.
class WorkerList {
public:
    ~WorkerList() { JoinAll(); }

    void Start(std::function<void()> work)
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([work = std::move(work), done]() mutable {
            // Named so that a look at the process tells the windows' workers apart.
            pthread_setname_np(pthread_self(), WorkerThreads::kThreadName);
            work();
            work = nullptr;
            *done = true;
        });
        std::lock_guard<std::mutex> lock(m_lock);
        // Threads that have ended are joined at once, so a long session keeps none of them.
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (*it->done) {
                it->thread.join();
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
        m_workers.push_back({std::move(thread), done});
    }

    void JoinAll()
    {
        std::list<Worker> workers;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            workers.swap(m_workers);
        }
        for (Worker& w : workers)
            w.thread.join();
    }

private:
    std::mutex m_lock;
    std::list<Worker> m_workers;
};

WorkerList& Workers()
{
    static WorkerList workers;
    return workers;
}

}  // namespace

namespace WorkerThreads {

void Start(std::function<void()> work)
{
    Workers().Start(std::move(work));
}

void JoinAll()
{
    Workers().JoinAll();
}

}  // namespace WorkerThreads
