// The registry stand-in over wxFileConfig.
#include "CRegistry.h"

#include <cstdlib>

#include <wx/fileconf.h>
#include <wx/filename.h>

namespace {

// Keys are written by the programs themselves, but a '/' or ".." would still change which
// group is meant: such parts are dropped.
std::string CleanKeyPath(const std::string& key)
{
    std::string path;
    size_t start = 0;
    // The <= allows a last pass at the end of the key, where the part is empty and skipped.
    // Leading, doubled and trailing backslashes vanish the same way: "Software\\\\Tesvan\\" and
    // "Software\\Tesvan" both give "/Software/Tesvan".
    while (start <= key.size()) {
        size_t end = key.find('\\', start);
        if (end == std::string::npos)
            end = key.size();
        std::string part = key.substr(start, end - start);
        if (!part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos)
            path += "/" + part;
        start = end + 1;
    }
    return path;
}

wxString Utf8(const std::string& text)
{
    return wxString::FromUTF8(text);
}

} // namespace

// Nothing is read here; Read and Write return false until Open or CreateKey has succeeded.
CRegistry::CRegistry(HKEY root) : m_root(root)
{
}

// Defined here because unique_ptr needs the complete wxFileConfig to delete it, and the header
// only declares that class.
CRegistry::~CRegistry() = default;

// A relative XDG_CONFIG_HOME is ignored in favour of HOME, and without HOME the file goes under
// /tmp.
std::string CRegistry::FilePath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/')
        return std::string(config) + "/tesvan/registry.ini";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/tesvan/registry.ini";
}

// The leading slash makes the path absolute for wxFileConfig, e.g.
// "/HKEY_CURRENT_USER/Software/Tesvan". An empty key gives the root's own group.
std::string CRegistry::GroupOf(const std::string& key) const
{
    const char* root = m_root == HKEY_LOCAL_MACHINE ? "/HKEY_LOCAL_MACHINE" : "/HKEY_CURRENT_USER";
    return root + CleanKeyPath(key);
}

// Reads the file afresh, so values another program wrote since are seen.
void CRegistry::Load()
{
    m_pConfig = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, Utf8(FilePath()),
                                               wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
}

// The folder has to exist before the file can be written, so it is made first, open to the user
// only. A failure to make it shows in the result of the flush. Load must have run before.
bool CRegistry::Flush()
{
    wxFileName::Mkdir(wxFileName(Utf8(FilePath())).GetPath(), 0700, wxPATH_MKDIR_FULL);
    return m_pConfig->Flush();
}

// On failure the earlier current key stays current, though its values now come from the file as
// just reloaded.
bool CRegistry::Open(const std::string& key)
{
    if (!VerifyKey(key))
        return false;
    m_strCurrent = GroupOf(key);
    return true;
}

// Load replaces the whole configuration, so later reads of the current key also see the file as it
// is now.
bool CRegistry::VerifyKey(const std::string& key)
{
    Load();
    return m_pConfig->HasGroup(Utf8(GroupOf(key)));
}

bool CRegistry::CreateKey(const std::string& key)
{
    Load();
    std::string group = GroupOf(key);
    if (!m_pConfig->HasGroup(Utf8(group))) {
        // An empty group is not kept by the file, so a key remembers itself by a marker.
        m_pConfig->Write(Utf8(group + "/.key"), 1L);
        // When the marker cannot be saved, the current key stays what it was.
        if (!Flush())
            return false;
    }
    m_strCurrent = group;
    return true;
}

// Looks in the copy made by the last Load, not in the file again. `value` is left untouched when
// the result is false, so a caller can preset a default.
bool CRegistry::Read(const std::string& name, int& value)
{
    if (m_strCurrent.empty() || !m_pConfig)
        return false;
    long v = 0;
    if (!m_pConfig->Read(Utf8(m_strCurrent + "/" + name), &v))
        return false;
    value = int(v);
    return true;
}

bool CRegistry::Read(const std::string& name, std::string& value)
{
    if (m_strCurrent.empty() || !m_pConfig)
        return false;
    wxString text;
    if (!m_pConfig->Read(Utf8(m_strCurrent + "/" + name), &text))
        return false;
    value = text.utf8_string();
    return true;
}

bool CRegistry::Write(const std::string& name, int value)
{
    if (m_strCurrent.empty() || !m_pConfig)
        return false;
    // The cast picks the overload for long, the type the int Read asks for.
    m_pConfig->Write(Utf8(m_strCurrent + "/" + name), long(value));
    return Flush();
}

bool CRegistry::Write(const std::string& name, const std::string& value)
{
    if (m_strCurrent.empty() || !m_pConfig)
        return false;
    m_pConfig->Write(Utf8(m_strCurrent + "/" + name), Utf8(value));
    return Flush();
}

// Dropping both the group and the configuration makes Read and Write return false until a key is
// opened again.
void CRegistry::Close()
{
    m_strCurrent.clear();
    m_pConfig.reset();
}
