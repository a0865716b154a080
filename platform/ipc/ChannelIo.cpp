// Deadline-bound reads and writes on the channel's sockets.
#include "ChannelIo.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace ChannelIo {

// Carries whole messages over stream sockets, which deliver bytes in pieces of any size. A
// deadline is a point in time on Now's millisecond clock, which setting the system time does not
// move, so ReadRequest can pass one deadline through ReadAll to WaitReadable and all parts share
// one time limit.
int64_t Now()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool WaitReadable(int fd, int64_t deadline)
{
    for (;;) {
        // A negative deadline waits without limit.
        int wait = -1;
        if (deadline >= 0) {
            // Worked out again after each interrupted poll, so signals do not lengthen the wait.
            int64_t left = deadline - Now();
            if (left < 0)
                return false;
            wait = int(left);
        }
        pollfd p { fd, POLLIN, 0 };
        int n = poll(&p, 1, wait);
        // Also true when the peer hung up; the recv that follows reports that.
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

bool ReadAll(int fd, void* buffer, size_t size, int64_t deadline)
{
    auto* p = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        if (!WaitReadable(fd, deadline))
            return false;
        // Takes what is there: with 4 of 10 bytes in, the next pass asks for 6.
        ssize_t n = recv(fd, p + done, size - done, MSG_DONTWAIT);
        if (n > 0)
            done += size_t(n);
        else if (n == 0)
            return false;
        else if (errno != EINTR && errno != EAGAIN)
            return false;
    }
    return true;
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
        // end the process.
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno != EINTR)
            return false;
    }
    return true;
}

bool ReadRequest(int fd, ChannelMessage& message, int timeoutMs, std::string* error)
{
    int64_t deadline = Now() + timeoutMs;
    uint8_t header[kChannelRequestHeaderSize];
    std::string why;
    size_t controlSize = 0, dataSize = 0;
    if (!ReadAll(fd, header, sizeof(header), deadline)) {
        why = "request incomplete";
    } else if (DecodeRequestHeader(header, message, controlSize, dataSize, why)) {
        // Both sizes are within the limits checked by the header decoder.
        message.control.resize(controlSize);
        message.data.resize(dataSize);
        if ((controlSize == 0 || ReadAll(fd, message.control.data(), controlSize, deadline))
            && (dataSize == 0 || ReadAll(fd, message.data.data(), dataSize, deadline)))
            return true;
        why = "request incomplete";
    }
    if (error)
        *error = why;
    return false;
}

} // namespace ChannelIo
