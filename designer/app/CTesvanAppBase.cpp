// The image-type table, the extension map and the image file prompt's proposal.
#include "CTesvanAppBase.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

CTesvanAppBase* g_pApp = nullptr;

struct ExtensionType {
    const char* ext;
    int type;
};

// Keys are lower case and compared exactly, so callers lower the extension first. Several
// extensions may share one type.
const ExtensionType kExtensionTypes[] = {
    {"bmp", 1}, {"jpg", 3}, {"jpeg", 3}, {"gif", 2}, {"png", 4}, {"mng", 17}, {"jng", 17},
    {"ico", 5}, {"tiff", 6}, {"tif", 6}, {"tga", 7}, {"pcx", 8}, {"wbmp", 9}, {"wmf", 10},
    {"emf", 10}, {"jp2", 11}, {"j2k", 11}, {"jpc", 12}, {"j2c", 12}, {"pgx", 13}, {"ras", 15},
    {"pnm", 14}, {"pgm", 14}, {"ppm", 14}, {"tvc", 20}, {"tvt", 20}, {"tvk", 20},
};

// Gives the first row of the type, or null for an unknown one. Type -1 is a real row here, the one
// for all pictures.
const ImageTypeRow* FindRow(int type)
{
    for (int i = 0; i < IMAGE_TYPE_COUNT; i++)
        if (IMAGE_TYPE_TABLE[i].type == type)
            return &IMAGE_TYPE_TABLE[i];
    return nullptr;
}

// The filter text and both index conversions skip rows through this one test, which keeps their
// counting in step.
bool Listed(const ImageTypeRow& row, bool open)
{
    return open ? row.readable != 0 : row.writable != 0;
}

std::string Lower(std::string s)
{
    // The unsigned char matters: tolower is undefined for the negative values that UTF-8 bytes
    // have where char is signed.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string WithSlash(std::string folder)
{
    // An empty folder stays empty rather than turning into the root.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// The folder of the user's files where pictures that still live in the program folder are
// proposed: the designer keeps its own files out of the user's way.
std::string UserSaveFolder()
{
    const char* home = std::getenv("HOME");
    std::string root = home && *home ? home : "/tmp";
    return WithSlash(root) + "TesvanSave/";
}

}  // namespace

std::string g_strUrlBk = "/qsqs/html/70/70_1.htm";
std::string g_strUrlMb = "/qsqs/html/152/152_1.htm";
std::string g_strUrlQFrame = "/qsqs/html/1/1_1.htm";
std::string g_strUrlFrame = "/qsqs/html/55/55_1.htm";
std::string g_strUrlSm = "/qsqs/html/2/2_1.htm";
std::string g_strUrlMh = "/qsqs/html/51/51_1.htm";
std::string g_strUrlMask = "/qsqs/html/105/105_1.htm";
std::string g_strUrlGif = "/qsqs/html/118/118_1.htm";
std::string g_strUrlTvk = "/qsqs/html/156/156_1.htm";

// The order of these rows is the order in the dialog, so moving one shifts the indexes after it.
// The WMF EMF row is not writable and drops out when saving: JP2 is index 12 for opening but 11
// for saving, counted from 0.
const ImageTypeRow IMAGE_TYPE_TABLE[] = {
    {-1, 1, 1, "所有图片文件",
     "*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.ico;*.tif;*.tiff;*.tga;*.pcx;*.wbmp;*.wmf;*.emf;*.j2k;"
     "*.jp2;*.jbg;*.j2c;*.jpc;*.pgx;*.pnm;*.pgm;*.ppm;*.ras;*.tvc;*.tvk;*.tvt"},
    {1, 1, 1, "BMP files", "*.bmp"},
    {2, 1, 1, "GIF files", "*.gif"},
    {3, 1, 1, "JPG files", "*.jpg;*.jpeg"},
    {4, 1, 1, "PNG files", "*.png"},
    {17, 1, 1, "MNG files", "*.mng;*.jng;*.png"},
    {5, 1, 1, "ICO CUR files", "*.ico;*.cur"},
    {6, 1, 1, "TIF files", "*.tif;*.tiff"},
    {7, 1, 1, "TGA files", "*.tga"},
    {8, 1, 1, "PCX files", "*.pcx"},
    {9, 1, 1, "WBMP files", "*.wbmp"},
    {10, 1, 0, "WMF EMF files", "*.wmf;*.emf"},
    {11, 1, 1, "JP2 files", "*.j2k;*.jp2"},
    {12, 1, 1, "JPC files", "*.j2c;*.jpc"},
    {13, 1, 1, "PGX files", "*.pgx"},
    {15, 1, 1, "RAS files", "*.ras"},
    {14, 1, 1, "PNM files", "*.pnm;*.pgm;*.ppm"},
    {20, 1, 1, "TVC files", "*.tvc;*.tvc;*.tvc"},
    {22, 1, 1, "TVK files", "*.tvk;*.tvk;*.tvk"},
    {21, 1, 1, "TVT files", "*.tvt;*.tvt;*.tvt"},
};
const int IMAGE_TYPE_COUNT = int(sizeof(IMAGE_TYPE_TABLE) / sizeof(IMAGE_TYPE_TABLE[0]));

namespace {

// Stands in while the program has made no application object (library use, tools): its
// dialogs are always cancelled.
class CNoDialogApp : public CTesvanAppBase {
protected:
    bool RunFileDialog(const ImagePromptProposal&, long, bool, std::string&, int&) override
    {
        return false;
    }
};

}  // namespace

CTesvanAppBase* TesvanApp()
{
    if (!g_pApp) {
        static CNoDialogApp standIn;
        g_pApp = &standIn;
        SetDocApp(g_pApp);
    }
    return g_pApp;
}

namespace {

// The documents read the image-type table from the start, before the program makes its
// application object (and in tools and tests that make none).
const bool g_bStandInReady = TesvanApp() != nullptr;

}  // namespace

CTesvanAppBase::CTesvanAppBase()
{
    m_strAppFolder = DefaultAppFolder();
    g_pApp = this;
    SetDocApp(this);
}

// An empty variable counts as unset. TESVAN_HOME is the folder itself, so /opt/t gives /opt/t/,
// while XDG_DATA_HOME=/d gives /d/tesvan/. Failing both, a folder under HOME is used, or under
// /tmp without one.
std::string CTesvanAppBase::DefaultAppFolder()
{
    if (const char* home = std::getenv("TESVAN_HOME"); home && *home)
        return WithSlash(home);
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return WithSlash(data) + "tesvan/";
    const char* home = std::getenv("HOME");
    return WithSlash(home && *home ? home : "/tmp") + ".local/share/tesvan/";
}

CTesvanAppBase::~CTesvanAppBase()
{
    // Only its own registration is withdrawn, so destroying an older object leaves a newer one in
    // place.
    if (g_pApp == this)
        g_pApp = nullptr;
    if (DocApp() == this)
        SetDocApp(nullptr);
}

std::string CTesvanAppBase::GetFileExtension(const std::string& path)
{
    size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

int CTesvanAppBase::GetImageTypeFromExtension(const std::string& ext)
{
    for (const ExtensionType& e : kExtensionTypes)
        if (ext == e.ext)
            return e.type;
    return 0;
}

int CTesvanAppBase::ImageTypeOfPath(const std::string& path)
{
    std::string ext = GetFileExtension(path);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return GetImageTypeFromExtension(ext);
}

std::string CTesvanAppBase::ResourcePageUrl(const std::string& key)
{
    // Pointers are held rather than copies, so a lookup returns the address as it stands at the
    // time of the call.
    const std::pair<const char*, const std::string*> urls[] = {
        {"URL_BK", &g_strUrlBk},     {"URL_MB", &g_strUrlMb},   {"URL_SM", &g_strUrlSm},
        {"URL_FRAME", &g_strUrlFrame}, {"URL_QFRAME", &g_strUrlQFrame}, {"URL_MH", &g_strUrlMh},
        {"URL_MASK", &g_strUrlMask}, {"URL_GIF", &g_strUrlGif}, {"URL_TVK", &g_strUrlTvk},
    };
    for (const auto& [name, url] : urls)
        if (key == name)
            return *url;
    return {};
}

// The index counts from 0 over the listed rows, while the dialog counts from 1. The result is -1
// for an unknown type or one not listed, such as type 10 when saving.
int CTesvanAppBase::GetFilterIndexOfType(int type, bool open)
{
    int index = 0;
    for (int i = 0; i < IMAGE_TYPE_COUNT; i++) {
        if (!Listed(IMAGE_TYPE_TABLE[i], open))
            continue;
        if (IMAGE_TYPE_TABLE[i].type == type)
            return index;
        index++;
    }
    return -1;
}

// The inverse of GetFilterIndexOfType. A result of -1 is ambiguous: it is the type of the row for
// all pictures at index 0, and also the answer for an index outside the list.
int CTesvanAppBase::GetTypeOfFilterIndex(int index, bool open)
{
    for (int i = 0; i < IMAGE_TYPE_COUNT; i++) {
        if (!Listed(IMAGE_TYPE_TABLE[i], open))
            continue;
        if (index-- == 0)
            return IMAGE_TYPE_TABLE[i].type;
    }
    return -1;
}

// Returns the row's whole pattern list, such as *.jpg;*.jpeg for type 3; callers cut out the
// extension they need.
std::string CTesvanAppBase::GetExtensionOfType(int type)
{
    const ImageTypeRow* row = FindRow(type);
    return row ? row->patterns : "";
}

std::string CTesvanAppBase::GetDescriptionOfType(int type)
{
    const ImageTypeRow* row = FindRow(type);
    return row ? row->description : "";
}

int CTesvanAppBase::IsTypeWritable(int type)
{
    const ImageTypeRow* row = FindRow(type);
    return row ? row->writable : 0;
}

std::string CTesvanAppBase::BuildFileFilter(bool open)
{
    std::string filter;
    for (int i = 0; i < IMAGE_TYPE_COUNT; i++) {
        if (!Listed(IMAGE_TYPE_TABLE[i], open))
            continue;
        filter += IMAGE_TYPE_TABLE[i].description;
        // Appended as a char, since the literal "\0" would add nothing. The result has embedded
        // nulls, so its length must come from size(); the string's own terminator after the last
        // one forms the closing double null.
        filter += '\0';
        filter += IMAGE_TYPE_TABLE[i].patterns;
        filter += '\0';
    }
    return filter;
}

bool CTesvanAppBase::IsInProgramFolder(const std::string& path) const
{
    // The emptiness check is needed because searching for an empty string succeeds in every path.
    return !m_strAppFolder.empty() && Lower(path).find(Lower(m_strAppFolder)) != std::string::npos;
}

CTesvanAppBase::ImagePromptProposal CTesvanAppBase::ProposeImageFile(const std::string& path,
                                                                     bool open, const int* type)
{
    ImagePromptProposal p;
    p.title = open ? TITLE_OPEN_IMAGE : TITLE_SAVE_IMAGE;

    // No type given proposes JPG and type 0 proposes BMP. Saving a PNG proposes JPG as well: type
    // 4 becomes 3, whose index 3 gives filterIndex 4 and the extension jpg.
    int proposed = type ? (*type == 0 ? 1 : *type) : 3;
    if (!open && proposed == 4)
        proposed = 3;
    int index = GetFilterIndexOfType(proposed, open);
    // A type without a listed row falls back to the first row, all pictures.
    p.filterIndex = index < 0 ? 1 : index + 1;
    std::string patterns = GetExtensionOfType(proposed);
    if (patterns.size() >= 5 && patterns.compare(0, 2, "*.") == 0)
        p.defaultExt = patterns.substr(2, 3);
    p.filter = BuildFileFilter(open);

    // The case of the path is kept: the folder is shown and the name becomes a file name.
    size_t slash = path.rfind('/');
    // The slash stays with the folder, so PromptForImageFile can join folder and name directly.
    p.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    p.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!open) {
        if (IsInProgramFolder(path)) {
            p.folder = UserSaveFolder();
            // With the error code a failed creation throws nothing, and the folder is proposed all
            // the same.
            std::error_code ec;
            std::filesystem::create_directories(p.folder, ec);
        } else {
            p.name = "Tesvan_com" + p.name;
        }
    }
    // Only the last dot counts: cat.v2.png is proposed as cat.v2. The format is carried by
    // filterIndex and defaultExt instead.
    size_t dot = p.name.rfind('.');
    if (dot != std::string::npos)
        p.name.erase(dot);
    return p;
}

// Makes a name for a layered document, or returns an empty string when the name asks for another
// known format. With tvc as the default, a/pic and a/pic. both become a/pic.tvc, a/pic.v2 becomes
// a/pic.v2.tvc, and a/pic.png is refused.
std::string CTesvanAppBase::LayeredFileName(const std::string& path, const std::string& defaultExt)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot in a folder's name is no extension, nor is one that begins the file name after a
    // slash, nor one with nothing behind it.
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) &&
                        dot + 1 < path.size();
    const int type = hasExt ? GetImageTypeFromExtension(Lower(path.substr(dot + 1))) : 0;
    if (type == TYPE_LAYERED_DOCUMENT)
        return path;
    if (type > 0)
        return std::string();
    return (path.empty() || path.back() == '.' ? path : path + ".") + defaultExt;
}

// A writable format in the name beats the chosen row: a.png stays a.png even with the JPG row. For
// a.wmf, which cannot be written, row 4 gives a.wmf.jpg.
std::string CTesvanAppBase::NameForSaveRow(const std::string& path, int filterIndex, const std::string& defaultExt)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string ext = hasDot ? Lower(path.substr(dot + 1)) : std::string();
    const int named = ext.empty() ? 0 : GetImageTypeFromExtension(ext);
    if (named > 0 && IsTypeWritable(named))
        return path;
    // No format named: the chosen row's first extension (the default one for the row of all
    // pictures) is added, and whatever the name held stays part of it.
    std::string added = defaultExt;
    const int type = GetTypeOfFilterIndex(filterIndex - 1, false);
    if (type != -1 && FindRow(type)) {
        const std::string patterns = FindRow(type)->patterns;
        const size_t end = patterns.find(';');
        // With a single pattern there is no semicolon, and substr up to npos takes it whole.
        const std::string first = patterns.substr(0, end);
        if (first.size() > 2 && first.compare(0, 2, "*.") == 0)
            added = first.substr(2);
    }
    if (added.empty())
        return path;
    // A name that already ends in a dot does not get a second one.
    return (!path.empty() && path.back() == '.' ? path : path + ".") + added;
}

// On cancel, path and type keep the caller's values. A null type is allowed; the JPG row is then
// proposed and no type is reported.
bool CTesvanAppBase::PromptForImageFile(std::string& path, long flags, bool open, int* type)
{
    if (open)
        m_strReturnPath.clear();
    ImagePromptProposal p = ProposeImageFile(path, open, type);
    std::string chosen = p.folder + p.name;
    int filterIndex = p.filterIndex;
    if (!RunFileDialog(p, flags, open, chosen, filterIndex))
        return false;
    path = chosen;
    // Back from the dialog's count to one from 0. The type follows the chosen row, not the file's
    // extension, so the row for all pictures reports -1.
    if (type)
        *type = GetTypeOfFilterIndex(filterIndex - 1, open);
    return true;
}
