// Packed DIBs (header, palette or masks, pixels) and BMP files (the same behind a 14-byte header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Offset of the pixels inside a packed DIB, or 0 when the header is unreadable.
size_t DibPixelOffset(const uint8_t* dib, size_t size);
// The BMP file of a packed DIB; empty when the DIB's header is unreadable.
std::vector<uint8_t> DibToBmpFile(const std::vector<uint8_t>& dib);
// The packed DIB inside a BMP file, with any gap before the pixels removed; empty when the file
// header is not a BMP's or points outside the file.
std::vector<uint8_t> BmpFileToDib(const std::vector<uint8_t>& file);
// A 24-bit bottom-up packed DIB of top-down RGB rows (3 bytes per pixel); empty for a bad size.
std::vector<uint8_t> DibFromRgbRows(const uint8_t* rgb, int width, int height);
