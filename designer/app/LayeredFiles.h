// Reading a whole layered file (.tvc, .tvt, .tvk) into a picture for the shell.
#pragma once

#include <string>

class PxImage;

// False with the reason in *error when the file cannot be opened or is not a whole layered file
// (the image is then left as it was).
bool LoadLayeredFile(const std::string& path, PxImage& image, std::string* error = nullptr);
