// The messages that travel between the programs' windows and their byte form on the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a message asks the receiving window to do.
enum class ChannelCommand : uint32_t {
    CopyData = 1,   // a WM_COPYDATA: dwData plus a buffer whose text ends at its first NUL
    Close = 2,      // WM_CLOSE
    Move = 3,       // move and size the window: x, y, cx, cy
    SetText = 4,    // WM_SETTEXT into the control named by `control`
    Click = 5,      // BM_CLICK on the control named by `control`
};

struct ChannelMessage {
    ChannelCommand command = ChannelCommand::CopyData;
    uint64_t dwData = 0;
    std::string data;       // CopyData: the whole buffer (cbData bytes); SetText: the text
    std::string control;    // SetText and Click: the control addressed, e.g. "Edit" or "打开(&O)"
    int32_t x = 0, y = 0, cx = 0, cy = 0;

    // A WM_COPYDATA with dwData 0 whose buffer holds the text, its NUL and zero bytes up to
    // cbData (at least the text and its NUL).
    static ChannelMessage CopyData(const std::string& text, size_t cbData = 0);
    static ChannelMessage Close();
    static ChannelMessage Move(int32_t x, int32_t y, int32_t cx, int32_t cy);
    static ChannelMessage SetText(const std::string& control, const std::string& text);
    static ChannelMessage Click(const std::string& control);

    // The buffer read as a receiver reads lpData: up to the first NUL.
    std::string Text() const;
};

// Limits checked on both sides before anything is allocated.
constexpr size_t kChannelMaxData = 64 * 1024;
constexpr size_t kChannelMaxControl = 256;

// Fixed-size part of a request on the wire; the control name and the data follow it.
constexpr size_t kChannelRequestHeaderSize = 48;
// A reply: magic, status, result.
constexpr size_t kChannelReplySize = 16;

enum class ChannelStatus : uint32_t {
    Handled = 0,    // the receiver's handler ran; the result is its answer
    Refused = 1,    // the peer is not of our user
    BadRequest = 2, // the request did not parse
    NoHandler = 3,  // the window exists but takes no messages
};

std::string EncodeRequest(const ChannelMessage& message);
// Reads the fixed header; gives the sizes of the two parts that follow.
bool DecodeRequestHeader(const uint8_t* header, ChannelMessage& message, size_t& controlSize,
                         size_t& dataSize, std::string& error);

std::string EncodeReply(ChannelStatus status, int64_t result);
bool DecodeReply(const uint8_t* reply, ChannelStatus& status, int64_t& result);
