// Conversions between RGB and HSV and the colour texts of the colour widgets; plain functions
// without windows, so the widgets' arithmetic is testable on its own.
#pragma once

#include "WinTypes.h"

#include <string>

// h in degrees 0..360, s and v in 0..1 to r, g, b in 0..1; -1 (and the outputs untouched)
// when an input lies outside its range, else 0.
int HsvToRgb(double h, double s, double v, double& r, double& g, double& b);
// r, g, b in 0..1 to h in degrees (0 <= h < 360), s and v in 0..1; -1 when a component lies
// outside 0..1, else 0.
int RgbToHsv(double r, double g, double b, double& h, double& s, double& v);
// The colour reference of an HSV colour, each channel ceil(c * 255 - 0.5); black when the
// input is out of range.
COLORREF HsvToColor(double h, double s, double v);
// "#RRGGBB" in upper case.
std::string ColorToHexText(COLORREF color);
// A text of exactly seven characters starting with '#' to its colour (hex digits of either
// case); any other text gives black.
COLORREF HexTextToColor(const std::string& text);
