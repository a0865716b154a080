// A little-endian byte archive for layered files: stores into a growing buffer, loads from a
// buffer with every read checked against the bytes that are left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TvcArchive {
public:
    // A storing archive with an empty buffer.
    TvcArchive();
    // A loading archive over bytes the caller keeps alive.
    TvcArchive(const uint8_t* data, size_t size);

    bool IsStoring() const { return m_bStoring; }
    bool IsLoading() const { return !m_bStoring; }

    // Storing. Numbers are written little-endian whatever the host; floats as their bit pattern.
    void PutU8(uint8_t v);
    void PutU16(uint16_t v);
    void PutU32(uint32_t v);
    void PutI16(int16_t v) { PutU16(uint16_t(v)); }
    void PutI32(int32_t v) { PutU32(uint32_t(v)); }
    void PutF32(float v);
    void PutF64(double v);
    void PutBytes(const void* data, size_t size);
    // A plane of pixels or mask bytes: raw length, compressed length, zlib data.
    bool PutPlane(const uint8_t* data, size_t size);
    const std::vector<uint8_t>& Buffer() const { return m_buffer; }

    // Loading. Each returns false (with the error text set) when the data runs out.
    bool GetU8(uint8_t& v);
    bool GetU16(uint16_t& v);
    bool GetU32(uint32_t& v);
    bool GetI16(int16_t& v);
    bool GetI32(int32_t& v);
    bool GetF32(float& v);
    bool GetF64(double& v);
    bool GetBytes(void* data, size_t size);
    // Checks the next plane's lengths without consuming it: its raw length must be `expected`,
    // its compressed data must lie inside the archive, and the ratio must be one that zlib can
    // produce. The caller allocates only after this answered true.
    bool CheckPlane(size_t expected);
    // Inflates the next plane (checked before) into `out`, exactly `expected` bytes.
    bool GetPlane(uint8_t* out, size_t expected);
    // Passes over the next plane (checked like CheckPlane) without inflating it.
    bool SkipPlane(size_t expected);
    size_t Remaining() const { return m_size - m_pos; }
    const uint8_t* Data() const { return m_pData; }
    size_t Size() const { return m_size; }
    size_t Position() const { return m_pos; }
    void Seek(size_t pos) { m_pos = pos < m_size ? pos : m_size; }

    // Stores the text and returns false: every failure of the serializer goes through here.
    bool Fail(const std::string& text);
    const std::string& GetLastError() const { return m_strError; }

private:
    bool Take(size_t n, const uint8_t*& p);

    bool m_bStoring;
    std::vector<uint8_t> m_buffer;
    const uint8_t* m_pData = nullptr;
    size_t m_size = 0;
    size_t m_pos = 0;
    std::string m_strError;
};
