// Test helpers: run the independent image tools (ImageMagick, netpbm) and compare their pixels
// with ours.
#pragma once

#include "PxImage.h"

#include <cstdint>
#include <string>
#include <vector>

// Pixels top-down as red, green, blue, alpha bytes.
struct RawImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// A fresh folder for one test program's files, removed at exit.
const std::string& TestTempDir();
// Runs a shell command line; true when it exited with 0.
bool RunTool(const std::string& command);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// What ImageMagick reads from the file (a frame may be chosen with "file[n]").
RawImage ToolPixels(const std::string& path);
// Our image top-down; alpha 255 where the image has no alpha mask.
RawImage OurPixels(const PxImage& image);
// Empty when every channel differs by at most the tolerance (alpha only when asked), else a
// description of the first difference.
std::string ComparePixels(const RawImage& expected, const RawImage& actual, int tolerance = 0,
                          bool compareAlpha = false);
// Number of pixels ImageMagick sees differ between our pixels and the file ("compare -metric AE").
long ToolDifferentPixels(const RawImage& ours, const std::string& path);
