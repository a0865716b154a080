// The clipboard as the programs need it for pictures: packed DIB bytes in and out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// A picture in the forms the clipboard offers it in. Making the bytes of a large picture takes
// long, so it is done apart from the clipboard (on a worker) and only the finished bytes are
// handed over on the GUI thread.
struct ClipboardPicture {
    std::vector<uint8_t> bmp;   // a BMP file; empty when the DIB given was none
    std::vector<uint8_t> png;
};

// The picture of a packed DIB as the clipboard offers it: the PNG is the one given (which may
// carry transparency the DIB cannot), else one made from the DIB. Callable from any thread.
ClipboardPicture MakeClipboardPicture(const std::vector<uint8_t>& dib, std::vector<uint8_t> png = {});

class ClipboardImage {
public:
    virtual ~ClipboardImage() = default;
    virtual bool HasImage() = 0;
    // The picture on the clipboard as a packed DIB; empty when there is none or it is unreadable.
    virtual std::vector<uint8_t> GetDib() = 0;
    // The clipboard's PNG picture as it was put there (it keeps the transparency a DIB cannot
    // carry); empty when there is none or its header names a picture too large to take.
    virtual std::vector<uint8_t> GetPng() = 0;
    // Puts a picture made by MakeClipboardPicture on the clipboard; false when it holds no BMP
    // or the clipboard refuses.
    virtual bool SetPicture(ClipboardPicture picture) = 0;
    // Puts a packed DIB on the clipboard, made as MakeClipboardPicture makes it, here.
    bool SetDib(const std::vector<uint8_t>& dib, std::vector<uint8_t> png = {})
    {
        return SetPicture(MakeClipboardPicture(dib, std::move(png)));
    }
};

// The system clipboard (wxClipboard); needs an initialised wx GUI on the calling thread.
std::unique_ptr<ClipboardImage> CreateSystemClipboardImage();
// Starts listening for the system clipboard changing hands (another program copying, or this
// one); needs an initialised wx GUI. Each change asks for the clipboard's formats without
// waiting, and their answer wakes the program's idle time.
void WatchSystemClipboard();
// Whether the clipboard held a picture at the last answer about its formats (false before any).
bool SystemClipboardHasImage();
