// Speed of the JPEG, PNG, GIF and PNM codecs on a 4000x3000 photo.
//
//   codecs_bench [benchmark options]        in-process timings (Google Benchmark)
//   codecs_bench once OP INPUT [OUTPUT]     one whole operation, for timing against the tools
//
// OP is one of jpeg-decode, png-decode (INPUT read, pixels dropped) or jpeg-encode, png-encode,
// gif-encode, pnm-encode (INPUT read, written to OUTPUT). The photo for the in-process run is
// $TESVAN_BENCH_PHOTO, or one ImageMagick makes in the temporary folder.
#include "PxImage.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int RunOnce(const char* op, const char* input, const char* output)
{
    PxImage img;
    if (!img.Load(input)) {
        fprintf(stderr, "cannot read %s: %s\n", input, img.GetLastError());
        return 1;
    }
    DWORD format = 0;
    if (!strcmp(op, "jpeg-encode"))
        format = PXIMAGE_FORMAT_JPG;
    else if (!strcmp(op, "png-encode"))
        format = PXIMAGE_FORMAT_PNG;
    else if (!strcmp(op, "gif-encode"))
        format = PXIMAGE_FORMAT_GIF;
    else if (!strcmp(op, "pnm-encode"))
        format = PXIMAGE_FORMAT_PNM;
    if (format == 0)
        return 0;
    img.SetJpegQuality(90);
    if (!output || !img.Save(output, format)) {
        fprintf(stderr, "cannot write %s: %s\n", output ? output : "(no output)", img.GetLastError());
        return 1;
    }
    return 0;
}

const std::string& PhotoPath()
{
    static const std::string path = [] {
        if (const char* p = getenv("TESVAN_BENCH_PHOTO"))
            return std::string(p);
        const std::string p = "/tmp/tesvan-bench-photo.jpg";
        if (FILE* f = fopen(p.c_str(), "rb")) {
            fclose(f);
            return p;
        }
        const std::string cmd = "/usr/bin/convert -size 4000x3000 -seed 7 plasma:fractal -blur 0x1 -quality 92 " + p;
        if (std::system(cmd.c_str()) != 0)
            fprintf(stderr, "could not make %s\n", p.c_str());
        return p;
    }();
    return path;
}

// The photo decoded once, and each format's file of it in memory.
struct Photo {
    PxImage image;
    std::string jpeg, png;

    Photo()
    {
        image.Load(PhotoPath().c_str(), PXIMAGE_FORMAT_JPG);
        jpeg = Encode(PXIMAGE_FORMAT_JPG);
        png = Encode(PXIMAGE_FORMAT_PNG);
    }

    std::string Encode(DWORD format)
    {
        PxMemFile file;
        file.Open();
        image.SetJpegQuality(90);
        image.Encode(&file, format);
        return std::string(reinterpret_cast<const char*>(file.GetBuffer(false)), size_t(file.Size()));
    }
};

Photo& Shared()
{
    static Photo photo;
    return photo;
}

void Decode(benchmark::State& state, const std::string& bytes, DWORD format)
{
    for (auto _ : state) {
        PxMemFile file(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())), DWORD(bytes.size()));
        PxImage img;
        if (!img.Decode(&file, format))
            state.SkipWithError(img.GetLastError());
        benchmark::DoNotOptimize(img.GetBits(0));
    }
}

void Encode(benchmark::State& state, DWORD format)
{
    PxImage& img = Shared().image;
    img.SetJpegQuality(90);
    for (auto _ : state) {
        PxMemFile file;
        file.Open();
        if (!img.Encode(&file, format))
            state.SkipWithError(img.GetLastError());
        state.counters["bytes"] = double(file.Size());
    }
}

void BM_JpegDecode(benchmark::State& state) { Decode(state, Shared().jpeg, PXIMAGE_FORMAT_JPG); }
void BM_JpegEncodeQuality90(benchmark::State& state) { Encode(state, PXIMAGE_FORMAT_JPG); }
void BM_PngDecode(benchmark::State& state) { Decode(state, Shared().png, PXIMAGE_FORMAT_PNG); }
void BM_PngEncode(benchmark::State& state) { Encode(state, PXIMAGE_FORMAT_PNG); }
void BM_GifEncode(benchmark::State& state) { Encode(state, PXIMAGE_FORMAT_GIF); }

BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncodeQuality90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifEncode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && !strcmp(argv[1], "once"))
        return RunOnce(argv[2], argv[3], argc > 4 ? argv[4] : nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
