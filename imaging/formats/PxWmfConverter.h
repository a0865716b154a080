// PxWmfConverter: turns a Windows metafile into an enhanced metafile that PxEmfPlayer plays, as
// SetWinMetaFileBits does for a picture of the anisotropic mapping mode: the metafile's window
// (the placeable frame until the metafile sets one) fills the whole picture, and text is decoded
// from its font's character set.
#pragma once

#include "WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PxWmfConverter {
public:
    // `records` are the metafile from its 18-byte header on; `frame` is the placeable header's
    // bounding box in the metafile's logical units; the picture is width × height pixels.
    // False when the records do not chain.
    static bool Convert(const BYTE* records, size_t size, const RECT& frame, long width, long height,
                        std::vector<BYTE>& emf);

    // Bytes of text in a font's character set as UTF-16, one unit per character the bytes make
    // (a character outside the basic plane gives its two halves), with the byte count of each.
    static std::u16string Decode(const BYTE* text, size_t size, int charset, std::vector<size_t>* widths = nullptr);

private:
    struct Output;
    static bool Record(Output& out, uint16_t function, const BYTE* p, size_t words);
    static bool TextOut(Output& out, bool extended, const BYTE* p, size_t words);
    static void PatternBlt(Output& out, uint32_t rop, long x, long y, long cx, long cy);
    static bool PatternBrush(Output& out, const BYTE* p, size_t words);
    static bool Region(Output& out, const BYTE* p, size_t words);
    static bool RegionUse(Output& out, uint16_t function, const BYTE* p, size_t words);
    static bool DibToDevice(Output& out, const BYTE* p, size_t words);
};
