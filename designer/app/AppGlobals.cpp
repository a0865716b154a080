// Storage of the designer's process-wide values.
#include "AppGlobals.h"

std::string g_strAppFolder;
std::string g_strTempFolder;
PxImage* g_pTemplateLogo = nullptr;
