// The shell's road to layered files: the layered-file serializer.
#include "LayeredFiles.h"

#include "PxImage.h"
#include "TvcObject.h"

bool LoadLayeredFile(const std::string& path, PxImage& image, std::string* error)
{
    CTvcObject object;
    object.m_pImage = &image;
    return SerializeFromFile(path, object, error);
}
