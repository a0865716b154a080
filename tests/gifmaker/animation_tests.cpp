// The maker's animation as other programs read it: gifsicle for the loop and the delays,
// ImageMagick's coalesced frames for the pixels.
#include "GifAnimation.h"

#include "PxImage.h"
#include "support/CodecTools.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <regex>
#include <sys/stat.h>

using namespace codectest;

namespace {

// A 24-bit picture of four flat quarters, the colours shifted by seed so frames differ.
std::unique_ptr<PxImage> Quarters(int seed, long delayHundredths)
{
    auto img = std::make_unique<PxImage>();
    img->Create(40, 30, 24);
    for (long y = 0; y < 30; y++)
        for (long x = 0; x < 40; x++) {
            int q = (x >= 20) + 2 * (y >= 15);
            BYTE v = BYTE((q * 60 + seed * 70) % 256);
            img->SetPixelColor(x, y, RGBQUAD{v, BYTE(255 - v), BYTE(seed * 90), 0});
        }
    // The maker's round trip: the picture's delay shown in seconds, written in hundredths.
    img->SetFrameDelay(GifDelayHundredths(GifFrameDelaySeconds(delayHundredths)));
    return img;
}

// A picture of noise, which the encoder cannot pack into a few bytes.
std::unique_ptr<PxImage> Noise(int seed)
{
    auto img = std::make_unique<PxImage>();
    img->Create(300, 200, 24);
    unsigned state = 2654435761u * unsigned(seed + 1);
    for (long y = 0; y < 200; y++)
        for (long x = 0; x < 300; x++) {
            state = state * 1103515245u + 12345u;
            img->SetPixelColor(x, y, RGBQUAD{BYTE(state >> 24), BYTE(state >> 16), BYTE(state >> 8), 0});
        }
    return img;
}

// A 24-bit picture of four flat quarters of the given size.
std::unique_ptr<PxImage> SizedQuarters(long w, long h, int seed)
{
    auto img = std::make_unique<PxImage>();
    img->Create(DWORD(w), DWORD(h), 24);
    for (long y = 0; y < h; y++)
        for (long x = 0; x < w; x++) {
            int q = (x >= w / 2) + 2 * (y >= h / 2);
            BYTE v = BYTE(q * 60 + seed * 30);
            img->SetPixelColor(x, y, RGBQUAD{v, BYTE(255 - v), BYTE(seed * 90), 0});
        }
    return img;
}

// The top-left w x h pixels of a picture.
Rgba TopLeft(const Rgba& p, int w, int h)
{
    Rgba out;
    out.width = std::min(w, p.width);
    out.height = std::min(h, p.height);
    for (int y = 0; y < out.height; y++)
        out.px.insert(out.px.end(), p.px.begin() + (size_t(y) * size_t(p.width)) * 4,
                      p.px.begin() + (size_t(y) * size_t(p.width) + size_t(out.width)) * 4);
    return out;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(GifAnimation, DelaysShownAndStored)
{
    struct Case { long stored; double shown; unsigned long written; } cases[] = {
        {0, 0.05, 5}, {-3, 0.05, 5}, {10, 0.10, 10}, {29, 0.29, 29}, {57, 0.57, 57}, {100, 1.0, 100},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(GifFrameDelaySeconds(c.stored), c.shown) << c.stored;
        EXPECT_EQ(GifDelayHundredths(GifFrameDelaySeconds(c.stored)), c.written) << c.stored;
    }
    // What the frame dialog may enter: 0 stays 0, a part of a hundredth is cut, negatives are 0.
    EXPECT_EQ(GifDelayHundredths(0.0), 0u);
    EXPECT_EQ(GifDelayHundredths(0.057), 5u);
    EXPECT_EQ(GifDelayHundredths(-1.0), 0u);
    // A pasted run of digits, infinity or no number: the most a frame holds, or nothing.
    EXPECT_EQ(GifDelayHundredths(1e300), 65535u);
    EXPECT_EQ(GifDelayHundredths(std::numeric_limits<double>::infinity()), 65535u);
    EXPECT_EQ(GifDelayHundredths(std::numeric_limits<double>::quiet_NaN()), 0u);
    // What the maker shows after an entry is what the frame will hold.
    const struct { double entered, shown; } entries[] = {{1e9, 655.35}, {-1, 0}, {0.057, 0.05}, {0.29, 0.29}, {2, 2}};
    for (const auto& e : entries)
        EXPECT_DOUBLE_EQ(GifStoredDelaySeconds(e.entered), e.shown) << e.entered;
}

TEST(GifAnimation, ThreePicturesLoopForeverWithTheirDelays)
{
    auto a = Quarters(0, 0), b = Quarters(1, 10), c = Quarters(2, 29);
    std::vector<PxImage*> frames{a.get(), b.get(), c.get()};
    std::string path = TempPath("three.gif"), error;
    ASSERT_TRUE(WriteGifAnimation(path, frames, error)) << error;

    std::string info = Capture("gifsicle --info '" + path + "'");
    EXPECT_NE(info.find("3 images"), std::string::npos) << info;
    EXPECT_NE(info.find("loop forever"), std::string::npos) << info;
    std::regex delay("delay ([0-9.]+)s");
    std::vector<std::string> delays;
    for (auto it = std::sregex_iterator(info.begin(), info.end(), delay); it != std::sregex_iterator(); ++it)
        delays.push_back((*it)[1]);
    EXPECT_EQ(delays, (std::vector<std::string>{"0.05", "0.10", "0.29"})) << info;
    EXPECT_NE(info.find("disposal background"), std::string::npos) << info;
    EXPECT_NE(info.find("Tesvan"), std::string::npos) << info;

    std::vector<Rgba> coalesced = MagickCoalesced(path);
    ASSERT_EQ(coalesced.size(), 3u);
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(Compare(OurPixels(*frames[i]), coalesced[i]), "") << "frame " << i;
}

// Frames of different sizes: every frame is seen whole, the larger after the smaller too.
TEST(GifAnimation, FramesOfDifferentSizesAreKeptWhole)
{
    auto small = SizedQuarters(120, 90, 0), large = SizedQuarters(160, 120, 1), last = SizedQuarters(100, 130, 2);
    std::vector<PxImage*> frames{small.get(), large.get(), last.get()};
    std::string path = TempPath("sizes.gif"), error;
    ASSERT_TRUE(WriteGifAnimation(path, frames, error)) << error;

    std::vector<Rgba> coalesced = MagickCoalesced(path);
    ASSERT_EQ(coalesced.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        const Rgba ours = OurPixels(*frames[i]);
        EXPECT_EQ(coalesced[i].width, 160) << "frame " << i;
        EXPECT_EQ(coalesced[i].height, 130) << "frame " << i;
        EXPECT_EQ(Compare(ours, TopLeft(coalesced[i], ours.width, ours.height)), "") << "frame " << i;
    }

    // Read back by the library, the larger frame is whole too.
    PxImage second;
    second.SetFrame(1);
    ASSERT_TRUE(second.Load(path.c_str(), PXIMAGE_FORMAT_GIF)) << second.GetLastError();
    const Rgba back = OurPixels(second);
    EXPECT_EQ(Compare(OurPixels(*large), TopLeft(back, 160, 120)), "");
}

TEST(GifAnimation, RefusalsKeepTheOldFile)
{
    TempFolder dir("gifmaker");
    std::string path = dir / "kept.gif", error;
    { std::ofstream(path) << "old"; }
    EXPECT_FALSE(WriteGifAnimation(path, {}, error));
    EXPECT_EQ(error, "没有可以保存的帧, 请先添加帧。");
    EXPECT_EQ(ReadText(path), "old");

    PxImage empty;
    std::vector<PxImage*> broken{&empty};
    EXPECT_FALSE(WriteGifAnimation(path, broken, error));
    EXPECT_EQ(ReadText(path), "old");

    auto a = Quarters(0, 0);
    std::vector<PxImage*> one{a.get()};
    EXPECT_FALSE(WriteGifAnimation(dir / "no/such/folder/x.gif", one, error));
    EXPECT_FALSE(error.empty());

    // A disk that fills part-way through the animation: the earlier animation stays byte for
    // byte, no temporary file is left, and the message names the file and the reason.
    ASSERT_TRUE(WriteGifAnimation(path, one, error)) << error;
    const std::string earlier = ReadText(path);
    auto b = Noise(1), c = Noise(2);
    std::vector<PxImage*> big{b.get(), c.get()};
    const std::string said = SaveWithFileLimit(16 * 1024, [&](std::string& message) {
        return WriteGifAnimation(path, big, message);
    });
    EXPECT_EQ(said.rfind("failed: cannot write " + path, 0), 0u) << said;
    EXPECT_NE(said.find("File too large"), std::string::npos) << said;
    EXPECT_EQ(ReadText(path), earlier);
    for (auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename(), "kept.gif");
    // Without the limit the same animation is written.
    ASSERT_TRUE(WriteGifAnimation(path, big, error)) << error;
    EXPECT_GT(ReadText(path).size(), size_t(16 * 1024));
}
