// Test helpers of the codec tests: tool runs and pixel comparison.
#include "CodecTools.h"
#include "TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace codectest {

namespace {

// Runs command-line tools through the shell and turns their output, or a PxImage, into top-down
// RGBA pixels that can be compared. The picture readers collect raw bytes through one pipe helper
// and give back an empty result when the bytes fall short of the announced size. Compare treats an
// empty reference as a difference, so a tool that produced nothing can't pass as a match.
std::vector<uint8_t> CaptureBytes(const std::string& command)
{
    std::vector<uint8_t> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.insert(out.end(), buf, buf + n);
    // The exit status isn't passed on: a command that fails still yields whatever it printed, so
    // callers judge by the bytes.
    pclose(pipe);
    return out;
}

std::string Quote(const std::string& s)
{
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and reopens it: it's becomes 'it'\''s'.
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

const std::string& TempDir()
{
    // Both objects are static, so one folder serves all calls and lives until the program ends;
    // path comes second because it is read from folder.
    static const TempFolder folder("tesvan-codecs");
    static const std::string path = folder.Path().empty() ? "/tmp" : folder.Path();
    return path;
}

std::string TempPath(const std::string& name)
{
    return TempDir() + "/" + name;
}

bool Shell(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

std::string Capture(const std::string& command)
{
    const std::vector<uint8_t> bytes = CaptureBytes(command);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

Rgba MagickPixels(const std::string& path)
{
    Rgba img;
    // The rgba: output is bare samples without a header, so the size has to come from a separate
    // run.
    std::istringstream dims(Capture("/usr/bin/convert " + Quote(path) + " -format '%w %h' info:"));
    dims >> img.width >> img.height;
    img.px = CaptureBytes("/usr/bin/convert " + Quote(path) + " -depth 8 -alpha on rgba:-");
    // A 2x2 picture must give exactly 16 bytes; with any other count the size is dropped too.
    if (img.px.size() != size_t(img.width) * img.height * 4)
        img = Rgba{};
    return img;
}

std::vector<Rgba> MagickCoalesced(const std::string& path)
{
    std::vector<Rgba> frames;
    // The newline puts each frame's size on its own line; without it the height of one frame would
    // run into the width of the next.
    std::istringstream dims(Capture("/usr/bin/convert " + Quote(path) + " -coalesce -format '%w %h\\n' info:"));
    int w, h;
    while (dims >> w >> h)
        frames.push_back(Rgba{w, h, {}});
    const std::vector<uint8_t> all =
        CaptureBytes("/usr/bin/convert " + Quote(path) + " -coalesce -depth 8 -alpha on rgba:-");
    // The frames lie back to back in one stream: two 2x2 frames take bytes 0 to 15 and 16 to 31.
    // One frame cut short discards the whole list.
    size_t at = 0;
    for (Rgba& f : frames) {
        const size_t n = size_t(f.width) * f.height * 4;
        if (at + n > all.size())
            return {};
        f.px.assign(all.begin() + long(at), all.begin() + long(at + n));
        at += n;
    }
    return frames;
}

Rgba PnmFromCommand(const std::string& command)
{
    Rgba img;
    const std::vector<uint8_t> bytes = CaptureBytes(command);
    // Only the first 64 bytes are parsed as text, which leaves the bulk of the pixels out of the
    // string.
    std::string header(bytes.begin(), bytes.begin() + long(std::min<size_t>(bytes.size(), 64)));
    std::istringstream in(header);
    std::string magic;
    int maxval = 0;
    in >> magic >> img.width >> img.height >> maxval;
    // One whitespace byte separates maxval from the pixels. With "P5", "2 2" and "255" on three
    // lines, reading stops at offset 10 and the pixels start at 11.
    const size_t start = size_t(in.tellg()) + 1;
    const int channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
    const size_t count = size_t(img.width) * img.height;
    if (channels == 0 || maxval != 255 || bytes.size() < start + count * channels)
        return Rgba{};
    img.px.resize(count * 4);
    for (size_t i = 0; i < count; i++) {
        const uint8_t* s = &bytes[start + i * channels];
        img.px[4 * i] = s[0];
        // A grey picture has one sample per pixel, which is repeated for green and blue.
        img.px[4 * i + 1] = s[channels == 3 ? 1 : 0];
        img.px[4 * i + 2] = s[channels == 3 ? 2 : 0];
        img.px[4 * i + 3] = 255;
    }
    return img;
}

Rgba OurPixels(const PxImage& image)
{
    Rgba out;
    out.width = int(image.GetWidth());
    out.height = int(image.GetHeight());
    out.px.resize(size_t(out.width) * out.height * 4);
    const RGBQUAD tc = image.GetTransColor();
    for (int row = 0; row < out.height; row++) {
        // PxImage counts rows from the bottom, so in a picture 10 high, output row 0 reads y = 9.
        const long y = out.height - 1 - row;
        for (int x = 0; x < out.width; x++) {
            const RGBQUAD c = image.GetPixelColor(x, y, false);
            // The first source that applies decides. For indexed pictures transparency goes by
            // index, so another palette entry of the same colour stays opaque.
            uint8_t a = 255;
            if (image.AlphaIsValid())
                a = image.AlphaGet(x, y);
            else if (image.IsIndexed() && image.GetInfo().bAlphaPaletteEnabled)
                a = image.GetPaletteColor(image.GetPixelIndex(x, y)).rgbReserved;
            else if (image.IsTransparent() && image.IsIndexed())
                a = image.GetPixelIndex(x, y) == image.GetTransIndex() ? 0 : 255;
            else if (image.IsTransparent())
                a = (c.rgbRed == tc.rgbRed && c.rgbGreen == tc.rgbGreen && c.rgbBlue == tc.rgbBlue) ? 0 : 255;
            uint8_t* d = &out.px[(size_t(row) * out.width + x) * 4];
            d[0] = c.rgbRed;
            d[1] = c.rgbGreen;
            d[2] = c.rgbBlue;
            d[3] = a;
        }
    }
    return out;
}

std::string Compare(const Rgba& expected, const Rgba& actual, int tolerance, bool alpha)
{
    std::ostringstream why;
    if (expected.px.empty())
        return "no reference pixels";
    if (expected.width != actual.width || expected.height != actual.height) {
        why << "size " << actual.width << "x" << actual.height << ", expected " << expected.width << "x"
            << expected.height;
        return why.str();
    }
    // The bound comes from expected alone, so actual.px must be filled to its stated width and
    // height.
    for (size_t i = 0; i + 3 < expected.px.size(); i += 4) {
        const uint8_t* e = &expected.px[i];
        const uint8_t* a = &actual.px[i];
        const bool clear = alpha && e[3] == 0;
        bool same = !alpha || e[3] == a[3];
        for (int ch = 0; ch < 3 && same && !clear; ch++)
            same = std::abs(int(e[ch]) - int(a[ch])) <= tolerance;
        if (!same) {
            // Byte offset 20 is pixel 5, which in a picture 3 wide is reported as (2, 1).
            const size_t p = i / 4;
            why << "pixel (" << p % expected.width << ", " << p / expected.width << "): got " << int(a[0]) << ","
                << int(a[1]) << "," << int(a[2]) << "," << int(a[3]) << " expected " << int(e[0]) << "," << int(e[1])
                << "," << int(e[2]) << "," << int(e[3]);
            return why.str();
        }
    }
    return {};
}

}  // namespace codectest
