// The byte form of the template file: little-endian 32-bit integers and strings with the
// length prefixes of the MFC archive (GBK bytes on disk, UTF-8 in the program; a string
// stored as UTF-16LE is read as well). Every length and count is checked against the bytes
// that remain before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CArchiveReader {
public:
    CArchiveReader(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}

    bool ReadInt32(int32_t& value);
    // A count of records each at least `minRecordBytes` long: negative counts and counts the
    // remaining bytes cannot hold are refused.
    bool ReadCount(int32_t& count, size_t minRecordBytes);
    bool ReadString(std::string& utf8);

    size_t Remaining() const { return m_nSize - m_nPos; }
    const std::string& GetLastError() const { return m_strError; }

private:
    bool Fail(const std::string& text);
    bool Take(size_t count, const uint8_t*& bytes);
    bool ReadLength(uint32_t& length, bool& wide);

    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
    std::string m_strError;
};

class CArchiveWriter {
public:
    void WriteInt32(int32_t value);
    // Written as GB18030, the superset of GBK that keeps GBK's bytes for every character GBK
    // has and holds every other character as it is.
    void WriteString(std::string_view utf8);

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    void WriteLength(size_t length);

    std::vector<uint8_t> m_bytes;
};

// Strict conversions; false when a byte sequence is not valid in the source encoding. GBK is
// read as code page 936 has it, widened by GB18030.
bool GbkToUtf8Strict(std::string_view gbk, std::string& utf8);
bool Utf16LeToUtf8Strict(std::string_view utf16, std::string& utf8);
