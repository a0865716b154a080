// The text watermark file "文字水印.ini": the text panel's settings in one section "水印", which
// the view's add-watermark command reads back into a new text layer.
#pragma once

#include "WinTypes.h"

#include <string>

struct TextWatermark {
    int x = 0, y = 0;
    std::string text;        // UTF-8, lines separated by CR LF
    std::string faceName;    // UTF-8
    int height = 12;
    bool bold = false, underline = false, italic = false;
    int spacing = 0;
    int rotation = 0;        // the layer's nRot
    COLORREF colour = 0;
    int lineHeight = 0, alpha = 255, shadowOffset = 1, border = 0;
    COLORREF shadowColour = 0, borderColour = 0;
};

// The file's text, keys in the order the reader expects. Every line break of the text becomes
// "(*%)", so the text stays one value and cannot start keys of its own.
std::string FormatTextWatermark(const TextWatermark& mark);
// Writes the file through a temporary file that replaces it only when complete.
bool WriteTextWatermark(const std::string& path, const TextWatermark& mark);
