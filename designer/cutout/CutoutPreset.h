// The cut-out editor's preset files: one INI section "Config" of integers. Reading refuses a
// file that is too large or not made of such lines, so a broken preset never half-applies.
#pragma once

#include <string>

struct CutoutPreset {
    int satLow = 0, satHigh = 100, valLow = 0, valHigh = 100, strengthLow = 100, strengthHigh = 200;
    int red = 0, green = 0, blue = 255;
    int hue = 240, hueLow = 220, hueHigh = 260;
    int autoRun = 1, brushSize = 10, softening = 2, backgroundCheck = 0;
    int background = 0xFFFFFF;
};

// Larger files are not presets.
constexpr size_t CUTOUT_PRESET_MAX_BYTES = 16 * 1024;

// Reads the file into preset; keys missing from it give 0, except KT_AUTO (1) and the brush
// size and softening (kept). False with a message in error when the file cannot be read, is
// too large or is broken; preset is then unchanged.
bool ReadCutoutPreset(const std::string& path, CutoutPreset& preset, std::string& error);
// Writes through a temporary file and a rename; false when it cannot be written.
bool WriteCutoutPreset(const std::string& path, const CutoutPreset& preset);
