// Speed of the resizes, rotations and error-diffusion reduction on a 4000 x 3000 picture.
// `resample_bench --run OPERATION in.ppm out.ppm` runs one operation on a binary PPM instead,
// so that bench/resample_vs_magick.sh can time it as a whole process beside ImageMagick and vips.
#include "PxImage.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>

namespace {

// Smooth shapes with a little grain, as in a photograph.
const PxImage& Picture()
{
    // Built on the first call and kept for the whole run, so every benchmark starts from the same
    // pixels and the cost of drawing them is paid once.
    static const PxImage img = [] {
        PxImage p(4000, 3000, 24);
        // The fixed seed gives the same grain in each run, which keeps timings of different runs
        // comparable.
        std::mt19937 rng(1);
        for (long y = 0; y < 3000; ++y) {
            BYTE* row = p.GetBits(DWORD(y));
            for (long x = 0; x < 4000; ++x) {
                const double v = std::sin(x * 0.004) * std::cos(y * 0.006);
                // v lies within -1 to 1, so this stays between 20 and 235 with the grain of 0 to
                // 15.
                row[3 * x] = BYTE(120 + 100 * v + rng() % 16);
                row[3 * x + 1] = BYTE(x * 255 / 4000);
                // The two constants add up to 120, so the sum runs from 0 to at most 255 (120 +
                // 120 + 15). A larger amplitude or more grain would leave the range of a BYTE.
                row[3 * x + 2] = BYTE(60 + 120 * std::sin((x + y) * 0.01) * std::sin(x * 0.002) + rng() % 16 + 60);
            }
        }
        return p;
    }();
    return img;
}

using Operation = std::function<bool(PxImage& src, PxImage& dst)>;

// Every operation leaves its source as it was, or works on a copy of its own.
const std::map<std::string, Operation>& Operations()
{
    // The keys serve both as benchmark names and as the OPERATION argument of --run. Each entry
    // must leave its result in the second picture, since that is what WritePpm saves.
    static const std::map<std::string, Operation> ops = {
        {"resample-area-down", [](PxImage& s, PxImage& d) { return s.Resample(s.GetWidth() / 4, s.GetHeight() / 4, 0, &d); }},
        {"resample-bilinear-up", [](PxImage& s, PxImage& d) { return s.Resample(s.GetWidth() * 2, s.GetHeight() * 2, 0, &d); }},
        {"resample-bicubic-down", [](PxImage& s, PxImage& d) { return s.Resample(s.GetWidth() / 4, s.GetHeight() / 4, 2, &d); }},
        {"resample-bicubic-up", [](PxImage& s, PxImage& d) { return s.Resample(s.GetWidth() * 2, s.GetHeight() * 2, 2, &d); }},
        {"resampleex-bilinear-down",
         [](PxImage& s, PxImage& d) { return s.ResampleEx(s.GetWidth() / 4, s.GetHeight() / 4, PXI_BILINEAR, PXOF_EDGE, &d); }},
        {"resampleex-bilinear-up",
         [](PxImage& s, PxImage& d) { return s.ResampleEx(s.GetWidth() * 2, s.GetHeight() * 2, PXI_BILINEAR, PXOF_EDGE, &d); }},
        {"resampleex-bicubic-down",
         [](PxImage& s, PxImage& d) { return s.ResampleEx(s.GetWidth() / 4, s.GetHeight() / 4, PXI_BICUBIC2, PXOF_EDGE, &d); }},
        {"resampleex-bicubic-half",
         [](PxImage& s, PxImage& d) { return s.ResampleEx(s.GetWidth() / 2, s.GetHeight() / 2, PXI_BICUBIC, PXOF_EDGE, &d); }},
        {"resampleex-bicubic-up",
         [](PxImage& s, PxImage& d) { return s.ResampleEx(s.GetWidth() * 2, s.GetHeight() * 2, PXI_BICUBIC2, PXOF_EDGE, &d); }},
        {"rotate-90", [](PxImage& s, PxImage& d) { return s.RotateRight(&d); }},
        {"rotate-30", [](PxImage& s, PxImage& d) { return s.Rotate(30.0f, &d); }},
        {"decreasebpp-diffusion",
         [](PxImage& s, PxImage& d) {
             // DecreaseBpp changes the picture it is called on, so it works on a copy and the
             // source stays intact for the next iteration. The copy is therefore part of the
             // measured time.
             d.Copy(s);
             return d.DecreaseBpp(8, true);
         }},
    };
    return ops;
}

void RunOperation(benchmark::State& state, const std::string& name)
{
    // Operations take a non-const source, so each benchmark gets its own copy of the shared
    // picture, made before the timed loop.
    PxImage src(Picture());
    const Operation& op = Operations().at(name);
    for (auto _ : state) {
        PxImage dst;
        if (!op(src, dst))
            state.SkipWithError("operation failed");
        // Uses the result, so that the compiler cannot drop the work as unneeded.
        benchmark::DoNotOptimize(dst.GetBits());
    }
}

// ---- Whole-process mode ----

bool ReadPpm(const char* path, PxImage& img)
{
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    long w = 0, h = 0, maxval = 0;
    f >> magic >> w >> h >> maxval;
    // Exactly one whitespace byte separates the header from the pixels. Left unread, it would
    // shift every colour by one byte.
    f.get();
    // Create comes last, so the picture is only allocated for checked sizes. A header that fails
    // to parse leaves a zero behind and is refused here too.
    if (magic != "P6" || w <= 0 || h <= 0 || w > 65535 || h > 65535 || maxval != 255 || !img.Create(DWORD(w), DWORD(h), 24))
        return false;
    std::vector<char> row(size_t(w) * 3);
    // The file starts with the top row while row 0 of the picture is the bottom one: with h = 3,
    // file rows go to 2, 1, 0.
    for (long y = h - 1; y >= 0; --y) {
        if (!f.read(row.data(), std::streamsize(row.size())))
            return false;
        BYTE* p = img.GetBits(DWORD(y));
        for (long x = 0; x < w; ++x) {
            // The file holds red, green, blue; the picture holds blue, green, red.
            p[3 * x] = BYTE(row[size_t(3 * x + 2)]);
            p[3 * x + 1] = BYTE(row[size_t(3 * x + 1)]);
            p[3 * x + 2] = BYTE(row[size_t(3 * x)]);
        }
    }
    return true;
}

bool WritePpm(const char* path, PxImage& img)
{
    // The loop below reads three bytes per pixel, so a palette picture, such as the 8-bit
    // diffusion result, is first widened in place.
    if (img.IsIndexed() && !img.IncreaseBpp(24))
        return false;
    std::ofstream f(path, std::ios::binary);
    const long w = long(img.GetWidth()), h = long(img.GetHeight());
    f << "P6\n" << w << " " << h << "\n255\n";
    std::vector<char> row(size_t(w) * 3);
    for (long y = h - 1; y >= 0; --y) {
        const BYTE* p = img.GetBits(DWORD(y));
        for (long x = 0; x < w; ++x) {
            row[size_t(3 * x)] = char(p[3 * x + 2]);
            row[size_t(3 * x + 1)] = char(p[3 * x + 1]);
            row[size_t(3 * x + 2)] = char(p[3 * x]);
        }
        f.write(row.data(), std::streamsize(row.size()));
    }
    return bool(f);
}

int RunOnce(int argc, char** argv)
{
    // Checking the name here keeps the at() below from throwing.
    if (argc != 5 || !Operations().count(argv[2])) {
        std::fprintf(stderr, "usage: %s --run OPERATION in.ppm out.ppm\noperations:", argv[0]);
        for (const auto& op : Operations())
            std::fprintf(stderr, " %s", op.first.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    PxImage src, dst;
    if (!ReadPpm(argv[3], src)) {
        std::fprintf(stderr, "cannot read %s as a binary 8-bit PPM\n", argv[3]);
        return 1;
    }
    if (!Operations().at(argv[2])(src, dst) || !WritePpm(argv[4], dst)) {
        std::fprintf(stderr, "%s failed: %s\n", argv[2], dst.GetLastError());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Tested before the benchmark library sees the arguments, as this mode has its own.
    if (argc > 1 && std::strcmp(argv[1], "--run") == 0)
        return RunOnce(argc, argv);
    // Registered by name at run time, before the run starts. Wall-clock time is used so that work
    // done on other threads counts as well.
    for (const auto& op : Operations())
        benchmark::RegisterBenchmark(op.first.c_str(), RunOperation, op.first)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
