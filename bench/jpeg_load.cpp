// Reads one JPEG file the way the designer opens a picture, through PxImage::Load with every
// reader of the library linked, and drops it: the second process bench/jpeg_vs_djpeg.sh times
// beside djpeg.
//
//   jpeg_load FILE
#include "PxImage.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    PxImage img;
    if (!img.Load(argv[1], PXIMAGE_FORMAT_JPG) || img.GetType() != PXIMAGE_FORMAT_JPG) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], img.GetLastError());
        return 1;
    }
    return 0;
}
