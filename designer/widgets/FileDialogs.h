// The toolkit's file and folder dialogs in the form the designer's windows use them.
#pragma once

#include <string>

#include <wx/string.h>

// A filter of the image-type table's form (description, NUL, patterns, NUL ...) or of the
// "description|patterns|...||" form, as the file dialog wants it.
wxString ToDialogFilter(const std::string& filter);

// The folder chooser over the main window; `folder` holds the start on entry and the choice
// on exit. False when cancelled.
bool BrowseForFolder(std::string& folder, const std::string& title);
