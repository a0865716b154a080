// Reading and writing the archive's integers and strings.
#include "TemplateArchive.h"

#include "PageCharset.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// One iconv conversion of a whole text; false on an invalid or incomplete sequence.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out)
{
    out.clear();
    if (in.empty())
        return true;
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return false;
    std::string buffer(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == size_t(-1) || srcLeft != 0)
        return false;
    buffer.resize(buffer.size() - dstLeft);
    out = std::move(buffer);
    return true;
}

} // namespace

// GBK as code page 936 has it (0x80 is the euro sign), widened by GB18030, which also maps
// the user-defined areas (0xAAA1 and the like, to private-use characters) and its four-byte
// sequences: a template holding such bytes opens and keeps them.
bool GbkToUtf8Strict(std::string_view gbk, std::string& utf8)
{
    if (Convert("UTF-8", "GBK", gbk, utf8) || Convert("UTF-8", "GB18030", gbk, utf8))
        return true;
    std::string out, piece;
    for (size_t i = 0; i < gbk.size();) {
        auto byte = [&](size_t k) { return i + k < gbk.size() ? static_cast<unsigned char>(gbk[i + k]) : 0u; };
        size_t n = byte(0) < 0x81 || byte(0) == 0xFF ? 1 : byte(1) >= 0x30 && byte(1) <= 0x39 ? 4 : 2;
        std::string_view seq = gbk.substr(i, n);
        if (seq.size() != n || !(Convert("UTF-8", "GBK", seq, piece) || Convert("UTF-8", "GB18030", seq, piece)))
            return false;
        out += piece;
        i += n;
    }
    utf8 = std::move(out);
    return true;
}

bool Utf16LeToUtf8Strict(std::string_view utf16, std::string& utf8)
{
    return Convert("UTF-8", "UTF-16LE", utf16, utf8);
}

bool CArchiveReader::Fail(const std::string& text)
{
    if (m_strError.empty())
        m_strError = text;
    return false;
}

bool CArchiveReader::Take(size_t count, const uint8_t*& bytes)
{
    if (count > Remaining())
        return Fail("文件不完整，提前结束");
    bytes = m_pData + m_nPos;
    m_nPos += count;
    return true;
}

bool CArchiveReader::ReadInt32(int32_t& value)
{
    const uint8_t* p;
    if (!Take(4, p))
        return false;
    value = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    return true;
}

bool CArchiveReader::ReadCount(int32_t& count, size_t minRecordBytes)
{
    if (!ReadInt32(count))
        return false;
    if (count < 0)
        return Fail("记录数为负数");
    if (minRecordBytes && size_t(count) > Remaining() / minRecordBytes)
        return Fail("记录数超出了文件的大小");
    return true;
}

// One byte below 0xFF; else 0xFF and 16 bits below 0xFFFE; 0xFFFE after 0xFF marks a UTF-16
// string whose length follows in the same scheme; 0xFFFF is followed by 32 bits.
bool CArchiveReader::ReadLength(uint32_t& length, bool& wide)
{
    const uint8_t* p;
    uint32_t word = 0;
    bool escaped = false;
    // A byte below 0xFF, else the 16 bits after the 0xFF.
    auto byteOrWord = [&] {
        if (!Take(1, p))
            return false;
        escaped = p[0] == 0xFF;
        if (!escaped) {
            word = p[0];
            return true;
        }
        if (!Take(2, p))
            return false;
        word = uint32_t(p[0]) | uint32_t(p[1]) << 8;
        return true;
    };
    wide = false;
    if (!byteOrWord())
        return false;
    if (escaped && word == 0xFFFE) {
        wide = true;
        if (!byteOrWord())
            return false;
        if (escaped && word == 0xFFFE)
            return Fail("字符串标记重复");
    }
    if (word < 0xFFFF) {
        length = word;
        return true;
    }
    if (!Take(4, p))
        return false;
    length = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return true;
}

bool CArchiveReader::ReadString(std::string& utf8)
{
    uint32_t length = 0;
    bool wide = false;
    if (!ReadLength(length, wide))
        return false;
    size_t bytes = wide ? size_t(length) * 2 : size_t(length);
    if (bytes > Remaining())
        return Fail("字符串长度超出了文件的其余部分");
    const uint8_t* p;
    Take(bytes, p);
    std::string_view raw(reinterpret_cast<const char*>(p), bytes);
    bool ok = wide ? Utf16LeToUtf8Strict(raw, utf8) : GbkToUtf8Strict(raw, utf8);
    return ok || Fail(wide ? "UTF-16 字符串无效" : "字符串不是有效的 GBK 编码");
}

void CArchiveWriter::WriteInt32(int32_t value)
{
    uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; i++)
        m_bytes.push_back(uint8_t(v >> (8 * i)));
}

void CArchiveWriter::WriteLength(size_t length)
{
    if (length < 0xFF) {
        m_bytes.push_back(uint8_t(length));
        return;
    }
    m_bytes.push_back(0xFF);
    if (length < 0xFFFE) {
        m_bytes.push_back(uint8_t(length));
        m_bytes.push_back(uint8_t(length >> 8));
        return;
    }
    m_bytes.push_back(0xFF);
    m_bytes.push_back(0xFF);
    WriteInt32(int32_t(uint32_t(length)));
}

void CArchiveWriter::WriteString(std::string_view utf8)
{
    std::string gbk = PageCharset::Encode(utf8, "GB18030");
    WriteLength(gbk.size());
    m_bytes.insert(m_bytes.end(), gbk.begin(), gbk.end());
}
