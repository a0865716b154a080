// The byte streams every image reader and writer works on: the abstract PxFile, PxIOFile over
// a C stream and PxMemFile over a growable block of memory.
#pragma once

#include "WinTypes.h"

#include <cstddef>
#include <cstdio>

class PxFile {
public:
    PxFile() = default;
    PxFile(const PxFile&) = delete;
    PxFile& operator=(const PxFile&) = delete;
    virtual ~PxFile() = default;

    virtual bool Close() = 0;
    // Returns the number of whole items read.
    virtual size_t Read(void* buffer, size_t size, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t size, size_t count) = 0;
    // origin: 0 from the start, 1 from the current position, 2 from the end.
    virtual bool Seek(long offset, int origin) = 0;
    virtual long Tell() = 0;
    virtual long Size() = 0;
    virtual bool Flush() = 0;
    virtual bool Eof() = 0;
    virtual long Error() = 0;
    virtual bool PutC(unsigned char c);
    // The byte 0..255, or -1 at the end.
    virtual long GetC() = 0;
    virtual char* GetS(char* string, int n) = 0;
    virtual long Scanf(const char* format, void* output) = 0;
};

// A stream over a C FILE*. A stream handed in by the caller is never closed by the wrapper;
// one opened with Open is.
class PxIOFile : public PxFile {
public:
    explicit PxIOFile(FILE* fp = nullptr);
    ~PxIOFile() override;

    bool Open(const char* filename, const char* mode);
    FILE* GetStream() const { return m_fp; }

    bool Close() override;
    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    bool Seek(long offset, int origin) override;
    long Tell() override;
    long Size() override;
    bool Flush() override;
    bool Eof() override;
    long Error() override;
    bool PutC(unsigned char c) override;
    long GetC() override;
    char* GetS(char* string, int n) override;
    long Scanf(const char* format, void* output) override;

private:
    FILE* m_fp;
    bool m_bCloseFile;
};

// A stream over a block of memory. A block handed in by the caller is read and written in place
// but never reallocated or freed: when a write needs more room the data moves to a new block
// that the stream owns.
class PxMemFile : public PxFile {
public:
    explicit PxMemFile(BYTE* buffer = nullptr, DWORD size = 0);
    ~PxMemFile() override;

    bool Open();
    // With detach the caller takes the block over and frees it with free().
    BYTE* GetBuffer(bool detach = true);

    bool Close() override;
    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    bool Seek(long offset, int origin) override;
    long Tell() override;
    long Size() override;
    bool Flush() override;
    bool Eof() override;
    long Error() override;
    bool PutC(unsigned char c) override;
    long GetC() override;
    char* GetS(char* string, int n) override;
    long Scanf(const char* format, void* output) override;

    // Capacity of the block in bytes (the stream grows it in steps of 64 KB).
    long GetCapacity() const { return m_Edge; }

private:
    bool Alloc(size_t length);

    BYTE* m_pBuffer;
    DWORD m_Size;
    bool m_bFreeOnClose;
    int32_t m_Position;
    int32_t m_Edge;
};
