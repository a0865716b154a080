// Writing a file without risking the old one: the data goes to a temporary file in the target's
// folder, which replaces the target only when every write, the flush and the sync succeeded.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

class CSafeSave {
public:
    // What to do when the target's folder takes no new file but the target itself may be
    // written: refuse, or keep the new bytes in memory and write them over the file at Commit.
    enum class Locked { Refuse, WriteInPlace };

    // A target that is a symbolic link is written through: the temporary file is made beside the
    // file the link names, and the link stays. A target that may not be written (a read-only
    // file, a folder without write permission) is refused here, before anything is written.
    // Our own temporary files that an ended save left in that folder are removed first.
    explicit CSafeSave(const std::string& target, Locked locked = Locked::Refuse);
    ~CSafeSave();   // removes the temporary file unless it was committed
    CSafeSave(const CSafeSave&) = delete;
    CSafeSave& operator=(const CSafeSave&) = delete;

    // False (with the reason in GetLastError) when the target cannot be written.
    bool IsOpen() const { return m_pFile != nullptr; }
    // The stream over the new file: it writes, seeks, tells and reads back as a plain file
    // opened with "w+b" does. Commit closes it.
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
    // Whether the new bytes go over the old file in place (its folder takes no new file).
    bool IsInPlace() const { return m_bInPlace; }

    // Removes the temporary files of saves into the folder that ended before they finished
    // (a killed program): only our own names, only files no running save holds.
    static void RemoveLeftovers(const std::string& folder);

    // A folder of the user's own where every save notes the temporary file it holds (the very
    // file: its device and inode), so that the file of a save that was killed is found again,
    // whatever folder it lies in and however new it is. Unset, only RemoveLeftovers looks.
    static void SetRecordFolder(const std::string& folder);
    // Removes the temporary files noted by saves that ended before they finished, and their
    // notes; a save still running holds its note and is left alone. Every save does this
    // first; a program calls it at start.
    static void RemoveEndedSaves();

private:
    bool Fail(const std::string& what, int err);
    bool OpenTemporary(const std::string& folder, int& err);
    bool OpenInMemory();
    void NoteTemporary();
    void DropNote();
    bool CommitInPlace();
    static ssize_t CookieRead(void* cookie, char* data, size_t size);
    static ssize_t CookieWrite(void* cookie, const char* data, size_t size);
    static int CookieSeek(void* cookie, off64_t* offset, int whence);
    static int CookieClose(void* cookie);

    std::string m_strShownTarget;   // as the caller named it, for messages
    std::string m_strTarget;
    std::string m_strTemp;
    std::string m_strNote;   // the note of the temporary file, held locked while the save runs
    int m_nNoteFd = -1;
    std::string m_strError;
    FILE* m_pFile = nullptr;
    int m_nFd = -1;
    int m_nWriteErrno = 0;
    bool m_bCommitted = false;
    bool m_bInPlace = false;
    std::vector<char> m_memory;   // the new bytes of an in-place save
    size_t m_nMemoryPos = 0;
};
