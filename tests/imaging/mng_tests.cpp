// MNG and JNG: ImageMagick's files load to its pixels, frames are counted, a bKGD colour
// becomes the transparent colour, and our MNG is a real MNG that ImageMagick reads back.
#include "FormatTestKit.h"
#include "MngChunks.h"
#include "PxIsolatedDecoder.h"
#include "support/StallingDecoder.h"
#include "support/TestPaths.h"

#include <fstream>
#include <future>
#include <sstream>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace fmtkit;

namespace {

std::string Source()
{
    return PatternPpm(37, 21);
}

struct MngCase {
    const char* name;
    const char* command;
    int tolerance;
    bool alpha;   // the file carries alpha (else the mask is fully opaque)
};

class MngFromImageMagick : public ::testing::TestWithParam<MngCase> {};

TEST_P(MngFromImageMagick, LoadsToItsPixels)
{
    const MngCase& c = GetParam();
    const std::string out = Scratch(c.name);
    const std::string cmd = Expand(c.command, Source(), out);
    ASSERT_EQ(Sh(cmd), 0) << cmd;
    PxImage img;
    ASSERT_TRUE(Loads(img, out, PXIMAGE_FORMAT_MNG));
    EXPECT_EQ(img.GetType(), PXIMAGE_FORMAT_MNG);
    EXPECT_EQ(img.GetBpp(), 24);
    EXPECT_EQ(img.GetNumFrames(), 1);
    ASSERT_TRUE(img.AlphaIsValid());
    if (c.alpha) {
        // Colours under transparent pixels mean nothing: compare them weighted by alpha.
        const Raster refAlpha = ReferenceAlpha(out);
        EXPECT_TRUE(Near(AlphaOf(img), refAlpha, c.tolerance));
        EXPECT_TRUE(Near(Weighted(FromImage(img), refAlpha), Weighted(ReferencePixels(out), refAlpha), c.tolerance + 1));
    } else {
        EXPECT_TRUE(Near(FromImage(img), ReferencePixels(out), c.tolerance));
        EXPECT_EQ(MaxDiff(AlphaOf(img), Raster{img.GetWidth() ? int(img.GetWidth()) : 0, int(img.GetHeight()), 1,
                                              std::vector<int>(img.GetWidth() * img.GetHeight(), 255)}), 0);
    }

    PxImage beyond;
    beyond.SetFrame(1);
    EXPECT_FALSE(beyond.Load(out.c_str(), PXIMAGE_FORMAT_MNG));
    EXPECT_STREQ(beyond.GetLastError(), "Error: frame not present in MNG file");
    EXPECT_EQ(beyond.GetNumFrames(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MngFromImageMagick,
    ::testing::Values(MngCase{"im.mng", "convert %s %o", 0, false},
                      MngCase{"im.jng", "convert %s -quality 90 %o", 3, false},
                      MngCase{"alpha.mng", "convert %s -alpha set -channel A -fx 'i/w' %o", 0, true},
                      MngCase{"alpha.jng", "convert %s -alpha set -channel A -fx 'i/w' -quality 90 %o", 3, true}),
    ByCaseName());

using mngkit::Chunk;

// The frames of an animation, and the same animation inside a LOOP ... ENDL pair, which libmng
// reads only with its playback cache.
TEST(MngRead, AnimationFramesAreCountedAndChosen)
{
    const std::string out = Scratch("anim.mng");
    ASSERT_EQ(Sh("convert -delay 10 '" + Source() + "' \\( '" + Source() + "' -negate \\) \\( '" + Source() +
                 "' -flop \\) '" + out + "'"), 0);
    ASSERT_EQ(Sh("test $(identify '" + out + "' | wc -l) -eq 3"), 0);
    std::vector<unsigned char> looped = ReadBytes(out);
    const std::string text(looped.begin(), looped.end());
    const size_t firstImage = text.find("IHDR");
    ASSERT_NE(firstImage, std::string::npos);
    ASSERT_EQ(text.substr(text.size() - 8, 4), "MEND");
    const std::vector<unsigned char> loop = Chunk("LOOP", {0, 0, 0, 0, 2}), endl = Chunk("ENDL", {0});
    looped.insert(looped.end() - 12, endl.begin(), endl.end());
    looped.insert(looped.begin() + long(firstImage) - 4, loop.begin(), loop.end());
    for (long frame = 0; frame < 3; ++frame) {
        PxImage img;
        img.SetFrame(frame);
        ASSERT_TRUE(Loads(img, out, PXIMAGE_FORMAT_MNG)) << frame;
        EXPECT_EQ(img.GetNumFrames(), 3);
        EXPECT_EQ(MaxDiff(FromImage(img), ReferencePixels(out + "[" + std::to_string(frame) + "]")), 0) << frame;
        PxImage again;
        again.SetFrame(frame);
        ASSERT_TRUE(DecodeBytes(again, looped, PXIMAGE_FORMAT_MNG)) << frame << again.GetLastError();
        EXPECT_GE(again.GetNumFrames(), 3);
        EXPECT_EQ(MaxDiff(FromImage(again), FromImage(img)), 0) << frame;
    }
    PxImage past;
    past.SetFrame(3);
    EXPECT_FALSE(past.Load(out.c_str(), PXIMAGE_FORMAT_MNG));
    EXPECT_STREQ(past.GetLastError(), "Error: frame not present in MNG file");
}

// ImageMagick's still MNG is one plain PNG datastream, which the PNG reader takes; a chunk
// that is not plain (here a private one) sends the same picture through libmng. Both give the same,
// with or without alpha (and white where it is wholly transparent, as libmng's canvas).
TEST(MngRead, PlainStillPicturesReadAsLibmngReadsThem)
{
    for (const char* options : {"-depth 8", "-depth 16", "-depth 8 -interlace PNG", "-depth 16 -interlace PNG",
                                "-alpha set -channel A -fx 'i/w>0.5?i/w:0' +channel -depth 8",
                                "-alpha set -channel A -fx 'i/w' +channel -depth 16 -interlace PNG"}) {
        const std::string out = Scratch("plain.mng");
        ASSERT_EQ(Sh("convert -seed 3 -size 61x43 plasma:fractal " + std::string(options) + " '" + out + "'"), 0);
        std::vector<unsigned char> other = ReadBytes(out);
        const std::string text(other.begin(), other.end());
        const size_t firstData = text.find("IDAT");
        ASSERT_NE(firstData, std::string::npos) << options;
        const std::vector<unsigned char> privateChunk = Chunk("noTe", {1});
        other.insert(other.begin() + long(firstData) - 4, privateChunk.begin(), privateChunk.end());

        PxImage plain, viaLibmng;
        ASSERT_TRUE(Loads(plain, out, PXIMAGE_FORMAT_MNG)) << options;
        ASSERT_TRUE(DecodeBytes(viaLibmng, other, PXIMAGE_FORMAT_MNG)) << options << viaLibmng.GetLastError();
        EXPECT_EQ(MaxDiff(FromImage(plain), FromImage(viaLibmng)), 0) << options;
        ASSERT_TRUE(plain.AlphaIsValid());
        EXPECT_EQ(MaxDiff(AlphaOf(plain), AlphaOf(viaLibmng)), 0) << options;
        EXPECT_EQ(plain.GetType(), DWORD(PXIMAGE_FORMAT_MNG));
        EXPECT_EQ(plain.GetNumFrames(), 1);
        EXPECT_EQ(plain.GetCodecOption(PXIMAGE_FORMAT_PNG), 0u) << options;
        EXPECT_EQ(plain.GetXDPI(), viaLibmng.GetXDPI());
        EXPECT_EQ(plain.GetTransIndex(), viaLibmng.GetTransIndex());
    }
}

// Each frame of a stream read as it is and, through libmng, with a private chunk in its first
// picture: both count the frames alike and give the same pixels and alpha.
void ExpectStreamReadsAsLibmngReadsIt(const std::vector<unsigned char>& stream, long frames, const std::string& label)
{
    std::vector<unsigned char> other = stream;
    ASSERT_TRUE(mngkit::PutBefore(other, "IDAT", Chunk("noTe", {1}))) << label;
    for (long frame = 0; frame < frames; ++frame) {
        PxImage plain, viaLibmng;
        plain.SetFrame(frame);
        viaLibmng.SetFrame(frame);
        ASSERT_TRUE(DecodeBytes(plain, stream, PXIMAGE_FORMAT_MNG)) << label << plain.GetLastError();
        ASSERT_TRUE(DecodeBytes(viaLibmng, other, PXIMAGE_FORMAT_MNG)) << label << viaLibmng.GetLastError();
        EXPECT_EQ(plain.GetNumFrames(), frames) << label;
        EXPECT_EQ(viaLibmng.GetNumFrames(), frames) << label;
        EXPECT_EQ(plain.GetFrame(), frame);
        EXPECT_EQ(MaxDiff(FromImage(plain), FromImage(viaLibmng)), 0) << label << " frame " << frame;
        ASSERT_TRUE(plain.AlphaIsValid());
        EXPECT_EQ(MaxDiff(AlphaOf(plain), AlphaOf(viaLibmng)), 0) << label << " frame " << frame;
        EXPECT_EQ(plain.GetTransIndex(), viaLibmng.GetTransIndex()) << label;
    }
    PxImage past;
    past.SetFrame(frames);
    EXPECT_FALSE(DecodeBytes(past, stream, PXIMAGE_FORMAT_MNG)) << label;
    EXPECT_STREQ(past.GetLastError(), "Error: frame not present in MNG file") << label;
}

// The three frames of an animation without FRAM chunks, read as libmng reads them.
void ExpectFramesAsLibmngReadsThem(const std::string& out, const std::string& label)
{
    const std::vector<unsigned char> stream = ReadBytes(out);
    const std::string text(stream.begin(), stream.end());
    ASSERT_EQ(text.find("FRAM"), std::string::npos) << label;
    ExpectStreamReadsAsLibmngReadsIt(stream, 3, label);
}

// ImageMagick's animation without delays is a row of plain RGB datastreams, one per frame, each
// covering the last: the frame asked for goes to the PNG reader alone, and gives ImageMagick's
// frame.
TEST(MngRead, PlainAnimationsReadAsLibmngReadsThem)
{
    for (const char* options : {"-depth 8", "-depth 8 -loop 0", "-depth 16 -loop 3"}) {
        const std::string out = Scratch("plain-anim.mng");
        ASSERT_EQ(Sh("convert '" + Source() + "' \\( '" + Source() + "' -negate \\) \\( '" + Source() +
                     "' -flop \\) " + options + " '" + out + "'"), 0);
        ExpectFramesAsLibmngReadsThem(out, options);
        for (long frame = 0; frame < 3; ++frame) {
            PxImage plain;
            plain.SetFrame(frame);
            ASSERT_TRUE(Loads(plain, out, PXIMAGE_FORMAT_MNG)) << options;
            EXPECT_EQ(MaxDiff(FromImage(plain), ReferencePixels(out + "[" + std::to_string(frame) + "]")), 0)
                << options << " frame " << frame;
        }
    }
}

// A DEFI chunk naming each picture's object at the frame's corner, and a pHYs chunk in each
// picture, change no pixel: the stream still reads as libmng reads it.
TEST(MngRead, ObjectsInPlaceAndPixelSizesReadAsLibmngReadsThem)
{
    const std::string out = Scratch("defi-phys.mng");
    ASSERT_EQ(Sh("convert '" + Source() + "' \\( '" + Source() + "' -negate \\) \\( '" + Source() +
                 "' -flop \\) -alpha set -channel A -evaluate set 40% +channel -depth 8 '" + out + "'"), 0);
    std::vector<unsigned char> stream = ReadBytes(out);
    ASSERT_EQ(mngkit::PutWithEveryPicture(stream, Chunk("DEFI", {0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}), false), 3u);
    ASSERT_EQ(mngkit::PutWithEveryPicture(stream, Chunk("pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}), true), 3u);
    ExpectStreamReadsAsLibmngReadsIt(stream, 3, "DEFI and pHYs");
}

// ImageMagick's animation of frames with alpha: each frame lies over the ones before on
// libmng's canvas, and is laid there row by row without libmng: wholly transparent, opaque and
// partly transparent pixels over every kind of pixel below.
TEST(MngRead, PlainAnimationsWithAlphaReadAsLibmngReadsThem)
{
    auto frame = [](const char* picture, const char* alpha) {
        return std::string(" \\( '") + Source() + "' " + picture + " -alpha set -channel A -fx '" + alpha +
               "' +channel \\)";
    };
    for (const char* options : {"-depth 8", "-depth 16 -loop 0"}) {
        const std::string out = Scratch("alpha-anim.mng");
        ASSERT_EQ(Sh("convert" + frame("", "i/w>0.8?1:i/w<0.2?0:i/w") + frame("-negate", "j/h>0.7?1:j/h<0.3?0:j/h") +
                     frame("-flop", "(i+j)%3/2") + " " + options + " '" + out + "'"), 0);
        ExpectFramesAsLibmngReadsThem(out, options);
    }
}

// A FRAM chunk of a layout's word: "F" alone is empty; a digit sets the framing mode, then "d"
// and a number change the delay from here on, "t" the timeout, "n" gives the frame a name.
std::vector<unsigned char> Fram(const std::string& word)
{
    if (word.size() == 1)
        return Chunk("FRAM", {});
    std::vector<unsigned char> data = {(unsigned char)(word[1] - '0')};
    if (word.size() > 2) {
        const char change = word[2];
        if (change == 'n')
            data.insert(data.end(), {'a', 'b', 'c'});
        data.insert(data.end(), {0, (unsigned char)(change == 'd' ? 2 : 0), (unsigned char)(change == 't' ? 2 : 0), 0, 0});
        if (change == 'd' || change == 't') {
            const uint32_t value = change == 'd' ? uint32_t(std::stoul(word.substr(3))) : 5;
            for (int s = 24; s >= 0; s -= 8)
                data.push_back((unsigned char)(value >> s));
        }
    }
    return Chunk("FRAM", data);
}

// The stream of a layout: words that are digits put the picture of that number, others a FRAM
// chunk (see Fram), between the head and the tail of ImageMagick's stream.
std::vector<unsigned char> Assemble(const mngkit::Parts& parts, const std::string& layout)
{
    std::vector<unsigned char> stream = parts.head;
    std::istringstream words(layout);
    for (std::string word; words >> word;) {
        const std::vector<unsigned char> piece = word[0] == 'F' ? Fram(word) : parts.pictures.at(std::stoul(word));
        stream.insert(stream.end(), piece.begin(), piece.end());
    }
    stream.insert(stream.end(), parts.tail.begin(), parts.tail.end());
    return stream;
}

// FRAM chunks among the pictures set how they make frames: ImageMagick's frames of different
// delays (framing mode 1) and its frames each laid on the background (mode 3), the grouped modes
// 2 and 4, a name, a timeout, chunks one after another. Each layout, of pictures with alpha and
// without, reads frame by frame as libmng reads it; so do those whose frames libmng counts in a
// way of its own (an empty group, a switch of framing, a delay of nothing), which it reads itself.
TEST(MngRead, FramedAnimationsReadAsLibmngReadsThem)
{
    struct Layout {
        const char* words;
        long frames;
    };
    const Layout layouts[] = {
        {"F1d10 0 F1d20 1 F1d10 2", 3}, {"0 F3 1 2", 3}, {"F3 0 1 2", 3}, {"F3 0 F1 1 2", 3},
        {"F2 0 1 F 2", 2}, {"F2 0 1 2", 1}, {"F4 0 1 F 2", 2}, {"F4 0 F 1 F 2", 3}, {"F2 0 F4 1 F 2", 3},
        {"F 0 F 1 F 2", 3}, {"F1n 0 1 2", 3}, {"F1t 0 1 2", 3}, {"0 F1 F1 1 2", 3}, {"0 1 2 F1", 3},
        {"F1d10 0", 1}, {"F3 2", 1},
        {"F2 0 1 2 F", 2}, {"F2 F 0 1 2", 2}, {"0 F2 1 2", 1}, {"F2 0 1 F1 2", 2}, {"F1d0 0 1 2", 1},
    };
    auto frame = [](const char* picture, const char* alpha) {
        return std::string(" \\( '") + Source() + "' " + picture +
               (*alpha ? std::string(" -alpha set -channel A -fx '") + alpha + "' +channel" : std::string()) + " \\)";
    };
    for (bool alpha : {true, false}) {
        const std::string out = Scratch("framed.mng");
        ASSERT_EQ(Sh("convert" + frame("", alpha ? "i/w>0.8?1:i/w<0.2?0:i/w" : "") +
                     frame("-negate", alpha ? "j/h>0.7?1:j/h<0.3?0:j/h" : "") +
                     frame("-flop", alpha ? "(i+j)%3/2" : "") + " -depth 8 '" + out + "'"), 0);
        const mngkit::Parts parts = mngkit::TakeApart(ReadBytes(out));
        ASSERT_EQ(parts.pictures.size(), 3u);
        for (const Layout& layout : layouts)
            ExpectStreamReadsAsLibmngReadsIt(Assemble(parts, layout.words), layout.frames,
                                             std::string(alpha ? "alpha: " : "opaque: ") + layout.words);
    }
}

// libmng pauses part-way through a large picture to show what it has; the pause is no frame of
// its own: a large still picture that goes through libmng (here for a private chunk) is one frame.
TEST(MngRead, ALargeStillPictureIsOneFrame)
{
    const std::string out = Scratch("large.mng");
    ASSERT_EQ(Sh("convert -size 3000x2000 gradient:red-blue -depth 8 -quality 10 '" + out + "'"), 0);
    std::vector<unsigned char> bytes = ReadBytes(out);
    const size_t firstData = std::string(bytes.begin(), bytes.end()).find("IDAT");
    ASSERT_NE(firstData, std::string::npos);
    const std::vector<unsigned char> privateChunk = Chunk("noTe", {1});
    bytes.insert(bytes.begin() + long(firstData) - 4, privateChunk.begin(), privateChunk.end());
    PxImage img;
    ASSERT_TRUE(DecodeBytes(img, bytes, PXIMAGE_FORMAT_MNG)) << img.GetLastError();
    EXPECT_EQ(img.GetNumFrames(), 1);
    EXPECT_EQ(img.GetWidth(), 3000u);
}

TEST(MngRead, BackgroundChunkBecomesTheTransparentColour)
{
    const std::string jng = Scratch("bkgd.jng");
    ASSERT_EQ(Sh("convert '" + Source() + "' '" + jng + "'"), 0);
    std::vector<unsigned char> bytes = ReadBytes(jng);
    // After the 8-byte signature and the JHDR chunk (12 + 16 bytes) goes an RGB bKGD.
    const std::vector<unsigned char> bkgd = Chunk("bKGD", {0x10, 0x10, 0x20, 0x20, 0x30, 0x30});
    bytes.insert(bytes.begin() + 8 + 28, bkgd.begin(), bkgd.end());
    PxImage img;
    ASSERT_TRUE(DecodeBytes(img, bytes, PXIMAGE_FORMAT_MNG)) << img.GetLastError();
    EXPECT_EQ(img.GetTransIndex(), 0);
    const RGBQUAD c = img.GetTransColor();
    EXPECT_EQ((std::vector<int>{c.rgbRed, c.rgbGreen, c.rgbBlue}), (std::vector<int>{0x10, 0x20, 0x30}));
}

// A whole-stream repeat without end over frames without delays (found by fuzzing): libmng would
// replay it from memory for ever inside one call. Reading ends, and the damaged second picture
// in it is reported.
TEST(MngRead, EndlessRepeatsOfUntimedFramesEnd)
{
    PxImage img;
    EXPECT_FALSE(img.Load((std::string(TESVAN_FIXTURES) + "/endless-term.mng").c_str(), PXIMAGE_FORMAT_MNG));
    EXPECT_STREQ(img.GetLastError(), "Error in MNG file");
}

// A few bytes asking libmng to repeat a picture a hundred thousand times: the repeats show
// nothing new, so reading draws the picture a bounded number of times, not once per round.
TEST(MngRead, LoopRoundsAreBoundedByThePicturesShown)
{
    const std::string still = Scratch("loop-still.mng");
    ASSERT_EQ(Sh("convert -size 1000x1000 gradient:red-blue -alpha set -channel A -evaluate set 60% +channel '" +
                 still + "'"),
              0);
    std::vector<unsigned char> bytes = ReadBytes(still);
    const std::string text(bytes.begin(), bytes.end());
    const size_t firstImage = text.find("IHDR");
    ASSERT_NE(firstImage, std::string::npos);
    // LOOP nest 0, 100000 rounds (0x000186A0), before the picture; ENDL before MEND.
    const std::vector<unsigned char> loop = Chunk("LOOP", {0, 0x00, 0x01, 0x86, 0xA0}), endl = Chunk("ENDL", {0});
    bytes.insert(bytes.end() - 12, endl.begin(), endl.end());
    bytes.insert(bytes.begin() + long(firstImage) - 4, loop.begin(), loop.end());
    PxImage img;
    ASSERT_TRUE(DecodeBytes(img, bytes, PXIMAGE_FORMAT_MNG)) << img.GetLastError();
    EXPECT_LE(img.GetNumFrames(), 2);
    EXPECT_EQ(img.GetWidth(), 1000u);
    PxImage plain;
    ASSERT_TRUE(Loads(plain, still, PXIMAGE_FORMAT_MNG));
    EXPECT_EQ(MaxDiff(AlphaOf(img), AlphaOf(plain)), 0);
}

// After a read failed in the decoder process, the content detection that follows a failed
// read by extension does not start that process on the same file again, with any reader.
TEST(MngRead, AFailedDecoderRunIsNotRepeatedByContent)
{
    const std::string mng = Scratch("once.mng");
    ASSERT_EQ(Sh("convert -size 20x10 xc:red -alpha set -channel A -fx 'i/w' +channel -define png:exclude-chunks=date '" +
                 mng + "'"),
              0);
    // The stand-in decoder notes the reader asked for (the request's second word) and fails.
    const std::string runs = Scratch("decoder-runs.txt");
    const std::string script = Scratch("decoder-counting");
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nhead -c 8 | od -An -tu4 -j4 >> '" << runs << "'\nexit 1\n";
    }
    chmod(script.c_str(), 0755);
    std::remove(runs.c_str());
    PxIsolatedDecoder::SetProgram(script);
    PxImage img;
    const bool read = img.Load(mng.c_str(), PXIMAGE_FORMAT_MNG);
    PxIsolatedDecoder::SetProgram("");
    EXPECT_FALSE(read);
    EXPECT_STREQ(img.GetLastError(), PXERR_UNREADABLE);
    std::ifstream noted(runs);
    std::vector<unsigned> readers;
    for (unsigned id = 0; noted >> id;)
        readers.push_back(id);
    EXPECT_EQ(readers, std::vector<unsigned>{PXIMAGE_FORMAT_MNG});
}

// A read on a worker whose picture's escape is set (its document closes) while the decoder
// process still works: the read ends as cancelled, and the process is stopped and reaped
// with nothing of the read left open.
TEST(MngRead, SettingTheEscapeStopsTheDecoderProcess)
{
    const std::string mng = Scratch("stopped.mng");
    ASSERT_EQ(Sh("convert -size 20x10 xc:red '" + mng + "'"), 0);
    StallingDecoder stand_in;
    const int descriptors = StallingDecoder::OpenDescriptors();
    PxImage img;
    auto reading = std::async(std::launch::async, [&] { return img.Load(mng.c_str(), PXIMAGE_FORMAT_MNG); });
    const pid_t decoder = stand_in.WaitStarted();
    ASSERT_GT(decoder, 0);
    ASSERT_FALSE(StallingDecoder::Gone(decoder));

    img.SetEscape(1);
    EXPECT_FALSE(reading.get());
    EXPECT_STREQ(img.GetLastError(), "Cancelled");
    EXPECT_FALSE(img.IsValid());
    EXPECT_TRUE(StallingDecoder::Gone(decoder));
    EXPECT_EQ(StallingDecoder::OpenDescriptors(), descriptors);
}

TEST(MngRead, BrokenStreamsFail)
{
    const std::string mng = Scratch("cut.mng");
    ASSERT_EQ(Sh("convert '" + Source() + "' '" + mng + "'"), 0);
    std::vector<unsigned char> bytes = ReadBytes(mng);
    for (size_t keep : {size_t(4), size_t(40), bytes.size() / 2}) {
        PxImage img;
        EXPECT_FALSE(DecodeBytes(img, std::vector<unsigned char>(bytes.begin(), bytes.begin() + keep),
                                 PXIMAGE_FORMAT_MNG)) << keep;
        EXPECT_NE(img.GetLastError()[0], 0);
    }
    PxImage head;
    head.SetEscape(-1);
    ASSERT_TRUE(DecodeBytes(head, bytes, PXIMAGE_FORMAT_MNG));
    EXPECT_EQ(head.GetWidth(), 37u);
    EXPECT_FALSE(head.IsValid());
}

TEST(MngWrite, WritesAnMngThatImageMagickReadsBack)
{
    PxImage img(37, 21, 24);
    const Raster p = Pattern(37, 21);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            img.SetPixelColor(x, p.h - 1 - y, RGBQUAD{BYTE(p.at(x, y, 2)), BYTE(p.at(x, y, 1)), BYTE(p.at(x, y, 0)), 0});
    const std::string out = Scratch("ours.mng");
    ASSERT_TRUE(img.Save(out.c_str(), PXIMAGE_FORMAT_MNG)) << img.GetLastError();
    const std::vector<unsigned char> bytes = ReadBytes(out);
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "MNG");
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "MHDR");
    EXPECT_EQ(ShOut("identify -format '%m %wx%h' '" + out + "'"), "MNG 37x21");
    EXPECT_EQ(MaxDiff(ReferencePixels(out), p), 0);
    PxImage back;
    ASSERT_TRUE(Loads(back, out, PXIMAGE_FORMAT_MNG));
    EXPECT_EQ(MaxDiff(FromImage(back), p), 0);

    PxImage palette(4, 4, 8);
    PxMemFile mem;
    mem.Open();
    EXPECT_FALSE(palette.Encode(&mem, PXIMAGE_FORMAT_MNG));
    EXPECT_STREQ(palette.GetLastError(), "MNG encoder can save only RGB images");
}

} // namespace
