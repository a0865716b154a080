// The part of the picture designer's application object that holds no window: the image-type
// table, the process-wide settings the documents read, and the image file prompt's proposal.
#pragma once

#include "DocServices.h"

#include <atomic>
#include <string>

// One row of the image-type table: the formats the designer reads and writes, in dialog order.
struct ImageTypeRow {
    int type;
    int readable;
    int writable;
    const char* description;
    const char* patterns;   // ';'-separated, "*.jpg" form
};

extern const ImageTypeRow IMAGE_TYPE_TABLE[];
extern const int IMAGE_TYPE_COUNT;

// Titles of the image file prompt.
inline constexpr const char* TITLE_OPEN_IMAGE = "打开图像文件";
inline constexpr const char* TITLE_SAVE_IMAGE = "保存图像文件";
// Said when a picture's name is chosen in the layered Save As.
inline constexpr const char* TEXT_LAYERED_NOT_PICTURE =
    "“另存为”保存的是可以继续编辑的TESVAN文档 (.%s), 不能用图片的扩展名。\n要保存为图片, 请用“保存”。";

class CTesvanAppBase : public CDocApp {
public:
    CTesvanAppBase();
    virtual ~CTesvanAppBase();

    // Image-type table and extension map.
    static std::string GetFileExtension(const std::string& path);
    static int GetImageTypeFromExtension(const std::string& ext);
    static int GetFilterIndexOfType(int type, bool open);
    static int GetTypeOfFilterIndex(int index, bool open);
    static std::string GetExtensionOfType(int type);
    static std::string GetDescriptionOfType(int type);
    static int IsTypeWritable(int type);
    // Description, NUL, patterns, NUL for every row of the open or save list.
    static std::string BuildFileFilter(bool open);

    // The image file prompt: proposes a path and type, runs the dialog, and hands the chosen
    // path (and, when type is given, the chosen row's type) back. False when cancelled.
    bool PromptForImageFile(std::string& path, long flags, bool open, int* type) override;

    // What the prompt proposes before the dialog runs (folder and name without extension).
    struct ImagePromptProposal {
        std::string title;
        std::string folder;        // with a trailing '/', empty for "current folder"
        std::string name;          // file name without extension
        std::string defaultExt;    // "jpg"
        int filterIndex = 1;       // 1-based position among the listed rows
        std::string filter;        // as BuildFileFilter
    };
    ImagePromptProposal ProposeImageFile(const std::string& path, bool open, const int* type);

    // The name a picture is saved under: a name whose extension names a writable format stays
    // as typed, whatever row of the save list is chosen (the format follows the extension);
    // any other name gets the row's first extension added, or the default one for the row of
    // all pictures.
    static std::string NameForSaveRow(const std::string& path, int filterIndex, const std::string& defaultExt);
    // The name a layered document is written under: a layered extension stays, any other
    // name gets the default one added; empty for a picture's extension, since a layered file
    // under a picture's name opens nowhere (pictures are saved with 保存).
    static std::string LayeredFileName(const std::string& path, const std::string& defaultExt);

    // The per-user data folder that stands for the program folder: $TESVAN_HOME when set,
    // else $XDG_DATA_HOME/tesvan (~/.local/share/tesvan); with a trailing '/'.
    static std::string DefaultAppFolder();

    // True when path lies inside the program folder (compared without case).
    bool IsInProgramFolder(const std::string& path) const override;

    // What the documents read of the table and the site's pages.
    int ImageTypeOfPath(const std::string& path) override;
    std::string ExtensionOfType(int type) override { return GetExtensionOfType(type); }
    std::string DescriptionOfType(int type) override { return GetDescriptionOfType(type); }
    bool TypeIsWritable(int type) override { return IsTypeWritable(type) != 0; }
    std::string ResourcePageUrl(const std::string& key) override;

    // Whether the start wizard runs at the next start, and whether the maker's site answered
    // at this start.
    int m_bRunWizard = 1;
    std::atomic<bool> m_bOnline{false};

protected:
    // Runs the file dialog; `path` holds the proposed full path on entry and the chosen one on
    // exit; `filterIndex` is 1-based both ways. The program shows a real dialog.
    virtual bool RunFileDialog(const ImagePromptProposal& proposal, long flags, bool open,
                               std::string& path, int& filterIndex) = 0;
};

// Addresses of the resource pages of the maker's site, on its web host.
extern std::string g_strUrlBk, g_strUrlMb, g_strUrlQFrame, g_strUrlFrame, g_strUrlSm, g_strUrlMh,
    g_strUrlMask, g_strUrlGif, g_strUrlTvk;

// The one application object, like the framework's global accessor; never null (a stand-in
// whose dialogs are cancelled answers while the program has made none).
CTesvanAppBase* TesvanApp();
