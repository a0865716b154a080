// Process-wide values of the picture designer that start-up sets and every part reads.
#pragma once

#include <string>

class PxImage;

// The program folder (the per-user data folder) and the temporary folder, each with a
// trailing '/'. Program files are looked up as the folder plus a fixed name.
extern std::string g_strAppFolder;
extern std::string g_strTempFolder;

// The template logo "mblogo.png", drawn on placeholder layers; empty when the file is missing.
extern PxImage* g_pTemplateLogo;
