// The designer's place on the desktop: per-user launcher entries for the designer and the
// template editor, their icons, and the MIME types of the designer's files, written at start so
// the file manager opens a .tvc in the designer.
#pragma once

#include <string>
#include <vector>

namespace ShellFileTypes {

// The type names the designer's own files carry.
inline constexpr const char* kDesignType = "application/x-tesvan-design";      // .tvc
inline constexpr const char* kTemplateType = "application/x-tesvan-template";  // .tvt
inline constexpr const char* kFrameType = "application/x-tesvan-frame";        // .tvk
inline constexpr const char* kDesignerEntry = "tesvan.desktop";
inline constexpr const char* kPupuEntry = "tesvan-pupu.desktop";
inline constexpr const char* kDesignerIcon = "tesvan";
inline constexpr const char* kPupuIcon = "tesvan-pupu";

// $XDG_DATA_HOME, else ~/.local/share; no trailing '/'; empty without either.
std::string DataHome();

std::string MimePackage();
// The designer's entry opens one file given as its argument; empty for a path a launcher
// cannot hold.
std::string DesignerEntry(const std::string& designer);
std::string PupuEntry(const std::string& pupu);
std::string IconSvg(bool pupu);

struct Written {
    bool mime = false;      // the type package changed: the type database is rebuilt
    bool entries = false;   // an entry changed: the entry cache is rebuilt and our defaults set
};
// Writes what differs from the files in place (under `dataHome`); the Pupu entry only when
// the editor exists.
Written WriteFiles(const std::string& dataHome, const std::string& designer, const std::string& pupu);

// The commands that bring the desktop's caches up to date after `written`, as argument lists.
std::vector<std::vector<std::string>> RefreshCommands(const std::string& dataHome, const Written& written);

// Writes the files and runs the refresh commands on a worker, without waiting for them.
void Register(const std::string& designer, const std::string& pupu);

}  // namespace ShellFileTypes
