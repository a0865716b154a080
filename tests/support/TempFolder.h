// A fresh folder for a test's files, removed with everything in it when the object goes.
#pragma once

#include <string>

class TempFolder {
public:
    // Made under the system's temporary folder, its name starting with the prefix.
    explicit TempFolder(const std::string& prefix = "tesvan-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Empty when no folder could be made.
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};
