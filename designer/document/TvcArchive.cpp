// Little-endian storing and loading of numbers and zlib-compressed planes for layered files.
#include "TvcArchive.h"

#include <cstring>
#include <zlib.h>

namespace {

// Deflate never expands data by more than about 1032 times; a plane that claims more is forged.
constexpr uint64_t kMaxInflateRatio = 1040;
constexpr uint64_t kInflateSlack = 1024;

}  // namespace

TvcArchive::TvcArchive() : m_bStoring(true) {}

// Null data counts as zero bytes, so the first read fails as truncated and the pointer is never
// followed.
TvcArchive::TvcArchive(const uint8_t* data, size_t size)
    : m_bStoring(false), m_pData(data), m_size(data ? size : 0)
{
}

// Only the first text is kept: an outer caller that fails in turn cannot hide the original cause.
bool TvcArchive::Fail(const std::string& text)
{
    if (m_strError.empty())
        m_strError = text;
    return false;
}

void TvcArchive::PutU8(uint8_t v)
{
    m_buffer.push_back(v);
}

void TvcArchive::PutU16(uint16_t v)
{
    PutU8(uint8_t(v));
    PutU8(uint8_t(v >> 8));
}

void TvcArchive::PutU32(uint32_t v)
{
    PutU16(uint16_t(v));
    PutU16(uint16_t(v >> 16));
}

void TvcArchive::PutF32(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(bits);
}

void TvcArchive::PutF64(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    PutU32(uint32_t(bits));
    PutU32(uint32_t(bits >> 32));
}

void TvcArchive::PutBytes(const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_buffer.insert(m_buffer.end(), p, p + size);
}

// An empty plane is two zero lengths with no zlib data, the form CheckPlane expects for it.
bool TvcArchive::PutPlane(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return Fail("plane too large");
    if (size == 0) {
        PutU32(0);
        PutU32(0);
        return true;
    }
    // compressBound gives the worst case, so the buffer cannot be too small. compress2 takes that
    // capacity in packed and replaces it with the length really used.
    uLongf packed = compressBound(uLong(size));
    std::vector<uint8_t> out(packed);
    if (compress2(out.data(), &packed, data, uLong(size), Z_DEFAULT_COMPRESSION) != Z_OK)
        return Fail("compression failed");
    PutU32(uint32_t(size));
    PutU32(uint32_t(packed));
    PutBytes(out.data(), packed);
    return true;
}

// Compares n with what is left instead of adding it to m_pos, so a huge n cannot wrap around. The
// position moves only on success, and p points into the caller's buffer, not at a copy.
bool TvcArchive::Take(size_t n, const uint8_t*& p)
{
    if (n > Remaining())
        return Fail("file is truncated");
    p = m_pData + m_pos;
    m_pos += n;
    return true;
}

bool TvcArchive::GetU8(uint8_t& v)
{
    const uint8_t* p;
    if (!Take(1, p))
        return false;
    v = p[0];
    return true;
}

bool TvcArchive::GetU16(uint16_t& v)
{
    const uint8_t* p;
    if (!Take(2, p))
        return false;
    v = uint16_t(p[0] | (p[1] << 8));
    return true;
}

bool TvcArchive::GetU32(uint32_t& v)
{
    const uint8_t* p;
    if (!Take(4, p))
        return false;
    // Each byte is widened before its shift, because a plain byte would become a signed int and a
    // top byte of 0x80 or more would run into its sign bit.
    v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return true;
}

bool TvcArchive::GetI16(int16_t& v)
{
    uint16_t u;
    if (!GetU16(u))
        return false;
    v = int16_t(u);
    return true;
}

bool TvcArchive::GetI32(int32_t& v)
{
    uint32_t u;
    if (!GetU32(u))
        return false;
    v = int32_t(u);
    return true;
}

bool TvcArchive::GetF32(float& v)
{
    uint32_t bits;
    if (!GetU32(bits))
        return false;
    std::memcpy(&v, &bits, 4);
    return true;
}

bool TvcArchive::GetF64(double& v)
{
    uint32_t lo, hi;
    if (!GetU32(lo) || !GetU32(hi))
        return false;
    // The low half comes first in the file, as PutF64 writes it.
    uint64_t bits = (uint64_t(hi) << 32) | lo;
    std::memcpy(&v, &bits, 8);
    return true;
}

bool TvcArchive::GetBytes(void* data, size_t size)
{
    const uint8_t* p;
    if (!Take(size, p))
        return false;
    if (size)
        std::memcpy(data, p, size);
    return true;
}

bool TvcArchive::CheckPlane(size_t expected)
{
    size_t start = m_pos;
    uint32_t raw, packed;
    bool ok = GetU32(raw) && GetU32(packed);
    // Goes back to the first length even when a read failed, so GetPlane and SkipPlane can read
    // both lengths again.
    m_pos = start;
    if (!ok)
        return false;
    if (raw != expected)
        return Fail("plane size does not match the picture");
    // Both lengths were read a moment ago, so at least 8 bytes remain and the subtraction cannot
    // wrap.
    if (packed > Remaining() - 8)
        return Fail("file is truncated");
    if ((raw == 0) != (packed == 0))
        return Fail("plane data is corrupt");
    // With 10 packed bytes a plane may claim at most 10 * 1040 + 1024 = 11424 raw bytes. The
    // product is made in 64 bits so it cannot overflow.
    if (uint64_t(raw) > uint64_t(packed) * kMaxInflateRatio + kInflateSlack)
        return Fail("plane data is corrupt");
    return true;
}

bool TvcArchive::SkipPlane(size_t expected)
{
    if (!CheckPlane(expected))
        return false;
    // These two reads cannot fail, since CheckPlane has just made them.
    uint32_t raw, packed;
    GetU32(raw);
    GetU32(packed);
    const uint8_t* p;
    return Take(packed, p);
}

bool TvcArchive::GetPlane(uint8_t* out, size_t expected)
{
    if (!CheckPlane(expected))
        return false;
    uint32_t raw, packed;
    GetU32(raw);
    GetU32(packed);
    const uint8_t* p;
    if (!Take(packed, p))
        return false;
    if (expected == 0)
        return true;
    // Both lengths go in as limits and come back as what was written and consumed, so a stream
    // that ends early or leaves packed bytes over is refused as well.
    uLongf size = uLongf(expected);
    uLong used = packed;
    int rc = uncompress2(out, &size, p, &used);
    if (rc != Z_OK || size != expected || used != packed)
        return Fail("plane data is corrupt");
    return true;
}
