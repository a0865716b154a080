// Building channel messages and turning them into bytes and back (little-endian fields).
#include "ChannelMessage.h"

#include <cstring>

namespace {

// Builds channel messages and converts them to and from bytes. EncodeRequest writes a 48-byte
// header, then the control name and the data; DecodeRequestHeader takes those first 48 bytes and
// gives the sizes of the two parts still to be read. Replies work the same way at a fixed 16
// bytes. The Put and Get helpers set the byte order, so encoder and decoder must keep the same
// field order and widths.
constexpr uint32_t kRequestMagic = 0x51565354;   // "TSVQ"
constexpr uint32_t kReplyMagic = 0x52565354;     // "TSVR"
constexpr uint32_t kVersion = 1;

void Put32(std::string& out, uint32_t v)
{
    // Lowest byte first, whatever the host's own order: 0x51565354 goes out as 54 53 56 51.
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

void Put64(std::string& out, uint64_t v)
{
    Put32(out, uint32_t(v));
    Put32(out, uint32_t(v >> 32));
}

uint32_t Get32(const uint8_t* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not
    // fit after << 24.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t Get64(const uint8_t* p)
{
    return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32;
}

bool Fail(std::string& error, const char* text)
{
    error = text;
    return false;
}

} // namespace

ChannelMessage ChannelMessage::CopyData(const std::string& text, size_t cbData)
{
    ChannelMessage m;
    m.command = ChannelCommand::CopyData;
    m.data = text;
    m.data.push_back('\0');
    // cbData can only lengthen the buffer: "abc" with 10 gives 10 bytes, with 0 or 2 it stays at
    // 4.
    if (cbData > m.data.size())
        m.data.resize(cbData, '\0');
    return m;
}

ChannelMessage ChannelMessage::Close()
{
    ChannelMessage m;
    m.command = ChannelCommand::Close;
    return m;
}

ChannelMessage ChannelMessage::Move(int32_t x, int32_t y, int32_t cx, int32_t cy)
{
    ChannelMessage m;
    m.command = ChannelCommand::Move;
    m.x = x;
    m.y = y;
    m.cx = cx;
    m.cy = cy;
    return m;
}

ChannelMessage ChannelMessage::SetText(const std::string& control, const std::string& text)
{
    ChannelMessage m;
    m.command = ChannelCommand::SetText;
    m.control = control;
    m.data = text;
    return m;
}

ChannelMessage ChannelMessage::Click(const std::string& control)
{
    ChannelMessage m;
    m.command = ChannelCommand::Click;
    m.control = control;
    return m;
}

std::string ChannelMessage::Text() const
{
    // Without a NUL, find gives npos and substr takes the whole data, so SetText data, which gets
    // no NUL added, also comes back complete.
    return data.substr(0, data.find('\0'));
}

std::string EncodeRequest(const ChannelMessage& message)
{
    std::string out;
    out.reserve(kChannelRequestHeaderSize + message.control.size() + message.data.size());
    Put32(out, kRequestMagic);
    Put32(out, kVersion);
    Put32(out, uint32_t(message.command));
    Put64(out, message.dwData);
    Put32(out, uint32_t(message.x));
    Put32(out, uint32_t(message.y));
    Put32(out, uint32_t(message.cx));
    Put32(out, uint32_t(message.cy));
    Put32(out, uint32_t(message.control.size()));
    Put32(out, uint32_t(message.data.size()));
    Put32(out, 0);   // reserved, keeps the header at 48 bytes
    out += message.control;
    out += message.data;
    return out;
}

// Reads at fixed offsets without a length, so h must point to at least 48 bytes. On false, the
// message and the sizes may already be partly filled.
bool DecodeRequestHeader(const uint8_t* h, ChannelMessage& message, size_t& controlSize,
                         size_t& dataSize, std::string& error)
{
    if (Get32(h) != kRequestMagic)
        return Fail(error, "not a channel request");
    if (Get32(h + 4) != kVersion)
        return Fail(error, "unknown channel version");
    uint32_t command = Get32(h + 8);
    // The range test relies on the values 1 to 5 having no gaps; a command added after Click needs
    // the upper bound moved.
    if (command < uint32_t(ChannelCommand::CopyData) || command > uint32_t(ChannelCommand::Click))
        return Fail(error, "unknown channel command");
    message.command = ChannelCommand(command);
    message.dwData = Get64(h + 12);
    message.x = int32_t(Get32(h + 20));
    message.y = int32_t(Get32(h + 24));
    message.cx = int32_t(Get32(h + 28));
    message.cy = int32_t(Get32(h + 32));
    controlSize = Get32(h + 36);
    dataSize = Get32(h + 40);
    if (controlSize > kChannelMaxControl)
        return Fail(error, "control name too long");
    if (dataSize > kChannelMaxData)
        return Fail(error, "message data too long");
    return true;
}

std::string EncodeReply(ChannelStatus status, int64_t result)
{
    std::string out;
    Put32(out, kReplyMagic);
    Put32(out, uint32_t(status));
    Put64(out, uint64_t(result));
    return out;
}

bool DecodeReply(const uint8_t* reply, ChannelStatus& status, int64_t& result)
{
    if (Get32(reply) != kReplyMagic)
        return false;
    uint32_t s = Get32(reply + 4);
    // Checked before either output is written, so a rejected reply leaves status and result as
    // they were.
    if (s > uint32_t(ChannelStatus::NoHandler))
        return false;
    status = ChannelStatus(s);
    result = int64_t(Get64(reply + 8));
    return true;
}
