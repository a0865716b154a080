// BMP decode and encode speed on a 4000x3000 24-bit picture made at start.
//   bmp_bench                      runs the benchmarks
//   bmp_bench --make-file PATH     writes the picture as a BMP (for comparisons with other tools)
//   bmp_bench --convert IN OUT     loads IN and saves it as OUT in BMP (one whole run, timed from outside)
#include "PxImage.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr DWORD kWidth = 4000;
constexpr DWORD kHeight = 3000;

PxImage MakePicture()
{
    PxImage img(kWidth, kHeight, 24);
    for (DWORD y = 0; y < kHeight; ++y) {
        BYTE* row = img.GetBits(y);
        for (DWORD x = 0; x < kWidth; ++x) {
            row[3 * x] = BYTE(x * 7 + y);
            row[3 * x + 1] = BYTE(y * 3 ^ x);
            row[3 * x + 2] = BYTE((x * y) >> 5);
        }
    }
    return img;
}

const std::vector<BYTE>& EncodedPicture()
{
    static const std::vector<BYTE> bytes = [] {
        PxImage img = MakePicture();
        PxMemFile mem;
        mem.Open();
        img.Encode(&mem, PXIMAGE_FORMAT_BMP);
        const BYTE* b = mem.GetBuffer(false);
        return std::vector<BYTE>(b, b + mem.Size());
    }();
    return bytes;
}

void BM_DecodeBmp24(benchmark::State& state)
{
    std::vector<BYTE> bytes = EncodedPicture();
    for (auto _ : state) {
        PxMemFile mem(bytes.data(), DWORD(bytes.size()));
        PxImage img;
        if (!img.Decode(&mem, PXIMAGE_FORMAT_BMP))
            state.SkipWithError(img.GetLastError());
        benchmark::DoNotOptimize(img.GetBits(0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_DecodeBmp24)->Unit(benchmark::kMillisecond);

void BM_EncodeBmp24(benchmark::State& state)
{
    PxImage img = MakePicture();
    for (auto _ : state) {
        PxMemFile mem;
        mem.Open();
        if (!img.Encode(&mem, PXIMAGE_FORMAT_BMP))
            state.SkipWithError(img.GetLastError());
        benchmark::DoNotOptimize(mem.GetBuffer(false));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(img.GetSize()));
}
BENCHMARK(BM_EncodeBmp24)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "--make-file") == 0) {
        PxImage img = MakePicture();
        return img.Save(argv[2], PXIMAGE_FORMAT_BMP) ? 0 : 1;
    }
    if (argc == 4 && strcmp(argv[1], "--convert") == 0) {
        PxImage img;
        return img.Load(argv[2], PXIMAGE_FORMAT_BMP) && img.Save(argv[3], PXIMAGE_FORMAT_BMP) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
