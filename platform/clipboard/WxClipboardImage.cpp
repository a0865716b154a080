// WxClipboardImage: offers a picture in two formats and reads back whichever another program gives.
#include "WxClipboardImage.h"

#include "DibFile.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <cstring>

#include <gtk/gtk.h>

namespace {

constexpr uint64_t kMaxPixelBytes = 1ull << 28;   // larger clipboard pictures are refused before decoding

void EnsurePngHandler()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
}

void EnsureJpegHandler()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
}

wxDataFormat JpegFormat()
{
    return wxDataFormat(WxClipboardImage::kJpegMime);
}

// Serves one picture as a BMP file and as PNG bytes.
class PictureDataObject : public wxDataObject {
public:
    PictureDataObject(std::vector<uint8_t> bmp, std::vector<uint8_t> png)
        : bmp_(std::move(bmp)), png_(std::move(png))
    {
    }

    wxDataFormat GetPreferredFormat(Direction) const override { return Bmp(); }
    size_t GetFormatCount(Direction dir) const override { return dir == Get ? (png_.empty() ? 1 : 2) : 0; }
    void GetAllFormats(wxDataFormat* formats, Direction dir) const override
    {
        if (dir != Get)
            return;
        formats[0] = Bmp();
        if (!png_.empty())
            formats[1] = Png();
    }
    size_t GetDataSize(const wxDataFormat& format) const override { return Bytes(format).size(); }
    bool GetDataHere(const wxDataFormat& format, void* buf) const override
    {
        const std::vector<uint8_t>& b = Bytes(format);
        if (b.empty())
            return false;
        std::memcpy(buf, b.data(), b.size());
        return true;
    }
    bool SetData(const wxDataFormat&, size_t, const void*) override { return false; }

    static wxDataFormat Bmp() { return wxDataFormat(WxClipboardImage::kBmpMime); }
    static wxDataFormat Png() { return wxDataFormat(WxClipboardImage::kPngMime); }

private:
    const std::vector<uint8_t>& Bytes(const wxDataFormat& format) const
    {
        static const std::vector<uint8_t> none;
        if (format == Bmp())
            return bmp_;
        if (format == Png())
            return png_;
        return none;
    }
    std::vector<uint8_t> bmp_, png_;
};

// Output into a vector, which grows by doubling: wxMemoryOutputStream reallocates to the exact
// size at every chunk the encoder writes, which copies a large picture's bytes over and over.
class VectorOutputStream : public wxOutputStream {
public:
    std::vector<uint8_t> bytes;

protected:
    size_t OnSysWrite(const void* buffer, size_t size) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + size);
        return size;
    }
};

// Runs on a worker: the handlers are used directly, as wxImage's list of them is the GUI
// thread's.
std::vector<uint8_t> PngOfBmp(const std::vector<uint8_t>& bmp)
{
    wxMemoryInputStream in(bmp.data(), bmp.size());
    wxImage image;
    wxBMPHandler reader;
    if (!reader.LoadFile(&image, in, false))
        return {};
    VectorOutputStream out;
    wxPNGHandler writer;
    if (!writer.SaveFile(&image, out, false))
        return {};
    return std::move(out.bytes);
}

uint32_t Big32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The size comes from the IHDR chunk, so a huge picture is refused before decoding.
bool PngSizeIsTakeable(const std::vector<uint8_t>& png)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 24 || std::memcmp(png.data(), signature, 8) != 0 || std::memcmp(&png[12], "IHDR", 4) != 0)
        return false;
    uint32_t width = Big32(&png[16]), height = Big32(&png[20]);
    return width != 0 && height != 0 && uint64_t(width) * height * 4 <= kMaxPixelBytes;
}

std::vector<uint8_t> DibOfPng(const std::vector<uint8_t>& png)
{
    if (!PngSizeIsTakeable(png))
        return {};
    EnsurePngHandler();
    wxMemoryInputStream in(png.data(), png.size());
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_PNG))
        return {};
    return DibFromRgbRows(image.GetData(), image.GetWidth(), image.GetHeight());
}

// The size from the first start-of-frame marker, so a huge picture is refused before
// decoding; false when the bytes are no JPEG stream or hold no frame header.
bool JpegSize(const std::vector<uint8_t>& jpeg, uint32_t& width, uint32_t& height)
{
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return false;
    size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        if (jpeg[pos] != 0xFF)
            return false;
        const uint8_t marker = jpeg[pos + 1];
        if (marker == 0xFF) {
            pos++;
            continue;
        }
        const size_t length = size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7 || pos + 2 + length > jpeg.size())
                return false;
            height = uint32_t(jpeg[pos + 5]) << 8 | jpeg[pos + 6];
            width = uint32_t(jpeg[pos + 7]) << 8 | jpeg[pos + 8];
            return true;
        }
        if (marker == 0xD9 || marker == 0xDA || length < 2)
            return false;
        pos += 2 + length;
    }
    return false;
}

std::vector<uint8_t> DibOfJpeg(const std::vector<uint8_t>& jpeg)
{
    uint32_t width = 0, height = 0;
    if (!JpegSize(jpeg, width, height) || width == 0 || height == 0 || uint64_t(width) * height * 4 > kMaxPixelBytes)
        return {};
    EnsureJpegHandler();
    wxMemoryInputStream in(jpeg.data(), jpeg.size());
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_JPEG))
        return {};
    return DibFromRgbRows(image.GetData(), image.GetWidth(), image.GetHeight());
}

std::vector<uint8_t> ReadFormat(wxClipboard* cb, const wxDataFormat& format)
{
    wxCustomDataObject data(format);
    if (!cb->GetData(data))
        return {};
    const uint8_t* p = static_cast<const uint8_t*>(data.GetData());
    return std::vector<uint8_t>(p, p + data.GetSize());
}

}  // namespace

bool WxClipboardImage::HasImage()
{
    wxClipboard* cb = wxTheClipboard;
    if (!cb->Open())
        return false;
    bool has = cb->IsSupported(PictureDataObject::Bmp()) || cb->IsSupported(PictureDataObject::Png()) ||
               cb->IsSupported(JpegFormat());
    cb->Close();
    return has;
}

std::vector<uint8_t> WxClipboardImage::GetDib()
{
    wxClipboard* cb = wxTheClipboard;
    if (!cb->Open())
        return {};
    std::vector<uint8_t> dib;
    if (cb->IsSupported(PictureDataObject::Bmp()))
        dib = BmpFileToDib(ReadFormat(cb, PictureDataObject::Bmp()));
    if (dib.empty() && cb->IsSupported(PictureDataObject::Png()))
        dib = DibOfPng(ReadFormat(cb, PictureDataObject::Png()));
    // Some programs offer a photo only as JPEG.
    if (dib.empty() && cb->IsSupported(JpegFormat()))
        dib = DibOfJpeg(ReadFormat(cb, JpegFormat()));
    cb->Close();
    return dib;
}

std::vector<uint8_t> WxClipboardImage::GetPng()
{
    wxClipboard* cb = wxTheClipboard;
    if (!cb->Open())
        return {};
    std::vector<uint8_t> png;
    if (cb->IsSupported(PictureDataObject::Png()))
        png = ReadFormat(cb, PictureDataObject::Png());
    cb->Close();
    if (!PngSizeIsTakeable(png))
        png.clear();
    return png;
}

ClipboardPicture MakeClipboardPicture(const std::vector<uint8_t>& dib, std::vector<uint8_t> png)
{
    ClipboardPicture picture;
    picture.bmp = DibToBmpFile(dib);
    if (picture.bmp.empty())
        return picture;
    picture.png = png.empty() ? PngOfBmp(picture.bmp) : std::move(png);
    return picture;
}

bool WxClipboardImage::SetPicture(ClipboardPicture picture)
{
    if (picture.bmp.empty())
        return false;
    wxClipboard* cb = wxTheClipboard;
    if (!cb->Open())
        return false;
    bool ok = cb->SetData(new PictureDataObject(std::move(picture.bmp), std::move(picture.png)));
    cb->Close();
    return ok;
}

namespace {

// What the answer about the clipboard's formats said, and which question it answered (an
// answer to an older question, from an owner since replaced, may come last); GUI thread only.
bool g_clipboardHasImage = false;
uintptr_t g_targetsAsked = 0;

bool IsImageTarget(GdkAtom atom)
{
    gchar* name = gdk_atom_name(atom);
    const bool image = name && (std::strcmp(name, WxClipboardImage::kBmpMime) == 0 ||
                                std::strcmp(name, WxClipboardImage::kPngMime) == 0 ||
                                std::strcmp(name, WxClipboardImage::kJpegMime) == 0);
    g_free(name);
    return image;
}

void OnClipboardTargets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer question)
{
    if (reinterpret_cast<uintptr_t>(question) != g_targetsAsked)
        return;
    bool image = false;
    for (gint i = 0; atoms && i < count && !image; i++)
        image = IsImageTarget(atoms[i]);
    g_clipboardHasImage = image;
    wxWakeUpIdle();
}

// The formats are asked without waiting: a wait for another program's answer runs the
// toolkit's clipboard loop, which a copy elsewhere during the wait ends early; the answer that
// comes late then upsets the next clipboard operation, and a copy made in the program is lost.
void AskClipboardTargets(GtkClipboard* clipboard)
{
    gtk_clipboard_request_targets(clipboard, OnClipboardTargets, reinterpret_cast<gpointer>(++g_targetsAsked));
}

// Another program's copy reaches no window of ours: without this the program would sit idle
// and never look at the clipboard again.
void OnClipboardOwnerChange(GtkClipboard* clipboard, GdkEvent*, gpointer)
{
    AskClipboardTargets(clipboard);
}

}  // namespace

void WatchSystemClipboard()
{
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    g_signal_connect(clipboard, "owner-change", G_CALLBACK(OnClipboardOwnerChange), nullptr);
    AskClipboardTargets(clipboard);
}

bool SystemClipboardHasImage()
{
    return g_clipboardHasImage;
}

std::unique_ptr<ClipboardImage> CreateSystemClipboardImage()
{
    return std::make_unique<WxClipboardImage>();
}
