// Peak memory of reading large pictures that ImageMagick wrote: each reader decodes into the
// picture's own pixel block without a second whole copy, so the peak stays within one and a half
// times the block. The peak is the largest resident size of a child process that reads the
// file, less that of a child that reads a tiny picture of the same kind (the codec's libraries
// and the program itself).
#include "FormatTestKit.h"
#include "MngChunks.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fmtkit;

namespace {

constexpr int kWidth = 3000, kHeight = 2000;
// What a reader may use beside the block whatever the picture's size: row buffers, zlib's
// window, a band of coefficients, the allocator's rounding.
constexpr long kAllowanceKb = 3 * 1024;

struct PeakCase {
    const char* name;
    const char* file;   // the file's name; its extension tells ImageMagick the format
    const char* options;   // ImageMagick's options for writing it (-quality 10: zlib's fastest level)
    DWORD type;
    bool alpha;   // the reader gives the picture an alpha channel
    int frames = 1;   // an animation of the picture and its negative, each frame read in turn
    bool framed = false;   // a FRAM chunk is put before the first picture (see PutFramBeforeFirstPicture)
    const char* perPicture = nullptr;   // a chunk put with every picture (see PutWithEveryPicture)
};

class DecodePeak : public ::testing::TestWithParam<PeakCase> {};

// The picture every case writes: a plasma, the same on every run (made at a third of the size
// and enlarged, which ImageMagick does several times faster).
const std::string& Plasma(int width, int height)
{
    static std::map<int, std::string> made;
    std::string& path = made[width];
    if (path.empty()) {
        path = Scratch("plasma" + std::to_string(width) + ".ppm");
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const std::string third = std::to_string(width / 3) + "x" + std::to_string(height / 3);
        if (Sh("convert -seed 7 -size " + third + " plasma:fractal -resize " + size + "! -depth 16 '" + path + "'") != 0)
            path.clear();
    }
    return path;
}

// The largest resident size, in kilobytes, of a child that reads the file's frame; -1 when the
// child failed or read a picture other than the one expected.
long ChildPeakKb(const std::string& file, DWORD type, int width, int height, bool alpha, int frames, int frame)
{
    const pid_t pid = fork();
    if (pid == 0) {
        PxImage img;
        img.SetFrame(frame);
        const bool ok = img.Load(file.c_str(), type) && int(img.GetWidth()) == width &&
                        int(img.GetHeight()) == height && img.GetBpp() == 24 && img.AlphaIsValid() == alpha &&
                        std::max(1L, long(img.GetNumFrames())) == frames;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    rusage use{};
    if (pid < 0 || wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return use.ru_maxrss;
}

// A FRAM chunk as ImageMagick writes one when its frames' delays differ (framing mode 1, a delay
// of ten ticks from here on), before the first picture of the file.
bool PutFramBeforeFirstPicture(const std::string& path)
{
    mngkit::Bytes bytes = ReadBytes(path);
    if (!mngkit::PutBefore(bytes, "IHDR", mngkit::Chunk("FRAM", {1, 0, 2, 0, 0, 0, 0, 0, 0, 10})))
        return false;
    WriteBytes(path, bytes);
    return true;
}

// Chunks that writers put with each picture and that change none of its pixels: a DEFI chunk
// naming the picture's object at the frame's corner before each IHDR, or a pHYs chunk giving
// 72 dots per inch after it.
bool PutWithEveryPicture(const std::string& path, const std::string& type)
{
    mngkit::Bytes bytes = ReadBytes(path);
    const bool defi = type == "DEFI";
    const mngkit::Bytes chunk = defi ? mngkit::Chunk("DEFI", {0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})
                                     : mngkit::Chunk("pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1});
    if (mngkit::PutWithEveryPicture(bytes, chunk, !defi) == 0)
        return false;
    WriteBytes(path, bytes);
    return true;
}

TEST_P(DecodePeak, StaysWithinOneAndAHalfBlocks)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's shadow and quarantine are counted in the peak";
#endif
    const PeakCase& c = GetParam();
    const std::string tiny = Scratch(std::string("tiny-") + c.file);
    const std::string big = Scratch(c.file);
    ASSERT_FALSE(Plasma(16, 16).empty());
    ASSERT_FALSE(Plasma(kWidth, kHeight).empty());
    auto pictures = [&](const std::string& plasma) {
        const std::string q = "'" + plasma + "'";
        return c.frames == 1 ? q : q + " \\( " + q + " -negate \\)";
    };
    ASSERT_EQ(Sh("convert " + pictures(Plasma(16, 16)) + " " + c.options + " '" + tiny + "'"), 0);
    ASSERT_EQ(Sh("convert " + pictures(Plasma(kWidth, kHeight)) + " " + c.options + " '" + big + "'"), 0);
    if (c.framed) {
        ASSERT_TRUE(PutFramBeforeFirstPicture(tiny));
        ASSERT_TRUE(PutFramBeforeFirstPicture(big));
    }
    if (c.perPicture) {
        ASSERT_TRUE(PutWithEveryPicture(tiny, c.perPicture));
        ASSERT_TRUE(PutWithEveryPicture(big, c.perPicture));
    }
    if (std::string(c.name).find("Framed") != std::string::npos) {
        const mngkit::Bytes bytes = ReadBytes(big);
        const std::vector<size_t> chunks = mngkit::ChunkStarts(bytes);
        ASSERT_TRUE(std::any_of(chunks.begin(), chunks.end(), [&](size_t at) { return mngkit::IsType(bytes, at, "FRAM"); }))
            << "ImageMagick wrote no FRAM chunk";
    }

    for (int frame = 0; frame < c.frames; ++frame) {
        const long baseKb = ChildPeakKb(tiny, c.type, 16, 16, c.alpha, c.frames, frame);
        const long peakKb = ChildPeakKb(big, c.type, kWidth, kHeight, c.alpha, c.frames, frame);
        ASSERT_GT(baseKb, 0) << "the tiny picture was not read as expected";
        ASSERT_GT(peakKb, 0) << "the large picture was not read as expected";
        const long rowBytes = (long(kWidth) * 24 + 31) / 32 * 4;
        const long blockKb = (rowBytes * kHeight + (c.alpha ? long(kWidth) * kHeight : 0)) / 1024;
        std::printf("%s frame %d: block %ld KB, reading took %ld KB (%.2f blocks)\n", c.name, frame, blockKb,
                    peakKb - baseKb, double(peakKb - baseKb) / double(blockKb));
        EXPECT_LE(peakKb - baseKb, blockKb * 3 / 2 + kAllowanceKb)
            << "frame " << frame << ": block " << blockKb << " KB, reading took " << peakKb - baseKb << " KB";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodePeak,
    ::testing::Values(
        PeakCase{"progressiveJpeg", "p.jpg", "-depth 8 -interlace Plane -sampling-factor 1x1 -quality 92",
                 PXIMAGE_FORMAT_JPG, false},
        PeakCase{"progressiveJpeg420", "p420.jpg", "-depth 8 -interlace Plane -sampling-factor 2x2 -quality 85",
                 PXIMAGE_FORMAT_JPG, false},
        PeakCase{"interlacedPng16", "i16.png", "-quality 10 -interlace PNG", PXIMAGE_FORMAT_PNG, false},
        PeakCase{"interlacedPng8", "i8.png", "-depth 8 -define png:color-type=2 -quality 10 -interlace PNG", PXIMAGE_FORMAT_PNG, false},
        PeakCase{"tiffStrips", "s.tif", "-depth 8 -compress zip", PXIMAGE_FORMAT_TIF, false},
        PeakCase{"tiffTiles16", "t.tif", "-compress zip -define tiff:tile-geometry=256x256", PXIMAGE_FORMAT_TIF,
                 false},
        PeakCase{"mng", "m.mng", "-depth 8 -quality 10", PXIMAGE_FORMAT_MNG, true},
        PeakCase{"mngWithAlpha", "a.mng", "-alpha set -channel A -evaluate set 40% +channel -depth 8 -quality 10",
                 PXIMAGE_FORMAT_MNG, true},
        PeakCase{"mngAnimation", "anim.mng", "-depth 8 -quality 10", PXIMAGE_FORMAT_MNG, true, 2},
        PeakCase{"mngLoopingAnimation", "loop.mng", "-depth 8 -quality 10 -loop 0", PXIMAGE_FORMAT_MNG, true, 2},
        PeakCase{"mngAnimationWithAlpha", "anim-alpha.mng",
                 "-alpha set -channel A -evaluate set 40% +channel -depth 8 -quality 10", PXIMAGE_FORMAT_MNG, true, 2},
        // FRAM chunks: ImageMagick's frames of different delays, and its frames each laid on the
        // background; a still picture behind a FRAM chunk.
        PeakCase{"mngFramedAnimationWithAlpha", "fram-delays.mng",
                 "-alpha set -channel A -evaluate set 40% +channel -set delay '%[fx:10+10*t]' -depth 8 -quality 10",
                 PXIMAGE_FORMAT_MNG, true, 2},
        PeakCase{"mngFramedAnimationOnBackground", "fram-background.mng",
                 "-alpha set -channel A -evaluate set 40% +channel -set dispose Background -depth 8 -quality 10",
                 PXIMAGE_FORMAT_MNG, true, 2},
        PeakCase{"mngFramedStillWithAlpha", "fram-still.mng",
                 "-alpha set -channel A -evaluate set 40% +channel -depth 8 -quality 10", PXIMAGE_FORMAT_MNG, true, 1,
                 true},
        PeakCase{"mngDefiPerPicture", "defi.mng",
                 "-alpha set -channel A -evaluate set 40% +channel -depth 8 -quality 10", PXIMAGE_FORMAT_MNG, true, 2,
                 false, "DEFI"},
        PeakCase{"mngPhysPerPicture", "phys.mng", "-depth 8 -quality 10", PXIMAGE_FORMAT_MNG, true, 2, false,
                 "pHYs"}),
    [](const ::testing::TestParamInfo<PeakCase>& info) { return std::string(info.param.name); });

}  // namespace
