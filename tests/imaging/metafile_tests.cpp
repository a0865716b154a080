// WMF and EMF: metafiles written here and by LibreOffice play close to LibreOffice's raster of
// the same file (shapes, text in its font's character set, curves, paths, world transforms,
// clipping, arcs, pies and chords, bitmaps), records LibreOffice skips draw as the system draws
// them, a placeable frame gives the picture, sizes are bounded, broken files are refused, and so
// are pictures of nothing but records the player does not know.
#include "FormatTestKit.h"
#include "support/TestPaths.h"

#include "PxWmfConverter.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace fmtkit;

namespace {

struct Bytes {
    std::vector<unsigned char> b;
    void w16(int v)
    {
        b.push_back(BYTE(v));
        b.push_back(BYTE(v >> 8));
    }
    void w32(uint32_t v)
    {
        w16(int(v & 0xFFFF));
        w16(int(v >> 16));
    }
};

// A Windows metafile record: size in 16-bit words, function, parameters.
void WmfRecord(Bytes& out, int function, std::initializer_list<int> params)
{
    out.w32(uint32_t(3 + params.size()));
    out.w16(function);
    for (int p : params)
        out.w16(p);
}

// A placeable metafile of the given size (units of 1/96 inch) with a red rectangle under a
// thick green outline, a blue ellipse and a yellow triangle.
std::vector<unsigned char> DrawnWmf(int width, int height)
{
    Bytes rec;
    WmfRecord(rec, 0x020B, {0, 0});                                      // window origin
    WmfRecord(rec, 0x020C, {height, width});                             // window extent
    WmfRecord(rec, 0x02FC, {0, 0x00FF, 0x0000, 0});                      // red brush: object 0
    WmfRecord(rec, 0x012D, {0});
    WmfRecord(rec, 0x02FA, {0, 3, 0, 0xFF00, 0x0000});                   // green pen 3 wide: object 1
    WmfRecord(rec, 0x012D, {1});
    WmfRecord(rec, 0x041B, {height * 2 / 5, width * 9 / 20, height / 15, width / 20});   // rectangle
    WmfRecord(rec, 0x02FC, {0, 0x0000, 0x00FF, 0});                      // blue brush: object 2
    WmfRecord(rec, 0x012D, {2});
    WmfRecord(rec, 0x0418, {height * 14 / 15, width * 19 / 20, height * 7 / 15, width / 2});   // ellipse
    WmfRecord(rec, 0x02FC, {0, 0xFFFF, 0x0000, 0});                      // yellow brush: object 3
    WmfRecord(rec, 0x012D, {3});
    WmfRecord(rec, 0x0324, {3, width / 10, height * 14 / 15, width * 2 / 5, height / 2, width * 9 / 20,
                            height * 14 / 15});                          // triangle
    WmfRecord(rec, 0x0000, {});

    Bytes out;
    out.w32(0x9AC6CDD7);
    const int head[] = {0, 0, 0, width, height, 96, 0, 0};
    for (int v : head)
        out.w16(v);
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2)
        sum ^= uint16_t(out.b[i] | (out.b[i + 1] << 8));
    out.w16(sum);
    const uint32_t words = uint32_t(9 + rec.b.size() / 2);
    out.w16(1);
    out.w16(9);
    out.w16(0x0300);
    out.w32(words);
    out.w16(4);
    out.w32(8);
    out.w16(0);
    out.b.insert(out.b.end(), rec.b.begin(), rec.b.end());
    return out.b;
}

TEST(Wmf, DrawnMetafileFillsItsFrame)
{
    PxImage img;
    ASSERT_TRUE(DecodeBytes(img, DrawnWmf(200, 150), PXIMAGE_FORMAT_WMF)) << img.GetLastError();
    EXPECT_EQ(img.GetType(), PXIMAGE_FORMAT_WMF);
    ASSERT_EQ(img.GetWidth(), 200u);
    ASSERT_EQ(img.GetHeight(), 150u);
    const Raster r = FromImage(img);
    auto rgb = [&](int x, int y) { return std::vector<int>{r.at(x, y, 0), r.at(x, y, 1), r.at(x, y, 2)}; };
    EXPECT_EQ(rgb(2, 2), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(rgb(40, 30), (std::vector<int>{255, 0, 0}));     // rectangle (10,10)-(90,60)
    EXPECT_EQ(rgb(11, 30), (std::vector<int>{0, 255, 0}));     // its 3-wide outline
    EXPECT_EQ(rgb(150, 105), (std::vector<int>{0, 0, 255}));   // ellipse (100,70)-(190,140)
    EXPECT_EQ(rgb(50, 120), (std::vector<int>{255, 255, 0}));  // triangle
    // Found by content too.
    const std::string wmf = Scratch("drawn.wmf");
    WriteBytes(wmf, DrawnWmf(200, 150));
    PxImage detected;
    ASSERT_TRUE(Loads(detected, wmf, PXIMAGE_FORMAT_UNKNOWN));
    EXPECT_EQ(detected.GetType(), PXIMAGE_FORMAT_WMF);
}

TEST(Wmf, LargeMetafilesAreLimitedTo4000)
{
    PxImage img;
    ASSERT_TRUE(DecodeBytes(img, DrawnWmf(8000, 2000), PXIMAGE_FORMAT_WMF)) << img.GetLastError();
    EXPECT_EQ(img.GetWidth(), 4000u);
    EXPECT_EQ(img.GetHeight(), 1000u);
    PxImage head;
    head.SetEscape(-1);
    ASSERT_TRUE(DecodeBytes(head, DrawnWmf(8000, 2000), PXIMAGE_FORMAT_WMF));
    EXPECT_EQ(head.GetWidth(), 8000u);
    EXPECT_STREQ(head.GetLastError(), "output dimensions returned");
}

TEST(Wmf, BrokenMetafilesAreRefused)
{
    std::vector<unsigned char> good = DrawnWmf(200, 150);
    std::vector<unsigned char> badSum = good;
    badSum[20] ^= 1;
    std::vector<unsigned char> longRecord = good;
    longRecord[22 + 18] = 0xFF;   // first record claims far more words than the file has
    longRecord[22 + 19] = 0xFF;
    std::vector<unsigned char> noEnd(good.begin(), good.end() - 6);
    noEnd[22 + 6] = BYTE(noEnd[22 + 6] - 3);   // header size without the end record
    std::vector<unsigned char> cut(good.begin(), good.begin() + 60);
    for (auto* bytes : {&badSum, &longRecord, &noEnd, &cut})
        EXPECT_TRUE(FailsWith(*bytes, PXIMAGE_FORMAT_WMF, "corrupted WMF"));

    // A header claiming an 8 GB largest record still draws the picture: the records are read
    // by their own sizes.
    std::vector<unsigned char> hugeRecordClaim = good;
    for (int i = 0; i < 4; ++i)
        hugeRecordClaim[22 + 12 + i] = 0xFF;
    PxImage drawn, claimed;
    ASSERT_TRUE(DecodeBytes(drawn, good, PXIMAGE_FORMAT_WMF));
    ASSERT_TRUE(DecodeBytes(claimed, hugeRecordClaim, PXIMAGE_FORMAT_WMF)) << claimed.GetLastError();
    EXPECT_EQ(FromImage(claimed).px, FromImage(drawn).px);
    PxImage pic(4, 4, 24);
    PxMemFile out;
    out.Open();
    EXPECT_FALSE(pic.Encode(&out, PXIMAGE_FORMAT_WMF));
    EXPECT_STREQ(pic.GetLastError(), "Save WMF not supported");
}

// An enhanced metafile record: type, size, then 32-bit parameters.
void EmfRecord(Bytes& out, uint32_t type, std::initializer_list<uint32_t> params)
{
    out.w32(type);
    out.w32(uint32_t(8 + 4 * params.size()));
    for (uint32_t p : params)
        out.w32(p);
}

// A 100x80 enhanced metafile around the given records.
std::vector<unsigned char> EmfAround(const Bytes& rec);

std::vector<unsigned char> DrawnEmf()
{
    Bytes rec;
    EmfRecord(rec, 39, {1, 0, 0x0000FF, 0});              // red brush
    EmfRecord(rec, 37, {1});
    EmfRecord(rec, 37, {0x80000008});                     // no pen
    EmfRecord(rec, 43, {10, 10, 50, 40});                 // rectangle
    EmfRecord(rec, 39, {2, 0, 0xFF0000, 0});              // blue brush
    EmfRecord(rec, 37, {2});
    EmfRecord(rec, 42, {55, 20, 95, 70});                 // ellipse
    EmfRecord(rec, 37, {0x80000007});                     // black pen
    EmfRecord(rec, 27, {0, 50});
    EmfRecord(rec, 54, {99, 50});                         // a line across
    // A 2x2 24-bit bitmap (bottom-up: green, white / red, blue) stretched onto (0,60)-(20,80).
    Bytes bmp;
    bmp.w32(40);
    bmp.w32(2);
    bmp.w32(2);
    bmp.w16(1);
    bmp.w16(24);
    for (int i = 0; i < 6; ++i)
        bmp.w32(0);
    const unsigned char bits[16] = {0, 255, 0, 255, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0};
    rec.w32(81);
    rec.w32(80 + 40 + 16);
    for (uint32_t v : {0u, 0u, 0u, 0u, 0u, 60u, 0u, 0u, 2u, 2u, 80u, 40u, 120u, 16u, 0u, 0x00CC0020u, 20u, 20u})
        rec.w32(v);
    rec.b.insert(rec.b.end(), bmp.b.begin(), bmp.b.end());
    rec.b.insert(rec.b.end(), bits, bits + 16);
    EmfRecord(rec, 14, {0, 16, 20});
    return EmfAround(rec);
}

std::vector<unsigned char> EmfAround(const Bytes& rec)
{
    Bytes out;
    out.w32(1);
    out.w32(108);
    for (uint32_t v : {0u, 0u, 100u, 80u, 0u, 0u, 2646u, 2117u})
        out.w32(v);
    out.w32(0x464D4520);
    out.w32(0x10000);
    out.w32(uint32_t(108 + rec.b.size()));
    out.w32(13);
    out.w16(3);
    out.w16(0);
    for (uint32_t v : {0u, 0u, 0u, 1024u, 768u, 320u, 240u, 0u, 0u, 0u, 320000u, 240000u})
        out.w32(v);
    out.b.insert(out.b.end(), rec.b.begin(), rec.b.end());
    return out.b;
}

TEST(Emf, PlaysShapesLinesAndBitmaps)
{
    PxImage img;
    ASSERT_TRUE(DecodeBytes(img, DrawnEmf(), PXIMAGE_FORMAT_WMF)) << img.GetLastError();
    ASSERT_EQ(img.GetWidth(), 100u);
    ASSERT_EQ(img.GetHeight(), 80u);
    const Raster r = FromImage(img);
    auto rgb = [&](int x, int y) { return std::vector<int>{r.at(x, y, 0), r.at(x, y, 1), r.at(x, y, 2)}; };
    EXPECT_EQ(rgb(5, 5), (std::vector<int>{255, 255, 255}));     // background
    EXPECT_EQ(rgb(30, 25), (std::vector<int>{255, 0, 0}));       // rectangle
    EXPECT_EQ(rgb(75, 35), (std::vector<int>{0, 0, 255}));       // ellipse
    EXPECT_EQ(rgb(56, 22), (std::vector<int>{255, 255, 255}));   // outside the ellipse's curve
    EXPECT_EQ(rgb(30, 50), (std::vector<int>{0, 0, 0}));         // line
    EXPECT_EQ(rgb(5, 65), (std::vector<int>{255, 0, 0}));        // bitmap, top-left pixel
    EXPECT_EQ(rgb(15, 65), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(rgb(5, 75), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(rgb(15, 75), (std::vector<int>{255, 255, 255}));
}

// A 9-pixel pen drawn along a diagonal that starts and ends far off the canvas: the band is
// the union of the pen's squares at every step, edge pixels included, on a diagonal (x, x)
// row 40 holds the squares centred from 36 to 44, so x runs from 32 to 48.
TEST(Emf, WidePensCrossingTheCanvasPaintTheWholeBand)
{
    Bytes rec;
    EmfRecord(rec, 38, {1, 0, 9, 0, 0x000000});   // black pen, 9 wide
    EmfRecord(rec, 37, {1});
    EmfRecord(rec, 27, {uint32_t(-6000), uint32_t(-6000)});
    EmfRecord(rec, 54, {6000, 6000});
    EmfRecord(rec, 27, {99, 0});                      // and a short one into the corner
    EmfRecord(rec, 54, {99, 79});
    PxImage img;
    ASSERT_TRUE(DecodeBytes(img, EmfAround(rec), PXIMAGE_FORMAT_WMF)) << img.GetLastError();
    const Raster r = FromImage(img);
    for (int y : {10, 40, 70}) {
        for (int x = y - 8; x <= y + 8; ++x)
            EXPECT_EQ(r.at(x, y, 0), 0) << x << "," << y;
        EXPECT_EQ(r.at(y - 9, y, 0), 255) << y;
        EXPECT_EQ(r.at(y + 9, y, 0), 255) << y;
    }
    EXPECT_EQ(r.at(95, 40, 0), 0);   // the corner line reaches the canvas's last columns
    EXPECT_EQ(r.at(94, 40, 0), 255);
}

// The share of the inked pixels of `a` (more ink than paper: some channel below half) that have
// no pixel of a close colour in `b` within `reach` pixels: drawings that agree up to a pixel or
// two of placement and anti-aliasing score near zero.
double UnmatchedInk(const Raster& a, const Raster& b, int reach)
{
    auto dist = [](const Raster& r, int x, int y, const Raster& s, int u, int v) {
        int d = 0;
        for (int c = 0; c < 3; ++c)
            d = std::max(d, std::abs(r.at(x, y, c) - s.at(u, v, c)));
        return d;
    };
    long inked = 0, unmatched = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            if (std::min({a.at(x, y, 0), a.at(x, y, 1), a.at(x, y, 2)}) >= 128)
                continue;
            ++inked;
            bool found = false;
            for (int v = std::max(0, y - reach); v <= std::min(b.h - 1, y + reach) && !found; ++v)
                for (int u = std::max(0, x - reach); u <= std::min(b.w - 1, x + reach) && !found; ++u)
                    found = dist(a, x, y, b, u, v) <= 128;
            unmatched += !found;
        }
    return inked ? double(unmatched) / inked : 1.0;
}

// LibreOffice's raster of a fixture (the .png beside it), read from a copy.
Raster OfficeRaster(const std::string& fixture)
{
    const std::string png = fixture.substr(0, fixture.size() - 4) + ".png";
    const std::string copy = Scratch(std::filesystem::path(png).filename().string());
    std::filesystem::copy_file(png, copy, std::filesystem::copy_options::overwrite_existing);
    return ReferencePixels(copy);
}

// The fixtures of tests/fixtures/emf and tests/fixtures/wmf (written by their make_*.py; panel,
// shop and glow exported by LibreOffice from their .fodg drawings), each against LibreOffice's raster:
// every inked pixel of either has one of a close colour within `reach` pixels in the other.
TEST(Metafile, FixturesDrawAsTheOfficeSuiteDoes)
{
    const struct {
        const char* file;
        int reach;
        double unmatched;
    } cases[] = {
        {"emf/text.emf", 2, 0.02},      {"emf/roundrect.emf", 2, 0.02}, {"emf/bezier.emf", 2, 0.02},
        {"emf/path.emf", 2, 0.02},      {"emf/transform.emf", 2, 0.02}, {"emf/panel.emf", 2, 0.02},
        {"wmf/panel.wmf", 2, 0.02},     {"wmf/frame.wmf", 1, 0.0},      {"wmf/margins.wmf", 2, 0.02},
        {"wmf/text16.wmf", 2, 0.05},    {"wmf/text32.wmf", 2, 0.05},    {"wmf/text48.wmf", 2, 0.05},
        {"wmf/gb2312.wmf", 3, 0.10},    {"wmf/big5.wmf", 3, 0.10},      {"emf/shop.emf", 3, 0.10},
        {"wmf/shop.wmf", 3, 0.10},      {"emf/clip.emf", 2, 0.02},      {"emf/arcs.emf", 2, 0.03},
        {"emf/bitmaps.emf", 2, 0.03},   {"emf/glow.emf", 2, 0.03},      {"wmf/glow.wmf", 2, 0.03},
        {"wmf/records.wmf", 2, 0.03},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = std::string(TESVAN_FIXTURES) + "/" + c.file;
        PxImage img;
        ASSERT_TRUE(img.Load(file.c_str(), PXIMAGE_FORMAT_WMF)) << img.GetLastError();
        const Raster ours = FromImage(img), theirs = OfficeRaster(file);
        ASSERT_EQ(ours.w, theirs.w);
        ASSERT_EQ(ours.h, theirs.h);
        EXPECT_LE(UnmatchedInk(ours, theirs, c.reach), c.unmatched);
        EXPECT_LE(UnmatchedInk(theirs, ours, c.reach), c.unmatched);
    }
}

Raster Played(const std::string& fixture)
{
    PxImage img;
    const std::string file = std::string(TESVAN_FIXTURES) + "/" + fixture;
    EXPECT_TRUE(img.Load(file.c_str(), PXIMAGE_FORMAT_WMF)) << fixture << ": " << img.GetLastError();
    return FromImage(img);
}

// Pixels of the records LibreOffice does not draw as the system does (region clips, gradient
// fills, hatch and pattern brushes, bitmaps set to the device) and of the bitmaps' placement.
TEST(Metafile, RecordsTheOfficeSuiteSkipsDrawAsTheSystemDoes)
{
    const int red[] = {255, 0, 0}, green[] = {0, 160, 0}, blue[] = {0, 0, 255}, yellow[] = {255, 200, 0},
              white[] = {255, 255, 255}, black[] = {0, 0, 0}, dark[] = {0, 128, 0}, magenta[] = {255, 0, 255},
              purple[] = {128, 0, 128}, lime[] = {0, 200, 0}, olive[] = {255, 255, 0};
    const struct {
        const char* file;
        int x, y;
        const int* rgb;
    } probes[] = {
        // Two region rectangles, then the whole picture again, then an ellipse's path.
        {"emf/region.emf", 50, 30, dark},      {"emf/region.emf", 150, 110, dark},
        {"emf/region.emf", 100, 75, white},    {"emf/region.emf", 5, 140, white},
        {"emf/region.emf", 145, 40, magenta},  {"emf/region.emf", 102, 12, white},
        // Across red to blue, down green to yellow, a triangle of red, blue and green.
        {"emf/gradient.emf", 10, 30, red},     {"emf/gradient.emf", 189, 30, blue},
        {"emf/gradient.emf", 100, 30, purple}, {"emf/gradient.emf", 50, 60, lime},
        {"emf/gradient.emf", 50, 139, olive},  {"emf/gradient.emf", 99, 100, white},
        // The bitmaps' quadrants, the stretched 8-bit one and the 1-bit one set to the device.
        {"emf/bitmaps.emf", 15, 15, red},      {"emf/bitmaps.emf", 45, 45, yellow},
        {"emf/bitmaps.emf", 70, 20, red},      {"emf/bitmaps.emf", 130, 20, green},
        {"emf/bitmaps.emf", 70, 60, blue},     {"emf/bitmaps.emf", 160, 80, blue},
        {"emf/bitmaps.emf", 11, 101, black},   {"emf/bitmaps.emf", 15, 101, white},
        {"emf/bitmaps.emf", 15, 105, black},   {"wmf/records.wmf", 152, 112, red},
        {"wmf/records.wmf", 164, 124, yellow},
        // Hatches over a transparent background; the 8x8 pattern brush's quadrants repeat.
        {"emf/brushes.emf", 30, 16, red},      {"emf/brushes.emf", 30, 17, white},
        {"emf/brushes.emf", 72, 20, dark},     {"emf/brushes.emf", 73, 20, white},
        {"emf/brushes.emf", 17, 113, red},     {"emf/brushes.emf", 21, 113, green},
        {"emf/brushes.emf", 17, 117, blue},    {"emf/brushes.emf", 29, 125, yellow},
        {"wmf/brushes.wmf", 17, 11, red},      {"wmf/brushes.wmf", 21, 13, yellow},
        {"wmf/brushes.wmf", 150, 16, red},     {"wmf/brushes.wmf", 150, 17, white},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(std::string(p.file) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
        const Raster r = Played(p.file);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(r.at(p.x, p.y, c), p.rgb[c], 6) << "channel " << c;
    }
    // Every hatch is lines of its colour one pixel wide, eight pixels apart.
    const Raster hatched = Played("emf/brushes.emf");
    const double shares[] = {1 / 8.0, 1 / 8.0, 1 / 8.0, 1 / 8.0, 15 / 64.0, 14 / 64.0};
    for (int i = 0; i < 6; ++i) {
        const int x0 = 10 + 60 * (i % 3), y0 = 10 + 50 * (i / 3);
        int inked = 0;
        for (int y = y0; y < y0 + 45; ++y)
            for (int x = x0; x < x0 + 55; ++x)
                inked += hatched.at(x, y, 0) != 255 || hatched.at(x, y, 1) != 255 || hatched.at(x, y, 2) != 255;
        EXPECT_NEAR(double(inked) / (55 * 45), shares[i], 0.03) << "hatch " << i;
    }
}

// Clip rectangles: drawing stays inside the intersection less the exclusion, and RestoreDC
// brings the whole picture back; the WMF record does the same.
TEST(Metafile, ClipRectanglesBoundDrawingUntilRestored)
{
    auto box = [](const Raster& r, const int rgb[3], int& count) {
        std::vector<int> b{r.w, r.h, -1, -1};
        count = 0;
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x)
                if (r.at(x, y, 0) == rgb[0] && r.at(x, y, 1) == rgb[1] && r.at(x, y, 2) == rgb[2]) {
                    ++count;
                    b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x + 1), std::max(b[3], y + 1)};
                }
        return b;
    };
    const int red[] = {255, 0, 0}, blue[] = {0, 0, 255};
    int count = 0;
    const Raster clip = Played("emf/clip.emf");
    EXPECT_EQ(box(clip, red, count), (std::vector<int>{40, 30, 160, 110}));
    EXPECT_EQ(count, 120 * 80);
    EXPECT_EQ(box(clip, blue, count), (std::vector<int>{0, 0, 30, 20}));   // after RestoreDC
    const Raster wmf = Played("wmf/records.wmf");
    box(wmf, red, count);
    EXPECT_EQ(count, 90 * 60 + 8 * 8);   // the box (10,10)-(100,70) and the bitmap's red quarter
    EXPECT_EQ(wmf.at(10, 10, 1), 0);
    EXPECT_EQ(wmf.at(99, 69, 1), 0);
    EXPECT_EQ(wmf.at(100, 40, 1), 255);
    EXPECT_EQ(wmf.at(50, 70, 1), 255);

    Bytes rec;
    EmfRecord(rec, 39, {1, 0, 0x0000FF, 0});
    EmfRecord(rec, 37, {1});
    EmfRecord(rec, 37, {0x80000008});
    EmfRecord(rec, 30, {10, 10, 90, 70});   // intersect
    EmfRecord(rec, 29, {40, 30, 60, 50});   // exclude a hole
    EmfRecord(rec, 43, {0, 0, 101, 81});
    PxImage img;
    ASSERT_TRUE(DecodeBytes(img, EmfAround(rec), PXIMAGE_FORMAT_WMF)) << img.GetLastError();
    const Raster holed = FromImage(img);
    EXPECT_EQ(box(holed, red, count), (std::vector<int>{10, 10, 90, 70}));
    EXPECT_EQ(count, 80 * 60 - 20 * 20);
    EXPECT_EQ(holed.at(50, 40, 1), 255);
}

// A record the player does not know is passed over; a picture of nothing else (here EMF+
// records only, or a WMF flood fill) is refused with its reason instead of opening blank.
TEST(Metafile, PicturesOfUnknownRecordsOnlyAreRefused)
{
    Bytes plus;
    plus.w32(70);
    plus.w32(28);
    for (uint32_t v : {16u, 0x2B464D45u, 0x00014001u, 12u, 0u})   // an EMF+ header record in a comment
        plus.w32(v);
    EXPECT_TRUE(FailsWith(EmfAround(plus), PXIMAGE_FORMAT_WMF, "WMF holds only records that cannot be drawn"));

    Bytes mixed = plus;
    EmfRecord(mixed, 200, {1, 2, 3});   // no such record
    EmfRecord(mixed, 39, {1, 0, 0x0000FF, 0});
    EmfRecord(mixed, 37, {1});
    EmfRecord(mixed, 43, {10, 10, 50, 40});
    PxImage img;
    ASSERT_TRUE(DecodeBytes(img, EmfAround(mixed), PXIMAGE_FORMAT_WMF)) << img.GetLastError();
    EXPECT_EQ(FromImage(img).at(30, 25, 1), 0);

    std::vector<unsigned char> flood = DrawnWmf(200, 150);
    const size_t records = 22 + 18;
    Bytes fill;
    WmfRecord(fill, 0x0419, {0, 0, 10, 10});   // FLOODFILL
    WmfRecord(fill, 0x0000, {});
    flood.resize(records);
    flood.insert(flood.end(), fill.b.begin(), fill.b.end());
    const uint32_t words = uint32_t((flood.size() - 22) / 2);
    for (int i = 0; i < 4; ++i)
        flood[22 + 6 + i] = BYTE(words >> (8 * i));
    EXPECT_TRUE(FailsWith(flood, PXIMAGE_FORMAT_WMF, "WMF holds only records that cannot be drawn"));
}

// The placeable frame is the picture: text of any size in a 240 x 100 frame gives 240 x 100.
TEST(Wmf, TheFrameGivesThePictureSize)
{
    for (const char* name : {"frame", "text16", "text32", "text48", "gb2312"}) {
        SCOPED_TRACE(name);
        PxImage img;
        ASSERT_TRUE(img.Load((std::string(TESVAN_FIXTURES) + "/wmf/" + name + ".wmf").c_str(), PXIMAGE_FORMAT_WMF));
        EXPECT_EQ(img.GetWidth(), 240u);
        EXPECT_EQ(img.GetHeight(), 100u);
    }
    PxImage margins;
    ASSERT_TRUE(margins.Load((std::string(TESVAN_FIXTURES) + "/wmf/margins.wmf").c_str(), PXIMAGE_FORMAT_WMF));
    EXPECT_EQ(margins.GetWidth(), 240u);
    EXPECT_EQ(margins.GetHeight(), 120u);
    const Raster r = FromImage(margins);
    EXPECT_EQ(r.at(25, 60, 2), 255);   // margin left of the ellipse (30..210, 20..110)
    EXPECT_EQ(r.at(25, 60, 0), 255);
    EXPECT_EQ(r.at(120, 65, 0), 0);    // the ellipse itself
    EXPECT_EQ(r.at(120, 65, 2), 255);
}

// Text bytes are read in the character set of their font, each character with its byte count.
TEST(Wmf, TextIsDecodedInItsFontsCharacterSet)
{
    const struct {
        int charset;
        std::vector<unsigned char> bytes;
        std::u16string text;
        std::vector<size_t> widths;
    } cases[] = {
        {134, {0xCD, 0xF8, 0xB5, 0xEA, ' ', 'O', 'K'}, u"网店 OK", {2, 2, 1, 1, 1}},
        {136, {0xBA, 0xF4, 0xA9, 0xB1}, u"網店", {2, 2}},
        {128, {0x83, 0x65, 0x83, 0x58, 'A'}, u"テスA", {2, 2, 1}},
        {204, {0xCF, 0xF0, 0xE8}, u"При", {1, 1, 1}},
        {0, {0x80, 'e'}, u"€e", {1, 1}},
        {2, {0xB7}, u"\u00B7", {1}},
        {134, {0xCD}, u"\uFFFD", {1}},   // a lead byte cut off at the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        std::vector<size_t> widths;
        EXPECT_EQ(PxWmfConverter::Decode(c.bytes.data(), c.bytes.size(), c.charset, &widths), c.text);
        EXPECT_EQ(widths, c.widths);
    }
}

TEST(Emf, MustStartTheStreamAndHaveSoundRecords)
{
    std::vector<unsigned char> shifted = {1, 2, 3, 4};
    const std::vector<unsigned char> emf = DrawnEmf();
    shifted.insert(shifted.end(), emf.begin(), emf.end());
    PxMemFile file(shifted.data(), DWORD(shifted.size()));
    file.Seek(4, SEEK_SET);
    PxImage img;
    EXPECT_FALSE(img.Decode(&file, PXIMAGE_FORMAT_WMF));
    EXPECT_STREQ(img.GetLastError(), "corrupted WMF");

    std::vector<unsigned char> badRecord = emf;
    badRecord[108 + 4] = 7;   // a record size that is not a multiple of four
    std::vector<unsigned char> manyPoints = emf;
    Bytes poly;
    EmfRecord(poly, 87, {0, 0, 10, 10, 0x7FFFFFFF});   // a polyline claiming endless points
    manyPoints.insert(manyPoints.begin() + 108, poly.b.begin(), poly.b.end());
    std::vector<unsigned char> shortPen = emf;
    Bytes pen;
    EmfRecord(pen, 38, {1, 0, 1, 0});   // a pen record without its colour
    shortPen.insert(shortPen.begin() + 108, pen.b.begin(), pen.b.end());
    std::vector<unsigned char> manyVertices = emf;
    Bytes fill;
    EmfRecord(fill, 118, {0, 0, 10, 10, 0x10000, 1, 0});   // a gradient claiming vertices it has not
    manyVertices.insert(manyVertices.begin() + 108, fill.b.begin(), fill.b.end());
    std::vector<unsigned char> bitmapOutside = emf;
    Bytes blit;
    EmfRecord(blit, 76, {0, 0, 10, 10, 0, 0, 10, 10, 0xCC0020, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 40, 100, 64});
    bitmapOutside.insert(bitmapOutside.begin() + 108, blit.b.begin(), blit.b.end());   // its bitmap beyond it
    for (auto* bytes : {&badRecord, &manyPoints, &shortPen, &manyVertices, &bitmapOutside})
        EXPECT_TRUE(FailsWith(*bytes, PXIMAGE_FORMAT_WMF, "corrupted WMF"));
}

} // namespace
