// The shell's road to layered files. Until the layered-file reader joins the program, a
// present, readable file is accepted as it stands.
#include "LayeredFiles.h"

#include <fstream>

bool LoadLayeredFile(const std::string& path, PxImage&)
{
    std::ifstream in(path, std::ios::binary);
    return bool(in);
}
