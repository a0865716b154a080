// WxClipboardImage: offers a picture in two formats and reads back whichever another program gives.
#include "WxClipboardImage.h"

#include "DibFile.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <cstring>

namespace {

constexpr uint64_t kMaxPixelBytes = 1ull << 28;   // larger clipboard pictures are refused before decoding

void EnsurePngHandler()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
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

std::vector<uint8_t> PngOfBmp(const std::vector<uint8_t>& bmp)
{
    EnsurePngHandler();
    wxMemoryInputStream in(bmp.data(), bmp.size());
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_BMP))
        return {};
    wxMemoryOutputStream out;
    if (!image.SaveFile(out, wxBITMAP_TYPE_PNG))
        return {};
    std::vector<uint8_t> png(out.GetSize());
    out.CopyTo(png.data(), png.size());
    return png;
}

uint32_t Big32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

std::vector<uint8_t> DibOfPng(const std::vector<uint8_t>& png)
{
    // The size comes from the IHDR chunk first, so a huge picture is refused before decoding.
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 24 || std::memcmp(png.data(), signature, 8) != 0 || std::memcmp(&png[12], "IHDR", 4) != 0)
        return {};
    uint32_t width = Big32(&png[16]), height = Big32(&png[20]);
    if (width == 0 || height == 0 || uint64_t(width) * height * 4 > kMaxPixelBytes)
        return {};
    EnsurePngHandler();
    wxMemoryInputStream in(png.data(), png.size());
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_PNG))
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
    bool has = cb->IsSupported(PictureDataObject::Bmp()) || cb->IsSupported(PictureDataObject::Png());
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
    cb->Close();
    return dib;
}

bool WxClipboardImage::SetDib(const std::vector<uint8_t>& dib)
{
    std::vector<uint8_t> bmp = DibToBmpFile(dib);
    if (bmp.empty())
        return false;
    std::vector<uint8_t> png = PngOfBmp(bmp);
    wxClipboard* cb = wxTheClipboard;
    if (!cb->Open())
        return false;
    bool ok = cb->SetData(new PictureDataObject(std::move(bmp), std::move(png)));
    cb->Close();
    return ok;
}

std::unique_ptr<ClipboardImage> CreateSystemClipboardImage()
{
    return std::make_unique<WxClipboardImage>();
}
