// Opening a camera file through the decoder process against reading it in this process: a
// 4000x3000 DNG, the median of five opens each. The decoder process may cost at most 1.3 times
// the in-process time; the program prints both, the ratio, and fails above the limit.
//
//   raw_bench [runs]
#include "PxImage.h"
#include "PxIsolatedDecoder.h"
#include "support/DngWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kLimit = 1.3;

// Median seconds of opening the file `runs` times; negative when an open fails.
double MedianOpen(const std::string& path, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        PxImage img;
        if (!img.Load(path.c_str(), PXIMAGE_FORMAT_RAW) || img.GetWidth() != 4000) {
            fprintf(stderr, "cannot open %s: %s\n", path.c_str(), img.GetLastError());
            return -1;
        }
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const std::string path = "/tmp/tesvan-bench-camera-" + std::to_string(getpid()) + ".dng";
    if (!dngwriter::WriteDng(path, 4000, 3000, 1)) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    PxIsolatedDecoder::SetEnabled(false);
    const double here = MedianOpen(path, runs);
    PxIsolatedDecoder::SetEnabled(true);
    const double apart = MedianOpen(path, runs);
    unlink(path.c_str());
    if (here <= 0 || apart <= 0)
        return 1;
    const double ratio = apart / here;
    printf("%-34s in-process %6.3f s  decoder process %6.3f s  ratio %5.2f (limit %.2f)\n",
           "camera file open (4000x3000 DNG)", here, apart, ratio, kLimit);
    return ratio <= kLimit ? 0 : 1;
}
