// One window's end of the channel: a listening Unix-domain socket plus its published record.
// A reader thread of the endpoint accepts connections, checks each peer and reads requests, so
// a slow or silent peer never holds up the windows; whole requests wait in a queue, and their
// handler runs on the thread that serves the endpoint (the user-interface thread): a main-loop
// watch (GLibEndpointWatch) or a send of our own that is waiting for its answer. GetFd() is
// the queue's wake-up descriptor, readable while requests wait.
#pragma once

#include "ChannelMessage.h"
#include "WindowRegistry.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ChannelEndpoint {
public:
    // The handler's result goes back to the sender, as SendMessage returns the window's answer.
    using Handler = std::function<int64_t(const ChannelMessage&)>;

    ChannelEndpoint() = default;
    ~ChannelEndpoint();
    ChannelEndpoint(const ChannelEndpoint&) = delete;
    ChannelEndpoint& operator=(const ChannelEndpoint&) = delete;

    // Listens for the window `record.id` and publishes the record (its pid becomes ours).
    bool Open(const WindowRecord& record, Handler handler);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int GetListeningFd() const { return m_listenFd; }

    bool SetTitle(const std::string& title);
    uint64_t GetId() const { return m_record.id; }
    int GetFd() const { return m_fd; }
    const std::string& GetLastError() const { return m_error; }

    // Runs the handler for the requests read whole so far and answers them; returns how many
    // messages reached the handler.
    int DispatchPending();

    // The endpoints that the calling thread opened: a send of ours serves them while it waits
    // for its answer (never those of another thread, whose handlers touch that thread's windows).
    static std::vector<ChannelEndpoint*> OpenEndpoints();

    // How long a connected peer may take to deliver its request.
    static constexpr int kRequestTimeoutMs = 2000;

private:
    // A request read whole (connection >= 0), or a refusal the reader answered itself.
    struct Ready {
        int connection = -1;
        ChannelMessage message;
        std::string error;
    };
    bool Fail(const std::string& text);
    void ReaderLoop();
    void Queue(Ready ready);
    void StopReader();

    int m_fd = -1;          // wake-up descriptor of the queue
    int m_listenFd = -1;
    int m_stopFd = -1;
    std::thread m_reader;
    std::mutex m_queueMutex;
    std::deque<Ready> m_queue;
    WindowRecord m_record;
    std::string m_socketPath;
    Handler m_handler;
    std::string m_error;
    std::thread::id m_thread;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
