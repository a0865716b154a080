// JP2, JPC, PGX, PNM and Sun raster: files of opj_compress, netpbm and ImageMagick load to the
// tools' pixels, component layouts map as they should, and ours are read back by the tools.
#include "FormatTestKit.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fmtkit;

namespace {

// With 37 by 21 pixels a 1-bit row ends inside a byte, and a 24-bit row of 111 bytes needs padding
// wherever rows are aligned. The header test expects these same numbers.
std::string Ppm()
{
    return PatternPpm(37, 21);
}

// One file made by an outside tool and what our reader must say of it. In the command %s is the
// source PPM and %o the output; the name doubles as the output's file name, and its extension
// tells opj_compress and convert which format to write.
struct ReadCase {
    const char* name;
    const char* command;
    DWORD type;     // what the reader must report
    // Depth after reading, not depth in the file: 16-bit samples and maxima of 1000 or 65535 still
    // come out as 8 bits a channel, and a colour-mapped raster as 24.
    WORD bpp;
    int tolerance;  // against ImageMagick's reading, as Near takes it
    bool alpha;
};

class JasFromTools : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JasFromTools, LoadsToTheToolsPixels)
{
    const ReadCase& c = GetParam();
    const std::string out = Scratch(c.name);
    ASSERT_EQ(Sh(Expand(c.command, Ppm(), out)), 0) << c.command;
    // Read by content, as the document does for these files, and by the expected id.
    for (DWORD asked : {DWORD(PXIMAGE_FORMAT_UNKNOWN), c.type}) {
        PxImage img;
        ASSERT_TRUE(Loads(img, out, asked));
        EXPECT_EQ(img.GetType(), c.type);
        EXPECT_EQ(img.GetBpp(), c.bpp);
        // The yardstick is ImageMagick's reading of the same file and not the source PPM, so what
        // the encoder lost does not count against our reader.
        EXPECT_TRUE(Near(FromImage(img), ReferencePixels(out), c.tolerance));
        EXPECT_EQ(img.AlphaIsValid(), c.alpha);
        if (c.alpha) {
            EXPECT_TRUE(Near(AlphaOf(img), ReferenceAlpha(out), c.tolerance));
        }
    }
}

// Tolerance is 1 where the file is lossy or its samples have to be scaled to 8 bits, since
// rounding may differ by a level, and 0 elsewhere. -n 3 keeps the wavelet levels few enough for a
// picture only 21 rows high. opj_decompress puts the component number in the name of a PGX, hence
// the final mv from %o_0.pgx.
INSTANTIATE_TEST_SUITE_P(
    Tools, JasFromTools,
    ::testing::Values(
        ReadCase{"opj.jp2", "opj_compress -n 3 -i %s -o %o", PXIMAGE_FORMAT_JP2, 24, 0, false},
        ReadCase{"opj.j2k", "opj_compress -n 3 -i %s -o %o", PXIMAGE_FORMAT_JPC, 24, 0, false},
        ReadCase{"opjlossy.jp2", "opj_compress -n 3 -r 20 -i %s -o %o", PXIMAGE_FORMAT_JP2, 24, 1, false},
        ReadCase{"opjgrey.jp2", "ppmtopgm %s > %o.pgm && opj_compress -n 3 -i %o.pgm -o %o", PXIMAGE_FORMAT_JP2, 8, 0, false},
        ReadCase{"opj16.jp2", "ppmtopgm %s | pamdepth 65535 > %o.pgm && opj_compress -n 3 -i %o.pgm -o %o",
                 PXIMAGE_FORMAT_JP2, 8, 1, false},
        ReadCase{"opjrgba.jp2", "convert %s -alpha set -channel A -fx 'i/w' %o.png && opj_compress -n 3 -i %o.png -o %o",
                 PXIMAGE_FORMAT_JP2, 24, 0, true},
        ReadCase{"im.jp2", "convert %s %o", PXIMAGE_FORMAT_JP2, 24, 0, false},
        ReadCase{"p6.ppm", "cp %s %o", PXIMAGE_FORMAT_PNM, 24, 0, false},
        ReadCase{"p3.ppm", "pnmtoplainpnm %s > %o", PXIMAGE_FORMAT_PNM, 24, 0, false},
        ReadCase{"p5.pgm", "ppmtopgm %s > %o", PXIMAGE_FORMAT_PNM, 8, 0, false},
        ReadCase{"p2.pgm", "ppmtopgm %s | pnmtoplainpnm > %o", PXIMAGE_FORMAT_PNM, 8, 0, false},
        ReadCase{"p4.pbm", "ppmtopgm %s | pamthreshold | pamtopnm > %o", PXIMAGE_FORMAT_PNM, 1, 0, false},
        ReadCase{"p1.pbm", "ppmtopgm %s | pamthreshold | pamtopnm | pnmtoplainpnm > %o", PXIMAGE_FORMAT_PNM, 1, 0, false},
        ReadCase{"max1000.ppm", "pamdepth 1000 %s > %o", PXIMAGE_FORMAT_PNM, 24, 1, false},
        ReadCase{"max65535.ppm", "pamdepth 65535 %s > %o", PXIMAGE_FORMAT_PNM, 24, 1, false},
        ReadCase{"max15.pgm", "ppmtopgm %s | pamdepth 15 > %o", PXIMAGE_FORMAT_PNM, 8, 1, false},
        ReadCase{"im.pgx", "convert %s -colorspace Gray %o", PXIMAGE_FORMAT_PGX, 8, 0, false},
        ReadCase{"opj.pgx", "ppmtopgm %s > %o.pgm && opj_compress -n 3 -i %o.pgm -o %o.j2k && "
                            "opj_decompress -i %o.j2k -o %o.pgx && mv %o_0.pgx %o",
                 PXIMAGE_FORMAT_PGX, 8, 0, false},
        ReadCase{"rast24.ras", "pnmtorast -standard %s > %o", PXIMAGE_FORMAT_RAS, 24, 0, false},
        ReadCase{"rastrle.ras", "pnmtorast -rle %s > %o", PXIMAGE_FORMAT_RAS, 24, 0, false},
        ReadCase{"rastmap.ras", "pnmquant 16 %s | pnmtorast > %o", PXIMAGE_FORMAT_RAS, 24, 0, false},
        ReadCase{"rastmono.ras", "ppmtopgm %s | pamthreshold | pamtopnm | pnmtorast > %o", PXIMAGE_FORMAT_RAS, 1, 0, false},
        ReadCase{"im.ras", "convert %s %o", PXIMAGE_FORMAT_RAS, 24, 0, false}),
    ByCaseName());

// A YCbCr picture with both colour differences at half size, as opj_compress builds it from
// planar raw samples; opj_decompress turns it into RGB for the reference.
TEST(JasRead, SubsampledYccReadsAsColour)
{
    // These sizes are repeated in the -F argument below and must be changed with it. Both are
    // even, so the halved planes are exactly 18 by 10 and the raw file holds 720 + 2 x 180 = 1080
    // bytes.
    const int w = 36, h = 20;
    std::vector<unsigned char> raw;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            raw.push_back(BYTE(40 + x * 4 + y));
    // The first difference plane changes only by row, 160 down to 124, and the second only by
    // column, 100 up to 151, so swapped planes or swapped axes would show as wrong colours.
    for (int c = 0; c < 2; ++c)
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x)
                raw.push_back(BYTE(c ? 100 + x * 3 : 160 - y * 4));
    const std::string src = Scratch("ycc.raw"), out = Scratch("ycc.j2k"), ref = Scratch("ycc-ref.ppm");
    WriteBytes(src, raw);
    ASSERT_EQ(Sh("opj_compress -n 3 -i '" + src + "' -o '" + out + "' -F 36,20,3,8,u@1x1:2x2:2x2"), 0);
    ASSERT_EQ(Sh("opj_decompress -i '" + out + "' -o '" + ref + "'"), 0);
    PxImage img;
    ASSERT_TRUE(Loads(img, out, PXIMAGE_FORMAT_JPC));
    EXPECT_EQ(img.GetBpp(), 24);
    EXPECT_EQ(img.GetNumFrames(), 0);
    EXPECT_TRUE(Near(FromImage(img), ReadPnm(ref), 3));
}

TEST(JasRead, TwoPlainComponentsAreTwoFramesOfGrey)
{
    // Sample i is 2i in the first plane, at most 254, and 255 - i in the second, at least 128.
    // Nothing wraps, and one pixel is enough to tell the planes apart: 6 against 252 at i = 3.
    std::vector<unsigned char> raw;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 16 * 8; ++i)
            raw.push_back(BYTE(c ? 255 - i : i * 2));
    const std::string src = Scratch("two.raw"), out = Scratch("two.j2k");
    WriteBytes(src, raw);
    ASSERT_EQ(Sh("opj_compress -n 3 -i '" + src + "' -o '" + out + "' -F 16,8,2,8,u"), 0);
    for (long frame : {0L, 1L}) {
        PxImage img;
        img.SetFrame(frame);
        ASSERT_TRUE(Loads(img, out, PXIMAGE_FORMAT_JPC));
        EXPECT_EQ(img.GetNumFrames(), 2);
        EXPECT_EQ(img.GetBpp(), 8);
        EXPECT_EQ(img.GetPixelIndex(3, 7), frame ? 255 - 3 : 6);   // top-left row is y = 7
    }
    PxImage img;
    img.SetFrame(2);
    EXPECT_FALSE(img.Load(out.c_str(), PXIMAGE_FORMAT_JPC));
    EXPECT_STREQ(img.GetLastError(), "wrong frame!");
}

TEST(JasRead, HeaderOnlyAndBrokenStreams)
{
    const std::string jp2 = Scratch("head.jp2");
    ASSERT_EQ(Sh("opj_compress -n 3 -i '" + Ppm() + "' -o '" + jp2 + "'"), 0);
    PxImage head;
    // An escape of -1 set before the load asks for the header alone: Load reports success and
    // fills in size and type, but there are no pixels, so IsValid is false, and the last-error
    // text carries a notice instead of a failure.
    head.SetEscape(-1);
    ASSERT_TRUE(head.Load(jp2.c_str(), PXIMAGE_FORMAT_JP2));
    EXPECT_EQ(head.GetWidth(), 37u);
    EXPECT_EQ(head.GetHeight(), 21u);
    EXPECT_EQ(head.GetType(), PXIMAGE_FORMAT_JP2);
    EXPECT_FALSE(head.IsValid());
    EXPECT_STREQ(head.GetLastError(), "output dimensions returned");

    std::vector<unsigned char> bytes = ReadBytes(jp2);
    bytes.resize(bytes.size() / 2);
    struct { std::vector<unsigned char> bytes; const char* error; } cases[] = {
        {{'X', 'Y', 'Z', 0}, "error: unknowm format"},
        {bytes, "error: cannot load image data"},
        {{'P', '6', '\n', '9', '9', '9', '9', '9', ' ', '9', '9', '9', '9', '9', ' ', '2', '5', '5', '\n', 1, 2, 3},
         "error: cannot load image data"},   // far more pixels than bytes
        {{'P', '5', ' ', '2', ' ', '2', ' ', '0', ' ', 1, 2, 3, 4}, "error: cannot load image data"},
    };
    for (auto& c : cases) {
        PxImage img;
        // JP2 is asked for each time, yet the two PNM streams get past format recognition: the
        // content picks the decoder. One of them claims 99999 x 99999 x 3, about 30 GB, from three
        // bytes, and the other has a maximum value of 0, which leaves nothing to scale by.
        EXPECT_FALSE(DecodeBytes(img, c.bytes, PXIMAGE_FORMAT_JP2));
        EXPECT_STREQ(img.GetLastError(), c.error);
    }
}

struct WriteCase {
    const char* name;
    DWORD type;
    bool grey;
    const char* reader;   // command that turns %o into %o.ref.ppm (or .pgm); "" uses ImageMagick
    int tolerance;
};

class JasWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(JasWrite, ToolsReadOurFileBack)
{
    const WriteCase& c = GetParam();
    const Raster p = Pattern(37, 21);
    PxImage img(37, 21, c.grey ? 8 : 24);
    if (c.grey)
        img.SetGrayRamp();
    // Raster rows run from the top and PxImage rows from the bottom, so row y goes to h - 1 - y:
    // the top row lands at 20. RGBQUAD starts with blue, hence channels 2, 1, 0. A grey image
    // takes channel 0 as its palette index.
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            if (c.grey)
                img.SetPixelIndex(x, p.h - 1 - y, BYTE(p.at(x, y, 0)));
            else
                img.SetPixelColor(x, p.h - 1 - y, RGBQUAD{BYTE(p.at(x, y, 2)), BYTE(p.at(x, y, 1)), BYTE(p.at(x, y, 0)), 0});
        }
    img.SetJpegQuality(100);   // lossless for the JPEG-2000 kinds
    const std::string out = Scratch(c.name);
    ASSERT_TRUE(img.Save(out.c_str(), c.type)) << img.GetLastError();
    const Raster expected = FromImage(img, c.grey ? 1 : 3);
    Raster theirs;
    if (*c.reader) {
        std::string cmd = c.reader;
        for (size_t pos; (pos = cmd.find("%o")) != std::string::npos;)
            cmd.replace(pos, 2, out);
        ASSERT_EQ(Sh(cmd), 0) << cmd;
        theirs = ReadPnm(out + (c.grey ? ".ref.pgm" : ".ref.ppm"));
    } else {
        theirs = ReferencePixels(out, c.grey ? 1 : 3);
    }
    EXPECT_TRUE(Near(theirs, expected, c.tolerance));
    PxImage back;
    ASSERT_TRUE(Loads(back, out, c.type));
    EXPECT_TRUE(Near(FromImage(back, c.grey ? 1 : 3), expected, c.tolerance));
}

// Tolerance is 0 throughout: at quality 100 the JPEG 2000 kinds are lossless and the rest store
// plain samples. The grey raster is passed through ppmtopgm so that a colour-mapped file still
// ends as the one-channel PGM the test reads.
INSTANTIATE_TEST_SUITE_P(
    Writers, JasWrite,
    ::testing::Values(WriteCase{"ours.jp2", PXIMAGE_FORMAT_JP2, false, "opj_decompress -i %o -o %o.ref.ppm", 0},
                      WriteCase{"ours.j2k", PXIMAGE_FORMAT_JPC, false, "opj_decompress -i %o -o %o.ref.ppm", 0},
                      WriteCase{"oursgrey.jp2", PXIMAGE_FORMAT_JP2, true, "opj_decompress -i %o -o %o.ref.pgm", 0},
                      WriteCase{"ours.pgx", PXIMAGE_FORMAT_PGX, true, "", 0},
                      WriteCase{"ours.ppm", PXIMAGE_FORMAT_PNM, false, "pnmtopnm < %o > %o.ref.ppm", 0},
                      WriteCase{"ours.pgm", PXIMAGE_FORMAT_PNM, true, "pnmtopnm < %o > %o.ref.pgm", 0},
                      WriteCase{"ours.ras", PXIMAGE_FORMAT_RAS, false, "rasttopnm %o > %o.ref.ppm", 0},
                      WriteCase{"oursgrey.ras", PXIMAGE_FORMAT_RAS, true, "rasttopnm %o | ppmtopgm > %o.ref.pgm", 0}),
    ByCaseName());

TEST(JasWrite, LossyJp2AndRefusedPictures)
{
    const Raster p = Pattern(64, 48);
    PxImage img(64, 48, 24);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            img.SetPixelColor(x, p.h - 1 - y, RGBQUAD{BYTE(p.at(x, y, 2)), BYTE(p.at(x, y, 1)), BYTE(p.at(x, y, 0)), 0});
    PxMemFile lossless, lossy;
    lossless.Open();
    lossy.Open();
    img.SetJpegQuality(100);
    ASSERT_TRUE(img.Encode(&lossless, PXIMAGE_FORMAT_JP2));
    img.SetJpegQuality(20);
    ASSERT_TRUE(img.Encode(&lossy, PXIMAGE_FORMAT_JP2));
    EXPECT_LT(lossy.Size(), lossless.Size() / 2);

    PxMemFile out;
    out.Open();
    EXPECT_FALSE(img.Encode(&out, PXIMAGE_FORMAT_PGX));
    EXPECT_STREQ(img.GetLastError(), "PGX can save only GrayScale images");
    // Eight bits alone do not make a picture grey: with a colour palette the indices are not
    // brightness, so the encoder has to refuse it.
    PxImage colours(4, 4, 8);
    colours.SetStandardPalette();
    EXPECT_FALSE(colours.Encode(&out, PXIMAGE_FORMAT_JP2));
    EXPECT_STREQ(colours.GetLastError(), "JasPer can save only RGB or GrayScale images");
}

// A stream that takes so many bytes and then refuses every write. After many refusals in a row
// it gives in and takes everything, so an encoder that never gives up still ends.
class StallingDisk : public PxMemFile {
public:
    explicit StallingDisk(size_t room) : m_room(room) { Open(); }
    // All or nothing: a write that does not fit is refused whole and leaves the room as it was.
    // With 2000 bytes, 1500 go in, then 600 are refused, and 400 still fit after that.
    size_t Write(const void* buffer, size_t size, size_t count) override
    {
        const size_t n = size * count;
        if (n <= m_room || m_refusals >= 1000) {
            // Once the limit of refusals is reached n may exceed the room, and without the min the
            // unsigned subtraction would wrap to a huge value.
            m_room -= std::min(n, m_room);
            return PxMemFile::Write(buffer, size, count);
        }
        ++m_refusals;
        return 0;
    }
    bool PutC(unsigned char c) override { return Write(&c, 1, 1) == 1; }
    int refusals() const { return m_refusals; }

private:
    size_t m_room;
    int m_refusals = 0;
};

TEST(JasWrite, AStreamThatStopsTakingDataEndsTheWrite)
{
    PxImage img(300, 200, 24);
    for (long y = 0; y < 200; ++y)
        for (long x = 0; x < 300; ++x)
            img.SetPixelColor(x, y, RGBQUAD{BYTE(x * 7), BYTE(y * 3), BYTE(x ^ y), 0});
    for (DWORD format : {DWORD(PXIMAGE_FORMAT_JP2), DWORD(PXIMAGE_FORMAT_JPC)}) {
        StallingDisk disk(2000);
        EXPECT_FALSE(img.Encode(&disk, format)) << format;
        EXPECT_STREQ(img.GetLastError(), "error: cannot encode image");
        EXPECT_LT(disk.refusals(), 5) << "the encoder kept retrying a refused write";
    }
}

// Largest resident size of a child that runs `work`, less that of a child that does nothing.
long ChildPeakKb(const std::function<void()>& work)
{
    auto peak = [](const std::function<void()>& body) -> long {
        // The child starts with a copy of this process's memory, which is why the idle child's
        // peak is subtracted: what remains is due to the work.
        const pid_t pid = fork();
        if (pid == 0) {
            body();
            // _exit skips the exit handlers and the flushing of stdio buffers copied from the
            // parent, so nothing of the test program runs or prints twice.
            _exit(0);
        }
        int status = 0;
        rusage use{};
        // A failed fork, a signal or a non-zero exit gives -1, so a crashed child cannot pass for
        // a frugal one.
        if (pid < 0 || wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return -1;
        return use.ru_maxrss;
    };
    const long idle = peak([] {});
    const long busy = peak(work);
    return idle < 0 || busy < 0 ? -1 : busy - idle;
}

// Reading holds the decoded components about once: each is handed over from OpenJPEG's buffer
// to ours one at a time.
TEST(JasRead, DecodedComponentsAreNotHeldTwice)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's shadow and quarantine are counted in the peak";
#endif
    const std::string ppm = Scratch("big.ppm");
    const std::string jp2 = Scratch("big.jp2");
    ASSERT_EQ(Sh("convert -size 1200x1000 gradient:red-blue -swirl 90 -depth 8 '" + ppm + "'"), 0);
    ASSERT_EQ(Sh("opj_compress -i '" + ppm + "' -o '" + jp2 + "' >/dev/null 2>&1"), 0);
    // 1200 x 1000 x 3 x 4 bytes is 14062 KB, so the limit below is 25311 KB. One more component
    // takes about 4700 KB and the 24-bit result about 3500, some 22300 in all; two full copies
    // alone would be 28125.
    const long samplesKb = 1200L * 1000 * 3 * 4 / 1024;   // OpenJPEG's 32-bit samples, all components
    const long usedKb = ChildPeakKb([&] {
        // This runs in the forked child, where a gtest failure would be lost; exit code 1 turns
        // into -1 and fails the check below.
        PxImage img;
        if (!img.Load(jp2.c_str(), PXIMAGE_FORMAT_JP2) || img.GetWidth() != 1200)
            _exit(1);
    });
    ASSERT_GT(usedKb, 0);
    // OpenJPEG's own picture plus one component in flight and the 24-bit result, with room for
    // the codec's working memory; holding every component twice goes well beyond.
    EXPECT_LT(usedKb, samplesKb * 18 / 10) << "samples " << samplesKb << " KB";
}

} // namespace
