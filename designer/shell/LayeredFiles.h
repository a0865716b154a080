// Reading a whole layered file (.tvc, .tvt, .tvk) into a picture for the shell.
#pragma once

#include <string>

class PxImage;

// False when the file cannot be opened or is not a layered file.
bool LoadLayeredFile(const std::string& path, PxImage& image);
