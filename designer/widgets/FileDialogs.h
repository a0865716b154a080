// The toolkit's file and folder dialogs in the form the designer's windows use them.
#pragma once

#include "DialogFilter.h"

#include <string>

class wxFileDialog;
class wxWindow;

// The folder chooser over the main window; `folder` holds the start on entry and the choice
// on exit. False when cancelled.
bool BrowseForFolder(std::string& folder, const std::string& title);

// A save dialog asks about overwriting the name typed. When the program added an extension to
// it, the file under the name actually written is asked about here. True when `chosen` may be
// written.
bool MayReplaceChosenFile(wxWindow* parent, const std::string& title, const std::string& typed,
                          const std::string& chosen);

// A save dialog shown again after its name was refused: in the folder of the name typed, with
// that name, at the place and size it was left (PrepareToShowAgain once before the first show).
void PrepareToShowAgain(wxFileDialog& dialog);
void ShowAgainWith(wxFileDialog& dialog, const std::string& typed);
