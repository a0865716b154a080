// Listening, accepting, checking the peer and running the handler for one window.
#include "ChannelEndpoint.h"

#include "ChannelIo.h"
#include "EndpointFolder.h"
#include "PeerCredentials.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Serves one window's socket with two threads. The reader thread started by Open polls for new
// peers and half-read requests, and hands each whole request over through m_queue, waking the
// other side by the eventfd m_fd. DispatchPending takes the entries off, runs the handler without
// holding the lock, and replies. A connection belongs to the reader until it is queued and to the
// queue's consumer afterwards; whoever holds it last closes it. Close has to stop the reader
// before it closes descriptors or clears the queue.
std::mutex g_listMutex;
// Pointers that are not owned: Open adds an endpoint as its last step, and Close removes it before
// tearing anything down.
std::vector<ChannelEndpoint*> g_endpoints;

void Register(ChannelEndpoint* endpoint)
{
    std::lock_guard<std::mutex> lock(g_listMutex);
    g_endpoints.push_back(endpoint);
}

void Unregister(ChannelEndpoint* endpoint)
{
    std::lock_guard<std::mutex> lock(g_listMutex);
    g_endpoints.erase(std::remove(g_endpoints.begin(), g_endpoints.end(), endpoint), g_endpoints.end());
}

// A connection whose request is being read, a piece at a time as the peer sends it.
struct Incoming {
    int fd = -1;
    // In milliseconds of ChannelIo::Now().
    int64_t deadline = 0;
    uint8_t header[kChannelRequestHeaderSize] = {};
    size_t got = 0;             // bytes of the whole request so far
    size_t controlSize = 0, dataSize = 0;
    bool sized = false;
    ChannelMessage message;

    // 1: complete, 0: more to come, -1: broken (why says so).
    int Feed(std::string& why)
    {
        // got alone tells which part comes next, so a later call resumes where this one stopped.
        // With 4 of 10 control bytes read, at is 4 and want is 6. A part of size 0 is passed over.
        for (;;) {
            uint8_t* target;
            size_t want;
            if (got < sizeof(header)) {
                target = header + got;
                want = sizeof(header) - got;
            } else if (got < sizeof(header) + controlSize) {
                size_t at = got - sizeof(header);
                target = reinterpret_cast<uint8_t*>(message.control.data()) + at;
                want = controlSize - at;
            } else if (got < sizeof(header) + controlSize + dataSize) {
                size_t at = got - sizeof(header) - controlSize;
                target = reinterpret_cast<uint8_t*>(message.data.data()) + at;
                want = dataSize - at;
            } else {
                return 1;
            }
            // want is at least 1 here, so a result of 0 means the peer has closed its side.
            ssize_t n = recv(fd, target, want, MSG_DONTWAIT);
            if (n == 0) {
                why = "request incomplete";
                return -1;
            }
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return 0;
                why = "request incomplete";
                return -1;
            }
            got += size_t(n);
            // want never reaches past the header, so got stops at exactly this value before any
            // control byte is read.
            if (!sized && got == sizeof(header)) {
                // Both sizes are within the limits checked by the header decoder.
                if (!DecodeRequestHeader(header, message, controlSize, dataSize, why))
                    return -1;
                message.control.resize(controlSize);
                message.data.resize(dataSize);
                sized = true;
            }
        }
    }
};

// Takes over fd: it is closed whether or not the reply could be written.
void Answer(int fd, ChannelStatus status)
{
    ChannelIo::WriteAll(fd, EncodeReply(status, 0));
    close(fd);
}

} // namespace

// Clearing the shared flag first tells a DispatchPending still on the stack, whose handler
// destroyed this object, to touch no member again.
ChannelEndpoint::~ChannelEndpoint()
{
    *m_alive = false;
    Close();
}

std::vector<ChannelEndpoint*> ChannelEndpoint::OpenEndpoints()
{
    // The lock covers the copying only; a returned pointer is good until its endpoint is
    // destroyed, which a handler may do.
    std::lock_guard<std::mutex> lock(g_listMutex);
    std::vector<ChannelEndpoint*> mine;
    pid_t self = getpid();   // a forked child shares the sockets but must not answer for us
    for (ChannelEndpoint* e : g_endpoints)
        if (e->m_thread == std::this_thread::get_id() && e->m_record.pid == self)
            mine.push_back(e);
    return mine;
}

bool ChannelEndpoint::Fail(const std::string& text)
{
    m_error = text;
    return false;
}

bool ChannelEndpoint::Open(const WindowRecord& record, Handler handler)
{
    // Opening again replaces the earlier socket, reader and record.
    Close();
    std::string folder = EndpointFolder::Get(&m_error);
    if (folder.empty())
        return false;
    std::string path = WindowRegistry::SocketPath(folder, record.id);
    sockaddr_un address {};
    // The terminating zero must fit too, hence >=: an array of 108 bytes takes a path of at most
    // 107.
    if (path.size() >= sizeof(address.sun_path))
        return Fail("endpoint path too long: " + path);
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);

    // Non-blocking, so that the reader's accept loop ends once no peer is waiting.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Fail(std::string("socket: ") + strerror(errno));
    unlink(path.c_str());   // a window id is ours alone on this display: an old socket is stale
    // The mode is set between bind and listen: until listen, connecting fails, so no peer gets in
    // under the wider mode.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || chmod(path.c_str(), 0600) != 0 || listen(fd, 16) != 0) {
        // Read before close and unlink, which may change errno.
        std::string text = path + ": " + strerror(errno);
        close(fd);
        unlink(path.c_str());
        return Fail(text);
    }
    m_listenFd = fd;
    m_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_fd < 0 || m_stopFd < 0) {
        std::string text = std::string("eventfd: ") + strerror(errno);
        // Close removes the socket file by this member, so it must be set first.
        m_socketPath = path;
        Close();
        return Fail(text);
    }
    m_socketPath = path;
    m_record = record;
    m_record.pid = getpid();
    m_handler = std::move(handler);
    m_thread = std::this_thread::get_id();
    // Published only once the socket listens, so a sender that finds the record can connect; the
    // backlog holds it until the reader starts.
    if (!WindowRegistry::Publish(m_record, &m_error)) {
        Close();
        return false;
    }
    // Started after the descriptors are set, because the reader uses them without a lock.
    m_reader = std::thread([this] { ReaderLoop(); });
    Register(this);
    return true;
}

void ChannelEndpoint::StopReader()
{
    // Not joinable when Open failed before starting the thread.
    if (m_reader.joinable()) {
        uint64_t one = 1;
        (void)!write(m_stopFd, &one, sizeof one);
        m_reader.join();
    }
}

void ChannelEndpoint::Queue(Ready ready)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back(std::move(ready));
    }
    // Signalled after the push: the other way round, the dispatcher could clear the count, find
    // the queue empty and get no further wake-up for this entry.
    uint64_t one = 1;
    (void)!write(m_fd, &one, sizeof one);
}

// Accepts, checks the peer and reads each request whole without ever waiting on one peer: a
// peer that sends only part of its request is given up at its deadline.
void ChannelEndpoint::ReaderLoop()
{
    std::vector<Incoming> incoming;
    for (;;) {
        std::vector<pollfd> fds{{m_stopFd, POLLIN, 0}, {m_listenFd, POLLIN, 0}};
        int64_t now = ChannelIo::Now();
        // With no request half read, poll sleeps until something happens; otherwise it wakes for
        // the nearest deadline, so 300 and 1200 ms left give 300.
        int wait = -1;
        for (const Incoming& in : incoming) {
            fds.push_back({in.fd, POLLIN, 0});
            int left = int(std::max<int64_t>(0, in.deadline - now));
            wait = wait < 0 ? left : std::min(wait, left);
        }
        int n = poll(fds.data(), fds.size(), wait);
        if (n < 0 && errno != EINTR)
            break;
        // Stopping comes before any further reading or accepting.
        if (n > 0 && (fds[0].revents & POLLIN))
            break;
        now = ChannelIo::Now();
        // Requests that arrived, broke off or ran out of time.
        for (size_t i = 0; i < incoming.size();) {
            Incoming& in = incoming[i];
            std::string why;
            int state = (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) ? in.Feed(why) : 0;
            // Only an unfinished request expires; one completed by this pass still counts, even
            // past its deadline.
            if (state == 0 && now >= in.deadline) {
                state = -1;
                why = "request incomplete";
            }
            if (state == 0) {
                ++i;
                continue;
            }
            if (state > 0)
                Queue(Ready{in.fd, std::move(in.message), std::string()});
            else {
                Answer(in.fd, ChannelStatus::BadRequest);
                // Connection -1 marks an entry that only carries the error text to the dispatching
                // thread.
                Queue(Ready{-1, ChannelMessage(), why});
            }
            incoming.erase(incoming.begin() + long(i));
        }
        if (n > 0 && (fds[1].revents & POLLIN)) {
            for (;;) {
                int connection = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0) {
                    if (errno == EINTR || errno == ECONNABORTED)
                        continue;
                    break;      // EAGAIN: nothing more waiting
                }
                std::string refusal;
                if (!CheckPeer(connection, &refusal)) {
                    Answer(connection, ChannelStatus::Refused);
                    Queue(Ready{-1, ChannelMessage(), refusal});
                    continue;
                }
                Incoming in;
                in.fd = connection;
                in.deadline = now + kRequestTimeoutMs;
                std::string why;
                // Tried at once, since a short request has often arrived along with the connection
                // and then needs no further round.
                int state = in.Feed(why);
                if (state > 0)
                    Queue(Ready{connection, std::move(in.message), std::string()});
                else if (state < 0) {
                    Answer(connection, ChannelStatus::BadRequest);
                    Queue(Ready{-1, ChannelMessage(), why});
                } else
                    incoming.push_back(std::move(in));
            }
        }
    }
    // Half-read requests get no reply; those already queued are left to the queue's owner.
    for (Incoming& in : incoming)
        close(in.fd);
}

void ChannelEndpoint::Close()
{
    // Makes a second call, or one on an endpoint never opened, do nothing.
    if (m_fd < 0 && m_listenFd < 0)
        return;
    Unregister(this);
    // The reader must be gone before the descriptors are closed, as their numbers could be reused
    // while it still polls them.
    StopReader();
    std::string folder = EndpointFolder::Get();
    if (!folder.empty())
        unlink(WindowRegistry::RecordPath(folder, m_record.id).c_str());
    unlink(m_socketPath.c_str());
    if (m_listenFd >= 0)
        close(m_listenFd);
    if (m_fd >= 0)
        close(m_fd);
    if (m_stopFd >= 0)
        close(m_stopFd);
    m_listenFd = m_stopFd = m_fd = -1;
    // No lock is needed with the reader joined. Peers still waiting see their connection close
    // without a reply.
    for (Ready& r : m_queue)
        if (r.connection >= 0)
            close(r.connection);
    m_queue.clear();
    m_handler = nullptr;
}

bool ChannelEndpoint::SetTitle(const std::string& title)
{
    m_record.title = title;
    // While closed, only the local record changes and the call succeeds.
    return IsOpen() ? WindowRegistry::Publish(m_record, &m_error) : true;
}

int ChannelEndpoint::DispatchPending()
{
    int handled = 0;
    if (m_fd < 0)
        return 0;
    // The count is cleared before the queue is drained, so a request arriving meanwhile signals
    // again; at worst that causes one pass with nothing to do.
    uint64_t count;
    (void)!read(m_fd, &count, sizeof count);
    std::shared_ptr<bool> alive = m_alive;
    // The flag is tested first, because m_fd no longer exists once a handler has destroyed the
    // endpoint.
    while (*alive && m_fd >= 0) {
        Ready ready;
        {
            // Held only while taking one entry, so the reader can go on queueing during a long
            // handler.
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (m_queue.empty())
                break;
            ready = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (ready.connection < 0) {
            m_error = ready.error;
            continue;
        }
        ChannelStatus status = m_handler ? ChannelStatus::Handled : ChannelStatus::NoHandler;
        int64_t result = 0;
        if (status == ChannelStatus::Handled) {
            Handler handler = m_handler;   // the handler may close or destroy this endpoint
            result = handler(ready.message);
            ++handled;
        }
        // Uses only locals, so the sender gets its answer even if the handler closed or destroyed
        // the endpoint.
        ChannelIo::WriteAll(ready.connection, EncodeReply(status, result));
        close(ready.connection);
    }
    return handled;
}
