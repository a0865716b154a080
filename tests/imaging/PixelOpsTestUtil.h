// Helpers of the pixel-operation tests: building small pictures, and running ImageMagick on them
// through raw top-down RGB or grey files.
#pragma once

#include "PxImage.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace pxtest {

inline RGBQUAD Rgb(int r, int g, int b, int a = 0)
{
    return RGBQUAD{BYTE(b), BYTE(g), BYTE(r), BYTE(a)};
}

// A 24-bit picture whose pixel (x, y), y counted from the bottom row, is fn(x, y).
inline void MakeRgb(PxImage& img, long w, long h, const std::function<RGBQUAD(long, long)>& fn)
{
    ASSERT_NE(img.Create(DWORD(w), DWORD(h), 24), nullptr) << img.GetLastError();
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            img.SetPixelColor(x, y, fn(x, y));
}

// An 8-bit picture with the identity grey palette; pixel (x, y) holds fn(x, y).
inline void MakeGrey(PxImage& img, long w, long h, const std::function<BYTE(long, long)>& fn)
{
    ASSERT_NE(img.Create(DWORD(w), DWORD(h), 8), nullptr) << img.GetLastError();
    img.SetGrayRamp();
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            img.SetPixelIndex(x, y, fn(x, y));
}

// A deterministic busy picture: gradients with a little texture, so filters have work to do.
inline BYTE Texture(long x, long y, int channel)
{
    unsigned v = unsigned(x * 7 + y * 13 + channel * 50);
    v ^= unsigned((x * y + channel * 31) * 2654435761u) >> 26;
    return BYTE((v * 3 + (x / 5) * 11 + (y / 3) * 17) & 255);
}

inline std::string TempPath(const std::string& name)
{
    return std::string(TESVAN_BINARY_DIR) + "/pxtest_" + std::to_string(getpid()) + "_" + name;
}

inline bool HaveMagick()
{
    return access("/usr/bin/convert", X_OK) == 0;
}

// Bytes per pixel 1 (grey index) or 3 (red, green, blue), rows top-down as ImageMagick reads them.
inline std::vector<BYTE> RawTopDown(const PxImage& img, int bytes)
{
    std::vector<BYTE> out;
    const long w = img.GetWidth(), h = img.GetHeight();
    for (long row = h - 1; row >= 0; --row)
        for (long x = 0; x < w; ++x) {
            if (bytes == 1) {
                out.push_back(img.GetPixelIndex(x, row));
            } else {
                RGBQUAD c = img.GetPixelColor(x, row, false);
                out.push_back(c.rgbRed);
                out.push_back(c.rgbGreen);
                out.push_back(c.rgbBlue);
            }
        }
    return out;
}

// Runs /usr/bin/convert on the picture (raw "gray:" or "rgb:") and returns its raw output.
inline std::vector<BYTE> Magick(const PxImage& img, int bytes, const std::string& ops)
{
    const std::string kind = bytes == 1 ? "gray" : "rgb";
    const std::string in = TempPath("in.raw"), out = TempPath("out.raw");
    {
        std::vector<BYTE> raw = RawTopDown(img, bytes);
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size()));
    }
    const std::string cmd = "/usr/bin/convert -size " + std::to_string(img.GetWidth()) + "x" +
                            std::to_string(img.GetHeight()) + " -depth 8 " + kind + ":" + in + " " + ops +
                            " -depth 8 " + kind + ":" + out;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream f(out, std::ios::binary);
    std::vector<BYTE> result((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(in.c_str());
    std::remove(out.c_str());
    return result;
}

}  // namespace pxtest
