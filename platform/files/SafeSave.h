// Writing a file without risking the old one: the data goes to a temporary file in the target's
// folder, which replaces the target only when writing succeeded.
#pragma once

#include <string>

class CSafeSave {
public:
    explicit CSafeSave(const std::string& target);
    ~CSafeSave();   // removes the temporary file unless it was committed
    CSafeSave(const CSafeSave&) = delete;
    CSafeSave& operator=(const CSafeSave&) = delete;

    // False (with the reason in GetLastError) when no temporary file could be made.
    bool IsOpen() const { return !m_strTemp.empty(); }
    const std::string& TempPath() const { return m_strTemp; }
    // Renames the written temporary file over the target, keeping the target's permissions.
    bool Commit();
    const std::string& GetLastError() const { return m_strError; }

private:
    std::string m_strTarget;
    std::string m_strTemp;
    std::string m_strError;
    bool m_bCommitted = false;
};
