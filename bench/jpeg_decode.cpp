// Reads one JPEG file into a picture with the library's JPEG reader and drops it: the process
// that bench/jpeg_vs_djpeg.sh times beside djpeg. It links the JPEG reader alone, so its start-up
// loads libjpeg and not every codec library the whole image library brings.
//
//   jpeg_decode FILE
#include "PxImageJPG.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    FILE* fp = std::fopen(argv[1], "rb");
    if (!fp) {
        std::perror(argv[1]);
        return 1;
    }
    PxImageJPG img;
    const bool ok = img.Decode(fp);
    std::fclose(fp);
    if (!ok) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], img.GetLastError());
        return 1;
    }
    return 0;
}
