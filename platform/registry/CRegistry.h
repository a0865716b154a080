// A registry key wrapper with one current key at a time, over one settings file shared by the
// programs: $XDG_CONFIG_HOME/tesvan/registry.ini (else ~/.config/tesvan/registry.ini). Key
// paths keep their backslashes in the programs ("Software\\Tesvan") and become groups of the
// file under the name of their root.
#pragma once

#include <memory>
#include <string>

class wxFileConfig;

enum class HKEY { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };
constexpr HKEY HKEY_CURRENT_USER = HKEY::HKEY_CURRENT_USER;
constexpr HKEY HKEY_LOCAL_MACHINE = HKEY::HKEY_LOCAL_MACHINE;

class CRegistry {
public:
    explicit CRegistry(HKEY root);
    ~CRegistry();

    // Makes an existing key the current one; false when it does not exist.
    bool Open(const std::string& key);
    // True when the key exists (the current key is unchanged).
    bool VerifyKey(const std::string& key);
    // Creates the key when missing and makes it the current one.
    bool CreateKey(const std::string& key);
    // Values of the current key; false when there is no current key or no such value (or,
    // for an int, the value is not a whole number).
    bool Read(const std::string& name, int& value);
    bool Read(const std::string& name, std::string& value);
    // Written to the file at once; false without a current key or when the file cannot be
    // written.
    bool Write(const std::string& name, int value);
    bool Write(const std::string& name, const std::string& value);
    void Close();

    static std::string FilePath();

private:
    std::string GroupOf(const std::string& key) const;
    void Load();
    bool Flush();

    HKEY m_root;
    std::unique_ptr<wxFileConfig> m_pConfig;
    std::string m_strCurrent;   // group of the current key, empty when none
};
