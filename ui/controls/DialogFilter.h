// File type filters in the form the toolkit's file dialog wants them.
#pragma once

#include <string>

#include <wx/string.h>

// A filter of the image-type table's form (description, NUL, patterns, NUL ...) or of the
// "description|patterns|...||" form, as the file dialog wants it.
wxString ToDialogFilter(const std::string& filter);
