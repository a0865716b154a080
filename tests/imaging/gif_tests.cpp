// GIF reading against ImageMagick's -coalesce of animations made by gifsicle and ImageMagick,
// and our three encoders read by giftext, gifsicle and ImageMagick.
#include "PxImage.h"
#include "PxImageGIF.h"
#include "support/CodecTools.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace codectest;

namespace {

// The trailing space lets callers append arguments directly. The path is absolute, so these
// commands do not depend on the PATH of the test run.
const std::string kConvert = "/usr/bin/convert ";

// Frames and animations made once per run by the tools.
const std::string& Fixtures()
{
    // A function-local static is initialised on the first call only, so the whole test process
    // shares one directory and the tools run once. The commands are joined with &&, so one that
    // fails stops all those after it and later fixtures are not made.
    static const std::string dir = [] {
        const std::string d = TempPath("gif");
        const std::string c = kConvert;
        // f0 is 40x30 and fills the screen of the animations. The others are smaller, f1 and f3
        // have transparent pixels, and their positions overlap: f1 at 5,4 covers columns 5 to 24,
        // f2 at 12,9 covers columns 12 to 25. A wrong disposal or a wrongly drawn transparent
        // pixel therefore shows in a later composite.
        Shell("mkdir -p " + d + " && cd " + d + " && " +
              c + "-size 40x30 gradient:navy-teal -colors 200 -depth 8 f0.gif && " +
              c + "-size 20x12 xc:orange -fill red -draw 'circle 10,6 14,6' -fill white -draw 'rectangle 0,0 4,4' "
                  "-transparent white f1.gif && " +
              c + "-size 14x10 gradient:yellow-purple -colors 100 f2.gif && " +
              c + "-size 18x9 xc:lime -fill black -draw 'line 0,0 17,8' -transparent lime f3.gif && " +
              // gifsicle merges the frames into one global table
              "gifsicle --loopcount=0 --delay 10 --comment 'made by gifsicle' --disposal none -p 0,0 f0.gif --disposal background -p 5,4 f1.gif "
              "--disposal previous -p 12,9 f2.gif --disposal none -p 20,2 f3.gif -p 3,15 f1.gif > gifsicle.gif "
              "2>/dev/null && "
              "gifsicle -i gifsicle.gif > gifsicle-interlaced.gif && "
              // a first frame smaller than the screen, on a transparent background
              "gifsicle --logical-screen 50x40 --disposal background -p 6,6 f1.gif --disposal previous -p 20,20 "
              "f2.gif --disposal none -p 1,30 f3.gif > gifsicle-screen.gif 2>/dev/null && " +
              // ImageMagick keeps a local table for every frame whose colours differ
              c + "-delay 10 -dispose none f0.gif -dispose background -page 40x30+5+4 f1.gif -dispose previous "
                  "-page 40x30+12+9 f2.gif -dispose none -page 40x30+20+2 f3.gif -page 40x30+3+15 f1.gif -loop 3 "
                  "magick.gif && " +
              c + "magick.gif -interlace GIF magick-interlaced.gif && " +
              c + "f0.gif GIF87:gif87a.gif && " +
              c + "-size 3x2 xc:red -fill blue -draw 'point 1,1' -interlace GIF tiny-interlaced.gif");
        return d;
    }();
    return dir;
}

std::string Fixture(const std::string& name)
{
    return Fixtures() + "/" + name;
}

// The parameter is a file name inside the fixture directory.
class GifFromTools : public ::testing::TestWithParam<const char*> {};

// The file is loaded afresh for each frame, so every composite is built from frame 0 up to the
// wanted one with nothing left over from an earlier load. ImageMagick's coalesced frames are the
// reference for both the pixels and the frame count.
TEST_P(GifFromTools, LoadsFrameByFrameLikeCoalesce)
{
    const std::string file = Fixture(GetParam());
    const std::vector<Rgba> frames = MagickCoalesced(file);
    // Without this check an empty reference list would let the loop below pass without comparing
    // anything.
    ASSERT_FALSE(frames.empty());
    for (size_t i = 0; i < frames.size(); i++) {
        PxImage img;
        img.SetFrame(long(i));
        ASSERT_TRUE(img.Load(file.c_str(), PXIMAGE_FORMAT_GIF)) << img.GetLastError();
        EXPECT_EQ(img.GetType(), PXIMAGE_FORMAT_GIF);
        EXPECT_EQ(img.GetNumFrames(), long(frames.size()));
        EXPECT_EQ(Compare(frames[i], OurPixels(img), 0, true), "") << "frame " << i;
    }
    // Frames count from zero, so this asks for one past the last. The load has to fail, yet the
    // frame count is still filled in, and a caller can learn it from the failed read.
    PxImage beyond;
    beyond.SetFrame(long(frames.size()));
    EXPECT_FALSE(beyond.Load(file.c_str(), PXIMAGE_FORMAT_GIF));
    EXPECT_EQ(beyond.GetNumFrames(), long(frames.size()));
}

// The 3x2 interlaced file is the edge case of the four interlace passes: row 0 comes from the
// first pass and row 1 from the last, while the passes starting at rows 4 and 2 have no rows at
// all. f1.gif adds a plain single image with transparency.
INSTANTIATE_TEST_SUITE_P(Animations, GifFromTools,
                         ::testing::Values("gifsicle.gif", "gifsicle-interlaced.gif", "gifsicle-screen.gif",
                                           "magick.gif", "magick-interlaced.gif", "gif87a.gif",
                                           "tiny-interlaced.gif", "f1.gif"),
                         [](const auto& info) {
                             std::string n = info.param;
                             // Test names may hold only letters, digits and underscores, so
                             // "gif87a.gif" becomes "gif87a_gif". The cast is needed because
                             // isalnum is undefined for negative char values.
                             for (char& ch : n)
                                 ch = isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

TEST(GifRead, ReadAllFramesKeepsEveryCompositeUpToTheWantedFrame)
{
    const std::string file = Fixture("magick.gif");
    const std::vector<Rgba> frames = MagickCoalesced(file);
    ASSERT_EQ(frames.size(), 5u);
    PxImage img;
    img.SetReadAllFrames(true);
    // Frame 4 is the last of the five, so a single load must leave every composite from 0 to 4
    // available through GetFrame.
    img.SetFrame(4);
    ASSERT_TRUE(img.Load(file.c_str(), PXIMAGE_FORMAT_GIF)) << img.GetLastError();
    for (long i = 0; i < 5; i++) {
        ASSERT_NE(img.GetFrame(i), nullptr) << i;
        EXPECT_EQ(Compare(frames[size_t(i)], OurPixels(*img.GetFrame(i)), 0, true), "") << "frame " << i;
    }
}

TEST(GifRead, FrameDetailsAndTheFileComment)
{
    PxImageGIF gif;
    // Frame 1 is f1, which was added with disposal background. That is method 2 in the file, and
    // the delay of 10 is in hundredths of a second. A loop count of 0 means the animation repeats
    // forever.
    gif.SetFrame(1);
    PxIOFile in;
    ASSERT_TRUE(in.Open(Fixture("gifsicle.gif").c_str(), "rb"));
    ASSERT_TRUE(gif.Decode(&in));
    EXPECT_EQ(gif.GetFrameDelay(), 10u);
    EXPECT_EQ(gif.GetDisposalMethod(), 2);
    EXPECT_EQ(gif.GetLoops(), 0);
    EXPECT_STREQ(gif.GetComment(), "made by gifsicle");
}

// --- Hand-made streams ---------------------------------------------------------------------

std::vector<uint8_t> Header(int w, int h, int globalBits)
{
    // Sizes are 16 bit, low byte first. The flags byte holds 0x80 for a global table and its size
    // as bits minus one: globalBits 8 gives 0x87 and 256 entries, 768 bytes. With globalBits 0 the
    // flags are 0 and no table follows, so the header is just 13 bytes.
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                              uint8_t(globalBits ? 0x80 | (globalBits - 1) : 0), 0, 0};
    for (int i = 0; globalBits && i < (1 << globalBits); i++)
        g.insert(g.end(), {uint8_t(i * 40), uint8_t(255 - i * 30), uint8_t(i * 7)});
    return g;
}

// Appends the ten descriptor bytes: the comma, then left, top, width and height as 16-bit values
// with the low byte first, then the flags, where 0x40 means interlaced and 0x80 a local colour
// table. The caller must append the table, if flagged, and the image data.
void Descriptor(std::vector<uint8_t>& g, int left, int top, int w, int h, uint8_t flags = 0)
{
    g.insert(g.end(), {',', uint8_t(left), uint8_t(left >> 8), uint8_t(top), uint8_t(top >> 8), uint8_t(w),
                       uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), flags});
}

// The bytes are taken by value, which gives the memory file a writable buffer of its own that
// lives until the decode has returned, and lets callers pass a literal list.
bool DecodeBytes(PxImage& img, std::vector<uint8_t> bytes)
{
    PxMemFile file(bytes.data(), DWORD(bytes.size()));
    return img.Decode(&file, PXIMAGE_FORMAT_GIF);
}

TEST(GifRead, HostileCodesStayInsideTheirBuffers)
{
    // Codes pointing at slots not yet defined, chains deeper than the stack, rows beyond the
    // frame, an interlaced frame taller than its data and a frame reaching past the screen.
    std::vector<uint8_t> noise(3000);
    // The fixed seed makes the same 3000 bytes on every run, so a failure can be repeated. The
    // byte comes from the upper half of the state because the low bits of this kind of generator
    // repeat with short periods.
    uint32_t seed = 12345;
    for (uint8_t& b : noise) {
        seed = seed * 1103515245 + 12345;
        b = uint8_t(seed >> 16);
    }
    for (uint8_t flags : {uint8_t(0), uint8_t(0x40)}) {
        std::vector<uint8_t> g = Header(30, 20, 8);
        // The frame is 300x200 at 25,15 on a 30x20 screen, so only its first 5 columns and 5 rows
        // fall on the picture and everything else must be dropped by the decoder.
        Descriptor(g, 25, 15, 300, 200, flags);
        // The minimum code size of 8 matches the 256-entry table: codes 0 to 255 are colours, 256
        // clears the dictionary, 257 ends the data, and reading starts with 9-bit codes.
        g.push_back(8);
        // Image data travels in sub-blocks of at most 255 bytes, each led by its length. The 3000
        // bytes make eleven full blocks and one of 195, and the zero length pushed after the loop
        // ends the data.
        for (size_t at = 0; at < noise.size(); at += 255) {
            const size_t n = std::min<size_t>(255, noise.size() - at);
            g.push_back(uint8_t(n));
            g.insert(g.end(), noise.begin() + long(at), noise.begin() + long(at + n));
        }
        g.push_back(0);
        g.push_back(';');
        PxImage img;
        // Senseless codes do not make the read fail. The picture keeps the width of the screen and
        // does not grow to that of the frame.
        EXPECT_TRUE(DecodeBytes(img, g)) << img.GetLastError();
        EXPECT_EQ(img.GetWidth(), 30u);
    }
}

TEST(GifRead, StreamsWithoutAnImageFail)
{
    std::vector<uint8_t> headerOnly = Header(8, 8, 1);
    std::vector<uint8_t> brokenExtension = Header(8, 8, 1);
    // A graphic control extension that announces 7 bytes and ends after two. Running out of data
    // inside an extension must end in the same error as a stream that stops right after its colour
    // table.
    brokenExtension.insert(brokenExtension.end(), {'!', 0xF9, 7, 0, 0});
    for (const auto& bytes : {headerOnly, brokenExtension}) {
        PxImage img;
        EXPECT_FALSE(DecodeBytes(img, bytes));
        EXPECT_STREQ(img.GetLastError(), "GIF file holds no image");
    }
    PxImage notGif;
    EXPECT_FALSE(DecodeBytes(notGif, {'G', 'I', 'F', '7', '9', 'a', 1, 0, 1, 0, 0, 0, 0}));
}

TEST(GifRead, HeaderOnlyModeGivesTheScreenSize)
{
    PxImage img;
    // An escape value of -1 set before loading asks for the dimensions only, so the size is known
    // afterwards while IsValid stays false because there are no pixels.
    img.SetEscape(-1);
    ASSERT_TRUE(img.Load(Fixture("gifsicle-screen.gif").c_str(), PXIMAGE_FORMAT_GIF));
    EXPECT_EQ(img.GetWidth(), 50u);
    EXPECT_EQ(img.GetHeight(), 40u);
    EXPECT_FALSE(img.IsValid());

    // A screen of 0 x 0 is as large as the first frame, in both kinds of read.
    std::vector<uint8_t> g = Header(0, 0, 1);
    Descriptor(g, 0, 0, 7, 5);
    // Code size 2 followed at once by the empty closing block: the frame has a size but no pixel
    // data. The full read below must still succeed and take 7x5 from the descriptor.
    g.insert(g.end(), {2, 0, ';'});
    PxImage sized;
    sized.SetEscape(-1);
    ASSERT_TRUE(DecodeBytes(sized, g));
    EXPECT_EQ(sized.GetWidth(), 7u);
    PxImage full;
    ASSERT_TRUE(DecodeBytes(full, g)) << full.GetLastError();
    EXPECT_EQ(full.GetWidth(), 7u);
    EXPECT_EQ(full.GetHeight(), 5u);
}

// Our single-frame file, cut into its parts, for building streams the tools do not write.
struct GifParts {
    std::vector<uint8_t> table;    // the global colour table
    std::vector<uint8_t> image;    // descriptor (flags 0) and data
};

// Expects a file with a global table, one frame and a trailer as its last byte. The results can be
// put into another stream, with the descriptor patched at its fixed offsets.
GifParts Split(const std::vector<uint8_t>& file)
{
    GifParts p;
    // The low three bits hold the table size as bits minus one, at three bytes an entry: a value
    // of 7 gives 3 << 8, 768 bytes, so the blocks begin at offset 781.
    const size_t tableSize = 3u << ((file[10] & 7) + 1);
    p.table.assign(file.begin() + 13, file.begin() + long(13 + tableSize));
    size_t at = 13 + tableSize;
    // Skips the extensions before the descriptor. Each is '!' and a label, then sub-blocks of a
    // length byte and that many bytes, up to a zero length. The final step passes that zero.
    while (file[at] == '!') {
        at += 2;
        while (file[at])
            at += file[at] + 1u;
        at++;
    }
    p.image.assign(file.begin() + long(at), file.end() - 1);
    return p;
}

TEST(GifRead, ZeroSizeFramesCountAndDrawNothing)
{
    PxImage first(4, 2, 8, PXIMAGE_FORMAT_GIF);
    first.SetStandardPalette();
    first.Clear(9);
    const std::string path = TempPath("first.gif");
    ASSERT_TRUE(first.Save(path.c_str(), PXIMAGE_FORMAT_GIF));
    std::vector<uint8_t> g = ReadBytes(path);
    g.pop_back();   // the trailer
    Descriptor(g, 1, 1, 0, 0);
    // Each empty frame still needs its code size and the zero block that ends its data, otherwise
    // the next descriptor would be read as image data.
    g.insert(g.end(), {8, 0});
    Descriptor(g, 2, 0, 5, 0);
    g.insert(g.end(), {8, 0, ';'});
    // Frame 0 is the real picture and frame 2 the 5x0 one, which also reaches past the 4-pixel
    // screen. Both must show the first picture, and all three frames must be counted.
    for (long frame : {0L, 2L}) {
        PxImage img;
        img.SetFrame(frame);
        ASSERT_TRUE(DecodeBytes(img, g)) << img.GetLastError();
        EXPECT_EQ(img.GetNumFrames(), 3);
        EXPECT_EQ(Compare(OurPixels(first), OurPixels(img)), "");
    }
}

TEST(GifRead, TilesWithoutGlobalTableMakeOneTrueColourPicture)
{
    // Two 4x3 tiles of a 8x6 screen, each with a colour table of its own and no global table.
    std::vector<uint8_t> g = Header(8, 6, 0);
    // The tiles are kept because they are the expected values for the comparison at the end.
    std::vector<std::unique_ptr<PxImage>> tiles;
    for (int t = 0; t < 2; t++) {
        auto tile = std::make_unique<PxImage>(4, 3, 8, PXIMAGE_FORMAT_GIF);
        for (int i = 0; i < 256; i++)
            tile->SetPaletteColor(BYTE(i), BYTE(i), BYTE(t * 100), BYTE(255 - i));
        for (int i = 0; i < 12; i++)
            tile->SetPixelIndex(i % 4, i / 4, BYTE(i * 20 + t));
        const std::string path = TempPath("tile.gif");
        ASSERT_TRUE(tile->Save(path.c_str(), PXIMAGE_FORMAT_GIF));
        GifParts parts = Split(ReadBytes(path));
        // Only the low bytes of the position are patched. The high bytes stay 0, which is enough
        // for offsets of 0, 3 and 4.
        parts.image[1] = uint8_t(t * 4);          // left
        parts.image[3] = uint8_t(t * 3);          // top
        parts.image[9] = 0x80 | 7;                 // local table of 256
        // A local table belongs between the ten descriptor bytes and the code size, so the image
        // part is cut at offset 10 and the tile's former global table goes in there.
        g.insert(g.end(), parts.image.begin(), parts.image.begin() + 10);
        g.insert(g.end(), parts.table.begin(), parts.table.end());
        g.insert(g.end(), parts.image.begin() + 10, parts.image.end());
        tiles.push_back(std::move(tile));
    }
    g.push_back(';');
    PxImage img;
    ASSERT_TRUE(DecodeBytes(img, g)) << img.GetLastError();
    // The palettes differ in green, 0 against 100, so together they hold 512 different colours,
    // more than one 8-bit palette can take.
    EXPECT_EQ(img.GetBpp(), 24);
    EXPECT_EQ(img.GetWidth(), 8u);
    for (int t = 0; t < 2; t++) {
        for (int i = 0; i < 12; i++) {
            const RGBQUAD want = tiles[size_t(t)]->GetPixelColor(i % 4, i / 4);
            // Rows count from the bottom in the picture but from the top in the file. Tile t
            // starts at top 3t and is 3 high on a screen of 6, so its lowest row is 6 - 3t - 3:
            // row 3 for tile 0 and row 0 for tile 1.
            const RGBQUAD got = img.GetPixelColor(t * 4 + i % 4, 6 - 3 * t - 3 + i / 4);
            // Compares blue, green and red and leaves out the reserved fourth byte.
            EXPECT_EQ(std::memcmp(&want, &got, 3), 0) << "tile " << t << " pixel " << i;
        }
    }
}

// --- Writing -------------------------------------------------------------------------------

std::unique_ptr<PxImage> Picture(int bpp, int w, int h)
{
    auto img = std::make_unique<PxImage>(w, h, bpp, PXIMAGE_FORMAT_GIF);
    if (bpp <= 8) {
        for (int i = 0; i < int(img->GetNumColors()); i++)
            img->SetPaletteColor(BYTE(i), BYTE(i * 37), BYTE(255 - i), BYTE(i * 91));
    }
    uint32_t seed = 7;
    // Zero for true colour, where the modulo below is not reached.
    const int colours = bpp <= 8 ? 1 << bpp : 0;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // runs of every length, then noise
            seed = seed * 1103515245 + 12345;
            // The lower half of the rows has runs of 1 + y % 17 equal pixels, so row 3 changes its
            // value every 4 pixels and row 16 every 17. The other rows take the upper bits of the
            // generator. This gives the encoders both long repeats and data that hardly
            // compresses.
            const int v = y < h / 2 ? (x / (1 + y % 17)) : int(seed >> 16);
            if (bpp <= 8)
                img->SetPixelIndex(x, y, BYTE(v % colours));
            else
                img->SetPixelColor(x, y, RGBQUAD{BYTE(v), BYTE(x * 3), BYTE(y * 5), 0});
        }
    }
    return img;
}

struct EncoderCase {
    DWORD option;
    int bpp;
    int width;
    int height;
};

// Used only for test names, together with the bit depth, as in "Rle8bit". Names must be unique
// within a suite, so a second case with the same option and depth would need something more in its
// name.
std::string EncoderName(DWORD option)
{
    return option == GIF_OPT_NONE ? "None" : option == GIF_OPT_RLE ? "Rle" : "Lzw";
}

class GifWrite : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(GifWrite, ToolsReadWhatEachEncoderWrote)
{
    const EncoderCase& c = GetParam();
    std::unique_ptr<PxImage> img = Picture(c.bpp, c.width, c.height);
    img->SetCodecOption(c.option, PXIMAGE_FORMAT_GIF);
    // A copy of all rows, padding included, to prove that saving a true-colour picture does not
    // touch the caller's pixels.
    const std::vector<uint8_t> before(img->GetBits(0), img->GetBits(0) + img->GetRowSize() * img->GetHeight());
    const std::string out = TempPath("enc.gif");
    ASSERT_TRUE(img->Save(out.c_str(), PXIMAGE_FORMAT_GIF)) << img->GetLastError();

    EXPECT_TRUE(Shell("giftext " + out + " >/dev/null"));
    EXPECT_TRUE(Shell("gifsicle --info " + out + " >/dev/null"));
    PxImage back;
    ASSERT_TRUE(back.Load(out.c_str(), PXIMAGE_FORMAT_GIF)) << back.GetLastError();
    EXPECT_EQ(Compare(MagickPixels(out), OurPixels(back)), "");
    // Indexed pictures must come back exactly. A 24-bit one loses colours when reduced to a
    // palette, so there only the agreement of the two readers, the depths and the untouched source
    // are checked.
    if (c.bpp <= 8) {
        EXPECT_EQ(Compare(OurPixels(*img), OurPixels(back)), "");
    } else {
        // The picture being written stays true colour and unchanged.
        EXPECT_EQ(img->GetBpp(), 24);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), img->GetBits(0)));
        EXPECT_EQ(back.GetBpp(), 8);
    }
    const std::vector<uint8_t> bytes = ReadBytes(out);
    const size_t table = 3u << ((bytes[10] & 7) + 1);
    // After the 13 header bytes and the table come 8 bytes of graphic control extension and 10 of
    // descriptor, then the code size: offset 799 for a 256-entry table. This holds only while the
    // writer puts exactly that one extension before the image. One-bit pictures use 2, the
    // smallest code size the format allows.
    EXPECT_EQ(bytes[13 + table + 8 + 10], c.bpp == 1 ? 2 : std::min(c.bpp, 8)) << "code size";
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, GifWrite,
    ::testing::Values(EncoderCase{0, 1, 61, 17}, EncoderCase{0, 4, 33, 40}, EncoderCase{0, 8, 300, 200},
                      EncoderCase{0, 24, 120, 90}, EncoderCase{GIF_OPT_NONE, 1, 61, 17},
                      EncoderCase{GIF_OPT_NONE, 4, 33, 40}, EncoderCase{GIF_OPT_NONE, 8, 300, 200},
                      EncoderCase{GIF_OPT_RLE, 1, 400, 17}, EncoderCase{GIF_OPT_RLE, 4, 200, 40},
                      EncoderCase{GIF_OPT_RLE, 8, 300, 200}, EncoderCase{GIF_OPT_RLE, 24, 120, 90}),
    [](const auto& info) { return EncoderName(info.param.option) + std::to_string(info.param.bpp) + "bit"; });

struct LoopCase {
    int loops;
    const char* gifsicleSays;   // empty: no loop extension
};

class GifAnimation : public ::testing::TestWithParam<LoopCase> {};

TEST_P(GifAnimation, ToolsSeeTheFramesDelaysLoopsAndComment)
{
    std::vector<std::unique_ptr<PxImage>> frames;
    frames.push_back(Picture(8, 32, 24));
    frames.push_back(Picture(4, 32, 24));
    frames.push_back(Picture(24, 32, 24));
    std::vector<PxImage*> ptrs;
    for (size_t i = 0; i < frames.size(); i++) {
        // Delays of 10, 20 and 30 hundredths of a second, each different so that a mix-up between
        // frames shows.
        frames[i]->SetFrameDelay(DWORD(10 * (i + 1)));
        ptrs.push_back(frames[i].get());
    }
    // Picture gives equal palette entries at every depth, so the 16 colours of this frame would
    // match the first 16 of frame 0. Changing entry 3 makes the tables differ, and the pixel
    // comparison fails if this frame is drawn with the colours of frame 0.
    frames[1]->SetPaletteColor(3, 250, 1, 2);

    for (DWORD option : {DWORD(0), GIF_OPT_NONE, GIF_OPT_RLE}) {
        PxImageGIF gif;
        gif.SetLoops(GetParam().loops);
        // A comment sub-block holds at most 255 bytes. The writer keeps the first 255 of these
        // 300, which the newline right after them in the gifsicle output confirms.
        gif.SetComment(std::string(300, 'c').c_str());
        gif.SetDisposalMethod(2);
        gif.SetCodecOption(option, PXIMAGE_FORMAT_GIF);
        const std::string out = TempPath("anim.gif");
        FILE* fp = fopen(out.c_str(), "wb");
        ASSERT_TRUE(fp);
        ASSERT_TRUE(gif.Encode(fp, ptrs.data(), int(ptrs.size()), true)) << gif.GetLastError();
        // The file must be closed before the tools run, since buffered bytes may not be on disk
        // until then.
        fclose(fp);

        const std::string info = Capture("gifsicle --info " + out);
        EXPECT_NE(info.find("3 images"), std::string::npos) << info;
        EXPECT_NE(info.find("comment " + std::string(255, 'c') + "\n"), std::string::npos);
        EXPECT_NE(info.find("disposal background delay 0.10s"), std::string::npos);
        EXPECT_NE(info.find("delay 0.30s"), std::string::npos);
        if (*GetParam().gifsicleSays)
            EXPECT_NE(info.find(GetParam().gifsicleSays), std::string::npos) << info;
        else
            EXPECT_EQ(info.find("loop"), std::string::npos) << info;
        EXPECT_TRUE(Shell("giftext " + out + " >/dev/null"));
        EXPECT_EQ(Capture(kConvert + out + " -format '%T ' info:"), "10 20 30 ");

        const std::vector<Rgba> seen = MagickCoalesced(out);
        ASSERT_EQ(seen.size(), 3u);
        // Every frame covers the whole screen, so each composite equals the frame itself whatever
        // the disposal. Frame 2 is left out because its colours were reduced from 24 bits.
        for (size_t i = 0; i < 2; i++)
            EXPECT_EQ(Compare(seen[i], OurPixels(*frames[i])), "") << "frame " << i;
        EXPECT_EQ(frames[2]->GetBpp(), 24);   // the caller's frame was reduced on a copy
    }
}

// SetLoops counts all plays, while the file stores the repeats after the first: 5 is reported as
// 4, 1 needs no extension, and 0 stays the value for endless looping.
INSTANTIATE_TEST_SUITE_P(Loops, GifAnimation,
                         ::testing::Values(LoopCase{0, "loop forever"}, LoopCase{1, ""}, LoopCase{5, "loop count 4"}),
                         [](const auto& info) { return "loops" + std::to_string(info.param.loops); });

TEST(GifWrite, AnimationWriterRefusesBadInput)
{
    PxImageGIF gif;
    PxImage good(4, 4, 8), empty;
    good.SetStandardPalette();
    PxImage* none[] = {nullptr};
    PxImage* withNull[] = {&good, nullptr};
    PxImage* withEmpty[] = {&good, &empty};
    PxMemFile file;
    file.Open();
    // Each row breaks one condition. The first has a usable frame list, so only the missing file
    // can be the cause. A null first frame counts as no images, whereas a null or empty frame
    // later in the list has an error of its own, which is why the last two rows pass a count of 2.
    const struct {
        PxFile* file;
        PxImage** frames;
        int count;
        const char* error;
    } cases[] = {{nullptr, withNull, 1, "invalid file pointer"},
                 {&file, nullptr, 1, "multipage GIF, no images!"},
                 {&file, none, 1, "multipage GIF, no images!"},
                 {&file, withNull, 0, "multipage GIF, no images!"},
                 {&file, withNull, 2, "Bad image pointer"},
                 {&file, withEmpty, 2, "Empty image"}};
    for (const auto& c : cases) {
        EXPECT_FALSE(gif.Encode(c.file, c.frames, c.count));
        EXPECT_STREQ(gif.GetLastError(), c.error);
    }
}

TEST(GifWrite, FullDiskIsReportedAsFailure)
{
    std::unique_ptr<PxImage> img = Picture(8, 200, 200);
    FullDisk disk(500);
    EXPECT_FALSE(img->Encode(&disk, PXIMAGE_FORMAT_GIF));
    EXPECT_STREQ(img->GetLastError(), "Write Error in GIF file");
}

TEST(GifWrite, TransparencyAndCommentReadBack)
{
    std::unique_ptr<PxImage> img = Picture(8, 20, 10);
    img->SetTransIndex(5);
    // Makes sure that at least one pixel, the top-left one, really uses the transparent index. The
    // generated pattern alone would not promise that.
    img->SetPixelIndex(0, 9, 5);
    const std::string out = TempPath("trans.gif");
    ASSERT_TRUE(img->Save(out.c_str(), PXIMAGE_FORMAT_GIF));
    EXPECT_EQ(Compare(OurPixels(*img), MagickPixels(out), 0, true), "");
    PxImage back;
    ASSERT_TRUE(back.Load(out.c_str(), PXIMAGE_FORMAT_GIF));
    EXPECT_EQ(back.GetTransIndex(), 5);

    // A comment written by the GIF object is what ImageMagick and our reader find.
    PxImageGIF commented;
    // The comment setter is used on the GIF class, so the picture is copied into such an object
    // first. The transparent index must come along, as the last check of the test shows.
    commented.Copy(*img);
    // Text outside ASCII has to pass through writer and reader byte for byte.
    commented.SetComment("tesvan 制作");
    const std::string withComment = TempPath("comment.gif");
    FILE* fp = fopen(withComment.c_str(), "wb");
    ASSERT_TRUE(fp);
    ASSERT_TRUE(commented.Encode(fp)) << commented.GetLastError();
    fclose(fp);
    EXPECT_EQ(Capture(kConvert + withComment + " -format '%c' info:"), "tesvan 制作");
    PxImageGIF read;
    PxIOFile in;
    ASSERT_TRUE(in.Open(withComment.c_str(), "rb"));
    ASSERT_TRUE(read.Decode(&in));
    EXPECT_STREQ(read.GetComment(), "tesvan 制作");
    EXPECT_EQ(read.GetTransIndex(), 5);
}

}  // namespace

// A file cut inside a frame's data (a copy or download stopped short) reads as what it holds,
// said to be only part of the picture, for every frame asked for; a file that merely lacks the
// trailer byte is whole.
TEST(GifRead, FileCutInsideAFrameIsIncomplete)
{
    std::vector<uint8_t> whole = ReadBytes(Fixture("magick.gif"));
    // The cases below subtract from the size and rely on the last byte being the trailer. These
    // checks stop the test if the fixture is missing, too short or ends differently.
    ASSERT_GT(whole.size(), 200u);
    ASSERT_EQ(whole.back(), ';');
    struct Case {
        // Dropping one byte removes only the trailer, so the file still counts as whole. With 20
        // bytes gone, frame 0 is reported incomplete too, although its own data is all there: the
        // flag speaks for the file and not just for the frame asked for.
        size_t keep;
        long frame;
        bool incomplete;
    } cases[] = {{whole.size(), 0, false},          {whole.size() - 1, 0, false},
                 {whole.size() - 20, 0, true},      {whole.size() - 20, 3, true},
                 {whole.size() * 2 / 3, 0, true}};
    for (const Case& c : cases) {
        PxImage img;
        img.SetFrame(c.frame);
        // A cut file must still decode successfully. Only IsIncomplete tells it apart from a whole
        // one.
        ASSERT_TRUE(DecodeBytes(img, std::vector<uint8_t>(whole.begin(), whole.begin() + long(c.keep))))
            << c.keep << ": " << img.GetLastError();
        EXPECT_EQ(img.IsIncomplete(), c.incomplete) << "cut to " << c.keep << " of " << whole.size();
    }
}
