// Helpers for the format tests: a scratch folder, running the reference tools, and comparing
// our pixels with those of a PPM/PGM that a reference tool wrote.
#pragma once

#include "PxImage.h"
#include "support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace fmtkit {

// A picture as the tools see it: rows top-down, channels per pixel (1 grey, 3 RGB).
struct Raster {
    int w = 0, h = 0, channels = 3;
    std::vector<int> px;
    int at(int x, int y, int c) const { return px[(size_t(y) * w + x) * channels + c]; }
};

// A file of the test program's own folder, which goes when the program ends.
inline std::string Scratch(const std::string& name)
{
    static const TempFolder folder("tesvan-fmt");
    static const std::filesystem::path dir = folder.Path().empty() ? "/tmp" : folder.Path();
    return (dir / name).string();
}

// Runs a shell command line; returns its exit status.
inline int Sh(const std::string& cmd)
{
    const int rc = std::system((cmd + " 2>/dev/null").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Runs a shell command line and returns what it wrote on stdout and stderr.
inline std::string ShOut(const std::string& cmd)
{
    std::string out;
    if (FILE* p = popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Reads a binary PGM or PPM (P5/P6, maxval up to 65535; 16-bit samples keep their top byte).
inline Raster ReadPnm(const std::string& path)
{
    Raster r;
    const std::vector<unsigned char> b = ReadBytes(path);
    size_t pos = 2;
    auto number = [&]() {
        while (pos < b.size() && (isspace(b[pos]) || b[pos] == '#')) {
            if (b[pos] == '#')
                while (pos < b.size() && b[pos] != '\n')
                    ++pos;
            else
                ++pos;
        }
        int v = 0;
        while (pos < b.size() && isdigit(b[pos]))
            v = v * 10 + (b[pos++] - '0');
        return v;
    };
    if (b.size() < 3 || b[0] != 'P' || (b[1] != '5' && b[1] != '6'))
        return r;
    r.channels = b[1] == '6' ? 3 : 1;
    r.w = number();
    r.h = number();
    const int maxval = number();
    ++pos;
    const size_t n = size_t(r.w) * r.h * r.channels;
    const int bytes = maxval > 255 ? 2 : 1;
    if (b.size() < pos + n * bytes)
        return Raster{};
    r.px.resize(n);
    for (size_t i = 0; i < n; ++i)
        r.px[i] = bytes == 2 ? b[pos + 2 * i] : b[pos + i];
    return r;
}

inline void WritePpm(const std::string& path, const Raster& r)
{
    std::ofstream out(path, std::ios::binary);
    out << (r.channels == 3 ? "P6" : "P5") << "\n" << r.w << " " << r.h << "\n255\n";
    for (int v : r.px)
        out.put(char(v));
}

// A test picture of distinct colours: horizontal and vertical ramps with a diagonal.
inline Raster Pattern(int w, int h)
{
    Raster r;
    r.w = w;
    r.h = h;
    r.px.resize(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int* p = &r.px[(size_t(y) * w + x) * 3];
            p[0] = (x * 255) / (w > 1 ? w - 1 : 1);
            p[1] = (y * 255) / (h > 1 ? h - 1 : 1);
            p[2] = ((x + y) * 37) & 255;
        }
    return r;
}

// The pattern of that size as a PPM in the scratch folder, written once.
inline std::string PatternPpm(int w, int h)
{
    const std::string path = Scratch("pattern-" + std::to_string(w) + "x" + std::to_string(h) + ".ppm");
    if (!std::filesystem::exists(path))
        WritePpm(path, Pattern(w, h));
    return path;
}

// Our picture of the pattern at a depth: true colour takes its colours; an indexed picture has a
// grey ramp (black on white at 1 bit with whiteFirst) and index (7x + 3y) mod colours. With
// alphaStep an alpha mask of x * alphaStep is added.
inline PxImage PatternPicture(int w, int h, WORD bpp, bool whiteFirst = false, int alphaStep = 0)
{
    const Raster p = Pattern(w, h);
    PxImage img(w, h, bpp);
    if (bpp == 1 && whiteFirst) {
        img.SetPaletteColor(0, 255, 255, 255);
        img.SetPaletteColor(1, 0, 0, 0);
    } else if (bpp < 24) {
        img.SetGrayRamp();
    }
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            if (bpp == 24)
                img.SetPixelColor(x, p.h - 1 - y, RGBQUAD{BYTE(p.at(x, y, 2)), BYTE(p.at(x, y, 1)), BYTE(p.at(x, y, 0)), 0});
            else
                img.SetPixelIndex(x, p.h - 1 - y, BYTE((x * 7 + y * 3) % (1 << bpp)));
        }
    if (alphaStep) {
        img.AlphaCreate(255);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                img.AlphaSet(x, y, BYTE(x * alphaStep));
    }
    return img;
}

// Our pixels, top-down, as RGB or grey.
inline Raster FromImage(const PxImage& img, int channels = 3)
{
    Raster r;
    r.w = int(img.GetWidth());
    r.h = int(img.GetHeight());
    r.channels = channels;
    r.px.reserve(size_t(r.w) * r.h * channels);
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            const RGBQUAD c = img.GetPixelColor(x, r.h - 1 - y, false);
            if (channels == 1) {
                r.px.push_back(c.rgbRed);
            } else {
                r.px.push_back(c.rgbRed);
                r.px.push_back(c.rgbGreen);
                r.px.push_back(c.rgbBlue);
            }
        }
    return r;
}

// Our alpha mask, top-down, as a one-channel raster (255 everywhere without a mask).
inline Raster AlphaOf(const PxImage& img)
{
    Raster r;
    r.w = int(img.GetWidth());
    r.h = int(img.GetHeight());
    r.channels = 1;
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x)
            r.px.push_back(img.AlphaIsValid() ? img.AlphaGet(x, r.h - 1 - y) : 255);
    return r;
}

// Largest difference of any sample; a size mismatch gives 1000.
inline int MaxDiff(const Raster& a, const Raster& b)
{
    if (a.w != b.w || a.h != b.h || a.channels != b.channels || a.px.size() != b.px.size() || a.px.empty())
        return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.px.size(); ++i)
        worst = std::max(worst, std::abs(a.px[i] - b.px[i]));
    return worst;
}

// Mean absolute difference per sample; a size mismatch gives 1000.
inline double MeanDiff(const Raster& a, const Raster& b)
{
    if (a.w != b.w || a.h != b.h || a.channels != b.channels || a.px.size() != b.px.size() || a.px.empty())
        return 1000;
    double sum = 0;
    for (size_t i = 0; i < a.px.size(); ++i)
        sum += std::abs(a.px[i] - b.px[i]);
    return sum / double(a.px.size());
}

// Exact enough: tolerance >= 0 bounds every sample's difference; a negative tolerance bounds
// the mean difference (lossy codecs) by its magnitude.
inline ::testing::AssertionResult Near(const Raster& a, const Raster& b, int tolerance)
{
    const int worst = MaxDiff(a, b);
    const double mean = MeanDiff(a, b);
    if (worst != 1000 && (tolerance >= 0 ? worst <= tolerance : mean <= -tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "largest difference " << worst << ", mean " << mean;
}

// A tool's command line with every %s replaced by the quoted source and every %o by the
// quoted output.
inline std::string Expand(std::string cmd, const std::string& src, const std::string& out)
{
    for (size_t p; (p = cmd.find("%s")) != std::string::npos;)
        cmd.replace(p, 2, "'" + src + "'");
    for (size_t p; (p = cmd.find("%o")) != std::string::npos;)
        cmd.replace(p, 2, "'" + out + "'");
    return cmd;
}

// A case's name as a test name: what is not a letter or digit becomes '_'.
inline std::string CaseName(std::string name)
{
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

// Names the instances of a parameterised test after the `name` of their cases.
struct ByCaseName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const
    {
        return CaseName(info.param.name);
    }
};

inline bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The reference reading of a file, as 8-bit RGB (or grey with channels 1): ImageMagick, except
// for TGA, where ImageMagick 6 keeps the rows in file order and only notes the orientation, and
// for PCX, where it shows 1-bit pictures inverted, and for Sun rasters, where it misreads some
// run-length colour-mapped files: netpbm reads those.
inline Raster ReferencePixels(const std::string& file, int channels = 3)
{
    const std::string out = file + (channels == 3 ? ".ref.ppm" : ".ref.pgm");
    const std::string kind = channels == 3 ? "ppm:" : "pgm:";
    std::string cmd = "convert '" + file + "' -depth 8 -alpha off " + kind + "'" + out + "'";
    if (EndsWith(file, ".tga"))
        cmd = "tgatoppm '" + file + "' | convert - -depth 8 " + kind + "'" + out + "'";
    else if (EndsWith(file, ".ras"))
        cmd = "rasttopnm '" + file + "' | convert - -depth 8 " + kind + "'" + out + "'";
    else if (EndsWith(file, ".pcx") && ReadBytes(file).size() > 3 && ReadBytes(file)[3] == 1)
        cmd = "pcxtoppm '" + file + "' | convert - -depth 8 " + kind + "'" + out + "'";
    if (Sh(cmd) != 0)
        return Raster{};
    return ReadPnm(out);
}

// The reference alpha channel of a file, as 8-bit grey.
inline Raster ReferenceAlpha(const std::string& file)
{
    const std::string out = file + ".alpha.pgm";
    const std::string cmd = EndsWith(file, ".tga")
        ? "tgatoppm -alphaout='" + out + "' '" + file + "' >/dev/null"
        : "convert '" + file + "' -alpha extract -depth 8 pgm:'" + out + "'";
    if (Sh(cmd) != 0)
        return Raster{};
    return ReadPnm(out);
}

// Colours multiplied by an alpha raster of the same size.
inline Raster Weighted(const Raster& r, const Raster& alpha)
{
    Raster w = r;
    if (alpha.w != r.w || alpha.h != r.h)
        return Raster{};
    for (size_t i = 0; i < r.px.size(); ++i)
        w.px[i] = r.px[i] * alpha.px[i / r.channels] / 255;
    return w;
}

inline Raster Flipped(const Raster& r)
{
    Raster f = r;
    const size_t row = size_t(r.w) * r.channels;
    for (int y = 0; y < r.h; ++y)
        std::copy_n(&r.px[y * row], row, &f.px[(r.h - 1 - y) * row]);
    return f;
}

inline Raster Mirrored(const Raster& r)
{
    Raster m = r;
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x)
            for (int c = 0; c < r.channels; ++c)
                m.px[(size_t(y) * r.w + x) * r.channels + c] = r.at(r.w - 1 - x, y, c);
    return m;
}

// Loads a file with a given format id and fails the test with the reader's text when it
// cannot.
inline ::testing::AssertionResult Loads(PxImage& img, const std::string& file, DWORD type)
{
    if (img.Load(file.c_str(), type))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << file << ": " << img.GetLastError();
}

// Decodes bytes held in memory with the given format id.
inline bool DecodeBytes(PxImage& img, std::vector<unsigned char> bytes, DWORD type)
{
    PxMemFile file(bytes.data(), DWORD(bytes.size()));
    return img.Decode(&file, type);
}

// Decoding the bytes must fail with exactly this error text.
inline ::testing::AssertionResult FailsWith(const std::vector<unsigned char>& bytes, DWORD type, const char* error)
{
    PxImage img;
    if (DecodeBytes(img, bytes, type))
        return ::testing::AssertionFailure() << "decoded, expected \"" << error << "\"";
    if (std::strcmp(img.GetLastError(), error) != 0)
        return ::testing::AssertionFailure() << "error \"" << img.GetLastError() << "\", expected \"" << error << "\"";
    return ::testing::AssertionSuccess();
}

} // namespace fmtkit
