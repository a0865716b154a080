// PxByteSource: a small read-ahead buffer over a PxFile for the byte-at-a-time decoders
// (run lengths, text headers, bit packing).
#pragma once

#include "PxFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class PxByteSource {
public:
    explicit PxByteSource(PxFile* file) : m_file(file) {}
    PxByteSource(const PxByteSource&) = delete;
    PxByteSource& operator=(const PxByteSource&) = delete;

    // The next byte 0..255, or -1 at the end of the stream.
    int Get()
    {
        if (m_pos == m_len && !Refill())
            return -1;
        return m_buf[m_pos++];
    }

    // Copies up to n bytes; returns how many were there.
    size_t Read(void* dst, size_t n)
    {
        BYTE* out = static_cast<BYTE*>(dst);
        size_t done = 0;
        while (done < n) {
            if (m_pos == m_len && !Refill())
                break;
            const size_t take = (m_len - m_pos < n - done) ? m_len - m_pos : n - done;
            memcpy(out + done, m_buf + m_pos, take);
            m_pos += take;
            done += take;
        }
        return done;
    }

    // Skips n bytes; false when the stream ends first.
    bool Skip(size_t n)
    {
        while (n > 0) {
            if (m_pos == m_len && !Refill())
                return false;
            const size_t take = (m_len - m_pos < n) ? m_len - m_pos : n;
            m_pos += take;
            n -= take;
        }
        return true;
    }

    // Steps back over the last byte read by Get (only the one just read).
    void Unget()
    {
        if (m_pos > 0)
            --m_pos;
    }

private:
    bool Refill()
    {
        m_len = m_file->Read(m_buf, 1, sizeof(m_buf));
        m_pos = 0;
        return m_len > 0;
    }

    PxFile* m_file;
    BYTE m_buf[16384];
    size_t m_pos = 0;
    size_t m_len = 0;
};

// Reads the decimal number whose first byte c has been read already and leaves the byte after
// it in c; false when c is no digit or the number does not fit 32 bits.
inline bool ReadDecimal(PxByteSource& in, int& c, uint32_t& value)
{
    if (c < '0' || c > '9')
        return false;
    uint64_t v = 0;
    while (c >= '0' && c <= '9') {
        v = v * 10 + uint64_t(c - '0');
        if (v > 0xFFFFFFFFu)
            return false;
        c = in.Get();
    }
    value = uint32_t(v);
    return true;
}
