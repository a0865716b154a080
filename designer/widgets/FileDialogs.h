// The toolkit's file and folder dialogs in the form the designer's windows use them.
#pragma once

#include "DialogFilter.h"

#include <string>

// The folder chooser over the main window; `folder` holds the start on entry and the choice
// on exit. False when cancelled.
bool BrowseForFolder(std::string& folder, const std::string& title);
