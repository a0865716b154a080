// Times the pixel operations a user waits for on a 4000x3000 colour picture. With
// TESVAN_BENCH_INPUT naming a BMP file, that picture is used (the one the comparison script
// hands to ImageMagick and vips); otherwise a textured picture is made here.
#include "PxImage.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

const PxImage& Source()
{
    static std::unique_ptr<PxImage> img = [] {
        auto p = std::make_unique<PxImage>();
        if (const char* path = std::getenv("TESVAN_BENCH_INPUT"); path && p->Load(path))
            return p;
        p->Create(4000, 3000, 24);
        for (long y = 0; y < 3000; ++y) {
            BYTE* row = p->GetBits(DWORD(y));
            for (long x = 0; x < 4000; ++x) {
                row[x * 3] = BYTE(x * 7 + y * 3);
                row[x * 3 + 1] = BYTE((x ^ y) * 5);
                row[x * 3 + 2] = BYTE((x * y) >> 7);
            }
        }
        return p;
    }();
    return *img;
}

// Each run works on a fresh copy; the copy is not timed.
template <class Op>
void Run(benchmark::State& state, Op op)
{
    for (auto _ : state) {
        state.PauseTiming();
        PxImage img(Source());
        state.ResumeTiming();
        if (!op(img)) {
            state.SkipWithError(img.GetLastError());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}

void GaussianBlur5(benchmark::State& s) { Run(s, [](PxImage& i) { return i.GaussianBlur(5.0f); }); }
void GaussianBlur20(benchmark::State& s) { Run(s, [](PxImage& i) { return i.GaussianBlur(20.0f); }); }
void Median3(benchmark::State& s) { Run(s, [](PxImage& i) { return i.Median(3); }); }
void Convolve3x3(benchmark::State& s)
{
    static const int32_t k[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    Run(s, [](PxImage& i) { return i.Filter(k, 3, 16, 0); });
}
void Saturate(benchmark::State& s) { Run(s, [](PxImage& i) { return i.Saturate(40, 1); }); }
void Gamma(benchmark::State& s) { Run(s, [](PxImage& i) { return i.Gamma(2.2f); }); }
void RotateEx30(benchmark::State& s) { Run(s, [](PxImage& i) { return i.RotateEx(30.0f); }); }

}  // namespace

BENCHMARK(GaussianBlur5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GaussianBlur20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Median3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Convolve3x3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Saturate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Gamma)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RotateEx30)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
