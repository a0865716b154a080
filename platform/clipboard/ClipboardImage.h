// The clipboard as the programs need it for pictures: packed DIB bytes in and out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class ClipboardImage {
public:
    virtual ~ClipboardImage() = default;
    virtual bool HasImage() = 0;
    // The picture on the clipboard as a packed DIB; empty when there is none or it is unreadable.
    virtual std::vector<uint8_t> GetDib() = 0;
    // The clipboard's PNG picture as it was put there (it keeps the transparency a DIB cannot
    // carry); empty when there is none or its header names a picture too large to take.
    virtual std::vector<uint8_t> GetPng() = 0;
    // Puts a packed DIB on the clipboard; false when the bytes are no DIB or the clipboard refuses.
    // The PNG offered beside it is the one given (which may carry transparency the DIB cannot),
    // else one made from the DIB.
    virtual bool SetDib(const std::vector<uint8_t>& dib, std::vector<uint8_t> png = {}) = 0;
};

// The system clipboard (wxClipboard); needs an initialised wx GUI on the calling thread.
std::unique_ptr<ClipboardImage> CreateSystemClipboardImage();
// Starts listening for the system clipboard changing hands (another program copying, or this
// one); needs an initialised wx GUI. Each change asks for the clipboard's formats without
// waiting, and their answer wakes the program's idle time.
void WatchSystemClipboard();
// Whether the clipboard held a picture at the last answer about its formats (false before any).
bool SystemClipboardHasImage();
