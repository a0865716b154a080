// Runs one pixel operation on a binary PPM and writes the result as a PPM: the process that
// bench/pixel_ops_vs_vips.sh times beside libvips. Linked like jpeg_decode, with only what the
// operations need, so the timing is reading, the operation and writing.
//
//   pixel_ops OPERATION in.ppm out.ppm
//
// Operations: gaussianblur-5, rotateex-30-bicubic-edge, rotateex-30-lanczos-transparent,
// rotateex-30-lanczos-edge, rotateex-30-lanczos-wrap, rotateex-30-lanczos-mirror, and
// job-rotate-30-bicubic-transparent: the designer's rotation job, which keeps a copy of the
// layer for undo and turns it with the right-angle shortcuts on.
#include "PxImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Rows go from the file straight into their place in the picture and are reordered there while
// they are still in the cache; the output is gathered into large writes.
bool ReadPpm(const char* path, PxImage& img)
{
    const int fd = open(path, O_RDONLY);
    if (fd < 0)
        return false;
    char head[64] = {};
    const ssize_t got = pread(fd, head, sizeof(head) - 1, 0);
    long w = 0, h = 0, maxval = 0;
    int used = 0;
    bool ok = got > 0 && std::sscanf(head, "P6 %ld %ld %ld%n", &w, &h, &maxval, &used) == 3 && w > 0 && h > 0 &&
              w <= 65535 && h <= 65535 && maxval == 255 && img.Create(DWORD(w), DWORD(h), 24);
    off_t at = used + 1;
    const size_t bytes = size_t(w) * 3;
    for (long y = 0; ok && y < h; ++y, at += off_t(bytes)) {
        BYTE* p = img.GetBits(DWORD(h - 1 - y));
        ok = pread(fd, p, bytes, at) == ssize_t(bytes);
        for (long x = 0; x < w; ++x)
            std::swap(p[3 * x], p[3 * x + 2]);
    }
    close(fd);
    return ok;
}

bool WritePpm(const char* path, const PxImage& img)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const long w = long(img.GetWidth()), h = long(img.GetHeight());
    std::fprintf(f, "P6\n%ld %ld\n255\n", w, h);
    std::fflush(f);
    const size_t bytes = size_t(w) * 3;
    const long rowsPerWrite = std::max(1L, long((size_t(1) << 20) / bytes));
    std::vector<BYTE> out(bytes * size_t(rowsPerWrite));
    bool ok = true;
    for (long y0 = h - 1; ok && y0 >= 0; y0 -= rowsPerWrite) {
        size_t n = 0;
        for (long y = y0; y >= 0 && y > y0 - rowsPerWrite; --y, n += bytes) {
            const BYTE* p = img.GetBits(DWORD(y));
            BYTE* q = out.data() + n;
            for (long x = 0; x < w; ++x) {
                q[3 * x] = p[3 * x + 2];
                q[3 * x + 1] = p[3 * x + 1];
                q[3 * x + 2] = p[3 * x];
            }
        }
        ok = write(fileno(f), out.data(), n) == ssize_t(n);
    }
    return std::fclose(f) == 0 && ok;
}

bool Run(const std::string& op, PxImage& img)
{
    if (op == "gaussianblur-5")
        return img.GaussianBlur(5.0f);
    if (op == "rotateex-30-bicubic-edge")
        return img.RotateEx(30.0f, nullptr, PXI_BICUBIC, PXOF_EDGE);
    if (op == "job-rotate-30-bicubic-transparent") {
        PxImage undo;
        undo.Copy(img);
        RGBQUAD clear{};
        return undo.IsValid() && img.RotateEx(30.0f, nullptr, PXI_BICUBIC, PXOF_TRANSPARENT, &clear, true, false);
    }
    const struct {
        const char* name;
        PxOverflow overflow;
    } lanczos[] = {{"rotateex-30-lanczos-transparent", PXOF_TRANSPARENT},
                   {"rotateex-30-lanczos-edge", PXOF_EDGE},
                   {"rotateex-30-lanczos-wrap", PXOF_WRAP},
                   {"rotateex-30-lanczos-mirror", PXOF_MIRROR}};
    for (const auto& l : lanczos)
        if (op == l.name)
            return img.RotateEx(30.0f, nullptr, PXI_LANCZOS, l.overflow);
    std::fprintf(stderr, "unknown operation %s\n", op.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s OPERATION in.ppm out.ppm\n", argv[0]);
        return 2;
    }
    PxImage img;
    if (!ReadPpm(argv[2], img)) {
        std::fprintf(stderr, "cannot read %s as a binary 8-bit PPM\n", argv[2]);
        return 1;
    }
    if (!Run(argv[1], img) || !WritePpm(argv[3], img)) {
        std::fprintf(stderr, "%s failed: %s\n", argv[1], img.GetLastError());
        return 1;
    }
    return 0;
}
