// Small helpers for the drawing tests: solid layers, canvas pixel checks, outside tools.
#pragma once

#include "GdiCanvas.h"
#include "PxImage.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace testkit {

// A 24-bit picture of one colour, with an alpha mask of the given level when alpha >= 0.
inline void MakeSolid(PxImage& img, long w, long h, COLORREF colour, int alpha = -1)
{
    img.Create(DWORD(w), DWORD(h), 24);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            img.SetPixelColor(x, y, colour);
    if (alpha >= 0)
        img.AlphaCreate(BYTE(alpha));
}

// Pixel (x, y) of a picture, counting rows from the top.
inline COLORREF TopDownPixel(const PxImage& img, long x, long y)
{
    RGBQUAD c = img.GetPixelColor(x, long(img.GetHeight()) - 1 - y, false);
    return RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
}

// Output of a shell command (the tests build their commands from fixed text and paths of theirs).
inline std::string Run(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = pclose(p);
    if (status)
        *status = rc;
    return out;
}

// Top-down RGB triples of a binary PPM (P6, maxval 255); empty when it is none.
inline std::vector<uint8_t> PpmPixels(const std::string& ppm, int& w, int& h)
{
    int maxval = 0, consumed = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &consumed) != 3 || maxval != 255)
        return {};
    size_t start = size_t(consumed) + 1;
    if (ppm.size() < start + size_t(w) * size_t(h) * 3)
        return {};
    return std::vector<uint8_t>(ppm.begin() + long(start), ppm.begin() + long(start) + long(w) * h * 3);
}

inline std::string TempPath(const std::string& name)
{
    return std::string(TESVAN_BINARY_DIR) + "/test_" + std::to_string(getpid()) + "_" + name;
}

}  // namespace testkit
