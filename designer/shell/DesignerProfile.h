// The picture designer's profile: the sections "Screen", "TextTool", "Options" and "TESVAN"
// of its settings file, read at start and written at close and exit.
#pragma once

#include "PxImage.h"

#include <string>

#include <wx/gdicmn.h>

class wxConfigBase;

// $XDG_CONFIG_HOME/tesvan/Tesvan.ini, else ~/.config/tesvan/Tesvan.ini.
std::string DesignerProfilePath();

// Key of the text tool's corner size, read at start and written at close.
inline constexpr const char* kCornerSizeKey = "roundradius";
constexpr int kDefaultCornerSize = 25;

// "maximized", and when neither maximised nor iconic the window rectangle with left and top
// kept at least 100 pixels inside the screen's right and bottom.
void WriteScreenSection(wxConfigBase& config, bool maximized, bool iconic, const wxRect& window,
                        const wxSize& screen);

// The text tool's defaults: the profile's values over the library's defaults in `info`.
void ReadTextToolSection(wxConfigBase& config, PxTextInfo& info);
void WriteTextToolSection(wxConfigBase& config, const PxTextInfo& info);

void WriteOptionsSection(wxConfigBase& config, int jpegQuality);

// The nine resource-page addresses, in their order.
void WriteUrlSection(wxConfigBase& config);

// The face name of a font record (GBK bytes, at most 31) as UTF-8 and back; a name that does
// not fit is cut at a character boundary.
std::string FaceNameToUtf8(const LOGFONTA& font);
void SetFaceName(LOGFONTA& font, const std::string& utf8);
