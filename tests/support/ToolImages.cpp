// Test helpers over ImageMagick and netpbm.
#include "support/ToolImages.h"
#include "support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>

namespace {

// Collects standard output by byte count, so zero bytes in raw pixels survive. The exit status is
// dropped: a command that fails shows only as short or empty output.
std::string ReadCommand(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

} // namespace

const std::string& TestTempDir()
{
    // Made at the first call and shared by later ones; its destructor removes the folder at normal
    // exit.
    static const TempFolder dir;
    return dir.Path();
}

bool RunTool(const std::string& command)
{
    const int rc = system(command.c_str());
    // system returns a wait status, not an exit code, so a shell killed by a signal counts as
    // failure too.
    return rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            bytes.insert(bytes.end(), buf, buf + n);
        fclose(f);
    }
    return bytes;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so the file is closed even after a short write, and its result counts
    // because buffered bytes may fail only when flushed.
    return (fclose(f) == 0) && ok;
}

RawImage ToolPixels(const std::string& path)
{
    RawImage img;
    std::istringstream size(ReadCommand("/usr/bin/identify -format '%w %h' '" + path + "' 2>/dev/null"));
    size >> img.width >> img.height;
    const std::string data = ReadCommand("/usr/bin/convert '" + path + "' -depth 8 rgba:- 2>/dev/null");
    img.rgba.assign(data.begin(), data.end());
    // A 2x3 picture must give 24 bytes. Any other amount empties the result, so callers never
    // index past partial pixels.
    if (img.rgba.size() != size_t(img.width) * img.height * 4)
        img = RawImage{};
    return img;
}

RawImage OurPixels(const PxImage& image)
{
    RawImage img;
    img.width = int(image.GetWidth());
    img.height = int(image.GetHeight());
    img.rgba.resize(size_t(img.width) * img.height * 4);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            // The image counts its rows from the bottom: with height 10, output row 0 reads row 9.
            const long row = long(img.height - 1 - y);
            const RGBQUAD c = image.GetPixelColor(x, row, false);
            uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
            p[0] = c.rgbRed;
            p[1] = c.rgbGreen;
            p[2] = c.rgbBlue;
            p[3] = image.AlphaIsValid() ? image.AlphaGet(x, row) : 255;
        }
    }
    return img;
}

std::string ComparePixels(const RawImage& expected, const RawImage& actual, int tolerance, bool compareAlpha)
{
    if (expected.width != actual.width || expected.height != actual.height) {
        std::ostringstream s;
        s << "size " << actual.width << "x" << actual.height << ", expected " << expected.width << "x"
          << expected.height;
        return s.str();
    }
    // Two failed reads are both 0x0 and would otherwise pass as equal.
    if (expected.rgba.empty())
        return "no reference pixels";
    for (size_t i = 0; i < expected.rgba.size(); ++i) {
        if (!compareAlpha && i % 4 == 3)
            continue;
        if (std::abs(int(expected.rgba[i]) - int(actual.rgba[i])) > tolerance) {
            std::ostringstream s;
            // Four bytes make a pixel: at width 10, byte 57 belongs to pixel 14, reported as (4,1)
            // channel 1.
            const size_t px = i / 4;
            s << "pixel (" << px % expected.width << "," << px / expected.width << ") channel " << i % 4 << ": "
              << int(actual.rgba[i]) << ", expected " << int(expected.rgba[i]);
            return s.str();
        }
    }
    return std::string();
}

long ToolDifferentPixels(const RawImage& ours, const std::string& path)
{
    // The raw copy is written next to the compared file, so that folder must be writable; it stays
    // there afterwards.
    const std::string raw = path + ".ours.rgba";
    if (!WriteFileBytes(raw, ours.rgba))
        return -1;
    std::ostringstream cmd;
    // The file goes first: with the raw pixels first, compare miscounts palette files.
    cmd << "/usr/bin/compare -metric AE '" << path << "' -size " << ours.width << "x" << ours.height
        << " -depth 8 'rgba:" << raw << "' null: 2>&1";
    // compare prints its count on standard error, which the command redirects into the pipe.
    const std::string out = ReadCommand(cmd.str());
    char* end = nullptr;
    const double v = strtod(out.c_str(), &end);
    // Output that doesn't start with a number, such as an error message, gives -1. Exponent form
    // is read too: 1.2e+06 becomes 1200000.
    return end == out.c_str() ? -1 : long(v);
}
