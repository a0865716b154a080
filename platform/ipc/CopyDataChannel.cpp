// Connecting to a window's endpoint, checking it is ours, and waiting for the answer.
#include "CopyDataChannel.h"

#include "ChannelEndpoint.h"
#include "ChannelIo.h"
#include "EndpointFolder.h"
#include "PeerCredentials.h"
#include "WindowRegistry.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// Delivers a message to another window over a Unix socket: connect, check the peer, write the
// request, wait for the reply, and turn its status into true or an error text. SendFrom does this
// for both ways of sending. Send runs it on the caller's thread and serves this process's own
// endpoints during the wait, while Post queues the message for one worker thread that serves none.
// Each message has a connection of its own, closed once the reply is read or the attempt fails.
bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

// Returns a connected descriptor that the caller must close, or -1 with the reason in error;
// failures after socket() close it here.
int Connect(uint64_t windowId, std::string* error)
{
    std::string folder = EndpointFolder::Get(error);
    if (folder.empty())
        return -1;
    if (!WindowRegistry::IsWindow(windowId)) {
        Fail(error, "no window " + std::to_string(windowId));
        return -1;
    }
    std::string path = WindowRegistry::SocketPath(folder, windowId);
    sockaddr_un address {};
    // sun_path must also hold the closing NUL, hence >=: with its 108 bytes on Linux, the longest
    // path is 107. The copy below takes size + 1 bytes to include the NUL.
    if (path.size() >= sizeof(address.sun_path)) {
        Fail(error, "endpoint path too long: " + path);
        return -1;
    }
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Fail(error, std::string("socket: ") + strerror(errno));
        return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        Fail(error, path + ": " + strerror(errno));
        close(fd);
        return -1;
    }
    // The listener must be ours as much as we must be its.
    if (!CheckPeer(fd, error)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Serves one of our own endpoints that became readable; false when none did.
bool ServeLocal(const std::vector<pollfd>& fds, const std::vector<ChannelEndpoint*>& endpoints)
{
    // Entry 0 is the reply socket, so fds[i] belongs to endpoints[i - 1].
    for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN))
            continue;
        // The list may have changed while an earlier handler ran.
        std::vector<ChannelEndpoint*> now = ChannelEndpoint::OpenEndpoints();
        // This pointer may be stale, so it is only compared until the fresh list confirms it. The
        // descriptor is compared too, since a new endpoint could sit at the same address.
        ChannelEndpoint* endpoint = endpoints[i - 1];
        if (std::find(now.begin(), now.end(), endpoint) != now.end() && endpoint->GetFd() == fds[i].fd)
            endpoint->DispatchPending();
        // One endpoint per call: its handler may have changed the others, so AwaitReply builds the
        // list again before the next poll.
        return true;
    }
    return false;
}

// Waits for the reply on `fd`, serving our own endpoints meanwhile when asked to.
bool AwaitReply(int fd, int64_t deadline, uint8_t* reply, bool serveLocal, std::string* error)
{
    for (;;) {
        std::vector<ChannelEndpoint*> endpoints;
        if (serveLocal)
            endpoints = ChannelEndpoint::OpenEndpoints();
        std::vector<pollfd> fds { { fd, POLLIN, 0 } };
        for (ChannelEndpoint* e : endpoints)
            fds.push_back({ e->GetFd(), POLLIN, 0 });
        int wait = -1;
        if (deadline >= 0) {
            // The time left is worked out anew each round, so interrupted polls and served
            // handlers count against the same deadline. At exactly 0, poll looks once without
            // blocking.
            int64_t left = deadline - ChannelIo::Now();
            if (left < 0)
                return Fail(error, "no answer in time");
            wait = int(left);
        }
        int n = poll(fds.data(), fds.size(), wait);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(error, std::string("poll: ") + strerror(errno));
        if (n == 0)
            return Fail(error, "no answer in time");
        // The reply comes before our own endpoints. A hang-up or error also leads to ReadAll,
        // since reply bytes may still be waiting in the socket.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (!ChannelIo::ReadAll(fd, reply, kChannelReplySize, deadline))
                return Fail(error, "the window ended before answering");
            return true;
        }
        ServeLocal(fds, endpoints);
    }
}

bool SendFrom(bool serveLocal, uint64_t windowId, const ChannelMessage& message, int64_t* result, int timeoutMs,
              std::string* error);

// The posted messages, sent one after the other by a worker that lives as long as the process.
class PostQueue {
public:
    static PostQueue& Get()
    {
        static PostQueue* queue = new PostQueue;   // never destroyed: the worker may still run at exit
        return *queue;
    }

    void Add(uint64_t windowId, const ChannelMessage& message, const std::string& what, int timeoutMs)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.push_back({ windowId, message, what, timeoutMs });
        // The first message starts the worker. Testing the flag under the mutex keeps two threads
        // that add at once from starting two workers, which would break the posting order.
        if (!m_started) {
            m_started = true;
            std::thread([this] { Run(); }).detach();
        }
        m_ready.notify_one();
    }

private:
    struct Item {
        uint64_t windowId;
        ChannelMessage message;
        std::string what;
        int timeoutMs;
    };

    void Run()
    {
        for (;;) {
            Item item;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_items.empty(); });
                item = std::move(m_items.front());
                m_items.pop_front();
            }
            std::string error;
            // The mutex is released by now, so Add does not wait for a peer. The timeout starts
            // here and not in Add: a message queued behind a slow one still gets its full time.
            if (!SendFrom(false, item.windowId, item.message, nullptr, item.timeoutMs, &error))
                fprintf(stderr, "%s: %s\n", item.what.c_str(), error.c_str());
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Item> m_items;
    bool m_started = false;
};

bool SendFrom(bool serveLocal, uint64_t windowId, const ChannelMessage& message, int64_t* result, int timeoutMs,
              std::string* error)
{
    if (message.data.size() > kChannelMaxData || message.control.size() > kChannelMaxControl)
        return Fail(error, "message too long");
    // Set before connecting, so time spent on connecting and writing leaves less for the reply.
    int64_t deadline = timeoutMs < 0 ? -1 : ChannelIo::Now() + timeoutMs;
    int fd = Connect(windowId, error);
    if (fd < 0)
        return false;
    uint8_t reply[kChannelReplySize];
    // Fail returns false, so a failed write sets the text and skips the wait, yet still reaches
    // close.
    bool ok = ChannelIo::WriteAll(fd, EncodeRequest(message)) || Fail(error, "the window went away");
    ok = ok && AwaitReply(fd, deadline, reply, serveLocal, error);
    close(fd);
    if (!ok)
        return false;
    ChannelStatus status;
    int64_t answer = 0;
    if (!DecodeReply(reply, status, answer))
        return Fail(error, "malformed answer");
    switch (status) {
    case ChannelStatus::Handled:
        if (result)
            *result = answer;
        return true;
    case ChannelStatus::Refused:
        return Fail(error, "refused by the window's owner");
    case ChannelStatus::BadRequest:
        return Fail(error, "the window did not understand the message");
    case ChannelStatus::NoHandler:
        return Fail(error, "the window takes no messages");
    }
    return Fail(error, "malformed answer");
}

} // namespace

bool CopyDataChannel::Send(uint64_t windowId, const ChannelMessage& message, int64_t* result,
                           int timeoutMs, std::string* error)
{
    return SendFrom(true, windowId, message, result, timeoutMs, error);
}

void CopyDataChannel::Post(uint64_t windowId, const ChannelMessage& message, const std::string& what, int timeoutMs)
{
    PostQueue::Get().Add(windowId, message, what, timeoutMs);
}

bool CopyDataChannel::SendCopyData(uint64_t windowId, const std::string& text, size_t cbData,
                                   std::string* error)
{
    // CopyData would enlarge a buffer that is too small, so the limit is enforced here: with
    // cbData 10, nine bytes of text fit and ten are refused.
    if (text.size() + 1 > cbData)
        return Fail(error, "text does not fit its buffer");
    return Send(windowId, ChannelMessage::CopyData(text, cbData), nullptr, -1, error);
}
