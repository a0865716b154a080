// The picture readers' queue and threads.
#include "PictureReaders.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Above the windows' own priority: a reader yields to them when both want a processor, and
// still has its share on a busy machine.
constexpr int kReaderNiceness = 5;

// One mutex guards the queue, the thread list, the idle count and the stop flag. Work itself runs
// with the mutex released, so readers overlap and a piece of work may call Queue() itself.
class ReaderPool {
public:
    ~ReaderPool() { Stop(); }

    void Queue(std::function<void()> work)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_bStopped)
            return;
        m_queue.push_back(std::move(work));
        // A thread is added only while no reader is waiting and the limit is not reached. With
        // every reader busy at the limit the notify wakes nobody, and the work is found when a
        // reader next tests the queue.
        if (m_nIdle == 0 && int(m_threads.size()) < PictureReaders::Count())
            m_threads.emplace_back([this] { Run(); });
        else
            m_wake.notify_one();
    }

    void Stop()
    {
        // The threads are moved out and joined without the lock: a reader needs m_lock to see
        // m_bStopped, so joining under it would deadlock.
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_bStopped = true;
            m_queue.clear();
            threads.swap(m_threads);
        }
        m_wake.notify_all();
        for (std::thread& t : threads)
            t.join();
    }

private:
    void Run()
    {
        pthread_setname_np(pthread_self(), PictureReaders::kThreadName);
        // Linux gives each thread its own niceness.
        setpriority(PRIO_PROCESS, gettid(), kReaderNiceness);
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_nIdle++;
            // The condition is tested before sleeping, so a new reader takes the work it was
            // started for without needing a notify.
            m_wake.wait(lock, [this] { return m_bStopped || !m_queue.empty(); });
            m_nIdle--;
            if (m_bStopped)
                return;
            std::function<void()> work = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            work();
            // Destroys what the work captured while the lock is still free, so no captured
            // object's destructor runs under m_lock.
            work = nullptr;
            lock.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    int m_nIdle = 0;
    bool m_bStopped = false;
};

ReaderPool& Pool()
{
    static ReaderPool pool;
    return pool;
}

}  // namespace

namespace PictureReaders {

int Count()
{
    cpu_set_t set;
    int processors = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        processors = CPU_COUNT(&set);
    if (processors <= 0)
        processors = int(std::thread::hardware_concurrency());
    // 6 processors give 3 readers and 16 give 4; a count of 1, or an unknown count of 0, halves to
    // 0 and is raised to 1.
    return std::clamp(processors / 2, 1, 4);
}

void Queue(std::function<void()> work)
{
    Pool().Queue(std::move(work));
}

void Stop()
{
    Pool().Stop();
}

}  // namespace PictureReaders
