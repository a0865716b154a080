// Blocking socket reads and writes with a deadline, shared by both ends of the channel.
#pragma once

#include "ChannelMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ChannelIo {

// Milliseconds on a monotonic clock.
int64_t Now();

// Waits until `fd` is readable or the deadline (-1: none) passes.
bool WaitReadable(int fd, int64_t deadline);
// Reads exactly `size` bytes before the deadline; false on end of stream, error or time-out.
bool ReadAll(int fd, void* buffer, size_t size, int64_t deadline);
bool WriteAll(int fd, const std::string& bytes);

// One request: the header, then the control name and the data it announces.
bool ReadRequest(int fd, ChannelMessage& message, int timeoutMs, std::string* error);

} // namespace ChannelIo
