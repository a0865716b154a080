// Listening, accepting, checking the peer and running the handler for one window.
#include "ChannelEndpoint.h"

#include "ChannelIo.h"
#include "EndpointFolder.h"
#include "PeerCredentials.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::mutex g_listMutex;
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

} // namespace

ChannelEndpoint::~ChannelEndpoint()
{
    *m_alive = false;
    Close();
}

std::vector<ChannelEndpoint*> ChannelEndpoint::OpenEndpoints()
{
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
    Close();
    std::string folder = EndpointFolder::Get(&m_error);
    if (folder.empty())
        return false;
    std::string path = WindowRegistry::SocketPath(folder, record.id);
    sockaddr_un address {};
    if (path.size() >= sizeof(address.sun_path))
        return Fail("endpoint path too long: " + path);
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Fail(std::string("socket: ") + strerror(errno));
    unlink(path.c_str());   // a window id is ours alone on this display: an old socket is stale
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || chmod(path.c_str(), 0600) != 0 || listen(fd, 16) != 0) {
        std::string text = path + ": " + strerror(errno);
        close(fd);
        unlink(path.c_str());
        return Fail(text);
    }
    m_fd = fd;
    m_socketPath = path;
    m_record = record;
    m_record.pid = getpid();
    m_handler = std::move(handler);
    m_thread = std::this_thread::get_id();
    if (!WindowRegistry::Publish(m_record, &m_error)) {
        Close();
        return false;
    }
    Register(this);
    return true;
}

void ChannelEndpoint::Close()
{
    if (m_fd < 0)
        return;
    Unregister(this);
    std::string folder = EndpointFolder::Get();
    if (!folder.empty())
        unlink(WindowRegistry::RecordPath(folder, m_record.id).c_str());
    unlink(m_socketPath.c_str());
    close(m_fd);
    m_fd = -1;
    m_handler = nullptr;
}

bool ChannelEndpoint::SetTitle(const std::string& title)
{
    m_record.title = title;
    return IsOpen() ? WindowRegistry::Publish(m_record, &m_error) : true;
}

int ChannelEndpoint::DispatchPending()
{
    int handled = 0;
    while (m_fd >= 0) {
        int connection = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            break;      // EAGAIN: nothing more waiting
        }
        if (!Serve(connection, handled))
            break;
    }
    return handled;
}

bool ChannelEndpoint::Serve(int connection, int& handled)
{
    std::string refusal;
    if (!CheckPeer(connection, &refusal)) {
        m_error = refusal;
        ChannelIo::WriteAll(connection, EncodeReply(ChannelStatus::Refused, 0));
        close(connection);
        return true;
    }
    ChannelMessage message;
    ChannelStatus status = ChannelStatus::BadRequest;
    if (ChannelIo::ReadRequest(connection, message, kRequestTimeoutMs, &m_error))
        status = m_handler ? ChannelStatus::Handled : ChannelStatus::NoHandler;
    int64_t result = 0;
    std::shared_ptr<bool> alive = m_alive;
    if (status == ChannelStatus::Handled) {
        Handler handler = m_handler;   // the handler may close this endpoint
        result = handler(message);
        ++handled;
    }
    ChannelIo::WriteAll(connection, EncodeReply(status, result));
    close(connection);
    return *alive && m_fd >= 0;
}
