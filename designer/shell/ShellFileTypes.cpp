// Writing the designer's launcher entries, icons and file types into the user's data folder.
#include "ShellFileTypes.h"

#include "DesktopShortcut.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ShellFileTypes {

namespace {

// The picture types the designer opens, as the desktop names them.
constexpr const char* kPictureTypes[] = {
    "image/bmp", "image/x-bmp", "image/jpeg", "image/gif", "image/png", "image/x-icon",
    "image/vnd.microsoft.icon", "image/tiff", "image/x-tga", "image/x-pcx", "image/vnd.wap.wbmp",
    "image/wmf", "image/x-wmf", "image/emf", "image/jp2", "image/jpx", "image/x-jp2-codestream",
    "image/x-portable-anymap", "image/x-portable-graymap", "image/x-portable-pixmap",
    "image/x-cmu-raster", "video/x-mng", "image/x-mng",
};

// Reads the bytes unchanged, so the comparison in WriteIfChanged is exact. A file that cannot be
// opened reads as empty, which differs from the text to be written and so leads to a rewrite.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes `text` at `path` unless it already holds it; true when the file changed.
bool WriteIfChanged(const std::string& path, const std::string& text)
{
    // Errors are collected in ec instead of thrown: a folder that cannot be made shows up below as
    // a stream that does not open, and the result is false.
    std::error_code ec;
    if (fs::is_regular_file(path, ec) && ReadAll(path) == text)
        return false;
    fs::create_directories(fs::path(path).parent_path(), ec);
    // The text goes to a temporary file in the same folder and is then renamed over the target, so
    // a reader sees the old file or the new one, never half of one. The process number keeps two
    // starts from sharing a temporary file.
    const std::string temp = path + ".tmp-" + std::to_string(getpid());
    {
        // The inner block closes the stream before the rename. The flush brings a write error to
        // light while the old file is still in place, and it fails too when the file was never
        // opened.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            return fs::remove(temp, ec), false;
    }
    fs::rename(temp, path, ec);
    if (ec)
        fs::remove(temp, ec);
    return !ec;
}

// Builds one type element of the package. Nothing is escaped here, so the arguments must hold no
// XML special characters; MimePackage passes only fixed texts.
std::string MimeType(const char* type, const char* glob, const char* english, const char* chinese, const char* icon)
{
    std::string text = std::string("  <mime-type type=\"") + type + "\">\n";
    text += std::string("    <comment>") + english + "</comment>\n";
    text += std::string("    <comment xml:lang=\"zh_CN\">") + chinese + "</comment>\n";
    text += std::string("    <icon name=\"") + icon + "\"/>\n";
    text += std::string("    <glob pattern=\"") + glob + "\"/>\n";
    return text + "  </mime-type>\n";
}

}  // namespace

std::string DataHome()
{
    // A relative XDG_DATA_HOME is passed over as if unset, as the base directory specification
    // asks. With HOME=/home/u the result is then /home/u/.local/share.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return data;
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.local/share" : std::string();
}

std::string MimePackage()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        + MimeType(kDesignType, "*.tvc", "Tesvan design", "绘绘设计文件", kDesignerIcon)
        + MimeType(kTemplateType, "*.tvt", "Tesvan template", "绘绘模板", kDesignerIcon)
        + MimeType(kFrameType, "*.tvk", "Tesvan frame", "绘绘相框", kDesignerIcon)
        + "</mime-info>\n";
}

std::string DesignerEntry(const std::string& designer)
{
    // An empty value means the path cannot stand in an Exec line; the empty entry returned for it
    // makes WriteFiles leave any entry in place untouched.
    const std::string exec = LauncherExecValue(designer);
    if (exec.empty())
        return {};
    // A desktop entry separates list values with semicolons and allows one after the last, so each
    // type simply brings its own. The designer's own types come first, then the picture types.
    std::string types = std::string(kDesignType) + ";" + kTemplateType + ";" + kFrameType + ";";
    for (const char* type : kPictureTypes)
        types += std::string(type) + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=绘绘\n"
           "GenericName=网店设计专家\n"
           "Comment=网店图片设计\n"
           // Every file chosen together comes to one start.
           "Exec=" + exec + " %F\n"
           "Icon=" + kDesignerIcon + "\n"
           "Terminal=false\n"
           "StartupNotify=true\n"
           "Categories=Graphics;2DGraphics;RasterGraphics;\n"
           "MimeType=" + types + "\n";
}

// Unlike the designer's entry, this one has no MimeType line and no file placeholder in Exec, so
// the desktop starts the editor without files.
std::string PupuEntry(const std::string& pupu)
{
    const std::string exec = LauncherExecValue(pupu);
    if (exec.empty())
        return {};
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=铺铺\n"
           "GenericName=网店模板编辑\n"
           "Exec=" + exec + "\n"
           "Icon=" + kPupuIcon + "\n"
           "Terminal=false\n"
           "Categories=Graphics;Office;\n";
}

// Our own art: a rounded tile with a brush stroke (the designer) or a shop awning (the editor).
std::string IconSvg(bool pupu)
{
    const char* tile = pupu ? "#d9822b" : "#2b7bd9";
    std::string svg = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">\n")
        + "  <rect x=\"4\" y=\"4\" width=\"56\" height=\"56\" rx=\"12\" fill=\"" + tile + "\"/>\n";
    // SVG paints in document order, so the tile must come first. The awning's door comes last, in
    // the tile's own orange, and looks like an opening in the white wall.
    if (pupu)
        svg += "  <path d=\"M12 22 L52 22 L48 32 Q44 36 40 32 Q36 36 32 32 Q28 36 24 32 Q20 36 16 32 Z\" fill=\"#fff\"/>\n"
               "  <rect x=\"16\" y=\"36\" width=\"32\" height=\"16\" fill=\"#fff\"/>\n"
               "  <rect x=\"28\" y=\"40\" width=\"8\" height=\"12\" fill=\"#d9822b\"/>\n";
    else
        svg += "  <path d=\"M14 48 Q22 30 46 16\" stroke=\"#fff\" stroke-width=\"7\" stroke-linecap=\"round\" fill=\"none\"/>\n"
               "  <circle cx=\"46\" cy=\"46\" r=\"7\" fill=\"#ffd23f\"/>\n";
    return svg + "</svg>\n";
}

Written WriteFiles(const std::string& dataHome, const std::string& designer, const std::string& pupu)
{
    // Both flags start false, so an empty data folder writes nothing and later yields no refresh
    // commands.
    Written written;
    if (dataHome.empty())
        return written;
    written.mime = WriteIfChanged(dataHome + "/mime/packages/tesvan.xml", MimePackage());
    const std::string icons = dataHome + "/icons/hicolor/scalable/apps/";
    // The results for the icons are dropped: a changed icon alone sets no flag and triggers no
    // refresh.
    WriteIfChanged(icons + kDesignerIcon + ".svg", IconSvg(false));
    WriteIfChanged(icons + kPupuIcon + ".svg", IconSvg(true));
    const std::string entry = DesignerEntry(designer);
    if (!entry.empty())
        written.entries = WriteIfChanged(dataHome + "/applications/" + kDesignerEntry, entry);
    std::error_code ec;
    const std::string pupuEntry = fs::is_regular_file(pupu, ec) ? PupuEntry(pupu) : std::string();
    // The write stands left of the || so that it runs even when the designer's entry has already
    // changed; the other way round, short-circuiting would skip it. The flag ends up true if
    // either entry changed.
    if (!pupuEntry.empty())
        written.entries = WriteIfChanged(dataHome + "/applications/" + kPupuEntry, pupuEntry) || written.entries;
    return written;
}

std::vector<std::vector<std::string>> RefreshCommands(const std::string& dataHome, const Written& written)
{
    // The list keeps the order in which the commands must run: the type database is rebuilt before
    // xdg-mime makes the designer the default for those types. When nothing changed the list is
    // empty.
    std::vector<std::vector<std::string>> commands;
    if (written.mime)
        commands.push_back({"update-mime-database", dataHome + "/mime"});
    if (written.entries) {
        commands.push_back({"update-desktop-database", dataHome + "/applications"});
        // Only our own types: the user's picture viewer stays the default for pictures.
        commands.push_back({"xdg-mime", "default", kDesignerEntry, kDesignType, kTemplateType, kFrameType});
    }
    return commands;
}

void Register(const std::string& designer, const std::string& pupu)
{
    const std::string dataHome = DataHome();
    // The files are written here on the calling thread; only the refresh commands go to the
    // worker. On a start that finds everything in place there are no commands, and no thread is
    // made.
    auto commands = RefreshCommands(dataHome, WriteFiles(dataHome, designer, pupu));
    if (commands.empty())
        return;
    // The detached thread may outlive this call, so it holds its own copy of the commands; a
    // reference would dangle. One thread runs them one after another, which keeps their order.
    std::thread([commands] {
        for (const auto& command : commands)
            RunQuietly(command);
    }).detach();
}

}  // namespace ShellFileTypes
