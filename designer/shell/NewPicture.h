// The new-picture command's work after its dialog: a document of the template holding a plain
// 24-bit picture of the chosen size and colour, named by the running document number.
#pragma once

#include "WinTypes.h"

#include <string>

class CPictureDoc;

// Opens the new document through the shell; null when the picture cannot be made (its
// reason in *error; no document is opened then) or the template opened none.
CPictureDoc* OpenNewPicture(long width, long height, COLORREF background, std::string* error = nullptr);
