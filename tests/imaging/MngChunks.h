// MNG streams put together in the tests: chunks with their check sums, put into a stream that
// ImageMagick wrote, and its pictures' PNG datastreams taken apart.
#pragma once

#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

namespace mngkit {

using Bytes = std::vector<unsigned char>;

inline Bytes Chunk(const char* type, const Bytes& data)
{
    Bytes c(12 + data.size());
    for (int i = 0; i < 4; ++i)
        c[i] = (unsigned char)(data.size() >> (24 - 8 * i));
    std::memcpy(c.data() + 4, type, 4);
    if (!data.empty())
        std::memcpy(c.data() + 8, data.data(), data.size());
    const uLong crc = crc32(crc32(0, nullptr, 0), c.data() + 4, uInt(4 + data.size()));
    for (int i = 0; i < 4; ++i)
        c[8 + data.size() + i] = (unsigned char)(crc >> (24 - 8 * i));
    return c;
}

// Where each chunk of the stream starts, after the 8 bytes of the signature.
inline std::vector<size_t> ChunkStarts(const Bytes& stream)
{
    std::vector<size_t> starts;
    for (size_t at = 8; at + 12 <= stream.size();) {
        starts.push_back(at);
        const size_t length = size_t(stream[at]) << 24 | size_t(stream[at + 1]) << 16 | size_t(stream[at + 2]) << 8 |
                              stream[at + 3];
        at += 12 + length;
    }
    return starts;
}

inline bool IsType(const Bytes& stream, size_t chunk, const char* type)
{
    return std::memcmp(stream.data() + chunk + 4, type, 4) == 0;
}

// Puts the chunk before the first chunk of the type; false when the stream has none.
inline bool PutBefore(Bytes& stream, const char* type, const Bytes& chunk)
{
    for (size_t at : ChunkStarts(stream))
        if (IsType(stream, at, type)) {
            stream.insert(stream.begin() + long(at), chunk.begin(), chunk.end());
            return true;
        }
    return false;
}

// Puts the chunk before every IHDR, or after it; the number of pictures it went with.
inline size_t PutWithEveryPicture(Bytes& stream, const Bytes& chunk, bool after)
{
    const std::vector<size_t> starts = ChunkStarts(stream);
    size_t put = 0;
    for (auto it = starts.rbegin(); it != starts.rend(); ++it)
        if (IsType(stream, *it, "IHDR")) {
            const size_t at = after ? *it + 8 + 13 + 4 : *it;
            stream.insert(stream.begin() + long(at), chunk.begin(), chunk.end());
            ++put;
        }
    return put;
}

// A stream taken apart: what comes before the first picture (signature and header chunks), each
// picture's datastream (IHDR ... IEND), and what follows the last (MEND).
struct Parts {
    Bytes head;
    std::vector<Bytes> pictures;
    Bytes tail;
};

inline Parts TakeApart(const Bytes& stream)
{
    Parts parts;
    const std::vector<size_t> starts = ChunkStarts(stream);
    size_t begin = 0, headEnd = 0, tailBegin = stream.size();
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : stream.size();
        if (IsType(stream, starts[i], "IHDR")) {
            begin = starts[i];
            if (parts.pictures.empty())
                headEnd = begin;
        } else if (IsType(stream, starts[i], "IEND")) {
            parts.pictures.emplace_back(stream.begin() + long(begin), stream.begin() + long(end));
            tailBegin = end;
        }
    }
    parts.head.assign(stream.begin(), stream.begin() + long(headEnd));
    parts.tail.assign(stream.begin() + long(tailBegin), stream.end());
    return parts;
}

}  // namespace mngkit
