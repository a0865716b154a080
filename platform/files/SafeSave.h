// Writing a file without risking the old one: the data goes to a temporary file in the target's
// folder, which replaces the target only when every write, the flush and the sync succeeded.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/types.h>

class CSafeSave {
public:
    // A target that is a symbolic link is written through: the temporary file is made beside the
    // file the link names, and the link stays. A target that may not be written (a read-only
    // file, a folder without write permission) is refused here, before anything is written.
    explicit CSafeSave(const std::string& target);
    ~CSafeSave();   // removes the temporary file unless it was committed
    CSafeSave(const CSafeSave&) = delete;
    CSafeSave& operator=(const CSafeSave&) = delete;

    // False (with the reason in GetLastError) when the target cannot be written.
    bool IsOpen() const { return m_pFile != nullptr; }
    // The stream over the temporary file; Commit closes it.
    FILE* Stream() const { return m_pFile; }
    // Writes bytes to the temporary file; false with the reason once a write failed.
    bool Write(const void* data, size_t size);
    // Flushes the stream; false with the reason when a write to the temporary file failed.
    bool CheckStream();
    // Flushes, syncs and closes the temporary file, then renames it over the target, keeping the
    // target's permissions. Any failure keeps the old file and says why.
    bool Commit();
    const std::string& GetLastError() const { return m_strError; }
    // The file that is replaced: the target with its links followed.
    const std::string& TargetPath() const { return m_strTarget; }

private:
    bool Fail(const std::string& what, int err);
    static ssize_t CookieWrite(void* cookie, const char* data, size_t size);
    static int CookieClose(void* cookie);

    std::string m_strShownTarget;   // as the caller named it, for messages
    std::string m_strTarget;
    std::string m_strTemp;
    std::string m_strError;
    FILE* m_pFile = nullptr;
    int m_nFd = -1;
    int m_nWriteErrno = 0;
    bool m_bCommitted = false;
};
