// Little-endian fields of enhanced-metafile records, read from any alignment.
#pragma once

#include <cstdint>
#include <cstring>

namespace emfrec {

inline int32_t I32(const unsigned char* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint32_t U32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline int16_t I16(const unsigned char* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline uint16_t U16(const unsigned char* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

}  // namespace emfrec
