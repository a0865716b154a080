// WMF and EMF: a metafile drawn here loads close to wmf2gd's raster, an enhanced metafile
// plays its shapes, text, curves and bitmap (close to LibreOffice's raster of the same file),
// sizes are bounded, and broken files are refused.
#include "FormatTestKit.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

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

TEST(Wmf, DrawnMetafileLoadsCloseToWmf2gd)
{
    const std::string wmf = Scratch("drawn.wmf"), ref = Scratch("drawn-wmf2gd.png");
    WriteBytes(wmf, DrawnWmf(200, 150));
    ASSERT_EQ(Sh("wmf2gd --maxwidth=200 --maxheight=150 --maxsize -o '" + ref + "' '" + wmf + "'"), 0);
    PxImage img;
    ASSERT_TRUE(Loads(img, wmf, PXIMAGE_FORMAT_WMF));
    EXPECT_EQ(img.GetType(), PXIMAGE_FORMAT_WMF);
    EXPECT_EQ(img.GetWidth(), 200u);
    EXPECT_EQ(img.GetHeight(), 150u);
    EXPECT_TRUE(Near(FromImage(img), ReferencePixels(ref), -2));
    // Found by content too.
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

    // A header claiming a 8 GB largest record (libwmf would allocate it) still draws the picture.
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

// Files of tests/fixtures/emf written by its make_emf.py; the .png beside each is LibreOffice's
// raster of it.
TEST(Emf, TextRoundedRectanglesAndCurvesDrawAsAnotherPlayerDoes)
{
    for (const char* name : {"text", "roundrect", "bezier"}) {
        SCOPED_TRACE(name);
        const std::string dir = std::string(TESVAN_FIXTURES) + "/emf/";
        PxImage img;
        ASSERT_TRUE(img.Load((dir + name + ".emf").c_str(), PXIMAGE_FORMAT_WMF)) << img.GetLastError();
        // Read from a copy: the reader leaves its conversion beside the file.
        const std::string reference = Scratch(std::string(name) + "-reference.png");
        std::filesystem::copy_file(dir + name + ".png", reference, std::filesystem::copy_options::overwrite_existing);
        const Raster ours = FromImage(img), theirs = ReferencePixels(reference);
        ASSERT_EQ(ours.w, theirs.w);
        ASSERT_EQ(ours.h, theirs.h);
        EXPECT_LT(UnmatchedInk(ours, theirs, 2), 0.02);
        EXPECT_LT(UnmatchedInk(theirs, ours, 2), 0.02);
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
    for (auto* bytes : {&badRecord, &manyPoints, &shortPen})
        EXPECT_TRUE(FailsWith(*bytes, PXIMAGE_FORMAT_WMF, "corrupted WMF"));
}

} // namespace
