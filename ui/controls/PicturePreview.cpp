// The open dialog's preview.
#include "PicturePreview.h"

#include "FileSizeText.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// Looks for the dot in the file name alone, so dots in folder names don't count. "a.tar.GZ" gives
// "gz"; a name without a dot, or ending in one, gives an empty string.
std::string LowerExtension(const std::string& path)
{
    std::string name = std::filesystem::path(path).filename().string();
    size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

} // namespace

// Divides by w and h, so callers must rule out zero first. The result exceeds 1 for a picture
// smaller than the box.
double PreviewScale(long w, long h, int boxWidth, int boxHeight)
{
    return std::min(double(boxHeight) / h, double(boxWidth) / w);
}

bool PlainPicturePreview::MakeThumbnail(const std::string& path, const std::string& ext, int boxWidth,
                                        int boxHeight, PicturePreview& out) const
{
    const DWORD type = DWORD(TypeOf(ext));
    PxImage picture;
    // A JPEG is decoded at the smallest scale that still fills the box; the label gives the
    // picture's own size, read from its header.
    long w = 0, h = 0;
    if (type == PXIMAGE_FORMAT_JPG) {
        PxImage head;
        head.SetEscape(-1);
        if (head.Load(path.c_str(), type)) {
            w = long(head.GetWidth());
            h = long(head.GetHeight());
        }
        // For 1600 x 1200 in a 207 x 156 box the scale goes to 2 (800 x 600), then 4 (400 x 300),
        // and stops because 200 is below 207. If the header could not be read, w and h are 0 and
        // the scale stays 1.
        BYTE scale = 1;
        while (scale < 8 && w / (scale * 2) >= boxWidth && h / (scale * 2) >= boxHeight)
            scale = BYTE(scale * 2);
        picture.SetJpegScale(scale);
    }
    if (!picture.Load(path.c_str(), type) || !picture.IsValid())
        return false;
    // Other formats, and a JPEG whose header failed to load, take their size from the decoded
    // picture.
    if (w <= 0 || h <= 0) {
        w = long(picture.GetWidth());
        h = long(picture.GetHeight());
    }
    if (w <= 0 || h <= 0)
        return false;
    float s = float(PreviewScale(w, h, boxWidth, boxHeight));
    // Truncation can bring a very flat picture to nothing: 5000 x 10 in a 207 x 156 box gets
    // height 0 and is refused.
    long tw = long(w * s), th = long(h * s);
    if (tw <= 0 || th <= 0)
        return false;
    auto thumb = std::make_unique<PxImage>();
    if (!picture.Resample(tw, th, 1, thumb.get()) || !thumb->IsValid())
        return false;
    out.thumbnail = std::move(thumb);
    out.width = int(w);
    out.height = int(h);
    return true;
}

PicturePreview::Outcome MakePicturePreview(const std::string& path, const PreviewProvider& provider,
                                           PicturePreview& out, int boxWidth, int boxHeight)
{
    out = PicturePreview();
    std::error_code ec;
    std::string size;
    // The error code overload keeps a file system error from throwing; size is filled here for the
    // label below.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec) || !FileSizeTextOf(path, size))
        return PicturePreview::UNCHANGED;
    std::string ext = LowerExtension(path);
    if (ext.empty())
        return PicturePreview::UNCHANGED;
    if (!provider.MakeThumbnail(path, ext, boxWidth, boxHeight, out) || !out.thumbnail) {
        // A provider may have filled part of out before failing, so it is emptied again.
        out = PicturePreview();
        return PicturePreview::CLEARED;
    }
    char label[160];
    std::snprintf(label, sizeof label, kPreviewLabelFormat, size.c_str(), out.width, out.height);
    out.label = label;
    return PicturePreview::MADE;
}

void PreviewPlacement(int w, int h, int& x, int& y, int boxWidth, int boxHeight)
{
    if (w <= 0 || h <= 0) {
        x = y = 0;
        return;
    }
    double t = std::min(double(boxWidth) / w, double(boxHeight) / h);
    // The height limits: 100 x 156 in 207 x 156 gives t = 1 and x = 53, truncated from 53.5.
    if (double(boxHeight) / h <= double(boxWidth) / w) {
        x = int((boxWidth - w * t) / 2);
        y = 0;
    } else {
        x = 0;
        y = int((boxHeight - h * t) / 2);
    }
}
