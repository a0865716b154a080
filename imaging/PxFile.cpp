// PxFile, PxIOFile and PxMemFile.
#include "PxFile.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
// Implements the byte streams that the image readers and writers work on, one over a C FILE* and
// one over memory. The memory stream keeps a position, the number of bytes stored and the block's
// capacity: reads stop at the stored size, while writes call Alloc when they pass the capacity.
// The position may lie beyond the stored size, and the next write then fills the gap. In both
// streams a flag records whether the stream owns what it works on, and Close releases only what is
// owned.
constexpr int32_t kGrowStep = 65536;
}

bool PxFile::PutC(unsigned char c)
{
    return Write(&c, 1, 1) == 1;
}

// ---- PxIOFile ----

PxIOFile::PxIOFile(FILE* fp) : m_fp(fp), m_bCloseFile(fp == nullptr) {}

PxIOFile::~PxIOFile()
{
    Close();
}

bool PxIOFile::Open(const char* filename, const char* mode)
{
    // Refuses while a stream is held, which would otherwise be lost without being closed.
    if (m_fp)
        return false;
    m_fp = fopen(filename, mode);
    if (!m_fp)
        return false;
    m_bCloseFile = true;
    return true;
}

bool PxIOFile::Close()
{
    if (!m_fp || !m_bCloseFile)
        return true;
    int rc = fclose(m_fp);
    // The FILE is gone even when fclose reports a failed last write, so the pointer is dropped
    // before the result is returned.
    m_fp = nullptr;
    return rc == 0;
}

size_t PxIOFile::Read(void* buffer, size_t size, size_t count)
{
    return m_fp ? fread(buffer, size, count, m_fp) : 0;
}

size_t PxIOFile::Write(const void* buffer, size_t size, size_t count)
{
    return m_fp ? fwrite(buffer, size, count, m_fp) : 0;
}

bool PxIOFile::Seek(long offset, int origin)
{
    return m_fp && fseek(m_fp, offset, origin) == 0;
}

long PxIOFile::Tell()
{
    return m_fp ? ftell(m_fp) : 0;
}

long PxIOFile::Size()
{
    if (!m_fp)
        return -1;
    // The size is found by going to the end and back, so the stream must be seekable.
    long pos = ftell(m_fp);
    fseek(m_fp, 0, SEEK_END);
    long size = ftell(m_fp);
    fseek(m_fp, pos, SEEK_SET);
    return size;
}

bool PxIOFile::Flush()
{
    return m_fp && fflush(m_fp) == 0;
}

bool PxIOFile::Eof()
{
    // Turns true only after a read has run past the end, whereas PxMemFile::Eof is already true
    // when the position reaches the size.
    return m_fp ? feof(m_fp) != 0 : true;
}

long PxIOFile::Error()
{
    return m_fp ? ferror(m_fp) : -1;
}

bool PxIOFile::PutC(unsigned char c)
{
    return m_fp && fputc(c, m_fp) == c;
}

long PxIOFile::GetC()
{
    return m_fp ? getc(m_fp) : -1;
}

char* PxIOFile::GetS(char* string, int n)
{
    return m_fp ? fgets(string, n, m_fp) : nullptr;
}

long PxIOFile::Scanf(const char* format, void* output)
{
    // There is one output pointer, so the format may store only one value.
    return m_fp ? fscanf(m_fp, format, output) : -1;
}

// ---- PxMemFile ----

PxMemFile::PxMemFile(BYTE* buffer, DWORD size)
    : m_pBuffer(buffer), m_Size(size), m_bFreeOnClose(buffer == nullptr), m_Position(0),
      m_Edge(int32_t(size > DWORD(INT32_MAX) ? INT32_MAX : size))
{
    // Positions are 32-bit signed numbers, so bytes past that range are left out of the stream.
    if (m_Size > DWORD(INT32_MAX))
        m_Size = INT32_MAX;
}

PxMemFile::~PxMemFile()
{
    Close();
}

bool PxMemFile::Open()
{
    if (m_pBuffer)
        return false;
    // The one byte only gives a non-null pointer, which marks the stream as open; the capacity
    // stays 0, so the first write allocates properly.
    m_pBuffer = static_cast<BYTE*>(malloc(1));
    m_Size = 0;
    m_Position = 0;
    m_Edge = 0;
    m_bFreeOnClose = true;
    return m_pBuffer != nullptr;
}

BYTE* PxMemFile::GetBuffer(bool detach)
{
    // Detaching is the default, so a caller that only wants to look must pass false. The stream
    // goes on using a detached block, and moves to a new one when it has to grow.
    if (detach)
        m_bFreeOnClose = false;
    return m_pBuffer;
}

bool PxMemFile::Close()
{
    if (m_pBuffer && m_bFreeOnClose) {
        free(m_pBuffer);
        m_pBuffer = nullptr;
        m_Size = 0;
    }
    return true;
}

// Makes room for `length` bytes. The new capacity is the length rounded down to 64 KB plus
// 64 KB. A caller's block is copied into a new one rather than reallocated.
bool PxMemFile::Alloc(size_t length)
{
    if (length <= size_t(m_Edge))
        return m_pBuffer != nullptr;
    // Keeps the rounded-up capacity within the range of m_Edge.
    if (length > size_t(INT32_MAX) - kGrowStep)
        return false;
    // 100 bytes give 65536, and exactly 65536 give 131072.
    size_t capacity = (length / kGrowStep) * kGrowStep + kGrowStep;
    BYTE* grown;
    if (!m_pBuffer || m_bFreeOnClose) {
        // On failure realloc leaves the old block valid, so m_pBuffer is replaced only after the
        // check below.
        grown = static_cast<BYTE*>(realloc(m_pBuffer, capacity));
    } else {
        grown = static_cast<BYTE*>(malloc(capacity));
        if (grown)
            memcpy(grown, m_pBuffer, m_Size);
    }
    if (!grown)
        return false;
    m_pBuffer = grown;
    m_bFreeOnClose = true;
    m_Edge = int32_t(capacity);
    return true;
}

size_t PxMemFile::Read(void* buffer, size_t size, size_t count)
{
    if (!buffer || !m_pBuffer || size == 0 || count == 0)
        return 0;
    if (DWORD(m_Position) >= m_Size)
        return 0;
    if (count > SIZE_MAX / size)
        count = SIZE_MAX / size;
    size_t wanted = size * count;
    size_t left = m_Size - DWORD(m_Position);
    size_t n = wanted < left ? wanted : left;
    memcpy(buffer, m_pBuffer + m_Position, n);
    m_Position += int32_t(n);
    // A cut-off last item is still copied and passed over but not counted: with 10 bytes left, 3
    // items of 4 bytes copy 10 bytes and return 2.
    return n / size;
}

// Writes everything or nothing: the result is count or 0.
size_t PxMemFile::Write(const void* buffer, size_t size, size_t count)
{
    if (!m_pBuffer || !buffer || size == 0 || count == 0)
        return 0;
    if (count > size_t(INT32_MAX) / size)
        return 0;
    size_t n = size * count;
    size_t end = size_t(m_Position) + n;
    if (end > size_t(INT32_MAX))
        return 0;
    if (end > size_t(m_Edge) && !Alloc(end))
        return 0;
    // Bytes between the old end and a write position beyond it read as zeros.
    if (DWORD(m_Position) > m_Size)
        memset(m_pBuffer + m_Size, 0, DWORD(m_Position) - m_Size);
    memcpy(m_pBuffer + m_Position, buffer, n);
    m_Position = int32_t(end);
    if (DWORD(m_Position) > m_Size)
        m_Size = DWORD(m_Position);
    return count;
}

bool PxMemFile::Seek(long offset, int origin)
{
    if (!m_pBuffer)
        return false;
    long long base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = m_Position; break;
    case 2: base = m_Size; break;
    default: return false;
    }
    // Targets outside the range are clamped, not refused: 100 bytes back from the end of a 40-byte
    // stream lands at 0. Going past the end is allowed and does not change the size.
    long long pos = base + offset;
    if (pos < 0)
        pos = 0;
    if (pos > INT32_MAX)
        pos = INT32_MAX;
    m_Position = int32_t(pos);
    return true;
}

long PxMemFile::Tell()
{
    return m_pBuffer ? m_Position : -1;
}

long PxMemFile::Size()
{
    return m_pBuffer ? long(m_Size) : -1;
}

bool PxMemFile::Flush()
{
    return m_pBuffer != nullptr;
}

bool PxMemFile::Eof()
{
    return m_pBuffer ? DWORD(m_Position) >= m_Size : true;
}

long PxMemFile::Error()
{
    if (!m_pBuffer)
        return -1;
    // A position beyond the stored bytes is the one state reported as an error.
    return DWORD(m_Position) > m_Size ? 1 : 0;
}

bool PxMemFile::PutC(unsigned char c)
{
    if (!m_pBuffer)
        return false;
    // Alloc refuses lengths near the 32-bit limit, so the position cannot overflow below.
    if (m_Position >= m_Edge && !Alloc(size_t(m_Position) + 1))
        return false;
    if (DWORD(m_Position) > m_Size)
        memset(m_pBuffer + m_Size, 0, DWORD(m_Position) - m_Size);
    m_pBuffer[m_Position++] = c;
    if (DWORD(m_Position) > m_Size)
        m_Size = DWORD(m_Position);
    return true;
}

long PxMemFile::GetC()
{
    if (Eof())
        return -1;
    return m_pBuffer[m_Position++];
}

char* PxMemFile::GetS(char* string, int n)
{
    if (!string || n < 1)
        return nullptr;
    int stored = 0;
    while (stored < n - 1) {
        long c = GetC();
        // If the data ends before a newline or a full buffer the result is null and the string has
        // no closing zero, so callers must go by the result.
        if (c == -1)
            return nullptr;
        string[stored++] = char(c);
        if (c == '\n')
            break;
    }
    string[stored] = 0;
    return string;
}

long PxMemFile::Scanf(const char*, void*)
{
    return 0;
}
