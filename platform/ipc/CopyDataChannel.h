// Sending a message to another window of ours and waiting for its handler's answer, as
// SendMessage does: while waiting, messages sent to this process's own endpoints are served,
// so two programs that send to each other at the same time do not lock each other up.
#pragma once

#include "ChannelMessage.h"

#include <cstdint>
#include <string>

class CopyDataChannel {
public:
    // Delivers the message to window `windowId` and returns after the receiver's handler ran
    // (true, with its result) or when it cannot (false, with the reason). timeoutMs < 0 waits
    // until the receiver answers or goes away.
    static bool Send(uint64_t windowId, const ChannelMessage& message, int64_t* result = nullptr,
                     int timeoutMs = -1, std::string* error = nullptr);

    // WM_COPYDATA with dwData 0: the text in a buffer of cbData bytes (the text, its NUL and
    // zeros). A text that does not fit with its NUL is not sent.
    static bool SendCopyData(uint64_t windowId, const std::string& text, size_t cbData,
                             std::string* error = nullptr);

    // Sends on a worker of this process, in the order posted, and returns at once: for a
    // window that must not wait on a peer that may be busy (a browser fetching from a slow
    // site). The worker serves none of our endpoints and gives up after `timeoutMs`; a failure
    // is printed on stderr with `what`.
    static void Post(uint64_t windowId, const ChannelMessage& message, const std::string& what,
                     int timeoutMs = 30000);
};
