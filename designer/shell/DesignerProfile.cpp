// Reading and writing the designer's profile sections.
#include "DesignerProfile.h"

#include "CTesvanAppBase.h"
#include "GbkText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <wx/config.h>

namespace {

// The leading slash makes the path absolute, so the entry is found whatever group the config
// object currently stands in: "TextTool" and "fcolor" give "/TextTool/fcolor".
wxString Key(const char* section, const char* key)
{
    return wxString("/") + section + "/" + key;
}

// Bound to the "TextTool" section, unlike WriteLong, which is told its section.
long ReadLong(wxConfigBase& config, const char* key, long fallback)
{
    return config.ReadLong(Key("TextTool", key), fallback);
}

void WriteLong(wxConfigBase& config, const char* section, const char* key, long value)
{
    config.Write(Key(section, key), value);
}

} // namespace

// Only composes the path; neither the folder nor the file is created here. An unset or empty HOME
// falls back to /tmp, so the result is never empty.
std::string DesignerProfilePath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the base directory convention asks, and HOME
    // decides instead.
    if (config && *config == '/')
        return std::string(config) + "/tesvan/Tesvan.ini";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/tesvan/Tesvan.ini";
}

// strnlen bounds the read because a name that fills the whole array has no terminating zero.
std::string FaceNameToUtf8(const LOGFONTA& font)
{
    return GbkToUtf8(std::string_view(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE)));
}

void SetFaceName(LOGFONTA& font, const std::string& utf8)
{
    std::string gbk = Utf8ToGbk(utf8);
    // A cut must not split a character.
    const size_t n = GbkCutLength(gbk, LF_FACESIZE - 1);
    // Clearing the whole array first supplies the terminator and leaves no tail of a longer
    // earlier name.
    std::memset(font.lfFaceName, 0, LF_FACESIZE);
    std::memcpy(font.lfFaceName, gbk.data(), n);
}

void WriteScreenSection(wxConfigBase& config, bool maximized, bool iconic, const wxRect& window,
                        const wxSize& screen)
{
    WriteLong(config, "Screen", "maximized", maximized ? 1 : 0);
    // Returning here keeps the rectangle stored earlier, so the last normal window position
    // survives a close while maximised or iconic.
    if (maximized || iconic)
        return;
    // On a screen 1920 wide a left of 1900 is stored as 1820; a smaller or negative left is kept
    // as it is.
    WriteLong(config, "Screen", "left", std::min(window.GetLeft(), screen.x - 100));
    WriteLong(config, "Screen", "top", std::min(window.GetTop(), screen.y - 100));
    // Left plus width is the edge just past the window: 100 and 800 give 900, where
    // wxRect::GetRight() would give 899.
    WriteLong(config, "Screen", "right", window.GetLeft() + window.GetWidth());
    WriteLong(config, "Screen", "bottom", window.GetTop() + window.GetHeight());
}

// Sets only the fields listed here; the rest of `info` keeps what the caller put in. A missing key
// takes the fallback written beside it.
void ReadTextToolSection(wxConfigBase& config, PxTextInfo& info)
{
    wxString face = config.Read(Key("TextTool", "lfFaceName"), wxString::FromUTF8("宋体"));
    SetFaceName(info.lfont, face.utf8_string());
    info.lfont.lfCharSet = BYTE(ReadLong(config, "lfCharSet", 0));
    info.lfont.lfWeight = LONG(ReadLong(config, "lfWeight", 0));
    info.lfont.lfItalic = BYTE(ReadLong(config, "lfItalic", 0));
    info.lfont.lfUnderline = BYTE(ReadLong(config, "lfUnderline", 0));
    // COLORREF holds red in the lowest byte, so the fallback 0xA0FFFF is red 255, green 255, blue
    // 160.
    info.fcolor = COLORREF(ReadLong(config, "fcolor", 0xA0FFFF));
    info.bcolor = COLORREF(ReadLong(config, "bcolor", 0x6020));
    info.opaque = BYTE(ReadLong(config, "opaque", 1));
    // The profile keeps opacity as a whole percentage: 29 is read as 0.29.
    info.b_opacity = float(ReadLong(config, "opacity", 0) * 0.01);
    info.b_round = BYTE(ReadLong(config, kCornerSizeKey, kDefaultCornerSize));
}

// Counterpart of ReadTextToolSection: the keys and units of both must stay the same, or a saved
// setting comes back as its fallback.
void WriteTextToolSection(wxConfigBase& config, const PxTextInfo& info)
{
    config.Write(Key("TextTool", "lfFaceName"), wxString::FromUTF8(FaceNameToUtf8(info.lfont)));
    WriteLong(config, "TextTool", "lfCharSet", info.lfont.lfCharSet);
    WriteLong(config, "TextTool", "lfWeight", info.lfont.lfWeight);
    WriteLong(config, "TextTool", "lfItalic", info.lfont.lfItalic);
    WriteLong(config, "TextTool", "lfUnderline", info.lfont.lfUnderline);
    WriteLong(config, "TextTool", "fcolor", long(info.fcolor));
    WriteLong(config, "TextTool", "bcolor", long(info.bcolor));
    // Rounded: a truncated 0.29f * 100 would come back one lower after every close.
    WriteLong(config, "TextTool", "opacity", std::lround(info.b_opacity * 100));
    WriteLong(config, "TextTool", kCornerSizeKey, info.b_round);
}

void WriteOptionsSection(wxConfigBase& config, int jpegQuality)
{
    WriteLong(config, "Options", "JpegQuality", jpegQuality);
}

void WriteUrlSection(wxConfigBase& config)
{
    // Pointers to the globals, so the loop writes the addresses as they stand at the time of the
    // call.
    const std::pair<const char*, const std::string*> urls[] = {
        {"URL_BK", &g_strUrlBk},     {"URL_MB", &g_strUrlMb},   {"URL_SM", &g_strUrlSm},
        {"URL_FRAME", &g_strUrlFrame}, {"URL_QFRAME", &g_strUrlQFrame}, {"URL_MH", &g_strUrlMh},
        {"URL_MASK", &g_strUrlMask}, {"URL_GIF", &g_strUrlGif}, {"URL_TVK", &g_strUrlTvk},
    };
    for (const auto& [key, url] : urls)
        config.Write(Key("TESVAN", key), wxString::FromUTF8(*url));
}
