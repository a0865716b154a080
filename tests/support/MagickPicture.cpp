// Writes pictures as PAM files for ImageMagick and reads its PAM output back.
#include "support/MagickPicture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Exchanges pictures with the convert program through PAM files in a temporary folder and measures
// how far an image is from the result. MagickConvert writes the input, runs the command and reads
// the output, each step only if the one before succeeded. Pictures in memory have four bytes per
// pixel whether or not they carry alpha.
bool WritePam(const MagickPicture& pic, const std::string& path)
{
    std::ofstream f(path, std::ios::binary);
    f << "P7\nWIDTH " << pic.width << "\nHEIGHT " << pic.height << "\nDEPTH " << (pic.alpha ? 4 : 3)
      << "\nMAXVAL 255\nTUPLTYPE " << (pic.alpha ? "RGB_ALPHA" : "RGB") << "\nENDHDR\n";
    // The stride is four bytes in either case; without alpha the fourth is left out to agree with
    // DEPTH 3.
    for (size_t i = 0; i < pic.rgba.size(); i += 4)
        f.write(reinterpret_cast<const char*>(&pic.rgba[i]), pic.alpha ? 4 : 3);
    return bool(f);
}

bool ReadPam(const std::string& path, MagickPicture& pic, std::string& error)
{
    std::ifstream f(path, std::ios::binary);
    std::string line, key;
    long depth = 0, maxval = 0;
    if (!std::getline(f, line) || line != "P7") {
        error = "not a PAM file";
        return false;
    }
    // Header lines may come in any order, and keys not listed here, such as TUPLTYPE, are skipped.
    while (std::getline(f, line) && line != "ENDHDR") {
        std::istringstream words(line);
        words >> key;
        if (key == "WIDTH")
            words >> pic.width;
        else if (key == "HEIGHT")
            words >> pic.height;
        else if (key == "DEPTH")
            words >> depth;
        else if (key == "MAXVAL")
            words >> maxval;
    }
    if (pic.width <= 0 || pic.height <= 0 || maxval != 255 || depth < 1 || depth > 4) {
        error = "unexpected PAM header";
        return false;
    }
    pic.alpha = depth == 2 || depth == 4;
    // Filling with 255 leaves pixels opaque when the file has no alpha sample.
    pic.rgba.assign(size_t(pic.width * pic.height) * 4, 255);
    std::vector<char> px(static_cast<size_t>(depth));
    for (size_t i = 0; i < pic.rgba.size(); i += 4) {
        if (!f.read(px.data(), depth)) {
            error = "PAM file cut short";
            return false;
        }
        // Depths 1 and 2 hold a single grey sample, and alpha is the last sample of depths 2 and
        // 4: the pair 100, 50 becomes 100, 100, 100, 50.
        const bool grey = depth <= 2;
        for (int c = 0; c < 3; ++c)
            pic.rgba[i + c] = uint8_t(px[grey ? 0 : size_t(c)]);
        if (pic.alpha)
            pic.rgba[i + 3] = uint8_t(px[size_t(depth - 1)]);
    }
    return true;
}

} // namespace

MagickPicture PictureOf(const PxImage& img)
{
    MagickPicture pic;
    pic.width = long(img.GetWidth());
    pic.height = long(img.GetHeight());
    pic.alpha = img.AlphaIsValid();
    pic.rgba.resize(size_t(pic.width * pic.height) * 4);
    for (long y = 0; y < pic.height; ++y)
        for (long x = 0; x < pic.width; ++x) {
            const RGBQUAD c = img.GetPixelColor(x, pic.height - 1 - y, false);
            uint8_t* p = &pic.rgba[size_t(y * pic.width + x) * 4];
            p[0] = c.rgbRed;
            p[1] = c.rgbGreen;
            p[2] = c.rgbBlue;
            p[3] = pic.alpha ? img.AlphaGet(x, pic.height - 1 - y) : 255;
        }
    return pic;
}

bool MagickConvert(const MagickPicture& in, const std::string& args, MagickPicture& out, std::string& error)
{
    // mkdtemp replaces the XXXXXX in place, so the string must be writable and the file paths can
    // be built only afterwards.
    std::string dir = (std::filesystem::temp_directory_path() / "tesvan-magick-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        error = "no temporary folder";
        return false;
    }
    const std::string src = dir + "/in.pam", dst = dir + "/out.pam";
    bool ok = WritePam(in, src);
    if (ok) {
        // args enters the command as shell text, so it can hold several options, and any quoting
        // is up to the caller.
        const std::string cmd = "/usr/bin/convert " + src + " " + args + " -depth 8 pam:" + dst + " 2>" + dir + "/err.txt";
        ok = std::system(cmd.c_str()) == 0;
        if (!ok)
            error = "convert failed: " + cmd;
    } else {
        error = "cannot write " + src;
    }
    if (ok)
        ok = ReadPam(dst, out, error);
    // Reached after success and failure alike, so the folder goes in both cases, along with
    // err.txt.
    std::filesystem::remove_all(dir);
    return ok;
}

int LargestDifference(const PxImage& img, const MagickPicture& ref, long border)
{
    const MagickPicture ours = PictureOf(img);
    if (ours.width != ref.width || ours.height != ref.height)
        return -1;
    const int channels = ours.alpha && ref.alpha ? 4 : 3;
    int worst = 0;
    // A border that covers the whole picture, such as 5 on 10x10, leaves nothing to compare and
    // the answer is 0.
    for (long y = border; y < ref.height - border; ++y)
        for (long x = border; x < ref.width - border; ++x)
            for (int c = 0; c < channels; ++c)
                worst = std::max(worst, std::abs(int(ours.At(x, y)[c]) - int(ref.At(x, y)[c])));
    return worst;
}
